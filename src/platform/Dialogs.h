// The two boxes the logic shows: a message with OK only, and an input box.
#pragma once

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

}  // namespace platform
