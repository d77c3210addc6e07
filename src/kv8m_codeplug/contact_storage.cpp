#include "kv8m_codeplug/contact_storage.h"

#include "kv8m_codeplug/addressbook_text.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kv8m {
namespace {
constexpr size_t FIRST_CHUNK = 64;
constexpr size_t MAX_CHUNK = 65536;
constexpr size_t FIRST_BLOCK = size_t(4) << 10;  // above one entry's text (6 x 16 x 4 bytes)
constexpr size_t MAX_BLOCK = size_t(4) << 20;
}  // namespace

ContactStorage::Chunk::Chunk(size_t n)
    : entries(static_cast<GlobalContact*>(::operator new(n * sizeof(GlobalContact)))), capacity(n) {
    abook::prefault(entries, n * sizeof(GlobalContact));
}

ContactStorage::Chunk::~Chunk() {
    for (size_t i = 0; i < used; ++i) entries[i].~GlobalContact();
    ::operator delete(entries);
}

GlobalContact& ContactStorage::_new_entry() {
    if (_chunks.empty() || _chunks.back()->used == _chunks.back()->capacity) {
        const size_t n = _chunks.empty() ? FIRST_CHUNK : std::min(MAX_CHUNK, _chunks.back()->capacity * 2);
        _chunks.push_back(std::make_unique<Chunk>(n));
    }
    Chunk& chunk = *_chunks.back();
    ++_count;
    return *new (chunk.entries + chunk.used++) GlobalContact;
}

char* ContactStorage::_text_room(size_t bytes) {
    if (_blocks.empty() || _block_used + bytes > _block_capacity) {
        _block_capacity = std::max(bytes, _blocks.empty() ? FIRST_BLOCK : std::min(MAX_BLOCK, _block_capacity * 2));
        _blocks.push_back(std::unique_ptr<char[]>(new char[_block_capacity]));
        abook::prefault(_blocks.back().get(), _block_capacity);
        _block_used = 0;
    }
    char* at = _blocks.back().get() + _block_used;
    _block_used += bytes;
    return at;
}

GlobalContact* ContactStorage::append(quint32 dmr_id, const Fields& fields, bool ascii) {
    size_t total = 0;
    for (const QByteArrayView& f : fields) total += size_t(f.size());
    char* const text = _text_room(total);
    GlobalContact& c = _new_entry();
    c._dmr_id = dmr_id;
    char* out = text;
    for (int f = 0; f < GlobalContact::FIELD_COUNT; ++f) {
        const auto size = size_t(fields[f].size());
        if (size) std::memcpy(out, fields[f].data(), size);
        c._len[f] = quint8(size);
        out += size;
    }
    c._text = text;
    c._ascii = ascii;
    return &c;
}

GlobalContact* ContactStorage::append_copy(const GlobalContact& from) {
    const auto size = size_t(from.text_size());
    char* const text = _text_room(size);
    if (size) std::memcpy(text, from._text, size);
    GlobalContact& c = _new_entry();
    c._dmr_id = from._dmr_id;
    c._len = from._len;
    c._ascii = from._ascii;
    c._text = text;
    return &c;
}

void ContactStorage::reserve(size_t entries, size_t text_bytes) {
    if (entries && (_chunks.empty() || _chunks.back()->capacity - _chunks.back()->used < entries))
        _chunks.push_back(std::make_unique<Chunk>(entries));
    if (text_bytes && (_blocks.empty() || _block_capacity - _block_used < text_bytes)) {
        _blocks.push_back(std::unique_ptr<char[]>(new char[text_bytes]));
        _block_capacity = text_bytes;
        _block_used = 0;
    }
}

void ContactStorage::absorb(ContactStorage&& other) {
    for (auto& chunk : other._chunks) _chunks.push_back(std::move(chunk));
    // The other's blocks go in front of this one's last block, so that the block
    // being filled stays last.
    const size_t at = _blocks.empty() ? 0 : _blocks.size() - 1;
    _blocks.insert(_blocks.begin() + qsizetype(at), std::make_move_iterator(other._blocks.begin()),
                   std::make_move_iterator(other._blocks.end()));
    _count += other._count;
    other.clear();
}

void ContactStorage::clear() {
    _chunks.clear();
    _chunks.shrink_to_fit();
    _blocks.clear();
    _blocks.shrink_to_fit();
    _block_capacity = 0;
    _block_used = 0;
    _count = 0;
}

void ImportSorter::append(quint32 dmr_id, const Fields& fields, bool ascii) {
    Group& g = _groups[(dmr_id >> 16) & 0xFF];
    g.storage.append(dmr_id, fields, ascii);
    g.in_order = g.in_order && dmr_id >= g.last;
    g.last = dmr_id;
    for (const QByteArrayView& f : fields) g.text_bytes += size_t(f.size());
    ++_count;
}

void ImportSorter::finish(ContactStorage& storage, ContactList& list) {
    list.clear();
    abook::reserve_populated(list, _count);
    const bool in_order = std::all_of(_groups.begin(), _groups.end(), [](const Group& g) { return g.in_order; });
    if (in_order) {
        for (Group& g : _groups) storage.absorb(std::move(g.storage));
    } else {
        size_t text_bytes = 0;
        for (const Group& g : _groups) text_bytes += g.text_bytes;
        storage.reserve(_count, text_bytes);
        std::vector<const GlobalContact*> entries;
        std::vector<quint64> keys;
        for (Group& g : _groups) {
            if (g.in_order) {
                g.storage.for_each([&](const GlobalContact& c) { storage.append_copy(c); });
            } else {
                // (ID, position) keys: equal IDs keep the order they came in.
                entries.clear();
                keys.clear();
                g.storage.for_each([&](const GlobalContact& c) {
                    keys.push_back((quint64(c.dmr_id()) << 32) | quint64(entries.size()));
                    entries.push_back(&c);
                });
                std::sort(keys.begin(), keys.end());
                for (const quint64 key : keys) storage.append_copy(*entries[size_t(key & 0xFFFFFFFFu)]);
            }
            g.storage.clear();
        }
    }
    storage.for_each([&](const GlobalContact& c) { list.push_back(&c); });
    for (Group& g : _groups) g = Group{};
    _count = 0;
}

}  // namespace kv8m
