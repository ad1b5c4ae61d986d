/* A stranger's DLL named like a system one and left in the program's folder: whichever program
   loads it leaves "<the DLL's path>.<that program's file name>.loaded" beside it. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID reserved) {
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) {
        wchar_t marker[2 * MAX_PATH + 16];
        wchar_t program[MAX_PATH];
        const DWORD length = GetModuleFileNameW(self, marker, MAX_PATH);
        const DWORD programLength = GetModuleFileNameW(NULL, program, MAX_PATH);
        if (length > 0 && length < MAX_PATH && programLength > 0 && programLength < MAX_PATH) {
            const wchar_t* name = program;
            for (const wchar_t* c = program; *c; ++c)
                if (*c == L'\\' || *c == L'/') name = c + 1;
            lstrcatW(marker, L".");
            lstrcatW(marker, name);
            lstrcatW(marker, L".loaded");
            CloseHandle(CreateFileW(marker, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL));
        }
    }
    return TRUE;
}
