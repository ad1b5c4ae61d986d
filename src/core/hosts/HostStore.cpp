/*
 * Reads and writes the host rows of one database file through the jet engine, turning engine
 * values into the program's texts and engine errors into Failure codes. Each operation on the rows
 * goes through open() first and drops the database handle when it returns, so calls share nothing
 * but the path and the lock wait. Columns are found by name in the table's own definition: reads
 * treat an absent column as NULL, writes leave it out. A list gathered by a scan is handed out
 * only if the scan reached its end.
 */
#include "hosts/HostStore.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/AppPaths.h"
#include "jet/Database.h"
#include "platform/Codepage.h"
#include "platform/FileSystem.h"

// Declared without a bound, so sizeof cannot be taken here and the size has to travel beside the
// array.
extern const unsigned char kCarriedEmptyDatabase[];
extern const std::size_t kCarriedEmptyDatabaseSize;

namespace {

constexpr std::u16string_view kTable = u"RD";

using Failure = HostStore::Failure;

// Either db is set and failure is None, or db is null and failure says why. Callers test db and
// read failure only when it is null.
struct Opened {
    Failure failure = Failure::None;
    std::unique_ptr<jet::Database> db;
};

// What a refusal of the engine means to the program.
Failure failureOf(const jet::Error& error) {
    switch (error.code) {
        case jet::Errc::Busy:
            return Failure::Busy;
        case jet::Errc::NotFound:
            return Failure::Missing;
        // Every other code ends here, Io and Damaged among them.
        default:
            return Failure::Refused;
    }
}

Opened open(const Path& path, std::chrono::milliseconds lockWait) {
    std::string native = platform::nativePath(path);
    // Missing is decided here alone, before the engine is asked, so it means that no file was
    // found rather than that an open failed.
    if (native.empty() || !platform::fileExists(path)) return {Failure::Missing, nullptr};
    // Writable, so that the open rolls back what a program killed mid-write left behind.
    auto opened = jet::Database::open(native, {.lockWait = lockWait});
    // Only Io leads to a second try. Busy does not, so a lock that has outlasted lockWait is not
    // waited for again.
    if (!opened && opened.error().code == jet::Errc::Io) {
        // A file we may read but not write still lists its hosts.
        opened = jet::Database::open(native, {.writable = false, .lockWait = lockWait});
    }
    // Something is at the path: one that leads to no file (a dangling or looping link) is refused,
    // never taken for a database that is not there yet.
    if (!opened) {
        const Failure failure = failureOf(opened.error());
        return {failure == Failure::Missing ? Failure::Refused : failure, nullptr};
    }
    return {Failure::None, std::move(*opened)};
}

// Folds ASCII letters only, so "ID" matches "id" while any other character must be identical. The
// sizes are compared first because std::equal with three iterators would read past a shorter b.
bool sameName(std::u16string_view a, std::u16string_view b) {
    auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char16_t x, char16_t y) { return fold(x) == fold(y); });
}

// Returns the first match, or -1 for a column the table lacks. field() accepts that -1; code that
// indexes a row or the definition directly has to test for it first.
int columnIndex(const jet::TableDef& def, std::u16string_view name) {
    for (std::size_t i = 0; i < def.columns.size(); ++i)
        if (sameName(def.columns[i].name, name)) return static_cast<int>(i);
    return -1;
}

// get_if matches only the exact type held, so each integer width needs its own line. A true
// boolean becomes -1, and NULL, text or any other kind becomes 0.
std::int32_t asInteger(const jet::Value& value) {
    if (auto v = std::get_if<std::int32_t>(&value)) return *v;
    if (auto v = std::get_if<std::int16_t>(&value)) return *v;
    if (auto v = std::get_if<std::uint8_t>(&value)) return *v;
    if (auto v = std::get_if<bool>(&value)) return *v ? -1 : 0;
    return 0;
}

