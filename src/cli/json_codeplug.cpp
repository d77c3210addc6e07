/*
 * Converts the five record lists of a codeplug to JSON and back. Both directions walk the same
 * per-record field tables, while uuids, places and list members are handled by hand beside them.
 * On reading, each item is checked for unknown keys, read over a default record, passed through
 * make() and added to the codeplug. References are checked only after all five lists are in,
 * because a channel may name a contact that is read later. Warnings about shortened text come last
 * and change nothing. Failures are thrown as Error, and records added before one stay in the
 * caller's codeplug.
 */
#include "cli/json_codeplug.h"

#include "cli/json_keys.h"

#include "kv8m_codeplug/codecs.h"
#include "kv8m_codeplug/utils.h"
#include "kv8m_codeplug/errors.h"
#include "kv8m_codeplug/record_fields.h"
#include "kv8m_codeplug/record_layout.h"
#include "kv8m_codeplug/tones.h"

#include <QHash>
#include <QJsonValue>
#include <algorithm>
#include <cmath>
#include <limits>

namespace kv8m::cli {
namespace {

// A default QJsonValue is null, which Reader::tone reads back as no tone.
QJsonValue tone_to_json(const std::optional<QString>& tone) { return tone ? QJsonValue(*tone) : QJsonValue(); }

QJsonArray strings_to_json(const QStringList& list) { return QJsonArray::fromStringList(list); }

// Reads the fields of one JSON record, naming the record in every failure.
class Reader {
public:
    Reader(const QJsonObject& object, const char* record) : _o(object), _record(record) {}

    // Never returns, so the code after an `if (...) bad(field);` can rely on the value having the
    // tested type.
    [[noreturn]] void bad(const QString& field) const {
        throw Error(QStringLiteral("Invalid value for %1.%2").arg(QLatin1String(_record), field));
    }

    // A missing key leaves `out` as it was, which is how a record keeps its default. JSON null is
    // not a missing key: it fails here as a value of the wrong type. The other readers follow the
    // same rule, except tone().
    void text(const QString& field, QString& out) const {
        const QJsonValue v = _o.value(field);
        if (v.isUndefined()) return;
        if (!v.isString()) bad(field);
        out = v.toString();
    }

    template <typename Int>
    void integer(const QString& field, Int& out) const {
        const QJsonValue v = _o.value(field);
        if (v.isUndefined()) return;
        // A value that is not a number becomes NaN, which differs from itself and so cannot pass
        // as whole.
        const double d = v.toDouble(std::nan(""));
        // whole numbers only, and within what the field's type can hold
        if (!v.isDouble() || std::trunc(d) != d || d < -9.0e15 || d > 9.0e15) bad(field);
        // The bound above lies below 2^53, where a double still holds whole numbers exactly, so
        // this cast neither rounds nor overflows.
        const qint64 n = qint64(d);
        // Narrows to the type of `out`: 2147483648 is a whole number and passes the first test,
        // but fails here when Int is a 32-bit int.
        if (n < qint64(std::numeric_limits<Int>::min()) || n > qint64(std::numeric_limits<Int>::max())) bad(field);
        out = Int(n);
    }

    // A whole number the record can store as it is: anything else would be
    // written changed, so it is refused with the range it must lie in.
    template <typename Int>
    void ranged(const QString& field, Int& out, qint64 min, qint64 max) const {
        const QJsonValue v = _o.value(field);
        if (v.isUndefined()) return;
        const double d = v.toDouble(std::nan(""));
        if (!v.isDouble() || std::trunc(d) != d) bad(field);
        // Compared as doubles before any cast, so a huge number such as 1e300 is refused by the
        // range instead of overflowing the conversion below. With limits 1 to 16, 16 passes and 17
        // fails with both limits in the message.
        if (d < double(min) || d > double(max))
            throw Error(QStringLiteral("Invalid value for %1.%2: %3 (allowed %4 to %5)")
                            .arg(QLatin1String(_record), field, QString::number(d, 'f', 0))
                            .arg(min)
                            .arg(max));
        out = Int(qint64(d));
    }

    void boolean(const QString& field, bool& out) const {
        const QJsonValue v = _o.value(field);
        if (v.isUndefined()) return;
        // Only true and false pass; 0, 1 and "true" are refused.
        if (!v.isBool()) bad(field);
        out = v.toBool();
    }

