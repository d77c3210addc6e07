// qdmr YAML codeplugs, read with yaml-cpp into our records.
#include "kv8m_codeplug/qdmr_yaml.h"

#include "kv8m_codeplug/codecs.h"
#include "kv8m_codeplug/constants.h"
#include "kv8m_codeplug/errors.h"
#include "kv8m_codeplug/frequency.h"
#include "kv8m_codeplug/record_layout.h"
#include "kv8m_codeplug/timer_conversion.h"
#include "kv8m_codeplug/tones.h"

#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <cmath>
#include <yaml-cpp/yaml.h>

namespace kv8m {
namespace {

// Stored in `Channel::rx_tx` when a channel's `rxOnly` is true; otherwise that field keeps the
// default of `Channel`.
constexpr int RX_ONLY = 1;
// The largest number 24 bits hold (0xFFFFFF). It is the upper limit for contact numbers and also
// the number given to all-call contacts.
constexpr qint64 MAX_DMR_ID = 16777215;

// Losses, gathered by what was lost: one line per kind, naming its records.
class Notes {
public:
    // `what` is the grouping key, so a caller that puts a record's own name into it would start a
    // new line for each record. `_order` remembers the first appearance of each key, because QHash
    // keeps no order.
    void add(const QString& what, const QString& record) {
        if (!_names.contains(what)) _order << what;
        _names[what] << record;
    }
    // Names at most five records per line: seven names give "a, b, c, d, e and 2 more".
    QStringList lines() const {
        QStringList out;
        for (const QString& what : _order) {
            // The const `operator[]` of QHash returns a copy, and binding it to a const reference
            // keeps that copy alive for the loop body.
            const QStringList& names = _names[what];
            QString line = what + QStringLiteral(": ") + names.mid(0, 5).join(QStringLiteral(", "));
            if (names.size() > 5) line += QStringLiteral(" and %1 more").arg(names.size() - 5);
            out << line;
        }
        return out;
    }

private:
    QStringList _order;
    QHash<QString, QStringList> _names;
};

// The value under `key`, or null when `n` is no map or lacks it (yaml-cpp throws on a
// look-up in a node that does not exist).
YAML::Node at(const YAML::Node& n, const char* key) {
    // Returning a null node instead of throwing lets look-ups be nested, as in `at(at(_root,
    // "settings"), "defaultID")`. `n` is const on purpose: the const `operator[]` of yaml-cpp does
    // not add a missing key to the map.
    if (!n.IsDefined() || !n.IsMap()) return YAML::Node();
    const YAML::Node child = n[key];
    return child.IsDefined() ? child : YAML::Node();
}

// Unlike `at`, this tells a missing key from one whose value is null: a bare `channels:` counts as
// present.
bool has(const YAML::Node& n, const char* key) { return n.IsDefined() && n.IsMap() && n[key].IsDefined(); }

// A value that says nothing: missing, null, or the tag meaning "the radio-wide setting".
bool unset(const YAML::Node& n) {
    // Must come before the tag is read, since `Tag()` throws on an invalid node.
    if (!n.IsDefined() || n.IsNull()) return true;
    const std::string& tag = n.Tag();
    return tag == "!default" || tag == "!<!default>";
}

// The scalar as written in the file, with no conversion, so callers parse numbers themselves.
// Lists, maps and unset values all give an empty string, which callers take as "not given".
QString text(const YAML::Node& n) {
    if (unset(n) || !n.IsScalar()) return QString();
    return QString::fromStdString(n.Scalar()).trimmed();
}

// A yes/no value, false when unset.
bool flag(const YAML::Node& n) {
    const QString t = text(n).toLower();
    return t == "true" || t == "yes" || t == "on" || t == "1";
}

// "439.5625", "439.5625 MHz", "439562.5 kHz"; -1 when no frequency.
qint64 frequency(const YAML::Node& n) {
    // The pattern has no sign, so a negative number does not match and gives -1. A number without
    // a unit is taken as MHz.
    static const QRegularExpression re(QStringLiteral("^([0-9]+(?:\\.[0-9]*)?)\\s*(GHz|MHz|kHz|Hz)?$"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(text(n));
    if (!m.hasMatch()) return -1;
    // From here `value` is brought to MHz: "439562.5 kHz" is divided by 1000 and becomes 439.5625,
    // the same as a plain "439.5625".
    double value = m.captured(1).toDouble();
    const QString unit = m.captured(2).toLower();
    if (unit == "ghz")
        value *= 1000;
    else if (unit == "khz")
        value /= 1000;
    else if (unit == "hz")
        value /= 1e6;
    // Checked before the conversion: a double beyond qint64 has no defined value there.
    if (!std::isfinite(value) || value * FREQ_MULTIPLIER > MAX_FREQ) return -1;
    return mhz_to_units(value);
}

// `{ctcss: 67}`, `{ctcss: 67.0 Hz}`, `{dcs: 23}` (negative: inverted); nullopt for none.
// Sets `bad` when a tone is given that the radio cannot hold.
std::optional<QString> tone(const YAML::Node& n, bool& bad) {
    // Reset on each call, so a caller can pass the same variable for the receive and the transmit
    // tone.
    bad = false;
    if (unset(n) || !n.IsMap()) return std::nullopt;
    if (has(n, "ctcss")) {
        QString t = text(at(n, "ctcss"));
        t.remove(QRegularExpression(QStringLiteral("\\s*Hz$"), QRegularExpression::CaseInsensitiveOption));
        bool ok = false;
        const double hz = t.toDouble(&ok);
        // One decimal is the form the codec's text is compared in: "67", "67.0" and "67.0 Hz" all
        // become "67.0".
        const QString tone_text = QString::number(hz, 'f', 1);
        // Encoding the tone and decoding it again must give the same text. That makes the codec
        // itself the judge of what can be stored, with no second tone table to keep in step.
        if (ok && hz > 0 && decode_subaudio(encode_subaudio(tone_text)) == tone_text) return tone_text;
    } else if (has(n, "dcs")) {
        bool ok = false;
        const int code = text(at(n, "dcs")).toInt(&ok);
        // Keeps the code to three digits, the width of the text built next.
        ok = ok && code > -1000 && code < 1000;
        // 23 becomes "D023N" and -23 becomes "D023I"; the sign lives on only in the last letter.
        const QString tone_text =
            QStringLiteral("D%1%2").arg(std::abs(code), 3, 10, QChar('0')).arg(code < 0 ? 'I' : 'N');
        if (ok && decode_subaudio(encode_subaudio(tone_text)) == tone_text) return tone_text;
    }
    // Reached when a tone failed its check and also when the map has neither `ctcss` nor `dcs`.
    bad = true;
    return std::nullopt;
}

// The record body of a one-key list entry (`- dmr: {...}`), and its key.
std::pair<QString, YAML::Node> entry(const YAML::Node& item) {
    // Any other shape gives an empty kind and a null body. Contacts and channels then report the
    // entry as of another kind, while radio IDs pass over it. A key that is no scalar makes `as`
    // throw, which `read_qdmr_yaml` turns into an Error.
    if (item.IsMap() && item.size() == 1) {
        const auto it = item.begin();
        return {QString::fromStdString(it->first.as<std::string>()), it->second};
    }
    return {QString(), YAML::Node()};
}

// The name as its field gives it back. One that comes back empty (characters the
// field cannot store) leaves a contact, group list or zone empty, so it is left out.
QString fitted(const QString& name, int width, const QString& what, Notes& notes) {
    // `width` counts bytes, not characters. The notes carry the name as the file has it, so the
    // user can find the record there; a name that was empty from the start gives no note.
    const QString stored = fixed_text_read_back(name, width);
    if (stored.isEmpty() && !name.trimmed().isEmpty())
        notes.add(QStringLiteral("%1 names the radio cannot store, left out or left blank").arg(what), name);
    else if (stored != name)
        notes.add(QStringLiteral("%1 names cut to %2 bytes").arg(what).arg(width), name);
    return stored;
}

// Timer index of a time-out in seconds: the next shorter one the radio has.
int timeout_index(int seconds, const QString& name, Notes& notes) {
    // Index 0 is kept for a time-out of zero or less.
    if (seconds <= 0) return 0;
    int best = 0;
    // The last pair that fits wins, so the result is the longest fitting time only while the pairs
    // come in order of rising seconds.
    for (const auto& [index, secs] : get_index_seconds_pairs(TOT_MAX_INDEX))
        if (secs <= seconds && index > 0) best = index;
    // A positive time-out below the shortest one gets index 1 rather than 0, so that it is not
    // stored like a time-out of zero.
    if (best == 0) best = 1;
    if (index_to_seconds(best) != seconds)
        notes.add(QStringLiteral("Channel time-outs the radio lacks, set to the nearest shorter one"),
                  QStringLiteral("%1 (%2 s to %3 s)").arg(name).arg(seconds).arg(index_to_seconds(best)));
    return best;
}

// Walks the document once, section by section. Each pass stores the uuids of the records it added
// under their ids in the file, and later passes resolve references through these tables. `read`
// moves the codeplug out at its end, so a Reader serves for one call.
class Reader {
public:
    explicit Reader(const YAML::Node& root) : _root(root) {}

    QdmrDocument read() {
        for (auto it = _root.begin(); it != _root.end(); ++it) {
            const QString key = QString::fromStdString(it->first.as<std::string>());
            static const QStringList READ{"version", "radioIDs", "contacts", "groupLists", "channels", "zones"};
            if (READ.contains(key)) continue;
            // A section that is null or an empty list loses nothing, so it is not named.
            if (unset(it->second) || (it->second.IsSequence() && it->second.size() == 0)) continue;
            _notes.add(QStringLiteral("Parts of the file the radio cannot hold, not read"), key);
        }
        // The order matters: group lists look up contacts, channels look up radio IDs, contacts
        // and group lists, and zones look up channels. A pass run too early would find its tables
        // empty and drop the references.
        read_radio_ids();
        read_contacts();
        read_group_lists();
        read_channels();
        read_zones();
        QdmrDocument doc;
        doc.codeplug = std::move(_cp);
        doc.notes = _notes.lines();
        return doc;
    }

private:
    void read_radio_ids() {
        // Empty when the file names no default; the first usable radio ID then takes that part.
        const QString default_id = text(at(at(_root, "settings"), "defaultID"));
        const YAML::Node ids = at(_root, "radioIDs");
        if (!ids.IsSequence()) return;
        bool first = true;
        for (const YAML::Node& item : ids) {
            const auto [kind, body] = entry(item);
            if (kind != "dmr" || !body.IsMap()) continue;
            const QString id = text(at(body, "id"));
            bool ok = false;
            const qint64 number = text(at(body, "number")).toLongLong(&ok);
            // An entry without a whole number is passed over before `first` is cleared, so it
            // cannot become the default by position.
            if (!ok) continue;
            _radio_ids.insert(id, number);
            _radio_id_names << QStringLiteral("%1 (%2)").arg(text(at(body, "name"))).arg(number);
            // The default ID is the radio's own; channels that name it use the radio's ID.
            if ((default_id.isEmpty() && first) || id == default_id) _default_radio_id = id;
            first = false;
        }
        // The names are joined into one record, so the limit of five names in `Notes::lines` does
        // not shorten this list.
        if (!_radio_ids.isEmpty())
            _notes.add(QStringLiteral("Radio IDs are not imported (the radio's own ID is a setting); channels that "
                                      "use another ID keep its number"),
                       _radio_id_names.join(QStringLiteral(", ")));
    }

    void read_contacts() {
        const YAML::Node list = at(_root, "contacts");
        if (!list.IsSequence()) return;
        for (const YAML::Node& item : list) {
            const auto [kind, body] = entry(item);
            const QString name = text(at(body, "name"));
            if (kind != "dmr") {
                _notes.add(QStringLiteral("Contacts that are not DMR contacts, left out"),
                           QStringLiteral("%1 (%2)").arg(name, kind));
                continue;
            }
            Contact c;
            c.name = fitted(name, contact_map::NAME_SIZE, "Contact", _notes);
            const QString type = text(at(body, "type"));
            // A missing or unknown type becomes a group call, and the check below reports it.
            c.contact_type = type == "PrivateCall" ? ContactType::PRIVATE
                             : type == "AllCall"   ? ContactType::ALL_CALL
                                                   : ContactType::GROUP;
            if (type != "PrivateCall" && type != "AllCall" && type != "GroupCall")
                _notes.add(QStringLiteral("Contact types unknown, taken as GroupCall"), name);
            bool ok = false;
            c.dmr_id = text(at(body, "number")).toLongLong(&ok);
            // An all call gets the fixed number whatever the file holds, so one with no number, or
            // an unreadable one, is kept as well.
            if (c.contact_type == ContactType::ALL_CALL) c.dmr_id = MAX_DMR_ID;
            if (c.contact_type != ContactType::ALL_CALL && (!ok || c.dmr_id <= 0 || c.dmr_id > MAX_DMR_ID)) {
                _notes.add(QStringLiteral("Contacts without a DMR ID of 1-16777215, left out"), name);
                continue;
            }
            if (flag(at(body, "ring"))) _notes.add(QStringLiteral("Contact ring settings, not held"), name);
            note_extended(body, name);
            const ContactPtr added = _cp.add_contact(c);
            // Contacts left out above never get here, so references to them find nothing and are
            // reported by the passes that use them. If two contacts share an id, the later one
            // replaces the earlier in the table.
            _contacts.insert(text(at(body, "id")), added->uuid);
        }
    }

    void read_group_lists() {
        const YAML::Node list = at(_root, "groupLists");
        if (!list.IsSequence()) return;
        for (const YAML::Node& body : list) {
            if (!body.IsMap()) continue;
            GroupList g;
            const QString name = text(at(body, "name"));
            g.name = fitted(name, group_list_map::NAME_SIZE, "Group list", _notes);
            const YAML::Node members = at(body, "contacts");
            if (members.IsSequence()) {
                for (const YAML::Node& m : members) {
                    // `value` gives an empty string for an id that is not in the table, and that
                    // serves as the "not found" sign here and in the later passes.
                    const QString uuid = _contacts.value(text(m));
                    if (uuid.isEmpty()) {
                        _notes.add(QStringLiteral("Group list members that are no DMR contact of the file, left out"),
                                   QStringLiteral("%1 in %2").arg(text(m), name));
                        continue;
                    }
                    // Tested after the look-up, so members that could not be resolved take up no
                    // place. The `break` ends the list at the first surplus member, which gives
                    // one note per list.
                    if (g.contacts.size() >= MAX_GROUP_LIST_IDS) {
                        _notes.add(QStringLiteral("Group list members beyond %1, left out").arg(MAX_GROUP_LIST_IDS),
                                   name);
                        break;
                    }
                    g.add_contact(uuid);
                }
            }
            // A list whose members were all left out is still added, so channels can refer to it.
            const GroupListPtr added = _cp.add_group_list(g);
            _group_lists.insert(text(at(body, "id")), added->uuid);
        }
    }

    void read_channels() {
        const YAML::Node list = at(_root, "channels");
        if (!list.IsSequence()) return;
        for (const YAML::Node& item : list) {
            const auto [kind, body] = entry(item);
            const QString name = text(at(body, "name"));
            // Two spellings of each kind are accepted, as the key of the list entry.
            const bool digital = kind == "dmr" || kind == "digital";
            const bool analog = kind == "fm" || kind == "analog";
            if (!digital && !analog) {
                _notes.add(QStringLiteral("Channels of other kinds, left out"),
                           QStringLiteral("%1 (%2)").arg(name, kind));
                continue;
            }
            Channel c;
            c.mode = digital ? ChannelMode::DIGITAL : ChannelMode::ANALOG;
            c.name = fitted(name, channel_map::NAME_SIZE, "Channel", _notes);
            c.rx_freq = frequency(at(body, "rxFrequency"));
            // Without a transmit frequency the channel sends on its receive frequency. One that is
            // given but unreadable gives -1 and the channel is left out, rather than being moved
            // to another frequency. A transmit frequency of 0 passes the check below, a receive
            // frequency of 0 does not.
            c.tx_freq = unset(at(body, "txFrequency")) ? c.rx_freq : frequency(at(body, "txFrequency"));
            if (c.rx_freq <= 0 || c.tx_freq < 0) {
                _notes.add(QStringLiteral("Channels without a frequency of 0-1000 MHz, left out"), name);
                continue;
            }
            const QString power = text(at(body, "power"));
            // Min and Low set the field; any other text, or none, leaves the default of `Channel`.
            if (power == "Min" || power == "Low") c.power = PowerLevel::LOW;
            if (power == "Min" || power == "Mid" || power == "Max")
                _notes.add(QStringLiteral("Power levels Min, Mid and Max, which became Low or High (Min Low, Mid "
                                          "and Max High)"),
                           QStringLiteral("%1 (%2)").arg(name, power));
            bool ok = false;
            const int seconds = text(at(body, "timeout")).toInt(&ok);
            // Text that is no whole number, such as "45 s", gives 0, as does a missing time-out.
            // The index is handed on because digital and analog channels store it in different
            // ways.
            const int tot = ok ? timeout_index(seconds, name, _notes) : 0;
            if (flag(at(body, "rxOnly"))) c.rx_tx = RX_ONLY;
            if (!unset(at(body, "vox")) && text(at(body, "vox")) != "0" && text(at(body, "vox")).toLower() != "false")
                _notes.add(QStringLiteral("Channel VOX settings, not held"), name);
            if (!unset(at(body, "scanList"))) _notes.add(QStringLiteral("Channel scan lists, not held"), name);
            const QString admit = text(at(body, "admit"));
            // Both lock fields are set whatever the channel's mode. Any other `admit` value leaves
            // them at their defaults.
            if (admit == "Free") c.dmr_busy_lock = c.ana_busy_lock = 1;
            if (admit == "Tone" || admit == "ColorCode") c.dmr_busy_lock = c.ana_busy_lock = 2;
            if (digital)
                read_dmr(c, body, name, tot);
            else
                read_fm(c, body, name, tot);
            // `dcdm` is named as read for digital channels only, since `read_fm` does not use it;
            // on an analog channel it is reported like the other keys.
            note_extended(body, name, digital ? QStringLiteral("dcdm") : QString());
            const ChannelPtr added = _cp.add_channel(c);
            _channels.insert(text(at(body, "id")), added->uuid);
        }
    }

    void read_dmr(Channel& c, const YAML::Node& body, const QString& name, int tot) {
        c.tot = tot;
        bool ok = false;
        const int cc = text(at(body, "colorCode")).toInt(&ok);
        // A missing colour code keeps the default of `Channel` without a note, while 16 or a word
        // keeps it with one.
        if (ok && cc >= 0 && cc <= 15)
            c.dmr_color_code = cc;
        else if (!unset(at(body, "colorCode")))
            _notes.add(QStringLiteral("Colour codes outside 0-15, set to 1"), name);
        // Zero-based: TS2 is 1, and TS1 or anything else is 0.
        c.dmr_time_slot = text(at(body, "timeSlot")) == "TS2" ? 1 : 0;
        const QString group = text(at(body, "groupList"));
        if (!group.isEmpty()) {
            // An id that is not found leaves the uuid empty, so the channel refers to no group
            // list.
            c.group_list_uuid = _group_lists.value(group);
            if (c.group_list_uuid.isEmpty())
                _notes.add(QStringLiteral("Group lists the file does not hold, not referred to"), name);
        }
        const QString contact = text(at(body, "contact"));
        if (!contact.isEmpty()) {
            c.contact_uuid = _contacts.value(contact);
            if (c.contact_uuid.isEmpty())
                _notes.add(QStringLiteral("Contacts the file does not hold, not referred to"), name);
        }
        QString radio = text(at(body, "radioID"));
        // The key is accepted in two spellings; `radioID` wins when it has a value.
        if (radio.isEmpty()) radio = text(at(body, "radioId"));
        // A channel gets its own number when it names a known ID other than the default. With
        // `id1` as default and `id2` holding 1234, a channel naming `id2` gets `dmr_id` 1234, and
        // one naming `id1` keeps using the radio's ID.
        if (!radio.isEmpty() && radio != _default_radio_id && _radio_ids.contains(radio)) {
            c.use_radio_id = false;
            c.dmr_id = _radio_ids.value(radio);
        }
        const YAML::Node ext = at(body, "extended");
        if (ext.IsMap() && flag(at(ext, "dcdm"))) c.dmr_mode = 1;
        if (!unset(at(body, "aprs"))) _notes.add(QStringLiteral("Channel APRS settings, not held"), name);
        if (!unset(at(body, "roaming"))) _notes.add(QStringLiteral("Channel roaming zones, not held"), name);
    }

    void read_fm(Channel& c, const YAML::Node& body, const QString& name, int tot) {
        // Goes through the setter, whereas `read_dmr` writes `tot` directly.
        c.set_analog_timeout(tot);
        c.bandwidth = text(at(body, "bandwidth")) == "Narrow" ? 1 : 0;
        bool bad = false;
        c.rx_ctcss = tone(at(body, "rxTone"), bad);
        if (bad) _notes.add(QStringLiteral("Receive tones the radio cannot hold, left off"), name);
        c.tx_ctcss = tone(at(body, "txTone"), bad);
        if (bad) _notes.add(QStringLiteral("Transmit tones the radio cannot hold, left off"), name);
        if (!unset(at(body, "squelch")))
            _notes.add(QStringLiteral("Channel squelch levels, not held (the radio has one)"), name);
        if (!unset(at(body, "aprs"))) _notes.add(QStringLiteral("Channel APRS settings, not held"), name);
    }

    // Device-specific settings: DCDM maps to the channel's DMR mode; the rest is named.
    void note_extended(const YAML::Node& body, const QString& name, const QString& read = QString()) {
        // The key is part of the note's text, so each extended setting gets a line of its own
        // listing the records that had it.
        const YAML::Node ext = at(body, "extended");
        if (unset(ext) || !ext.IsMap()) return;
        for (auto it = ext.begin(); it != ext.end(); ++it) {
            const QString key = QString::fromStdString(it->first.as<std::string>());
            if (key == read) continue;
            _notes.add(QStringLiteral("Extended settings (%1), not read").arg(key), name);
        }
    }

    void read_zones() {
        const YAML::Node list = at(_root, "zones");
        if (!list.IsSequence()) return;
        for (const YAML::Node& body : list) {
            if (!body.IsMap()) continue;
            Zone z;
            const QString name = text(at(body, "name"));
            z.name = fitted(name, zone_map::NAME_SIZE, "Zone", _notes);
            bool full = false;
            // A is read before B, and this order becomes the channel order of the zone.
            for (const char* side : {"A", "B"}) {
                const YAML::Node members = at(body, side);
                if (!members.IsSequence()) continue;
                if (QLatin1String(side) == QLatin1String("B") && members.size() > 0)
                    _notes.add(QStringLiteral("Zone lists B, appended to A (the radio's zones have one list)"), name);
                for (const YAML::Node& m : members) {
                    const QString uuid = _channels.value(text(m));
                    // Unknown and repeated channels are passed over without a note, before the
                    // size check, so they never count as surplus. A with ch1, ch2 and B with ch2,
                    // ch3 give ch1, ch2, ch3.
                    if (uuid.isEmpty() || z.channels.contains(uuid)) continue;
                    if (z.channels.size() >= MAX_ZONE_CHANNELS) {
                        // The `break` leaves only the inner loop, so B may reach the limit again;
                        // the flag keeps this to one note per zone.
                        full = true;
                        break;
                    }
                    z.add_channel(uuid);
                }
            }
            if (full) _notes.add(QStringLiteral("Zone channels beyond %1, left out").arg(MAX_ZONE_CHANNELS), name);
            _cp.add_zone(z);
        }
    }

    // A reference, so the root node must outlive the Reader; in `read_qdmr_yaml` it is a local
    // that does.
    const YAML::Node& _root;
    Codeplug _cp;
    Notes _notes;
    QHash<QString, QString> _contacts, _group_lists, _channels;  // qdmr id -> uuid
    QHash<QString, qint64> _radio_ids;
    QStringList _radio_id_names;
    // Stays empty when the file's default names no usable radio ID; each known ID a channel names
    // then counts as a different one.
    QString _default_radio_id;
};

}  // namespace

QdmrDocument read_qdmr_yaml(const QByteArray& bytes) {
    YAML::Node root;
    try {
        root = YAML::Load(bytes.toStdString());
    } catch (const YAML::Exception& e) {
        throw Error(QStringLiteral("the file is no YAML document: %1").arg(QString::fromStdString(e.what())));
    }
    // An empty text loads as a null node, which is no map, and so is refused here too.
    if (!root.IsMap() ||
        (!has(root, "channels") && !has(root, "contacts") && !has(root, "groupLists") && !has(root, "zones")))
        throw Error(QStringLiteral("the file is no qdmr codeplug: it has no channels, contacts, groupLists or zones"));
    // Loading proves only the syntax. Reading can still throw, for example on a map key that is
    // itself a list, and callers are to see one error type.
    try {
        return Reader(root).read();
    } catch (const YAML::Exception& e) {
        throw Error(QStringLiteral("the qdmr codeplug cannot be read: %1").arg(QString::fromStdString(e.what())));
    }
}

}  // namespace kv8m
