/*
 * Compares two codeplugs, or two raw images, and gives the differences as entries marked '+', '-'
 * or '~'. Records of each side are paired first, then a pair is turned into two field lists built
 * from the same table, and the places where those lists disagree become the words of a '~' entry.
 * Since uuids are looked up within their own side and replaced by names, IDs or positions, two
 * separately parsed codeplugs can be compared. Bytes that no field or kept record accounts for are
 * compared raw at the end. For images, parsing comes first, and a line about the file as a whole
 * goes in front.
 */
#include "kv8m_codeplug/codeplug_diff.h"

#include "kv8m_codeplug/config_block.h"
#include "kv8m_codeplug/count_text.h"
#include "kv8m_codeplug/diag.h"
#include "kv8m_codeplug/fm_radio.h"
#include "kv8m_codeplug/frequency.h"
#include "kv8m_codeplug/parser.h"
#include "kv8m_codeplug/record_fields.h"
#include "kv8m_codeplug/record_layout.h"

#include <QHash>
#include <QList>
#include <algorithm>
#include <cstring>
#include <functional>

namespace kv8m {
namespace {

// ---- field values ----------------------------------------------------------------

// A field's value as compared: a number, a text or a list of numbers. It is put
// into words only where the two sides differ, so equal records cost no formatting.
struct Value {
    // What the number means depends on the field: a DMR ID, a stored frequency, an enumeration
    // value, or a 0/1 flag telling whether a reference resolves. The formatter in `words` has to
    // match the way the value was filled.
    qint64 number = 0;
    QString text;
    QList<int> list;
    // Called without a null check by changed(), so a value placed in a Fields list needs one.
    // contact_words() can leave it null because it calls the formatter itself.
    QString (*words)(const Value&) = nullptr;
    QString (*option_name)(qint64) = nullptr;  // an enumeration's member names (as_option)

