// A program folder of the test's own with the fake client as "mstsc.exe", a HOME of its own, the
// listed hosts and scripted boxes; and the rows of table "RD" as the engine reads them.
#pragma once

#include <gtest/gtest.h>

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
        for (const char* name :
             {"CORVALT_FAKE_CLIENT_SAVE_TO", "CORVALT_FAKE_CLIENT_ADDRESS", "CORVALT_FAKE_CLIENT_USER"})
            _putenv_s(name, "");  // an empty value removes the variable
#else
        setenv("CORVALT_FAKE_CLIENT_LOG", log().c_str(), 1);
        for (const char* name : {"CORVALT_FAKE_CLIENT_SAVE", "CORVALT_FAKE_CLIENT_HOLD", "CORVALT_FAKE_CLIENT_EXIT"})
            unsetenv(name);
#endif
        appPaths().defaultRdpPath = Path(platform::documentsFolder() + "\\Default.rdp");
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
