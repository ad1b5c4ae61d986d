#include "hosts/DeleteHost.h"

#include <string>

#include "hosts/HostList.h"
#include "hosts/HostStore.h"

namespace {
const Text kSelectHost = "\xc7\xeb\xd1\xa1\xd4\xf1\xd4\xb6\xb3\xcc\xd6\xf7\xbb\xfa";  // "please select a remote host"
}

void DeleteHost(HostList& list, platform::Dialogs& dialogs) {
    const int row = list.selectedRow();
    if (row == -1) {
        dialogs.message(kSelectHost);
        return;
    }
    HostStore store;
    if (store.connect(HostStore::databasePath(), Text())) {
        store.bind();
        store.openWhere("RD", "ID=" + std::to_string(list.rowId(row)));
        store.deleteCurrent(1);
        store.update();
        store.closeRecordSet();
        store.disconnect();
    }
    list.refresh();
}
