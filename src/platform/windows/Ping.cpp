// Placeholder until the Windows adapter lands.
#include "platform/Ping.h"
namespace platform {
int ping(const Text&, int) { return -1; }
}  // namespace platform
