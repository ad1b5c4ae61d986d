// The paths fixed once by the start-up sequence and read by every subsystem afterwards.
#pragma once

#include "platform/Text.h"

struct AppPaths {
    Text programFolder;   // the executable's folder, never ending in a separator
    Text defaultRdpPath;  // the client's saved settings: Documents folder + "\Default.rdp"
};

AppPaths& appPaths();
