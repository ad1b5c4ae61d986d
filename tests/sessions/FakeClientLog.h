// Reading what the fake client recorded, and putting it in place as a program folder's client.
#pragma once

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
    std::filesystem::copy_file(CORVALT_FAKE_CLIENT, programFolder + "/mstsc.exe",
                               std::filesystem::copy_options::overwrite_existing);
}
