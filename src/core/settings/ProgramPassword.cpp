#include "settings/ProgramPassword.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/Argon2id.h"
#include "settings/SettingsFile.h"

namespace {

const Text kPasswordKey = "Password";

// Prompts, titles and messages in code page 936.
const Text kGatePrompt = "\xc7\xeb\xca\xe4\xc8\xeb\xb9\xdc\xc0\xed\xc3\xdc\xc2\xeb";  // 请输入管理密码
const Text kGateTitle = "\xc7\xeb\xca\xe4\xc8\xeb\xc3\xdc\xc2\xeb";                   // 请输入密码
const Text kEnterPassword =                                                           // 请输入该软件使用密码
    "\xc7\xeb\xca\xe4\xc8\xeb\xb8\xc3\xc8\xed\xbc\xfe\xca\xb9\xd3\xc3\xc3\xdc\xc2\xeb";
const Text kEnterPasswordAgain =  // 请再次输入该软件使用密码
    "\xc7\xeb\xd4\xd9\xb4\xce\xca\xe4\xc8\xeb\xb8\xc3\xc8\xed\xbc\xfe\xca\xb9\xd3\xc3\xc3\xdc\xc2\xeb";
const Text kEnterNew = "\xc7\xeb\xca\xe4\xc8\xeb\xd0\xc2\xc3\xdc\xc2\xeb";                       // 请输入新密码
const Text kEnterNewAgain = "\xc7\xeb\xd4\xd9\xb4\xce\xca\xe4\xc8\xeb\xd0\xc2\xc3\xdc\xc2\xeb";  // 请再次输入新密码
const Text kWrongPassword = "\xc3\xdc\xc2\xeb\xb4\xed\xce\xf3";                                  // 密码错误
const Text kSetMismatch =  // 两次输入不同，密码设置失败
    "\xc1\xbd\xb4\xce\xca\xe4\xc8\xeb\xb2\xbb\xcd\xac\xa3\xac\xc3\xdc\xc2\xeb\xc9\xe8\xd6\xc3\xca\xa7\xb0\xdc";
const Text kWrongOldPassword = "\xd4\xad\xc3\xdc\xc2\xeb\xb4\xed\xce\xf3";  // 原密码错误
const Text kChangeMismatch =                                                // 两次输入不同，密码未修改
    "\xc1\xbd\xb4\xce\xca\xe4\xc8\xeb\xb2\xbb\xcd\xac\xa3\xac\xc3\xdc\xc2\xeb\xce\xb4\xd0\xde\xb8\xc4";
const Text kEmptyNewPassword =  // 密码为空，密码已取消
    "\xc3\xdc\xc2\xeb\xce\xaa\xbf\xd5\xa3\xac\xc3\xdc\xc2\xeb\xd2\xd1\xc8\xa1\xcf\xfb";
// 无法读取设置文件 set.ini，程序无法启动
const Text kCannotStart =
    "\xce\xde\xb7\xa8\xb6\xc1\xc8\xa1\xc9\xe8\xd6\xc3\xce\xc4\xbc\xfe set.ini\xa3\xac\xb3\xcc\xd0\xf2\xce\xde\xb7\xa8"
    "\xc6\xf4\xb6\xaf";
// 无法读取设置文件 set.ini
const Text kSettingsUnreadable = "\xce\xde\xb7\xa8\xb6\xc1\xc8\xa1\xc9\xe8\xd6\xc3\xce\xc4\xbc\xfe set.ini";
const Text kChanged = "\xc3\xdc\xc2\xeb\xd0\xde\xb8\xc4\xb3\xc9\xb9\xa6\xa3\xa1";  // 密码修改成功！

// Every entry is masked and starts empty; a box "without a title" gets the empty one.
platform::Dialogs::Input ask(platform::Dialogs& dialogs, const Text& prompt, const Text& title = {}) {
    return dialogs.input(prompt, title, {}, true);
}

// Hashing can fail only for want of memory; then nothing is written, like any failed write.
void store(const Text& password) {
    const Text stored = ProgramPassword::hash(password);
    if (!stored.empty()) SettingsFile::write(kPasswordKey, stored);
}

// A password from an older file. The time taken depends on the stored length only, never on where
// the entry first differs or on how long it is.
bool matchesInTheClear(const Text& entry, const Text& stored) {
    Text probe(stored.size(), '\0');
    std::memcpy(probe.data(), entry.data(), std::min(entry.size(), stored.size()));
    const bool sameBytes = argon2id::sameBytes(probe.data(), stored.data(), stored.size());
    argon2id::wipe(probe.data(), probe.size());
    return sameBytes & (entry.size() == stored.size());
}

// A value that starts the way every Argon2 hash string starts is a hash, whether or not it parses:
// one cut short or damaged must never turn into a password that its own characters open.
bool looksLikeHash(const Text& stored) { return stored.starts_with("$argon2"); }

}  // namespace

