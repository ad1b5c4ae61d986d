// corvalt-mdb's standard streams. Standard output is checked, every write and its final flush and
// close: output that did not all arrive fails the command, so that a script never takes a lost
// export or a lost row ID for a success.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvalt::mdb {

// First thing at start: a standard stream the program was started without gets a stand-in that
// takes no write, so that no file opened later takes its number (a database would be written to as
// standard output) and a closed standard output counts as lost.
void guardStandardStreams();

// UTF-8 text; a Windows console gets it as wide characters.
void writeError(std::string_view text);
// False once anything written to standard output is lost; nothing more is tried then.
bool writeOut(std::string_view text);
// What the command did all the same, said along with a loss of the output (the ID of a stored row).
void sayWhenOutputLost(std::string note);

// Flushes and closes standard output: nullopt when all that was written arrived, else the reason,
// with the note.
std::optional<std::string> finishOutput();

}  // namespace corvalt::mdb
