#include "hosts/BulkImport.h"

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <optional>
#include <set>
#include <utility>

#include "platform/Codepage.h"
#include "platform/FileSystem.h"
#include "sessions/RdpClient.h"
#include "sessions/SavedSettings.h"

namespace bulk {
namespace {

// Larger than any list of hosts a user keeps; a source beyond it is refused whole.
constexpr std::size_t kMostSourceBytes = std::size_t{256} << 20;

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return out;
}

std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// The source as UTF-8, or why it cannot be read.
struct Decoded {
    std::string utf8;
    std::string failure;
};

Decoded decode(std::string_view bytes) {
    auto fromUtf16 = [](std::u16string units) -> Decoded {
        Decoded decoded;
        if (!platform::utf16ToUtf8(units, decoded.utf8)) decoded.failure = "broken UTF-16 (a lone surrogate)";
        return decoded;
    };
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        bytes.remove_prefix(3);
        if (!platform::isValidUtf8(bytes)) return {{}, "marked as UTF-8 but not valid UTF-8"};
        return {std::string(bytes), {}};
    }
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
        const bool big = bytes[0] == '\xFE';
        bytes.remove_prefix(2);
        if (bytes.size() % 2) return {{}, "UTF-16 with an odd number of bytes"};
        std::string le(bytes);
        if (big)
            for (std::size_t i = 0; i + 1 < le.size(); i += 2) std::swap(le[i], le[i + 1]);
        return fromUtf16(platform::utf16FromLeBytes(le));
    }
    // Text without a mark holds no zero byte unless it is UTF-16LE, as the client reads it.
    if (bytes.find('\0') != std::string_view::npos) {
        if (bytes.size() % 2) return {{}, "UTF-16 with an odd number of bytes"};
        return fromUtf16(platform::utf16FromLeBytes(bytes));
    }
    if (platform::isValidUtf8(bytes)) return {std::string(bytes), {}};
    Decoded decoded;
    if (!platform::cp936ToUtf8(bytes, decoded.utf8)) decoded.failure = "neither UTF-8 nor code page 936";
    return decoded;
}

// One candidate host, its texts in UTF-8 (remarks already CP936 when set).
struct Candidate {
    std::string host;
    std::optional<std::string> port, account;
    std::string summary;
    std::optional<Text> remarks;
};

class Reader {
public:
    Reader(Plan& plan, std::string_view name, const Options& options, const HostRows& stored)
        : plan_(plan), name_(name), options_(options) {
        for (const HostRow& row : stored) seen_.insert(key(row.host, row.port));
    }

    void refuse(std::size_t line, std::string reason) { plan_.refused.push_back({name_, line, std::move(reason)}); }

    // Checks the candidate and adds it to the plan, or refuses it.
    void offer(std::size_t line, Candidate c) {
        if (c.host.empty()) return refuse(line, "no address");
        // Without a port the client's own, as a host added by hand gets it.
        if (!c.port || c.port->empty()) c.port = "3389";
        {
            unsigned value = 0;
            const char* end = c.port->data() + c.port->size();
            auto [at, error] = std::from_chars(c.port->data(), end, value);
            if (error != std::errc() || at != end || value < 1 || value > 65535)
                return refuse(line, "port " + *c.port + " outside 1-65535");
        }
        HostRecord record;
        Text host, summary;
        if (!cp936(line, "address", c.host, options_.limits.host, host)) return;
        record.host = host;
        Text port;
        if (!cp936(line, "port", *c.port, options_.limits.port, port)) return;
        record.port = port;
        if (c.account && !c.account->empty()) {
            Text account;
            if (!cp936(line, "account", *c.account, options_.limits.account, account)) return;
            record.account = account;
        }
        if (!cp936(line, "summary", c.summary, options_.limits.abstract, record.abstract)) return;
        record.remarks = c.remarks ? *c.remarks : minimalSettings(host, record.port, record.account);
        const std::string k = key(host, record.port.value_or(""));
        if (!seen_.insert(k).second && !options_.keepDuplicates) {
            ++plan_.duplicates;
            return;
        }
        plan_.hosts.push_back(std::move(record));
    }

private:
    static std::string key(const Text& host, const Text& port) {
        return lowerAscii(host) + '\n' + (port.empty() ? std::string("3389") : port);
    }

