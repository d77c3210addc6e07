#pragma once
#include "kv8m_codeplug/addressbook_text.h"
#include "kv8m_codeplug/global_contact.h"

#include <QByteArrayView>
#include <array>
#include <memory>
#include <vector>

namespace kv8m {

// Memory handed out in pieces from large buffers and released all at once.
class SlabArena {
public:
    // `bytes` of memory aligned for an entry; valid while the arena lives.
    void* take(size_t bytes);

private:
    std::vector<abook::LargeBuffer> _slabs;
    char* _next = nullptr;
    size_t _left = 0;
};

// Where a book keeps its entries: entries in chunks and their texts in blocks,
// neither ever moved, so addresses stay valid for the storage's lifetime. Sizes
// grow geometrically, so a small book stays small and a large one needs few
// blocks. The memory comes from the storage's own buffers, or from an arena
// shared with other storages (an import's groups).
class ContactStorage {
public:
    using Fields = std::array<QByteArrayView, GlobalContact::FIELD_COUNT>;

    explicit ContactStorage(std::shared_ptr<SlabArena> arena = {}) : _arena(std::move(arena)) {}
    ~ContactStorage();
    ContactStorage(ContactStorage&&) noexcept = default;
    ContactStorage& operator=(ContactStorage&&) noexcept = default;
    ContactStorage(const ContactStorage&) = delete;
    ContactStorage& operator=(const ContactStorage&) = delete;

    // Stores an entry from UTF-8 fields already cut to their limits; `ascii`:
    // every field is plain ASCII.
    GlobalContact* append(quint32 dmr_id, const Fields& fields, bool ascii);
    // Room for exactly this many more entries and text bytes in one chunk and one
    // block of its own, so that what follows lies back to back.
    void reserve(size_t entries, size_t text_bytes);
    // Takes over the other storage's entries (they keep their addresses).
    void absorb(ContactStorage&& other);
    // Puts the entries in ascending ID order, equal IDs in the order they were
    // stored, by moving the entries (not their texts) between the slots.
    void sort_by_id();
    void clear();

    size_t size() const { return _count; }
    template <typename F>
    void for_each(F&& f) const {
        for (const Chunk& chunk : _chunks)
            for (size_t i = 0; i < chunk.used; ++i) f(chunk.entries[i]);
    }

private:
    struct Chunk {
        GlobalContact* entries = nullptr;
        size_t capacity = 0;
        size_t used = 0;
    };
    void* _memory(size_t bytes);
    GlobalContact& _new_entry();
    char* _text_room(size_t bytes);
    void _destroy_entries();

    std::shared_ptr<SlabArena> _arena;
    std::vector<std::shared_ptr<SlabArena>> _absorbed_arenas;
    std::vector<abook::LargeBuffer> _buffers;  // memory of this storage's own
    std::vector<Chunk> _chunks;
    char* _block = nullptr;
    size_t _block_capacity = 0;
    size_t _block_used = 0;
    size_t _count = 0;
};

}  // namespace kv8m

namespace kv8m {

// The entries of an import on their way into a book sorted by ID. They are kept
// in 256 groups by the top eight bits of their 24-bit ID, so that the sort at
// the end handles one small group at a time (its entries and texts within the
// processor's caches) rather than reading all memory at random. The book then
// takes the groups over as they are: its entries lie in its list's order, each
// text near its entry.
class ImportSorter {
public:
    using Fields = ContactStorage::Fields;

    ImportSorter();
    void append(quint32 dmr_id, const Fields& fields, bool ascii);
    size_t size() const { return _count; }
    // Takes the other sorter's entries as if appended after this one's.
    void absorb(ImportSorter&& later);
    // Every entry in ascending ID order, equal IDs in the order appended: stored
    // into `storage` and listed in `list`. Leaves the sorter empty.
    void finish(ContactStorage& storage, ContactList& list);

private:
    std::shared_ptr<SlabArena> _arena = std::make_shared<SlabArena>();
    struct Group {
        ContactStorage storage;
        quint32 first = 0;
        quint32 last = 0;
        bool in_order = true;
    };
    std::array<Group, 256> _groups;
    size_t _count = 0;
};

}  // namespace kv8m