    // The two function pointers are left out of the comparison. Values that meet here come from
    // the same place in two lists built alike, so their formatters agree anyway.
    bool operator==(const Value& o) const { return number == o.number && text == o.text && list == o.list; }
};

QString quoted(const QString& s) { return QStringLiteral("\"%1\"").arg(s); }

QString as_number(const Value& v) { return QString::number(v.number); }
QString as_mhz(const Value& v) { return format_mhz(v.number); }
QString as_quoted(const Value& v) { return quoted(v.text); }
// An empty text and a missing one look the same here, which suits tones and hex digits. Names go
// through as_quoted instead, so an empty name shows as "".
QString as_text_or_none(const Value& v) { return v.text.isEmpty() ? QStringLiteral("none") : v.text; }
QString as_bool(const Value& v) { return v.number ? QStringLiteral("true") : QStringLiteral("false"); }
// A reference by name: number 1 when it points at a record.
QString as_reference(const Value& v) { return v.number ? quoted(v.text) : QStringLiteral("none"); }
// A contact reference: number = the contact's DMR ID, -1 for none.
QString as_contact(const Value& v) {
    // Zero counts as a real ID, so just a negative number means none. Passing both strings to one
    // arg() call fills the places in a single pass; a contact name that itself contains "%2" is
    // therefore left as it is.
    return v.number < 0 ? QStringLiteral("none") : QStringLiteral("\"%1\" (%2)").arg(v.text, QString::number(v.number));
}
// Channel positions in zone order, runs of consecutive positions shortened: "1-3, 7, 5".
QString as_positions(const Value& v) {
    const QList<int>& p = v.list;
    QStringList parts;
    // Each turn takes the longest run starting at i and continues behind it. For 1, 2, 3, 7, 5 the
    // first run ends at j = 2 and gives "1-3"; 7 and 5 are not ascending neighbours and stay
    // single, in zone order.
    for (qsizetype i = 0; i < p.size();) {
        qsizetype j = i;
        while (j + 1 < p.size() && p[j + 1] == p[j] + 1) ++j;
        // A run of just two is written as two numbers: for 4, 5 this line adds "4" and the next
        // one adds "5", giving "4, 5" and not "4-5".
        parts << (j > i + 1 ? QStringLiteral("%1-%2").arg(p[i]).arg(p[j]) : QString::number(p[i]));
        if (j == i + 1) parts << QString::number(p[j]);
        i = j + 1;
    }
    return parts.isEmpty() ? QStringLiteral("none") : parts.join(QStringLiteral(", "));
}
// Needs `option_name` to be set, which the OPTION case of table_fields() does.
QString as_option(const Value& v) { return v.option_name(v.number); }

Value number(qint64 n, QString (*words)(const Value&) = as_number) { return {n, {}, {}, words}; }
Value text(const QString& s, QString (*words)(const Value&) = as_quoted) { return {0, s, {}, words}; }

QString contact_words(const Contact& c) { return as_contact(Value{c.dmr_id, c.name, {}, nullptr}); }

// ---- fields of each record ---------------------------------------------------------

using Fields = std::vector<std::pair<const char*, Value>>;

// The records of one side by uuid (empty records left out, as the writer drops
// references to them), so fields resolve references without scanning the lists.
struct Side {
    // Holds a reference to the codeplug and plain pointers into its lists, so the codeplug has to
    // outlive this object and keep its records unchanged meanwhile. If a uuid occurs twice in a
    // list, the later record replaces the earlier one in the hash.
    explicit Side(const Codeplug& codeplug) : cp(codeplug) {
        for (const ContactPtr& c : cp.contacts)
            if (!c->is_empty()) contacts.insert(c->uuid, c.get());
        for (const GroupListPtr& g : cp.group_lists)
            if (!g->is_empty()) group_lists.insert(g->uuid, g.get());
        for (const EncryptionKeyPtr& k : cp.encryption_keys)
            if (!k->is_empty()) keys.insert(k->uuid, k.get());
        for (const ChannelPtr& c : cp.channels)
            if (!c->is_empty()) positions.insert(c->uuid, c->position);
    }
    const Codeplug& cp;
    QHash<QString, const Contact*> contacts;
    QHash<QString, const GroupList*> group_lists;
    QHash<QString, const EncryptionKey*> keys;
    // Zones refer to channels by uuid, but are shown and compared by channel position, so the
    // position is what gets stored here.
    QHash<QString, int> positions;
};

// A reference field's value: the record it names on its side, or none.
Value reference(const Side& side, RecordKind target, const QString& uuid) {
    switch (target) {
        case RecordKind::CONTACT: {
            // A lookup that fails gives a null pointer, so an empty uuid, an unknown one and one
            // naming an empty record all end as none. A contact is compared by ID and name, which
            // makes -1 the mark for none.
            const Contact* contact = side.contacts.value(uuid);
            return contact ? Value{contact->dmr_id, contact->name, {}, as_contact} : number(-1, as_contact);
        }
        case RecordKind::GROUP_LIST: {
            const GroupList* group_list = side.group_lists.value(uuid);
            // The 1 keeps a group list with an empty name apart from no group list at all: both
            // have an empty text, but their numbers are 1 and 0.
            return group_list ? Value{1, group_list->name, {}, as_reference} : number(0, as_reference);
        }
        case RecordKind::ENCRYPTION_KEY: {
            const EncryptionKey* key = side.keys.value(uuid);
            return key ? Value{1, key->alias, {}, as_reference} : number(0, as_reference);
        }
        default: return number(0, as_reference);
    }
}

// The fields of a record's field table, compared as the table describes them.
// Numbers are compared as the record stores them; a reference by the record it
// names on its side (`side`, needed by tables with references).
template <typename R>
Fields table_fields(const std::vector<RecordField<R>>& table, const R& rec, const Side* side = nullptr) {
    // The entries follow the table, and whether one is left out depends on the table alone, not on
    // the record. Two records of one type therefore give lists of equal length with the same field
    // at the same index, which changed() relies on.
    Fields out;
    out.reserve(table.size());
    for (const RecordField<R>& f : table) {
        if (!f.in_diff) continue;
        switch (f.type) {
            // A text is shown quoted; hex digits bare, "none" when there are none.
            case FieldType::TEXT:
                out.emplace_back(f.name,
                                 text(f.get_text(rec), f.codec == FieldCodec::HEX ? as_text_or_none : as_quoted));
                break;
            case FieldType::NUMBER: out.emplace_back(f.name, number(f.get_stored(rec))); break;
            case FieldType::FREQUENCY: out.emplace_back(f.name, number(f.get_stored(rec), as_mhz)); break;
            case FieldType::OPTION:
                out.emplace_back(f.name, Value{f.get_stored(rec), {}, {}, as_option, f.option_name});
                break;
            case FieldType::BOOL: out.emplace_back(f.name, number(f.get(rec), as_bool)); break;
            case FieldType::TONE:
                // An absent tone becomes an empty text, so absent and empty compare as equal.
                out.emplace_back(f.name, text((rec.*f.tone).value_or(QString()), as_text_or_none));
                break;
            // `side` is dereferenced here without a check. A table that gains a REFERENCE field
            // taking part in the diff needs its caller to pass a side, as channel_fields() does.
            case FieldType::REFERENCE: out.emplace_back(f.ref_name, reference(*side, f.target, f.get_text(rec))); break;
        }
    }
    return out;
}

Fields channel_fields(const Side& side, const Channel& c) { return table_fields(channel_field_table(), c, &side); }

Fields contact_fields(const Contact& c) { return table_fields(contact_field_table(), c); }

Fields group_list_fields(const Side& side, const GroupList& g) {
    // The members are joined into one text in list order, so moving a contact within the list
    // shows as a change, as does a new name or ID of a member. References that do not resolve are
    // skipped.
    QStringList members;
    for (const QString& uuid : g.contacts)
        if (const Contact* c = side.contacts.value(uuid)) members << contact_words(*c);
    Fields out = table_fields(group_list_field_table(), g);
    out.emplace_back("contacts", text(members.join(QStringLiteral(", ")), as_text_or_none));
    return out;
}

Fields zone_fields(const Side& side, const Zone& z) {
    Value members{0, {}, {}, as_positions}, no_scan{0, {}, {}, as_positions};
    // `i` counts the zone's own entries, including those that do not resolve, because scan_list
    // runs parallel to z.channels and not to the shortened `members`. With channels at positions 4
    // and 9 and scan flags true and false, `members` is 4, 9 and `no_scan` is 9. An entry beyond
    // the end of scan_list counts as scanned.
    for (qsizetype i = 0; i < z.channels.size(); ++i) {
        const auto it = side.positions.constFind(z.channels[i]);
        if (it == side.positions.constEnd()) continue;
        members.list << *it;
        if (i < z.scan_list.size() && !z.scan_list[i]) no_scan.list << *it;
    }
    Fields out = table_fields(zone_field_table(), z);
    out.emplace_back("channels", members);
    out.emplace_back("not_in_scan", no_scan);
    // Both current channel numbers go into one text, so a change to either shows the pair as it
    // was and as it is.
    out.emplace_back("cur_ch", text(QStringLiteral("%1, %2").arg(z.cur_ch[0]).arg(z.cur_ch[1]), as_text_or_none));
    return out;
}

Fields key_fields(const EncryptionKey& k) { return table_fields(encryption_key_field_table(), k); }

// Compares by index, not by name, so both lists must come from the same field function. Words are
// made just for the fields that differ, and an empty result means the records are equal and no
// line is needed.
std::vector<FieldChange> changed(const Fields& a, const Fields& b) {
    std::vector<FieldChange> out;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (!(a[i].second == b[i].second))
            out.push_back(
                {QString::fromLatin1(a[i].first), a[i].second.words(a[i].second), b[i].second.words(b[i].second)});
    return out;
}

// ---- matching --------------------------------------------------------------------

// Pairs records of two lists whose keys are equal, in list order (the n-th record
// with a key pairs with the n-th record of the other list with that key). Records
// already paired are skipped; the function can run again with a looser key.
template <typename R, typename Key>
void pair_by(const std::vector<const R*>& a, const std::vector<const R*>& b, std::vector<int>& a_to_b,
             std::vector<bool>& b_taken, Key key) {
    // Lists that are mostly alike pair at the same places without a hash.
    bool all_paired = true;
    // First pass: compare records at the same index. `a_to_b` must have the size of `a`, with -1
    // for unpaired, and `b_taken` the size of `b`; both carry over from earlier calls, so pairs
    // found with a stricter key stay.
    for (size_t i = 0; i < a.size(); ++i) {
        if (a_to_b[i] >= 0) continue;
        if (i < b.size() && !b_taken[i] && key(*a[i]) == key(*b[i])) {
            a_to_b[i] = int(i);
            b_taken[i] = true;
        } else {
            all_paired = false;
        }
    }
    // This speaks for `a` alone. Records of `b` may still be free, but nothing is left to pair
    // them with, and the caller reports them as added.
    if (all_paired) return;
    // Second pass: the free records of `b`, queued by key in list order. With keys A, B, C against
    // A, C, B the first pass pairs just A; then B finds place 2 and C finds place 1.
    QHash<decltype(key(*a[0])), QList<int>> free_b;
    for (int j = 0; j < int(b.size()); ++j)
        if (!b_taken[j]) free_b[key(*b[j])].append(j);
    for (int i = 0; i < int(a.size()); ++i) {
        if (a_to_b[i] >= 0) continue;
        auto it = free_b.find(key(*a[i]));
        // A used-up queue stays in the hash as an empty list, so finding the key is not enough;
        // takeFirst() needs at least one element.
        if (it == free_b.end() || it->isEmpty()) continue;
        const int j = it->takeFirst();
        a_to_b[i] = j;
        b_taken[j] = true;
    }
}

// The pointers stay owned by the codeplug. Places in the result are not places in the original
// list once an empty record has been left out, so pairings must be used with these vectors and not
// with the codeplug's lists.
template <typename P>
std::vector<const typename P::element_type*> active(const std::vector<P>& list) {
    std::vector<const typename P::element_type*> out;
    for (const P& p : list)
        if (!p->is_empty()) out.push_back(p.get());
    return out;
}

// Collects the entries of one comparison in the order in which its steps run. It keeps references
// to both codeplugs, so they must live as long as it does; the sides are built once and shared by
// the steps that resolve references.
class Differ {
public:
    Differ(const Codeplug& a, const Codeplug& b) : _a(a), _b(b), _sa(a), _sb(b) {}

