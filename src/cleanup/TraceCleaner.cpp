#include "cleanup/TraceCleaner.h"

#include "app/AppPaths.h"
#include "app/TextHelpers.h"
#include "hosts/HostList.h"
#include "platform/FileSystem.h"
#include "platform/Registry.h"
#include "sessions/RdpClient.h"
#include "settings/SettingsFile.h"

void TraceCleaner::run(const HostList& hosts)
{
    if (compareTexts(SettingsFile::read("Clear", "0"), "1") != 0)
        return;

    // Results are not examined: a missing or stubborn file must not stop the rest.
    platform::removeFile(appPaths().defaultRdpPath);

    const int rows = hosts.rowCount();
    for (int row = 0; row < rows; ++row) {
        // A host text is outside input; one that is no plain file name forms no path, so
        // nothing outside "data" can go.
        const Text path = rdp::hostRdpPath(hosts.cellText(row, 0));
        if (!path.empty())
            platform::removeFile(path);
    }

    for (int i = 0; i < rdp::kRecentServerCount; ++i)
        platform::registry::deleteValue(rdp::kRecentServersKey, rdp::recentServerValueName(i));
}
