#include "kv8m_codeplug/contact_index.h"

#include "kv8m_codeplug/addressbook_text.h"

#include <QChar>
#include <QList>
#include <algorithm>
#include <cstring>
#include <array>
#include <string>
#include <utility>

namespace kv8m {
namespace {

// Open-addressing map from a DMR ID to its position in the ID map's order.
// IDs are 24-bit, so 0xFFFFFFFF marks a free slot.
class IdTable {
public:
    void reserve(size_t n) {
        size_t cap = 16;
        while (cap < n * 2) cap <<= 1;
        if (cap > _slots.size()) rehash(cap);
    }
    // The value slot of `key`; a new key gets `fresh` and sets `inserted`.
    quint32& find_or_insert(quint32 key, quint32 fresh, bool& inserted) {
        if ((_count + 1) * 2 > _slots.size()) rehash(std::max<size_t>(16, _slots.size() * 2));
        size_t i = slot_of(key);
        while (_slots[i].key != FREE) {
            if (_slots[i].key == key) {
                inserted = false;
                return _slots[i].value;
            }
            i = (i + 1) & (_slots.size() - 1);
        }
        _slots[i] = {key, fresh};
        ++_count;
        inserted = true;
        return _slots[i].value;
    }
    const quint32* find(quint32 key) const {
        if (_slots.empty()) return nullptr;
        for (size_t i = slot_of(key);; i = (i + 1) & (_slots.size() - 1)) {
            if (_slots[i].key == key) return &_slots[i].value;
            if (_slots[i].key == FREE) return nullptr;
        }
    }

private:
    struct Slot {
        quint32 key;
        quint32 value;
    };
    static constexpr quint32 FREE = 0xFFFFFFFFu;
    size_t slot_of(quint32 key) const { return size_t((quint64(key) * 0x9E3779B97F4A7C15ull) >> (64 - _bits)); }
    void rehash(size_t cap) {
        std::vector<Slot> old = std::move(_slots);
        _slots = {};
        abook::reserve_populated(_slots, cap);
        _slots.assign(cap, Slot{FREE, 0});
        _bits = 0;
        while ((size_t(1) << _bits) < cap) ++_bits;
        for (const Slot& s : old) {
            if (s.key == FREE) continue;
            size_t i = slot_of(s.key);
            while (_slots[i].key != FREE) i = (i + 1) & (cap - 1);
            _slots[i] = s;
        }
    }
    std::vector<Slot> _slots;
    size_t _count = 0;
    int _bits = 0;
};

struct TrieNode {
    // Children in the order they were created.
    std::vector<std::pair<char32_t, std::unique_ptr<TrieNode>>> children;
    std::vector<quint32> contacts;  // positions of the entries whose text ends here

    TrieNode* child(char32_t c) const {
        for (const auto& [key, node] : children)
            if (key == c) return node.get();
        return nullptr;
    }
};

// The ID map: IDs in the order first added, each with the entry added last. While
// the IDs arrive in ascending order (a book sorted by ID, as every import leaves
// it) a lookup is a binary search; the first ID out of order brings in a table.
class IdMap {
public:
    std::vector<quint32> ids;
    std::vector<quint32> entries;

