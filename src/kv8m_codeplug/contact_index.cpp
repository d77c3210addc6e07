#include "kv8m_codeplug/contact_index.h"

#include "kv8m_codeplug/addressbook_text.h"

#include <QChar>
#include <QList>
#include <algorithm>
#include <cstring>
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

// Hash form: one element of the sorted call sign list. `head` holds the first
// eight key bytes big-endian (zero padded) so that most comparisons never touch
// the key text.
struct CallsignKey {
    quint64 head;
    quint32 offset;
    quint32 length;
    quint32 entry;
};

struct WordRef {
    quint32 offset;
    quint32 length;
};

quint64 head_of(const char* p, size_t n) {
    quint64 h = 0;
    for (size_t i = 0; i < 8; ++i) h = (h << 8) | (i < n ? static_cast<unsigned char>(p[i]) : 0u);
    return h;
}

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

}  // namespace

struct ContactIndex::Data {
    // Every entry added, in order; the structures below hold positions in it.
    std::vector<const GlobalContact*> entries;

    // ID map: IDs in order of first insertion, each with the entry added last.
    std::vector<quint32> map_ids;
    std::vector<quint32> map_entries;
    IdTable id_lookup;

    bool use_hash_index = false;

    // Trie form.
    TrieNode callsign_trie;
    TrieNode name_trie;

    // Hash form.
    bool hash_stale = false;
    std::vector<char> callsign_text;
    std::vector<CallsignKey> callsign_list;
    std::vector<char> word_text;
    std::vector<WordRef> words;           // in the order first met
    std::vector<quint32> posting_start;   // words.size() + 1 offsets into postings
    std::vector<quint32> postings;        // entry positions, book order per word

