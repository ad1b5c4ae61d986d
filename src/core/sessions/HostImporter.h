// Adding a host: the Remote Desktop client runs while the user connects with it, and the settings
// file it saves becomes a new host record with a summary the user types.
#pragma once

#include "base/FrontEnd.h"
#include "hosts/HostListState.h"

// Runs the client and waits for it, stores the host it saved (or says that it could not), and
// rebuilds the list, except after another program kept the database locked: then it says so and
// the list stays. Without `busy` the waits for the client and the database just block.
void importHost(HostListState& list, Dialogs& dialogs, BusyWait* busy = nullptr);
