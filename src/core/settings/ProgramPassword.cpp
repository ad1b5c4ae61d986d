#include "settings/ProgramPassword.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "base/Messages.h"
#include "platform/Argon2id.h"
#include "settings/SettingsFile.h"

namespace password {

namespace {

// Every entry is masked and starts empty; a box "without a title" gets the empty one.
Dialogs::Input ask(Dialogs& dialogs, const Text& prompt, const Text& title = {}) {
    return dialogs.input(prompt, title, {}, true);
}

// False when the password is not stored: hashing failed (only for want of memory) or set.ini could
// not be written. The stored value is then as it was.
bool store(const Text& password) {
    const Text stored = hash(password);
    return !stored.empty() && settings::write(settings::kPassword, stored);
}

// A password from an older file. The time taken depends on the stored length only, never on where
// the entry first differs or on how long it is.
bool matchesInTheClear(const Text& entry, const Text& stored) {
    Text probe(stored.size(), '\0');
    std::memcpy(probe.data(), entry.data(), std::min(entry.size(), stored.size()));
    const bool sameBytes = platform::argon2id::sameBytes(probe.data(), stored.data(), stored.size());
    platform::argon2id::wipe(probe.data(), probe.size());
    return sameBytes & (entry.size() == stored.size());
}

// A value that starts the way every Argon2 hash string starts is a hash, whether or not it parses:
// one cut short or damaged must never turn into a password that its own characters open.
bool looksLikeHash(const Text& stored) { return stored.starts_with("$argon2"); }

// A hash that no password opens (damaged, or asking for more than the bounds) is the file's fault:
// it is said so, and the user is never told that the password was wrong.
bool unusableHash(const Text& stored) { return looksLikeHash(stored) && !password::isHash(stored); }

}  // namespace

Text hash(const Text& password) { return platform::argon2id::hash(password); }

bool isHash(const Text& stored) { return platform::argon2id::isHashString(stored); }

bool matches(const Text& entry, const Text& stored) {
    if (stored.empty()) return entry.empty();
    if (isHash(stored)) return platform::argon2id::verify(entry, stored);
    if (looksLikeHash(stored)) return false;
    return matchesInTheClear(entry, stored);
}

bool checkAtStartup(Dialogs& dialogs) {
    // A file that cannot be read may hold a password: it never lets the user in unasked.
    const std::optional<Text> read = settings::readIfReadable(settings::kPassword);
    if (!read || unusableHash(*read)) {
        dialogs.message(messages().cannotStartSettingsUnreadable);
        return false;
    }
    const Text& stored = *read;
    if (stored.empty()) return true;
    // Confirmed or not is not asked: a cancelled box leaves the entry empty, which never matches.
    const Text entry = ask(dialogs, messages().gatePrompt, messages().gateTitle).text;
    if (!matches(entry, stored)) {
        dialogs.message(messages().wrongPassword);
        return false;
    }
    // An older password stays in the clear when its hash cannot be written; the next start tries again.
    if (!isHash(stored)) (void)store(entry);
    return true;
}

bool enable(Dialogs& dialogs) {
    const auto first = ask(dialogs, messages().enterPassword);
    if (!first.confirmed) return false;
    const auto second = ask(dialogs, messages().enterPasswordAgain);
    if (!second.confirmed) return false;
    if (first.text != second.text) {
        dialogs.message(messages().setMismatch);
        return false;
    }
    if (first.text.empty()) return false;
    // A password that could not be stored is never shown as set.
    if (!store(first.text)) {
        dialogs.message(messages().settingsNotSaved);
        return false;
    }
    return true;
}

AfterChange change(Dialogs& dialogs) {
    const auto old = ask(dialogs, messages().enterPassword);
    if (!old.confirmed) return AfterChange::StayOpen;
    const std::optional<Text> stored = settings::readIfReadable(settings::kPassword);
    if (!stored || unusableHash(*stored)) {
        dialogs.message(messages().settingsUnreadable);
        return AfterChange::CloseWindow;
    }
    if (!matches(old.text, *stored)) {
        dialogs.message(messages().wrongOldPassword);
        return AfterChange::CloseWindow;
    }
    const auto first = ask(dialogs, messages().enterNewPassword);
    if (!first.confirmed) return AfterChange::StayOpen;
    const auto second = ask(dialogs, messages().enterNewPasswordAgain);
    if (!second.confirmed) return AfterChange::StayOpen;
    if (first.text != second.text) {
        dialogs.message(messages().changeMismatch);
        return AfterChange::StayOpen;
    }
    // Nothing is written: the stored password goes only with a following "确定".
    if (first.text.empty()) {
        dialogs.message(messages().emptyNewPassword);
        return AfterChange::UncheckBox;
    }
    dialogs.message(store(first.text) ? messages().passwordChanged : messages().settingsNotSaved);
    return AfterChange::StayOpen;
}

}  // namespace password
