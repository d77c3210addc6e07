#include "kv8m_codeplug/contact_index.h"

#include "kv8m_codeplug/addressbook_text.h"

#include <QChar>
#include <QList>
#include <algorithm>
#include <array>
#include <bitset>
#include <cstring>
#include <span>
#include <string>
#include <thread>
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

// Hash form, made lazily by the first byte of what is searched: a search for
// "dl1" needs only the call signs and name words that begin with "d". For each
// of the 256 first bytes there is a block of call sign keys, sorted by key with
// ties in book order (the stretch of the one sorted call sign list whose keys
// begin with that byte), and a group of name words in the order first met, each
// with its entries in book order (so only the words of the prefix's first byte
// are ever looked at, in the order of the whole word map). A block and group are
// made at the first search that needs them, by one pass over the book; any set
// of them can be made in one pass.
class HashForm {
public:
    void make(const std::vector<const GlobalContact*>& entries, std::bitset<256> wanted) {
        wanted &= ~_made;
        if (wanted.none()) return;
        // A large book is read in two halves at once; the second half's keys and
        // words then follow the first half's, as in one pass.
        constexpr size_t PARALLEL_FROM = 50000;
        const size_t n = entries.size();
        Collected first, second;
        if (n >= PARALLEL_FROM && std::thread::hardware_concurrency() >= 2) {
            bool second_done = false;
            {
                std::jthread worker([&] {
                    try {
                        second.collect(entries, n / 2, n, wanted);
                        second_done = true;
                    } catch (...) {
                        // collected again below, on this thread
                    }
                });
                first.collect(entries, 0, n / 2, wanted);
            }
            if (!second_done) {
                second = {};
                second.collect(entries, n / 2, n, wanted);
            }
        } else {
            first.collect(entries, 0, n, wanted);
        }
        // Each key and word into the block or group of its first byte, book order
        // kept. New blocks go after the ones made before.
        std::array<size_t, 256> keys{}, tokens{};
        for (const Collected* part : {&first, &second}) {
            for (const Key& k : part->keys) ++keys[first_byte(part->text, k.text)];
            for (const Token& t : part->tokens) ++tokens[first_byte(part->text, t.word)];
        }
        size_t key_total = 0, token_total = 0;
        for (size_t b = 0; b < 256; ++b) {
            key_total += keys[b];
            token_total += tokens[b];
        }
        std::array<size_t, 256> next_key{}, next_token{};
        size_t at = _keys.size(), token_at = 0;
        for (size_t b = 0; b < 256; ++b) {
            if (!wanted[b]) continue;
            _blocks[b] = {at, at + keys[b]};
            next_key[b] = at;
            at += keys[b];
            next_token[b] = token_at;
            token_at += tokens[b];
        }
        if (_keys.empty()) abook::reserve_populated(_keys, key_total);
        _keys.resize(_keys.size() + key_total);
        std::vector<Token> grouped;  // by group, book order within each
        abook::reserve_populated(grouped, token_total);
        grouped.resize(token_total);
        for (Collected* part : {&first, &second}) {
            const auto base = quint32(_text.size());
            if (_text.empty())
                _text = std::move(part->text);
            else
                _text += part->text;
            for (Key k : part->keys) {
                k.text += base;
                _keys[next_key[first_byte(_text, k.text)]++] = k;
            }
            for (Token t : part->tokens) {
                t.word += base;
                grouped[next_token[first_byte(_text, t.word)]++] = t;
            }
            *part = {};
        }
        for (size_t b = 0; b < 256; ++b) {
            if (!wanted[b]) continue;
            sort_block(_blocks[b]);
            gather(_groups[b], grouped.data() + (next_token[b] - tokens[b]), tokens[b]);
        }
        _made |= wanted;
    }

