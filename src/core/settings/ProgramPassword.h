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

// What the password flows reach of the settings window.
class PasswordBoxHost {
public:
    virtual ~PasswordBoxHost() = default;
    virtual bool passwordBoxChecked() const = 0;
    virtual void uncheckPasswordBox() = 0;  // raises no click of the box
    virtual void closeWindow() = 0;         // writes nothing, as "取消"
};

class ProgramPassword {
public:
    // One attempt. True: the user may go on. False: "密码错误" has been shown, or "set.ini" is there
    // but cannot be read, or holds a damaged hash, and "无法读取设置文件 set.ini，程序无法启动" has been
    // shown without a question; the caller ends the program (exit code 0) without running anything
    // more of the start-up.
    [[nodiscard]] static bool checkAtStartup(Dialogs& dialogs);
    // The password box's click, after the user changed its state.
    static void onEnableToggled(Dialogs& dialogs, PasswordBoxHost& window);
    // The left button released over the change link.
    static void onChangeLink(Dialogs& dialogs, PasswordBoxHost& window);

    // The stored form of a non-empty password; empty when hashing failed (nothing is then stored).
    static Text hash(const Text& password);
    // Whether the stored value is a hash string, rather than a password stored in the clear.
    static bool isHash(const Text& stored);
    // Whether `entry` is the password `stored` stands for; the empty text matches only the empty text.
    static bool matches(const Text& entry, const Text& stored);
};
