/*
 * Keeps the address book as a list of pointers to entries held by a storage object, beside a
 * search index over the same pointers. An added entry goes to the storage first, then to the list,
 * and then either into the index or past it, which marks the index stale. Lookups and searches
 * rebuild a stale index from the whole list before they ask it. Sorting moves only the pointers,
 * so entries keep their addresses and the index stays valid.
 */
#include "kv8m_codeplug/global_contacts.h"

#include "kv8m_codeplug/addressbook_text.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kv8m {

GlobalContactDatabase::GlobalContactDatabase() = default;
GlobalContactDatabase::~GlobalContactDatabase() = default;
GlobalContactDatabase::GlobalContactDatabase(GlobalContactDatabase&&) noexcept = default;
GlobalContactDatabase& GlobalContactDatabase::operator=(GlobalContactDatabase&&) noexcept = default;

const GlobalContact* GlobalContactDatabase::add_contact(const GlobalContact& contact, bool build_index) {
    ContactStorage::Fields fields;
    for (int f = 0; f < GlobalContact::FIELD_COUNT; ++f) fields[f] = contact.utf8(GlobalContact::Field(f));
    const GlobalContact* stored = _storage.append(contact.dmr_id(), fields, contact.is_ascii());
    _contacts.push_back(stored);
    if (!build_index) {
        _index_built = false;
    } else if (_index_built) {
        _index.add_contact(stored);
    } else if (_contacts.size() == 1) {
        // The entry just pushed is the whole book, so an index holding it alone is complete.
        _index.clear();
        _index.add_contact(stored);
        _index_built = true;
    }
    // Otherwise the index is stale with earlier entries missing: adding this one
    // alone and calling it built would hide them, so the next lookup rebuilds it.
    return stored;
}

void GlobalContactDatabase::rebuild_index() {
    _index.rebuild(_contacts);
    _index_built = true;
}

void GlobalContactDatabase::prepare_search() {
    _ensure_index_built();
    if (_index_built) _index.prepare();
}

void GlobalContactDatabase::_ensure_index_built() {
    // An empty book is not indexed here, so the flag can still be false afterwards; callers test
    // it again.
    if (!_index_built && !_contacts.empty()) rebuild_index();
}

void GlobalContactDatabase::clear() {
    // The index and the list point into the storage, so both let go of the entries before it does.
    _index.clear();
    _index_built = false;
    _contacts.clear();
    _contacts.shrink_to_fit();
    _storage.clear();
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
    // The ID sits above the position: ID 5 at position 2 becomes 0x0000000500000002.
    for (size_t i = 0; i < n; ++i) keys.push_back((quint64(_contacts[i]->dmr_id()) << 32) | quint64(i));
    // LSD radix sort on the three ID bytes: stable, so equal IDs keep their order.
    std::vector<quint64> spare;
    abook::reserve_populated(spare, n);
    spare.resize(n);
    for (int shift = 32; shift < 56; shift += 8) {
        size_t start[257] = {};
        // Counting one slot up lets the running sum below give each byte value its first position:
        // two keys with byte 0 and one with byte 1 lead to start[1] = 2 and start[2] = 3.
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
