#include "sessions/HostImporter.h"

#include <string>
#include <utility>
#include <vector>

#include "app/AppPaths.h"
#include "app/TextHelpers.h"
#include "hosts/HostList.h"
#include "hosts/HostStore.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "sessions/RdpClient.h"
#include "sessions/SavedSettings.h"

namespace {

const Text kSummaryTitle = "\xc7\xeb\xca\xe4\xc8\xeb\xd5\xaa\xd2\xaa";  // "enter a summary"
const Text kSummaryInitial = "XXX\xb7\xfe\xce\xf1\xc6\xf7";             // "XXX server"
// "cannot open the host database, the host was not saved"
const Text kHostNotSaved =
    "\xce\xde\xb7\xa8\xb4\xf2\xbf\xaa\xd6\xf7\xbb\xfa\xca\xfd\xbe\xdd\xbf\xe2\xa3\xac\xd6\xf7\xbb\xfa\xce\xb4\xb1\xa3\xb4\xe6";

void runClient(ClientWait* wait) {
    const std::vector<Text> command = rdp::importCommand();
    const Text& folder = appPaths().programFolder;
    if (!wait) {
        platform::runProcess(command, folder);
        return;
    }
    wait->begin();
    platform::runProcess(command, folder, [wait] { wait->poll(); });
    wait->end();
}

bool storeRecord(HostStore& store, const std::vector<std::pair<Text, Text>>& fields) {
    store.bind();
    store.openTable("rd", 2);
    store.addNew();
    for (const auto& [field, value] : fields)
        store.writeText(field, value);
    return store.update();
}

void importSaved(const Text& defaultRdp, platform::Dialogs& dialogs) {
    std::string bytes;
    platform::readWholeFile(defaultRdp, bytes);
    const Text text = rdp::decodeSavedSettings(bytes);
    platform::writeWholeFile(concatTexts(appPaths().programFolder, "\\data\\temp.rdp"), text);

    // Before the summary box: a host the user describes must never be thrown away unseen.
    HostStore store;
    if (!store.connect(HostStore::databasePath(), Text())) {
        dialogs.message(kHostNotSaved);
        return;
    }

    const rdp::SavedSettings found = rdp::parseSavedSettings(text);
    std::vector<std::pair<Text, Text>> fields;
    if (found.host) fields.emplace_back("Host", *found.host);
    if (found.port) fields.emplace_back("Port", *found.port);
    if (found.account) fields.emplace_back("Account", *found.account);
    // Cancel stores the record too, with an empty summary.
    fields.emplace_back("Abstract", dialogs.input(found.summary, kSummaryTitle, kSummaryInitial, false).text);
    fields.emplace_back("Remarks", text);

    const bool stored = storeRecord(store, fields);
    store.closeRecordSet();
    store.disconnect();
    if (!stored)
        dialogs.message(kHostNotSaved);
}

}  // namespace

void ImportHost(HostList& list, platform::Dialogs& dialogs, ClientWait* wait) {
    // No Documents folder means no path: never one at the root of the file system.
    const Text defaultRdp = appPaths().defaultRdpPath;
    if (!defaultRdp.empty())
        platform::removeFile(defaultRdp);
    runClient(wait);
    if (!defaultRdp.empty() && platform::fileExists(defaultRdp) && platform::fileSize(defaultRdp) > 0)
        importSaved(defaultRdp, dialogs);
    list.refresh();
}
