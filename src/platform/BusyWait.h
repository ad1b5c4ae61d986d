// Work that may have to wait for another program (the host database's lock) runs through a
// BusyWait, so that a front-end can keep its windows painting, and refuse input, while it waits.
#pragma once

#include <functional>

namespace platform {

class BusyWait {
public:
    virtual ~BusyWait() = default;
    // Runs `work` to its end and returns after it. The work touches no window and nothing the GUI
    // thread uses meanwhile: a front-end may run it on another thread.
    virtual void run(const std::function<void()>& work) = 0;
};

// Runs the work on the calling thread, which blocks meanwhile: for tests and for callers without
// a window.
class BlockingWait final : public BusyWait {
public:
    void run(const std::function<void()>& work) override { work(); }
};

// `call()` through `busy`, or on the spot without one; its result either way.
template <class Call>
auto waitFor(BusyWait* busy, Call&& call) -> decltype(call()) {
    if (busy == nullptr) return call();
    decltype(call()) result{};
    busy->run([&] { result = call(); });
    return result;
}

}  // namespace platform
