#pragma once

#include <optional>

#include "platform/Text.h"

namespace platform {

// The folder of the running executable, without a trailing separator (empty at the root).
// Nothing when its name holds a character the program's code page lacks: every file of the
// program is named from this folder, and a lossy name would silently name other files.
std::optional<Text> programFolder();

// The folder of the system's own programs (on Windows the system folder, e.g.
// "C:\Windows\System32"); nothing where the system keeps no Remote Desktop client of its own.
std::optional<Text> systemProgramFolder();

// The folder that holds the program's "data" folder (host database, settings, connection files)
// and is the client's working folder. The program folder itself when it holds a "data" folder
// this user may write (the portable folder and the build carry one); otherwise, on Linux, the
// user's own "$XDG_DATA_HOME/corvalt" ("~/.local/share/corvalt" by default), made with its "data"
// folder, private to the user, on first use. A packaged program carries no "data" folder, so every
// user, root included, keeps a database of their own. Nothing when that folder cannot be named in
// the program's code page.
std::optional<Text> dataHome(const Text& programFolder);

}  // namespace platform