    void reserve(size_t n) {
        abook::reserve_populated(ids, n);
        abook::reserve_populated(entries, n);
    }
    void put(quint32 id, quint32 pos) {
        if (_ascending) {
            if (!ids.empty() && ids.back() == id) {
                entries.back() = pos;
                return;
            }
            if (ids.empty() || ids.back() < id) {
                ids.push_back(id);
                entries.push_back(pos);
                return;
            }
            _ascending = false;
            _table.reserve(ids.capacity());
            bool inserted = false;
            for (size_t i = 0; i < ids.size(); ++i) _table.find_or_insert(ids[i], quint32(i), inserted);
        }
        bool inserted = false;
        quint32& slot = _table.find_or_insert(id, quint32(ids.size()), inserted);
        if (inserted) {
            ids.push_back(id);
            entries.push_back(pos);
        } else {
            entries[slot] = pos;  // last added wins, the ID keeps its place
        }
    }
    // Position in `ids` of this ID, or -1.
    qsizetype find(quint32 id) const {
        if (!_ascending) {
            const quint32* slot = _table.find(id);
            return slot ? qsizetype(*slot) : -1;
        }
        const auto it = std::lower_bound(ids.begin(), ids.end(), id);
        return it != ids.end() && *it == id ? qsizetype(it - ids.begin()) : -1;
    }

private:
    bool _ascending = true;
    IdTable _table;
};

int compare_bytes(const char* a, size_t na, const char* b, size_t nb) {
    const int c = std::memcmp(a, b, std::min(na, nb));
    if (c) return c;
    return na < nb ? -1 : (na > nb ? 1 : 0);
}

quint32 hash_bytes(const char* p, size_t n) {
    quint64 h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(p[i])) * 0x100000001b3ull;
    return quint32(h ^ (h >> 32));
}

// Result collection in first-found order, each entry once (by identity).
class Collector {
public:
    explicit Collector(const std::vector<const GlobalContact*>& entries)
        : _entries(entries), _seen((entries.size() + 63) / 64, 0) {}
    void add(quint32 pos) {
        quint64& word = _seen[pos >> 6];
        const quint64 bit = quint64(1) << (pos & 63);
        if (word & bit) return;
        word |= bit;
        _out.push_back(_entries[pos]);
    }
    ContactList take() { return std::move(_out); }

private:
    const std::vector<const GlobalContact*>& _entries;
    std::vector<quint64> _seen;
    ContactList _out;
};

// Hash form: the call sign list, sorted by lower-case call sign (ties in book
// order). It is kept in partitions by the first two bytes of the key, each
// sorted at the first search that reaches it, so that a search never waits for
// the whole list to be sorted. The partitions are in key order, so a finished
// run of them is the same stretch of the one sorted list.
class CallsignIndex {
public:
    void begin(size_t entries, size_t bytes) {
        *this = {};
        abook::reserve_populated(_text, bytes + entries);
        abook::reserve_populated(_keys, entries);
        _start.assign(PARTITIONS + 1, 0);
    }
    void add(quint32 pos, const GlobalContact& c, std::string& scratch) {
        const QByteArrayView cs = c.utf8(GlobalContact::CALLSIGN);
        if (cs.isEmpty()) return;
        // Each key is stored as its length byte and its bytes (16 characters in
        // lower case stay far below 256 bytes).
        const auto offset = quint32(_text.size());
        _text.push_back('\0');
        if (c.is_ascii()) {
            for (char ch : cs) _text.push_back(ch >= 'A' && ch <= 'Z' ? char(ch + 32) : ch);
        } else {
            scratch.clear();
            abook::append_lower_utf8(cs, scratch);
            _text.append(scratch, 0, std::min<size_t>(scratch.size(), 255));
        }
        const size_t length = _text.size() - offset - 1;
        _text[offset] = char(length);
        const quint64 head = head_of(_text.data() + offset + 1, length);
        _keys.push_back({head, offset, pos});
        ++_start[size_t(head >> 48) + 1];
    }
    void finish() {
        for (size_t p = 0; p < PARTITIONS; ++p) _start[p + 1] += _start[p];
        abook::reserve_populated(_order, _keys.size());
        _order.resize(_keys.size());
        std::vector<quint32> next(_start.begin(), _start.end() - 1);
        for (quint32 k = 0; k < quint32(_keys.size()); ++k) _order[next[size_t(_keys[k].head >> 48)]++] = k;
        _sorted.assign(PARTITIONS, false);
    }

