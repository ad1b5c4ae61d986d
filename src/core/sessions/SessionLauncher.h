// Opening the host selected in the list: its stored settings text is written out as the host's own
// ".rdp" file in the data folder, and the Remote Desktop client is started on it without waiting.
#pragma once

#include "hosts/HostListView.h"
#include "platform/Dialogs.h"

// The console form only when the "Console" setting is exactly "1".
void NormalLogin(const HostListView& list, platform::Dialogs& dialogs);
// Always the console form with "/v"; reads no setting.
void ForcedLogin(const HostListView& list, platform::Dialogs& dialogs);
