// Everything the program knows about the Remote Desktop client, in one place: where it lives, the
// command lines it is started with, the two keys read from the settings file it saves, and the
// recent-server values it leaves in the registry. The client itself is an outside program.
#pragma once

#include <vector>

#include "platform/Text.h"

namespace rdp {

inline constexpr char kFullAddressPrefix[] = "full address:s:";  // host, optionally ":" port
inline constexpr char kUserNamePrefix[] = "username:s:";
inline constexpr char kRecentServersKey[] = "Software\\Microsoft\\Terminal Server Client\\Default";
inline constexpr int kRecentServerCount = 10;  // "MRU0" to "MRU9"

enum class Login { Normal, Console, Forced };

// appPaths().programFolder + "\mstsc.exe"; when nothing is there, the system's own client where
// the system has one (Windows), else still the path beside the program.
Text executable();

// The host text may become a file name: it holds none of \ / : * ? " < > | and no control
// character, and it is not "." or "..". Judged on decoded characters, never on CP936 bytes (a
// second byte is often 0x5C or 0x7C); text that is not valid CP936 is refused.
bool isPlainFileName(const Text& hostText);

// appPaths().dataHome + "\data\" + host text + ".rdp"; empty when the host text is not a
// plain file name, so such a text never forms a path.
Text hostRdpPath(const Text& hostText);

// Argument vectors, never a string for a shell. The client runs with appPaths().dataHome as its
// working directory, so the relative "data\<host>.rdp" names the per-host file; it is always one
// argument, whatever the host text holds. A console or forced login adds "/admin", the client's
// switch for the console session.
std::vector<Text> importCommand();
std::vector<Text> loginCommand(const Text& hostText, Login login);

// "MRU" followed by the digit, 0 to 9.
Text recentServerValueName(int index);

}  // namespace rdp