    void search(const QByteArray& prefix, Collector& out) {
        if (prefix.isEmpty() || _keys.empty()) return;
        // The partitions whose keys may start with the prefix: one for two bytes
        // or more, the 256 of the first byte for one.
        const size_t first = size_t(static_cast<unsigned char>(prefix[0])) << 8;
        size_t lo = first, hi = first + 255;
        if (prefix.size() > 1) lo = hi = first | static_cast<unsigned char>(prefix[1]);
        for (size_t p = lo; p <= hi; ++p) sort_partition(p);
        const size_t plen = size_t(prefix.size());
        auto starts = [&](quint32 k) {
            const QByteArrayView key = key_of(k);
            return size_t(key.size()) >= plen && std::memcmp(key.data(), prefix.constData(), plen) == 0;
        };
        // First key not less than the prefix; it is the first match if any matches.
        qsizetype left = qsizetype(_start[lo]), right = qsizetype(_start[hi + 1]) - 1, match = -1;
        while (left <= right) {
            const qsizetype mid = (left + right) / 2;
            const QByteArrayView key = key_of(_order[size_t(mid)]);
            if (compare_bytes(key.data(), size_t(key.size()), prefix.constData(), plen) >= 0) {
                if (starts(_order[size_t(mid)])) match = mid;
                right = mid - 1;
            } else {
                left = mid + 1;
            }
        }
        if (match < 0) return;
        for (size_t i = size_t(match); i < _start[hi + 1] && starts(_order[i]); ++i) out.add(_keys[_order[i]].entry);
    }

private:
    static constexpr size_t PARTITIONS = 65536;
    // `head` holds the first eight key bytes big-endian (zero padded), so most
    // comparisons never touch the key text; its top 16 bits name the partition.
    struct Key {
        quint64 head;
        quint32 text;  // offset of the length byte in _text
        quint32 entry;
    };
    static quint64 head_of(const char* p, size_t n) {
        quint64 h = 0;
        for (size_t i = 0; i < 8; ++i) h = (h << 8) | (i < n ? static_cast<unsigned char>(p[i]) : 0u);
        return h;
    }
    QByteArrayView key_of(quint32 k) const {
        const char* at = _text.data() + _keys[k].text;
        return QByteArrayView(at + 1, static_cast<unsigned char>(at[0]));
    }

    void sort_partition(size_t p) {
        if (_sorted[p]) return;
        _sorted[p] = true;
        std::sort(_order.begin() + _start[p], _order.begin() + _start[p + 1], [this](quint32 a, quint32 b) {
            const Key& ka = _keys[a];
            const Key& kb = _keys[b];
            if (ka.head != kb.head) return ka.head < kb.head;
            const QByteArrayView ta = key_of(a), tb = key_of(b);
            const int c = compare_bytes(ta.data(), size_t(ta.size()), tb.data(), size_t(tb.size()));
            if (c) return c < 0;
            return ka.entry < kb.entry;
        });
    }

    std::string _text;
    std::vector<Key> _keys;      // book order
    std::vector<quint32> _order;  // keys by partition; a partition once sorted in key order
    std::vector<quint32> _start;
    std::vector<bool> _sorted;
};

// Hash form: the word map, from a lower-case name word to the entries having it
// (book order, once per occurrence), the words in the order first met. Words
// are kept by their first byte; a group's words are gathered at the first search
// that starts with that byte. Within a group the first-met order is the one of
// the whole map, and only the group of a prefix's first byte can match it.
class WordIndex {
public:
    void begin(size_t entries, size_t name_bytes) {
        *this = {};
        // Room for every word: a length byte per word, lower case taking at most
        // half as many bytes again, and at most one word per two name bytes.
        abook::reserve_populated(_text, name_bytes * 2 + 16);
        abook::reserve_populated(_tokens, name_bytes / 2 + entries);
    }
    void add(quint32 pos, const GlobalContact& c, std::string& scratch) {
        const QByteArrayView name = c.utf8(GlobalContact::NAME);
        if (name.isEmpty()) return;
        // Each word is stored as its length byte and its bytes (a name of 16
        // characters keeps its words far below 256 bytes).
        if (c.is_ascii()) {
            size_t start = 0;
            for (qsizetype i = 0; i <= name.size(); ++i) {
                const auto b = i < name.size() ? static_cast<unsigned char>(name[i]) : ' ';
                if (abook::is_ascii_space(b)) {
                    if (start) {
                        _text[start - 1] = char(_text.size() - start);
                        add_token(quint32(start - 1), pos);
                        start = 0;
                    }
                    continue;
                }
                if (!start) {
                    _text.push_back('\0');
                    start = _text.size();
                }
                _text.push_back(char(b >= 'A' && b <= 'Z' ? b + 32 : b));
            }
            return;
        }
        scratch.clear();
        abook::append_lower_words(name, scratch, [&](size_t begin, size_t end) {
            const size_t length = std::min<size_t>(end - begin, 255);
            add_token(quint32(_text.size()), pos);
            _text.push_back(char(length));
            _text.append(scratch, begin, length);
        });
    }
    void finish() {
        // The tokens by group (the first byte of their word), each in book order.
        std::array<size_t, 257> start{};
        for (const Token& t : _tokens) ++start[group_of(t) + 1];
        for (size_t b = 0; b < 256; ++b) start[b + 1] += start[b];
        abook::reserve_populated(_order, _tokens.size());
        _order.resize(_tokens.size());
        std::array<size_t, 256> next{};
        std::copy_n(start.begin(), 256, next.begin());
        for (quint32 k = 0; k < quint32(_tokens.size()); ++k) _order[next[group_of(_tokens[k])]++] = k;
        for (size_t b = 0; b < 256; ++b) {
            _groups[b].first = start[b];
            _groups[b].last = start[b + 1];
        }
    }

