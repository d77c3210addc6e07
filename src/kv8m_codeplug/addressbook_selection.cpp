/*
 * Picks the contacts that pass a filter, in one pass over the book. select_contacts first brings
 * the text filters into lower-case UTF-8 and later does the same with each contact's field, so a
 * match is a plain byte comparison. The result collects the book's own contact pointers and copies
 * no contact, so the contacts must outlive it.
 */
#include "kv8m_codeplug/addressbook_selection.h"

#include "kv8m_codeplug/addressbook_text.h"

#include <string>
#include <vector>

namespace kv8m {
namespace {

// Filter values as lower-case UTF-8, cut like the field they are compared with.
std::vector<std::string> lowered(const QStringList& values, int max_chars) {
    std::vector<std::string> out;
    for (const QString& v : values) {
        // Trimmed again after the cut, which can leave a space at the end: "Costa Rica" cut to 6
        // characters is "Costa " and must become "Costa". A max_chars of 0 means no cut.
        const QByteArray bytes =
            (max_chars > 0 ? abook::trimmed(abook::left_chars(abook::trimmed(v), max_chars)) : abook::trimmed(v)).toUtf8();
        std::string lower;
        abook::append_lower_utf8(bytes, lower);
        // A blank value is dropped, since as a prefix it would match every call sign.
        if (!lower.empty()) out.push_back(std::move(lower));
    }
    return out;
}

// Overwrites a buffer the caller reuses for each contact, which saves allocations.
void lower_field(const GlobalContact& c, GlobalContact::Field field, std::string& out) {
    out.clear();
    abook::append_lower_utf8(c.utf8(field), out);
}

}  // namespace

QStringList AddressBookFilter::values(const QString& text) {
    QStringList out;
    for (const QString& part : text.split(QLatin1Char(','))) {
        const QString v = abook::trimmed(part);
        if (!v.isEmpty()) out << v;
    }
    return out;
}

bool AddressBookFilter::selects_all() const {
    return countries.isEmpty() && states.isEmpty() && callsign_prefixes.isEmpty() && id_prefixes.isEmpty() &&
           max_entries <= 0;
}

ContactList select_contacts(const ContactList& book, const AddressBookFilter& filter) {
    using F = GlobalContact;
    const std::vector<std::string> countries = lowered(filter.countries, F::MAX_LENGTH[F::COUNTRY]);
    const std::vector<std::string> states = lowered(filter.states, F::MAX_LENGTH[F::STATE]);
    const std::vector<std::string> callsigns = lowered(filter.callsign_prefixes, 0);
    std::vector<QByteArray> ids;
    for (const QString& v : filter.id_prefixes) ids.push_back(abook::trimmed(v).toUtf8());

    ContactList out;
    // Both lambdas below compare against this buffer, so lower_field must fill it before they are
    // called.
    std::string text;
    auto any_equal = [&](const std::vector<std::string>& wanted) {
        for (const std::string& w : wanted)
            if (text == w) return true;
        return false;
    };
    auto any_prefix = [&](const std::vector<std::string>& wanted) {
        for (const std::string& w : wanted)
            if (text.compare(0, w.size(), w) == 0) return true;
        return false;
    };
    for (const GlobalContact* c : book) {
        // Tested before the filters, so the pass ends once enough contacts are kept: with a
        // maximum of 2, no contact after the second match is filtered.
        if (filter.max_entries > 0 && qint64(out.size()) >= filter.max_entries) break;
        if (!countries.empty()) {
            lower_field(*c, F::COUNTRY, text);
            if (!any_equal(countries)) continue;
        }
        if (!states.empty()) {
            lower_field(*c, F::STATE, text);
            if (!any_equal(states)) continue;
        }
        if (!callsigns.empty()) {
            lower_field(*c, F::CALLSIGN, text);
            if (!any_prefix(callsigns)) continue;
        }
        if (!ids.empty()) {
            text.clear();
            // Compared as digits, not as a number: the prefix "262" keeps 2621234 but not 1262000.
            const QByteArray id = QByteArray::number(c->dmr_id());
            bool found = false;
            for (const QByteArray& prefix : ids) found = found || id.startsWith(prefix);
            if (!found) continue;
        }
        out.push_back(c);
    }
    return out;
}

}  // namespace kv8m
