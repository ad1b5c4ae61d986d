// Placeholder until the Windows adapter lands.
#include "platform/FileSystem.h"
namespace platform {
std::string nativePath(const Text&) { return {}; }
bool fileExists(const Text&) { return false; }
std::int64_t fileSize(const Text&) { return -1; }
bool removeFile(const Text&) { return false; }
bool writeWholeFile(const Text&, std::string_view) { return false; }
ReadFailure readFile(const Text&, std::string&, std::size_t) { return ReadFailure::Unreadable; }
ReadFailure readNativeFile(const std::string&, std::string&, std::size_t) { return ReadFailure::Unreadable; }
bool readWholeFile(const Text&, std::string&) { return false; }
bool writeNewFile(const Text&, std::string_view) { return false; }
bool writeWholeNativeFile(const std::string&, std::string_view) { return false; }
bool readWholeNativeFile(const std::string&, std::string&) { return false; }
}  // namespace platform
