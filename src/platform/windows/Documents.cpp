// Placeholder until the Windows adapter lands.
#include "platform/Documents.h"
namespace platform {
Text documentsFolder() { return {}; }
}  // namespace platform