Text ProgramPassword::hash(const Text& password) { return argon2id::hash(password); }

bool ProgramPassword::isHash(const Text& stored) { return argon2id::isHashString(stored); }

bool ProgramPassword::matches(const Text& entry, const Text& stored) {
    if (stored.empty()) return entry.empty();
    if (isHash(stored)) return argon2id::verify(entry, stored);
    if (looksLikeHash(stored)) return false;
    return matchesInTheClear(entry, stored);
}

bool ProgramPassword::checkAtStartup(platform::Dialogs& dialogs) {
    // A file that cannot be read may hold a password: it never lets the user in unasked.
    const std::optional<Text> read = SettingsFile::readIfReadable(kPasswordKey);
    if (!read) {
        dialogs.message(kCannotStart);
        return false;
    }
    const Text& stored = *read;
    if (stored.empty()) return true;
    // Confirmed or not is not asked: a cancelled box leaves the entry empty, which never matches.
    const Text entry = ask(dialogs, kGatePrompt, kGateTitle).text;
    if (!matches(entry, stored)) {
        dialogs.message(kWrongPassword);
        return false;
    }
    if (!isHash(stored)) store(entry);
    return true;
}

void ProgramPassword::onEnableToggled(platform::Dialogs& dialogs, PasswordBoxHost& window) {
    // Unchecking removes nothing yet: that is "确定"'s job.
    if (!window.passwordBoxChecked()) return;
    const auto first = ask(dialogs, kEnterPassword);
    if (!first.confirmed) {
        window.uncheckPasswordBox();
        return;
    }
    const auto second = ask(dialogs, kEnterPasswordAgain);
    if (!second.confirmed) {
        window.uncheckPasswordBox();
        return;
    }
    if (first.text != second.text) {
        dialogs.message(kSetMismatch);
        window.uncheckPasswordBox();
        return;
    }
    if (first.text.empty()) {
        window.uncheckPasswordBox();
        return;
    }
    store(first.text);
}

void ProgramPassword::onChangeLink(platform::Dialogs& dialogs, PasswordBoxHost& window) {
    const auto old = ask(dialogs, kEnterPassword);
    if (!old.confirmed) return;
    const std::optional<Text> stored = SettingsFile::readIfReadable(kPasswordKey);
    if (!stored) {
        dialogs.message(kSettingsUnreadable);
        window.closeWindow();
        return;
    }
    if (!matches(old.text, *stored)) {
        dialogs.message(kWrongOldPassword);
        window.closeWindow();
        return;
    }
    const auto first = ask(dialogs, kEnterNew);
    if (!first.confirmed) return;
    const auto second = ask(dialogs, kEnterNewAgain);
    if (!second.confirmed) return;
    if (first.text != second.text) {
        dialogs.message(kChangeMismatch);
        return;
    }
    // Nothing is written: the stored password goes only with a following "确定".
    if (first.text.empty()) {
        dialogs.message(kEmptyNewPassword);
        window.uncheckPasswordBox();
        return;
    }
    store(first.text);
    dialogs.message(kChanged);
}
