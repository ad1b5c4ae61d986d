// The client's settings files: the Default.rdp it saves for a new connection, and the settings
// file it is given, turned into what FreeRDP reads correctly (UTF-16LE with a byte-order mark;
// FreeRDP 2.11 takes any 8-bit file for UTF-8, so code page 936 text reaches the server mangled).
#pragma once

#include <string>
#include <string_view>

#include "platform/Text.h"

namespace bridge {

// A value fit for one line of a settings file: not empty, no control character (a line break
// would smuggle in settings of its own). Addresses take no white space either.
bool isValidAddress(std::u16string_view address);
bool isValidUserName(std::u16string_view userName);

// The Default.rdp of a new connection: UTF-16LE with its byte-order mark, CR LF line ends, the
// address and user name and the usual display settings. Both values must pass the checks above.
std::string defaultRdpBytes(std::u16string_view address, std::u16string_view userName);

// True when `text` is exactly what defaultRdpBytes makes of its own address and user name: a file
// the bridge saved for the user's own choices, also after the launcher's host store turned it
// into code page 936 and back (the file is rebuilt from its own values, so a character that
// became "?" on the way still matches). Its settings, the clipboard among them, need no warning.
bool isSavedDefaultRdp(std::u16string_view text);

// documentsFolder() + "\Default.rdp", the folder created when missing; written whole or not at
// all. False when it could not be written.
bool saveDefaultRdp(const std::string& bytes, Path& path);

// A settings file's text: UTF-16LE when it starts with FF FE, UTF-8 after EF BB BF, anything else
// is 8-bit text in code page 936 (what the launcher's per-host files hold). Undecodable bytes
// become U+FFFD; a trailing odd byte of UTF-16 is dropped.
std::u16string decodeSettings(std::string_view bytes);
// UTF-16LE with its byte-order mark.
std::string encodeSettings(std::u16string_view text);

// The value after `prefix` on the first line that starts with it; empty when there is none.
std::u16string settingValue(std::u16string_view text, std::u16string_view prefix);

}  // namespace bridge