    // The field in CP936, refused when that code page lacks a character or the column is too short.
    bool cp936(std::size_t line, const char* what, const std::string& utf8, std::size_t limit, Text& out) {
        if (!platform::utf8ToCp936(utf8, out)) {
            refuse(line, std::string("the ") + what + " holds a character outside code page 936");
            return false;
        }
        if (limit) {
            const std::size_t units = platform::utf8ToUtf16(utf8).size();
            if (units > limit) {
                refuse(line, std::string("the ") + what + " has " + std::to_string(units) + " characters; its column holds " +
                                 std::to_string(limit));
                return false;
            }
        }
        return true;
    }

    Plan& plan_;
    std::string name_;
    const Options& options_;
    std::set<std::string> seen_;
};

// Calls each(line number, line) for every line; CR LF, LF and CR end a line.
template <class Each>
void forEachLine(std::string_view text, Each each) {
    std::size_t number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        each(++number, text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1));
    }
}

std::string fileStem(std::string_view name) {
    const std::size_t slash = name.find_last_of("/\\");
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    if (name.size() > 4 && lowerAscii(name.substr(name.size() - 4)) == ".rdp") name.remove_suffix(4);
    return std::string(name);
}

bool isSavedSettings(std::string_view utf8) {
    bool found = false;
    forEachLine(utf8, [&](std::size_t, std::string_view line) { found = found || line.starts_with(rdp::kFullAddressPrefix); });
    return found;
}

void readSavedSettings(Reader& reader, std::string_view name, std::string_view bytes) {
    // Code page 936 is kept as it is; anything else is converted as a host added by hand is.
    const bool cp936 = !bytes.starts_with("\xFF\xFE") && !bytes.starts_with("\xEF\xBB\xBF") &&
                       bytes.find('\0') == std::string_view::npos && !platform::isValidUtf8(bytes);
    const Text text = cp936 ? Text(bytes) : rdp::decodeSavedSettings(bytes);
    const rdp::SavedSettings settings = rdp::parseSavedSettings(text);
    Candidate c;
    c.host = platform::toUtf8(settings.host.value_or(""));
    if (settings.port) c.port = platform::toUtf8(*settings.port);
    if (settings.account) c.account = platform::toUtf8(*settings.account);
    c.summary = fileStem(name);
    c.remarks = text;
    reader.offer(1, std::move(c));
}

void readList(Reader& reader, std::string_view utf8) {
    forEachLine(utf8, [&](std::size_t number, std::string_view line) {
        line = trimmed(line);
        if (line.empty() || line.front() == '#') return;
        const std::size_t blank = line.find_first_of(" \t");
        const rdp::Address address = rdp::readAddress(line.substr(0, blank));
        Candidate c;
        c.host = address.host;  // readAddress keeps the bytes: UTF-8 here
        c.port = address.port;
        if (blank != std::string_view::npos) c.summary = std::string(trimmed(line.substr(blank)));
        reader.offer(number, std::move(c));
    });
}

// --- CSV (RFC 4180) ---

struct Record {
    std::size_t line = 0;  // where it starts
    std::vector<std::string> fields;
};

char sniffSeparator(std::string_view utf8) {
    std::size_t counts[3] = {};
    const char separators[3] = {',', ';', '\t'};
    bool quoted = false;
    for (char c : utf8) {
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == '\n' || c == '\r') break;
        for (int i = 0; i < 3; ++i) counts[i] += c == separators[i];
    }
    const auto most = std::max_element(std::begin(counts), std::end(counts));
    return separators[most - std::begin(counts)];
}

