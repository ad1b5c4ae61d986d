// Placeholder until the Windows adapter lands.
#include "platform/Registry.h"
namespace platform::registry {
Text readText(const Text&, const Text&) { return {}; }
bool writeText(const Text&, const Text&, const Text&) { return false; }
bool deleteValue(const Text&, const Text&) { return false; }
std::string storePath() { return {}; }
}  // namespace platform::registry
