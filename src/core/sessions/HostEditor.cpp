#include "sessions/HostEditor.h"

#include <algorithm>
#include <string_view>

#include "base/Messages.h"
#include "hosts/HostCommands.h"
#include "hosts/HostStore.h"
#include "platform/Codepage.h"
#include "platform/FileSystem.h"
#include "sessions/RdpClient.h"

namespace rdp {

namespace {

constexpr std::string_view kDefaultPort = "3389";

Text addressText(const Text& host, const std::optional<Text>& port) {
    if (!port) return host;
    return (isIPv6Address(host) ? "[" + host + "]" : host) + ":" + *port;
}

bool sameAddress(std::string_view value, const Text& host, const std::optional<Text>& port) {
    const Address read = readAddress(value);
    return read.host == host && read.port.value_or(Text(kDefaultPort)) == port.value_or(Text(kDefaultPort));
}

}  // namespace

Text rewriteSettings(const Text& settings, const Text& host, const std::optional<Text>& port,
                     const std::optional<Text>& account) {
    const std::string_view addressPrefix = kFullAddressPrefix, userPrefix = kUserNamePrefix;
    Text out;
    out.reserve(settings.size() + 64);
    bool hadAddress = false, hadUser = false;
    std::size_t at = 0;
    while (at < settings.size()) {
        // A line ends at CR LF, CR or LF, as the parser reads it; its end is kept as it was.
        std::size_t end = settings.find_first_of("\r\n", at);
        if (end == Text::npos) end = settings.size();
        const std::string_view line = std::string_view(settings).substr(at, end - at);
        std::size_t next = end;
        if (next < settings.size()) next += settings.compare(next, 2, "\r\n") == 0 ? 2 : 1;
        if (line.starts_with(addressPrefix)) {
            hadAddress = true;
            if (!sameAddress(line.substr(addressPrefix.size()), host, port)) {
                out.append(addressPrefix).append(addressText(host, port));
                out.append(settings, end, next - end);
                at = next;
                continue;
            }
        } else if (line.starts_with(userPrefix)) {
            hadUser = true;
            if (line.substr(userPrefix.size()) != account.value_or(Text())) {
                out.append(userPrefix).append(account.value_or(Text()));
                out.append(settings, end, next - end);
                at = next;
                continue;
            }
        }
        out.append(settings, at, next - at);
        at = next;
    }
    const bool needsUser = !hadUser && account && !account->empty();
    if ((!hadAddress || needsUser) && !out.empty() && out.back() != '\n' && out.back() != '\r') out += "\r\n";
    if (!hadAddress) out.append(addressPrefix).append(addressText(host, port)).append("\r\n");
    if (needsUser) out.append(userPrefix).append(*account).append("\r\n");
    return out;
}

}  // namespace rdp

namespace {

using Failure = HostStore::Failure;
using Fields = Dialogs::HostFields;

std::u16string_view trimmed(std::u16string_view text) {
    const std::size_t first = text.find_first_not_of(u" \t");
    if (first == std::u16string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(u" \t") - first + 1);
}

bool isPort(const Text& text) {
    if (text.empty() || text.size() > 5 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const int value = std::stoi(text);
    return value >= 1 && value <= 65535;
}

// The form's fields as the store takes them, or the message that says why not.
struct Checked {
    const Text* refusal = nullptr;
    HostRecord record;
};

Checked check(const Fields& fields) {
    Text host, port, account, abstract;
    if (!platform::utf16ToCp936(trimmed(fields.host), host) || !platform::utf16ToCp936(trimmed(fields.port), port) ||
        !platform::utf16ToCp936(fields.account, account) || !platform::utf16ToCp936(fields.abstract, abstract))
        return {&messages().editedTextNotCp936, {}};
    // The host text must be what the client reads back from it: no port, no brackets.
    const rdp::Address read = rdp::readAddress(host);
    if (rdp::namesNoHost(host) || read.host != host || read.port || rdp::hostRdpFileName(host).empty())
        return {&messages().editedAddressInvalid, {}};
    if (!port.empty() && !isPort(port)) return {&messages().editedPortInvalid, {}};
    Checked checked;
    checked.record.host = host;
    if (!port.empty()) checked.record.port = port;
    if (!account.empty()) checked.record.account = account;
    checked.record.abstract = abstract;
    return checked;
}

// File names as Windows compares them: a letter's case does not count.
bool sameFileName(const Path& a, const Path& b) {
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
    return std::ranges::equal(a.utf8(), b.utf8(), {}, fold, fold);
}

// The old address's settings file, unless a listed host still names it.
void removeSettingsFile(const HostListState& list, const Text& oldHost, const Text& newHost) {
    const Path oldName = rdp::hostRdpFileName(oldHost);
    if (oldName.utf8().empty() || sameFileName(oldName, rdp::hostRdpFileName(newHost))) return;
    for (const HostRow& row : list.rows())
        if (sameFileName(oldName, rdp::hostRdpFileName(row.host))) return;
    platform::removeFile(rdp::hostRdpPath(oldHost));
}


}  // namespace

void editHost(HostListState& list, Dialogs& dialogs, BusyWait* busy) {
    const HostRow* selected = list.selected();
    if (selected == nullptr) {
        dialogs.message(messages().pleaseSelectHost);
        return;
    }
    const HostRow before = *selected;
    const HostStore store;
    // Read before the form opens: nobody types into a form whose host cannot be stored.
    const HostStore::Result<Text> remarks = waitFor(busy, [&] { return store.remarksOf(before.id); });
    Failure failure = remarks.failure;
    Fields fields{platform::toUtf16(before.host), platform::toUtf16(before.port), platform::toUtf16(before.account),
                  platform::toUtf16(before.abstract)};
    while (failure == Failure::None) {
        std::optional<Fields> typed = dialogs.editHost(fields);
        if (!typed) return;
        fields = std::move(*typed);
        Checked checked = check(fields);
        if (checked.refusal) {
            dialogs.message(*checked.refusal);
            continue;
        }
        HostRecord& record = checked.record;
        record.remarks = rdp::rewriteSettings(remarks.value, *record.host, record.port, record.account);
        failure = waitFor(busy, [&] { return store.update(before.id, record); });
        if (failure == Failure::TooLong) {
            dialogs.message(messages().editedHostTooLong);
            failure = Failure::None;
            continue;
        }
        if (failure != Failure::None) break;
        if (refreshHostList(list, busy) == RefreshOutcome::Busy) {
            dialogs.message(messages().hostDatabaseBusy);
            return;
        }
        removeSettingsFile(list, before.host, *record.host);
        list.selectId(before.id);
        return;
    }
    switch (failure) {
        case Failure::Busy:  // nothing changed: the list stays
            dialogs.message(messages().hostDatabaseBusy);
            return;
        case Failure::NoSuchHost:
            dialogs.message(messages().editedHostGone);
            break;
        default:
            dialogs.message(messages().editedHostNotSaved);
            break;
    }
    if (refreshHostList(list, busy) == RefreshOutcome::Busy) dialogs.message(messages().hostDatabaseBusy);
}