    template <typename E>
    void member(const QString& field, E& out) const {
        const QJsonValue v = _o.value(field);
        if (v.isUndefined()) return;
        if (!v.isString() || !parse_enum(v.toString(), out)) bad(field);
    }

    // An enumeration by its member's name.
    void option(const QString& field, qint64& out, bool (*parse)(const QString&, qint64&)) const {
        const QJsonValue v = _o.value(field);
        if (v.isUndefined()) return;
        // The parser comes from the field table, so this function need not know the enumeration:
        // it hands the member's name over and gets the number back in `out`.
        if (!v.isString() || !parse(v.toString(), out)) bad(field);
    }

    void tone(const QString& field, std::optional<QString>& out) const {
        const QJsonValue v = _o.value(field);
        if (v.isUndefined()) return;
        // Null clears a tone that is already set, while a missing key keeps it.
        if (v.isNull()) {
            out.reset();
            return;
        }
        if (!v.isString()) bad(field);
        const QString tone = v.toString();
        // "None" and "" stand for no tone; any other text must be a tone the
        // record can hold, or it would read back as another tone or none.
        if (tone.isEmpty() || tone == QLatin1String("None")) {
            out.reset();
            return;
        }
        // Encodes the text and decodes it again, and accepts it only if the very same text comes
        // back. A tone that returns in another spelling is therefore refused too, as is text that
        // decodes to no tone at all.
        if (decode_subaudio(encode_subaudio(tone)) != std::optional<QString>(tone))
            throw Error(QStringLiteral("Invalid value for %1.%2: \"%3\" is not a tone (a CTCSS frequency such as "
                                       "\"67.0\", or a DCS code such as \"D023N\" or \"D754I\")")
                            .arg(QLatin1String(_record), field, tone));
        out = tone;
    }

    void strings(const QString& field, QStringList& out) const {
        const QJsonValue v = _o.value(field);
        if (v.isUndefined()) return;
        if (!v.isArray()) bad(field);
        // The given array replaces the previous content instead of adding to it, so [] yields an
        // empty list.
        out.clear();
        for (const QJsonValue& item : v.toArray()) {
            // The failure names the list's field, not the place of the bad item in it.
            if (!item.isString()) bad(field);
            out << item.toString();
        }
    }

    void booleans(const QString& field, QList<bool>& out) const {
        const QJsonValue v = _o.value(field);
        if (v.isUndefined()) return;
        if (!v.isArray()) bad(field);
        out.clear();
        for (const QJsonValue& item : v.toArray()) {
            if (!item.isBool()) bad(field);
            out << item.toBool();
        }
    }

    // The fields of a record's field table.
    template <typename R>
    void fields(const std::vector<RecordField<R>>& table, R& out) const {
        // Most cases read the current value from the record, let the typed reader replace it if
        // the key is present, and store it again. A missing key thus writes back the value that
        // was there.
        for (const RecordField<R>& f : table) {
            const QString key = QLatin1String(f.name);
            switch (f.type) {
                case FieldType::TEXT: {
                    QString v = f.get_text(out);
                    text(key, v);
                    f.set_text(out, v);
                    break;
                }
                case FieldType::NUMBER:
                case FieldType::FREQUENCY: {
                    qint64 v = f.get(out);
                    // The order of the tests matters: a field marked json_ranged gets its own
                    // limits even if it is also marked json_int64. A field with neither mark is
                    // held to what an int can hold.
                    if (f.json_ranged) {
                        ranged(key, v, f.min, f.json_limit());
                    } else if (f.json_int64) {
                        integer(key, v);
                    } else {
                        // Reading into an int makes integer() refuse anything wider than that
                        // type; the result is widened again for f.set.
                        int n = int(v);
                        integer(key, n);
                        v = n;
                    }
                    f.set(out, v);
                    break;
                }
                case FieldType::OPTION: {
                    qint64 v = f.get(out);
                    option(key, v, f.parse_option);
                    f.set(out, v);
                    break;
                }
                case FieldType::BOOL: {
                    // The table passes booleans as numbers, so they are turned into a bool for the
                    // reader and stored as 0 or 1 again.
                    bool v = f.get(out) != 0;
                    boolean(key, v);
                    f.set(out, v);
                    break;
                }
                case FieldType::TONE: tone(key, out.*f.tone); break;
                // Checks only that the value is text. Whether the uuid names a record is settled
                // by check_references, once all lists have been read.
                case FieldType::REFERENCE: text(key, out.*f.text); break;
            }
        }
    }

