// Dialogs for tests of the logic: answers input boxes from a queue (an empty queue
// cancels) and records everything shown.
#pragma once

#include <deque>
#include <vector>

#include "base/FrontEnd.h"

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
    // The host form: each opening records what it was filled with and takes the next answer
    // (nullopt, or an empty queue, cancels).
    std::deque<std::optional<HostFields>> formAnswers;
    std::vector<HostFields> formsShown;

    void message(const Text& text) override;
    Input input(const Text& prompt, const Text& title, const Text& initial, bool masked) override;
    // Shown as a message; answered by the next answer's `confirmed` (no answer: Cancel).
    bool ask(const Text& question) override;
    std::optional<HostFields> editHost(const HostFields& fields) override;
    std::vector<Text> messages() const;
};
