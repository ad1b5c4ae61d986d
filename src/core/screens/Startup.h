// The start-up sequence and shutdown, above every subsystem: MainScreen runs them from the main
// window's created and about-to-be-destroyed events.
#pragma once

#include "base/FrontEnd.h"
#include "hosts/HostListState.h"

// Steps 3 to 8, in this order: the program and data folders and the client's "Default.rdp" into
// AppPaths, the program-password gate, the carried empty database when "data.mdb" is missing, and
// the first fill of the list (saying so when the database is there but will not open or read, or
// when another program keeps it locked). The database is read once, through `busy` when given. False when the
// gate refused the user: nothing after it has run, and the program is to end with exit code 0.
[[nodiscard]] bool runStartupSequence(Dialogs& dialogs, HostListState& list, BusyWait* busy = nullptr);

// The exit trace cleanup over the rows listed now.
void runShutdown(const HostListState& list);
