// Starting another program on Windows: CreateProcessW with a command line that the child's C
// runtime (and CommandLineToArgvW) splits back into exactly our argument vector.
#include <windows.h>

#include "platform/Process.h"

#include <string>
#include <vector>

#include "platform/windows/WideText.h"

namespace platform {
namespace {

// The rules of the C runtime's parser: an argument without blanks or quotes goes as it is; any
// other is quoted, a quote inside is escaped with a backslash, and backslashes are doubled where
// they stand before a quote (an escaped one or the closing one) and only there.
void appendArgument(std::wstring& line, const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') backslashes = backslashes * 2 + 1;
        line.append(backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

struct Handles {
    HANDLE process = nullptr;
    HANDLE thread = nullptr;
};

// The child gets our standard input, output and error, as inheritable copies named in an explicit
// handle list, so that no other handle of ours reaches it even when it was made inheritable.
bool spawn(const std::vector<std::string>& command, const Path& workingFolder, Handles& started) {
    if (command.empty() || command[0].empty() || workingFolder.empty()) return false;
    std::wstring program, folder;
    if (!windows::wideFromUtf8(command[0], program) || !windows::wideFromUtf8(workingFolder.utf8(), folder)) return false;
    // The program's own name is read up to the next quote, with no escapes: it cannot hold one.
    if (program.find(L'"') != std::wstring::npos) return false;
    std::wstring line = L"\"" + program + L"\"";
    for (std::size_t i = 1; i < command.size(); ++i) {
        std::wstring argument;
        if (!windows::wideFromUtf8(command[i], argument)) return false;
        line += L' ';
        appendArgument(line, argument);
    }

    STARTUPINFOEXW info{};
    info.StartupInfo.cb = sizeof info;
    HANDLE inherited[3] = {};
    const DWORD standard[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    HANDLE* slots[3] = {&info.StartupInfo.hStdInput, &info.StartupInfo.hStdOutput, &info.StartupInfo.hStdError};
    DWORD count = 0;
    for (int i = 0; i < 3; ++i) {
        HANDLE ours = GetStdHandle(standard[i]);
        HANDLE copy = nullptr;
        if (ours && ours != INVALID_HANDLE_VALUE &&
            DuplicateHandle(GetCurrentProcess(), ours, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
            *slots[i] = copy;
            inherited[count++] = copy;
        }
    }
    auto closeInherited = [&] {
        for (DWORD i = 0; i < count; ++i) CloseHandle(inherited[i]);
    };

    SIZE_T listSize = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
    std::vector<unsigned char> listMemory(listSize);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listMemory.data());
    DWORD flags = CREATE_UNICODE_ENVIRONMENT;
    if (count > 0) {
        if (!InitializeProcThreadAttributeList(list, 1, 0, &listSize)) {
            closeInherited();
            return false;
        }
        if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, count * sizeof(HANDLE),
                                       nullptr, nullptr)) {
            DeleteProcThreadAttributeList(list);
            closeInherited();
            return false;
        }
        info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        info.lpAttributeList = list;
        flags |= EXTENDED_STARTUPINFO_PRESENT;
    }

    PROCESS_INFORMATION child{};
    const BOOL ok = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, count > 0, flags, nullptr,
                                   folder.c_str(), &info.StartupInfo, &child);
    if (count > 0) DeleteProcThreadAttributeList(list);
    closeInherited();
    if (!ok) return false;
    started.process = child.hProcess;
    started.thread = child.hThread;
    return true;
}

}  // namespace

bool startProcess(const std::vector<std::string>& command, const Path& workingFolder) {
    Handles child;
    if (!spawn(command, workingFolder, child)) return false;
    CloseHandle(child.thread);
    CloseHandle(child.process);
    return true;
}

int runProcess(const std::vector<std::string>& command, const Path& workingFolder, const std::function<void()>& whileWaiting) {
    Handles child;
    if (!spawn(command, workingFolder, child)) return -1;
    CloseHandle(child.thread);
    if (!whileWaiting) {
        WaitForSingleObject(child.process, INFINITE);
    } else {
        // Woken by the child's end or by a message for this thread's windows, whichever comes first,
        // and by nothing else: no polling. A message left in the queue by `whileWaiting` (input,
        // held back) does not wake it again; only one that arrives afterwards does.
        // Once first, for what is queued already.
        whileWaiting();
        for (;;) {
            const DWORD woken = MsgWaitForMultipleObjects(1, &child.process, FALSE, INFINITE, QS_ALLINPUT);
            if (woken == WAIT_OBJECT_0 || woken == WAIT_FAILED) break;
            whileWaiting();
        }
    }
    DWORD code = 0;
    const bool ended =
        WaitForSingleObject(child.process, 0) == WAIT_OBJECT_0 && GetExitCodeProcess(child.process, &code);
    CloseHandle(child.process);
    return ended ? static_cast<int>(code) : -1;
}

}  // namespace platform
