#include "hosts/HostStore.h"

#include <charconv>
#include <climits>

#include "app/AppPaths.h"
#include "platform/Codepage.h"
#include "platform/FileSystem.h"

extern const unsigned char kCarriedEmptyDatabase[];
extern const std::size_t kCarriedEmptyDatabaseSize;

// The open record set: a snapshot of the rows it covers, and the current position.
struct HostStore::Set {
    std::u16string table;
    jet::TableDef def;
    std::vector<jet::Row> rows;
    std::size_t current = 0;  // rows.size() when there is no current row
    bool pendingNew = false;  // the last row is a new one, not yet stored
    bool pendingDelete = false;

    bool hasCurrent() const { return current < rows.size(); }
    int columnIndex(const Text& field) const {
        std::u16string name = platform::toUtf16(field);
        for (std::size_t i = 0; i < def.columns.size(); ++i) {
            const std::u16string& c = def.columns[i].name;
            if (c.size() != name.size()) continue;
            bool same = true;
            for (std::size_t k = 0; k < c.size() && same; ++k) {
                char16_t a = c[k], b = name[k];
                if (a >= u'A' && a <= u'Z') a += 32;
                if (b >= u'A' && b <= u'Z') b += 32;
                same = a == b;
            }
            if (same) return static_cast<int>(i);
        }
        return -1;
    }
    // The column of the single-column primary key, -1 when the table has none.
    int keyColumn() const {
        for (const jet::LogicalIndex& logical : def.logicalIndexes) {
            if (!logical.primaryKey()) continue;
            for (const jet::RealIndex& real : def.realIndexes) {
                if (real.number != logical.realIndex || real.columns.size() != 1) continue;
                for (std::size_t i = 0; i < def.columns.size(); ++i)
                    if (def.columns[i].number == real.columns[0].column) return static_cast<int>(i);
            }
        }
        return -1;
    }
};

namespace {

bool parseIdCondition(const Text& condition, std::int32_t& id) {
    const std::string_view prefix = "ID=";
    if (condition.size() <= prefix.size() || condition.compare(0, prefix.size(), prefix) != 0) return false;
    const char* first = condition.data() + prefix.size();
    const char* last = condition.data() + condition.size();
    if (*first == '+') return false;
    auto [end, ec] = std::from_chars(first, last, id);
    return ec == std::errc() && end == last;
}

std::int32_t asInteger(const jet::Value& value) {
    if (auto v = std::get_if<std::int32_t>(&value)) return *v;
    if (auto v = std::get_if<std::int16_t>(&value)) return *v;
    if (auto v = std::get_if<std::uint8_t>(&value)) return *v;
    if (auto v = std::get_if<bool>(&value)) return *v ? -1 : 0;
    return 0;
}

}  // namespace

HostStore::HostStore() = default;
HostStore::~HostStore() = default;

bool HostStore::connect(const Text& path, const Text& password) {
    disconnect();
    connectFailure_ = ConnectFailure::Missing;
    std::string native = platform::nativePath(path);
    if (native.empty() || !platform::fileExists(path)) return false;
    jet::OpenOptions options;
    options.password = platform::toUtf16(password);
    auto opened = jet::Database::open(native, options);
    if (!opened && opened.error().code == jet::Errc::Io) {
        // A file we may read but not write still lists its hosts.
        options.writable = false;
        opened = jet::Database::open(native, options);
    }
    if (!opened) {
        connectFailure_ = opened.error().code == jet::Errc::NotFound ? ConnectFailure::Missing : ConnectFailure::Refused;
        return false;
    }
    db_ = std::move(*opened);
    connectFailure_ = ConnectFailure::None;
    return true;
}

void HostStore::bind() { bound_ = db_ != nullptr; }

void HostStore::openTable(const Text& name, int /*mode*/) {
    set_.reset();
    if (!bound_ || !db_) return;
    std::u16string table = platform::toUtf16(name);  // the engine matches the name without regard to case
    auto def = db_->table(table);
    if (!def) return;
    auto rows = db_->rows(table);
    if (!rows) return;
    set_ = std::make_unique<Set>();
    set_->table = std::move(table);
    set_->def = std::move(*def);
    set_->rows = std::move(*rows);
}

