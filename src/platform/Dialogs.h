// The two boxes the logic shows: a message with OK only, and an input box.
#pragma once

#include <deque>
#include <vector>

#include "platform/Text.h"

namespace platform {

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

// For tests of logic: answers input boxes from a queue (an empty queue cancels) and records
// everything shown.
class ScriptedDialogs : public Dialogs {
public:
    struct Shown {
        bool isMessage = true;
        Text text;  // the message, or the prompt
        Text title;
        Text initial;
        bool masked = false;
    };
    std::deque<Input> answers;
    std::vector<Shown> shown;

    void message(const Text& text) override;
    Input input(const Text& prompt, const Text& title, const Text& initial, bool masked) override;
    std::vector<Text> messages() const;
};

}  // namespace platform
