// Opening the host selected in the list: its stored settings text is written out as the host's own
// ".rdp" file in the data folder, and the Remote Desktop client is started on it without waiting.
#pragma once

#include "platform/Dialogs.h"

class HostList;

// The console form only when the "Console" setting is exactly "1".
void NormalLogin(HostList& list, platform::Dialogs& dialogs);
// Always the console form with "/v"; reads no setting.
void ForcedLogin(HostList& list, platform::Dialogs& dialogs);
