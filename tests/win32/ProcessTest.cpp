// platform::startProcess and runProcess on Windows: each argument reaches the child exactly as it
// was given, whatever the C runtime's quoting rules make of blanks, quotes and backslashes; the
// child runs in the given folder; nothing of ours but the standard handles reaches it.
#include <windows.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcesses.h"
#include "platform/Process.h"

namespace {

// The buffer starts at one UTF-16 unit per input byte, which is enough for UTF-8: a four-byte
// character becomes a surrogate pair, two units. The count the API returns then cuts it to length.
// An empty text or a failed conversion returns 0 and so gives an empty string.
std::wstring wide(const std::string& text, UINT codePage) {
    std::wstring out(text.size(), L'\0');
    out.resize(static_cast<std::size_t>(MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()),
                                                            out.data(), static_cast<int>(out.size()))));
    return out;
}

std::string narrow(const std::wstring& text, UINT codePage) {
    // Four bytes per UTF-16 unit exceed the three UTF-8 can need, so the output cannot be cut
    // short.
    std::string out(text.size() * 4, '\0');
    out.resize(
        static_cast<std::size_t>(WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()),
                                                     out.data(), static_cast<int>(out.size()), nullptr, nullptr)));
    return out;
}

// The echo child beside this test program, as the program's UTF-8 path.
std::string echoProgram() {
    wchar_t self[MAX_PATH * 2] = {};
    std::wstring path(self, GetModuleFileNameW(nullptr, self, MAX_PATH * 2));
    // The +1 keeps the backslash, so the child's file name can follow directly.
    return narrow(path.substr(0, path.find_last_of(L'\\') + 1) + L"windows_echo_args.exe", CP_UTF8);
}

// Gives each test its own working folder, where the echo child leaves echo.txt for echoed() to
// read back.
class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        // A folder named in Chinese, in a letter CP936 lacks and with an emoji.
        folderWide_ =
            std::wstring(temp) + L"\u5de5\u4f5c \u4e57 \u0141 \U0001F600 " + std::to_wstring(GetCurrentProcessId());
        ASSERT_TRUE(CreateDirectoryW(folderWide_.c_str(), nullptr));
        folder_ = Path(narrow(folderWide_, CP_UTF8));
    }
    // The order matters: RemoveDirectoryW refuses a folder that still holds a file or is a running
    // process's current directory. The result of DeleteFileW is ignored because a test whose child
    // never ran leaves no file.
    void TearDown() override {
        // A child started without waiting may still run in the folder.
        endChildProcesses();
        DeleteFileW((folderWide_ + L"\\echo.txt").c_str());
        EXPECT_TRUE(RemoveDirectoryW(folderWide_.c_str())) << "the folder stays behind";
    }

    // What the child wrote: [folder, the runtime's arguments..., "\x01", CommandLineToArgvW's...].
    std::vector<std::string> echoed() const {
        std::vector<std::string> items;
        // Sharing only reads makes this open fail while the child still has the file open for
        // writing. Callers then get an empty list, the same as when there is no file yet.
        HANDLE file = CreateFileW((folderWide_ + L"\\echo.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return items;
        std::string bytes(1 << 16, '\0');
        DWORD read = 0;
        ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
        CloseHandle(file);
        bytes.resize(read);
        // Items are separated by NUL, so an empty argument keeps its place: the bytes a, NUL, NUL,
        // b, NUL give "a", "" and "b".
        for (std::size_t at = 0; at < bytes.size();) {
            const std::size_t end = bytes.find('\0', at);
            items.push_back(bytes.substr(at, end - at));
            at = end + 1;
        }
        return items;
    }

    // The same folder in two forms, set together in SetUp: UTF-16 for the direct Win32 calls, Path
    // for the platform functions.
    std::wstring folderWide_;
    Path folder_;
};

TEST_F(ProcessTest, EveryArgumentArrivesExactlyInTheGivenFolder) {
    // UTF-8 in, the same UTF-8 out.
    const std::vector<std::string> cases = {
        "plain",
        "",
        "two words",
        "tab\there",
        "\"",
        "say \"hi\"",
        "C:\\Program Files\\",
        "trailing\\",
        "a\\\\b",
        "\\\"quoted\\\"",
        "x\\\\\"y",
        "\\\\server\\share",
        "\xe4\xb8\xad\xe6\x96\x87 \xe5\x8f\x82\xe6\x95\xb0",  // 中文 参数
        "\xe4\xb9\x97\"",                                // 乗"
        "Bj\xc3\xb6rn \xf0\x9f\x98\x80",                    // Björn 😀
        "/v:host:3389",
    };
    std::vector<std::string> command = {echoProgram()};
    command.insert(command.end(), cases.begin(), cases.end());

    bool waited = false;
    const int code = platform::runProcess(command, folder_, [&] { waited = true; });
    // The echo child's exit code is its argument count, 16 here, which also tells a real run from
    // the -1 of a failed start.
    EXPECT_EQ(code, static_cast<int>(cases.size()));
    EXPECT_TRUE(waited);

    const std::vector<std::string> items = echoed();
    // With 16 cases there are 34 items: the folder at 0, the C runtime's arguments at 1 to 16, the
    // separator at 17 and CommandLineToArgvW's at 18 to 33.
    ASSERT_EQ(items.size(), 2 + 2 * cases.size());
    EXPECT_EQ(wide(items[0], CP_UTF8), folderWide_);
    EXPECT_EQ(items[1 + cases.size()], "\x01");
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(items[1 + i], cases[i]) << "C runtime, case " << i;
        EXPECT_EQ(items[2 + cases.size() + i], cases[i]) << "CommandLineToArgvW, case " << i;
    }
}

TEST_F(ProcessTest, StartedProgramRunsOnItsOwn) {
    ASSERT_TRUE(platform::startProcess({echoProgram(), "started"}, folder_));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::vector<std::string> items;
    // startProcess gives no exit to wait for, so the file is polled. One argument makes four
    // items: folder, "started", separator, "started".
    while ((items = echoed()).size() < 4 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[1], "started");
}

TEST_F(ProcessTest, NoOtherHandleOfOursReachesTheChild) {
    // Marked inheritable on purpose: a private handle would stay out of the child anyway and the
    // test would prove nothing.
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE semaphore = CreateSemaphoreW(&inheritable, 0, 10, nullptr);
    ASSERT_NE(semaphore, nullptr);
    const Text value = std::to_string(reinterpret_cast<std::uintptr_t>(semaphore));
    EXPECT_EQ(platform::runProcess({echoProgram(), "--semaphore", value}, folder_), 0);
    // The semaphore starts at 0, so a time-out means nobody released it; a release by the child
    // would let this wait succeed.
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    CloseHandle(semaphore);
}

TEST_F(ProcessTest, WhatCannotStartIsRefused) {
    EXPECT_EQ(platform::runProcess({}, folder_), -1);
    EXPECT_EQ(platform::runProcess({(folder_ + "\\missing.exe").utf8()}, folder_), -1);
    EXPECT_EQ(platform::runProcess({echoProgram(), "\xff"}, folder_), -1);  // not UTF-8
    EXPECT_EQ(platform::runProcess({echoProgram()}, folder_ + "\\missing"), -1);
    EXPECT_FALSE(platform::startProcess({echoProgram(), "\xff\xff"}, folder_));
    // No refused command may have run the echo child in this folder, since it would have left
    // echo.txt behind.
    EXPECT_EQ(echoed().size(), 0u);
}

}  // namespace