// A field as the list shows it: text as text, a whole number in decimal, anything else empty.
Text asText(const jet::Value& value) {
    if (auto text = std::get_if<std::u16string>(&value)) return platform::fromUtf16(*text);
    // A port kept in a numeric column as 3389 therefore reads as "3389". Booleans are left out on
    // purpose of this test, though asInteger would convert them, and read as empty.
    if (std::holds_alternative<std::int32_t>(value) || std::holds_alternative<std::int16_t>(value) ||
        std::holds_alternative<std::uint8_t>(value))
        return std::to_string(asInteger(value));
    return {};
}

// Lives as long as the program, so field() can return a reference to it for an absent column.
const jet::Value kNull;
// The reference otherwise points into the row and is good only as long as that row is.
const jet::Value& field(const jet::Row& row, int column) { return column < 0 ? kNull : row.values[column]; }

// What a refused write means to the program.
Failure failureOfWrite(const jet::Error& error) {
    switch (error.code) {
        case jet::Errc::ValueTooLong:
            return Failure::TooLong;
        case jet::Errc::NoSuchRow:
            return Failure::NoSuchHost;
        case jet::Errc::Exhausted:
            return Failure::IdsExhausted;
        case jet::Errc::Busy:
        case jet::Errc::Damaged:  // the engine walks the table before it writes: Refused
            return failureOf(error);
        // Differs from failureOf: an Io error during a write is NotStored, not Refused.
        default:
            return Failure::NotStored;
    }
}

// The record's fields as the table's columns take them; a field left out is NULL, and a field the
// table lacks or that holds no text is not named.
std::vector<jet::NamedValue> fieldsOf(const jet::TableDef& def, const HostRecord& record) {
    // The pointers refer into the caller's record and are used only within this call. A null
    // pointer marks a field left out; Abstract and Remarks are plain texts and so never become
    // NULL.
    const std::pair<std::u16string_view, const Text*> fields[] = {
        {u"Host", record.host ? &*record.host : nullptr},
        {u"Port", record.port ? &*record.port : nullptr},
        {u"Account", record.account ? &*record.account : nullptr},
        {u"Abstract", &record.abstract},
        {u"Remarks", &record.remarks}};
    std::vector<jet::NamedValue> values;
    for (const auto& [name, text] : fields) {
        const int column = columnIndex(def, name);
        if (column < 0 || !def.columns[column].isText()) continue;
        // A port of nullopt is written as NULL, while a port of "" is written as an empty text.
        // The name passed on is the table's own spelling, not the one looked up.
        values.push_back({def.columns[column].name, text ? jet::Value(platform::toUtf16(*text)) : jet::Value()});
    }
    return values;
}

// Every row of the table read, none kept.
Failure readsWhole(jet::Database& db) {
    auto scanned = db.scanRows(kTable, [](jet::Row&&) -> jet::Result<void> { return {}; });
    // A database without the table counts as readable, in line with list(), which gives an empty
    // list for it.
    if (scanned || scanned.error().code == jet::Errc::NoSuchTable) return Failure::None;
    return failureOf(scanned.error());
}

}  // namespace

HostStore::HostStore() : HostStore(databasePath()) {}

HostStore::HostStore(Path path, std::chrono::milliseconds lockWait) : path_(std::move(path)), lockWait_(lockWait) {}

HostStore::Failure HostStore::available() const {
    Opened opened = open(path_, lockWait_);
    return opened.db ? readsWhole(*opened.db) : opened.failure;
}

