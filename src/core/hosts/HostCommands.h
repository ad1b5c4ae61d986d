// The host list's own commands: filling it from the database, and "删除主机". Each reads and
// writes the database through a BusyWait when given one, so that a front-end keeps its window
// painting while another program holds the database's lock.
#pragma once

#include "hosts/HostListView.h"
#include "platform/BusyWait.h"
#include "platform/Dialogs.h"

// Filled also for an empty table; Refused: a file is there but the engine will not open it, or its
// hosts do not all read; Busy: another program kept the database locked.
enum class RefreshOutcome { Filled, NoDatabase, Refused, Busy };

// Rebuilds the list from the database and selects row 0. A database that cannot be opened or read
// leaves the list empty; a locked one leaves the list as it was. Only the caller decides whether
// to say so.
RefreshOutcome refreshHostList(HostListView& list, platform::BusyWait* busy = nullptr);

// "删除主机": deletes the selected host's row by its ID and rebuilds the list. Without a selection
// it shows "请选择远程主机" and changes nothing; locked out, it says so and the list stays.
void DeleteHost(HostListView& list, platform::Dialogs& dialogs, platform::BusyWait* busy = nullptr);

// "请选择远程主机", shown by every command that acts on the selected host when there is none.
extern const Text kPleaseSelectHost;
// "主机数据库正被其他程序使用", shown by every command that gave up waiting for the database's lock.
extern const Text kHostDatabaseBusy;
