// Index pages (type 0x03 intermediate, 0x04 leaf).
//
// Header: 0x02 free space (bytes of the entry area not used), 0x04 tdef page of the table,
// 0x0C previous and 0x10 next page at the same level, 0x14 tail child (intermediate pages),
// 0x18 length of the prefix the entries share, 0x1A the page's level, 0x1B a bitmap whose bit n
// marks an entry ending at 0x1E0 + n, and the entries from 0x1E0. The first entry is whole; the
// others leave out the shared prefix.
//
// A leaf entry is key + 3-byte big-endian data page + slot; an intermediate entry adds a
// big-endian child page and carries the last (largest) entry of that child's subtree. An
// intermediate page with two or more children keeps its last child out of the entries and in
// the tail field instead, so appending at the end of an index only touches the pages on the path
// of tails down to the last leaf. Leaves are linked end to end in index order.
//
// The root stays on its page for the life of the index: when it overflows, its content moves to
// a new page below it and that page is split, so the tdef never needs a new root number.
#include "Index.h"

#include <algorithm>
#include <set>

#include "Allocator.h"
#include "Format.h"
#include "IndexKey.h"

namespace jet {

namespace {

using namespace format;

constexpr std::uint32_t kEntryArea = kPageSize - kIndexFirstEntry;            // 3616 bytes
constexpr std::uint32_t kBitmapBytes = kIndexFirstEntry - kIndexEntryBitmap;  // 453 bytes
// 0 on every leaf seen and 1 on the one intermediate page seen (just above its leaves): taken to
// be the page's height, so pages keep the value of their level and a new root gets one more.
constexpr std::uint32_t kLevelByte = 0x1A;
constexpr int kMaxDepth = 24;
// Big keys make pages that split into halves that still do not fit; Access itself keeps keys
// far below this.
constexpr std::size_t kMaxKeySize = 800;

struct NodeEntry {
    Bytes key;
    std::uint32_t row = 0;    // raw row pointer: page << 8 | slot
    std::uint32_t child = 0;  // intermediate pages only
};

int compareKeyRow(const Bytes& ak, std::uint32_t ar, const Bytes& bk, std::uint32_t br) {
    auto c = std::lexicographical_compare_three_way(ak.begin(), ak.end(), bk.begin(), bk.end());
    if (c != 0) return c < 0 ? -1 : 1;
    return ar < br ? -1 : (ar > br ? 1 : 0);
}

struct Node {
    std::uint32_t page = 0;
    bool leaf = true;
    std::uint32_t tdefPage = 0;
    std::uint32_t unknown8 = 0;
    std::uint8_t level = 0;
    std::uint32_t prev = 0;
    std::uint32_t next = 0;
    std::uint32_t tail = 0;
    std::uint16_t storedFree = 0;
    std::uint16_t storedPrefix = 0;
    std::vector<NodeEntry> entries;
    bool dirty = false;  // changed since read: needs writing