    void search(const QByteArray& prefix, Collector& out) {
        if (prefix.isEmpty()) return;
        Group& g = _groups[static_cast<unsigned char>(prefix[0])];
        if (!g.gathered) gather(g);
        const size_t plen = size_t(prefix.size());
        for (size_t w = 0; w < g.words.size(); ++w) {
            const char* word = _text.data() + g.words[w];
            const auto len = static_cast<unsigned char>(word[0]);
            if (len < plen || std::memcmp(word + 1, prefix.constData(), plen) != 0) continue;
            for (quint32 i = g.posting_start[w]; i < g.posting_start[w + 1]; ++i) out.add(g.postings[i]);
        }
    }

private:
    struct Token {
        quint32 word;   // offset of the length byte in _text
        quint32 entry;
    };
    struct Group {
        size_t first = 0, last = 0;  // its tokens in _order, book order
        bool gathered = false;
        std::vector<quint32> words;          // distinct, first met first
        std::vector<quint32> posting_start;  // words.size() + 1 offsets into postings
        std::vector<quint32> postings;       // entries, book order per word
    };

    size_t group_of(const Token& t) const { return static_cast<unsigned char>(_text[t.word + 1]); }
    void add_token(quint32 word, quint32 pos) { _tokens.push_back({word, pos}); }

    void gather(Group& g) {
        g.gathered = true;
        std::vector<quint32> table(64, 0);  // word index + 1, 0 = free
        std::vector<quint32> word_of_token;
        word_of_token.reserve(g.last - g.first);
        std::vector<quint32> counts;
        for (size_t k = g.first; k < g.last; ++k) {
            const char* word = _text.data() + _tokens[_order[k]].word;
            const auto len = size_t(static_cast<unsigned char>(word[0]));
            if ((g.words.size() + 1) * 2 > table.size()) {
                std::vector<quint32> bigger(table.size() * 2, 0);
                for (const quint32 w : table) {
                    if (!w) continue;
                    const char* other = _text.data() + g.words[w - 1];
                    size_t j = hash_bytes(other + 1, static_cast<unsigned char>(other[0])) & (bigger.size() - 1);
                    while (bigger[j]) j = (j + 1) & (bigger.size() - 1);
                    bigger[j] = w;
                }
                table.swap(bigger);
            }
            size_t j = hash_bytes(word + 1, len) & (table.size() - 1);
            quint32 index = 0;
            for (;; j = (j + 1) & (table.size() - 1)) {
                if (!table[j]) {
                    index = quint32(g.words.size());
                    g.words.push_back(quint32(word - _text.data()));
                    counts.push_back(0);
                    table[j] = index + 1;
                    break;
                }
                const char* other = _text.data() + g.words[table[j] - 1];
                if (static_cast<unsigned char>(other[0]) == len && std::memcmp(other + 1, word + 1, len) == 0) {
                    index = table[j] - 1;
                    break;
                }
            }
            word_of_token.push_back(index);
            ++counts[index];
        }
        g.posting_start.assign(g.words.size() + 1, 0);
        for (size_t w = 0; w < g.words.size(); ++w) g.posting_start[w + 1] = g.posting_start[w] + counts[w];
        g.postings.resize(g.last - g.first);
        std::vector<quint32> fill(g.posting_start.begin(), g.posting_start.end() - 1);
        for (size_t k = 0; k < g.postings.size(); ++k)
            g.postings[fill[word_of_token[k]]++] = _tokens[_order[g.first + k]].entry;
    }

