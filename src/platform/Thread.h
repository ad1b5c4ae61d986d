// Naming the calling thread, so that a debugger or the system's process viewer tells the program's
// threads apart. Best effort: where the system cannot name threads they stay unnamed.
#pragma once

namespace platform {

// `name` is ASCII. Linux keeps its first 15 characters, Windows all of them.
void nameThisThread(const char* name);

}  // namespace platform
