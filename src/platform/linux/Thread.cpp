#include "platform/Thread.h"

#include <pthread.h>

#include <string>

namespace platform {

void nameThisThread(const char* name) {
    // The kernel holds 15 characters and refuses a longer name whole.
    const std::string shortened = std::string(name).substr(0, 15);
    ::pthread_setname_np(::pthread_self(), shortened.c_str());
}

}  // namespace platform