void HostStore::openWhere(const Text& table, const Text& condition) {
    openTable(table, 2);
    if (!set_) return;
    std::int32_t id = 0;
    int idColumn = set_->columnIndex("ID");
    std::vector<jet::Row> kept;
    if (idColumn >= 0 && parseIdCondition(condition, id))
        for (jet::Row& row : set_->rows)
            if (std::holds_alternative<std::int32_t>(row.values[idColumn]) &&
                std::get<std::int32_t>(row.values[idColumn]) == id)
                kept.push_back(std::move(row));
    set_->rows = std::move(kept);
    set_->current = 0;
}

int HostStore::recordCount() const { return set_ ? static_cast<int>(set_->rows.size()) : 0; }

std::int32_t HostStore::readInteger(const Text& field) const {
    if (!set_ || !set_->hasCurrent()) return 0;
    int column = set_->columnIndex(field);
    return column < 0 ? 0 : asInteger(set_->rows[set_->current].values[column]);
}

Text HostStore::readText(const Text& field) const {
    if (!set_ || !set_->hasCurrent()) return {};
    int column = set_->columnIndex(field);
    if (column < 0) return {};
    const jet::Value& value = set_->rows[set_->current].values[column];
    if (auto text = std::get_if<std::u16string>(&value)) return platform::fromUtf16(*text);
    if (std::holds_alternative<std::int32_t>(value) || std::holds_alternative<std::int16_t>(value) ||
        std::holds_alternative<std::uint8_t>(value))
        return std::to_string(asInteger(value));
    return {};
}

void HostStore::moveNext() {
    if (set_ && set_->hasCurrent()) ++set_->current;
}

void HostStore::addNew() {
    if (!set_) return;
    if (set_->pendingNew) set_->rows.pop_back();  // an earlier new row that was never stored
    jet::Row row;
    row.values.resize(set_->def.columns.size());
    set_->rows.push_back(std::move(row));
    set_->current = set_->rows.size() - 1;
    set_->pendingNew = true;
    set_->pendingDelete = false;
}

void HostStore::writeText(const Text& field, const Text& value) {
    if (!set_ || !set_->hasCurrent()) return;
    int column = set_->columnIndex(field);
    if (column < 0 || !set_->def.columns[column].isText()) return;
    set_->rows[set_->current].values[column] = platform::toUtf16(value);
}

bool HostStore::update() {
    if (!set_ || !db_) return false;
    if (set_->pendingNew) {
        set_->pendingNew = false;
        jet::Row& row = set_->rows.back();
        std::vector<jet::NamedValue> values;
        for (std::size_t i = 0; i < row.values.size(); ++i) {
            if (!std::holds_alternative<jet::Null>(row.values[i]))
                values.push_back({set_->def.columns[i].name, row.values[i]});
        }
        // The engine refuses a text its column cannot hold: such a row is never stored at all.
        auto id = db_->insertRow(set_->table, values);
        if (!id) {  // not stored: the set forgets it too
            set_->rows.pop_back();
            set_->current = set_->rows.size();
            return false;
        }
        int key = set_->keyColumn();
        if (key >= 0) row.values[key] = *id;
        return true;
    }
    if (set_->pendingDelete) {
        set_->pendingDelete = false;
        int key = set_->keyColumn();
        if (!set_->hasCurrent() || key < 0) return false;
        const jet::Value& value = set_->rows[set_->current].values[key];
        if (!std::holds_alternative<std::int32_t>(value)) return false;
        // A row someone else deleted meanwhile is simply gone already.
        if (!db_->deleteRow(set_->table, std::get<std::int32_t>(value))) return false;
        set_->rows.erase(set_->rows.begin() + static_cast<std::ptrdiff_t>(set_->current));
    }
    return true;
}

void HostStore::deleteCurrent(int scope) {
    if (scope != 1 || !set_ || !set_->hasCurrent()) return;
    if (set_->pendingNew && set_->current + 1 == set_->rows.size()) {
        // Deleting a row that was never stored just drops it.
        set_->rows.pop_back();
        set_->pendingNew = false;
        set_->current = set_->rows.size();
        return;
    }
    set_->pendingDelete = true;
}

void HostStore::closeRecordSet() { set_.reset(); }

void HostStore::disconnect() {
    closeRecordSet();
    bound_ = false;
    db_.reset();
}

Text HostStore::databasePath() { return appPaths().programFolder + "\\data\\data.mdb"; }

void HostStore::ensureDatabase(const Text& path) {
    if (platform::fileExists(path)) return;
    auto bytes = emptyDatabase();
    platform::writeNewFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::span<const unsigned char> HostStore::emptyDatabase() {
    return {kCarriedEmptyDatabase, kCarriedEmptyDatabaseSize};
}
