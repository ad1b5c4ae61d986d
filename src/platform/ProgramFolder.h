#pragma once

#include "platform/Text.h"

namespace platform {

// The folder of the running executable, without a trailing separator.
Text programFolder();

}  // namespace platform