    std::vector<DiffEntry> entries;

    void run() {
        channels();
        // Contacts are paired in three passes, from strict to loose: ID and name, then ID alone,
        // then name alone. If 100 "A" became 100 "B", the first pass fails, the second pairs them
        // on the ID, and the result is one changed name instead of a '-' and a '+'. The constant
        // parts, an empty name or -1, take the other half out of the key. Running the exact pass
        // first keeps contacts that share an ID from being mixed up.
        records<Contact, std::pair<qint64, QString>>(
            active(_a.contacts), active(_b.contacts),
            [](const Codeplug& cp, const Contact& c) { return ref_of(cp, c); },
            [](const Side&, const Contact& c) { return contact_fields(c); },
            {[](const Contact& c) { return std::pair(c.dmr_id, c.name); },
             [](const Contact& c) { return std::pair(c.dmr_id, QString()); },
             [](const Contact& c) { return std::pair(qint64(-1), c.name); }});
        // The name is the sole key, so a renamed group list comes out as one '-' and one '+'. The
        // same holds for zones, and for keys by their alias.
        records<GroupList, QString>(active(_a.group_lists), active(_b.group_lists),
                                    [](const Codeplug& cp, const GroupList& g) { return ref_of(cp, g); },
                                    group_list_fields, {[](const GroupList& g) { return g.name; }});
        // Kept in variables because the pairing returned below holds places in these two vectors,
        // and list_order() needs them again.
        const auto za = active(_a.zones), zb = active(_b.zones);
        const std::vector<int> zone_pairs =
            records<Zone, QString>(za, zb, [](const Codeplug& cp, const Zone& z) { return ref_of(cp, z); }, zone_fields,
                                   {[](const Zone& z) { return z.name; }});
        list_order<Zone>(za, zb, zone_pairs, RecordKind::ZONE, [](const Zone& z) { return z.name; });
        records<EncryptionKey, QString>(
            active(_a.encryption_keys), active(_b.encryption_keys),
            [](const Codeplug& cp, const EncryptionKey& k) { return ref_of(cp, k); },
            [](const Side&, const EncryptionKey& k) { return key_fields(k); },
            {[](const EncryptionKey& k) { return k.alias; }});
        settings();
        dtmf_codes();
        fm();
        // Bytes that belong to a known field are masked out, as settings(), dtmf_codes() and fm()
        // have dealt with them; without the mask one change would be reported twice.
        raw_bytes(OFFSET_CFG, _a.cfg_data, _b.cfg_data, covered_cfg_bytes(), QStringLiteral("configuration block"));
        raw_bytes(OFFSET_FM, _a.fm_data, _b.fm_data, covered_fm_bytes(), QStringLiteral("FM block"));
    }

private:
    const Codeplug& _a;
    const Codeplug& _b;
    const Side _sa, _sb;

