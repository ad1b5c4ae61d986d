// The processes a test started without waiting for them. Windows refuses to delete a running
// program's file, or a folder a process runs in: a test waits for its children to end before it
// removes what they run from.
#pragma once

#include <windows.h>
// After windows.h, whose types it uses.
#include <tlhelp32.h>

#include <vector>

// Waits until every process this one started has ended; one still running after `patienceMs`
// is ended then. The console host that Windows may give this process is none of the test's.
inline void endChildProcesses(DWORD patienceMs = 60000) {
    const DWORD self = GetCurrentProcessId();
    FILETIME selfCreated{}, unused{};
    GetProcessTimes(GetCurrentProcess(), &selfCreated, &unused, &unused, &unused);
    std::vector<HANDLE> children;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ParentProcessID != self || lstrcmpiW(entry.szExeFile, L"conhost.exe") == 0) continue;
        const HANDLE child =
            OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        if (child == nullptr) continue;
        // Made before this process: its parent had our number before we did.
        FILETIME created{};
        if (GetProcessTimes(child, &created, &unused, &unused, &unused) && CompareFileTime(&created, &selfCreated) < 0) {
            CloseHandle(child);
            continue;
        }
        children.push_back(child);
    }
    CloseHandle(snapshot);
    for (const HANDLE child : children) {
        if (WaitForSingleObject(child, patienceMs) == WAIT_TIMEOUT) {
            TerminateProcess(child, 1);
            WaitForSingleObject(child, patienceMs);
        }
        CloseHandle(child);
    }
}
