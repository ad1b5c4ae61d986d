// The paths fixed once by the start-up sequence and read by every subsystem afterwards (the
// system's text, see platform/Text.h).
#pragma once

#include "platform/Text.h"

struct AppPaths {
    Path programFolder;   // the executable's folder, never ending in a separator: the client, the banner page
    Path dataHome;        // holds "data" and is the client's working folder (platform::dataHome)
    Path defaultRdpPath;  // the client's saved settings: Documents folder + "\Default.rdp"
};

AppPaths& appPaths();
