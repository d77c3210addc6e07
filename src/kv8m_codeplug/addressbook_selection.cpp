/*
 * Filters an address book by country, state, call sign prefix and ID prefix, then cuts the result
 * to a maximum. The wanted values are trimmed and lower-cased once up front, and each tested text
 * field is lower-cased into one reused buffer that the matching lambdas read. For closest-first
 * order the matches are sorted before the cut. The result holds the same contact pointers as the
 * book, not copies.
 */
#include "kv8m_codeplug/addressbook_selection.h"

#include "kv8m_codeplug/addressbook_text.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace kv8m {
namespace {

// Filter values as lower-case UTF-8, cut like the field they are compared with.
std::vector<std::string> lowered(const QStringList& values, int max_chars) {
    // A max_chars of 0 means no cut. The second trim is for a cut that ends on a blank: "Ab cd"
    // cut to 3 is "Ab ", then "Ab". Empty values are dropped, since an empty prefix would match
    // any call sign.
    std::vector<std::string> out;
    for (const QString& v : values) {
        const QByteArray bytes =
            (max_chars > 0 ? abook::trimmed(abook::left_chars(abook::trimmed(v), max_chars)) : abook::trimmed(v))
                .toUtf8();
        std::string lower;
        abook::append_lower_utf8(bytes, lower);
        if (!lower.empty()) out.push_back(std::move(lower));
    }
    return out;
}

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
    // CLOSEST gives false even without filters or a maximum, because it can change the order.
    return order == Order::ID && countries.isEmpty() && states.isEmpty() && callsign_prefixes.isEmpty() &&
           id_prefixes.isEmpty() && max_entries <= 0;
}

namespace {

// Length of the common start: "2621234" and "2629999" share 3 digits.
int shared_digits(const QByteArray& a, const QByteArray& b) {
    int n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
    return n;
}

}  // namespace

ContactList select_contacts(const ContactList& book, const AddressBookFilter& filter, qint64* matched) {
    using F = GlobalContact;
    const std::vector<std::string> countries = lowered(filter.countries, F::MAX_LENGTH[F::COUNTRY]);
    const std::vector<std::string> states = lowered(filter.states, F::MAX_LENGTH[F::STATE]);
    const std::vector<std::string> callsigns = lowered(filter.callsign_prefixes, 0);
    std::vector<QByteArray> ids;
    for (const QString& v : filter.id_prefixes) ids.push_back(abook::trimmed(v).toUtf8());

    ContactList out;
    std::string text;
    // This lambda and the next read text, so lower_field must fill it with the right field first.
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
    // With near_id below 0, CLOSEST falls back to the book's order.
    const bool closest = filter.order == AddressBookFilter::Order::CLOSEST && filter.near_id >= 0;
    // The maximum cuts in book order unless it is closest first (then after the sort)
    // or the matches are to be counted.
    const bool cut_early = !closest && !matched;
    for (const GlobalContact* c : book) {
        if (cut_early && filter.max_entries > 0 && qint64(out.size()) >= filter.max_entries) break;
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
            const QByteArray id = QByteArray::number(c->dmr_id());
            bool found = false;
            for (const QByteArray& prefix : ids) found = found || id.startsWith(prefix);
            if (!found) continue;
        }
        out.push_back(c);
    }
    if (matched) *matched = qint64(out.size());
    if (closest) {
        // Closeness keys once per entry: the sort compares each many times.
        const QByteArray near = QByteArray::number(filter.near_id);
        std::vector<std::pair<std::pair<int, qint64>, const GlobalContact*>> keyed;
        keyed.reserve(out.size());
        for (const GlobalContact* c : out) {
            const qint64 id = c->dmr_id();
            // The shared count is negated so that an ascending sort puts the longest prefix first.
            // With near_id 2621234, ID 2621300 gives {-4, 66} and 2629999 gives {-3, 8765}, so
            // 2621300 leads.
            keyed.push_back({{-shared_digits(near, QByteArray::number(id)), std::abs(id - filter.near_id)}, c});
        }
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& x, const auto& y) {
            // IDs equally far below and above near_id tie here, and the lower one goes first.
            if (x.first != y.first) return x.first < y.first;
            return x.second->dmr_id() < y.second->dmr_id();
        });
        for (size_t i = 0; i < keyed.size(); ++i) out[i] = keyed[i].second;
    }
    if (filter.max_entries > 0 && qint64(out.size()) > filter.max_entries) out.resize(size_t(filter.max_entries));
    return out;
}

}  // namespace kv8m
