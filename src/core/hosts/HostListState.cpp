#include "hosts/HostListState.h"

#include <algorithm>
#include <string_view>

#include "base/Messages.h"

namespace {

bool inRange(int index, int size) { return index >= 0 && index < size; }

unsigned char folded(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

// The length of the CP936 character at `at`: a lead byte (0x81 to 0xFE) takes the next byte along.
std::size_t charLength(std::string_view text, std::size_t at) {
    return static_cast<unsigned char>(text[at]) >= 0x81 && at + 1 < text.size() ? 2 : 1;
}

// Whether `word` (folded) starts at the character boundary `at` of `text`: ASCII compared folded,
// the second byte of a character never taken for a letter.
bool startsAt(std::string_view text, std::size_t at, std::string_view word) {
    for (std::size_t w = 0; w < word.size();) {
        if (at >= text.size()) return false;
        const std::size_t length = charLength(text, at);
        if (length == 1) {
            if (folded(static_cast<unsigned char>(text[at])) != static_cast<unsigned char>(word[w])) return false;
        } else if (w + 1 >= word.size() || text.compare(at, 2, word.substr(w, 2)) != 0) {
            return false;
        }
        at += length;
        w += length;
    }
    return true;
}

bool contains(std::string_view text, std::string_view word) {
    for (std::size_t at = 0; at + word.size() <= text.size(); at += charLength(text, at))
        if (startsAt(text, at, word)) return true;
    return false;
}

// The filter's words, ASCII folded, characters whole.
std::vector<Text> wordsOf(const Text& filter) {
    std::vector<Text> words(1);
    for (std::size_t at = 0; at < filter.size();) {
        const std::size_t length = charLength(filter, at);
        if (length == 1 && (filter[at] == ' ' || filter[at] == '\t')) {
            if (!words.back().empty()) words.emplace_back();
        } else if (length == 1) {
            words.back() += static_cast<char>(folded(static_cast<unsigned char>(filter[at])));
        } else {
            words.back().append(filter, at, 2);
        }
        at += length;
    }
    if (words.back().empty()) words.pop_back();
    return words;
}

bool matches(const HostRow& row, const std::vector<Text>& words) {
    return std::all_of(words.begin(), words.end(), [&](const Text& word) {
        return contains(row.host, word) || contains(row.port, word) || contains(row.account, word) ||
               contains(row.abstract, word);
    });
}

// Texts in byte order with ASCII letters folded: CP936 puts the common characters in reading order.
int compareText(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const unsigned char x = folded(static_cast<unsigned char>(a[i]));
        const unsigned char y = folded(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// A number of digits only, else -1.
long long numberOf(std::string_view text) {
    if (text.empty() || text.size() > 12) return -1;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The status column's order: echo answers by time, port answers by time, silent, not answered.
long long statusKey(std::string_view status) {
    constexpr long long kKind = 1LL << 40;
    static const Text port = fromSource("端口 ");
    if (status.empty()) return 3 * kKind;
    if (status.size() < 2 || status.substr(status.size() - 2) != "ms") return 2 * kKind;
    status.remove_suffix(2);
    long long kind = 0;
    if (status.starts_with(port)) {
        status.remove_prefix(port.size());
        kind = 1;
    }
    const long long time = numberOf(status);
    return time < 0 ? 2 * kKind : kind * kKind + time;
}

Text withGroups(int count) {
    Text digits = std::to_string(count);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}

}  // namespace

void HostListState::showRows(HostRows rows) {
    const HostRow* before = selected();
    const std::int32_t kept = before != nullptr ? before->id : 0;
    const bool keep = before != nullptr && (!filter_.empty() || sortColumn_ != kUnsorted);
    rows_ = std::move(rows);
    statuses_.assign(rows_.size(), Text());
    reorder(keep ? &kept : nullptr);
}

void HostListState::setFilter(const Text& filter) {
    if (filter == filter_) return;
    const HostRow* before = selected();
    const std::int32_t kept = before != nullptr ? before->id : 0;
    filter_ = filter;
    reorder(before != nullptr ? &kept : nullptr);
}

void HostListState::sortBy(int column) {
    if (!inRange(column, kColumns)) return;
    descending_ = column == sortColumn_ && !descending_;
    sortColumn_ = column;
    const HostRow* before = selected();
    const std::int32_t kept = before != nullptr ? before->id : 0;
    reorder(before != nullptr ? &kept : nullptr);
}

void HostListState::reorder(const std::int32_t* keep) {
    order_.clear();
    const std::vector<Text> words = wordsOf(filter_);
    for (int r = 0; r < totalCount(); ++r)
        if (words.empty() || matches(rows_[r], words)) order_.push_back(r);

    if (sortColumn_ != kUnsorted) {
        // Keys computed once per row; a stable sort keeps equal cells in stored order both ways.
        auto sortWith = [this](auto less) {
            if (descending_)
                std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) { return less(b, a); });
            else
                std::stable_sort(order_.begin(), order_.end(), less);
        };
        if (sortColumn_ == kStatusColumn || sortColumn_ == 1) {
            std::vector<long long> keys(rows_.size());
            for (int r : order_) {
                if (sortColumn_ == kStatusColumn) {
                    keys[r] = statusKey(statuses_[r]);
                } else {
                    const long long port = numberOf(rows_[r].port);
                    keys[r] = port < 0 ? (1LL << 50) : port;  // what is no number after the numbers
                }
            }
            sortWith([&](int a, int b) {
                if (keys[a] != keys[b]) return keys[a] < keys[b];
                return sortColumn_ == 1 && compareText(rows_[a].port, rows_[b].port) < 0;
            });
        } else {
            const int column = sortColumn_;
            sortWith([&](int a, int b) { return compareText(cellOf(a, column), cellOf(b, column)) < 0; });
        }
    }

    position_.assign(rows_.size(), -1);
    for (int shown = 0; shown < rowCount(); ++shown) position_[order_[shown]] = shown;
    if (display_ == nullptr) return;
    display_->rowsReplaced(rowCount());
    int select = order_.empty() ? -1 : 0;
    if (keep != nullptr)
        for (int shown = 0; shown < rowCount(); ++shown)
            if (rows_[order_[shown]].id == *keep) select = shown;
    display_->select(select);
}

Text HostListState::shownCount() const {
    if (filter_.empty()) return {};
    Text shown = messages().shownHosts;
    shown.replace(shown.find("%1"), 2, withGroups(rowCount()));
    shown.replace(shown.find("%2"), 2, withGroups(totalCount()));
    return shown;
}

int HostListState::selectedRow() const {
    const int row = display_ != nullptr ? display_->selectedRow() : -1;
    return inRange(row, rowCount()) ? row : -1;
}

const HostRow* HostListState::selected() const {
    const int row = selectedRow();
    return row < 0 ? nullptr : &rows_[order_[row]];
}

std::vector<const HostRow*> HostListState::selectedHosts() const {
    std::vector<const HostRow*> hosts;
    if (display_ == nullptr) return hosts;
    for (int row : display_->selectedRows())
        if (inRange(row, rowCount())) hosts.push_back(&rowShown(row));
    return hosts;
}

std::vector<std::int32_t> HostListState::selectedIds() const {
    std::vector<std::int32_t> ids;
    for (const HostRow* host : selectedHosts()) ids.push_back(host->id);
    return ids;
}

void HostListState::setStatus(int row, const Text& status) {
    if (!inRange(row, totalCount()) || statuses_[row] == status) return;
    statuses_[row] = status;
    if (display_ != nullptr && position_[row] >= 0) display_->statusChanged(position_[row]);
}

const Text& HostListState::cellOf(int stored, int column) const {
    static const Text none;
    const HostRow& host = rows_[stored];
    switch (column) {
        case 0:
            return host.host;
        case 1:
            return host.port;
        case 2:
            return host.account;
        case 3:
            return host.abstract;
        case kStatusColumn:
            return statuses_[stored];
        default:
            return none;
    }
}

const Text& HostListState::cellText(int row, int column) const {
    static const Text none;
    return inRange(row, rowCount()) ? cellOf(order_[row], column) : none;
}

void HostListState::selectId(std::int32_t id) {
    if (display_ == nullptr) return;
    const auto found = std::ranges::find(rows_, id, &HostRow::id);
    if (found == rows_.end()) return;
    const int shown = position_[static_cast<std::size_t>(found - rows_.begin())];
    if (shown >= 0) display_->select(shown);
}