    std::size_t trailer() const { return leaf ? 4 : 8; }
    std::size_t entrySize(const NodeEntry& e) const { return e.key.size() + trailer(); }
    bool empty() const { return entries.empty() && (leaf || tail == 0); }
};

std::size_t sharedPrefix(const Node& n) {
    if (n.entries.size() < 2) return 0;
    // Sorted keys share what the first and last share; checking every key keeps a page that is
    // somehow out of order from being written wrongly.
    const Bytes& first = n.entries.front().key;
    std::size_t len = first.size();
    for (const NodeEntry& e : n.entries) {
        std::size_t i = 0, max = std::min(len, e.key.size());
        while (i < max && first[i] == e.key[i]) ++i;
        len = i;
    }
    return len;
}

std::size_t usedBytes(const Node& n) {
    std::size_t total = 0;
    for (const NodeEntry& e : n.entries) total += n.entrySize(e);
    if (n.entries.size() > 1) total -= (n.entries.size() - 1) * sharedPrefix(n);
    return total;
}

bool fits(const Node& n) { return usedBytes(n) <= kEntryArea; }

Error damaged(std::uint32_t page, const std::string& what) {
    return makeError(Errc::Damaged, "index page " + std::to_string(page) + ": " + what);
}

Result<Node> decodeNode(const Page& p, std::uint32_t page) {
    Node n;
    n.page = page;
    if (p[0] != kPageIndexLeaf && p[0] != kPageIndexNode) return damaged(page, "not an index page");
    n.leaf = p[0] == kPageIndexLeaf;
    n.storedFree = get16(&p[2]);
    n.tdefPage = get32(&p[4]);
    n.unknown8 = get32(&p[8]);
    n.prev = get32(&p[kIndexPrevPage]);
    n.next = get32(&p[kIndexNextPage]);
    n.tail = get32(&p[kIndexTailPage]);
    n.storedPrefix = get16(&p[kIndexPrefixLength]);
    n.level = p[kLevelByte];
    if (n.leaf) n.tail = 0;  // meaningless on leaves
    // Entries after the first are the first entry's leading bytes (the shared prefix) followed
    // by their own bytes; read them through that view rather than copying each one twice.
    const std::uint8_t* firstEntry = &p[kIndexFirstEntry];
    std::size_t start = 0;
    n.entries.reserve(64);
    for (std::uint32_t bit = 0; bit < kBitmapBytes * 8; ++bit) {
        if (p[kIndexEntryBitmap + bit / 8] == 0) {
            bit |= 7;  // skip the rest of an empty bitmap byte
            continue;
        }
        if (!(p[kIndexEntryBitmap + bit / 8] & (1u << (bit % 8)))) continue;
        if (bit > kEntryArea || bit <= start) return damaged(page, "entry end out of range");
        const std::uint8_t* raw = &p[kIndexFirstEntry + start];
        std::size_t len = bit - start;
        std::size_t shared = 0;
        if (n.entries.empty()) {
            if (n.storedPrefix > len) return damaged(page, "shared prefix longer than the first entry");
        } else {
            shared = n.storedPrefix;
        }
        std::size_t full = shared + len;
        if (full <= n.trailer()) return damaged(page, "entry too short");
        auto at = [&](std::size_t i) { return i < shared ? firstEntry[i] : raw[i - shared]; };
        NodeEntry e;
        std::size_t keyLen = full - n.trailer();
        e.key.resize(keyLen);
        std::size_t fromShared = std::min(shared, keyLen);
        std::copy(firstEntry, firstEntry + fromShared, e.key.begin());
        std::copy(raw, raw + (keyLen - fromShared), e.key.begin() + long(fromShared));
        e.row = (std::uint32_t(at(keyLen)) << 24 | std::uint32_t(at(keyLen + 1)) << 16 |
                 std::uint32_t(at(keyLen + 2)) << 8 | at(keyLen + 3));
        if (!n.leaf)
            e.child = std::uint32_t(at(keyLen + 4)) << 24 | std::uint32_t(at(keyLen + 5)) << 16 |
                      std::uint32_t(at(keyLen + 6)) << 8 | at(keyLen + 7);
        if (!n.entries.empty() && compareKeyRow(n.entries.back().key, n.entries.back().row, e.key, e.row) >= 0)
            return damaged(page, "entries out of order");
        n.entries.push_back(std::move(e));
        start = bit;
    }
    return n;
}

void encodeNode(const Node& n, std::uint8_t* p) {
    std::fill(p, p + kPageSize, 0);
    p[0] = n.leaf ? kPageIndexLeaf : kPageIndexNode;
    p[1] = 0x01;
    put32(p + 4, n.tdefPage);
    put32(p + 8, n.unknown8);
    put32(p + kIndexPrevPage, n.prev);
    put32(p + kIndexNextPage, n.next);
    put32(p + kIndexTailPage, n.leaf ? 0 : n.tail);
    std::size_t prefix = sharedPrefix(n);
    put16(p + kIndexPrefixLength, std::uint16_t(prefix));
    p[kLevelByte] = n.level;
    std::size_t at = 0;
    bool firstEntry = true;
    for (const NodeEntry& e : n.entries) {
        std::size_t skip = firstEntry ? 0 : prefix;
        std::uint8_t* out = p + kIndexFirstEntry + at;
        std::copy(e.key.begin() + skip, e.key.end(), out);
        out += e.key.size() - skip;
        putBe24(out, e.row >> 8);
        out[3] = std::uint8_t(e.row);
        if (!n.leaf) putBe32(out + 4, e.child);
        at += n.entrySize(e) - skip;
        p[kIndexEntryBitmap + at / 8] |= std::uint8_t(1u << (at % 8));
        firstEntry = false;
    }
    put16(p + 2, std::uint16_t(kEntryArea - at));
}

Result<Node> readNode(Pager& pager, std::uint32_t page) {
    if (page == 0 || page >= pager.pageCount())
        return makeError(Errc::Damaged, "index page " + std::to_string(page) + " is outside the file");
    JET_ASSIGN(const Page* p, pager.read(page));
    return decodeNode(*p, page);
}

Result<void> writeNode(Pager& pager, const Node& n) {
    JET_ASSIGN(std::uint8_t * p, pager.modify(n.page));
    encodeNode(n, p);
    return {};
}

Result<void> setLink(Pager& pager, std::uint32_t page, std::uint32_t offset, std::uint32_t value) {
    if (page == 0) return {};
    if (page >= pager.pageCount()) return makeError(Errc::Damaged, "index link to a page outside the file");
    JET_ASSIGN(std::uint8_t * p, pager.modify(page));
    if (p[0] != kPageIndexLeaf && p[0] != kPageIndexNode)
        return makeError(Errc::Damaged, "index link to a page that is not an index page");
    put32(p + offset, value);
    return {};
}

// The largest entry under `page`: down the tails (or last entries) to the last leaf.
Result<NodeEntry> subtreeMax(Pager& pager, std::uint32_t page) {
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        JET_ASSIGN(Node n, readNode(pager, page));
        if (n.leaf) {
            if (n.entries.empty()) return damaged(page, "empty leaf below an intermediate page");
            return n.entries.back();
        }
        if (n.tail != 0)
            page = n.tail;
        else if (!n.entries.empty())
            page = n.entries.back().child;
        else
            return damaged(page, "empty intermediate page");
    }
    return makeError(Errc::Damaged, "index deeper than any real one");
}

// One step of the way from the root to a leaf: the page, and which child was taken (an entry
// number, or -1 for the tail).
struct Step {
    Node node;
    int child = -1;
};

Result<std::vector<Step>> descend(Pager& pager, std::uint32_t root, const Bytes& key, std::uint32_t row) {
    std::vector<Step> path;
    std::set<std::uint32_t> seen;
    std::uint32_t page = root;
    while (true) {
        if (path.size() > std::size_t(kMaxDepth) || !seen.insert(page).second)
            return makeError(Errc::Damaged, "index pages form a loop");
        JET_ASSIGN(Node n, readNode(pager, page));
        if (n.leaf) {
            path.push_back({std::move(n), -1});
            return path;
        }
        int child = -1;
        for (std::size_t i = 0; i < n.entries.size(); ++i) {
            if (compareKeyRow(n.entries[i].key, n.entries[i].row, key, row) >= 0) {
                child = int(i);
                break;
            }
        }
        std::uint32_t next;
        if (child >= 0)
            next = n.entries[std::size_t(child)].child;
        else if (n.tail != 0)
            next = n.tail;
        else if (!n.entries.empty()) {
            child = int(n.entries.size() - 1);
            next = n.entries.back().child;
        } else
            return damaged(page, "intermediate page without children");
        path.push_back({std::move(n), child});
        page = next;
    }
}

// What a page tells its parent after a change.
struct Change {
    bool maxChanged = false;
    NodeEntry newMax;  // key and row; meaningful when maxChanged
    bool removed = false;
    bool split = false;
    NodeEntry head;  // the new page in front of this one: its max and page number
};

// Two or more children: the last one becomes the tail. One child: it stays an entry.
Result<void> normalizeTail(Pager& pager, Node& n) {
    if (n.leaf) return {};
    if (n.tail == 0 && n.entries.size() >= 2) {
        n.tail = n.entries.back().child;
        n.entries.pop_back();
        n.dirty = true;
    } else if (n.tail != 0 && n.entries.empty()) {
        JET_ASSIGN(NodeEntry max, subtreeMax(pager, n.tail));
        max.child = n.tail;
        n.entries.push_back(std::move(max));
        n.tail = 0;
        n.dirty = true;
    }
    return {};
}

// Where to cut an overfull page: entries [0, cut) move to a new page in front of it.
Result<std::size_t> chooseCut(const Node& n, bool appending) {
    auto fitsRange = [&](std::size_t from, std::size_t to) {
        Node part;
        part.leaf = n.leaf;
        part.entries.assign(n.entries.begin() + long(from), n.entries.begin() + long(to));
        return fits(part);
    };
    std::size_t count = n.entries.size();
    if (count < 2) return damaged(n.page, "single entry larger than a page");
    // Ascending appends leave full pages behind them.
    if (appending && fitsRange(0, count - 1)) return count - 1;
    std::size_t half = usedBytes(n) / 2, acc = 0, cut = 1;
    for (std::size_t i = 0; i < count - 1; ++i) {
        acc += n.entrySize(n.entries[i]);
        cut = i + 1;
        if (acc >= half) break;
    }
    if (fitsRange(0, cut) && fitsRange(cut, count)) return cut;
    for (std::size_t c = 1; c < count; ++c)
        if (fitsRange(0, c) && fitsRange(c, count)) return c;
    return damaged(n.page, "entries cannot be split over two pages");
}

// Moves entries [0, cut) of `n` to a new page linked in front of it; returns the new page's
// max entry and number.
Result<NodeEntry> splitOff(Pager& pager, RealIndex& index, Node& n, std::size_t cut) {
    JET_ASSIGN(std::uint32_t page, allocatePage(pager, index.usageMap));
    Node head;
    head.page = page;
    head.leaf = n.leaf;
    head.tdefPage = n.tdefPage;
    head.level = n.level;
    head.entries.assign(std::make_move_iterator(n.entries.begin()),
                        std::make_move_iterator(n.entries.begin() + long(cut)));
    n.entries.erase(n.entries.begin(), n.entries.begin() + long(cut));
    NodeEntry headMax = head.entries.back();
    headMax.child = page;
    JET_TRY(normalizeTail(pager, head));
    JET_TRY(normalizeTail(pager, n));
    head.prev = n.prev;
    head.next = n.page;
    JET_TRY(setLink(pager, n.prev, kIndexNextPage, page));
    n.prev = page;
    JET_TRY(writeNode(pager, head));
    return headMax;
}

// Applies a change reported by the child at `slot` (-1 = tail) to its parent `n`, and returns
// what `n` itself tells its own parent.
Result<Change> applyChildChange(Pager& pager, Node& n, int slot, const Change& down) {
    Change up;
    // A new max below the tail changes nothing stored here; everything else does.
    if (down.removed || down.split || slot >= 0) n.dirty = true;
    if (down.removed) {
        if (slot < 0) {
            n.tail = 0;
            up.maxChanged = true;
        } else {
            up.maxChanged = n.tail == 0 && std::size_t(slot) == n.entries.size() - 1;
            n.entries.erase(n.entries.begin() + slot);
        }
        if (up.maxChanged && !n.entries.empty())
            up.newMax = n.entries.back();
        else
            up.maxChanged = up.maxChanged && !n.entries.empty();
    } else {
        if (down.maxChanged) {
            if (slot < 0) {
                up.maxChanged = true;
                up.newMax = down.newMax;
            } else {
                NodeEntry& e = n.entries[std::size_t(slot)];
                e.key = down.newMax.key;
                e.row = down.newMax.row;
                if (n.tail == 0 && std::size_t(slot) == n.entries.size() - 1) {
                    up.maxChanged = true;
                    up.newMax = e;
                }
            }
        }
        if (down.split) {
            std::size_t at = slot < 0 ? n.entries.size() : std::size_t(slot);
            n.entries.insert(n.entries.begin() + long(at), down.head);
        }
    }
    JET_TRY(normalizeTail(pager, n));
    return up;
}

Result<void> removePage(Pager& pager, RealIndex& index, Node& n) {
    JET_TRY(setLink(pager, n.prev, kIndexNextPage, n.next));
    JET_TRY(setLink(pager, n.next, kIndexPrevPage, n.prev));
    if (index.usageMap != 0) JET_TRY(removePageFromUsageMap(pager, index.usageMap, n.page));
    return {};
}

// Writes the changed leaf at the end of `path` and carries the consequences up to the root.
Result<void> settle(Pager& pager, RealIndex& index, std::vector<Step>& path, Change change, bool appending) {
    for (std::size_t level = path.size(); level-- > 0;) {
        Node& n = path[level].node;
        bool isRoot = level == 0;
        if (level + 1 < path.size()) {
            JET_ASSIGN(change, applyChildChange(pager, n, path[level].child, change));
        }
        if (n.empty()) {
            if (isRoot) {
                n.leaf = true;
                n.tail = 0;
                n.level = 0;
                return writeNode(pager, n);
            }
            JET_TRY(removePage(pager, index, n));
            change = Change{};
            change.removed = true;
            continue;
        }
        if (!fits(n)) {
            JET_ASSIGN(std::size_t cut, chooseCut(n, appending && n.next == 0));
            if (isRoot) {
                // The root keeps its page: its content moves one level down and is split there.
                JET_ASSIGN(std::uint32_t below, allocatePage(pager, index.usageMap));
                Node moved = n;
                moved.page = below;
                moved.prev = moved.next = 0;
                JET_ASSIGN(NodeEntry headMax, splitOff(pager, index, moved, cut));
                JET_TRY(writeNode(pager, moved));
                n.leaf = false;
                n.level = std::uint8_t(std::min(moved.level + 1, 255));
                n.entries = {headMax};
                n.tail = below;
                return writeNode(pager, n);
            }
            JET_ASSIGN(NodeEntry headMax, splitOff(pager, index, n, cut));
            n.dirty = true;
            change.split = true;
            change.head = headMax;
        }
        if (n.dirty) JET_TRY(writeNode(pager, n));
        if (!change.maxChanged && !change.split) return {};
    }
    return {};
}

Result<void> patchKeyCount(Pager& pager, TableDef& def, RealIndex& index, std::uint32_t count) {
    std::uint32_t at = index.counterOffset + 4;
    if (at + 4 > def.raw.size()) return makeError(Errc::Damaged, "index counter outside the definition");
    index.keyCount = count;
    put32(&def.raw[at], count);
    // The counter never straddles pages in practice, but do it byte by byte to be safe.
    for (std::uint32_t i = 0; i < 4; ++i) {
        PageOffset where = locateInTdef(def, at + i);
        JET_ASSIGN(std::uint8_t * p, pager.modify(where.page));
        p[where.offset] = def.raw[at + i];
    }
    for (RealIndex& other : def.realIndexes)
        if (other.counterOffset == index.counterOffset) other.keyCount = count;
    return {};
}

// Keys of the entries just before and after position `pos` of the leaf, looking into the
// neighbouring leaves when `pos` is at an edge.
struct Neighbours {
    bool hasBefore = false, hasAfter = false;
    Bytes before, after;
};

Result<Neighbours> neighbours(Pager& pager, const Node& leaf, std::size_t pos, std::size_t skip) {
    Neighbours nb;
    if (pos > 0) {
        nb.hasBefore = true;
        nb.before = leaf.entries[pos - 1].key;
    } else if (leaf.prev != 0) {
        JET_ASSIGN(Node prev, readNode(pager, leaf.prev));
        if (!prev.entries.empty()) {
            nb.hasBefore = true;
            nb.before = prev.entries.back().key;
        }
    }
    std::size_t after = pos + skip;
    if (after < leaf.entries.size()) {
        nb.hasAfter = true;
        nb.after = leaf.entries[after].key;
    } else if (leaf.next != 0) {
        JET_ASSIGN(Node next, readNode(pager, leaf.next));
        if (!next.entries.empty()) {
            nb.hasAfter = true;
            nb.after = next.entries.front().key;
        }
    }
    return nb;
}

bool sameKey(const Neighbours& nb, const Bytes& key) {
    return (nb.hasBefore && nb.before == key) || (nb.hasAfter && nb.after == key);
}

}  // namespace

