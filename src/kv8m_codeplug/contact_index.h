#pragma once
#include "kv8m_codeplug/global_contact.h"

#include <QString>
#include <memory>

namespace kv8m {

// Search index of the address book: DMR ID lookup, DMR ID prefix, call sign
// prefix and name-word prefix.
//
// Two forms, chosen at every rebuild by size. Up to LARGE_DATASET_THRESHOLD
// entries: prefix trees of lower-case call signs and name words. Above it, the
// trees cost too much to build, so the index keeps a sorted list of lower-case
// call signs (binary search) and a map from lower-case name word to the entries
// having it (scanned in the order the words were first met). In this form the
// parts are made as searches need them: the ID map at the first lookup by ID,
// and the call signs and words beginning with a character at the first search
// that begins with it (one pass over the book), so that one search of a freshly
// imported book costs little more than reading it once.
//
// The index refers to entries by address: reordering the book's list does not
// invalidate it, but the entries must outlive it.
class ContactIndex {
public:
    static constexpr qsizetype LARGE_DATASET_THRESHOLD = 10000;

    ContactIndex();
    ~ContactIndex();
    ContactIndex(ContactIndex&&) noexcept;
    ContactIndex& operator=(ContactIndex&&) noexcept;
    ContactIndex(const ContactIndex&) = delete;
    ContactIndex& operator=(const ContactIndex&) = delete;

    // Clears, then indexes `contacts` in list order; more than
    // LARGE_DATASET_THRESHOLD entries give the hash form.
    void rebuild(const ContactList& contacts);
    // Adds one entry in the current form (the ID map at once; in the hash form the
    // call sign list and word map are brought up to date at the next search).
    void add_contact(const GlobalContact* contact);
    // Result order: the entry with the typed ID, entries whose ID starts with the
    // typed digits (ID map order), call sign matches, name-word matches; each
    // entry once.
    ContactList search(const QString& query);
    // The entry last added with this ID, or nullptr.
    const GlobalContact* get_by_id(qint64 dmr_id) const;
    // Makes every part that searches would otherwise make on first use (the ID
    // map, and in the hash form the call sign list and word map for every first
    // character), so that no later search waits for them.
    void prepare();
    void clear();

    bool use_hash_index() const;
    qsizetype size() const;  // entries added since the last clear

private:
    struct Data;
    std::unique_ptr<Data> _d;
};

}  // namespace kv8m
