#include "sessions/SessionLauncher.h"

#include <string>

#include "app/AppPaths.h"
#include "app/TextHelpers.h"
#include "hosts/HostList.h"
#include "hosts/HostStore.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "sessions/RdpClient.h"
#include "settings/SettingsFile.h"

namespace {

const Text kSelectHost = "\xc7\xeb\xd1\xa1\xd4\xf1\xd4\xb6\xb3\xcc\xd6\xf7\xbb\xfa";  // "please select a remote host"
const Text kInvalidHost = "\xd6\xf7\xbb\xfa\xb5\xd8\xd6\xb7\xce\xde\xd0\xa7";  // "invalid host address"

void launch(HostList& list, platform::Dialogs& dialogs, bool forced) {
    const int row = list.selectedRow();
    if (row == -1) {
        dialogs.message(kSelectHost);
        return;
    }
    // Host texts come from files others can write: one that is no plain file name never becomes
    // a path or reaches the client.
    const Text hostText = list.cellText(row, 0);
    const Text rdpPath = rdp::hostRdpPath(hostText);
    if (rdpPath.empty()) {
        dialogs.message(kInvalidHost);
        return;
    }

    HostStore store;
    if (!store.connect(HostStore::databasePath(), Text()))
        return;
    store.bind();
    store.openWhere("RD", "ID=" + std::to_string(list.rowId(row)));
    const Text remarks = store.readText("Remarks");
    platform::writeWholeFile(rdpPath, remarks);
    store.closeRecordSet();
    store.disconnect();

    rdp::Login login = rdp::Login::Forced;
    if (!forced)
        login = compareTexts(SettingsFile::read("Console"), "1") == 0 ? rdp::Login::Console : rdp::Login::Normal;
    platform::startProcess(rdp::loginCommand(hostText, login), appPaths().programFolder);
}

}  // namespace

void NormalLogin(HostList& list, platform::Dialogs& dialogs) { launch(list, dialogs, false); }

void ForcedLogin(HostList& list, platform::Dialogs& dialogs) { launch(list, dialogs, true); }
