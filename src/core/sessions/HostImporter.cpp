#include "sessions/HostImporter.h"

#include <string>
#include <vector>

#include "hosts/HostCommands.h"
#include "hosts/HostStore.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "sessions/RdpClient.h"
#include "sessions/SavedSettings.h"
#include "shell/AppPaths.h"

namespace {

const Text kSummaryTitle = "\xc7\xeb\xca\xe4\xc8\xeb\xd5\xaa\xd2\xaa";  // "enter a summary"
const Text kSummaryInitial = "XXX\xb7\xfe\xce\xf1\xc6\xf7";             // "XXX server"
// "cannot open the host database, the host was not saved"
const Text kHostNotSaved =
    "\xce\xde\xb7\xa8\xb4\xf2\xbf\xaa\xd6\xf7\xbb\xfa\xca\xfd\xbe\xdd\xbf\xe2\xa3\xac\xd6\xf7\xbb\xfa\xce\xb4\xb1\xa3"
    "\xb4\xe6";

// "the host's details are too long, the host was not saved"
const Text kHostTooLong =
    "\xd6\xf7\xbb\xfa\xd0\xc5\xcf\xa2\xb9\xfd\xb3\xa4\xa3\xac\xd6\xf7\xbb\xfa\xce\xb4\xb1\xa3\xb4\xe6";

// "cannot read the client's saved settings file Default.rdp, the host was not saved"
const Text kSavedUnreadable =
    "\xce\xde\xb7\xa8\xb6\xc1\xc8\xa1\xd4\xb6\xb3\xcc\xd7\xc0\xc3\xe6\xc9\xe8\xd6\xc3\xce\xc4\xbc\xfe Default.rdp"
    "\xa3\xac\xd6\xf7\xbb\xfa\xce\xb4\xb1\xa3\xb4\xe6";

void runClient(ClientWait* wait) {
    const std::vector<Text> command = rdp::importCommand();
    const Text& folder = appPaths().dataHome;
    if (!wait) {
        platform::runProcess(command, folder);
        return;
    }
    wait->begin();
    platform::runProcess(command, folder, [wait] { wait->poll(); });
    wait->end();
}

// False when another program kept the database locked: nothing was stored, and that was said.
bool importSaved(const Text& defaultRdp, platform::Dialogs& dialogs, platform::BusyWait* busy) {
    std::string bytes;
    // Something other than a regular file, or one far larger than any the client saves, is never
    // read on (a FIFO would block, a device never end); nor is it taken for an empty one.
    const platform::ReadFailure read = platform::readFile(defaultRdp, bytes);
    if (read == platform::ReadFailure::Missing) return true;
    if (read != platform::ReadFailure::None) {
        dialogs.message(kSavedUnreadable);
        return true;
    }
    if (bytes.empty()) return true;  // the client saved nothing
    const Text text = rdp::decodeSavedSettings(bytes);
    platform::writeWholeFile(appPaths().dataHome + "\\data\\temp.rdp", text);

    // Before the summary box: a host the user describes must never be thrown away unseen.
    const HostStore store;
    const HostStore::Failure available = platform::waitFor(busy, [&store] { return store.available(); });
    if (available == HostStore::Failure::Busy) {
        dialogs.message(kHostDatabaseBusy);
        return false;
    }
    if (available != HostStore::Failure::None) {
        dialogs.message(kHostNotSaved);
        return true;
    }

    const rdp::SavedSettings found = rdp::parseSavedSettings(text);
    HostRecord record;
    record.host = found.host;
    record.port = found.port;
    record.account = found.account;
    // Cancel stores the record too, with an empty summary.
    record.abstract = dialogs.input(found.summary, kSummaryTitle, kSummaryInitial, false).text;
    record.remarks = text;
    const HostStore::Failure failure = platform::waitFor(busy, [&] { return store.add(record).failure; });
    switch (failure) {
        case HostStore::Failure::None:
            return true;
        case HostStore::Failure::TooLong:
            dialogs.message(kHostTooLong);
            return true;
        case HostStore::Failure::Busy:
            dialogs.message(kHostDatabaseBusy);
            return false;
        default:
            dialogs.message(kHostNotSaved);
            return true;
    }
}

}  // namespace

void ImportHost(HostListView& list, platform::Dialogs& dialogs, ClientWait* wait, platform::BusyWait* busy) {
    // No Documents folder means no path: never one at the root of the file system.
    const Text defaultRdp = appPaths().defaultRdpPath;
    if (!defaultRdp.empty()) platform::removeFile(defaultRdp);
    runClient(wait);
    if (!defaultRdp.empty() && platform::fileExists(defaultRdp) &&
        !importSaved(defaultRdp, dialogs, busy))
        return;  // locked out: nothing changed, and the user has been told once
    if (refreshHostList(list, busy) == RefreshOutcome::Busy) dialogs.message(kHostDatabaseBusy);
}
