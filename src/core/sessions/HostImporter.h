// Adding a host: the Remote Desktop client runs while the user connects with it, and the settings
// file it saves becomes a new host record with a summary the user types.
#pragma once

#include "hosts/HostListView.h"
#include "platform/BusyWait.h"
#include "platform/Dialogs.h"

// What the window does while the client runs. The import waits inside the command, yet the window
// must not freeze: `poll` is called again and again until the client has ended.
class ClientWait {
public:
    virtual ~ClientWait() = default;
    virtual void begin() {}
    virtual void poll() {}
    virtual void end() {}
};

// Runs the client and waits for it, stores the host it saved (or says that it could not), and
// rebuilds the list, except after another program kept the database locked: then it says so and
// the list stays. Without `wait` the wait for the client just blocks; the database is reached
// through `busy` when given.
void ImportHost(HostListView& list, platform::Dialogs& dialogs, ClientWait* wait = nullptr,
                platform::BusyWait* busy = nullptr);
