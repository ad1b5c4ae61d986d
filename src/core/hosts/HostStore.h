// The host database, table "RD" of "data\data.mdb": each call opens the file, does its work and
// closes it again, so nothing stays open between commands. Texts cross as CP936; the engine keeps
// UTF-16. Errors are values.
#pragma once

#include <cstdint>
#include <span>

#include "hosts/HostRecord.h"
#include "platform/Text.h"

class HostStore {
public:
    enum class Failure {
        None,
        Missing,     // no database at the path
        Refused,     // a file is there but the engine will not open it
        TooLong,     // a text is longer than its column holds; nothing was stored
        NotStored,   // the change did not land (a value of the wrong kind, a refused write)
        NoSuchHost,  // no row has that ID (someone else deleted it meanwhile)
    };
    template <class T>
    struct Result {
        Failure failure = Failure::None;
        T value{};
        explicit operator bool() const { return failure == Failure::None; }
    };

    // The database of the program folder unless told otherwise.
    HostStore();
    explicit HostStore(Text path);

    // Whether the database opens at all, without reading anything of it.
    Failure available() const;
    // Every row in stored order, without the settings texts.
    Result<HostRows> list() const;
    // The settings text of the host with this ID (empty when it has none).
    Result<Text> remarksOf(std::int32_t id) const;
    // Adds the host; its new ID. A text its column cannot hold refuses the whole row.
    Result<std::int32_t> add(const HostRecord& record) const;
    Failure remove(std::int32_t id) const;

    // AppPaths' program folder + "\data\data.mdb"
    static Text databasePath();
    // Writes the carried empty database when nothing exists at the path; never creates a folder.
    static void ensureDatabase(const Text& path);
    static void ensureDatabase() { ensureDatabase(databasePath()); }
    // The carried empty database, made by our own engine at build time.
    static std::span<const unsigned char> emptyDatabase();

private:
    Text path_;
};
