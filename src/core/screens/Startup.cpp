#include "screens/Startup.h"

#include "base/AppPaths.h"
#include "base/Messages.h"
#include "cleanup/TraceCleaner.h"
#include "hosts/HostCommands.h"
#include "hosts/HostStore.h"
#include "platform/Documents.h"
#include "platform/ProgramFolder.h"
#include "settings/ProgramPassword.h"

bool runStartupSequence(Dialogs& dialogs, HostListState& list, BusyWait* busy) {
    // 3. The program folder, and the folder of this user's data.
    AppPaths& paths = appPaths();
    // Unnamed, "set.ini" would not be found and the password gate would let everyone in.
    const std::optional<Path> folder = platform::programFolder();
    if (!folder) {
        dialogs.message(messages().unnamableProgramFolder);
        return false;
    }
    paths.programFolder = *folder;
    const std::optional<Path> dataHome = platform::dataHome(*folder);
    if (!dataHome) {
        dialogs.message(messages().unnamableDataHome);
        return false;
    }
    paths.dataHome = *dataHome;

    // 4 and 5. The client's saved settings in the Documents folder (the registry's value, else the
    // platform's own folder), never "\Default.rdp" at the root: with no folder it stays empty.
    const Path documents = platform::documentsFolder();
    paths.defaultRdpPath = documents.empty() ? Path() : documents + "\\Default.rdp";

    // 6. The program-password gate: one attempt.
    if (!password::checkAtStartup(dialogs)) return false;

    // 7. The carried empty database, only when "data.mdb" is missing.
    HostStore::ensureDatabase();

    // 8. The list. A database that exists but is refused must not pass for an empty one: this
    // refresh, and no other, says so. A locked one is said to be so, as by every command.
    switch (refreshHostList(list, busy)) {
        case RefreshOutcome::Refused:
            dialogs.message(messages().cannotOpenHostDatabase);
            break;
        case RefreshOutcome::Busy:
            dialogs.message(messages().hostDatabaseBusy);
            break;
        default:
            break;
    }
    return true;
}

void runShutdown(const HostListState& list) { traces::wipe(list.rows()); }
