#include "sessions/SessionLauncher.h"

#include "base/AppPaths.h"
#include "base/Messages.h"
#include "hosts/HostCommands.h"
#include "hosts/HostStore.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "sessions/RdpClient.h"
#include "settings/SettingsFile.h"

namespace {

void launch(const HostListState& list, Dialogs& dialogs, BusyWait* busy, bool forced) {
    const HostRow* selected = list.selected();
    if (selected == nullptr) {
        dialogs.message(messages().pleaseSelectHost);
        return;
    }
    // Host texts come from files others can write: one that is no plain file name never becomes
    // a path or reaches the client, nor does one without an address.
    const Text hostText = selected->host;
    const Path rdpPath = rdp::hostRdpPath(hostText);
    if (rdpPath.empty() || rdp::namesNoHost(hostText)) {
        dialogs.message(messages().invalidHost);
        return;
    }

    // A host deleted behind the list's back gets an empty settings file, as its empty row reads.
    const std::int32_t id = selected->id;
    const HostStore::Result<Text> remarks = waitFor(busy, [id] { return HostStore().remarksOf(id); });
    if (remarks.failure == HostStore::Failure::Busy) {
        dialogs.message(messages().hostDatabaseBusy);
        return;
    }
    if (remarks.failure == HostStore::Failure::Missing || remarks.failure == HostStore::Failure::Refused) return;
    platform::writeWholeFile(rdpPath, remarks.value);

    rdp::Login login = rdp::Login::Forced;
    if (!forced) login = settings::isOn(settings::kConsole) ? rdp::Login::Console : rdp::Login::Normal;
    if (!platform::startProcess(rdp::loginCommand(hostText, login), appPaths().dataHome))
        dialogs.message(messages().clientNotStarted);
}

}  // namespace

void startNormalLogin(const HostListState& list, Dialogs& dialogs, BusyWait* busy) {
    launch(list, dialogs, busy, false);
}

void startForcedLogin(const HostListState& list, Dialogs& dialogs, BusyWait* busy) {
    launch(list, dialogs, busy, true);
}