    void add(char op, const RecordRef& r, std::vector<FieldChange> fields = {}) {
        DiffEntry e;
        e.op = op;
        e.record = r;
        e.fields = std::move(fields);
        entries.push_back(std::move(e));
    }

    void channels() {
        // Channels are matched by position; a position held twice pairs in list order.
        const auto ca = active(_a.channels), cb = active(_b.channels);
        std::vector<int> a_to_b(ca.size(), -1);
        std::vector<bool> b_taken(cb.size(), false);
        // Position is the sole key: exchanging the contents of channels 3 and 4 gives two '~'
        // lines, not a move.
        if (!ca.empty() && !cb.empty()) pair_by(ca, cb, a_to_b, b_taken, [](const Channel& c) { return c.position; });
        // Walk by position so the lines come out in channel order.
        struct Item {
            int position;
            int a, b;
        };
        // `a` and `b` are places in `ca` and `cb`, with -1 for a side that lacks the channel. The
        // first loop brings in the channels of the old side, paired or not, and the second adds
        // those found just on the new side.
        std::vector<Item> items;
        for (int i = 0; i < int(ca.size()); ++i) items.push_back({ca[i]->position, i, a_to_b[i]});
        for (int j = 0; j < int(cb.size()); ++j)
            if (!b_taken[j]) items.push_back({cb[j]->position, -1, j});
        // Stable, so channels holding the same position keep the order in which they were put in.
        std::stable_sort(items.begin(), items.end(),
                         [](const Item& x, const Item& y) { return x.position < y.position; });
        for (const Item& it : items) {
            if (it.a < 0)
                add('+', ref_of(*cb[it.b]));
            else if (it.b < 0)
                add('-', ref_of(*ca[it.a]));
            else {
                // References are resolved with the side the record belongs to. The line itself
                // names the record as it is on the new side.
                auto f = changed(channel_fields(_sa, *ca[it.a]), channel_fields(_sb, *cb[it.b]));
                if (!f.empty()) add('~', ref_of(*cb[it.b]), std::move(f));
            }
        }
    }

