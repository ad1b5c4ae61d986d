#include "sessions/HostImporter.h"

#include <string>
#include <vector>

#include "base/AppPaths.h"
#include "base/Messages.h"
#include "hosts/HostCommands.h"
#include "hosts/HostStore.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "sessions/RdpClient.h"
#include "sessions/SavedSettings.h"

namespace {

// False when the client could not be started.
bool runClient(BusyWait* wait) {
    const std::vector<std::string> command = rdp::importCommand();
    const Path& folder = appPaths().dataHome;
    if (!wait) return platform::runProcess(command, folder) != -1;
    wait->beginClient();
    const int exitCode = platform::runProcess(command, folder, [wait] { wait->pollClient(); });
    wait->endClient();
    return exitCode != -1;
}

// False when another program kept the database locked: nothing was stored, and that was said.
bool importSaved(const Path& defaultRdp, Dialogs& dialogs, BusyWait* busy) {
    std::string bytes;
    // Something other than a regular file, or one far larger than any the client saves, is never
    // read on (a FIFO would block, a device never end); nor is it taken for an empty one.
    const platform::ReadFailure read = platform::readFile(defaultRdp, bytes);
    if (read == platform::ReadFailure::Missing) return true;
    if (read != platform::ReadFailure::None) {
        dialogs.message(messages().savedSettingsUnreadable);
        return true;
    }
    if (bytes.empty()) return true;  // the client saved nothing
    const Text text = rdp::decodeSavedSettings(bytes);
    const rdp::SavedSettings found = rdp::parseSavedSettings(text);
    // A host without an address could never be opened: nothing is stored, nor asked for.
    if (!found.host || rdp::namesNoHost(*found.host)) {
        dialogs.message(messages().noAddressSaved);
        return true;
    }
    platform::writeWholeFile(appPaths().dataHome + "\\data\\temp.rdp", text);

    // Before the summary box: a host the user describes must never be thrown away unseen.
    const HostStore store;
    const HostStore::Failure available = waitFor(busy, [&store] { return store.available(); });
    if (available == HostStore::Failure::Busy) {
        dialogs.message(messages().hostDatabaseBusy);
        return false;
    }
    if (available != HostStore::Failure::None) {
        dialogs.message(messages().hostNotSaved);
        return true;
    }

    HostRecord record;
    record.host = found.host;
    record.port = found.port;
    record.account = found.account;
    // Cancel stores the record too, with an empty summary.
    record.abstract = dialogs.input(found.summary, messages().summaryTitle, messages().summaryInitial, false).text;
    record.remarks = text;
    const HostStore::Failure failure = waitFor(busy, [&] { return store.add(record).failure; });
    switch (failure) {
        case HostStore::Failure::None:
            return true;
        case HostStore::Failure::TooLong:
            dialogs.message(messages().hostTooLong);
            return true;
        case HostStore::Failure::IdsExhausted:
            dialogs.message(messages().hostIdsExhausted);
            return true;
        case HostStore::Failure::Busy:
            dialogs.message(messages().hostDatabaseBusy);
            return false;
        default:
            dialogs.message(messages().hostNotSaved);
            return true;
    }
}

}  // namespace

void importHost(HostListState& list, Dialogs& dialogs, BusyWait* busy) {
    // No Documents folder means no path: never one at the root of the file system.
    const Path defaultRdp = appPaths().defaultRdpPath;
    if (!defaultRdp.empty()) platform::removeFile(defaultRdp);
    // A client that never ran saved nothing: the list is rebuilt all the same.
    if (!runClient(busy))
        dialogs.message(messages().clientNotStarted);
    else if (!defaultRdp.empty() && platform::fileExists(defaultRdp) && !importSaved(defaultRdp, dialogs, busy))
        return;  // locked out: nothing changed, and the user has been told once
    if (refreshHostList(list, busy) == RefreshOutcome::Busy) dialogs.message(messages().hostDatabaseBusy);
}