std::strong_ordering compareEntries(const IndexEntry& a, const IndexEntry& b) {
    int c = compareKeyRow(a.key, a.row.raw(), b.key, b.row.raw());
    return c < 0 ? std::strong_ordering::less : (c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
}

Result<std::vector<IndexEntry>> readIndexEntries(Pager& pager, const RealIndex& index) {
    std::vector<IndexEntry> out;
    std::set<std::uint32_t> seen;
    struct Frame {
        std::uint32_t page;
        int depth;
    };
    std::vector<Frame> stack{{index.rootPage, 0}};
    while (!stack.empty()) {
        Frame f = stack.back();
        stack.pop_back();
        if (f.depth > kMaxDepth) return makeError(Errc::Damaged, "index deeper than any real one");
        if (!seen.insert(f.page).second) return damaged(f.page, "reached twice (the index pages form a loop)");
        JET_ASSIGN(Node n, readNode(pager, f.page));
        if (n.leaf) {
            for (NodeEntry& e : n.entries) {
                IndexEntry entry{std::move(e.key), RowPointer::fromRaw(e.row)};
                if (!out.empty() && compareEntries(out.back(), entry) >= 0)
                    return damaged(f.page, "entries out of order");
                out.push_back(std::move(entry));
            }
            continue;
        }
        // Children go on the stack last-first so that they come off in order.
        if (n.tail != 0) stack.push_back({n.tail, f.depth + 1});
        for (std::size_t i = n.entries.size(); i-- > 0;) stack.push_back({n.entries[i].child, f.depth + 1});
    }
    return out;
}

namespace {
std::size_t storedUsedBytes(const Node& n) {
    std::size_t total = 0;
    for (const NodeEntry& e : n.entries) total += n.entrySize(e);
    if (n.entries.size() > 1) total -= (n.entries.size() - 1) * n.storedPrefix;
    return total;
}

// Depth first, children in order; every page is decoded once.
struct ShapeWalk {
    Pager& pager;
    std::vector<IndexEntry>* entries;
    IndexShape shape;
    std::set<std::uint32_t> seen;
    struct Linked {
        std::uint32_t page, prev, next;
    };
    std::vector<std::vector<Linked>> levels;  // the pages of each depth in tree order
    int leafDepth = -1;
    bool haveLast = false;
    NodeEntry last;  // the last entry of the leaves walked so far

    // Returns the subtree's largest entry.
    Result<NodeEntry> walk(std::uint32_t page, int depth) {
        if (depth > kMaxDepth) return makeError(Errc::Damaged, "index deeper than any real one");
        if (!seen.insert(page).second) return damaged(page, "reached twice (the index pages form a loop)");
        JET_ASSIGN(Node n, readNode(pager, page));
        if (n.storedFree != kEntryArea - storedUsedBytes(n)) return damaged(page, "free space field is wrong");
        if (levels.size() <= std::size_t(depth)) levels.resize(std::size_t(depth) + 1);
        levels[std::size_t(depth)].push_back({page, n.prev, n.next});
        if (n.leaf) {
            ++shape.leafPages;
            if (leafDepth < 0)
                leafDepth = depth;
            else if (leafDepth != depth)
                return damaged(page, "leaves at different depths");
            shape.depth = depth + 1;
            if (n.entries.empty()) {
                if (depth > 0) return damaged(page, "empty leaf below the root");
                return NodeEntry{};
            }
            // Entries within a page were found in order when it was decoded.
            if (haveLast && compareKeyRow(last.key, last.row, n.entries.front().key, n.entries.front().row) >= 0)
                return damaged(page, "entries out of order");
            shape.entries += n.entries.size();
            last = n.entries.back();
            haveLast = true;
            if (entries)
                for (NodeEntry& e : n.entries) entries->push_back({std::move(e.key), RowPointer::fromRaw(e.row)});
            return last;
        }
        ++shape.intermediatePages;
        if (n.entries.empty()) return damaged(page, "intermediate page without entries");
        if (n.tail == 0 && n.entries.size() > 1) return damaged(page, "several children and no tail");
        NodeEntry max;
        for (const NodeEntry& e : n.entries) {
            JET_ASSIGN(max, walk(e.child, depth + 1));
            if (max.key != e.key || max.row != e.row)
                return damaged(page, "entry for child " + std::to_string(e.child) + " is not its last entry");
        }
        if (n.tail != 0) {
            JET_ASSIGN(max, walk(n.tail, depth + 1));
        }
        return max;
    }
};
}  // namespace

Result<IndexShape> inspectIndex(Pager& pager, const RealIndex& index, std::vector<IndexEntry>* entries) {
    ShapeWalk walker{pager, entries};
    JET_TRY(walker.walk(index.rootPage, 0));
    // Each level's pages are linked end to end in tree order, the root alone on its level.
    for (const auto& level : walker.levels)
        for (std::size_t i = 0; i < level.size(); ++i) {
            const std::uint32_t wantPrev = i > 0 ? level[i - 1].page : 0;
            const std::uint32_t wantNext = i + 1 < level.size() ? level[i + 1].page : 0;
            if (level[i].prev != wantPrev || level[i].next != wantNext)
                return damaged(level[i].page, "links to the pages beside it disagree with the tree");
        }
    return walker.shape;
}

Result<std::vector<IndexEntry>> findIndexEntries(Pager& pager, const RealIndex& index, const Bytes& key) {
    std::vector<IndexEntry> found;
    JET_ASSIGN(std::vector<Step> path, descend(pager, index.rootPage, key, 0));
    Node leaf = std::move(path.back().node);
    std::set<std::uint32_t> seen{leaf.page};
    while (true) {
        for (NodeEntry& e : leaf.entries) {
            int c = compareKeyRow(e.key, 0, key, 0);
            if (c < 0) continue;
            if (c > 0) return found;
            found.push_back({std::move(e.key), RowPointer::fromRaw(e.row)});
        }
        // Equal keys may go on over the next leaf.
        if (leaf.next == 0) return found;
        if (!seen.insert(leaf.next).second) return damaged(leaf.next, "leaf chain forms a loop");
        JET_ASSIGN(leaf, readNode(pager, leaf.next));
        if (!leaf.leaf) return damaged(leaf.page, "leaf chain reaches an intermediate page");
    }
}

Result<std::optional<IndexEntry>> lastIndexEntry(Pager& pager, const RealIndex& index) {
    JET_ASSIGN(Node root, readNode(pager, index.rootPage));
    if (root.leaf && root.entries.empty()) return std::optional<IndexEntry>();
    JET_ASSIGN(NodeEntry last, subtreeMax(pager, index.rootPage));
    return std::optional<IndexEntry>(IndexEntry{std::move(last.key), RowPointer::fromRaw(last.row)});
}

Result<void> insertIndexEntry(Pager& pager, TableDef& def, RealIndex& index, const IndexEntry& entry) {
    if (entry.key.empty() || entry.key.size() > kMaxKeySize)
        return makeError(Errc::WriteRefused, "index key of " + std::to_string(entry.key.size()) + " bytes");
    std::uint32_t row = entry.row.raw();
    JET_ASSIGN(std::vector<Step> path, descend(pager, index.rootPage, entry.key, row));
    Node& leaf = path.back().node;
    auto it = std::find_if(leaf.entries.begin(), leaf.entries.end(),
                           [&](const NodeEntry& e) { return compareKeyRow(e.key, e.row, entry.key, row) >= 0; });
    if (it != leaf.entries.end() && it->key == entry.key && it->row == row)
        return makeError(Errc::BadValue, "the index already holds this entry");
    std::size_t pos = std::size_t(it - leaf.entries.begin());
    JET_ASSIGN(Neighbours nb, neighbours(pager, leaf, pos, 0));
    bool repeated = sameKey(nb, entry.key);
    if (repeated && index.unique() && !isNullKey(index, entry.key))
        return makeError(Errc::BadValue, "a unique index already holds this key");
    leaf.entries.insert(leaf.entries.begin() + long(pos), NodeEntry{entry.key, row, 0});
    leaf.dirty = true;
    Change change;
    bool atEnd = pos + 1 == leaf.entries.size();
    if (atEnd) {
        change.maxChanged = true;
        change.newMax = leaf.entries.back();
    }
    JET_TRY(settle(pager, index, path, change, atEnd));
    if (!repeated) JET_TRY(patchKeyCount(pager, def, index, index.keyCount + 1));
    return {};
}

Result<void> deleteIndexEntry(Pager& pager, TableDef& def, RealIndex& index, const IndexEntry& entry) {
    std::uint32_t row = entry.row.raw();
    JET_ASSIGN(std::vector<Step> path, descend(pager, index.rootPage, entry.key, row));
    Node& leaf = path.back().node;
    auto it = std::find_if(leaf.entries.begin(), leaf.entries.end(),
                           [&](const NodeEntry& e) { return e.key == entry.key && e.row == row; });
    if (it == leaf.entries.end()) return makeError(Errc::NoSuchRow, "the index holds no such entry");
    std::size_t pos = std::size_t(it - leaf.entries.begin());
    JET_ASSIGN(Neighbours nb, neighbours(pager, leaf, pos, 1));
    bool repeated = sameKey(nb, entry.key);
    bool wasLast = pos + 1 == leaf.entries.size();
    leaf.entries.erase(it);
    leaf.dirty = true;
    Change change;
    if (wasLast && !leaf.entries.empty()) {
        change.maxChanged = true;
        change.newMax = leaf.entries.back();
    }
    JET_TRY(settle(pager, index, path, change, false));
    if (!repeated && index.keyCount > 0) JET_TRY(patchKeyCount(pager, def, index, index.keyCount - 1));
    return {};
}

Page emptyIndexLeaf(std::uint32_t tdefPage) {
    Node n;
    n.tdefPage = tdefPage;
    Page page;
    encodeNode(n, page.data());
    return page;
}

// Every key of a row, made before any index changes, so a key we cannot make changes nothing.
namespace {
Result<std::vector<Bytes>> rowKeys(const TableDef& def, const std::vector<Value>& row) {
    std::vector<Bytes> keys;
    for (const RealIndex& index : def.realIndexes) {
        JET_ASSIGN(Bytes key, encodeIndexKey(def, index, row));
        keys.push_back(std::move(key));
    }
    return keys;
}
}  // namespace

Result<void> addRowToIndexes(Pager& pager, TableDef& def, const std::vector<Value>& row, RowPointer where) {
    JET_ASSIGN(std::vector<Bytes> keys, rowKeys(def, row));
    for (std::size_t i = 0; i < def.realIndexes.size(); ++i) {
        RealIndex& index = def.realIndexes[i];
        if (index.ignoreNulls() && allKeyColumnsNull(def, index, row)) continue;
        JET_TRY(insertIndexEntry(pager, def, index, IndexEntry{keys[i], where}));
    }
    return {};
}

}  // namespace jet
