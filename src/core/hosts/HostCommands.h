// The host list's own commands: filling it from the database, and "删除主机".
#pragma once

#include "hosts/HostListView.h"
#include "platform/Dialogs.h"

// Filled also for an empty table; Refused: a file is there but the engine will not open it.
enum class RefreshOutcome { Filled, NoDatabase, Refused };

// Rebuilds the list from the database and selects row 0. A database that cannot be opened leaves
// the list empty; only the caller decides whether to say so.
RefreshOutcome refreshHostList(HostListView& list);

// "删除主机": deletes the selected host's row by its ID and rebuilds the list. Without a selection
// it shows "请选择远程主机" and changes nothing.
void DeleteHost(HostListView& list, platform::Dialogs& dialogs);

// "请选择远程主机", shown by every command that acts on the selected host when there is none.
extern const Text kPleaseSelectHost;
