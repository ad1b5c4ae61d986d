// Which Remote Desktop client the Windows program starts.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "base/AppPaths.h"
#include "platform/Codepage.h"
#include "platform/FileSystem.h"
#include "platform/ProgramFolder.h"
#include "sessions/RdpClient.h"

// The client beside the program when it is there; the system's own client otherwise.
TEST(Client, BesideTheProgramElseTheSystems) {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    // GetTempPathW ends its result with a backslash, so the name is appended directly.
    const std::wstring wide = std::wstring(base) + L"corvalt-client-" + std::to_wstring(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryW(wide.c_str(), nullptr));
    std::string folder;
    ASSERT_TRUE(platform::utf16ToUtf8(std::u16string(wide.begin(), wide.end()), folder));
    // appPaths() is shared state that rdp::executable() consults, so it has to be set before the
    // first call.
    appPaths().programFolder = Path(folder);
    appPaths().dataHome = Path(appPaths().programFolder);
    const std::optional<Path> system = platform::systemProgramFolder();
    ASSERT_TRUE(system.has_value());

    EXPECT_EQ(rdp::executable(), *system + "\\mstsc.exe");
    const Path beside{folder + "\\mstsc.exe"};
    // Two bytes are enough: the choice rests on the file being there, and nothing is started.
    ASSERT_TRUE(platform::writeWholeFile(beside, "MZ"));
    // The same call now gives another answer, so the lookup is made each time and not remembered.
    EXPECT_EQ(rdp::executable(), beside);
    EXPECT_EQ(rdp::loginCommand("h", rdp::Login::Forced).front(), beside.utf8());

    // The file goes first, as RemoveDirectoryW removes empty folders only.
    EXPECT_TRUE(platform::removeFile(beside));
    EXPECT_TRUE(RemoveDirectoryW(wide.c_str()));
}
