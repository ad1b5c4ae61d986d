// The paths fixed once by the start-up sequence and read by every subsystem afterwards.
#pragma once

#include "platform/Text.h"

struct AppPaths {
    Text programFolder;   // the executable's folder, never ending in a separator: the client, the banner page
    Text dataHome;        // holds "data" and is the client's working folder (platform::dataHome)
    Text defaultRdpPath;  // the client's saved settings: Documents folder + "\Default.rdp"
};

AppPaths& appPaths();
