// Hosts in bulk: reading many hosts from files (the client's .rdp files, plain lists of addresses,
// CSV, XML group files) and writing the stored hosts as CSV. A source is recognised by its content, not its name.
// No files are written here; the store takes what was read in one transaction.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/HostRecord.h"
#include "hosts/HostStore.h"
#include "platform/Text.h"

namespace bulk {

// A line or a source that gives no host, said with the file's name and the line (1 onwards; 0 when
// the whole source is refused). The reason is UTF-8, never cut short.
struct Refusal {
    std::string file;
    std::size_t line = 0;
    std::string reason;
};

// What the sources give, before anything is stored.
struct Plan {
    std::vector<HostRecord> hosts;       // to add, in the sources' order
    std::size_t duplicates = 0;          // the same address and port stored already or read earlier
    std::size_t skipped = 0;             // CSV rows of another protocol or of a folder
    std::size_t passwordsLeftOut = 0;    // of group files' servers: never imported
    std::vector<Refusal> refused;        // lines and whole sources
    std::vector<std::string> ignoredColumns;  // CSV header names no field is taken from (UTF-8)
};

struct Options {
    HostStore::Limits limits;     // the table's column sizes
    bool keepDuplicates = false;  // add a host whose address and port are stored already
};

// Reads one source's bytes into the plan; `name` is its file name as the user gave it (UTF-8).
// `stored` are the hosts present before the import, for the duplicates.
void readSource(Plan& plan, std::string_view name, std::string_view bytes, const Options& options,
                const HostRows& stored);

// Reads the files (the store's column sizes and hosts for the rules), nothing stored yet: what a
// front-end shows before it asks. A file that cannot be read is refused whole (line 0).
struct Planned {
    Plan plan;
    HostStore::Failure failure = HostStore::Failure::None;  // the store would not say its hosts
};
Planned readFiles(const HostStore& store, const std::vector<Path>& files, bool keepDuplicates);

// Reads the files and, unless any of them refused a line or as a whole and skipInvalid is false,
// adds the hosts in one transaction. The store's failure, when it had one.
struct Outcome {
    Plan plan;
    HostStore::Failure failure = HostStore::Failure::None;
    bool added = false;  // the hosts are stored
};
Outcome importFiles(const HostStore& store, const std::vector<Path>& files, bool skipInvalid, bool keepDuplicates);

// The settings text a host without one gets: its address (and port when not 3389), and the user
// name when there is one, as the client writes them; CR LF after each line.
Text minimalSettings(const Text& host, const std::optional<Text>& port, const std::optional<Text>& account);

// The hosts as CSV: UTF-8 with a byte-order mark, the list's captions and "Remarks" as the header,
// CR LF between records, a field in quotes when it holds a separator, a quote or a line break.
std::string exportCsv(const std::vector<HostRecord>& hosts);

}  // namespace bulk
