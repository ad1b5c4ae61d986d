// Placeholder until the Windows adapter lands.
#include "platform/ProgramFolder.h"
namespace platform {
std::optional<Text> programFolder() { return std::nullopt; }
}  // namespace platform
