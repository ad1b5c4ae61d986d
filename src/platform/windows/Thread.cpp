#include <windows.h>

#include "platform/Thread.h"

#include <cstring>
#include <string>

namespace platform {

void nameThisThread(const char* name) {
    // SetThreadDescription came with Windows 10 1607: looked up at run time, so that the program
    // still starts where it is missing (the threads stay unnamed there).
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    static const auto setDescription = reinterpret_cast<SetDescription>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
    if (!setDescription) return;
    const std::wstring wide(name, name + std::strlen(name));
    setDescription(GetCurrentThread(), wide.c_str());
}

}  // namespace platform