    // Call sign search: the first key not less than the prefix (it is the first
    // match if any matches), then on while keys start with it.
    void search_callsigns(const QByteArray& prefix, Collector& out) const {
        if (prefix.isEmpty()) return;
        const Block& block = _blocks[static_cast<unsigned char>(prefix[0])];
        const Key* const keys = _keys.data() + block.begin;
        const size_t count = block.end - block.begin;
        const size_t plen = size_t(prefix.size());
        auto starts = [&](const Key& k) {
            const QByteArrayView key = stored(k.text);
            return size_t(key.size()) >= plen && std::memcmp(key.data(), prefix.constData(), plen) == 0;
        };
        qsizetype left = 0, right = qsizetype(count) - 1, match = -1;
        while (left <= right) {
            const qsizetype mid = (left + right) / 2;
            const Key& k = keys[size_t(mid)];
            const QByteArrayView key = stored(k.text);
            if (compare_bytes(key.data(), size_t(key.size()), prefix.constData(), plen) >= 0) {
                if (starts(k)) match = mid;
                right = mid - 1;
            } else {
                left = mid + 1;
            }
        }
        if (match < 0) return;
        for (size_t i = size_t(match); i < count && starts(keys[i]); ++i) out.add(keys[i].entry);
    }

    // Word map search: the words starting with the prefix, in the order first met.
    void search_words(const QByteArray& prefix, Collector& out) const {
        if (prefix.isEmpty()) return;
        const Group& g = _groups[static_cast<unsigned char>(prefix[0])];
        const size_t plen = size_t(prefix.size());
        for (size_t w = 0; w < g.words.size(); ++w) {
            const QByteArrayView word = stored(g.words[w]);
            if (size_t(word.size()) < plen || std::memcmp(word.data(), prefix.constData(), plen) != 0) continue;
            for (quint32 i = g.posting_start[w]; i < g.posting_start[w + 1]; ++i) out.add(g.postings[i]);
        }
    }

private:
    // `head` holds the first eight key bytes big-endian (zero padded), so most
    // comparisons never touch the key text.
    struct Key {
        quint64 head;
        quint32 text;  // where the key is stored
        quint32 entry;
    };
    struct Token {
        quint32 word;  // where the word is stored
        quint32 entry;
    };
    struct Block {
        size_t begin = 0, end = 0;  // in _keys, sorted by key, ties in book order
    };
    struct Group {
        std::vector<quint32> words;          // distinct, first met first
        std::vector<quint32> posting_start;  // words.size() + 1 offsets into postings
        std::vector<quint32> postings;       // entries, book order per word
    };
    // Keys and words of a stretch of the book, in book order, and their bytes.
    struct Collected {
        std::string text;  // each as a length byte and its bytes
        std::vector<Key> keys;
        std::vector<Token> tokens;

        void collect(const std::vector<const GlobalContact*>& entries, size_t from, size_t to,
                     const std::bitset<256>& wanted);
        void add_callsign(quint32 pos, const GlobalContact& c, const std::bitset<256>& wanted, std::string& scratch);
        void add_name(quint32 pos, const GlobalContact& c, const std::bitset<256>& wanted, std::string& scratch);
        // Stores a length byte and `size` bytes; returns where. (Sixteen characters
        // in lower case stay far below 256 bytes.)
        quint32 put(const char* bytes, size_t size) {
            const auto offset = quint32(text.size());
            size = std::min<size_t>(size, 255);
            text.push_back(char(size));
            text.append(bytes, size);
            return offset;
        }
    };

    static quint64 head_of(const char* p, size_t n) {
        quint64 h = 0;
        for (size_t i = 0; i < 8; ++i) h = (h << 8) | (i < n ? static_cast<unsigned char>(p[i]) : 0u);
        return h;
    }
    static size_t first_byte(const std::string& text, quint32 at) { return static_cast<unsigned char>(text[at + 1]); }
    QByteArrayView stored(quint32 at) const {
        return QByteArrayView(_text.data() + at + 1, static_cast<unsigned char>(_text[at]));
    }
    static char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

    void sort_block(const Block& block) {
        std::sort(_keys.begin() + qsizetype(block.begin), _keys.begin() + qsizetype(block.end),
                  [this](const Key& a, const Key& b) {
                      if (a.head != b.head) return a.head < b.head;
                      const QByteArrayView ta = stored(a.text), tb = stored(b.text);
                      const int c = compare_bytes(ta.data(), size_t(ta.size()), tb.data(), size_t(tb.size()));
                      if (c) return c < 0;
                      return a.entry < b.entry;
                  });
    }

