// A program folder of the test's own (with its "data" folder) and a HOME of its own; host
// databases made by our own engine.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../platform/TempHome.h"
#include "base/AppPaths.h"
#include "jet/Database.h"
#include "platform/Codepage.h"

struct HostFields {
    Text host, port, account, abstract, remarks;  // empty: no value
};

class ProgramFolder {
public:
    ProgramFolder() {
        std::filesystem::create_directories(folder() + "/data");
        appPaths().programFolder = Path(folder());
        appPaths().dataHome = Path(appPaths().programFolder);
    }
    ~ProgramFolder() { appPaths() = AppPaths{}; }

    std::string folder() const { return temp_.root() + "/program"; }
    std::string database() const { return folder() + "/data/data.mdb"; }

    // Creates data.mdb holding these rows in this order; returns their IDs.
    std::vector<std::int32_t> makeDatabase(const std::vector<HostFields>& rows) const {
        std::vector<std::int32_t> ids;
        if (!jet::Database::create(database())) return ids;
        auto db = jet::Database::open(database());
        if (!db) return ids;
        for (const HostFields& row : rows) {
            std::vector<jet::NamedValue> values;
            const std::pair<const char16_t*, const Text*> fields[] = {{u"Host", &row.host},
                                                                      {u"Port", &row.port},
                                                                      {u"Account", &row.account},
                                                                      {u"Abstract", &row.abstract},
                                                                      {u"Remarks", &row.remarks}};
            for (auto [name, text] : fields)
                if (!text->empty()) values.push_back({name, platform::toUtf16(*text)});
            auto id = (*db)->insertRow(u"RD", values);
            if (id) ids.push_back(*id);
        }
        return ids;
    }

    // The IDs in table "RD" as the engine reads them now, in stored order.
    std::vector<std::int32_t> storedIds() const {
        std::vector<std::int32_t> ids;
        auto db = jet::Database::open(database(), {.writable = false});
        if (!db) return ids;
        auto def = (*db)->table(u"RD");
        auto rows = (*db)->rows(u"RD");
        if (!def || !rows) return ids;
        for (const jet::Row& row : *rows)
            for (std::size_t i = 0; i < def->columns.size(); ++i)
                if (def->columns[i].name == u"ID") ids.push_back(std::get<std::int32_t>(row.values[i]));
        return ids;
    }

    // Zeroes the data page that holds the first row of table "RD" after its header (page type,
    // owner and row count), as a write torn after its first bytes leaves it: the file still opens
    // and the page still claims its rows, but they no longer read. With wholePage the header goes
    // too, as when a page is lost outright. False when there was no row.
    bool damageHostPage(bool wholePage = false) const {
        std::uint32_t page = 0;
        {
            auto db = jet::Database::open(database(), {.writable = false});
            if (!db) return false;
            auto rows = (*db)->rows(u"RD");
            if (!rows || rows->empty()) return false;
            page = rows->front().where.page;
        }
        constexpr std::size_t kPage = 4096;
        const std::size_t kHeader = wholePage ? 0 : 14;
        std::fstream file(database(), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(std::streamoff(page) * std::streamoff(kPage) + std::streamoff(kHeader));
        const std::string zeros(kPage - kHeader, '\0');
        file.write(zeros.data(), std::streamsize(zeros.size()));
        return bool(file);
    }

    bool deleteBehindOurBack(std::int32_t id) const {
        auto db = jet::Database::open(database());
        return db && (*db)->deleteRow(u"RD", id).ok();
    }

private:
    TempHome temp_;
};
