// The host database, table "RD" of "data\data.mdb": each call opens the file, does its work and
// closes it again, so nothing stays open between commands. Texts cross as CP936; the engine keeps
// UTF-16. Errors are values.
//
// Reads are all or nothing: a table whose rows do not all read is Refused, never a shorter list,
// and nothing is written to it. A lock that another program holds is waited for lockWait (longer
// only while that program keeps committing); after that the call is Busy and has changed nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

#include "hosts/HostRecord.h"
#include "platform/Text.h"

class HostStore {
public:
    enum class Failure {
        None,
        Missing,       // no database at the path
        Refused,       // a file is there but the engine will not open it, or its hosts do not all read
        TooLong,       // a text is longer than its column holds; nothing was stored
        NotStored,     // the change did not land (a value of the wrong kind, a refused write)
        NoSuchHost,    // no row has that ID (someone else deleted it meanwhile)
        IdsExhausted,  // no ID is left for a new host: a row holds the largest there is
        Busy,          // another program held the database's lock for longer than lockWait
    };
    template <class T>
    struct Result {
        Failure failure = Failure::None;
        T value{};
        explicit operator bool() const { return failure == Failure::None; }
    };

    // Long enough for another program's commit, short enough for a user who waits with the window
    // blocked.
    static constexpr std::chrono::milliseconds kLockWait{3000};

    // The database of the data folder unless told otherwise.
    HostStore();
    explicit HostStore(Path path, std::chrono::milliseconds lockWait = kLockWait);

    // Whether the database opens and its hosts all read, without keeping any of them.
    Failure available() const;
    // Every row in stored order, without the settings texts.
    Result<HostRows> list() const;
    // The settings text of the host with this ID (empty when it has none).
    Result<Text> remarksOf(std::int32_t id) const;
    // Adds the host; its new ID. A text its column cannot hold refuses the whole row; so does a
    // table whose rows do not all read (Refused).
    Result<std::int32_t> add(const HostRecord& record) const;
    // Gives the host with this ID the record's fields, all in one write (a field left out loses its
    // value); the host keeps its ID and its place in the list. A text its column cannot hold
    // refuses the whole change (TooLong).
    Failure update(std::int32_t id, const HostRecord& record) const;
    Failure remove(std::int32_t id) const { return remove(std::vector<std::int32_t>{id}); }
    // Removes every host of `ids` in one transaction: all, or none (NoSuchHost when one is gone).
    Failure remove(const std::vector<std::int32_t>& ids) const;

    // The most UTF-16 units each text column holds (0: a memo, no bound short of the engine's).
    struct Limits {
        std::size_t host = 0, port = 0, account = 0, abstract = 0;
    };
    Result<Limits> limits() const;
    // Every row with its settings text, in stored order.
    Result<std::vector<HostRecord>> records() const;
    // Adds the hosts in one transaction: all of them or none; their new IDs in order.
    Result<std::vector<std::int32_t>> addAll(const std::vector<HostRecord>& records) const;

    // AppPaths' data home + "\data\data.mdb"
    static Path databasePath();
    // Writes the carried empty database when nothing exists at the path; never creates a folder.
    static void ensureDatabase(const Path& path);
    static void ensureDatabase() { ensureDatabase(databasePath()); }
    // The carried empty database, made by our own engine at build time.
    static std::span<const unsigned char> emptyDatabase();

private:
    Path path_;
    std::chrono::milliseconds lockWait_;
};