    // The group's distinct words in the order first met, each with its entries.
    void gather(Group& g, const Token* tokens, size_t count) const {
        std::vector<quint32> table(64, 0);  // word index + 1, 0 = free
        std::vector<quint32> word_of_token;
        word_of_token.reserve(count);
        std::vector<quint32> counts;
        for (const Token& t : std::span(tokens, count)) {
            const QByteArrayView word = stored(t.word);
            if ((g.words.size() + 1) * 2 > table.size()) {
                std::vector<quint32> bigger(table.size() * 2, 0);
                for (const quint32 w : table) {
                    if (!w) continue;
                    const QByteArrayView other = stored(g.words[w - 1]);
                    size_t j = hash_bytes(other.data(), size_t(other.size())) & (bigger.size() - 1);
                    while (bigger[j]) j = (j + 1) & (bigger.size() - 1);
                    bigger[j] = w;
                }
                table.swap(bigger);
            }
            size_t j = hash_bytes(word.data(), size_t(word.size())) & (table.size() - 1);
            quint32 index = 0;
            for (;; j = (j + 1) & (table.size() - 1)) {
                if (!table[j]) {
                    index = quint32(g.words.size());
                    g.words.push_back(t.word);
                    counts.push_back(0);
                    table[j] = index + 1;
                    break;
                }
                if (stored(g.words[table[j] - 1]) == word) {
                    index = table[j] - 1;
                    break;
                }
            }
            word_of_token.push_back(index);
            ++counts[index];
        }
        g.posting_start.assign(g.words.size() + 1, 0);
        for (size_t w = 0; w < g.words.size(); ++w) g.posting_start[w + 1] = g.posting_start[w] + counts[w];
        g.postings.resize(count);
        std::vector<quint32> fill(g.posting_start.begin(), g.posting_start.end() - 1);
        for (size_t k = 0; k < count; ++k) g.postings[fill[word_of_token[k]]++] = tokens[k].entry;
    }

    std::string _text;
    std::vector<Key> _keys;
    std::array<Block, 256> _blocks;
    std::array<Group, 256> _groups;
    std::bitset<256> _made;
};

void HashForm::Collected::collect(const std::vector<const GlobalContact*>& entries, size_t from, size_t to,
                                  const std::bitset<256>& wanted) {
    // Room enough for what the wanted first bytes can hold, taken from memory
    // only as it is used.
    size_t callsign_bytes = 0, name_bytes = 0;
    for (size_t pos = from; pos < to; ++pos) {
        callsign_bytes += size_t(entries[pos]->utf8(GlobalContact::CALLSIGN).size());
        name_bytes += size_t(entries[pos]->utf8(GlobalContact::NAME).size());
    }
    abook::reserve_huge(keys, to - from);
    abook::reserve_huge(tokens, name_bytes / 2 + (to - from));
    abook::reserve_huge(text, (callsign_bytes + name_bytes) * 2 + 2 * (to - from));
    std::string scratch;
    constexpr size_t AHEAD = 16;
    for (size_t pos = from; pos < to; ++pos) {
        // The texts lie near their entries but not in list order: fetch ahead.
#if defined(__GNUC__)
        if (pos + AHEAD < to) __builtin_prefetch(entries[pos + AHEAD]->utf8(GlobalContact::CALLSIGN).data());
#endif
        const GlobalContact& c = *entries[pos];
        add_callsign(quint32(pos), c, wanted, scratch);
        add_name(quint32(pos), c, wanted, scratch);
    }
}

void HashForm::Collected::add_callsign(quint32 pos, const GlobalContact& c, const std::bitset<256>& wanted,
                                       std::string& scratch) {
    const QByteArrayView cs = c.utf8(GlobalContact::CALLSIGN);
    if (cs.isEmpty()) return;
    scratch.clear();
    if (c.is_ascii()) {
        if (!wanted[static_cast<unsigned char>(ascii_lower(cs[0]))]) return;
        for (char ch : cs) scratch.push_back(ascii_lower(ch));
    } else {
        abook::append_lower_utf8(cs, scratch);
        if (scratch.empty() || !wanted[static_cast<unsigned char>(scratch[0])]) return;
    }
    const quint32 offset = put(scratch.data(), scratch.size());
    keys.push_back({head_of(scratch.data(), std::min<size_t>(scratch.size(), 255)), offset, pos});
}

