/*
 * Keeps contact entries and their UTF-8 texts in memory that never moves, and sorts an import by
 * ID before handing it to a book. An append takes text room first, then an entry slot, and both
 * come from the storage's own buffers or from a shared arena. The import sorter spreads entries
 * over 256 storages on one arena, sorts those not already in order, and passes their chunks to the
 * target storage without copying. Arenas are held by shared pointer, so absorbed entries stay
 * valid after the sorter drops its own.
 */
#include "kv8m_codeplug/contact_storage.h"

#include "kv8m_codeplug/addressbook_text.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <thread>

namespace kv8m {
namespace {
constexpr size_t SLAB = size_t(8) << 20;
constexpr size_t FIRST_CHUNK = 64;
constexpr size_t MAX_CHUNK = 65536;
constexpr size_t FIRST_BLOCK = size_t(4) << 10;  // above one entry's text (6 x 16 x 4 bytes)
constexpr size_t MAX_BLOCK = size_t(4) << 20;
}  // namespace

void* SlabArena::take(size_t bytes) {
    constexpr size_t ALIGN = alignof(std::max_align_t);
    // Rounds up to a multiple of the alignment, so the next piece starts aligned too: with an
    // alignment of 16, 20 bytes become 32.
    bytes = (bytes + ALIGN - 1) & ~(ALIGN - 1);
    // The tail of the old slab is abandoned. A request above SLAB gets a slab of its own size.
    if (bytes > _left) {
        _slabs.emplace_back(std::max(SLAB, bytes));
        _next = _slabs.back().data();
        _left = _slabs.back().size();
    }
    void* at = _next;
    _next += bytes;
    _left -= bytes;
    return at;
}

ContactStorage::~ContactStorage() { _destroy_entries(); }

void ContactStorage::_destroy_entries() {
    // Entries are built by placement new in raw memory, so their destructors must be called by
    // hand, while that memory still exists.
    for (const Chunk& chunk : _chunks)
        for (size_t i = 0; i < chunk.used; ++i) chunk.entries[i].~GlobalContact();
}

void* ContactStorage::_memory(size_t bytes) {
    if (_arena) return _arena->take(bytes);
    _buffers.emplace_back(bytes);
    return _buffers.back().data();
}

GlobalContact& ContactStorage::_new_entry() {
    if (_chunks.empty() || _chunks.back().used == _chunks.back().capacity) {
        // Chunks double, 64, 128, 256 and so on up to 65536. Only the last chunk is ever filled.
        const size_t n = _chunks.empty() ? FIRST_CHUNK : std::min(MAX_CHUNK, _chunks.back().capacity * 2);
        _chunks.push_back({static_cast<GlobalContact*>(_memory(n * sizeof(GlobalContact))), n, 0});
    }
    Chunk& chunk = _chunks.back();
    ++_count;
    return *new (chunk.entries + chunk.used++) GlobalContact;
}

char* ContactStorage::_text_room(size_t bytes) {
    if (!_block || _block_used + bytes > _block_capacity) {
        _block_capacity = std::max(bytes, !_block ? FIRST_BLOCK : std::min(MAX_BLOCK, _block_capacity * 2));
        _block = static_cast<char*>(_memory(_block_capacity));
        _block_used = 0;
    }
    char* at = _block + _block_used;
    _block_used += bytes;
    return at;
}

GlobalContact* ContactStorage::append(quint32 dmr_id, const Fields& fields, bool ascii) {
    size_t total = 0;
    for (const QByteArrayView& f : fields) total += size_t(f.size());
    // Text room comes before the entry, so a failed text allocation leaves no half-made entry
    // counted.
    char* const text = _text_room(total);
    GlobalContact& c = _new_entry();
    c._dmr_id = dmr_id;
    char* out = text;
    for (int f = 0; f < GlobalContact::FIELD_COUNT; ++f) {
        const auto size = size_t(fields[f].size());
        if (size) std::memcpy(out, fields[f].data(), size);
        // Texts lie back to back with no terminator, so the lengths alone separate them: "AB", "",
        // "C" are stored as "ABC" with lengths 2, 0, 1. A length must fit in 8 bits.
        c._len[f] = quint8(size);
        out += size;
    }
    c._text = text;
    c._ascii = ascii;
    return &c;
}

void ContactStorage::reserve(size_t entries, size_t text_bytes) {
    if (entries && (_chunks.empty() || _chunks.back().capacity - _chunks.back().used < entries)) {
        _buffers.emplace_back(entries * sizeof(GlobalContact));
        _chunks.push_back({reinterpret_cast<GlobalContact*>(_buffers.back().data()), entries, 0});
    }
    if (text_bytes && (!_block || _block_capacity - _block_used < text_bytes)) {
        _buffers.emplace_back(text_bytes);
        _block = _buffers.back().data();
        _block_capacity = text_bytes;
        _block_used = 0;
    }
}

void ContactStorage::absorb(ContactStorage&& other) {
    // The other's last chunk becomes the last one here, so later entries fill its free slots, and
    // any left in this storage's earlier chunks stay unused.
    _chunks.insert(_chunks.end(), other._chunks.begin(), other._chunks.end());
    other._chunks.clear();
    for (abook::LargeBuffer& b : other._buffers) _buffers.push_back(std::move(b));
    if (other._arena) _absorbed_arenas.push_back(other._arena);
    for (auto& a : other._absorbed_arenas) _absorbed_arenas.push_back(std::move(a));
    _count += other._count;
    // This storage's block being filled stays the one appends go to.
    other.clear();
}

void ContactStorage::sort_by_id() {
    std::vector<GlobalContact*> places;
    places.reserve(_count);
    std::vector<quint64> keys;  // (ID, slot): equal IDs keep their order
    keys.reserve(_count);
    for (const Chunk& chunk : _chunks)
        for (size_t i = 0; i < chunk.used; ++i) {
            keys.push_back((quint64(chunk.entries[i]._dmr_id) << 32) | quint64(places.size()));
            places.push_back(chunk.entries + i);
        }
    // Slot numbers rise, so keys already in ID order pass this test. An empty storage also leaves
    // here, which makes keys[0] below valid.
    if (std::is_sorted(keys.begin(), keys.end())) return;
    // LSD radix sort on the three ID bytes: stable, so equal IDs keep their order;
    // a byte that is the same in every key (the top one, within a group) is skipped.
    std::vector<quint64> spare(keys.size());
    for (int shift = 32; shift < 56; shift += 8) {
        std::array<size_t, 257> start{};
        for (const quint64 k : keys) ++start[((k >> shift) & 0xFF) + 1];
        if (start[((keys[0] >> shift) & 0xFF) + 1] == keys.size()) continue;
        // Turns counts into start positions. For byte values 2, 0, 2 the sums give start[0] = 0
        // and start[2] = 1, so the 0 goes to place 0 and the 2s to places 1 and 2.
        for (size_t b = 0; b < 256; ++b) start[b + 1] += start[b];
        for (const quint64 k : keys) spare[start[(k >> shift) & 0xFF]++] = k;
        keys.swap(spare);
    }
    struct Values {
        const char* text;
        quint32 dmr_id;
        std::array<quint8, GlobalContact::FIELD_COUNT> len;
        bool ascii;
    };
    // All values are copied out before any slot is written, since a slot may still hold an entry
    // that belongs further on.
    std::vector<Values> sorted;
    sorted.reserve(_count);
    for (const quint64 key : keys) {
        const GlobalContact& c = *places[size_t(key & 0xFFFFFFFFu)];
        sorted.push_back({c._text, c._dmr_id, c._len, c._ascii});
    }
    for (size_t k = 0; k < sorted.size(); ++k) {
        GlobalContact& c = *places[k];
        c._text = sorted[k].text;
        c._dmr_id = sorted[k].dmr_id;
        c._len = sorted[k].len;
        c._ascii = sorted[k].ascii;
    }
}

void ContactStorage::clear() {
    _destroy_entries();
    _chunks.clear();
    _chunks.shrink_to_fit();
    _buffers.clear();
    _buffers.shrink_to_fit();
    _absorbed_arenas.clear();
    // The block lay in memory that may just have been released, so the next append must ask for a
    // new one. A shared arena is kept and its pieces are not returned to it.
    _block = nullptr;
    _block_capacity = 0;
    _block_used = 0;
    _count = 0;
}

ImportSorter::ImportSorter() {
    for (Group& g : _groups) g.storage = ContactStorage(_arena);
}

void ImportSorter::append(quint32 dmr_id, const Fields& fields, bool ascii) {
    // Bits 16 to 23 choose the group: ID 3120101 goes to group 47.
    Group& g = _groups[(dmr_id >> 16) & 0xFF];
    if (!g.storage.size()) g.first = dmr_id;
    g.storage.append(dmr_id, fields, ascii);
    g.in_order = g.in_order && dmr_id >= g.last;
    g.last = dmr_id;
    ++_count;
}

void ImportSorter::absorb(ImportSorter&& later) {
    for (size_t b = 0; b < _groups.size(); ++b) {
        Group& g = _groups[b];
        Group& more = later._groups[b];
        if (!more.storage.size()) continue;
        if (!g.storage.size()) {
            g.first = more.first;
        } else {
            // Both runs may be in order and still not join: one ending at 500 followed by one
            // starting at 400 needs sorting.
            g.in_order = g.in_order && more.in_order && more.first >= g.last;
        }
        g.in_order = g.in_order && more.in_order;
        g.last = more.last;
        g.storage.absorb(std::move(more.storage));
    }
    _count += later._count;
    later._count = 0;
}

void ImportSorter::finish(ContactStorage& storage, ContactList& list) {
    list.clear();
    abook::reserve_populated(list, _count);
    // The groups are sorted on their own; for a large import, the groups holding
    // the second half of the entries on a second thread.
    constexpr size_t PARALLEL_FROM = 50000;
    auto sort_groups = [this](size_t from, size_t to) {
        for (size_t b = from; b < to; ++b)
            if (!_groups[b].in_order) _groups[b].storage.sort_by_id();
    };
    size_t middle = _groups.size();
    if (_count >= PARALLEL_FROM && std::thread::hardware_concurrency() >= 2) {
        size_t seen = 0;
        // Moves the split forward until the groups before it hold at least half of the entries.
        for (middle = 0; middle < _groups.size() && seen < _count / 2; ++middle) seen += _groups[middle].storage.size();
    }
    {
        bool second_done = middle == _groups.size();
        std::jthread worker;
        if (!second_done)
            worker = std::jthread([&] {
                // An exception leaving the thread would end the program, so it is swallowed and
                // second_done stays false. The threads touch separate groups, and sorting takes
                // nothing from the shared arena, which has no lock.
                try {
                    sort_groups(middle, _groups.size());
                    second_done = true;
                } catch (...) {
                    // sorted below, on this thread
                }
            });
        sort_groups(0, middle);
        if (worker.joinable()) worker.join();
        // second_done is read only after the join. Groups the worker had already sorted pass the
        // order test in sort_by_id and cost little.
        if (!second_done) sort_groups(middle, _groups.size());
    }
    // Groups are taken in rising order of their top ID byte, so joining them gives the full order.
    // Entries already in the storage would come first in the list, so it must start empty for the
    // list to be sorted.
    for (Group& g : _groups) storage.absorb(std::move(g.storage));
    storage.for_each([&](const GlobalContact& c) { list.push_back(&c); });
    // The storage now shares the old arena, so the sorter starts its next import on a new one.
    _arena = std::make_shared<SlabArena>();
    for (Group& g : _groups) g = Group{ContactStorage(_arena)};
    _count = 0;
}

}  // namespace kv8m
