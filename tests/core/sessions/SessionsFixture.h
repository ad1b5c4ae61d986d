// A program folder of the test's own with the fake client as "mstsc.exe", a HOME of its own, the
// listed hosts and scripted boxes; and the rows of table "RD" as the engine reads them.
#pragma once

#include <gtest/gtest.h>

#ifdef _WIN32
#include "ChildProcesses.h"
#else
#include <signal.h>
#endif

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "../hosts/HostsFixture.h"
#include "FakeClientLog.h"
#include "PlainListDisplay.h"
#include "ScriptedDialogs.h"
#include "base/AppPaths.h"
#include "hosts/HostCommands.h"
#include "platform/Codepage.h"
#include "platform/Documents.h"
#include "platform/FileSystem.h"

struct StoredHost {
    std::optional<Text> host, port, account, abstract, remarks;  // nullopt: no value
};

class SessionsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        installFakeClient(program.folder());
#ifdef _WIN32
        _putenv_s("CORVALT_FAKE_CLIENT_LOG", log().c_str());
        for (const char* name : {"CORVALT_FAKE_CLIENT_SAVE_TO", "CORVALT_FAKE_CLIENT_ADDRESS", "CORVALT_FAKE_CLIENT_USER",
                                 "CORVALT_FAKE_CLIENT_HOLD"})
            _putenv_s(name, "");  // an empty value removes the variable
#else
        setenv("CORVALT_FAKE_CLIENT_LOG", log().c_str(), 1);
        for (const char* name : {"CORVALT_FAKE_CLIENT_SAVE", "CORVALT_FAKE_CLIENT_HOLD", "CORVALT_FAKE_CLIENT_EXIT"})
            unsetenv(name);
#endif
        appPaths().defaultRdpPath = Path(platform::documentsFolder() + "\\Default.rdp");
    }
    void TearDown() override { endClients(); }

    // Returns once every client started so far has ended (on Windows, one still running after a
    // minute is ended then): Windows refuses to remove the program folder, or the client in it,
    // while one runs.
    void endClients() const {
#ifdef _WIN32
        endChildProcesses();
#else
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        for (const ClientRun& run : readClientRuns(log()))
            while (run.pid > 0 && ::kill(static_cast<pid_t>(run.pid), 0) == 0 &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
#endif
    }
    // The clients started from now on run until `file` exists (at most a minute or two).
    static void holdClientsUntil(const std::string& file) {
#ifdef _WIN32
        _putenv_s("CORVALT_FAKE_CLIENT_HOLD", file.c_str());
#else
        setenv("CORVALT_FAKE_CLIENT_HOLD", file.c_str(), 1);
#endif
    }

    std::string root() const { return std::filesystem::path(program.folder()).parent_path().string(); }
    std::string log() const { return root() + "/client.log"; }
    std::string data() const { return program.folder() + "/data"; }
    std::string defaultRdp() const { return platform::nativePath(appPaths().defaultRdpPath); }
    std::string client() const { return program.folder() + "/mstsc.exe"; }

    std::vector<StoredHost> storedHosts() const {
        std::vector<StoredHost> hosts;
        auto db = jet::Database::open(program.database(), {.writable = false});
        if (!db) return hosts;
        auto def = (*db)->table(u"RD");
        auto rows = (*db)->rows(u"RD");
        if (!def || !rows) return hosts;
        for (const jet::Row& row : *rows) {
            StoredHost stored;
            for (std::size_t i = 0; i < def->columns.size(); ++i) {
                auto text = std::get_if<std::u16string>(&row.values[i]);
                std::optional<Text> value;
                if (text) value = platform::fromUtf16(*text);
                const std::u16string& name = def->columns[i].name;
                if (name == u"Host") stored.host = value;
                if (name == u"Port") stored.port = value;
                if (name == u"Account") stored.account = value;
                if (name == u"Abstract") stored.abstract = value;
                if (name == u"Remarks") stored.remarks = value;
            }
            hosts.push_back(stored);
        }
        return hosts;
    }

    ProgramFolder program;
    PlainListDisplay display;
    HostListState list{&display};
    ScriptedDialogs dialogs;
};

inline std::string readFile(const std::string& path) { return TempHome::readFile(path); }
inline void writeFile(const std::string& path, const std::string& bytes) { TempHome::writeFile(path, bytes); }
