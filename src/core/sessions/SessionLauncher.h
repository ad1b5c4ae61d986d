// Opening the host selected in the list: its stored settings text is written out as the host's own
// ".rdp" file in the data folder, and the Remote Desktop client is started on it without waiting.
#pragma once

#include "base/FrontEnd.h"
#include "hosts/HostListState.h"

// The host's settings are read through `busy` when given. Locked out by another program, the
// command says so and starts nothing.
// The console form only when the "Console" setting is exactly "1".
void startNormalLogin(const HostListState& list, Dialogs& dialogs, BusyWait* busy = nullptr);
// Always the console form; reads no setting.
void startForcedLogin(const HostListState& list, Dialogs& dialogs, BusyWait* busy = nullptr);
