// The settings file that the Remote Desktop client saves ("Default.rdp"): decoding it into the
// program's text and finding the address and the user name in it. No Qt and no files here, so
// the fuzz target and the tests call these directly.
#pragma once

#include <optional>
#include <string_view>

#include "platform/Text.h"

namespace rdp {

// The client saves UTF-16LE; an editor may have saved the file as UTF-8. A file that starts with
// the UTF-16LE mark is UTF-16LE (the mark skipped, a trailing odd byte dropped); one that starts with
// the UTF-8 mark is UTF-8; without a mark, valid UTF-8 without a zero byte is UTF-8, anything else
// UTF-16LE. Every character becomes CP936; one that code page lacks becomes "?", and so do U+0000
// (our texts end at a zero byte, so a zero must not get through), every broken surrogate and every
// byte of UTF-8 that does not decode. A character outside the BMP gives one "?", not two.
Text decodeSavedSettings(std::string_view bytes);

// What the import stores from the decoded text. A field left empty (nullopt) is never written.
struct SavedSettings {
    std::optional<Text> host;     // the address's host (readAddress)
    std::optional<Text> port;     // the address's port; else "3389"
    std::optional<Text> account;  // from the last "username:s:" line
    Text summary;                 // the input box's prompt
};

// Lines end at CR LF, CR or LF. A prefix counts only at the first byte of a line and in its exact
// case. Each "full address:s:" line sets host and port again and starts the summary afresh
// ("主机地址：" + address + CR LF); each "username:s:" line sets the account and appends
// "登录帐号：" + name. The address is read as the client reads it (readAddress): ":3390" has an
// empty host, "host:" an empty port, "[2001:db8::1]:3390" the host "2001:db8::1"; an empty address
// sets no host.
SavedSettings parseSavedSettings(std::string_view text);

}  // namespace rdp