    void put_id(quint32 pos) {
        bool inserted = false;
        quint32& slot = id_lookup.find_or_insert(entries[pos]->dmr_id(), quint32(map_ids.size()), inserted);
        if (inserted) {
            map_ids.push_back(entries[pos]->dmr_id());
            map_entries.push_back(pos);
        } else {
            map_entries[slot] = pos;  // last added wins, the ID keeps its place
        }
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

    void build_hash();
    void search_trie(const TrieNode& root, const QString& prefix, Collector& out) const;
    void search_hash_callsign(const QByteArray& prefix, Collector& out) const;
    void search_hash_name(const QByteArray& prefix, Collector& out) const;
};

void ContactIndex::Data::build_hash() {
    hash_stale = false;
    const size_t n = entries.size();

    // Call sign list, sorted by lower-case call sign; equal keys keep list order.
    callsign_text.clear();
    callsign_list.clear();
    size_t callsign_bytes = 0;
    for (const GlobalContact* c : entries) callsign_bytes += size_t(c->utf8(GlobalContact::CALLSIGN).size());
    abook::reserve_populated(callsign_text, callsign_bytes + callsign_bytes / 8);
    abook::reserve_populated(callsign_list, n);
    for (size_t pos = 0; pos < n; ++pos) {
        const QByteArrayView cs = entries[pos]->utf8(GlobalContact::CALLSIGN);
        if (cs.isEmpty()) continue;
        const size_t offset = callsign_text.size();
        if (entries[pos]->is_ascii()) {
            for (char c : cs) callsign_text.push_back(c >= 'A' && c <= 'Z' ? char(c + 32) : c);
        } else {
            const QByteArray lower = abook::lower_utf8(cs);
            callsign_text.insert(callsign_text.end(), lower.begin(), lower.end());
        }
        const size_t length = callsign_text.size() - offset;
        callsign_list.push_back({0, quint32(offset), quint32(length), quint32(pos)});
    }
    for (CallsignKey& k : callsign_list) k.head = head_of(callsign_text.data() + k.offset, k.length);
    const char* text = callsign_text.data();
    std::sort(callsign_list.begin(), callsign_list.end(), [text](const CallsignKey& a, const CallsignKey& b) {
        if (a.head != b.head) return a.head < b.head;
        const int c = compare_bytes(text + a.offset, a.length, text + b.offset, b.length);
        if (c) return c < 0;
        return a.entry < b.entry;
    });

    // Word map: distinct lower-case name words in the order first met, each with
    // its entries in list order (an entry is listed once per occurrence).
    word_text.clear();
    words.clear();
    std::vector<std::pair<quint32, quint32>> tokens;  // (word, entry) in list order
    abook::reserve_populated(tokens, n * 2);
    std::vector<quint32> table(1024, 0);                // word index + 1, 0 = free
    std::vector<quint32> table_hash(1024, 0);
    auto word_of = [&](const char* p, size_t len) -> quint32 {
        if ((words.size() + 1) * 2 > table.size()) {
            const size_t cap = table.size() * 2;
            std::vector<quint32> t(cap, 0), th(cap, 0);
            for (size_t i = 0; i < table.size(); ++i) {
                if (!table[i]) continue;
                size_t j = table_hash[i] & (cap - 1);
                while (t[j]) j = (j + 1) & (cap - 1);
                t[j] = table[i];
                th[j] = table_hash[i];
            }
            table.swap(t);
            table_hash.swap(th);
        }
        const quint32 h = hash_bytes(p, len);
        size_t j = h & (table.size() - 1);
        while (table[j]) {
            if (table_hash[j] == h) {
                const WordRef& w = words[table[j] - 1];
                if (w.length == len && std::memcmp(word_text.data() + w.offset, p, len) == 0) return table[j] - 1;
            }
            j = (j + 1) & (table.size() - 1);
        }
        const quint32 index = quint32(words.size());
        words.push_back({quint32(word_text.size()), quint32(len)});
        word_text.insert(word_text.end(), p, p + len);
        table[j] = index + 1;
        table_hash[j] = h;
        return index;
    };
    char buffer[64];
    for (size_t pos = 0; pos < n; ++pos) {
        const QByteArrayView name = entries[pos]->utf8(GlobalContact::NAME);
        if (name.isEmpty()) continue;
        if (entries[pos]->is_ascii() && name.size() <= qsizetype(sizeof buffer)) {
            size_t len = 0;
            for (qsizetype i = 0; i <= name.size(); ++i) {
                const unsigned char c = i < name.size() ? static_cast<unsigned char>(name[i]) : ' ';
                if (abook::is_ascii_space(c)) {
                    if (len) tokens.emplace_back(word_of(buffer, len), quint32(pos));
                    len = 0;
                } else {
                    buffer[len++] = c >= 'A' && c <= 'Z' ? char(c + 32) : char(c);
                }
            }
        } else {
            for_each_word(QString::fromUtf8(name).toLower(), [&](const QString& w) {
                const QByteArray bytes = w.toUtf8();
                tokens.emplace_back(word_of(bytes.constData(), size_t(bytes.size())), quint32(pos));
            });
        }
    }
    posting_start.assign(words.size() + 1, 0);
    for (const auto& t : tokens) ++posting_start[t.first + 1];
    for (size_t i = 1; i < posting_start.size(); ++i) posting_start[i] += posting_start[i - 1];
    abook::reserve_populated(postings, tokens.size());
    postings.resize(tokens.size());
    std::vector<quint32> fill(posting_start.begin(), posting_start.end() - 1);
    for (const auto& t : tokens) postings[fill[t.first]++] = t.second;
}

void ContactIndex::Data::search_trie(const TrieNode& root, const QString& prefix, Collector& out) const {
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

void ContactIndex::Data::search_hash_callsign(const QByteArray& prefix, Collector& out) const {
    if (prefix.isEmpty() || callsign_list.empty()) return;
    const char* text = callsign_text.data();
    const size_t plen = size_t(prefix.size());
    auto starts = [&](const CallsignKey& k) {
        return k.length >= plen && std::memcmp(text + k.offset, prefix.constData(), plen) == 0;
    };
    // First key not less than the prefix; it is the first match if any matches.
    qsizetype left = 0, right = qsizetype(callsign_list.size()) - 1, first = -1;
    while (left <= right) {
        const qsizetype mid = (left + right) / 2;
        const CallsignKey& k = callsign_list[size_t(mid)];
        if (compare_bytes(text + k.offset, k.length, prefix.constData(), plen) >= 0) {
            if (starts(k)) first = mid;
            right = mid - 1;
        } else {
            left = mid + 1;
        }
    }
    if (first < 0) return;
    for (size_t i = size_t(first); i < callsign_list.size() && starts(callsign_list[i]); ++i)
        out.add(callsign_list[i].entry);
}

void ContactIndex::Data::search_hash_name(const QByteArray& prefix, Collector& out) const {
    if (prefix.isEmpty()) return;
    const size_t plen = size_t(prefix.size());
    for (size_t w = 0; w < words.size(); ++w) {
        if (words[w].length < plen || std::memcmp(word_text.data() + words[w].offset, prefix.constData(), plen) != 0)
            continue;
        for (quint32 i = posting_start[w]; i < posting_start[w + 1]; ++i) out.add(postings[i]);
    }
}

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
    d.id_lookup.reserve(contacts.size());
    abook::reserve_populated(d.map_ids, contacts.size());
    abook::reserve_populated(d.map_entries, contacts.size());
    d.use_hash_index = qsizetype(contacts.size()) > LARGE_DATASET_THRESHOLD;
    for (quint32 pos = 0; pos < quint32(contacts.size()); ++pos) d.put_id(pos);
    if (d.use_hash_index) {
        d.build_hash();
    } else {
        for (quint32 pos = 0; pos < quint32(contacts.size()); ++pos) d.trie_add(pos);
    }
}

void ContactIndex::add_contact(const GlobalContact* contact) {
    if (!contact) return;
    if (!_d) clear();
    Data& d = *_d;
    const quint32 pos = quint32(d.entries.size());
    d.entries.push_back(contact);
    d.put_id(pos);
    if (d.use_hash_index)
        d.hash_stale = true;  // the sorted list and word map are redone at the next search
    else
        d.trie_add(pos);
}

const GlobalContact* ContactIndex::get_by_id(qint64 dmr_id) const {
    if (!_d || dmr_id < 0 || dmr_id > GlobalContact::MAX_DMR_ID) return nullptr;
    const quint32* slot = _d->id_lookup.find(quint32(dmr_id));
    return slot ? _d->entries[_d->map_entries[*slot]] : nullptr;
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
        if (value <= quint64(GlobalContact::MAX_DMR_ID))
            if (const quint32* slot = d.id_lookup.find(quint32(value))) out.add(d.map_entries[*slot]);
        // IDs are written without leading zeros and have at most 8 digits.
        const int length = int(query.size());
        const bool leading_zero = length > 1 && query.at(0) == QLatin1Char('0');
        if (ascii && !leading_zero && length <= 8) {
            for (size_t i = 0; i < d.map_ids.size(); ++i) {
                const quint32 id = d.map_ids[i];
                const int n = decimal_digits(id);
                if (n >= length && id / POW10[n - length] == value) out.add(d.map_entries[i]);
            }
        }
    }

    const QString q = abook::trimmed(query.toLower());
    if (d.use_hash_index) {
        const QByteArray prefix = q.toUtf8();
        d.search_hash_callsign(prefix, out);
        d.search_hash_name(prefix, out);
    } else {
        d.search_trie(d.callsign_trie, q, out);
        d.search_trie(d.name_trie, q, out);
    }
    return out.take();
}

}  // namespace kv8m
