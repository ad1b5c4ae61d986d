#pragma once

#include <optional>

#include "platform/Text.h"

namespace platform {

// The folder of the running executable, without a trailing separator (empty at the root). Nothing
// when its name cannot be carried whole (a lone UTF-16 surrogate on Windows, a '\' inside a Linux
// name): every file of the program is named from this folder, and a lossy name would silently
// name other files.
std::optional<Path> programFolder();

// The folder of the system's own programs (on Windows the system folder, e.g.
// "C:\Windows\System32"); nothing where the system keeps no Remote Desktop client of its own.
std::optional<Path> systemProgramFolder();

// The folder that holds the program's "data" folder (host database, settings, connection files)
// and is the client's working folder. The program folder itself when it holds a "data" folder
// this user may write (the portable folder and the build carry one); otherwise the user's own
// folder, made with its "data" folder on first use: on Linux "$XDG_DATA_HOME/corvalt"
// ("~/.local/share/corvalt" by default), private to the user; on Windows
// "%LOCALAPPDATA%\Corvalt". An installed program carries no "data" folder, so every user, root
// or administrator included, keeps a database of their own. Nothing when no such folder can be
// named.
std::optional<Path> dataHome(const Path& programFolder);

}  // namespace platform