HostStore::Result<HostRows> HostStore::list() const {
    Opened opened = open(path_, lockWait_);
    if (!opened.db) return {opened.failure};
    auto def = opened.db->table(kTable);
    if (!def) {
        // A database without the table lists nothing.
        if (def.error().code == jet::Errc::NoSuchTable) return {};
        return {failureOf(def.error())};
    }
    // Looked up once, ahead of the scan, since the definition is the same for every row. An index
    // of -1 makes its field read as 0 or empty and does not fail the list.
    const int id = columnIndex(*def, u"ID");
    const int shown[] = {columnIndex(*def, u"Host"), columnIndex(*def, u"Port"), columnIndex(*def, u"Account"),
                         columnIndex(*def, u"Abstract")};
    Result<HostRows> result;
    // Row by row, so that no more than one decoded row is held besides the list itself.
    auto scanned = opened.db->scanRows(kTable, [&](jet::Row&& row) -> jet::Result<void> {
        HostRow& host = result.value.emplace_back();
        host.id = asInteger(field(row, id));
        host.host = asText(field(row, shown[0]));
        host.port = asText(field(row, shown[1]));
        host.account = asText(field(row, shown[2]));
        host.abstract = asText(field(row, shown[3]));
        return {};
    });
    // Part of a list would pass for all of it.
    if (!scanned) return {failureOf(scanned.error())};
    // The row count is not known beforehand, so growth may have left spare capacity that the
    // finished list would keep holding.
    result.value.shrink_to_fit();
    return result;
}

HostStore::Result<Text> HostStore::remarksOf(std::int32_t id) const {
    Opened opened = open(path_, lockWait_);
    if (!opened.db) return {opened.failure};
    auto def = opened.db->table(kTable);
    if (!def) return {def.error().code == jet::Errc::NoSuchTable ? Failure::NoSuchHost : failureOf(def.error())};
    const int idColumn = columnIndex(*def, u"ID");
    const int remarks = columnIndex(*def, u"Remarks");
    // Needed before the scan, which indexes row.values with idColumn directly and would go out of
    // range at -1.
    if (idColumn < 0) return {Failure::NoSuchHost};
    std::optional<Text> found;
    auto scanned = opened.db->scanRows(kTable, [&](jet::Row&& row) -> jet::Result<void> {
        const jet::Value& value = row.values[idColumn];
        // Compares the stored type as well as the number. Going through asInteger would turn a
        // NULL ID into 0 and let it match a request for host 0.
        if (!std::holds_alternative<std::int32_t>(value) || std::get<std::int32_t>(value) != id) return {};
        found = asText(field(row, remarks));
        return jet::makeError(jet::Errc::NoSuchRow, "found");  // stops the scan
    });
    // Has to be tested before the scan's outcome: a match ends the scan with an error of its own,
    // which failureOf would report as Refused.
    if (found) return {Failure::None, std::move(*found)};
    // A scan that stopped short of the end is no proof that the host is gone.
    if (!scanned) return {failureOf(scanned.error())};
    return {Failure::NoSuchHost};
}

HostStore::Result<std::int32_t> HostStore::add(const HostRecord& record) const {
    Opened opened = open(path_, lockWait_);
    if (!opened.db) return {opened.failure};
    auto def = opened.db->table(kTable);
    // Reading treats a missing table as an empty list, but a new host has nowhere to go, so here
    // it is NotStored.
    if (!def) return {def.error().code == jet::Errc::NoSuchTable ? Failure::NotStored : failureOf(def.error())};
    auto id = opened.db->insertRow(kTable, fieldsOf(*def, record));
    if (!id) return {failureOfWrite(id.error())};
    return {Failure::None, *id};
}

HostStore::Failure HostStore::update(std::int32_t id, const HostRecord& record) const {
    Opened opened = open(path_, lockWait_);
    if (!opened.db) return opened.failure;
    auto def = opened.db->table(kTable);
    if (!def) return def.error().code == jet::Errc::NoSuchTable ? Failure::NoSuchHost : failureOf(def.error());
    // fieldsOf names left-out fields with NULL instead of skipping them, so a record whose account
    // is nullopt clears the stored account. Callers must pass the whole record, not just the
    // changes.
    auto updated = opened.db->updateRow(kTable, id, fieldsOf(*def, record));
    return updated ? Failure::None : failureOfWrite(updated.error());
}

