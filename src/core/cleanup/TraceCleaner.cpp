#include "cleanup/TraceCleaner.h"

#include "base/AppPaths.h"
#include "platform/FileSystem.h"
#include "platform/Registry.h"
#include "sessions/RdpClient.h"
#include "settings/SettingsFile.h"

void traces::wipe(const HostRows& listed) {
    if (!settings::isOn(settings::kClear)) return;

    // Results are not examined: a missing or stubborn file must not stop the rest.
    platform::removeFile(appPaths().defaultRdpPath);

    for (const HostRow& row : listed) {
        // A host text is outside input; one that is no plain file name forms no path, so
        // nothing outside "data" can go.
        const Path path = rdp::hostRdpPath(row.host);
        if (!path.empty()) platform::removeFile(path);
    }

    for (int i = 0; i < rdp::kRecentServerCount; ++i)
        platform::registry::deleteValue(rdp::kRecentServersKey, rdp::recentServerValueName(i));
}
