#pragma once
#include "kv8m_codeplug/global_contact.h"

#include <QString>
#include <QStringList>

namespace kv8m {

// Which entries of an address book go into the radio, which holds far fewer
// than a worldwide user list. Each filter takes several values and keeps the
// entries matching any of them; the filters together keep the entries that
// pass all of them; then at most `max_entries` of those, in the book's order.
// Empty filters keep everything.
//
// Countries and states compare whole, call signs by prefix, all without regard
// to case (full Unicode case mapping, as the search does), after the value is
// trimmed and cut to the length the field holds. DMR IDs compare by the prefix
// of the ID written in decimal.
struct AddressBookFilter {
    QStringList countries;
    QStringList states;  // state or region
    QStringList callsign_prefixes;
    QStringList id_prefixes;
    qint64 max_entries = 0;  // 0: no maximum

    // "A, B,,C " -> {"A", "B", "C"}: the values of a comma-separated text.
    static QStringList values(const QString& text);
    bool selects_all() const;
};

// The entries of `book` (a book's list) that the filter keeps, in their order.
ContactList select_contacts(const ContactList& book, const AddressBookFilter& filter);

}  // namespace kv8m