// Calls each(record) for every record; false with the line of an opening quote never closed.
template <class Each>
bool forEachRecord(std::string_view text, char separator, Each each, std::size_t& openQuoteLine) {
    std::size_t line = 1, i = 0;
    while (i < text.size()) {
        Record record{line, {}};
        std::string field;
        bool endOfRecord = false;
        while (!endOfRecord) {
            if (i < text.size() && text[i] == '"') {
                const std::size_t opened = line;
                ++i;
                for (;;) {
                    if (i >= text.size()) {
                        openQuoteLine = opened;
                        return false;
                    }
                    const char c = text[i++];
                    if (c == '"') {
                        if (i < text.size() && text[i] == '"') {
                            field += '"';
                            ++i;
                            continue;
                        }
                        break;
                    }
                    if (c == '\n' || (c == '\r' && (i >= text.size() || text[i] != '\n'))) ++line;
                    field += c;
                }
            }
            // Unquoted text (or what follows a closing quote) up to the separator or the line's end.
            while (i < text.size() && text[i] != separator && text[i] != '\r' && text[i] != '\n') field += text[i++];
            record.fields.push_back(std::move(field));
            field.clear();
            if (i >= text.size()) {
                endOfRecord = true;
            } else if (text[i] == separator) {
                ++i;
            } else {
                i += text.compare(i, 2, "\r\n") == 0 ? 2 : 1;
                ++line;
                endOfRecord = true;
            }
        }
        each(std::move(record));
    }
    return true;
}

enum class Column { Host, Port, Account, Domain, Summary, Name, Remarks, Protocol, Type, Password, Count };

std::optional<Column> columnNamed(std::string_view header) {
    static const std::pair<const char*, Column> kNames[] = {
        {"host", Column::Host},          {"主机地址", Column::Host},       {"hostname", Column::Host},
        {"host name", Column::Host},     {"address", Column::Host},       {"server", Column::Host},
        {"computer", Column::Host},      {"port", Column::Port},          {"端口", Column::Port},
        {"account", Column::Account},    {"登录帐号", Column::Account},   {"username", Column::Account},
        {"user name", Column::Account},  {"user", Column::Account},       {"login", Column::Account},
        {"domain", Column::Domain},      {"abstract", Column::Summary},   {"summary", Column::Summary},
        {"description", Column::Summary}, {"摘要", Column::Summary},      {"comment", Column::Summary},
        {"notes", Column::Summary},      {"name", Column::Name},          {"display name", Column::Name},
        {"remarks", Column::Remarks},    {"protocol", Column::Protocol},  {"type", Column::Type},
        {"password", Column::Password}};
    const std::string name = lowerAscii(trimmed(header));
    for (const auto& [known, column] : kNames)
        if (name == known) return column;
    return std::nullopt;
}

// Whether the first line, split at the sniffed separator, names an address column.
bool isCsv(std::string_view utf8) {
    bool found = false;
    std::size_t ignored = 0;
    bool first = true;
    forEachRecord(
        utf8.substr(0, utf8.find_first_of("\r\n")), sniffSeparator(utf8),
        [&](Record&& record) {
            if (!first) return;
            first = false;
            for (const std::string& field : record.fields) found = found || columnNamed(field) == Column::Host;
        },
        ignored);
    return found;
}

