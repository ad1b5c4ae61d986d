#include "ScriptedDialogs.h"

void ScriptedDialogs::message(const Text& text) { shown.push_back({true, text, {}, {}, false}); }

Dialogs::Input ScriptedDialogs::input(const Text& prompt, const Text& title, const Text& initial, bool masked) {
    shown.push_back({false, prompt, title, initial, masked});
    if (answers.empty()) return {};
    Input answer = answers.front();
    answers.pop_front();
    if (!answer.confirmed) answer.text.clear();
    return answer;
}

bool ScriptedDialogs::ask(const Text& question) {
    shown.push_back({true, question, {}, {}, false});
    if (answers.empty()) return false;
    const bool confirmed = answers.front().confirmed;
    answers.pop_front();
    return confirmed;
}

std::optional<Dialogs::HostFields> ScriptedDialogs::editHost(const HostFields& fields) {
    formsShown.push_back(fields);
    if (formAnswers.empty()) return std::nullopt;
    std::optional<HostFields> answer = formAnswers.front();
    formAnswers.pop_front();
    return answer;
}

std::vector<Text> ScriptedDialogs::messages() const {
    std::vector<Text> out;
    for (const Shown& s : shown)
        if (s.isMessage) out.push_back(s.text);
    return out;
}
