#include "hosts/HostCommands.h"

#include "hosts/HostStore.h"

const Text kPleaseSelectHost = "\xc7\xeb\xd1\xa1\xd4\xf1\xd4\xb6\xb3\xcc\xd6\xf7\xbb\xfa";

RefreshOutcome refreshHostList(HostListView& list) {
    HostStore::Result<HostRows> listed = HostStore().list();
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

void DeleteHost(HostListView& list, platform::Dialogs& dialogs) {
    const HostRow* selected = list.selected();
    if (selected == nullptr) {
        dialogs.message(kPleaseSelectHost);
        return;
    }
    // Whatever became of the delete (a host someone else removed, a file that will not open), the
    // list then shows what the database holds.
    (void)HostStore().remove(selected->id);
    refreshHostList(list);
}
