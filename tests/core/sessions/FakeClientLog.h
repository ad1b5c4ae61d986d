// Reading what the fake client recorded, and putting it in place as a program folder's client.
// The Windows fake client records one line a start: its command line, a tab, its working folder;
// the command line is split as the C runtime splits it.
#pragma once

#ifdef _WIN32
#include <windows.h>
// windows.h first
#include <shellapi.h>

#include "platform/Codepage.h"
#endif

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

struct ClientRun {
    long pid = 0;
    std::string cwd, fds, sigblk;
    std::vector<std::string> args;  // argv[0] included
};

#ifdef _WIN32
// A path the system gave, its separators as the tests spell them ('/').
inline std::string withSlashes(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

inline std::string utf8FromWide(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size - 1 : 0, '\0');
    if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

// The program's own name and the working folder with '/' separators; the other arguments as given.
inline std::vector<ClientRun> readClientRuns(const std::string& log) {
    std::vector<ClientRun> runs;
    std::ifstream in(std::filesystem::path(std::u8string(log.begin(), log.end())), std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        const std::size_t tab = line.rfind('\t');
        if (tab == std::string::npos) continue;
        ClientRun run;
        run.cwd = withSlashes(line.substr(tab + 1));
        const std::u16string commandLine = platform::utf8ToUtf16(line.substr(0, tab));
        const std::wstring wide(commandLine.begin(), commandLine.end());
        int count = 0;
        wchar_t** args = CommandLineToArgvW(wide.c_str(), &count);
        for (int i = 0; args && i < count; ++i) run.args.push_back(utf8FromWide(args[i]));
        LocalFree(args);
        if (!run.args.empty()) run.args[0] = withSlashes(run.args[0]);
        runs.push_back(run);
    }
    return runs;
}
#else
inline std::vector<ClientRun> readClientRuns(const std::string& log) {
    std::vector<ClientRun> runs;
    std::ifstream in(log, std::ios::binary);
    ClientRun run;
    for (std::string line; std::getline(in, line);) {
        const std::string key = line.substr(0, line.find(' '));
        const std::string value = line.size() > key.size() ? line.substr(key.size() + 1) : std::string();
        if (key == "pid")
            run.pid = std::atol(value.c_str());
        else if (key == "cwd")
            run.cwd = value;
        else if (key == "fds")
            run.fds = value;
        else if (key == "sigblk")
            run.sigblk = value;
        else if (key == "arg")
            run.args.push_back(value);
        else if (key == "end")
            runs.push_back(std::exchange(run, {}));
    }
    return runs;
}
#endif

// The clients are started without waiting: their records come when they come. Only a hang misses
// this deadline.
inline std::vector<ClientRun> waitForClientRuns(const std::string& log, std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::vector<ClientRun> runs = readClientRuns(log);
    while (runs.size() < count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        runs = readClientRuns(log);
    }
    return runs;
}

// Copies the fake client into the folder as "mstsc.exe".
inline void installFakeClient(const std::string& programFolder) {
    const std::string to = programFolder + "/mstsc.exe";
    std::filesystem::copy_file(CORVALT_FAKE_CLIENT, std::filesystem::path(std::u8string(to.begin(), to.end())),
                               std::filesystem::copy_options::overwrite_existing);
}
