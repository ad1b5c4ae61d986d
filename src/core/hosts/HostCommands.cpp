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
    const std::vector<std::int32_t> ids = list.selectedIds();
    if (ids.empty()) {
        dialogs.message(messages().pleaseSelectHost);
        return;
    }
    // One host goes at once, as it always has; several after one question, together or not at all.
    if (ids.size() > 1) {
        Text question = messages().deleteHosts;
        question.replace(question.find("%1"), 2, std::to_string(ids.size()));
        if (!dialogs.ask(question)) return;
    }
    // Whatever else became of the delete (a host someone else removed, a file that will not open),
    // the list then shows what the database holds. Locked out, nothing changed: the list stays.
    const HostStore::Failure removed = waitFor(busy, [&ids] { return HostStore().remove(ids); });
    if (removed == HostStore::Failure::Busy || refreshHostList(list, busy) == RefreshOutcome::Busy)
        dialogs.message(messages().hostDatabaseBusy);
}