void readCsv(Reader& reader, Plan& plan, std::string_view utf8) {
    int index[int(Column::Count)];
    std::fill(std::begin(index), std::end(index), -1);
    bool header = true;
    std::size_t openQuote = 0;
    auto field = [&](const Record& record, Column column) -> std::optional<std::string> {
        const int at = index[int(column)];
        if (at < 0 || at >= int(record.fields.size())) return std::nullopt;
        return record.fields[at];
    };
    // A source refused whole gives nothing: what it gave so far goes again.
    const std::size_t hosts = plan.hosts.size(), refused = plan.refused.size(), duplicates = plan.duplicates,
                      skipped = plan.skipped;
    const bool whole = forEachRecord(
        utf8, sniffSeparator(utf8),
        [&](Record&& record) {
            if (header) {
                header = false;
                for (std::size_t i = 0; i < record.fields.size(); ++i) {
                    const auto column = columnNamed(record.fields[i]);
                    if (!column) {
                        plan.ignoredColumns.push_back(record.fields[i]);
                    } else if (index[int(*column)] < 0) {
                        index[int(*column)] = int(i);
                    }
                }
                return;
            }
            if (record.fields.size() == 1 && trimmed(record.fields[0]).empty()) return;  // a blank line
            const std::string protocol = lowerAscii(trimmed(field(record, Column::Protocol).value_or("")));
            const std::string type = lowerAscii(trimmed(field(record, Column::Type).value_or("")));
            if ((!protocol.empty() && protocol != "rdp") || (!type.empty() && type != "connection")) {
                ++plan.skipped;
                return;
            }
            Candidate c;
            const rdp::Address address = rdp::readAddress(field(record, Column::Host).value_or(""));
            c.host = address.host;
            c.port = field(record, Column::Port);
            if (c.port) c.port = std::string(trimmed(*c.port));
            if (!c.port || c.port->empty()) c.port = address.port;
            c.account = field(record, Column::Account);
            const std::string domain = field(record, Column::Domain).value_or("");
            if (c.account && !c.account->empty() && !domain.empty()) c.account = domain + "\\" + *c.account;
            c.summary = field(record, Column::Summary).value_or("");
            if (c.summary.empty()) c.summary = field(record, Column::Name).value_or("");
            if (index[int(Column::Remarks)] >= 0) {
                const int at = index[int(Column::Remarks)];
                const std::string remarks = at < int(record.fields.size()) ? record.fields[at] : std::string();
                if (!remarks.empty()) {
                    Text text;
                    if (!platform::utf8ToCp936(remarks, text)) {
                        reader.refuse(record.line, "the remarks hold a character outside code page 936");
                        return;
                    }
                    c.remarks = std::move(text);
                }
            }
            reader.offer(record.line, std::move(c));
        },
        openQuote);
    if (whole) return;
    plan.hosts.resize(hosts);
    plan.refused.resize(refused);
    plan.duplicates = duplicates;
    plan.skipped = skipped;
    reader.refuse(openQuote, "a quote opened here is never closed");
}

// --- group files (XML) ---

