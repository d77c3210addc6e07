#include "kv8m_codeplug/global_contacts.h"

#include "kv8m_codeplug/addressbook_text.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kv8m {
namespace {
constexpr size_t FIRST_ENTRY_CHUNK = 1024;
constexpr size_t MAX_ENTRY_CHUNK = 65536;
constexpr size_t FIRST_TEXT_BLOCK = size_t(64) << 10;  // far above one entry's text (6 x 16 x 4 bytes)
constexpr size_t MAX_TEXT_BLOCK = size_t(4) << 20;
}  // namespace

GlobalContactDatabase::EntryChunk::EntryChunk(size_t n)
    : entries(static_cast<GlobalContact*>(::operator new(n * sizeof(GlobalContact)))), capacity(n) {
    abook::prefault(entries, n * sizeof(GlobalContact));
}

GlobalContactDatabase::EntryChunk::~EntryChunk() {
    for (size_t i = 0; i < used; ++i) entries[i].~GlobalContact();
    ::operator delete(entries);
}

GlobalContactDatabase::GlobalContactDatabase() = default;
GlobalContactDatabase::~GlobalContactDatabase() = default;
GlobalContactDatabase::GlobalContactDatabase(GlobalContactDatabase&&) noexcept = default;
GlobalContactDatabase& GlobalContactDatabase::operator=(GlobalContactDatabase&&) noexcept = default;

const GlobalContact* GlobalContactDatabase::_store(
    quint32 dmr_id, const std::array<QByteArrayView, GlobalContact::FIELD_COUNT>& fields) {
    if (_entry_chunks.empty() || _entry_chunks.back()->used == _entry_chunks.back()->capacity) {
        const size_t n = _entry_chunks.empty() ? FIRST_ENTRY_CHUNK
                                               : std::min(MAX_ENTRY_CHUNK, _entry_chunks.back()->capacity * 2);
        _entry_chunks.push_back(std::make_unique<EntryChunk>(n));
    }
    size_t total = 0;
    for (const QByteArrayView& f : fields) total += size_t(f.size());
    if (_text_blocks.empty() || _text_used + total > _text_capacity) {
        _text_capacity = _text_blocks.empty() ? FIRST_TEXT_BLOCK : std::min(MAX_TEXT_BLOCK, _text_capacity * 2);
        _text_blocks.push_back(std::unique_ptr<char[]>(new char[_text_capacity]));
        abook::prefault(_text_blocks.back().get(), _text_capacity);
        _text_used = 0;
    }
    char* const text = _text_blocks.back().get() + _text_used;
    EntryChunk& chunk = *_entry_chunks.back();
    GlobalContact& c = *new (chunk.entries + chunk.used) GlobalContact;
    ++chunk.used;
    c._dmr_id = dmr_id;
    size_t at = 0;
    for (int f = 0; f < GlobalContact::FIELD_COUNT; ++f) {
        if (fields[f].size()) std::memcpy(text + at, fields[f].data(), size_t(fields[f].size()));
        c._len[f] = quint8(fields[f].size());
        at += size_t(fields[f].size());
    }
    _text_used += total;
    c._text = text;
    c._ascii = abook::is_ascii(QByteArrayView(text, qsizetype(total)));
    _contacts.push_back(&c);
    return &c;
}

const GlobalContact* GlobalContactDatabase::add_contact(const GlobalContact& contact, bool build_index) {
    std::array<QByteArrayView, GlobalContact::FIELD_COUNT> fields;
    for (int f = 0; f < GlobalContact::FIELD_COUNT; ++f) fields[f] = contact.utf8(GlobalContact::Field(f));
    const GlobalContact* stored = _store(contact.dmr_id(), fields);
    if (!build_index) {
        _index_built = false;
    } else if (_index_built) {
        _index.add_contact(stored);
    } else if (_contacts.size() == 1) {
        _index.clear();
        _index.add_contact(stored);
        _index_built = true;
    }
    // Otherwise the index is stale with earlier entries missing: adding this one
    // alone and calling it built would hide them, so the next lookup rebuilds it.
    return stored;
}

