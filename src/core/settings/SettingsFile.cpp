#include "settings/SettingsFile.h"

#include "base/AppPaths.h"
#include "platform/IniFile.h"

namespace {
const Text kSection = "config";
}

Path SettingsFile::path() { return appPaths().dataHome + "\\data\\set.ini"; }

std::optional<Text> SettingsFile::readIfReadable(const Text& key, const Text& fallback) {
    return platform::readIniValueIfReadable(path(), kSection, key, fallback);
}

Text SettingsFile::read(const Text& key, const Text& fallback) {
    return platform::readIniValue(path(), kSection, key, fallback);
}

bool SettingsFile::isOn(const Text& key) { return isOnValue(read(key)); }

bool SettingsFile::write(const Text& key, const Text& value) {
    return platform::writeIniValue(path(), kSection, key, value);
}