    // The order of the records both sides hold, when it differs: the radio lists
    // zones in the order they are stored. Records only one side has are left out
    // (their '+' and '-' lines say where they went).
    template <typename R>
    void list_order(const std::vector<const R*>& ra, const std::vector<const R*>& rb, const std::vector<int>& a_to_b,
                    RecordKind kind, QString (*name)(const R&)) {
        std::vector<std::pair<int, int>> paired;  // (place in b, place in a), in a's order
        for (int i = 0; i < int(ra.size()); ++i)
            if (a_to_b[i] >= 0) paired.push_back({a_to_b[i], i});
        // The pairs stand in a's order, so if their places in b also rise, both sides agree. For
        // A, B, C against C, A, B the pairs are (1,0), (2,1), (0,2), which is not sorted. An
        // inserted zone shifts the numbers but not their order, so it causes no line here.
        if (std::is_sorted(paired.begin(), paired.end())) return;
        QStringList order_a, order_b;
        for (const auto& [b, a] : paired) order_a << quoted(name(*ra[a]));
        // Sorting by the place in b turns the same pairs into the new side's order.
        std::sort(paired.begin(), paired.end());
        for (const auto& [b, a] : paired) order_b << quoted(name(*rb[b]));
        add('~', RecordRef{kind},
            {{QStringLiteral("order"), order_a.join(QStringLiteral(", ")), order_b.join(QStringLiteral(", "))}});
    }

    // Pairs the records of both sides and adds their lines; gives each record of
    // `ra` its partner's place in `rb` (-1: none).
    template <typename R, typename Key>
    std::vector<int> records(const std::vector<const R*>& ra, const std::vector<const R*>& rb,
                             std::function<RecordRef(const Codeplug&, const R&)> ref,
                             std::function<Fields(const Side&, const R&)> fields,
                             std::initializer_list<std::function<Key(const R&)>> keys) {
        std::vector<int> a_to_b(ra.size(), -1);
        std::vector<bool> b_taken(rb.size(), false);
        // The keys run in the order given, so the strictest has to come first: a pair made by one
        // key is not reconsidered by a later one.
        if (!ra.empty() && !rb.empty())
            for (const auto& key : keys) pair_by(ra, rb, a_to_b, b_taken, key);
        // Removed and changed records come out in the old side's order, followed by the added ones
        // in the new side's order.
        for (int i = 0; i < int(ra.size()); ++i) {
            if (a_to_b[i] < 0) {
                add('-', ref(_a, *ra[i]));
                continue;
            }
            const R& rec_b = *rb[a_to_b[i]];
            auto f = changed(fields(_sa, *ra[i]), fields(_sb, rec_b));
            if (!f.empty()) add('~', ref(_b, rec_b), std::move(f));
        }
        for (int j = 0; j < int(rb.size()); ++j)
            if (!b_taken[j]) add('+', ref(_b, *rb[j]));
        return a_to_b;
    }

    void settings() {
        // Stands in for a side without settings, so that side is compared as if it held the
        // default values. If both lack settings, no line results.
        const RadioSettings none;
        const RadioSettings& sa = _a.settings ? *_a.settings : none;
        const RadioSettings& sb = _b.settings ? *_b.settings : none;
        for (const SettingField& f : settings_fields()) {
            QString va, vb;
            // Numbers are compared as their decimal text and strings in quotes. A setting that
            // differs gets its own entry, unlike the fields of a record, which share one.
            if (f.is_number()) {
                va = QString::number(f.get_number(sa));
                vb = QString::number(f.get_number(sb));
            } else if (const auto* text = std::get_if<QString RadioSettings::*>(&f.member)) {
                va = quoted(sa.*(*text));
                vb = quoted(sb.*(*text));
            } else {
                continue;  // the DTMF lists go slot by slot below
            }
            if (va != vb) add('~', RecordRef{RecordKind::SETTINGS}, {{QString::fromLatin1(f.name), va, vb}});
        }
    }

