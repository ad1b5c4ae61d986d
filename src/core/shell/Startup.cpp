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
// "程序所在文件夹的名称含有无法使用的字符，程序无法启动"
const Text kUnnamableProgramFolder =
    "\xb3\xcc\xd0\xf2\xcb\xf9\xd4\xda\xce\xc4\xbc\xfe\xbc\xd0\xb5\xc4\xc3\xfb\xb3\xc6\xba\xac\xd3\xd0\xce\xde"
    "\xb7\xa8\xca\xb9\xd3\xc3\xb5\xc4\xd7\xd6\xb7\xfb\xa3\xac\xb3\xcc\xd0\xf2\xce\xde\xb7\xa8\xc6\xf4\xb6\xaf";
// "用户数据文件夹的名称含有无法使用的字符，程序无法启动"
const Text kUnnamableDataHome =
    "\xd3\xc3\xbb\xa7\xca\xfd\xbe\xdd\xce\xc4\xbc\xfe\xbc\xd0\xb5\xc4\xc3\xfb\xb3\xc6\xba\xac\xd3\xd0\xce\xde"
    "\xb7\xa8\xca\xb9\xd3\xc3\xb5\xc4\xd7\xd6\xb7\xfb\xa3\xac\xb3\xcc\xd0\xf2\xce\xde\xb7\xa8\xc6\xf4\xb6\xaf";
}  // namespace

bool runStartupSequence(platform::Dialogs& dialogs, HostListView& list, platform::BusyWait* busy) {
    // 3. The program folder, and the folder of this user's data.
    AppPaths& paths = appPaths();
    // Unnamed, "set.ini" would not be found and the password gate would let everyone in.
    const std::optional<Text> folder = platform::programFolder();
    if (!folder) {
        dialogs.message(kUnnamableProgramFolder);
        return false;
    }
    paths.programFolder = *folder;
    const std::optional<Text> dataHome = platform::dataHome(*folder);
    if (!dataHome) {
        dialogs.message(kUnnamableDataHome);
        return false;
    }
    paths.dataHome = *dataHome;

    // 4 and 5. The client's saved settings in the Documents folder (the registry's value, else the
    // platform's own folder), never "\Default.rdp" at the root: with no folder it stays empty.
    const Text documents = platform::documentsFolder();
    paths.defaultRdpPath = documents.empty() ? Text() : documents + "\\Default.rdp";

    // 6. The program-password gate: one attempt.
    if (!ProgramPassword::checkAtStartup(dialogs)) return false;

    // 7. The carried empty database, only when "data.mdb" is missing.
    HostStore::ensureDatabase();

    // 8. The list. A database that exists but is refused must not pass for an empty one: this
    // refresh, and no other, says so. A locked one is said to be so, as by every command.
    switch (refreshHostList(list, busy)) {
        case RefreshOutcome::Refused:
            dialogs.message(kCannotOpenHostDatabase);
            break;
        case RefreshOutcome::Busy:
            dialogs.message(kHostDatabaseBusy);
            break;
        default:
            break;
    }
    return true;
}

void runShutdown(const HostListView& list) { TraceCleaner::run(list.rows()); }