void GlobalContactDatabase::_relayout() {
    GlobalContactDatabase fresh;
    const size_t n = _contacts.size();
    size_t text_total = 0;
    for (const auto& chunk : _entry_chunks)
        for (size_t i = 0; i < chunk->used; ++i) text_total += size_t(chunk->entries[i].text_size());
    // One chunk and one text block of exactly the size needed.
    fresh._entry_chunks.push_back(std::make_unique<EntryChunk>(std::max<size_t>(n, 1)));
    fresh._text_capacity = std::max<size_t>(text_total, 1);
    fresh._text_blocks.push_back(std::unique_ptr<char[]>(new char[fresh._text_capacity]));
    abook::prefault(fresh._text_blocks.back().get(), fresh._text_capacity);
    abook::reserve_populated(fresh._contacts, n);
    EntryChunk& chunk = *fresh._entry_chunks.back();
    char* text = fresh._text_blocks.back().get();

    // The entries are read in an order unrelated to where they lie, so each one
    // would stall on memory; fetching a few ahead (the entry first, its text
    // once the entry is in) overlaps those waits.
    constexpr size_t AHEAD = 16;
    for (size_t i = 0; i < n; ++i) {
#if defined(__GNUC__)
        if (i + 2 * AHEAD < n) __builtin_prefetch(_contacts[i + 2 * AHEAD]);
        if (i + AHEAD < n) __builtin_prefetch(_contacts[i + AHEAD]->_text);
#endif
        const GlobalContact& from = *_contacts[i];
        GlobalContact& to = *new (chunk.entries + chunk.used++) GlobalContact;
        const auto size = size_t(from.text_size());
        if (size) std::memcpy(text, from._text, size);
        to._text = text;
        to._dmr_id = from._dmr_id;
        to._len = from._len;
        to._ascii = from._ascii;
        text += size;
        fresh._contacts.push_back(&to);
    }
    fresh._text_used = text_total;
    *this = std::move(fresh);
}

void GlobalContactDatabase::rebuild_index() {
    _index.rebuild(_contacts);
    _index_built = true;
}

void GlobalContactDatabase::_ensure_index_built() {
    if (!_index_built && !_contacts.empty()) rebuild_index();
}

void GlobalContactDatabase::clear() {
    _index.clear();
    _index_built = false;
    _contacts.clear();
    _contacts.shrink_to_fit();
    _entry_chunks.clear();
    _text_blocks.clear();
    _text_capacity = 0;
    _text_used = 0;
}

const GlobalContact* GlobalContactDatabase::get_contact_by_id(qint64 dmr_id) {
    _ensure_index_built();
    return _index.get_by_id(dmr_id);
}

ContactList GlobalContactDatabase::search(const QString& query) {
    _ensure_index_built();
    if (!_index_built) return {};
    return _index.search(query);
}

void GlobalContactDatabase::sort_by_id() {
    const auto by_id = [](const GlobalContact* a, const GlobalContact* b) { return a->dmr_id() < b->dmr_id(); };
    if (std::is_sorted(_contacts.begin(), _contacts.end(), by_id)) return;
    // Sorting (ID, position) keys is a stable sort by ID without chasing pointers.
    const size_t n = _contacts.size();
    std::vector<quint64> keys;
    abook::reserve_populated(keys, n);
    for (size_t i = 0; i < n; ++i) keys.push_back((quint64(_contacts[i]->dmr_id()) << 32) | quint64(i));
    // LSD radix sort on the three ID bytes: stable, so equal IDs keep their order.
    std::vector<quint64> spare;
    abook::reserve_populated(spare, n);
    spare.resize(n);
    for (int shift = 32; shift < 56; shift += 8) {
        size_t start[257] = {};
        for (quint64 k : keys) ++start[((k >> shift) & 0xFF) + 1];
        if (start[((keys[0] >> shift) & 0xFF) + 1] == n) continue;  // one value: order stays
        for (int b = 0; b < 256; ++b) start[b + 1] += start[b];
        for (quint64 k : keys) spare[start[(k >> shift) & 0xFF]++] = k;
        keys.swap(spare);
    }
    ContactList sorted;
    abook::reserve_populated(sorted, n);
    for (size_t i = 0; i < n; ++i) sorted.push_back(_contacts[size_t(keys[i] & 0xFFFFFFFFu)]);
    _contacts.swap(sorted);
}

}  // namespace kv8m
