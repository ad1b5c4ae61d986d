// The Jet 4 engine's public interface: open and check a file, list and read tables, add, change and
// delete rows, create a new database. Text is UTF-16 throughout.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FaultInjector.h"
#include "Result.h"
#include "TableDef.h"
#include "Value.h"

namespace jet {

struct OpenOptions {
    std::u16string password;  // the database password; a file that has one is refused without it
    bool writable = true;
    // How long a lock waits for another program before the call fails with Errc::Busy.
    std::chrono::milliseconds lockWait{10000};
    FaultInjector* faults = nullptr;
};

struct Row {
    RowPointer where;
    std::vector<Value> values;  // in the order of TableDef::columns
};

// Receives rows one at a time; an error stops the scan.
using RowVisitor = std::function<Result<void>(Row&&)>;

struct Finding {
    enum class Severity { Warning, Fault };
    Severity severity;
    std::string message;
};

// One column's value for insertRow and updateRow, by column name (matched without regard to ASCII
// case).
struct NamedValue {
    std::u16string column;
    Value value;
};

class Database {
public:
    static Result<std::unique_ptr<Database>> open(const std::string& path, const OpenOptions& options = {});
    // Writes a new database holding the system tables and the empty host table "RD"; refuses to
    // overwrite anything.
    static Result<void> create(const std::string& path, FaultInjector* faults = nullptr);
    ~Database();

    // User tables, in catalog order. A catalog that does not read whole is Errc::Damaged, never
    // a database without tables.
    Result<std::vector<std::u16string>> tableNames();
    Result<TableDef> table(std::u16string_view name);  // without regard to ASCII case
    // Every row, in stored order (data pages in usage-map order, slots in order).
    //
    // Reads are all or nothing. Damage met on the way (a page the table's map lists that is not one
    // of its data pages, a row outside its page, an overflow or long-value chain that loops or
    // leaves the file, a value that does not decode) ends the read with Errc::Damaged, never with
    // the rows short: no row is skipped and an unreadable table never reads as an empty one. So
    // rows() returns every row or an error, and scanRows() may have handed rows to `visit` before
    // it ends in the error. An error from `visit` stops the scan and is returned as it is.
    Result<std::vector<Row>> rows(std::u16string_view table);
    // The same rows without holding them all: for exports of long tables.
    Result<void> scanRows(std::u16string_view table, const RowVisitor& visit);

    // Writes refuse a damaged table (Errc::Damaged) and leave the file exactly as it was: before
    // anything changes, the table and the catalog are walked as check() walks them (TableCheck.h:
    // maps, data pages, every row with its long values, every index against the rows), and any
    // fault check() would report refuses the write. The walk is done once per call, under the
    // write's lock: insertRows pays for it once, however many rows it adds.
    //
    // Adds one row; columns not named are NULL, an autonumber column gets the next number (one
    // past the larger of the stored counter and the largest number present; a counter at its end,
    // 2^31 - 1, goes on after the largest number present, and Errc::Exhausted when a row holds it).
    // Returns the autonumber given to the row (0 when the table has none).
    Result<std::int32_t> insertRow(std::u16string_view table, const std::vector<NamedValue>& values);
    // Adds many rows in one transaction (all or none); returns their autonumbers in order.
    Result<std::vector<std::int32_t>> insertRows(std::u16string_view table,
                                                 const std::vector<std::vector<NamedValue>>& rows);
    // Changes the named columns (matched as insertRow matches them) of the row whose single-column
    // long primary key equals key; the row keeps its key and its place in the stored order. A value
    // that does not fit is refused as insertRow refuses it, and so is a key a unique index already
    // holds (Errc::BadValue) or a change to the primary key or an autonumber (Errc::BadValue);
    // Errc::NoSuchRow if no row has the key. A row that outgrows its page moves to another one and
    // leaves a pointer in its slot, as Access does; memo and OLE values that change are written anew
    // and their old pieces freed.
    Result<void> updateRow(std::u16string_view table, std::int32_t key, const std::vector<NamedValue>& values);
    // Deletes the row whose single-column long primary key equals key; Errc::NoSuchRow if none.
    Result<void> deleteRow(std::u16string_view table, std::int32_t key);
    // Deletes every row of `keys` in one transaction: all, or none (Errc::NoSuchRow for a key missing).
    Result<void> deleteRows(std::u16string_view table, const std::vector<std::int32_t>& keys);

    // Reads every reachable page and verifies the structure.
    Result<std::vector<Finding>> check();

private:
    struct Impl;
    friend struct DatabaseAccess;  // the engine's own files and tests reach the pager through it
    explicit Database(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace jet
