// The exit trace cleanup: when the user asked for it ("Clear" is exactly "1"), closing the main
// window removes what the Remote Desktop client leaves behind: its saved "Default.rdp", the
// per-host files of the listed hosts and its recent-server values. The host database and the
// settings file are never touched.
#pragma once

#include "hosts/HostRecord.h"

namespace traces {

// Reads the switch at this moment. Every deletion is attempted whatever became of the ones before
// it, and nothing is reported. `listed` are the rows the list shows at exit.
void wipe(const HostRows& listed);

}  // namespace traces
