// The one Documents folder of every program of the project.
#pragma once

#include "platform/Text.h"

namespace platform {

// The registry's "Personal" value under "Software\Microsoft\Windows\CurrentVersion\Explorer\Shell
// Folders" when present; else XDG_DOCUMENTS_DIR (user-dirs.dirs, then the environment); else
// $HOME/Documents. Never ends in a separator; never empty while HOME is set.
Path documentsFolder();

}  // namespace platform
