// corvalt-mdb: command-line access to Jet 4 files. UTF-8 on the terminal, UTF-16 inside.
//
// Exit codes: 0 success, 1 bad usage, 2 file not found or refused, or output lost, 3 check found
// faults or a write was refused. Every failure prints one plain line on stderr. A read that meets
// damage is refused (2), never printed short; a write to a damaged file is refused (3) and leaves it
// as it was; check reports damage as faults (3), damage that keeps the file from opening included.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "JsonFormat.h"
#include "Output.h"
#include "corvalt/Version.h"
#include "Utf.h"
#include "hosts/BulkImport.h"
#include "hosts/HostStore.h"
#include "jet/Database.h"

namespace {

using namespace corvalt::mdb;

enum Exit { kOk = 0, kUsage = 1, kRefused = 2, kFaults = 3 };

// README.md's "corvalt-mdb" section shows this text as it is.
constexpr const char* kUsageText =
    "usage: corvalt-mdb [--password-stdin] COMMAND ...\n"
    "       corvalt-mdb --help | --version\n"
    "  tables FILE                      user table names, one a line\n"
    "  export FILE TABLE [--csv]        rows as JSON, one object a line; --csv: the hosts of\n"
    "                                   table RD as CSV (UTF-8 with a byte-order mark)\n"
    "  import FILE SOURCE... [--skip-invalid] [--keep-duplicates]\n"
    "                                   add the hosts of .rdp files, host lists, CSV files and\n"
    "                                   .rdg group files to table RD in one transaction; prints\n"
    "                                   \"added N, duplicates D, refused R\", each refused line on\n"
    "                                   stderr; a refused line stops the import unless --skip-invalid\n"
    "  create FILE                      a new empty database (never overwrites)\n"
    "  insert FILE TABLE COLUMN=VALUE...  add one row, print its autonumber\n"
    "  update FILE TABLE ID COLUMN=VALUE...  set columns of the row whose primary key is ID\n"
    "  delete FILE TABLE ID             delete the row whose primary key is ID\n"
    "  check FILE                       verify the structure, one line per finding\n"
    "exit codes: 0 success, 1 bad usage, 2 file not found or refused, 3 check found faults, or a\n"
    "write or an import was refused; a database password is read from standard input, never from\n"
    "the command line (the first line, with --password-stdin)\n";

constexpr const char* kVersionText = "corvalt-mdb " CORVALT_VERSION_SHOWN "\n";

// One line, whatever the text holds.
std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

bool failureSaid = false;

int fail(int code, const std::string& message) {
    writeError("corvalt-mdb: " + oneLine(message) + "\n");
    failureSaid = true;
    return code;
}

int usage(const std::string& message) {
    writeError(kUsageText);
    return fail(kUsage, message);
}

// Which exit code an engine error earns, given what the command was doing.
int exitFor(const jet::Error& error, bool writing) {
    switch (error.code) {
        case jet::Errc::NoSuchTable:
        case jet::Errc::NoSuchColumn:
        case jet::Errc::BadValue:
            return kUsage;
        case jet::Errc::NoSuchRow:
        case jet::Errc::ValueTooLong:
        case jet::Errc::WriteRefused:
        case jet::Errc::Exhausted:
        case jet::Errc::Exists:
            return kFaults;
        case jet::Errc::Damaged:
        case jet::Errc::Io:
            return writing ? kFaults : kRefused;
        default:
            return kRefused;
    }
}

std::string storeFailure(HostStore::Failure failure) {
    switch (failure) {
        case HostStore::Failure::Missing:
            return "no such file";
        case HostStore::Failure::Busy:
            return "locked by another program";
        case HostStore::Failure::TooLong:
            return "a text is longer than its column";
        case HostStore::Failure::NotStored:
            return "no host table RD, or the write was refused";
        case HostStore::Failure::IdsExhausted:
            return "no ID is left for a new host";
        default:
            return "refused (not a host database, damaged, or with a password)";
    }
}

struct Context {
    std::optional<std::u16string> password;
};

std::string describe(const jet::Error& error, const std::string& file) {
    switch (error.code) {
        case jet::Errc::NotFound:
            return file + ": no such file";
        case jet::Errc::PasswordRequired:
            return file + ": the database has a password; give the right one with --password-stdin";
        default:
            return file + ": " + (error.message.empty() ? "refused" : error.message);
    }
}

struct Opened {
    std::unique_ptr<jet::Database> db;
    int code = kOk;
};

jet::OpenOptions openOptions(const Context& ctx, bool writable) {
    jet::OpenOptions options;
    options.writable = writable;
    if (ctx.password) options.password = *ctx.password;
    return options;
}

// Damage that keeps a file from opening for a write is a refused write; a file that is not there,
// not a database or not a file at all is refused as for any command.
Opened openDatabase(const Context& ctx, const std::string& file, bool writable) {
    auto db = jet::Database::open(file, openOptions(ctx, writable));
    if (!db) {
        const bool refusedWrite = writable && db.error().code == jet::Errc::Damaged;
        return {nullptr, fail(exitFor(db.error(), refusedWrite), describe(db.error(), file))};
    }
    return {std::move(*db), kOk};
}

std::optional<std::u16string> argText(std::string_view arg) { return fromUtf8(arg); }

int cmdTables(const Context& ctx, const std::vector<std::string>& args) {
    if (args.size() != 1) return usage("tables takes FILE");
    auto opened = openDatabase(ctx, args[0], false);
    if (!opened.db) return opened.code;
    auto names = opened.db->tableNames();
    if (!names) return fail(exitFor(names.error(), false), describe(names.error(), args[0]));
    std::string out;
    for (const auto& name : *names) {
        out += toUtf8(name);
        out += '\n';
    }
    writeOut(out);
    return kOk;
}

// The hosts as the program exports them, so that an import of the output gives the same rows.
int exportCsv(const std::vector<std::string>& args) {
    if (args[1] != "RD") return usage("--csv exports the host table RD");
    auto records = HostStore(Path(args[0])).records();
    if (!records) return fail(kRefused, args[0] + ": " + storeFailure(records.failure));
    writeOut(bulk::exportCsv(records.value));
    return kOk;
}

int cmdExport(const Context& ctx, const std::vector<std::string>& args) {
    if (args.size() == 3 && args[2] == "--csv") return exportCsv(args);
    if (args.size() != 2) return usage("export takes FILE TABLE [--csv]");
    auto table = argText(args[1]);
    if (!table) return usage("the table name is not valid UTF-8");
    auto opened = openDatabase(ctx, args[0], false);
    if (!opened.db) return opened.code;
    auto def = opened.db->table(*table);
    if (!def) return fail(exitFor(def.error(), false), describe(def.error(), args[0]));
    // Rows are printed as they are read, so a long table never has to fit in memory; a fault
    // found part-way still ends with an error and a non-zero exit.
    std::string out;
    out.reserve(1 << 20);
    auto scanned = opened.db->scanRows(*table, [&](jet::Row&& row) -> jet::Result<void> {
        appendRow(out, def->columns, row.values);
        if (out.size() > (1u << 20)) {
            if (!writeOut(out)) return jet::makeError(jet::Errc::Io, "standard output lost");
            out.clear();
        }
        return {};
    });
    // A scan that lost its output is failed by the output's own check.
    if (writeOut(out) && !scanned) return fail(exitFor(scanned.error(), false), describe(scanned.error(), args[0]));
    return kOk;
}

// A path as the file system takes it: the engine's paths are UTF-8, which Windows would read in
// the system's code page if given as they are.
std::filesystem::path filePath(const std::string& utf8) {
#ifdef _WIN32
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
#else
    return utf8;
#endif
}

int cmdCreate(const Context&, const std::vector<std::string>& args) {
    if (args.size() != 1) return usage("create takes FILE");
    std::error_code ec;
    if (std::filesystem::symlink_status(filePath(args[0]), ec).type() != std::filesystem::file_type::not_found)
        return fail(kFaults, args[0] + ": already exists; not overwritten");
    auto created = jet::Database::create(args[0]);
    if (!created) return fail(exitFor(created.error(), true), describe(created.error(), args[0]));
    return kOk;
}

template <class Int>
std::optional<Int> parseInt(std::string_view text, bool& outOfRange) {
    long long v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    outOfRange = false;
    if (ec == std::errc::result_out_of_range) {
        outOfRange = true;
        return std::nullopt;
    }
    if (ec != std::errc() || ptr != text.data() + text.size() || text.empty()) return std::nullopt;
    if (v < std::numeric_limits<Int>::min() || v > std::numeric_limits<Int>::max()) {
        outOfRange = true;
        return std::nullopt;
    }
    return static_cast<Int>(v);
}

// Turns COLUMN=VALUE text into the column's type. Only text, memo and integer columns are settable.
std::optional<jet::Value> convert(const jet::Column& column, std::string_view text, int& code, std::string& why) {
    bool outOfRange = false;
    auto bad = [&](int c, std::string message) -> std::optional<jet::Value> {
        code = c;
        why = toUtf8(column.name) + ": " + message;
        return std::nullopt;
    };
    switch (column.type) {
        case jet::format::kText:
        case jet::format::kMemo: {
            auto value = fromUtf8(text);
            if (!value) return bad(kUsage, "the value is not valid UTF-8");
            return jet::Value(std::move(*value));
        }
        case jet::format::kByte: {
            auto v = parseInt<std::uint8_t>(text, outOfRange);
            if (v) return jet::Value(*v);
            break;
        }
        case jet::format::kInteger: {
            auto v = parseInt<std::int16_t>(text, outOfRange);
            if (v) return jet::Value(*v);
            break;
        }
        case jet::format::kLong: {
            auto v = parseInt<std::int32_t>(text, outOfRange);
            if (v) return jet::Value(*v);
            break;
        }
        default:
            return bad(kUsage, "only text, memo and integer columns can be set here");
    }
    if (outOfRange) return bad(kFaults, "the number does not fit the column");
    return bad(kUsage, "not a whole number");
}

struct Assignment {
    std::u16string column;
    std::string value;
};

// COLUMN=VALUE arguments, from args[first] on; `code` is set when one is not.
std::vector<Assignment> parseAssignments(const std::vector<std::string>& args, std::size_t first, int& code) {
    std::vector<Assignment> assignments;
    for (std::size_t i = first; i < args.size(); ++i) {
        auto eq = args[i].find('=');
        if (eq == std::string::npos || eq == 0) {
            code = usage("expected COLUMN=VALUE, got: " + args[i]);
            return {};
        }
        auto column = argText(std::string_view(args[i]).substr(0, eq));
        if (!column) {
            code = usage("a column name is not valid UTF-8");
            return {};
        }
        assignments.push_back({std::move(*column), args[i].substr(eq + 1)});
    }
    return assignments;
}

// The assignments as values of the table's columns; `code` is set when one does not fit.
std::vector<jet::NamedValue> valuesOf(const jet::TableDef& def, const std::string& table,
                                      const std::vector<Assignment>& assignments, int& code) {
    std::vector<jet::NamedValue> values;
    for (const auto& a : assignments) {
        const jet::Column* column = def.column(a.column);
        if (!column) {
            code = usage("no column " + toUtf8(a.column) + " in " + table);
            return {};
        }
        int failure = kOk;
        std::string why;
        auto value = convert(*column, a.value, failure, why);
        if (!value) {
            code = failure == kUsage ? usage(why) : fail(failure, why);
            return {};
        }
        values.push_back({column->name, std::move(*value)});
    }
    return values;
}

// What insert and update do alike: the COLUMN=VALUE arguments from args[first] on, checked before
// the file is opened for writing, then made values of the table's columns. `code` is set when
// something is refused, and then nothing else is.
struct RowWrite {
    std::unique_ptr<jet::Database> db;
    std::vector<jet::NamedValue> values;
    int code = kOk;
};

RowWrite prepareRowWrite(const Context& ctx, const std::vector<std::string>& args, const std::u16string& table,
                         std::size_t first) {
    RowWrite write;
    const std::vector<Assignment> assignments = parseAssignments(args, first, write.code);
    if (write.code != kOk) return write;
    auto opened = openDatabase(ctx, args[0], true);
    if (!opened.db) {
        write.code = opened.code;
        return write;
    }
    auto def = opened.db->table(table);
    if (!def) {
        write.code = fail(exitFor(def.error(), true), describe(def.error(), args[0]));
        return write;
    }
    write.values = valuesOf(*def, args[1], assignments, write.code);
    if (write.code == kOk) write.db = std::move(opened.db);
    return write;
}

int cmdInsert(const Context& ctx, const std::vector<std::string>& args) {
    if (args.size() < 2) return usage("insert takes FILE TABLE COLUMN=VALUE...");
    auto table = argText(args[1]);
    if (!table) return usage("the table name is not valid UTF-8");
    RowWrite write = prepareRowWrite(ctx, args, *table, 2);
    if (!write.db) return write.code;
    auto id = write.db->insertRow(*table, write.values);
    if (!id) return fail(exitFor(id.error(), true), describe(id.error(), args[0]));
    sayWhenOutputLost("the row was stored, with ID " + std::to_string(*id));
    writeOut(std::to_string(*id) + "\n");
    return kOk;
}

int cmdUpdate(const Context& ctx, const std::vector<std::string>& args) {
    if (args.size() < 4) return usage("update takes FILE TABLE ID COLUMN=VALUE...");
    auto table = argText(args[1]);
    if (!table) return usage("the table name is not valid UTF-8");
    bool outOfRange = false;
    auto id = parseInt<std::int32_t>(args[2], outOfRange);
    if (!id) return usage("ID must be a whole number: " + args[2]);
    RowWrite write = prepareRowWrite(ctx, args, *table, 3);
    if (!write.db) return write.code;
    auto updated = write.db->updateRow(*table, *id, write.values);
    if (!updated) {
        if (updated.error().code == jet::Errc::NoSuchRow) return fail(kFaults, args[1] + ": no row with ID " + args[2]);
        return fail(exitFor(updated.error(), true), describe(updated.error(), args[0]));
    }
    return kOk;
}

int cmdDelete(const Context& ctx, const std::vector<std::string>& args) {
    if (args.size() != 3) return usage("delete takes FILE TABLE ID");
    auto table = argText(args[1]);
    if (!table) return usage("the table name is not valid UTF-8");
    bool outOfRange = false;
    auto id = parseInt<std::int32_t>(args[2], outOfRange);
    if (!id) return usage("ID must be a whole number: " + args[2]);
    auto opened = openDatabase(ctx, args[0], true);
    if (!opened.db) return opened.code;
    auto deleted = opened.db->deleteRow(*table, *id);
    if (!deleted) {
        if (deleted.error().code == jet::Errc::NoSuchRow) return fail(kFaults, args[1] + ": no row with ID " + args[2]);
        return fail(exitFor(deleted.error(), true), describe(deleted.error(), args[0]));
    }
    return kOk;
}

int cmdImport(const std::vector<std::string>& args) {
    bool skipInvalid = false, keepDuplicates = false;
    std::vector<std::string> names;
    for (const std::string& arg : args) {
        if (arg == "--skip-invalid") {
            skipInvalid = true;
        } else if (arg == "--keep-duplicates") {
            keepDuplicates = true;
        } else {
            names.push_back(arg);
        }
    }
    if (names.size() < 2) return usage("import takes FILE SOURCE...");
    std::vector<Path> sources;
    for (std::size_t i = 1; i < names.size(); ++i) sources.emplace_back(names[i]);
    const HostStore store{Path(names[0])};
    const bulk::Outcome outcome = bulk::importFiles(store, sources, skipInvalid, keepDuplicates);
    for (const bulk::Refusal& refusal : outcome.plan.refused)
        writeError(refusal.file + ":" + std::to_string(refusal.line) + ": " + oneLine(refusal.reason) + "\n");
    if (!outcome.plan.ignoredColumns.empty()) {
        std::string names;
        for (const std::string& name : outcome.plan.ignoredColumns) names += (names.empty() ? "" : ", ") + name;
        writeError("columns not read: " + oneLine(names) + "\n");
    }
    if (outcome.plan.passwordsLeftOut)
        writeError(std::to_string(outcome.plan.passwordsLeftOut) + " passwords left out: they are never imported\n");
    if (outcome.failure != HostStore::Failure::None)
        return fail(outcome.failure == HostStore::Failure::TooLong ? kFaults : kRefused,
                    names[0] + ": " + storeFailure(outcome.failure));
    const std::size_t added = outcome.added ? outcome.plan.hosts.size() : 0;
    writeOut("added " + std::to_string(added) + ", duplicates " + std::to_string(outcome.plan.duplicates) +
             ", refused " + std::to_string(outcome.plan.refused.size()) + "\n");
    if (!outcome.plan.refused.empty() && !skipInvalid)
        return fail(kFaults, "nothing imported: a source has refused lines (--skip-invalid adds the rest)");
    return kOk;
}

int cmdCheck(const Context& ctx, const std::vector<std::string>& args) {
    if (args.size() != 1) return usage("check takes FILE");
    auto db = jet::Database::open(args[0], openOptions(ctx, false));
    if (!db) {
        // A catalog that does not read is the first thing check is there to find.
        if (db.error().code == jet::Errc::Damaged) {
            writeOut("fault: " + oneLine(db.error().message) + "\n");
            return kFaults;
        }
        return fail(exitFor(db.error(), false), describe(db.error(), args[0]));
    }
    auto findings = (*db)->check();
    if (!findings) return fail(kFaults, describe(findings.error(), args[0]));
    bool faults = false;
    std::string out;
    for (const auto& f : *findings) {
        bool fault = f.severity == jet::Finding::Severity::Fault;
        faults = faults || fault;
        out += (fault ? "fault: " : "warning: ") + oneLine(f.message) + "\n";
    }
    writeOut(out);
    return faults ? kFaults : kOk;
}

// Far more than any database password (Jet's hold 20 characters), yet a line without an end, from
// a device that never ends, is refused rather than read on.
constexpr std::size_t kMostPasswordBytes = 1024;

// The password is the first line of standard input, without its line end; nullopt when that line
// is longer than kMostPasswordBytes.
std::optional<std::string> readPasswordLine() {
    std::string line;
    // One byte more than the most, for a CR before the LF.
    for (int c = 0; line.size() <= kMostPasswordBytes + 1 && (c = std::getchar()) != EOF && c != '\n';)
        line += static_cast<char>(c);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kMostPasswordBytes) return std::nullopt;
    return line;
}