    std::string _text;
    std::vector<Token> _tokens;   // book order
    std::vector<quint32> _order;  // tokens by group
    std::array<Group, 256> _groups;
};

// Calls f(word) for each maximal run of non-white-space characters.
template <typename F>
void for_each_word(const QString& text, F&& f) {
    qsizetype start = -1;
    qsizetype i = 0;
    while (i <= text.size()) {
        char32_t c = U' ';
        qsizetype width = 1;
        if (i < text.size()) {
            c = text.at(i).unicode();
            if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
                width = 2;
            }
        }
        const bool space = abook::is_space(c);
        if (space && start >= 0) {
            f(text.mid(start, i - start));
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
        i += width;
    }
}

const quint32 POW10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

int decimal_digits(quint32 v) {
    int n = 1;
    while (n < 10 && v >= POW10[n]) ++n;
    return n;
}

}  // namespace

struct ContactIndex::Data {
    // Every entry added, in order; the structures below hold positions in it.
    std::vector<const GlobalContact*> entries;
    IdMap id_map;
    bool use_hash_index = false;

    // Trie form.
    TrieNode callsign_trie;
    TrieNode name_trie;

    // Hash form: set up at the first search after a rebuild or an add.
    bool hash_stale = true;
    CallsignIndex callsigns;
    WordIndex words;

    // One pass over the entries for both structures. The texts of a large book
    // lie near their entries but not in list order, so they are fetched a few
    // entries ahead.
    void build_hash() {
        size_t callsign_bytes = 0, name_bytes = 0;
        for (const GlobalContact* c : entries) {
            callsign_bytes += size_t(c->utf8(GlobalContact::CALLSIGN).size());
            name_bytes += size_t(c->utf8(GlobalContact::NAME).size());
        }
        callsigns.begin(entries.size(), callsign_bytes * 3 / 2);
        words.begin(entries.size(), name_bytes);
        std::string scratch;
        constexpr size_t AHEAD = 16;
        const auto n = quint32(entries.size());
        for (quint32 pos = 0; pos < n; ++pos) {
#if defined(__GNUC__)
            if (pos + AHEAD < n) __builtin_prefetch(entries[pos + AHEAD]->utf8(GlobalContact::CALLSIGN).data());
#endif
            callsigns.add(pos, *entries[pos], scratch);
            words.add(pos, *entries[pos], scratch);
        }
        callsigns.finish();
        words.finish();
        hash_stale = false;
    }

    void add_to_trie(TrieNode& root, const QString& text, quint32 pos) {
        if (text.isEmpty()) return;
        TrieNode* node = &root;
        for (uint cp : text.toUcs4()) {
            TrieNode* next = node->child(char32_t(cp));
            if (!next) {
                node->children.emplace_back(char32_t(cp), std::make_unique<TrieNode>());
                next = node->children.back().second.get();
            }
            node = next;
        }
        const GlobalContact& added = *entries[pos];
        for (quint32 other : node->contacts)
            if (entries[other] == &added || *entries[other] == added) return;
        node->contacts.push_back(pos);
    }

    void trie_add(quint32 pos) {
        const GlobalContact* c = entries[pos];
        const QByteArrayView callsign = c->utf8(GlobalContact::CALLSIGN);
        if (!callsign.isEmpty()) add_to_trie(callsign_trie, QString::fromUtf8(callsign).toLower(), pos);
        const QByteArrayView name = c->utf8(GlobalContact::NAME);
        if (!name.isEmpty())
            for_each_word(QString::fromUtf8(name).toLower(), [&](const QString& w) { add_to_trie(name_trie, w, pos); });
    }

    void search_trie(const TrieNode& root, const QString& prefix, Collector& out) const {
        if (prefix.isEmpty()) return;
        const TrieNode* node = &root;
        for (uint cp : prefix.toUcs4()) {
            node = node->child(char32_t(cp));
            if (!node) return;
        }
        // Depth first; children pushed in creation order, so the newest is visited next.
        std::vector<const TrieNode*> stack{node};
        while (!stack.empty()) {
            const TrieNode* top = stack.back();
            stack.pop_back();
            for (quint32 pos : top->contacts) out.add(pos);
            for (const auto& child : top->children) stack.push_back(child.second.get());
        }
    }
};

