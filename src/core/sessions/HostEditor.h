// "编辑主机": the selected host's address, port, account and summary in the host's form, stored in
// one update, with the settings text kept in step.
#pragma once

#include <optional>

#include "base/FrontEnd.h"
#include "hosts/HostListState.h"

namespace rdp {

// The settings text with every "full address:s:" line naming `host` and `port` and every
// "username:s:" line naming `account`; every other byte kept. A line that already reads as the
// new value (an address without a port reading as port 3389) is kept as it is; a text without
// such a line gets one at its end (the account's only when there is one). An IPv6 address with a
// port is written in brackets.
Text rewriteSettings(const Text& settings, const Text& host, const std::optional<Text>& port,
                     const std::optional<Text>& account);

}  // namespace rdp

// Without a selection it shows "请选择远程主机". Input the host field cannot hold (an address empty
// or one hostRdpFileName refuses), a port that is not 1-65535 (empty stores none), a character
// outside code page 936 or a text longer than its column is said, nothing is stored, and the form
// opens again with what was typed. Once stored, the old address's settings file goes when no
// listed host still names it, and the list is read again with the edited host selected.
void editHost(HostListState& list, Dialogs& dialogs, BusyWait* busy = nullptr);
