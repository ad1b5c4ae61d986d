// What every screen of the core asks of a front-end: the boxes, work run on the GUI thread, and
// waits that do not freeze the window. The core draws nothing and owns no window; what each screen
// draws is its own view, declared beside it (MainView in screens/MainScreen.h, SettingsView in
// screens/SettingsForm.h, HostListDisplay in hosts/HostListState.h). Every call into a front-end
// is made on its GUI thread, except Dispatcher::post.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/Text.h"

// The boxes the logic shows: a message with OK only, a question with OK and Cancel, an input box,
// and the host's form.
class Dialogs {
public:
    struct Input {
        bool confirmed = false;
        Text text;  // empty on cancel
    };
    // A host's four shown fields as the form holds them: as typed, so that the logic can tell a
    // character code page 936 lacks from a "?" the user typed.
    struct HostFields {
        std::u16string host, port, account, abstract;
    };
    virtual ~Dialogs() = default;
    virtual void message(const Text& text) = 0;
    virtual Input input(const Text& prompt, const Text& title, const Text& initial, bool masked) = 0;
    // True when OK was chosen.
    virtual bool ask(const Text& question) = 0;
    // The host's form (Boxes::hostFormLayout), filled with `fields`; what it holds at "确定", nothing
    // at "取消".
    virtual std::optional<HostFields> editHost(const HostFields& fields) = 0;
};

// Hands work to the GUI thread from any other thread, without waiting for it: how results of
// background work reach the windows. Each front-end implements it on its own event loop.
class Dispatcher {
public:
    virtual ~Dispatcher() = default;
    // Callable from any thread; returns at once. `work` runs later on the GUI thread, in the
    // order posted, or never when the receiver has gone meanwhile.
    virtual void post(std::function<void()> work) = 0;
};

// A command's waits, so that a front-end can keep its windows painting, and refuse input, while it
// waits: for another program (the host database's lock), and for the Remote Desktop client.
class BusyWait {
public:
    // A wait shorter than this leaves the window as it is: no flicker for a quick read.
    static constexpr int kGraceMs = 100;

    virtual ~BusyWait() = default;
    // Runs `work` to its end and returns after it. The work touches no window and nothing the GUI
    // thread uses meanwhile: a front-end may run it on another thread.
    virtual void run(const std::function<void()>& work) = 0;

    // The client's wait. The import waits for the client inside the command, yet the window must
    // not freeze: between beginClient and endClient it refuses input, and pollClient is called
    // again and again until the client has ended.
    virtual void beginClient() {}
    virtual void pollClient() {}
    virtual void endClient() {}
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
