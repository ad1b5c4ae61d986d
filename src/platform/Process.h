// Starting another program: an argument vector, never a command line for a shell. Each argument is
// the system's text (UTF-8, as paths are) and reaches the program as it is (on Windows as UTF-16,
// in a command line that the program's C runtime splits back into exactly these arguments); on
// Linux the program path itself is mapped like any file name ('\' becomes '/'). The program runs in
// the given folder and gets only standard input, output and error of ours, with default signal
// handling.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/Text.h"

namespace platform {

// Starts the program and returns at once; the child is reaped when it ends, so none is left
// behind as a zombie. False when it could not be started (or, on Windows, an argument is not valid UTF-8).
bool startProcess(const std::vector<std::string>& command, const Path& workingFolder);

// Starts the program and returns when it has ended: its exit code, 128 + the signal that ended
// it (Linux), or -1 when it could not be started. `whileWaiting`, when given, is called at once and
// then again and again until then (on Windows whenever a message for the thread's windows arrives,
// on Linux every few milliseconds), so a window can keep painting.
int runProcess(const std::vector<std::string>& command, const Path& workingFolder,
               const std::function<void()>& whileWaiting = {});

}  // namespace platform
