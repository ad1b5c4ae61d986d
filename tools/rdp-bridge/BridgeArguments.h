// What the launcher hands the Remote Desktop client: nothing (a new connection), or a settings
// file named the Windows way ("data\host.rdp", relative to the working directory) and options.
#pragma once

#include <string>
#include <vector>

namespace bridge {

struct BridgeArguments {
    std::string settingsFile;          // native absolute path (UTF-8); empty: ask for a new connection
    bool console = false;              // "/console" or "/admin"
    std::vector<std::string> ignored;  // options dropped, reported on standard error
};

// args are argv[1..] as the process received them: UTF-8 from the launcher's process adapter,
// code page 936 bytes tolerated from anyone else. Backslashes become slashes on decoded
// characters; a relative file is resolved against cwd (native, UTF-8).
BridgeArguments parseArguments(const std::vector<std::string>& args, const std::string& cwd);

// The argument as UTF-8: kept when it is valid UTF-8, else read as code page 936.
std::string argumentAsUtf8(const std::string& arg);

}  // namespace bridge