    void uuid(QString& out) const {
        text(QStringLiteral("uuid"), out);
        // Tests the result and not the key, so an explicit "" gets a new uuid just as a missing
        // one does on a record that starts without any. No reference in the document can name such
        // a record, as its uuid is made up here.
        if (out.isEmpty()) out = new_uuid();
    }

private:
    // Held by value, so a Reader may be built from a temporary object, as zone_from_json does for
    // cur_ch.
    const QJsonObject _o;
    // Only the pointer is kept, so the text must outlive the Reader; the callers pass string
    // literals.
    const char* _record;
};

template <typename Record, typename ToJson>
QJsonArray list_to_json(const std::vector<std::shared_ptr<Record>>& list, ToJson to_json) {
    // Keeps the order of the list, so an item's place in the array is the record's place in the
    // codeplug. The pointers are dereferenced unchecked and must not be null.
    QJsonArray out;
    for (const auto& r : list) out.append(to_json(*r));
    return out;
}

}  // namespace

// Adds the fields of a record's field table.
template <typename R>
void insert_fields(QJsonObject& o, const std::vector<RecordField<R>>& table, const R& rec) {
    for (const RecordField<R>& f : table) {
        const QString key = QLatin1String(f.name);
        // A field type without a case here would be missing from the JSON without any failure. The
        // reader would then not count its key as known either, because the known keys are taken
        // from this output.
        switch (f.type) {
            case FieldType::TEXT:
            case FieldType::REFERENCE: o.insert(key, f.get_text(rec)); break;
            case FieldType::NUMBER:
            case FieldType::FREQUENCY: o.insert(key, f.get(rec)); break;
            case FieldType::OPTION: o.insert(key, f.option_name(f.get(rec))); break;
            case FieldType::BOOL: o.insert(key, f.get(rec) != 0); break;
            case FieldType::TONE: o.insert(key, tone_to_json(rec.*f.tone)); break;
        }
    }
}

// The keys written here are also the keys channel_from_json accepts, so a member added to this
// object must be read there as well. The other four record types are paired in the same way.
QJsonObject channel_to_json(const Channel& c) {
    QJsonObject o{{"uuid", c.uuid}, {"position", c.position}};
    insert_fields(o, channel_field_table(), c);
    return o;
}

QJsonObject contact_to_json(const Contact& c) {
    QJsonObject o{{"uuid", c.uuid}, {"index", c.index}};
    insert_fields(o, contact_field_table(), c);
    return o;
}

QJsonObject group_list_to_json(const GroupList& g) {
    QJsonObject o{{"uuid", g.uuid}, {"index", g.index}, {"contacts", strings_to_json(g.contacts)}};
    insert_fields(o, group_list_field_table(), g);
    return o;
}

QJsonObject zone_to_json(const Zone& z) {
    // The flags go out as plain booleans in list order, matched to channels only by their place.
    QJsonArray scan;
    for (bool b : z.scan_list) scan.append(b);
    QJsonObject o{{"uuid", z.uuid},
                  {"index", z.index},
                  {"channels", strings_to_json(z.channels)},
                  {"scan_list", scan},
                  {"cur_ch", QJsonArray{z.cur_ch[0], z.cur_ch[1]}}};
    insert_fields(o, zone_field_table(), z);
    return o;
}

QJsonObject encryption_key_to_json(const EncryptionKey& k) {
    QJsonObject o{{"uuid", k.uuid}, {"index", k.index}};
    insert_fields(o, encryption_key_field_table(), k);
    return o;
}

// The five lists are present even when they hold nothing; an empty one becomes [].
QJsonObject records_to_json(const Codeplug& cp) {
    return QJsonObject{
        {"channels", list_to_json(cp.channels, channel_to_json)},
        {"contacts", list_to_json(cp.contacts, contact_to_json)},
        {"group_lists", list_to_json(cp.group_lists, group_list_to_json)},
        {"zones", list_to_json(cp.zones, zone_to_json)},
        {"encryption_keys", list_to_json(cp.encryption_keys, encryption_key_to_json)},
    };
}

Channel channel_from_json(const QJsonObject& o) {
    const Reader r(o, "channel");
    // Converting a default record yields the list of allowed keys, so the accepted names cannot
    // drift from the written ones. A misspelt key fails here instead of passing as a missing field
    // that silently takes its default.
    check_known_keys(o, channel_to_json(Channel{}).keys(), QString());
    Channel c;
    r.uuid(c.uuid);
    r.integer("position", c.position);
    r.fields(channel_field_table(), c);
    // make() runs last, on the complete record, so its construction checks see the values from the
    // document and not the defaults.
    return Channel::make(std::move(c));
}

Contact contact_from_json(const QJsonObject& o) {
    const Reader r(o, "contact");
    check_known_keys(o, contact_to_json(Contact{}).keys(), QString());
    Contact c;
    r.uuid(c.uuid);
    r.integer("index", c.index);
    r.fields(contact_field_table(), c);
    return Contact::make(std::move(c));
}

GroupList group_list_from_json(const QJsonObject& o) {
    const Reader r(o, "group_list");
    check_known_keys(o, group_list_to_json(GroupList{}).keys(), QString());
    GroupList g;
    r.uuid(g.uuid);
    r.integer("index", g.index);
    r.fields(group_list_field_table(), g);
    r.strings("contacts", g.contacts);
    // Counted before make() so that a list that is too long is refused with its size: 32 contacts
    // pass, 33 fail.
    if (g.contacts.size() > MAX_GROUP_LIST_IDS)
        throw Error(QStringLiteral("Invalid value for group_list.contacts: %1 contacts (a group list holds at most %2)")
                        .arg(g.contacts.size())
                        .arg(MAX_GROUP_LIST_IDS));
    return GroupList::make(std::move(g));
}

Zone zone_from_json(const QJsonObject& o) {
    const Reader r(o, "zone");
    check_known_keys(o, zone_to_json(Zone{}).keys(), QString());
    Zone z;
    r.uuid(z.uuid);
    r.integer("index", z.index);
    r.fields(zone_field_table(), z);
    // Must be read before cur_ch, whose upper limit depends on the number of channels.
    r.strings("channels", z.channels);
    r.booleans("scan_list", z.scan_list);
    if (z.channels.size() > MAX_ZONE_CHANNELS)
        throw Error(QStringLiteral("Invalid value for zone.channels: %1 channels (a zone holds at most %2)")
                        .arg(z.channels.size())
                        .arg(MAX_ZONE_CHANNELS));
    const QJsonValue cur = o.value("cur_ch");
    if (!cur.isUndefined()) {
        const QJsonArray a = cur.toArray();
        // toArray() gives an empty array for a value of another type, so the size test alone would
        // catch it too; exactly two entries are accepted.
        if (!cur.isArray() || a.size() != 2) r.bad("cur_ch");
        // A place in the zone's channel list (0 for an empty zone).
        const qint64 last = std::max<qint64>(0, z.channels.size() - 1);
        for (int i = 0; i < 2; ++i) {
            // ranged() looks values up by key, so each entry is wrapped in an object of its own
            // under "cur_ch". The failure message then reads zone.cur_ch for either entry.
            const Reader item(QJsonObject{{"cur_ch", a[i]}}, "zone");
            item.ranged("cur_ch", z.cur_ch[size_t(i)], 0, last);
        }
    }
    return Zone::make(std::move(z));
}

EncryptionKey encryption_key_from_json(const QJsonObject& o) {
    const Reader r(o, "encryption_key");
    check_known_keys(o, encryption_key_to_json(EncryptionKey{}).keys(), QString());
    EncryptionKey k;
    r.uuid(k.uuid);
    r.integer("index", k.index);
    r.fields(encryption_key_field_table(), k);
    return EncryptionKey::make(std::move(k));
}

namespace {
template <typename FromJson, typename Add>
void list_from_json(const QJsonObject& o, const char* name, FromJson from_json, Add add) {
    const QJsonValue v = o.value(QLatin1String(name));
    // A missing list adds nothing and is no failure, but null is, because it is neither undefined
    // nor an array.
    if (v.isUndefined()) return;
    if (!v.isArray()) throw Error(QStringLiteral("Invalid value for %1").arg(QLatin1String(name)));
    const QJsonArray items = v.toArray();
    // Two records with one uuid would become one (adding replaces by uuid).
    QHash<QString, qsizetype> seen;
    for (qsizetype i = 0; i < items.size(); ++i) {
        // Thrown outside the try block, so this message carries the list and item number itself
        // and does not get them twice.
        if (!items[i].isObject())
            throw Error(QStringLiteral("Invalid value for %1[%2]").arg(QLatin1String(name)).arg(i));
        // Adds the place to whatever the record's reader or make() throws: a text given as the
        // position of the fourth channel ends as "channels[3]: Invalid value for
        // channel.position".
        try {
            auto record = from_json(items[i].toObject());
            // Looked up after make(), so generated uuids are included. The table lives for one
            // call, so the same uuid in two different lists is accepted.
            const auto first = seen.constFind(record.uuid);
            if (first != seen.constEnd())
                throw Error(QStringLiteral("uuid \"%1\" is already used by %2[%3]")
                                .arg(record.uuid, QLatin1String(name), QString::number(*first)));
            // Has to come before the next line, which moves the record and its uuid away.
            seen.insert(record.uuid, i);
            add(std::move(record));
        } catch (const Error& e) {
            throw Error(QStringLiteral("%1[%2]: %3").arg(QLatin1String(name)).arg(i).arg(e.message()));
        }
    }
}

// Checks every reference of the records that get written. Only a record that is
// itself written can be referred to: a reference to an unknown uuid or to an
// empty record would vanish from the image.
template <typename Ptr>
QHash<QString, bool> emptiness(const std::vector<Ptr>& list) {
    QHash<QString, bool> out;
    // Records the empty ones as well, so that a reference to one can be told from a reference to
    // an unknown uuid.
    for (const Ptr& r : list) out.insert(r->uuid, r->is_empty());
    return out;
}

void check_reference(const QHash<QString, bool>& targets, const char* target_kind, const QString& uuid,
                     const char* list, size_t i, const QString& field) {
    // Empty text means no reference, which is valid.
    if (uuid.isEmpty()) return;
    // An iterator is needed here: value() would return false for an unknown uuid, the same answer
    // as for a record that is present and not empty.
    const auto it = targets.constFind(uuid);
    if (it == targets.constEnd())
        throw Error(QStringLiteral("%1[%2]: %3 refers to %4 \"%5\", which the document does not hold")
                        .arg(QLatin1String(list))
                        .arg(i)
                        .arg(field, QLatin1String(target_kind), uuid));
    if (*it)
        throw Error(QStringLiteral("%1[%2]: %3 refers to %4 \"%5\", which is empty and is not written")
                        .arg(QLatin1String(list))
                        .arg(i)
                        .arg(field, QLatin1String(target_kind), uuid));
}

void check_references(const Codeplug& cp) {
    // Built once from the finished lists, so the order of the records does not matter. The item
    // numbers in the messages are places in the codeplug, which match the document's only if the
    // codeplug held no records beforehand.
    const QHash<QString, bool> channels = emptiness(cp.channels), contacts = emptiness(cp.contacts),
                               group_lists = emptiness(cp.group_lists), keys = emptiness(cp.encryption_keys);
    for (size_t i = 0; i < cp.channels.size(); ++i) {
        const Channel& c = *cp.channels[i];
        // An empty record is not written, so its references cannot get lost and are not checked.
        // The loops for group lists and zones skip empty ones for the same reason.
        if (c.is_empty()) continue;
        check_reference(contacts, "contact", c.contact_uuid, "channels", i, QStringLiteral("contact_uuid"));
        check_reference(group_lists, "group list", c.group_list_uuid, "channels", i, QStringLiteral("group_list_uuid"));
        check_reference(keys, "encryption key", c.encrypt_uuid, "channels", i, QStringLiteral("encrypt_uuid"));
    }
    for (size_t i = 0; i < cp.group_lists.size(); ++i) {
        const GroupList& g = *cp.group_lists[i];
        if (g.is_empty()) continue;
        for (qsizetype k = 0; k < g.contacts.size(); ++k)
            check_reference(contacts, "contact", g.contacts[k], "group_lists", i,
                            QStringLiteral("contacts[%1]").arg(k));
    }
    for (size_t i = 0; i < cp.zones.size(); ++i) {
        const Zone& z = *cp.zones[i];
        if (z.is_empty()) continue;
        for (qsizetype k = 0; k < z.channels.size(); ++k)
            check_reference(channels, "channel", z.channels[k], "zones", i, QStringLiteral("channels[%1]").arg(k));
    }
}

// make() cuts a name to its field by characters, before the writer's cut to the
// field's bytes: say so the way CodeplugSerializer::text_warnings reports a cut on a
// byte boundary. A name still longer than its field's bytes is left to that report.
// The records of a list are in document order (make_list adds each at the end).
template <typename Ptr, typename Record>
void report_cuts(const QJsonObject& o, const char* list, const std::vector<Ptr>& records, const char* kind,
                 const char* field, QString Record::*name, int width, QStringList& warnings) {
    const QJsonArray items = o.value(QLatin1String(list)).toArray();
    // Pairs records and items by place alone, which holds only if the codeplug was empty before
    // reading; the double bound keeps both accesses in range.
    for (size_t i = 0; i < records.size() && qsizetype(i) < items.size(); ++i) {
        const Record& record = *records[i];
        const QString given = items[qsizetype(i)].toObject().value(QLatin1String(field)).toString();
        const QString& kept = record.*name;
        // Skips names that make() left alone, records that are not written, and names whose kept
        // part still exceeds the field. With a width of 10, twelve ASCII letters kept as ten are
        // reported here, while a kept part that encodes to 14 bytes is left to the serializer's
        // report.
        if (given == kept || record.is_empty() || encoded_text_size(kept) > width) continue;
        warnings << QStringLiteral("Warning: %1 '%2' is longer than its %3-byte field: it is written as '%4'")
                        .arg(QLatin1String(kind), text_excerpt(given), QString::number(width),
                             fixed_text_read_back(kept, width));
    }
}

// The same for every text field of a record's field table.
template <typename Ptr, typename R>
void report_cuts(const QJsonObject& o, const char* list, const std::vector<Ptr>& records, const char* kind,
                 const std::vector<RecordField<R>>& table, QStringList& warnings) {
    // Chosen by the codec and not by the field type, since only fields stored as text of a fixed
    // width can be cut this way.
    for (const RecordField<R>& f : table)
        if (f.codec == FieldCodec::TEXT) report_cuts(o, list, records, kind, f.name, f.text, f.width, warnings);
}

}  // namespace

void records_from_json(const QJsonObject& o, Codeplug& cp, QStringList* warnings) {
    list_from_json(o, "channels", channel_from_json, [&](Channel c) { cp.add_channel(std::move(c)); });
    list_from_json(o, "contacts", contact_from_json, [&](Contact c) { cp.add_contact(std::move(c)); });
    list_from_json(o, "group_lists", group_list_from_json, [&](GroupList g) { cp.add_group_list(std::move(g)); });
    list_from_json(o, "zones", zone_from_json, [&](Zone z) { cp.add_zone(std::move(z)); });
    list_from_json(o, "encryption_keys", encryption_key_from_json,
                   [&](EncryptionKey k) { cp.add_encryption_key(std::move(k)); });
    // Must follow all five reads: channels point to contacts, group lists and keys, which are
    // added after them.
    check_references(cp);
    // Without a place for warnings the records are still complete and checked; only the reports
    // are skipped.
    if (!warnings) return;
    report_cuts(o, "channels", cp.channels, "channel", channel_field_table(), *warnings);
    report_cuts(o, "contacts", cp.contacts, "contact", contact_field_table(), *warnings);
    report_cuts(o, "group_lists", cp.group_lists, "group list", group_list_field_table(), *warnings);
    report_cuts(o, "zones", cp.zones, "zone", zone_field_table(), *warnings);
    report_cuts(o, "encryption_keys", cp.encryption_keys, "encryption key", encryption_key_field_table(), *warnings);
    // A value longer than its type holds loses its last digits; the value itself is
    // not shown.
    const QJsonArray keys = o.value(QLatin1String("encryption_keys")).toArray();
    for (size_t i = 0; i < cp.encryption_keys.size() && qsizetype(i) < keys.size(); ++i) {
        const EncryptionKey& k = *cp.encryption_keys[i];
        const qsizetype given = keys[qsizetype(i)].toObject().value(QLatin1String("value")).toString().size();
        // make() has already shortened the value, so the length in the document is compared with
        // what was kept. A 40-digit value kept as 32 digits gives a line, one kept whole gives
        // none.
        if (given > k.value.size())
            *warnings << QStringLiteral("Warning: encryption key '%1': the value has %2 digits, more than the %3 of an "
                                        "%4 key: only its first %3 are written")
                             .arg(k.alias, QString::number(given), QString::number(k.get_expected_length()),
                                  enum_name(k.enc_type));
    }
}

}  // namespace kv8m::cli
