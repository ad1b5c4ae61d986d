// Everything a front-end implements for the core, in one place. The core draws nothing and owns no
// window: it asks a front-end to show boxes, to run work on the GUI thread, to wait without
// freezing, and to draw what each screen holds (the main window, the host list, the settings form).
// Every call into a front-end is made on its GUI thread, except Dispatcher::post.
#pragma once

#include <functional>

#include "platform/Text.h"

// The two boxes the logic shows: a message with OK only, and an input box.
class Dialogs {
public:
    struct Input {
        bool confirmed = false;
        Text text;  // empty on cancel
    };
    virtual ~Dialogs() = default;
    virtual void message(const Text& text) = 0;
    virtual Input input(const Text& prompt, const Text& title, const Text& initial, bool masked) = 0;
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

// Work that may have to wait for another program (the host database's lock) runs through a
// BusyWait, so that a front-end can keep its windows painting, and refuse input, while it waits.
class BusyWait {
public:
    // A wait shorter than this leaves the window as it is: no flicker for a quick read.
    static constexpr int kGraceMs = 100;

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

// What the window does while the Remote Desktop client runs. The import waits inside the command,
// yet the window must not freeze: `poll` is called again and again until the client has ended.
class ClientWait {
public:
    virtual ~ClientWait() = default;
    virtual void begin() {}
    virtual void poll() {}
    virtual void end() {}
};

// The host list as drawn: the front-end shows the rows and cells HostListState holds and keeps
// the selection.
class HostListDisplay {
public:
    virtual ~HostListDisplay() = default;
    // Every row was replaced; there are `count` now.
    virtual void rowsReplaced(int count) = 0;
    // One row's status cell changed.
    virtual void statusChanged(int row) = 0;
    virtual int selectedRow() const = 0;  // -1 when none
    virtual void select(int row) = 0;     // -1 selects nothing
};

// The boxes of the settings form, top to bottom.
enum class SettingsBox { Console, Clear, Password, PortCheck };
constexpr int kSettingsBoxes = 4;

// The settings window as drawn.
class SettingsView {
public:
    virtual ~SettingsView() = default;
    virtual bool isChecked(SettingsBox box) const = 0;
    virtual void setChecked(SettingsBox box, bool checked) = 0;  // raises no click of the box
    virtual void hideChangeLink() = 0;
    // Ends the modal window, saved ("确定") or not; the form has written what it writes by then.
    virtual void closeModal(bool saved) = 0;
};

// The modal windows the main window opens.
enum class ModalWindow { Settings, About };

// The main window as drawn, and the windows it opens.
class MainView {
public:
    virtual ~MainView() = default;
    virtual void setTitle(const Text& title) = 0;
    // The banner takes the window's client width, then `height`.
    virtual void fitBanner(int height) = 0;
    // The ping timer's period in milliseconds; 0 stops it.
    virtual void setPingPeriod(int milliseconds) = 0;
    // Opens a modal window over the main window; returns once it has closed.
    virtual void openModal(ModalWindow window) = 0;
};
