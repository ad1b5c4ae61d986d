// Handing work to the GUI thread from any other thread, without waiting for it: how results of
// background work reach the windows. Each front-end implements it on its own event loop.
#pragma once

#include <functional>

namespace platform {

class Dispatcher {
public:
    virtual ~Dispatcher() = default;
    // Callable from any thread; returns at once. `work` runs later on the GUI thread, in the
    // order posted, or never when the receiver has gone meanwhile.
    virtual void post(std::function<void()> work) = 0;
};

}  // namespace platform
