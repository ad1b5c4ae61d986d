// Thread names as the system reports them back, on both platforms (the Windows build runs this
// file too): a short name whole, a long one as far as the system keeps names.
#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

#include "platform/Thread.h"

namespace {

// The calling thread's name; nullopt where the system cannot tell.
std::optional<std::string> nameOfThisThread() {
#ifdef _WIN32
    using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    const auto getDescription = reinterpret_cast<GetDescription>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
    PWSTR wide = nullptr;
    if (!getDescription || FAILED(getDescription(GetCurrentThread(), &wide))) return std::nullopt;
    std::string name;
    for (const wchar_t* c = wide; *c; ++c) name += static_cast<char>(*c);
    LocalFree(wide);
    return name;
#else
    char name[64] = {};
    if (::pthread_getname_np(::pthread_self(), name, sizeof name) != 0) return std::nullopt;
    return std::string(name);
#endif
}

TEST(Thread, NameThisThreadNamesTheCallingThreadOnly) {
    const std::string longName = "a name longer than the kernel's fifteen";
#ifdef _WIN32
    const std::string longKept = longName;
#else
    const std::string longKept = longName.substr(0, 15);
#endif
    const struct {
        std::string name, reported;
    } cases[] = {{"ping sweep", "ping sweep"}, {longName, longKept}};
    const std::optional<std::string> mainBefore = nameOfThisThread();
    for (const auto& c : cases) {
        std::optional<std::string> reported;
        std::thread([&] {
            platform::nameThisThread(c.name.c_str());
            reported = nameOfThisThread();
        }).join();
        if (!reported) GTEST_SKIP() << "this system does not report thread names";
        EXPECT_EQ(*reported, c.reported) << c.name;
    }
    EXPECT_EQ(nameOfThisThread(), mainBefore);
}

}  // namespace
