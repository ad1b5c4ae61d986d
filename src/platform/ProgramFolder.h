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

}  // namespace platform
