#include "hosts/HostCommands.h"

#include "hosts/HostStore.h"

const Text kPleaseSelectHost = "\xc7\xeb\xd1\xa1\xd4\xf1\xd4\xb6\xb3\xcc\xd6\xf7\xbb\xfa";
const Text kHostDatabaseBusy =
    "\xd6\xf7\xbb\xfa\xca\xfd\xbe\xdd\xbf\xe2\xd5\xfd\xb1\xbb\xc6\xe4\xcb\xfb\xb3\xcc\xd0\xf2\xca\xb9\xd3\xc3";

RefreshOutcome refreshHostList(HostListView& list, platform::BusyWait* busy) {
    HostStore::Result<HostRows> listed = platform::waitFor(busy, [] { return HostStore().list(); });
    // The rows listed now are still the database's as far as anyone knows.
    if (listed.failure == HostStore::Failure::Busy) return RefreshOutcome::Busy;
    list.showRows(std::move(listed.value));
    switch (listed.failure) {
        case HostStore::Failure::None:
            return RefreshOutcome::Filled;
        case HostStore::Failure::Refused:
            return RefreshOutcome::Refused;
        default:
            return RefreshOutcome::NoDatabase;
    }
}

void DeleteHost(HostListView& list, platform::Dialogs& dialogs, platform::BusyWait* busy) {
    const HostRow* selected = list.selected();
    if (selected == nullptr) {
        dialogs.message(kPleaseSelectHost);
        return;
    }
    const std::int32_t id = selected->id;
    // Whatever else became of the delete (a host someone else removed, a file that will not open),
    // the list then shows what the database holds. Locked out, nothing changed: the list stays.
    const HostStore::Failure removed = platform::waitFor(busy, [id] { return HostStore().remove(id); });
    if (removed == HostStore::Failure::Busy || refreshHostList(list, busy) == RefreshOutcome::Busy)
        dialogs.message(kHostDatabaseBusy);
}
