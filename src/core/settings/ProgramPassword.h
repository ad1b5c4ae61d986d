// The program password: the start-up gate, and setting and changing it from the settings window.
// "Password" never holds what the user typed: it holds an Argon2id hash string. A value that is no
// such string was stored in the clear by an older version; it is still accepted, compared in
// constant time, and the gate replaces it by its hash once it has passed. A value that starts like
// a hash string ("$argon2") but does not parse (or asks for more than the bounds) is a damaged hash,
// never a password in the clear: no entry matches it, and the flows say that set.ini cannot be read
// rather than that the password was wrong. Empty means no password.
#pragma once

#include "base/FrontEnd.h"
#include "platform/Text.h"

namespace password {

// One attempt. True: the user may go on. False: "密码错误" has been shown, or "set.ini" is there
// but cannot be read, or holds a damaged hash, and "无法读取设置文件 set.ini，程序无法启动" has been
// shown without a question; the caller ends the program (exit code 0) without running anything
// more of the start-up.
[[nodiscard]] bool checkAtStartup(Dialogs& dialogs);
// The password box just checked: asks for the new password twice and stores it. False when the box
// is to be unchecked again: an entry cancelled, the two different ("两次输入不同，密码设置失败"),
// both empty, or the password not stored ("无法保存设置文件 set.ini，设置未更改").
[[nodiscard]] bool enable(Dialogs& dialogs);

// What the settings window does once the change link's questions are over.
enum class AfterChange { StayOpen, UncheckBox, CloseWindow };
// The change link: the old password, then the new one twice, stored at once. A wrong old password,
// or a settings file that cannot be read, closes the window as "取消" does; an empty new password
// writes nothing and unchecks the box (the removal is "确定"'s).
[[nodiscard]] AfterChange change(Dialogs& dialogs);

// The stored form of a non-empty password; empty when hashing failed (nothing is then stored).
Text hash(const Text& password);
// Whether the stored value is a hash string, rather than a password stored in the clear.
bool isHash(const Text& stored);
// Whether `entry` is the password `stored` stands for; the empty text matches only the empty text.
bool matches(const Text& entry, const Text& stored);

}  // namespace password