    void dtmf_codes() {
        const RadioSettings none;
        const RadioSettings& sa = _a.settings ? *_a.settings : none;
        const RadioSettings& sb = _b.settings ? *_b.settings : none;
        // Covers the longer of the two code lists and at least the fixed number of slots. Lists
        // may be shorter than that, because value() gives an empty string past the end, which
        // makes the slot count as blank.
        const qsizetype count = std::max({sa.dtmf_codes.size(), sb.dtmf_codes.size(), qsizetype(DTMF_CODE_COUNT)});
        for (qsizetype i = 0; i < count; ++i) {
            const Fields fa = {{"code", text(sa.dtmf_codes.value(i))}, {"name", text(sa.dtmf_names.value(i))}};
            const Fields fb = {{"code", text(sb.dtmf_codes.value(i))}, {"name", text(sb.dtmf_names.value(i))}};
            slot(RecordKind::DTMF_CODE, int(i) + 1, sa.dtmf_names.value(i), sb.dtmf_names.value(i), fa, fb);
        }
    }

    // A slot is empty when every field is; filling or clearing one is a '+' or '-'.
    void slot(RecordKind kind, int number, const QString& name_a, const QString& name_b, const Fields& fa,
              const Fields& fb) {
        // Looks at the raw values and not at their words, where a blank field may read "none" or
        // "\"\"".
        const auto blank = [](const Fields& f) {
            for (const auto& [field, value] : f)
                if (value.number != 0 || !value.text.isEmpty() || !value.list.isEmpty()) return false;
            return true;
        };
        const bool ea = blank(fa), eb = blank(fb);
        if (ea && eb) return;
        // The name in the line comes from the side that has the slot filled, and from the new side
        // if both have.
        if (ea)
            add('+', RecordRef{kind, number, name_b});
        else if (eb)
            add('-', RecordRef{kind, number, name_a});
        else if (auto f = changed(fa, fb); !f.empty())
            add('~', RecordRef{kind, number, name_b}, std::move(f));
    }

    void fm() {
        const FMSettings fa = FMParser::parse(_a.fm_data), fb = FMParser::parse(_b.fm_data);
        const auto header = [](const FMSettings& fm) -> Fields {
            return {{"mode", number(fm.mode)},
                    {"standby", number(fm.standby)},
                    {"selected_area", number(fm.selected_area)},
                    {"selected_channel", number(fm.selected_channel)},
                    {"scan_mode", number(fm.scan_mode)}};
        };
        // The header values form one line of their own; the presets follow slot by slot.
        const Fields ha = header(fa), hb = header(fb);
        if (auto f = changed(ha, hb); !f.empty()) add('~', RecordRef{RecordKind::FM}, std::move(f));
        const auto preset_fields = [](const FMPreset& p) {
            // Field names must outlive the Fields: they are kept in a static table.
            static const QList<QByteArray> names = [] {
                QList<QByteArray> n;
                for (int j = 0; j < FM_FREQ_COUNT; ++j) n << QByteArray("frequency_") + QByteArray::number(j + 1);
                return n;
            }();
            // Frequencies in tenths of a MHz, as the block stores them.
            const auto as_tenths = [](const Value& v) {
                // Turns the stored tenths back into MHz: 987 becomes "98.7", and 0 means the place
                // is unused.
                return v.number > 0 ? QString::number(double(v.number) / 10, 'f', 1) : QStringLiteral("none");
            };
            Fields f = {{"name", text(p.name)}};
            // Rounding after the multiplication removes floating-point noise, so 98.7 gives
            // exactly 987 and equal frequencies compare as equal. Negative values become 0, which
            // lets slot() see an unused preset as blank. The plus sign before as_tenths turns the
            // lambda into the plain function pointer that Value stores.
            for (int j = 0; j < FM_FREQ_COUNT; ++j)
                f.push_back(
                    {names[j].constData(), number(qRound64(std::max(0.0, p.frequencies.value(j)) * 10), +as_tenths)});
            return f;
        };
        for (int i = 0; i < FM_PRESET_COUNT; ++i) {
            const FMPreset& pa = fa.presets[i];
            const FMPreset& pb = fb.presets[i];
            slot(RecordKind::FM_PRESET, i + 1, pa.name, pb.name, preset_fields(pa), preset_fields(pb));
        }
    }

