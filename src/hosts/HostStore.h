// The host database through one connection and one record set, used by each command in its fixed
// sequence and closed again before the command returns. Texts cross as CP936; the engine keeps
// UTF-16. Operations on a closed set or without a current row do nothing and read empty.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "jet/Database.h"
#include "platform/Text.h"

class HostStore {
public:
    enum class ConnectFailure { None, Missing, Refused };

    HostStore();
    ~HostStore();
    HostStore(const HostStore&) = delete;
    HostStore& operator=(const HostStore&) = delete;

    bool connect(const Text& path, const Text& password);
    ConnectFailure lastConnectFailure() const { return connectFailure_; }
    void bind();
    void openTable(const Text& name, int mode);
    void openWhere(const Text& table, const Text& condition);  // only "ID=<decimal>"
    int recordCount() const;
    std::int32_t readInteger(const Text& field) const;
    Text readText(const Text& field) const;
    void moveNext();
    void addNew();
    void writeText(const Text& field, const Text& value);
    // Stores the pending change; false when it did not land. A new row with a text its column
    // cannot hold is refused whole, never stored without that value.
    bool update();
    void deleteCurrent(int scope);
    void closeRecordSet();
    void disconnect();

    // appPaths().programFolder + "\data\data.mdb"
    static Text databasePath();
    // Writes the carried empty database when nothing exists at the path; never creates a folder.
    static void ensureDatabase(const Text& path);
    static void ensureDatabase() { ensureDatabase(databasePath()); }
    // The carried empty database, made by our own engine at build time.
    static std::span<const unsigned char> emptyDatabase();

private:
    struct Set;
    std::unique_ptr<jet::Database> db_;
    std::unique_ptr<Set> set_;
    bool bound_ = false;
    ConnectFailure connectFailure_ = ConnectFailure::None;
};
