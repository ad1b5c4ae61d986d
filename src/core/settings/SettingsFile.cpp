#include "settings/SettingsFile.h"

#include "base/AppPaths.h"
#include "platform/IniFile.h"

namespace settings {

namespace {
const Text kSection = "config";
}

Path path() { return appPaths().dataHome + "\\data\\set.ini"; }

std::optional<Text> readIfReadable(const Text& key, const Text& fallback) {
    return platform::readIniValueIfReadable(path(), kSection, key, fallback);
}

Text read(const Text& key, const Text& fallback) { return platform::readIniValue(path(), kSection, key, fallback); }

bool isOn(const Text& key) { return isOnValue(read(key)); }

bool write(const Text& key, const Text& value) { return platform::writeIniValue(path(), kSection, key, value); }

}  // namespace settings