int run(const std::vector<std::string>& args) {
    Context ctx;
    std::size_t at = 0;
    if (at < args.size() && args[at] == "--password-stdin") {
        const std::optional<std::string> line = readPasswordLine();
        if (!line) return usage("the password line is longer than " + std::to_string(kMostPasswordBytes) + " bytes");
        auto password = fromUtf8(*line);
        if (!password) return usage("the password is not valid UTF-8");
        ctx.password = std::move(*password);
        ++at;
    }
    if (at >= args.size()) return usage("no command given");
    const std::string command = args[at];
    std::vector<std::string> rest(args.begin() + at + 1, args.end());
    if (command == "tables") return cmdTables(ctx, rest);
    if (command == "export") return cmdExport(ctx, rest);
    if (command == "create") return cmdCreate(ctx, rest);
    if (command == "insert") return cmdInsert(ctx, rest);
    if (command == "update") return cmdUpdate(ctx, rest);
    if (command == "delete") return cmdDelete(ctx, rest);
    if (command == "check") return cmdCheck(ctx, rest);
    if (command == "import") return cmdImport(rest);
    if (command == "--help" || command == "-h" || command == "help") {
        writeOut(kUsageText);
        return kOk;
    }
    if (command == "--version") {
        writeOut(kVersionText);
        return kOk;
    }
    return usage("unknown command: " + command);
}

// Output that did not all arrive fails the command: said, unless the command has already said why
// it failed.
int finish(int code) {
    const std::optional<std::string> lost = finishOutput();
    if (!lost || failureSaid) return code;
    return fail(kRefused, "standard output: " + *lost);
}

}  // namespace

#ifdef _WIN32
// The arguments come as UTF-16 and go on as UTF-8; the standard streams carry bytes untranslated,
// so that the output is the same as on Linux ("\n" line ends) and a password read from standard
// input is the bytes given.
int wmain(int argc, wchar_t** argv) {
    guardStandardStreams();
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(toUtf8(reinterpret_cast<const char16_t*>(argv[i])));
    return finish(run(args));
}
#else
int main(int argc, char** argv) {
    guardStandardStreams();
    return finish(run(std::vector<std::string>(argv + 1, argv + argc)));
}
#endif