void HashForm::Collected::add_name(quint32 pos, const GlobalContact& c, const std::bitset<256>& wanted,
                                   std::string& scratch) {
    const QByteArrayView name = c.utf8(GlobalContact::NAME);
    if (name.isEmpty()) return;
    if (c.is_ascii()) {
        const char* p = name.data();
        const char* const end = p + name.size();
        while (p < end) {
            while (p < end && abook::is_ascii_space(static_cast<unsigned char>(*p))) ++p;
            const char* from = p;
            while (p < end && !abook::is_ascii_space(static_cast<unsigned char>(*p))) ++p;
            if (from == p) break;
            if (!wanted[static_cast<unsigned char>(ascii_lower(*from))]) continue;
            const quint32 offset = put(from, size_t(p - from));
            for (char& ch : std::span(text.data() + offset + 1, size_t(p - from))) ch = ascii_lower(ch);
            tokens.push_back({offset, pos});
        }
        return;
    }
    scratch.clear();
    abook::append_lower_words(name, scratch, [&](size_t begin, size_t end) {
        if (wanted[static_cast<unsigned char>(scratch[begin])])
            tokens.push_back({put(scratch.data() + begin, end - begin), pos});
    });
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

}  // namespace

struct ContactIndex::Data {
    // Every entry added, in order; the structures below hold positions in it.
    std::vector<const GlobalContact*> entries;
    mutable IdMap id_map;
    bool use_hash_index = false;

    // Trie form.
    TrieNode callsign_trie;
    TrieNode name_trie;

    // Hash form: made by first byte at the searches that need it; an add starts
    // it afresh.
    HashForm hash;
    // The ID map is made at the first lookup by ID or ID query.
    mutable bool ids_made = false;

    IdMap& ids() const {
        if (!ids_made) {
            id_map.reserve(entries.size());
            for (quint32 pos = 0; pos < quint32(entries.size()); ++pos) id_map.put(entries[pos]->dmr_id(), pos);
            ids_made = true;
        }
        return id_map;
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
    d.use_hash_index = qsizetype(contacts.size()) > LARGE_DATASET_THRESHOLD;
    if (!d.use_hash_index)
        for (quint32 pos = 0; pos < quint32(contacts.size()); ++pos) d.trie_add(pos);
}

void ContactIndex::add_contact(const GlobalContact* contact) {
    if (!contact) return;
    if (!_d) clear();
    Data& d = *_d;
    const quint32 pos = quint32(d.entries.size());
    d.entries.push_back(contact);
    if (d.ids_made) d.id_map.put(contact->dmr_id(), pos);
    if (d.use_hash_index)
        d.hash = {};  // made again at the next searches
    else
        d.trie_add(pos);
}

void ContactIndex::prepare() {
    if (!_d) return;
    _d->ids();
    if (_d->use_hash_index) _d->hash.make(_d->entries, std::bitset<256>().set());
}

const GlobalContact* ContactIndex::get_by_id(qint64 dmr_id) const {
    if (!_d || dmr_id < 0 || dmr_id > GlobalContact::MAX_DMR_ID) return nullptr;
    const IdMap& ids = _d->ids();
    const qsizetype slot = ids.find(quint32(dmr_id));
    return slot >= 0 ? _d->entries[ids.entries[size_t(slot)]] : nullptr;
}

bool ContactIndex::use_hash_index() const { return _d && _d->use_hash_index; }
qsizetype ContactIndex::size() const { return _d ? qsizetype(_d->entries.size()) : 0; }

ContactList ContactIndex::search(const QString& query) {
    if (query.isEmpty() || !_d) return {};
    Data& d = *_d;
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
        const IdMap& ids = d.ids();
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
        if (!prefix.isEmpty()) {
            d.hash.make(d.entries, std::bitset<256>().set(static_cast<unsigned char>(prefix[0])));
            d.hash.search_callsigns(prefix, out);
            d.hash.search_words(prefix, out);
        }
    } else {
        d.search_trie(d.callsign_trie, q, out);
        d.search_trie(d.name_trie, q, out);
    }
    return out.take();
}

}  // namespace kv8m
