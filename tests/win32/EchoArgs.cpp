// A child for the process tests. Writes "echo.txt" into its working folder: the working folder,
// the arguments as the C runtime hands them to wmain, a 0x01 line, and the arguments as
// CommandLineToArgvW splits the command line, each as UTF-8 and ended by a zero byte. Exits with
// the number of arguments. Started as "--semaphore HANDLE" it instead tells whether that handle
// reached it: it adds one to the semaphore and exits with 1 when it could.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

std::string utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;  // with its terminating zero
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 3 && std::wcscmp(argv[1], L"--semaphore") == 0) {
        auto handle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::wcstoull(argv[2], nullptr, 10)));
        return ReleaseSemaphore(handle, 1, nullptr) ? 1 : 0;
    }
    wchar_t folder[MAX_PATH * 2] = {};
    GetCurrentDirectoryW(MAX_PATH * 2, folder);
    std::string out = utf8(folder);
    for (int i = 1; i < argc; ++i) out += utf8(argv[i]);
    out += "\x01";
    out += '\0';
    int count = 0;
    wchar_t** split = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 1; split && i < count; ++i) out += utf8(split[i]);
    LocalFree(split);
    HANDLE file = CreateFileW(L"echo.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(file, out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
    CloseHandle(file);
    return argc - 1;
}
