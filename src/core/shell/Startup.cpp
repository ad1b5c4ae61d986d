#include "shell/Startup.h"

#include "cleanup/TraceCleaner.h"
#include "hosts/HostCommands.h"
#include "hosts/HostStore.h"
#include "platform/Codepage.h"
#include "platform/Documents.h"
#include "platform/ProgramFolder.h"
#include "settings/ProgramPassword.h"
#include "shell/AppPaths.h"

namespace {
const Text kCannotOpenHostDatabase = "\xce\xde\xb7\xa8\xb4\xf2\xbf\xaa\xd6\xf7\xbb\xfa\xca\xfd\xbe\xdd\xbf\xe2";
}

bool runStartupSequence(platform::Dialogs& dialogs, HostListView& list) {
    // 3. The program folder.
    AppPaths& paths = appPaths();
    paths.programFolder = platform::programFolder();

    // 4 and 5. The client's saved settings in the Documents folder (the registry's value, else the
    // platform's own folder), never "\Default.rdp" at the root: with no folder it stays empty.
    const Text documents = platform::documentsFolder();
    paths.defaultRdpPath = documents.empty() ? Text() : documents + "\\Default.rdp";

    // 6. The program-password gate: one attempt.
    if (!ProgramPassword::checkAtStartup(dialogs)) return false;

    // 7. The carried empty database, only when "data.mdb" is missing.
    HostStore::ensureDatabase();

    // 8. The list. A database that exists but is refused must not pass for an empty one: this
    // refresh, and no other, says so.
    if (refreshHostList(list) == RefreshOutcome::Refused) dialogs.message(kCannotOpenHostDatabase);
    return true;
}

void runShutdown(const HostListView& list) { TraceCleaner::run(list.rows()); }
