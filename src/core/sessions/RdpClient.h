// Everything the program knows about the Remote Desktop client, in one place: where it lives, the
// command lines it is started with, the two keys read from the settings file it saves, and the
// recent-server values it leaves in the registry. The client itself is an outside program.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Text.h"

namespace rdp {

inline constexpr char kFullAddressPrefix[] = "full address:s:";  // host, optionally ":" port
inline constexpr char kUserNamePrefix[] = "username:s:";
inline constexpr char kRecentServersKey[] = "Software\\Microsoft\\Terminal Server Client\\Default";
inline constexpr int kRecentServerCount = 10;  // "MRU0" to "MRU9"

enum class Login { Normal, Console, Forced };

// A host text or a "full address" value, read as the client reads it.
struct Address {
    Text host;
    std::optional<Text> port;  // the text after the host's ":", when there is one
};

// Blanks (spaces, tabs) around the text and around each piece are trimmed. An IPv6 address in
// brackets may carry a port behind it ("[2001:db8::1]:3390"); an IPv6 address alone ("2001:db8::1",
// "::ffff:127.0.0.1") carries none; any other text is a host up to its first ":" and a port up to
// the next, the rest dropped ("name:3390", "name").
Address readAddress(std::string_view text);

// Whether the text is an IPv6 address as written: eight groups of one to four hex digits, or
// fewer with one "::", the last two groups possibly a dotted IPv4 address, then possibly "%" and a
// zone.
bool isIPv6Address(std::string_view text);

// appPaths().programFolder + "\mstsc.exe"; when nothing is there, the system's own client where
// the system has one (Windows), else still the path beside the program.
Path executable();

// The host text as the name of its settings file, host text + ".rdp", in the system's text (UTF-8),
// an IPv6 address with "-" for each ":" ("2001-db8--1.rdp");
// empty when it cannot be one on either system: text that is not valid CP936, any of
// \ / : * ? " < > | or a control character (judged on decoded characters, never on CP936 bytes,
// whose second byte is often 0x5C or 0x7C), "." or "..", a name Windows keeps for a device (CON,
// PRN, AUX, NUL, COM1-9, LPT1-9, with or without an extension). A host text of at most 50
// characters always fits a file name's length.
Path hostRdpFileName(const Text& hostText);

// appPaths().dataHome + "\data\" + hostRdpFileName(host text); empty when that is, so such a
// text never forms a path.
Path hostRdpPath(const Text& hostText);

// Whether a host text leaves the client nothing to connect to: empty, or blanks only.
bool namesNoHost(const Text& hostText);

// Argument vectors (the system's text), never a string for a shell. The client runs with
// appPaths().dataHome as its working directory, so the relative "data\<host>.rdp" names the
// per-host file; it is always one argument. A console or forced login adds "/admin", the client's
// switch for the console session. Only for a host text that hostRdpFileName accepts.
std::vector<std::string> importCommand();
std::vector<std::string> loginCommand(const Text& hostText, Login login);

// "MRU" followed by the digit, 0 to 9.
Text recentServerValueName(int index);

}  // namespace rdp