ContactIndex::ContactIndex() : _d(std::make_unique<Data>()) {}
ContactIndex::~ContactIndex() = default;
ContactIndex::ContactIndex(ContactIndex&& other) noexcept : _d(std::move(other._d)) {}
ContactIndex& ContactIndex::operator=(ContactIndex&& other) noexcept {
    _d = std::move(other._d);
    return *this;
}

void ContactIndex::clear() { _d = std::make_unique<Data>(); }

void ContactIndex::rebuild(const ContactList& contacts) {
    clear();
    Data& d = *_d;
    abook::reserve_populated(d.entries, contacts.size());
    d.entries.assign(contacts.begin(), contacts.end());
    d.id_map.reserve(contacts.size());
    d.use_hash_index = qsizetype(contacts.size()) > LARGE_DATASET_THRESHOLD;
    for (quint32 pos = 0; pos < quint32(contacts.size()); ++pos) d.id_map.put(d.entries[pos]->dmr_id(), pos);
    if (!d.use_hash_index)
        for (quint32 pos = 0; pos < quint32(contacts.size()); ++pos) d.trie_add(pos);
}

void ContactIndex::add_contact(const GlobalContact* contact) {
    if (!contact) return;
    if (!_d) clear();
    Data& d = *_d;
    const quint32 pos = quint32(d.entries.size());
    d.entries.push_back(contact);
    d.id_map.put(contact->dmr_id(), pos);
    if (d.use_hash_index)
        d.hash_stale = true;  // the call sign list and word map are redone at the next search
    else
        d.trie_add(pos);
}

const GlobalContact* ContactIndex::get_by_id(qint64 dmr_id) const {
    if (!_d || dmr_id < 0 || dmr_id > GlobalContact::MAX_DMR_ID) return nullptr;
    const qsizetype slot = _d->id_map.find(quint32(dmr_id));
    return slot >= 0 ? _d->entries[_d->id_map.entries[size_t(slot)]] : nullptr;
}

bool ContactIndex::use_hash_index() const { return _d && _d->use_hash_index; }
qsizetype ContactIndex::size() const { return _d ? qsizetype(_d->entries.size()) : 0; }

ContactList ContactIndex::search(const QString& query) {
    if (query.isEmpty() || !_d) return {};
    Data& d = *_d;
    if (d.use_hash_index && d.hash_stale) d.build_hash();
    Collector out(d.entries);

    // An ID query is the text as typed made of decimal digits only. Its value finds
    // the exact ID ("007" finds 7); the digits as written find ID prefixes.
    bool digits = true;
    bool ascii = true;
    quint64 value = 0;
    for (uint cp : query.toUcs4()) {
        if (!QChar::isDigit(char32_t(cp))) {
            digits = false;
            break;
        }
        if (cp >= 0x80) ascii = false;
        value = std::min<quint64>(value * 10 + quint64(QChar::digitValue(char32_t(cp))), quint64(1) << 40);
    }
    if (digits) {
        const IdMap& ids = d.id_map;
        if (value <= quint64(GlobalContact::MAX_DMR_ID)) {
            const qsizetype slot = ids.find(quint32(value));
            if (slot >= 0) out.add(ids.entries[size_t(slot)]);
        }
        // IDs are written without leading zeros and have at most 8 digits.
        const int length = int(query.size());
        const bool leading_zero = length > 1 && query.at(0) == QLatin1Char('0');
        if (ascii && !leading_zero && length <= 8) {
            for (size_t i = 0; i < ids.ids.size(); ++i) {
                const quint32 id = ids.ids[i];
                const int n = decimal_digits(id);
                if (n >= length && id / POW10[n - length] == value) out.add(ids.entries[i]);
            }
        }
    }

    const QString q = abook::trimmed(query.toLower());
    if (d.use_hash_index) {
        const QByteArray prefix = q.toUtf8();
        d.callsigns.search(prefix, out);
        d.words.search(prefix, out);
    } else {
        d.search_trie(d.callsign_trie, q, out);
        d.search_trie(d.name_trie, q, out);
    }
    return out.take();
}

}  // namespace kv8m
