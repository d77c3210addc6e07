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
    // Which entries the maximum keeps: the first in the book's order (ascending DMR
    // ID after an import), or those closest to `near_id` (the radio's own ID), so
    // that the user's own region comes before the rest of the world.
    enum class Order { ID, CLOSEST };
    Order order = Order::ID;
    qint64 near_id = -1;

    // "A, B,,C " -> {"A", "B", "C"}: the values of a comma-separated text.
    static QStringList values(const QString& text);
    bool selects_all() const;
};

// The entries of `book` (a book's list) that the filter keeps, in their order (or
// closest first: IDs are handed out by region, their leading digits naming the
// country, so the entries sharing the longest decimal prefix with `near_id` come
// first, then by the difference of the IDs). `matched`, when given, receives how many passed the filters before
// the maximum cut them.
ContactList select_contacts(const ContactList& book, const AddressBookFilter& filter, qint64* matched = nullptr);

}  // namespace kv8m
