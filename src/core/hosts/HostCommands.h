// The host list's own commands: filling it from the database, and "删除主机". Each reads and
// writes the database through a BusyWait when given one, so that a front-end keeps its window
// painting while another program holds the database's lock.
#pragma once

#include "base/FrontEnd.h"
#include "hosts/HostListState.h"

// Filled also for an empty table; Refused: a file is there but the engine will not open it, or its
// hosts do not all read; Busy: another program kept the database locked.
enum class RefreshOutcome { Filled, NoDatabase, Refused, Busy };

// Rebuilds the list from the database and selects row 0. A database that cannot be opened or read
// leaves the list empty; a locked one leaves the list as it was. Only the caller decides whether
// to say so.
RefreshOutcome refreshHostList(HostListState& list, BusyWait* busy = nullptr);

// "删除主机": deletes the selected host's row by its ID and rebuilds the list. Without a selection
// it shows "请选择远程主机" and changes nothing; locked out, it says so and the list stays.
void deleteHost(HostListState& list, Dialogs& dialogs, BusyWait* busy = nullptr);