// The text with its five named entities and its character references replaced; false on any other
// reference (an entity the file would declare).
bool unescapeXml(std::string_view text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        const std::size_t end = text.find(';', i);
        if (end == std::string_view::npos) return false;
        const std::string_view name = text.substr(i + 1, end - i - 1);
        static const std::pair<const char*, char> kNamed[] = {
            {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
        bool named = false;
        for (const auto& [known, c] : kNamed)
            if (name == known) out += c, named = true;
        if (!named) {
            if (name.size() < 2 || name[0] != '#') return false;
            const bool hex = name[1] == 'x';
            unsigned code = 0;
            const char* first = name.data() + (hex ? 2 : 1);
            auto [at, error] = std::from_chars(first, name.data() + name.size(), code, hex ? 16 : 10);
            if (error != std::errc() || at != name.data() + name.size() || code == 0 || code >= 0x110000 ||
                (code >= 0xD800 && code < 0xE000))
                return false;
            platform::appendUtf8(out, code);
        }
        i = end;
    }
    return true;
}

bool isGroupFile(std::string_view utf8) { return utf8.find("<RDCMan") != std::string_view::npos; }

// Every server of every group: its name the address, its display name the summary behind the
// group path, its port and its logon user (with the domain) when it names them. Passwords are
// counted, never read.
void readGroupFile(Reader& reader, Plan& plan, std::string_view xml) {
    const std::size_t hosts = plan.hosts.size(), refused = plan.refused.size(), duplicates = plan.duplicates,
                      passwords = plan.passwordsLeftOut;
    std::size_t line = 1, at = 0;
    std::vector<std::string> path;    // the open elements
    std::vector<std::string> groups;  // the names of the open groups
    std::string text;
    struct Server {
        std::size_t line = 0;
        std::string name, displayName, user, domain, port;
    };
    std::optional<Server> server;
    auto fail = [&](std::string reason) {
        plan.hosts.resize(hosts);
        plan.refused.resize(refused);
        plan.duplicates = duplicates;
        plan.passwordsLeftOut = passwords;
        reader.refuse(line, std::move(reason));
    };
    auto ends = [&](std::initializer_list<const char*> tail) {
        if (path.size() < tail.size()) return false;
        std::size_t i = path.size() - tail.size();
        for (const char* name : tail)
            if (path[i++] != name) return false;
        return true;
    };
    auto advance = [&](std::size_t to) {
        line += std::count(xml.begin() + at, xml.begin() + to, '\n');
        at = to;
    };
    while (at < xml.size()) {
        const std::size_t open = xml.find('<', at);
        const std::size_t textEnd = open == std::string_view::npos ? xml.size() : open;
        std::string piece;
        if (!unescapeXml(xml.substr(at, textEnd - at), piece)) return fail("an entity reference, which is not read");
        text += piece;
        advance(textEnd);
        if (open == std::string_view::npos) break;
        const std::string_view rest = xml.substr(open);
        if (rest.starts_with("<!--")) {
            const std::size_t close = xml.find("-->", open);
            if (close == std::string_view::npos) return fail("a comment never closed");
            advance(close + 3);
            continue;
        }
        if (rest.starts_with("<!")) return fail("a DTD or an entity declaration, which is not read");
        if (rest.starts_with("<?")) {
            const std::size_t close = xml.find("?>", open);
            if (close == std::string_view::npos) return fail("a declaration never closed");
            advance(close + 2);
            continue;
        }
        const std::size_t close = xml.find('>', open);
        if (close == std::string_view::npos) return fail("a tag never closed");
        std::string_view tag = xml.substr(open + 1, close - open - 1);
        advance(close + 1);
        if (tag.starts_with("/")) {
            const std::string name(trimmed(tag.substr(1)));
            if (path.empty() || path.back() != name) return fail("</" + name + "> closes no open element");
            const std::string value(trimmed(text));
            if (server) {
                if (ends({"server", "properties", "name"})) server->name = value;
                if (ends({"server", "properties", "displayName"})) server->displayName = value;
                if (ends({"server", "logonCredentials", "userName"})) server->user = value;
                if (ends({"server", "logonCredentials", "domain"})) server->domain = value;
                if (ends({"server", "logonCredentials", "password"}) && !value.empty()) ++plan.passwordsLeftOut;
                if (ends({"server", "connectionSettings", "port"})) server->port = value;
            } else if (ends({"group", "properties", "name"}) && !groups.empty()) {
                groups.back() = value;
            }
            if (name == "server" && server) {
                Candidate c;
                const rdp::Address address = rdp::readAddress(server->name);
                c.host = address.host;
                c.port = server->port.empty() ? address.port : std::optional<std::string>(server->port);
                if (!server->user.empty())
                    c.account = server->domain.empty() ? server->user : server->domain + "\\" + server->user;
                for (const std::string& group : groups) c.summary += group + "/";
                c.summary += server->displayName.empty() ? server->name : server->displayName;
                reader.offer(server->line, std::move(c));
                server.reset();
            }
            if (name == "group" && !groups.empty()) groups.pop_back();
            path.pop_back();
            text.clear();
            continue;
        }
        const bool empty = tag.ends_with("/");
        if (empty) tag.remove_suffix(1);
        const std::string name(tag.substr(0, tag.find_first_of(" \t\r\n")));
        text.clear();
        if (empty) continue;
        path.push_back(name);
        if (name == "group") groups.emplace_back();
        if (name == "server") server = Server{line};
    }
    if (!path.empty()) return fail("<" + path.back() + "> is never closed");
}

void appendField(std::string& out, std::string_view field) {
    if (field.find_first_of(",\"\r\n;\t") == std::string_view::npos && trimmed(field) == field) {
        out += field;
        return;
    }
    out += '"';
    for (char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

}  // namespace

void readSource(Plan& plan, std::string_view name, std::string_view bytes, const Options& options,
                const HostRows& stored) {
    Reader reader(plan, name, options, stored);
    const Decoded decoded = decode(bytes);
    if (!decoded.failure.empty()) return reader.refuse(0, decoded.failure);
    const std::size_t first = decoded.utf8.find_first_not_of(" \t\r\n");
    if (first != std::string::npos && decoded.utf8[first] == '<') {
        if (isGroupFile(decoded.utf8)) return readGroupFile(reader, plan, decoded.utf8);
        // Never read as a list of hosts named "<?xml" and the like.
        return reader.refuse(0, "an XML file that is no group file");
    }
    if (isSavedSettings(decoded.utf8)) return readSavedSettings(reader, name, bytes);
    if (isCsv(decoded.utf8)) return readCsv(reader, plan, decoded.utf8);
    readList(reader, decoded.utf8);
}

Planned readFiles(const HostStore& store, const std::vector<Path>& files, bool keepDuplicates) {
    auto limits = store.limits();
    if (!limits) return {{}, limits.failure};
    auto stored = store.list();
    if (!stored) return {{}, stored.failure};
    const Options options{limits.value, keepDuplicates};
    Planned planned;
    for (const Path& file : files) {
        std::string bytes;
        if (platform::readFile(file, bytes, kMostSourceBytes) != platform::ReadFailure::None) {
            planned.plan.refused.push_back({file.utf8(), 0, "cannot be read"});
            continue;
        }
        // Hosts read from earlier files count as stored for the duplicates.
        HostRows seen = stored.value;
        for (const HostRecord& host : planned.plan.hosts)
            seen.push_back({0, host.host.value_or(""), host.port.value_or(""), {}, {}});
        readSource(planned.plan, file.utf8(), bytes, options, seen);
    }
    return planned;
}

Outcome importFiles(const HostStore& store, const std::vector<Path>& files, bool skipInvalid, bool keepDuplicates) {
    Planned planned = readFiles(store, files, keepDuplicates);
    Outcome outcome{std::move(planned.plan), planned.failure, false};
    if (outcome.failure != HostStore::Failure::None) return outcome;
    if (!outcome.plan.refused.empty() && !skipInvalid) return outcome;
    if (outcome.plan.hosts.empty()) return outcome;
    auto added = store.addAll(outcome.plan.hosts);
    outcome.failure = added.failure;
    outcome.added = bool(added);
    return outcome;
}

Text minimalSettings(const Text& host, const std::optional<Text>& port, const std::optional<Text>& account) {
    Text address = rdp::isIPv6Address(host) && port && *port != "3389" ? "[" + host + "]" : host;
    if (port && *port != "3389") address += ":" + *port;
    Text text = std::string(rdp::kFullAddressPrefix) + address + "\r\n";
    if (account) text += std::string(rdp::kUserNamePrefix) + *account + "\r\n";
    return text;
}

std::string exportCsv(const std::vector<HostRecord>& hosts) {
    std::string out = "\xEF\xBB\xBF主机地址,端口,登录帐号,摘要,Remarks\r\n";
    for (const HostRecord& host : hosts) {
        const Text* fields[] = {host.host ? &*host.host : nullptr, host.port ? &*host.port : nullptr,
                                host.account ? &*host.account : nullptr, &host.abstract, &host.remarks};
        for (std::size_t i = 0; i < std::size(fields); ++i) {
            if (i) out += ',';
            if (fields[i]) appendField(out, platform::toUtf8(*fields[i]));
        }
        out += "\r\n";
    }
    return out;
}

}  // namespace bulk
