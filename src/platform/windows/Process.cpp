// Placeholder until the Windows adapter lands.
#include "platform/Process.h"
namespace platform {
bool startProcess(const std::vector<Text>&, const Text&) { return false; }
int runProcess(const std::vector<Text>&, const Text&, const std::function<void()>&) { return -1; }
}  // namespace platform