    // Configuration block bytes that a settings field, the signature or the layout
    // marker covers.
    static const QList<bool>& covered_cfg_bytes() {
        // Built once on first use, as it depends on the field table and constants alone. A
        // negative offset marks a field without a place in the block and is skipped; the others
        // must fit within SIZE_CFG, since the index is not checked.
        static const QList<bool> covered = [] {
            QList<bool> c(SIZE_CFG, false);
            for (const SettingField& f : settings_fields())
                for (int i = 0; i < f.width && f.offset >= 0; ++i) c[f.offset + i] = true;
            // diff_images() compares the signature itself and reports the layout, so these bytes
            // stay out of the raw lines.
            c[CFG_SIGNATURE] = c[CFG_SIGNATURE + 1] = true;
            for (int i = 0; i < 4; ++i) c[BETA41_MAGIC_OFFSET + i] = true;
            return c;
        }();
        return covered;
    }

    static const QList<bool>& covered_fm_bytes() {
        static const QList<bool> covered = [] {
            QList<bool> c(SIZE_FM, false);
            // The header and the presets are reported by fm(), which leaves the bytes behind the
            // last preset for the raw comparison.
            for (int i = 0; i < FM_HEADER_SIZE + FM_PRESET_COUNT * FM_PRESET_SIZE; ++i) c[i] = true;
            return c;
        }();
        return covered;
    }

public:
    // Runs of differing bytes at `base` + i where neither side's `covered` is set. Runs
    // closer than a few bytes join, so scattered damage gives few lines.
    void raw_bytes(int base, const QByteArray& a, const QByteArray& b, const QList<bool>& covered,
                   const QString& area) {
        constexpr int JOIN_GAP = 8;
        // Just the length common to both sides and the mask is compared. For images, a different
        // length shows up in the size line of diff_images().
        const int n = int(std::min({a.size(), b.size(), covered.size()}));
        int start = -1, last = -1;
        // Closes the open run, if there is one. Clearing `start` is enough, because `last` is read
        // just while a run is open.
        const auto flush = [&] {
            if (start < 0) return;
            DiffEntry e;
            e.op = '~';
            e.record = RecordRef{RecordKind::FILE};
            e.bytes = true;
            e.first_byte = base + start;
            e.last_byte = base + last;
            e.area = area;
            entries.push_back(std::move(e));
            start = -1;
        };
        for (int i = 0; i < n; ++i) {
            if (covered[i] || a[i] == b[i]) continue;
            // Differing bytes at 10 and 18 are 8 apart and join into one run, 10 to 18; at 10 and
            // 19 the gap is 9 and two runs result. The range of a joined run can include equal or
            // covered bytes in between.
            if (start >= 0 && i - last > JOIN_GAP) flush();
            if (start < 0) start = i;
            last = i;
        }
        // A run that is still open when the bytes end has not been added by the loop.
        flush();
    }
};

// Which bytes of the record areas (channels to zones) a record of the parsed
// image covers: the slots the reader kept.
QList<bool> covered_record_bytes(const Codeplug& cp, bool current) {
    constexpr int begin = OFFSET_CHANNELS, end = OFFSET_FM;
    // Index 0 stands for OFFSET_CHANNELS, so callers must subtract that offset before looking up
    // an image address.
    QList<bool> c(end - begin, false);
    const auto mark = [&](int offset, int size) {
        for (int i = 0; i < size; ++i) c[offset - begin + i] = true;
    };
    // Channel positions and the indexes of contacts and group lists count from 1, hence the -1,
    // while zones and keys count from 0. Channel 1 thus covers the first CHANNEL_SIZE bytes.
    // `mark` does not check its range, so the numbers have to lie within their areas.
    for (const ChannelPtr& ch : cp.channels) mark(OFFSET_CHANNELS + (ch->position - 1) * CHANNEL_SIZE, CHANNEL_SIZE);
    for (const ContactPtr& ct : cp.contacts) mark(OFFSET_CONTACTS + (ct->index - 1) * CONTACT_SIZE, CONTACT_SIZE);
    // The two layouts store group lists in records of different size, so the mask must use the
    // size belonging to the image it was parsed from.
    const int gl_size = current ? GROUP_LIST_SIZE : GROUP_LIST_SIZE_LEGACY;
    for (const GroupListPtr& g : cp.group_lists) mark(OFFSET_GROUPLISTS + (g->index - 1) * gl_size, gl_size);
    for (const ZonePtr& z : cp.zones) mark(OFFSET_ZONES + z->index * ZONE_SIZE, ZONE_SIZE);
    for (const EncryptionKeyPtr& k : cp.encryption_keys)
        mark(OFFSET_ENCRYPT + k->index * ENCRYPT_KEY_SIZE, ENCRYPT_KEY_SIZE);
    return c;
}

// The tests rely on the areas lying in this order in the image; an offset belongs to the first
// area whose successor starts behind it.
QString area_of(int offset) {
    if (offset < OFFSET_CONTACTS) return QStringLiteral("channel area");
    if (offset < OFFSET_GROUPLISTS) return QStringLiteral("contact area");
    if (offset < OFFSET_ENCRYPT) return QStringLiteral("group list area");
    if (offset < OFFSET_ZONES) return QStringLiteral("encryption key area");
    return QStringLiteral("zone area");
}

}  // namespace

QString DiffEntry::text() const {
    if (bytes) {
        // Pads to five digits and puts "0x" in front afterwards, so the x stays lower case: 6699
        // becomes "0x01A2B".
        const auto hex = [](int v) {
            return QStringLiteral("0x") + QString::number(v, 16).toUpper().rightJustified(5, u'0');
        };
        // Both ends of the range belong to it, hence the + 1 in the byte count.
        return QStringLiteral("~ bytes %1-%2 (%3, %4)")
            .arg(hex(first_byte), hex(last_byte), area, count_text(last_byte - first_byte + 1, QStringLiteral("byte")));
    }
    QString line = QString(QLatin1Char(op)) + u' ' + record.describe();
    QStringList parts;
    // The three texts are filled in by one arg() call, so a percent sign in a user's name is not
    // taken for a placeholder.
    for (const FieldChange& f : fields) parts << QStringLiteral("%1 %2 -> %3").arg(f.field, f.old_value, f.new_value);
    if (!parts.isEmpty()) line += QStringLiteral(": ") + parts.join(QStringLiteral(", "));
    return line;
}

// Compares what the two codeplugs hold, including their configuration and FM blocks. Layout, file
// size and leftover bytes of the record areas need the images and are added by diff_images().
CodeplugDiff diff_codeplugs(const Codeplug& a, const Codeplug& b) {
    Differ d(a, b);
    d.run();
    return {std::move(d.entries)};
}

CodeplugDiff diff_images(const QByteArray& a, const QByteArray& b) {
    CodeplugParser pa(a), pb(b);
    // Both codeplugs are named variables because the Differ below refers to them and does not copy
    // them.
    const Codeplug ca = pa.parse(), cb = pb.parse();
    Differ d(ca, cb);
    d.run();
    // The file as a whole: layout, the writer's signature bytes and the size.
    std::vector<FieldChange> file;
    const auto layout = [](const CodeplugParser& p) {
        return p._beta41_layout ? QStringLiteral("current") : QStringLiteral("legacy");
    };
    if (layout(pa) != layout(pb)) file.push_back({QStringLiteral("layout"), layout(pa), layout(pb)});
    // The writer stamps its signature whatever the bytes held; a difference there goes with the layout.
    const auto signature = [](const QByteArray& image) { return image.mid(CFG_SIGNATURE, 2).toHex(' ').toUpper(); };
    // mid() gives an empty result for an image that ends before the signature, so a short image is
    // handled without a separate check.
    if (signature(a) != signature(b)) file.push_back({QStringLiteral("signature"), signature(a), signature(b)});
    if (a.size() != b.size())
        file.push_back({QStringLiteral("size"), QString::number(a.size()), QString::number(b.size())});
    if (!file.empty()) {
        DiffEntry e;
        e.record = RecordRef(RecordKind::FILE);
        e.fields = std::move(file);
        // The file line is made after run() but goes to the front, so a change of layout or size
        // is read before the details.
        d.entries.insert(d.entries.begin(), std::move(e));
    }
    // Record areas: bytes no kept record of either image covers, area by area.
    const QList<bool> covered_a = covered_record_bytes(ca, pa._beta41_layout);
    const QList<bool> covered_b = covered_record_bytes(cb, pb._beta41_layout);
    // A byte covered in either image is skipped. If a slot is used on just one side, its bytes
    // differ, but the '+' or '-' line already tells that; what remains are differences in slots
    // that neither reader kept.
    QList<bool> covered(covered_a.size());
    for (qsizetype i = 0; i < covered.size(); ++i) covered[i] = covered_a[i] || covered_b[i];
    const std::pair<int, int> areas[] = {{OFFSET_CHANNELS, SIZE_CHANNELS},
                                         {OFFSET_CONTACTS, SIZE_CONTACTS},
                                         {OFFSET_GROUPLISTS, SIZE_GROUPLISTS},
                                         {OFFSET_ENCRYPT, SIZE_ENCRYPT},
                                         {OFFSET_ZONES, SIZE_ZONES}};
    // Going area by area gives a run its area's name and keeps it from joining across a border.
    // The slices start at 0, so `offset` is passed as the base to get image addresses back, and
    // the mask is cut relative to OFFSET_CHANNELS.
    for (const auto& [offset, size] : areas)
        d.raw_bytes(offset, a.mid(offset, size), b.mid(offset, size), covered.mid(offset - OFFSET_CHANNELS, size),
                    area_of(offset));
    return {std::move(d.entries)};
}

}  // namespace kv8m
