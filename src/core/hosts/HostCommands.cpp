#include "hosts/HostCommands.h"

#include "base/Messages.h"
#include "hosts/HostStore.h"

RefreshOutcome refreshHostList(HostListState& list, BusyWait* busy) {
    HostStore::Result<HostRows> listed = waitFor(busy, [] { return HostStore().list(); });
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

void deleteHost(HostListState& list, Dialogs& dialogs, BusyWait* busy) {
    const HostRow* selected = list.selected();
    if (selected == nullptr) {
        dialogs.message(messages().pleaseSelectHost);
        return;
    }
    const std::int32_t id = selected->id;
    // Whatever else became of the delete (a host someone else removed, a file that will not open),
    // the list then shows what the database holds. Locked out, nothing changed: the list stays.
    const HostStore::Failure removed = waitFor(busy, [id] { return HostStore().remove(id); });
    if (removed == HostStore::Failure::Busy || refreshHostList(list, busy) == RefreshOutcome::Busy)
        dialogs.message(messages().hostDatabaseBusy);
}
