/*
 * Turns a codeplug, what its parser noted while reading, or a raw image into findings a user can
 * read. For a codeplug, Checker first indexes the records and the references between them, then
 * runs one pass per kind of record, and each pass appends to a shared list that is sorted by
 * severity at the end. Texts are judged by the same encoders that write them, so the limits count
 * stored bytes. The check_read group works from the parser's notes, since what the parser dropped
 * can no longer be found in the codeplug. assess_image needs no parsed records: it samples the
 * bytes to tell whether they look like a codeplug at all.
 */
#include "kv8m_codeplug/codeplug_check.h"

#include "kv8m_codeplug/byte_io.h"
#include "kv8m_codeplug/codecs.h"
#include "kv8m_codeplug/config_block.h"
#include "kv8m_codeplug/count_text.h"
#include "kv8m_codeplug/dropdowns.h"
#include "kv8m_codeplug/record_fields.h"
#include "kv8m_codeplug/frequency.h"
#include "kv8m_codeplug/record_layout.h"
#include "kv8m_codeplug/serializer.h"
#include "kv8m_codeplug/tones.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cstring>
#include <functional>

namespace kv8m {
namespace {

// The writer keeps keys numbered 1 to 254 only (0x00 and 0xFF mark an empty slot).
constexpr int MAX_KEPT_KEYS = 254;
// Held as a 64-bit value so that range checks compare in qint64, where a negative number stays
// negative.
constexpr qint64 MAX_U32 = 0xFFFFFFFFLL;
constexpr int RX_ONLY = 1;  // RX_TX_VALUES "RX Only"

// Accepts ASCII digits only; QChar::isDigit would also let digits of other scripts through. An
// empty text passes, so the caller has to check the length as well.
bool is_hex(const QString& s) {
    for (QChar c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

// The return after the switch answers for a value outside the enum, for instance one cast from a
// stored number.
QString key_type_text(EncryptionType type) {
    switch (type) {
        case EncryptionType::ARC: return QStringLiteral("ARC");
        case EncryptionType::AES_128: return QStringLiteral("AES-128");
        case EncryptionType::AES_256: return QStringLiteral("AES-256");
    }
    return QString();
}

// Why the radio cannot store a key value, or "" when it can.
QString key_value_problem(const EncryptionKey& key) {
    // The first problem found is the one reported: digits, then length, then the serializer's own
    // rule, which therefore sees only hexadecimal values of the length their type expects.
    if (!is_hex(key.value)) return QStringLiteral("the value \"%1\" is not a hexadecimal number").arg(key.value);
    if (key.value.size() != key.get_expected_length())
        return QStringLiteral("the value has %1; an %2 key has %3")
            .arg(count_text(key.value.size(), QStringLiteral("digit")))
            .arg(key_type_text(key.enc_type))
            .arg(key.get_expected_length());
    return CodeplugSerializer::key_value_problem(key.value);
}

// The choices of a table as the user reads them: "0-9", or the count when not a run.
QString choices_text(const OptionTable& table) {
    // first() and last() below need at least one entry.
    if (table.isEmpty()) return QString();
    bool run = true;
    // A run means entry i holds the first value plus i, in table order. Values 0, 1, 2, 3 read
    // "0-3"; 0, 1, 3 fail at the third entry, where 2 was due, and are listed as "0, 1, 3".
    for (qsizetype i = 0; i < table.size(); ++i)
        if (table[i].second != table[0].second + i) run = false;
    if (run) return QStringLiteral("%1-%2").arg(table.first().second).arg(table.last().second);
    QStringList values;
    for (const auto& entry : table) values << QString::number(entry.second);
    return values.join(QStringLiteral(", "));
}

// Compares the stored number of each entry and not its label, in 64 bits, so a negative or
// oversized value is not narrowed into a match.
bool in_table(const OptionTable& table, qint64 value) {
    for (const auto& entry : table)
        if (entry.second == value) return true;
    return false;
}

// Upper limit of a settings field that no control edits: what its bytes hold.
qint64 width_max(const SettingField& f) {
    // BCD packs two decimal digits into a byte, so four bytes end at 99999999 and not at the
    // 32-bit limit. The -1 for other kinds means there is no limit to check, and check_settings
    // skips them.
    switch (f.kind) {
        case SettingKind::U8:
        case SettingKind::U8_LOW: return 0xFF;
        case SettingKind::U16: return 0xFFFF;
        case SettingKind::U32: return MAX_U32;
        case SettingKind::BCD: return 99999999;
        default: return -1;
    }
}

// Keeps a reference to the codeplug and raw pointers to its records, so the codeplug must outlive
// the checker and stay unchanged between construction and run(). Build one checker per check.
class Checker {
public:
    // Indexing happens here because the passes in run() look up rows, targets and uses that must
    // cover the whole codeplug before the first record is judged.
    explicit Checker(const Codeplug& cp) : _cp(cp) { index(); }

    std::vector<Finding> run() {
        check_channels();
        check_contacts();
        check_group_lists();
        check_zones();
        check_keys();
        check_settings();
        // Severities are ordered by their enum values, so reordering the enum reorders the report.
        // The stable sort keeps findings of equal severity in the order the passes above produced
        // them.
        std::stable_sort(_out.begin(), _out.end(),
                         [](const Finding& a, const Finding& b) { return int(a.severity) < int(b.severity); });
        // A member is not moved on return by itself, hence the explicit move. It leaves _out in an
        // unspecified state, so run() is meant to be called once.
        return std::move(_out);
    }

private:
    const Codeplug& _cp;
    std::vector<Finding> _out;
    // Rows of the records as the editors list them (0 for empty records).
    std::vector<int> _contact_rows, _group_list_rows, _zone_rows, _key_rows;
    // Records that are not empty, by uuid.
    QHash<QString, const Channel*> _channels;
    QHash<QString, const Contact*> _contacts;
    QHash<QString, const GroupList*> _group_lists;
    QHash<QString, const EncryptionKey*> _keys;
    // Uuids that something refers to, whether or not a record with that uuid exists; a missing
    // target is check_reference's concern.
    QSet<QString> _used_contacts, _used_keys, _channels_in_zones;

    // Empty records keep their place in the result but take no number: a list of used, empty, used
    // gives 1, 0, 2. The result is indexed like the list itself.
    template <typename P>
    static std::vector<int> rows(const std::vector<P>& list) {
        std::vector<int> out(list.size(), 0);
        int row = 0;
        for (size_t i = 0; i < list.size(); ++i)
            if (!list[i]->is_empty()) out[i] = ++row;
        return out;
    }

    // Leaving empty records out makes a failed lookup mean "gone or emptied"; check_reference then
    // finds out which. If two records share a uuid, the later one replaces the earlier in the
    // hash.
    template <typename P, typename R>
    static void by_uuid(const std::vector<P>& list, QHash<QString, const R*>& out) {
        out.reserve(qsizetype(list.size()));
        for (const P& r : list)
            if (!r->is_empty()) out.insert(r->uuid, r.get());
    }

    void index() {
        _contact_rows = rows(_cp.contacts);
        _group_list_rows = rows(_cp.group_lists);
        _zone_rows = rows(_cp.zones);
        _key_rows = rows(_cp.encryption_keys);
        by_uuid(_cp.channels, _channels);
        by_uuid(_cp.contacts, _contacts);
        by_uuid(_cp.group_lists, _group_lists);
        by_uuid(_cp.encryption_keys, _keys);
        // One walk over the references fills all three sets. References to other kinds, such as
        // group lists, are not kept because no pass asks whether those are used.
        for_each_reference(_cp, [this](const Reference& r) {
            if (r.to_kind == RecordKind::CONTACT)
                _used_contacts.insert(*r.to_uuid);
            else if (r.to_kind == RecordKind::ENCRYPTION_KEY)
                _used_keys.insert(*r.to_uuid);
            else if (r.to_kind == RecordKind::CHANNEL)
                _channels_in_zones.insert(*r.to_uuid);
        });
    }

    void add(Severity severity, const char* rule, const RecordRef& record, const QString& field,
             const QString& message) {
        _out.push_back({severity, QString::fromLatin1(rule), record, field, message});
    }
    void error(const char* rule, const RecordRef& r, const QString& field, const QString& message) {
        add(Severity::ERROR, rule, r, field, message);
    }
    void warning(const char* rule, const RecordRef& r, const QString& field, const QString& message) {
        add(Severity::WARNING, rule, r, field, message);
    }

    // The size counts encoded bytes: six Chinese characters take 12 bytes as GBK, so a field of 10
    // keeps five. The character check runs whatever the size, because a text that falls back to
    // ISO 8859-1 can fit and still come back changed.
    void check_text(const RecordRef& r, const char* field, const QString& text, int width) {
        const qsizetype size = encoded_text_size(text);
        // The values go into a single arg() call, which fills the places in one pass; with chained
        // calls, a "%3" typed into the text itself would be taken for a place to fill.
        if (size > width)
            error("text_too_long", r, QString::fromLatin1(field),
                  QStringLiteral("%1 \"%2\" takes %3 bytes; the field holds %4 and keeps \"%5\"")
                      .arg(QLatin1String(field), text, QString::number(size), QString::number(width),
                           fixed_text_read_back(text, width)));
        check_characters(r, field, text);
    }

    // Characters the radio's character set lacks: the text is stored as ISO 8859-1
    // and comes back from the radio as other characters. A password is never quoted.
    void check_characters(const RecordRef& r, const char* field, const QString& text) {
        const QStringList missing = gbk_missing_characters(text);
        if (missing.isEmpty()) return;
        if (qstrcmp(field, "startup_password") == 0)
            warning("unsupported_characters", r, QString::fromLatin1(field),
                    QStringLiteral("startup_password has characters the radio's character set lacks: it is stored "
                                   "as ISO 8859-1 and the radio reads it as other characters"));
        else
            warning("unsupported_characters", r, QString::fromLatin1(field),
                    QStringLiteral("%1 \"%2\" has characters the radio's character set lacks (%3): it is stored as "
                                   "ISO 8859-1 and the radio shows it differently")
                        .arg(QLatin1String(field), text, missing.join(QStringLiteral(", "))));
    }

    // Blankness is judged after the cut, decode and trim of a real read. A name of spaces is
    // blank, and so is one made only of emoji, which neither GBK nor ISO 8859-1 has, so nothing of
    // it is stored. A blank name gets this one finding and skips the other text checks.
    void check_name(const RecordRef& r, const char* field, const QString& name, int width) {
        // A name that reads back empty makes the reader take the record for an empty slot.
        if (fixed_text_read_back(name, width).isEmpty())
            error("blank_name", r, QString::fromLatin1(field),
                  QStringLiteral("the %1 is blank; the radio drops the record and everything that refers to it")
                      .arg(QLatin1String(field)));
        else
            check_text(r, field, name, width);
    }

    // Contacts, group lists and zones pass the full length of their list, empty records included.
    // Channels and keys are counted by other rules in their own passes. The reference carries a
    // kind alone, since the finding is about the list and not about one record.
    void check_list_length(RecordKind kind, size_t length, int limit) {
        if (length > size_t(limit))
            error("too_many_records", RecordRef{kind}, QString(),
                  QStringLiteral("%1 %2; the codeplug holds at most %3").arg(length).arg(kind_plural(kind)).arg(limit));
    }

    // A reference to a record that does not exist, or exists only as an empty record.
    // Named by what the user can find: the member's place in its list, and whether
    // the record it means is gone or only emptied (a uuid means nothing to a user).
    template <typename R>
    bool check_reference(const QHash<QString, const R*>& targets, RecordKind target_kind, const QString& uuid,
                         const RecordRef& from, const char* field, int member = 0) {
        // An empty uuid means that nothing is referred to, which is allowed. The targets hold no
        // empty records, so a hit here is a usable one.
        if (uuid.isEmpty() || targets.contains(uuid)) return true;
        const QString kind = kind_text(target_kind);
        // This walks the whole list, which is affordable because it happens only after the hash
        // lookup has failed.
        const bool emptied = holds_empty_record(target_kind, uuid);
        QString text;
        // Members count from 1, so 0 is free to mean a single field instead of a place in a list.
        if (member > 0)
            text = emptied
                       ? QStringLiteral("member %1 refers to an empty %2").arg(member).arg(kind)
                       : QStringLiteral("member %1 refers to a %2 that is not in the codeplug").arg(member).arg(kind);
        else
            text = emptied ? QStringLiteral("the %1 it refers to is empty").arg(kind)
                           : QStringLiteral("the %1 it refers to is not in the codeplug").arg(kind);
        error("missing_reference", from, QString::fromLatin1(field), text);
        return false;
    }

    // The first record with the uuid decides. False covers both "not empty" and "not found"; the
    // caller has already ruled out a filled record, so there it means the record is gone.
    template <typename Ptr>
    static bool has_empty(const std::vector<Ptr>& records, const QString& uuid) {
        for (const Ptr& p : records)
            if (p->uuid == uuid) return p->is_empty();
        return false;
    }

    // Covers the four kinds that check_reference is called with. A new kind of target needs a case
    // here, or its emptied records are reported as not in the codeplug.
    bool holds_empty_record(RecordKind kind, const QString& uuid) const {
        switch (kind) {
            case RecordKind::CHANNEL: return has_empty(_cp.channels, uuid);
            case RecordKind::CONTACT: return has_empty(_cp.contacts, uuid);
            case RecordKind::GROUP_LIST: return has_empty(_cp.group_lists, uuid);
            case RecordKind::ENCRYPTION_KEY: return has_empty(_cp.encryption_keys, uuid);
            default: return false;
        }
    }

    // The message shows the number as stored, along with the numbers the table allows.
    void check_option(const RecordRef& r, const char* field, const OptionTable& table, qint64 value) {
        if (!in_table(table, value))
            error("value_out_of_range", r, QString::fromLatin1(field),
                  QStringLiteral("%1 %2 is not one of the choices (%3)")
                      .arg(QLatin1String(field))
                      .arg(value)
                      .arg(choices_text(table)));
    }

    // The table's rules, a kind of rule at a time: the texts (the first one a name
    // the record cannot be without, when `named`), the frequencies, the values that
    // must be one of their choices, the numbers that must lie in their range (as the
    // record stores them), the tones. Hex digits and references have the kind's own rules.
    template <typename R>
    void check_fields(const RecordRef& r, const std::vector<RecordField<R>>& table, const R& rec, bool named = true) {
        // Only the first plain text field can be the name. Channels pass named as false, so their
        // first text gets the ordinary text check.
        bool first_text = named;
        for (const RecordField<R>& f : table) {
            // Text fields with another codec are skipped before first_text is cleared, so such a
            // field placed ahead of the name does not take over the name's role.
            if (f.type != FieldType::TEXT || f.codec != FieldCodec::TEXT) continue;
            if (first_text)
                check_name(r, f.name, f.get_text(rec), f.width);
            else
                check_text(r, f.name, f.get_text(rec), f.width);
            first_text = false;
        }
        // Each rule has its own loop over the table, so a record's findings come out grouped by
        // rule; the stable sort in run() preserves that grouping in the report.
        for (const RecordField<R>& f : table)
            if (f.type == FieldType::FREQUENCY) check_frequency(r, f.name, f.get(rec));
        for (const RecordField<R>& f : table)
            if (f.options) check_option(r, f.name, f.options(), f.get(rec));
        // Number fields with a table of choices were judged in the loop above; leaving them out
        // here keeps one bad value from being reported twice.
        for (const RecordField<R>& f : table)
            if (f.type == FieldType::NUMBER && !f.options) check_range(r, f.name, f.get_stored(rec), f.min, f.max);
        // Reached through a pointer to member, which each tone entry of a table therefore has to
        // set.
        for (const RecordField<R>& f : table)
            if (f.type == FieldType::TONE) check_tone(r, f.name, rec.*f.tone);
    }

    // Both ends belong to the range: with limits 0 and 9, the values 0 and 9 pass while -1 and 10
    // are reported.
    void check_range(const RecordRef& r, const char* field, qint64 value, qint64 min, qint64 max) {
        if (value < min || value > max)
            error("value_out_of_range", r, QString::fromLatin1(field),
                  QStringLiteral("%1 %2 is outside %3-%4").arg(QLatin1String(field)).arg(value).arg(min).arg(max));
    }

    // Compares in stored units and converts to MHz only for the message. Zero passes here;
    // check_channels has its own warning for a TX frequency of 0.
    void check_frequency(const RecordRef& r, const char* field, qint64 units) {
        if (units < 0 || units > MAX_FREQ)
            error("frequency_out_of_range", r, QString::fromLatin1(field),
                  QStringLiteral("%1 %2 MHz is outside 0-1000 MHz").arg(QLatin1String(field), format_mhz(units)));
    }

    // A missing value, an empty text and "None" all stand for no tone. Anything else must survive
    // encoding and decoding unchanged, so a tone is accepted only when spelled the way
    // decode_subaudio writes it.
    void check_tone(const RecordRef& r, const char* field, const std::optional<QString>& tone) {
        if (!tone || tone->isEmpty() || *tone == QLatin1String("None")) return;
        if (decode_subaudio(encode_subaudio(tone)) != tone)
            error("value_out_of_range", r, QString::fromLatin1(field),
                  QStringLiteral("%1 \"%2\" is not a tone the radio can store").arg(QLatin1String(field), *tone));
    }

    void check_channels() {
        size_t active = 0;
        // Both hashes keep the first channel met with a position or name. Three channels at
        // position 5 give two findings, each naming the first.
        QHash<int, const Channel*> positions;
        QHash<QString, const Channel*> names;
        // With no active zone, the rule about channels outside zones is switched off; otherwise it
        // would report each channel of a codeplug that does not use zones.
        const bool zones_in_use = !_cp.get_active_zones().empty();
        for (const ChannelPtr& p : _cp.channels) {
            const Channel& c = *p;
            if (c.is_empty()) continue;
            ++active;
            const RecordRef r = ref_of(c);
            // Position 0 takes neither branch: it raises no error and is not compared, so two
            // channels at 0 do not count as duplicates.
            if (c.position < 0 || c.position > MAX_CHANNELS) {
                error("invalid_position", r, QStringLiteral("position"),
                      QStringLiteral("position %1 is outside 1-%2").arg(c.position).arg(MAX_CHANNELS));
            } else if (c.position > 0) {
                const auto it = positions.constFind(c.position);
                if (it != positions.constEnd())
                    error("duplicate_position", r, QStringLiteral("position"),
                          QStringLiteral("channel \"%1\" has the same position").arg((*it)->name));
                else
                    positions.insert(c.position, &c);
            }
            check_fields(r, channel_field_table(), c, false);  // a channel's name may be blank
            // The hash passed must hold records of the kind named next to it: the hash decides
            // whether the target exists, the kind words the message and picks the list searched
            // for an emptied record.
            check_reference(_contacts, RecordKind::CONTACT, c.contact_uuid, r, "contact");
            check_reference(_group_lists, RecordKind::GROUP_LIST, c.group_list_uuid, r, "group_list");
            check_reference(_keys, RecordKind::ENCRYPTION_KEY, c.encrypt_uuid, r, "encryption_key");

            // Looks only at whether the references are set. A channel whose contact was deleted
            // still has its uuid, so it gets the missing_reference error and not this warning as
            // well.
            if (c.is_digital() && c.contact_uuid.isEmpty() && c.group_list_uuid.isEmpty())
                warning("no_contact_or_group_list", r, QString(),
                        QStringLiteral("digital channel without a contact or a group list: it cannot make a call"));
            // A channel set to receive only may leave its TX frequency at 0.
            if (c.tx_freq == 0 && c.rx_tx != RX_ONLY)
                warning("tx_frequency_zero", r, QStringLiteral("tx_freq"),
                        QStringLiteral("the TX frequency is 0 but the channel may transmit"));
            if (zones_in_use && !_channels_in_zones.contains(c.uuid))
                warning("channel_not_in_zone", r, QString(), QStringLiteral("the channel is in no zone"));
            // Trimming serves only to leave out blank names, which many channels may share. The
            // comparison itself is exact, so "A" and "A" followed by a space are different names.
            // The message gives the position, as the name would not tell the two apart.
            if (!c.name.trimmed().isEmpty()) {
                const auto it = names.constFind(c.name);
                if (it != names.constEnd())
                    warning("duplicate_channel_name", r, QStringLiteral("name"),
                            QStringLiteral("channel %1 has the same name").arg((*it)->position));
                else
                    names.insert(c.name, &c);
            }
        }
        // Counts filled channels only; empty records in the list do not use up the limit.
        if (active > size_t(MAX_CHANNELS))
            error("too_many_records", RecordRef{RecordKind::CHANNEL}, QString(),
                  QStringLiteral("%1 channels; the radio holds at most %2").arg(active).arg(MAX_CHANNELS));
    }

    void check_contacts() {
        check_list_length(RecordKind::CONTACT, _cp.contacts.size(), MAX_CONTACTS);
        for (size_t i = 0; i < _cp.contacts.size(); ++i) {
            const Contact& c = *_cp.contacts[i];
            if (c.is_empty()) continue;
            const RecordRef r{RecordKind::CONTACT, _contact_rows[i], c.name, c.uuid};
            check_fields(r, contact_field_table(), c);
            // An unused contact takes space but does no harm, hence the lowest severity. Uses come
            // from the references gathered in index().
            if (!_used_contacts.contains(c.uuid))
                add(Severity::INFO, "unused_contact", r, QString(),
                    QStringLiteral("no channel or group list uses this contact"));
        }
    }

    void check_group_lists() {
        check_list_length(RecordKind::GROUP_LIST, _cp.group_lists.size(), MAX_GROUP_LISTS);
        for (size_t i = 0; i < _cp.group_lists.size(); ++i) {
            const GroupList& g = *_cp.group_lists[i];
            if (g.is_empty()) continue;
            const RecordRef r{RecordKind::GROUP_LIST, _group_list_rows[i], g.name, g.uuid};
            check_fields(r, group_list_field_table(), g);
            if (g.contacts.size() > MAX_GROUP_LIST_IDS)
                error("too_many_members", r, QStringLiteral("contacts"),
                      QStringLiteral("%1 contacts; a group list keeps at most %2, the rest are lost on saving")
                          .arg(g.contacts.size())
                          .arg(MAX_GROUP_LIST_IDS));
            // Runs over the whole list, including members past the limit, and passes m + 1 because
            // members are shown counting from 1.
            for (int m = 0; m < int(g.contacts.size()); ++m)
                check_reference(_contacts, RecordKind::CONTACT, g.contacts[m], r, "contacts", m + 1);
            if (g.contacts.isEmpty())
                warning("empty_group_list", r, QStringLiteral("contacts"),
                        QStringLiteral("the group list holds no contacts"));
        }
    }

    // Follows the same steps as check_group_lists, with channels as the members. The members are
    // looked up among filled channels, so a zone that points to an emptied channel is reported.
    void check_zones() {
        check_list_length(RecordKind::ZONE, _cp.zones.size(), MAX_ZONES);
        for (size_t i = 0; i < _cp.zones.size(); ++i) {
            const Zone& z = *_cp.zones[i];
            if (z.is_empty()) continue;
            const RecordRef r{RecordKind::ZONE, _zone_rows[i], z.name, z.uuid};
            check_fields(r, zone_field_table(), z);
            if (z.channels.size() > MAX_ZONE_CHANNELS)
                error("too_many_members", r, QStringLiteral("channels"),
                      QStringLiteral("%1 channels; a zone keeps at most %2, the rest are lost on saving")
                          .arg(z.channels.size())
                          .arg(MAX_ZONE_CHANNELS));
            for (int m = 0; m < int(z.channels.size()); ++m)
                check_reference(_channels, RecordKind::CHANNEL, z.channels[m], r, "channels", m + 1);
            if (z.channels.isEmpty())
                warning("empty_zone", r, QStringLiteral("channels"), QStringLiteral("the zone holds no channels"));
        }
    }

    void check_keys() {
        // The highest number a filled key beyond the limit would get, or 0 when there is none. A
        // filled key at index 254 would be number 255 and is reported; empty records at the end of
        // a longer list are not.
        int kept = 0;
        for (size_t i = 0; i < _cp.encryption_keys.size(); ++i) {
            const EncryptionKey& k = *_cp.encryption_keys[i];
            if (i >= size_t(MAX_KEPT_KEYS) && !k.is_empty()) kept = int(i) + 1;
            if (k.is_empty()) continue;
            const RecordRef r{RecordKind::ENCRYPTION_KEY, _key_rows[i], k.alias, k.uuid};
            check_fields(r, encryption_key_field_table(), k);
            // The value is checked apart from the field table because its expected length depends
            // on the type of the key.
            const QString problem = key_value_problem(k);
            if (!problem.isEmpty()) error("invalid_key_value", r, QStringLiteral("value"), problem);
            if (!_used_keys.contains(k.uuid))
                warning("unused_key", r, QString(), QStringLiteral("no channel uses this key"));
        }
        // The writer numbers keys by their place in the list, empty ones included.
        if (kept > 0)
            error("too_many_records", RecordRef{RecordKind::ENCRYPTION_KEY}, QString(),
                  QStringLiteral("a key would be number %1; the radio keeps keys 1 to %2 only")
                      .arg(kept)
                      .arg(MAX_KEPT_KEYS));
    }

    void check_settings() {
        // A codeplug may come without settings, and then there is nothing to check.
        if (!_cp.settings) return;
        const RadioSettings& s = *_cp.settings;
        const RecordRef r{RecordKind::SETTINGS};
        // The texts are checked one by one here, because the loops over settings_fields() below
        // look at numbers only.
        check_text(r, "radio_name", s.radio_name, CFG_RADIO_NAME_SIZE);
        check_text(r, "startup_message", s.startup_message, CFG_STARTUP_MESSAGE_SIZE);
        check_text(r, "startup_password", s.startup_password, CFG_STARTUP_PASSWORD_SIZE);

        // Settings read from an erased block (every byte 0xFF, as a new radio or a
        // document without settings gives) are one finding, not a hundred.
        static const RadioSettings erased = CodeplugParser::parse_settings(QByteArray(SIZE_CFG, char(EMPTY_BYTE)));
        // Compares numbers only, so a block with a radio name but otherwise blank numbers still
        // counts as erased. A single number that differs is enough to bring back the checks of
        // each field.
        bool all_erased = true;
        for (const SettingField& f : settings_fields())
            if (f.is_number() && f.get_number(s) != f.get_number(erased)) all_erased = false;
        if (all_erased)
            warning(
                "settings_erased", r, QString(),
                QStringLiteral("the radio settings are blank (an erased block); set them before writing to the radio"));

        // Built once, on first use. It stores pointers to the entries, so setting_choices() has to
        // return a table that lives as long as the program.
        static const QHash<QString, const SettingChoices*> choices = [] {
            QHash<QString, const SettingChoices*> c;
            for (const SettingChoices& sc : setting_choices()) c.insert(QLatin1String(sc.field), &sc);
            return c;
        }();
        for (const SettingField& f : settings_fields()) {
            // In an erased block nearly every number could be out of range; the one warning above
            // stands for them all.
            if (all_erased || !f.is_number()) continue;
            const qint64 value = f.get_number(s);
            // The narrowest known rule wins: the table of choices, then the limits of the control,
            // then what the bytes can hold. A field without an entry whose width_max is -1 is left
            // unchecked.
            const SettingChoices* c = choices.value(QLatin1String(f.name));
            if (c && c->table)
                check_option(r, f.name, *c->table, value);
            else if (c)
                check_range(r, f.name, value, c->min, c->max);
            else if (width_max(f) >= 0)
                check_range(r, f.name, value, 0, width_max(f));
        }
        for (qsizetype i = 0; i < s.dtmf_codes.size(); ++i) {
            const QString& code = s.dtmf_codes[i];
            // The list of names may be shorter than the list of codes; a code without a name gets
            // an empty one instead of a read past the end.
            const QString name = i < s.dtmf_names.size() ? s.dtmf_names[i] : QString();
            const RecordRef code_ref{RecordKind::DTMF_CODE, int(i) + 1, name};
            if (code.size() > DTMF_CODE_MAX_CHARS)
                error("text_too_long", code_ref, QStringLiteral("code"),
                      QStringLiteral("code \"%1\" has %2 characters; the field holds %3")
                          .arg(code)
                          .arg(code.size())
                          .arg(DTMF_CODE_MAX_CHARS));
            if (name.size() > DTMF_NAME_SIZE)
                error("text_too_long", code_ref, QStringLiteral("name"),
                      QStringLiteral("name \"%1\" has %2 characters; the field holds %3")
                          .arg(name, QString::number(name.size()), QString::number(DTMF_NAME_SIZE)));
        }
    }
};

}  // namespace

QString severity_text(Severity severity) {
    switch (severity) {
        case Severity::ERROR: return QStringLiteral("error");
        case Severity::WARNING: return QStringLiteral("warning");
        case Severity::INFO: return QStringLiteral("info");
    }
    return QString();
}

// Gives "severity: record: message" and leaves the field out, so a message has to make sense
// without it. The single arg() call keeps a percent sign in a record's name from being read as a
// place to fill.
QString Finding::text() const {
    return QStringLiteral("%1: %2: %3").arg(severity_text(severity), record.describe(), message);
}

std::vector<Finding> check(const Codeplug& codeplug) { return Checker(codeplug).run(); }

// The parser has already removed these references, so they are known only by the number stored in
// the image. What the number refers to follows from the record that held it: a zone lists
// channels, a group list contacts, and a channel's target depends on the field.
std::vector<Finding> check_dropped_references(const Codeplug& cp, const std::vector<DroppedReference>& dropped) {
    std::vector<Finding> out;
    for (const DroppedReference& d : dropped) {
        RecordRef from{d.from_kind};
        RecordKind target = RecordKind::CONTACT;
        if (d.from_kind == RecordKind::CHANNEL) {
            // When the owner is not in the codeplug either, the finding keeps just its kind.
            if (const ChannelPtr c = cp.get_channel(d.from_uuid)) from = ref_of(*c);
            if (qstrcmp(d.field, "group_list") == 0)
                target = RecordKind::GROUP_LIST;
            else if (qstrcmp(d.field, "encryption_key") == 0)
                target = RecordKind::ENCRYPTION_KEY;
        } else if (d.from_kind == RecordKind::ZONE) {
            if (const ZonePtr z = cp.get_zone(d.from_uuid)) from = ref_of(cp, *z);
            target = RecordKind::CHANNEL;
        } else if (const GroupListPtr g = cp.get_group_list(d.from_uuid)) {
            from = ref_of(cp, *g);
        }
        // An entry past the area names no slot at all; the writer leaves it out.
        const int last = target == RecordKind::CHANNEL   ? MAX_CHANNELS
                         : target == RecordKind::CONTACT ? MAX_CONTACTS
                                                         : 0;
        // For group lists and keys last is 0, which skips this branch and always gives the plain
        // missing_reference. A number equal to last still names a slot, so it counts as missing
        // and not as out of range.
        if (last > 0 && d.number > last)
            out.push_back({Severity::ERROR, QStringLiteral("reference_out_of_range"), from,
                           QString::fromLatin1(d.field),
                           QStringLiteral("%1 %2 is outside 1-%3; saving leaves the entry out")
                               .arg(kind_text(target))
                               .arg(d.number)
                               .arg(last)});
        else
            out.push_back({Severity::ERROR, QStringLiteral("missing_reference"), from, QString::fromLatin1(d.field),
                           QStringLiteral("%1 %2 does not exist").arg(kind_text(target)).arg(d.number)});
    }
    return out;
}

std::vector<Finding> check_unreadable_ids(const Codeplug& cp, const std::vector<UnreadableId>& ids) {
    std::vector<Finding> out;
    for (const UnreadableId& id : ids) {
        // Starts from the identity the parser noted, which has to do when the record was dropped;
        // a record still in the codeplug replaces it below.
        RecordRef record{id.kind, id.number, id.name, id.uuid};
        if (id.kind == RecordKind::SETTINGS)
            record = RecordRef{RecordKind::SETTINGS};
        else if (id.kind == RecordKind::CHANNEL) {
            if (const ChannelPtr c = cp.get_channel(id.uuid)) record = ref_of(*c);
        } else if (const ContactPtr c = cp.get_contact(id.uuid)) {
            record = ref_of(cp, *c);
        }
        const bool contact = id.kind == RecordKind::CONTACT;
        // Bytes are shown in stored order, lowest digit pair first: the ID 1234567 appears as "67
        // 45 23 01".
        const QString stored = QString::fromLatin1(id.stored.toHex(' ').toUpper());
        const QString what = contact ? QStringLiteral("DMR ID") : QStringLiteral("ID");
        const QString field = QString::fromLatin1(id.field);
        switch (id.problem) {
            case UnreadableId::NOT_DECIMAL:
                // One digit from A to E makes decode_bcd give up on the whole number: "6A 45 23
                // 01" reads as 0 and not as a partly right ID. The ID is lost, so this is an
                // error.
                out.push_back({Severity::ERROR, QStringLiteral("unreadable_id"), record, field,
                               QStringLiteral("the stored %1 %2 is no decimal number (a digit A-E): it reads as 0, %3")
                                   .arg(what, stored,
                                        contact ? QStringLiteral("so the contact is dropped and saving leaves it out")
                                                : QStringLiteral("and saving stores 0"))});
                break;
            case UnreadableId::DIGIT_F:
                // An F counts as 0 in its own place only. Stored "6F 45 23 01" reads as 1234560,
                // and encoding that again gives "60 45 23 01", so the message shows how saving
                // changes the bytes.
                out.push_back({Severity::WARNING, QStringLiteral("id_digit_f"), record, field,
                               QStringLiteral("the stored %1 %2 holds the digit F, which reads as 0: it is taken as "
                                              "%3, and saving stores %4")
                                   .arg(what, stored)
                                   .arg(id.read_as)
                                   .arg(QString::fromLatin1(encode_bcd(id.read_as).toHex(' ').toUpper()))});
                break;
        }
    }
    return out;
}

std::vector<Finding> check_skipped_records(const std::vector<SkippedRecord>& skipped) {
    std::vector<Finding> out;
    // A skipped record has no counterpart in the codeplug to look up, so its reference is built
    // wholly from the parser's notes.
    for (const SkippedRecord& r : skipped)
        out.push_back(
            {Severity::ERROR, QStringLiteral("unreadable_record"), RecordRef{r.kind, r.number, r.name}, QString(),
             QStringLiteral("the record cannot be read (%1): it is dropped, and saving leaves it out").arg(r.reason)});
    return out;
}

// The parser must be the one that produced this codeplug, since its notes are matched to records
// by uuid. Findings stay grouped by source and are not sorted by severity as check() does.
std::vector<Finding> check_read(const Codeplug& cp, const CodeplugParser& parser) {
    std::vector<Finding> out = check_skipped_records(parser.skipped_records);
    // The temporary vector lives until the loop ends, so its findings can be moved out.
    for (Finding& f : check_dropped_references(cp, parser.dropped_references)) out.push_back(std::move(f));
    for (Finding& f : check_unreadable_ids(cp, parser.unreadable_ids)) out.push_back(std::move(f));
    return out;
}

FindingCounts count_findings(const std::vector<Finding>& findings) {
    // Relies on FindingCounts starting its counters at zero.
    FindingCounts n;
    for (const Finding& f : findings) {
        switch (f.severity) {
            case Severity::ERROR: ++n.errors; break;
            case Severity::WARNING: ++n.warnings; break;
            case Severity::INFO: ++n.infos; break;
        }
    }
    return n;
}

QString counts_text(const FindingCounts& n) {
    // Only a count of exactly 1 takes the singular: 1, 2 and 0 give "1 error, 2 warnings, 0
    // notes".
    const auto counted = [](int count, const char* one, const char* many) {
        return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
    };
    return QStringLiteral("%1, %2, %3")
        .arg(counted(n.errors, "error", "errors"), counted(n.warnings, "warning", "warnings"),
             counted(n.infos, "note", "notes"));
}

// ---- plausibility ----------------------------------------------------------------

namespace {

// A name decoded from the image that no one typed: bytes that are not GBK, or
// control characters.
bool unreadable_name(const char* field, int width) {
    // Drops 0xFF bytes wherever they stand, as decode_fixed_text does, so the name is judged as a
    // reader would get it. A field with nothing left is blank, which does not count as unreadable.
    QByteArray bytes;
    for (int i = 0; i < width; ++i)
        if (quint8(field[i]) != EMPTY_BYTE) bytes.append(field[i]);
    if (bytes.isEmpty()) return false;
    QString text;
    // The strict decoder is needed here: gbk_decode skips invalid bytes and would make a damaged
    // name look readable.
    if (!gbk_decode_strict(bytes, text)) return true;
    // A zero byte is a control character, so a field filled with zeros counts as unreadable even
    // though it decodes without an error.
    for (QChar c : text)
        if (c.category() == QChar::Other_Control || c.isNonCharacter() || c == QChar::ReplacementCharacter) return true;
    return false;
}

bool erased(const char* p, int size) {
    for (int i = 0; i < size; ++i)
        if (quint8(p[i]) != EMPTY_BYTE) return false;
    return true;
}

}  // namespace

Plausibility assess_image(const QByteArray& image) {
    // The fixed offsets below are read without further bounds checks and depend on this test
    // coming first.
    if (image.size() != TOTAL_SIZE && image.size() != TOTAL_SIZE_LEGACY)
        return {false, QStringLiteral("the file has %1").arg(count_text(image.size(), QStringLiteral("byte")))};
    const char* d = image.constData();
    // Four marker bytes in the configuration block tell the two channel layouts apart. Slots start
    // at the same places in both; the offsets inside a slot differ.
    const bool current = std::memcmp(d + OFFSET_CFG + BETA41_MAGIC_OFFSET, BETA41_MAGIC, 4) == 0;

    int channels = 0, bad_freq = 0, names = 0, bad_names = 0;
    // Erased fields are left out of both counts, so a mostly blank image is judged by the names it
    // does hold.
    const auto name = [&](const char* field, int width) {
        if (erased(field, width)) return;
        ++names;
        if (unreadable_name(field, width)) ++bad_names;
    };
    // All bits set means the frequency was never written, which is normal in a used slot and not a
    // sign of foreign data.
    const auto freq_bad = [](uint32_t raw) { return raw != 0xFFFFFFFFu && raw > uint32_t(MAX_FREQ); };

    for (int slot = 0; slot < MAX_CHANNELS; ++slot) {
        const char* rec = d + OFFSET_CHANNELS + slot * CHANNEL_SIZE;
        if (current) {
            namespace m = channel_map;
            // In this layout a slot is unused only when all its bytes are 0xFF; the older layout
            // marks unused slots by a mode byte above the analog value.
            if (erased(rec, m::SIZE)) continue;
            ++channels;
            // RX and TX together add at most one, so bad_freq cannot exceed channels and the
            // majority test below stays meaningful.
            if (freq_bad(read_u32(rec, m::RX_FREQ)) || freq_bad(read_u32(rec, m::TX_FREQ))) ++bad_freq;
            name(rec + m::NAME, m::NAME_SIZE);
        } else {
            namespace m = legacy_channel_map;
            if (read_u8(rec, m::MODE) > CHANNEL_MODE_ANALOG) continue;
            ++channels;
            if (freq_bad(read_u32(rec, m::RX_FREQ)) || freq_bad(read_u32(rec, m::TX_FREQ))) ++bad_freq;
            name(rec + m::NAME, m::NAME_SIZE);
        }
    }
    for (int slot = 0; slot < MAX_CONTACTS; ++slot) {
        const char* rec = d + OFFSET_CONTACTS + slot * CONTACT_SIZE;
        // A type byte above the last call type marks an unused slot, whose name bytes say nothing.
        if (read_u8(rec, contact_map::TYPE) <= CONTACT_TYPE_ALL_CALL)
            name(rec + contact_map::NAME, contact_map::NAME_SIZE);
    }
    for (int slot = 0; slot < MAX_ZONES; ++slot) {
        const char* rec = d + OFFSET_ZONES + slot * ZONE_SIZE;
        // An erased count byte marks an unused zone. A zone with a count of 0 is in use, and its
        // name is judged.
        if (read_u8(rec, zone_map::COUNT) != EMPTY_BYTE) name(rec + zone_map::NAME, zone_map::NAME_SIZE);
    }

    // A few odd records are damage; most of them mean the bytes are something else.
    constexpr int MIN_SEEN = 8;
    QStringList reasons;
    // Needs at least eight channels and more than half of them bad: 4 of 8 passes, 5 of 8 fails,
    // and 7 bad out of 7 is too small a sample to judge.
    if (channels >= MIN_SEEN && 2 * bad_freq > channels)
        reasons << QStringLiteral("%1 of %2 channels have a frequency out of range").arg(bad_freq).arg(channels);
    // Names from channels, contacts and zones are pooled, so an image with few channels can still
    // be judged by its contacts.
    if (names >= MIN_SEEN && 2 * bad_names > names)
        reasons << QStringLiteral("%1 of %2 names are unreadable").arg(bad_names).arg(names);
    if (reasons.isEmpty()) return {};
    return {false, reasons.join(QStringLiteral("; "))};
}

}  // namespace kv8m
