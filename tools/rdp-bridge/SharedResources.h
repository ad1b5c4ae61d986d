// What a settings file makes FreeRDP 2.11 share with the server and start there, and where it
// connects (the server, a gateway), read the way
// FreeRDP's own parser reads it (client/common/file.c, checked against xfreerdp 2.11.7):
// - Lines end at CR or LF; the text ends at the first U+0000.
// - A line starting with "/" is a FreeRDP command-line option (it can share any drive, start a
//   program, change the server or turn off the certificate check). The bridge drops such lines.
// - Else "name:t:value": the name is everything before the first ":", compared without regard to
//   ASCII case but never trimmed (" redirectclipboard" is another, unknown name); t is exactly
//   "i" or "s" (no other case); the last line for a name wins.
// - An integer is read like strtol(value, 0): leading white space, a sign, "0x" hex or "0"
//   octal, digits up to the first other character ("1abc" is 1). No digit, more than INT32_MAX
//   or a negative number leaves the setting as it was.
// - A string has white space trimmed at both ends.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace bridge {

struct SharedResources {
    // "网关：<host>（登录信息也会发送给它）" when FreeRDP connects through a Remote Desktop gateway.
    std::u16string gateway;
    // The dialog's lines: local resources the server may use ("剪贴板", "本地驱动器：全部"...).
    std::vector<std::u16string> resources;
    // Programs the file starts on the server ("启动程序：cmd.exe"...).
    std::vector<std::u16string> programs;
    bool clipboard = false;  // the file asks for the clipboard; FreeRDP shares it unless told not to

    bool any() const { return !gateway.empty() || !resources.empty() || !programs.empty(); }
};

// The text as FreeRDP is to get it: up to the first U+0000, without the command-line option
// lines; `dropped` counts those.
std::u16string withoutFreeRdpOptions(std::u16string_view text, int& dropped);

// What `text` (as withoutFreeRdpOptions leaves it) shares and starts. Besides what FreeRDP 2.11
// honours it lists what the Windows client would share for the same keys (USB devices, cameras,
// point-of-service devices, other Plug and Play devices), so that the warning does not depend on
// the client underneath.
SharedResources sharedResources(std::u16string_view text);

// The server FreeRDP 2.11 connects to, as the user is to see it: the last "alternate full
// address" if there is one, else the last "full address" (trimmed, either may carry a port), its
// port replaced by "server port" when that is given. Empty when the file names none.
std::u16string connectionAddress(std::u16string_view text);

}  // namespace bridge