HostStore::Failure HostStore::remove(const std::vector<std::int32_t>& ids) const {
    Opened opened = open(path_, lockWait_);
    if (!opened.db) return opened.failure;
    // The whole list goes down in one call. A loop of single deletes could fail midway with some
    // hosts already gone.
    auto removed = opened.db->deleteRows(kTable, ids);
    return removed ? Failure::None : failureOfWrite(removed.error());
}

HostStore::Result<HostStore::Limits> HostStore::limits() const {
    Opened opened = open(path_, lockWait_);
    if (!opened.db) return {opened.failure};
    auto def = opened.db->table(kTable);
    if (!def) return {def.error().code == jet::Errc::NoSuchTable ? Failure::NotStored : failureOf(def.error())};
    auto limit = [&](std::u16string_view name) -> std::size_t {
        const int column = columnIndex(*def, name);
        // A column the table lacks also gives 0, the same answer as for a memo.
        if (column < 0 || def->columns[column].isLongValue()) return 0;
        // The definition's length is in bytes and a UTF-16 unit takes two, so a length of 100
        // allows 50 units.
        return def->columns[column].length / 2;
    };
    return {Failure::None, {limit(u"Host"), limit(u"Port"), limit(u"Account"), limit(u"Abstract")}};
}

HostStore::Result<std::vector<HostRecord>> HostStore::records() const {
    Opened opened = open(path_, lockWait_);
    if (!opened.db) return {opened.failure};
    auto def = opened.db->table(kTable);
    if (!def) {
        if (def.error().code == jet::Errc::NoSuchTable) return {};
        return {failureOf(def.error())};
    }
    const int columns[] = {columnIndex(*def, u"Host"), columnIndex(*def, u"Port"), columnIndex(*def, u"Account"),
                           columnIndex(*def, u"Abstract"), columnIndex(*def, u"Remarks")};
    // Keeps NULL apart from an empty text, which asText alone would merge. Records passed on to
    // addAll() thus store NULL again where it was read.
    auto optional = [&](const jet::Row& row, int column) -> std::optional<Text> {
        const jet::Value& value = field(row, column);
        if (std::holds_alternative<std::monostate>(value)) return std::nullopt;
        return asText(value);
    };
    Result<std::vector<HostRecord>> result;
    auto scanned = opened.db->scanRows(kTable, [&](jet::Row&& row) -> jet::Result<void> {
        // Filled by position, so the order of columns must follow the order of HostRecord's
        // members.
        result.value.push_back({optional(row, columns[0]), optional(row, columns[1]), optional(row, columns[2]),
                                asText(field(row, columns[3])), asText(field(row, columns[4]))});
        return {};
    });
    if (!scanned) return {failureOf(scanned.error())};
    return result;
}

HostStore::Result<std::vector<std::int32_t>> HostStore::addAll(const std::vector<HostRecord>& records) const {
    Opened opened = open(path_, lockWait_);
    if (!opened.db) return {opened.failure};
    auto def = opened.db->table(kTable);
    if (!def) return {def.error().code == jet::Errc::NoSuchTable ? Failure::NotStored : failureOf(def.error())};
    std::vector<std::vector<jet::NamedValue>> rows;
    rows.reserve(records.size());
    // All rows are converted against one reading of the definition before anything is inserted, so
    // that a single insertRows call can take them together.
    for (const HostRecord& record : records) rows.push_back(fieldsOf(*def, record));
    auto ids = opened.db->insertRows(kTable, rows);
    if (!ids) return {failureOfWrite(ids.error())};
    return {Failure::None, std::move(*ids)};
}

Path HostStore::databasePath() { return appPaths().dataHome + "\\data\\data.mdb"; }

void HostStore::ensureDatabase(const Path& path) {
    // Whatever is already at the path stays untouched, even if it is no usable database; open()
    // reports that later.
    if (platform::fileExists(path)) return;
    auto bytes = emptyDatabase();
    platform::writeNewFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// A view of the built-in bytes: nothing is copied, and it stays valid for the whole run.
std::span<const unsigned char> HostStore::emptyDatabase() { return {kCarriedEmptyDatabase, kCarriedEmptyDatabaseSize}; }
