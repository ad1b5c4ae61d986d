#include "sessions/SessionLauncher.h"

#include "hosts/HostCommands.h"
#include "hosts/HostStore.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "sessions/RdpClient.h"
#include "settings/SettingsFile.h"
#include "shell/AppPaths.h"

namespace {

const Text kInvalidHost = "\xd6\xf7\xbb\xfa\xb5\xd8\xd6\xb7\xce\xde\xd0\xa7";  // "invalid host address"

void launch(const HostListView& list, platform::Dialogs& dialogs, platform::BusyWait* busy, bool forced) {
    const HostRow* selected = list.selected();
    if (selected == nullptr) {
        dialogs.message(kPleaseSelectHost);
        return;
    }
    // Host texts come from files others can write: one that is no plain file name never becomes
    // a path or reaches the client.
    const Text hostText = selected->host;
    const Text rdpPath = rdp::hostRdpPath(hostText);
    if (rdpPath.empty()) {
        dialogs.message(kInvalidHost);
        return;
    }

    // A host deleted behind the list's back gets an empty settings file, as its empty row reads.
    const std::int32_t id = selected->id;
    const HostStore::Result<Text> remarks = platform::waitFor(busy, [id] { return HostStore().remarksOf(id); });
    if (remarks.failure == HostStore::Failure::Busy) {
        dialogs.message(kHostDatabaseBusy);
        return;
    }
    if (remarks.failure == HostStore::Failure::Missing || remarks.failure == HostStore::Failure::Refused) return;
    platform::writeWholeFile(rdpPath, remarks.value);

    rdp::Login login = rdp::Login::Forced;
    if (!forced) login = SettingsFile::read("Console") == "1" ? rdp::Login::Console : rdp::Login::Normal;
    platform::startProcess(rdp::loginCommand(hostText, login), appPaths().dataHome);
}

}  // namespace

void NormalLogin(const HostListView& list, platform::Dialogs& dialogs, platform::BusyWait* busy) {
    launch(list, dialogs, busy, false);
}

void ForcedLogin(const HostListView& list, platform::Dialogs& dialogs, platform::BusyWait* busy) {
    launch(list, dialogs, busy, true);
}
