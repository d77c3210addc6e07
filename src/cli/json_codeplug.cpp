#include "cli/json_codeplug.h"

#include "kv8m_codeplug/errors.h"

#include <QJsonValue>
#include <cmath>
#include <limits>

namespace kv8m::cli {
namespace {

QJsonValue tone_to_json(const std::optional<QString>& tone) { return tone ? QJsonValue(*tone) : QJsonValue(); }

QJsonArray strings_to_json(const QStringList& list) { return QJsonArray::fromStringList(list); }

// Reads the fields of one JSON record, naming the record in every failure.
class Reader {
public:
    Reader(const QJsonObject& object, const char* record) : _o(object), _record(record) {}

    [[noreturn]] void bad(const QString& field) const {
        throw Error(QStringLiteral("Invalid value for %1.%2").arg(QLatin1String(_record), field));
    }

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
        const double d = v.toDouble(std::nan(""));
        // whole numbers only, and within what the field's type can hold
        if (!v.isDouble() || std::trunc(d) != d || d < -9.0e15 || d > 9.0e15) bad(field);
        const qint64 n = qint64(d);
        if (n < qint64(std::numeric_limits<Int>::min()) || n > qint64(std::numeric_limits<Int>::max())) bad(field);
        out = Int(n);
    }

    void boolean(const QString& field, bool& out) const {
        const QJsonValue v = _o.value(field);
        if (v.isUndefined()) return;
        if (!v.isBool()) bad(field);
        out = v.toBool();
    }

    template <typename E>
    void member(const QString& field, E& out) const {
        const QJsonValue v = _o.value(field);
        if (v.isUndefined()) return;
        if (!v.isString() || !parse_enum(v.toString(), out)) bad(field);
    }

    void tone(const QString& field, std::optional<QString>& out) const {
        const QJsonValue v = _o.value(field);
        if (v.isUndefined()) return;
        if (v.isNull()) {
            out.reset();
            return;
        }
        if (!v.isString()) bad(field);
        out = v.toString();
    }

    void strings(const QString& field, QStringList& out) const {
        const QJsonValue v = _o.value(field);
        if (v.isUndefined()) return;
        if (!v.isArray()) bad(field);
        out.clear();
        for (const QJsonValue& item : v.toArray()) {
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

    void uuid(QString& out) const {
        text(QStringLiteral("uuid"), out);
        if (out.isEmpty()) out = new_uuid();
    }

private:
    const QJsonObject _o;
    const char* _record;
};

template <typename Record, typename ToJson>
QJsonArray list_to_json(const std::vector<std::shared_ptr<Record>>& list, ToJson to_json) {
    QJsonArray out;
    for (const auto& r : list) out.append(to_json(*r));
    return out;
}

}  // namespace

QJsonObject channel_to_json(const Channel& c) {
    return QJsonObject{
        {"uuid", c.uuid},
        {"position", c.position},
        {"name", c.name},
        {"rx_freq", c.rx_freq},
        {"tx_freq", c.tx_freq},
        {"mode", enum_name(c.mode)},
        {"power", enum_name(c.power)},
        {"scan", enum_name(c.scan)},
        {"rx_tx", c.rx_tx},
        {"dmr_time_slot", c.dmr_time_slot},
        {"dmr_color_code", c.dmr_color_code},
        {"dmr_mode", c.dmr_mode},
        {"dmr_monitor", c.dmr_monitor},
        {"group_list_uuid", c.group_list_uuid},
        {"contact_uuid", c.contact_uuid},
        {"encrypt_uuid", c.encrypt_uuid},
        {"dmr_busy_lock", c.dmr_busy_lock},
        {"tot", c.tot},
        {"alarm", c.alarm},
        {"dmr_id", c.dmr_id},
        {"use_radio_id", c.use_radio_id},
        {"rx_ctcss", tone_to_json(c.rx_ctcss)},
        {"tx_ctcss", tone_to_json(c.tx_ctcss)},
        {"scramble", c.scramble},
        {"analog_modulation", enum_name(c.analog_modulation)},
        {"bandwidth", c.bandwidth},
        {"ana_busy_lock", c.ana_busy_lock},
        {"tot_analog", c.tot_analog},
        {"ctdcs_select", c.ctdcs_select},
        {"tail_tone", c.tail_tone},
        {"mute_code", c.mute_code},
    };
}

QJsonObject contact_to_json(const Contact& c) {
    return QJsonObject{{"uuid", c.uuid},
                       {"index", c.index},
                       {"name", c.name},
                       {"contact_type", enum_name(c.contact_type)},
                       {"dmr_id", c.dmr_id}};
}

QJsonObject group_list_to_json(const GroupList& g) {
    return QJsonObject{{"uuid", g.uuid}, {"index", g.index}, {"name", g.name}, {"contacts", strings_to_json(g.contacts)}};
}

QJsonObject zone_to_json(const Zone& z) {
    QJsonArray scan;
    for (bool b : z.scan_list) scan.append(b);
    return QJsonObject{{"uuid", z.uuid},
                       {"index", z.index},
                       {"name", z.name},
                       {"channels", strings_to_json(z.channels)},
                       {"scan_list", scan},
                       {"cur_ch", QJsonArray{z.cur_ch[0], z.cur_ch[1]}}};
}

QJsonObject encryption_key_to_json(const EncryptionKey& k) {
    return QJsonObject{{"uuid", k.uuid},
                       {"index", k.index},
                       {"alias", k.alias},
                       {"enc_type", enum_name(k.enc_type)},
                       {"value", k.value}};
}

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
    Channel c;
    r.uuid(c.uuid);
    r.integer("position", c.position);
    r.text("name", c.name);
    r.integer("rx_freq", c.rx_freq);
    r.integer("tx_freq", c.tx_freq);
    r.member("mode", c.mode);
    r.member("power", c.power);
    r.member("scan", c.scan);
    r.integer("rx_tx", c.rx_tx);
    r.integer("dmr_time_slot", c.dmr_time_slot);
    r.integer("dmr_color_code", c.dmr_color_code);
    r.integer("dmr_mode", c.dmr_mode);
    r.integer("dmr_monitor", c.dmr_monitor);
    r.text("group_list_uuid", c.group_list_uuid);
    r.text("contact_uuid", c.contact_uuid);
    r.text("encrypt_uuid", c.encrypt_uuid);
    r.integer("dmr_busy_lock", c.dmr_busy_lock);
    r.integer("tot", c.tot);
    r.integer("alarm", c.alarm);
    r.integer("dmr_id", c.dmr_id);
    r.boolean("use_radio_id", c.use_radio_id);
    r.tone("rx_ctcss", c.rx_ctcss);
    r.tone("tx_ctcss", c.tx_ctcss);
    r.integer("scramble", c.scramble);
    r.member("analog_modulation", c.analog_modulation);
    r.integer("bandwidth", c.bandwidth);
    r.integer("ana_busy_lock", c.ana_busy_lock);
    r.integer("tot_analog", c.tot_analog);
    r.integer("ctdcs_select", c.ctdcs_select);
    r.integer("tail_tone", c.tail_tone);
    r.integer("mute_code", c.mute_code);
    return Channel::make(std::move(c));
}

Contact contact_from_json(const QJsonObject& o) {
    const Reader r(o, "contact");
    Contact c;
    r.uuid(c.uuid);
    r.integer("index", c.index);
    r.text("name", c.name);
    r.member("contact_type", c.contact_type);
    r.integer("dmr_id", c.dmr_id);
    return Contact::make(std::move(c));
}

GroupList group_list_from_json(const QJsonObject& o) {
    const Reader r(o, "group_list");
    GroupList g;
    r.uuid(g.uuid);
    r.integer("index", g.index);
    r.text("name", g.name);
    r.strings("contacts", g.contacts);
    return GroupList::make(std::move(g));
}

Zone zone_from_json(const QJsonObject& o) {
    const Reader r(o, "zone");
    Zone z;
    r.uuid(z.uuid);
    r.integer("index", z.index);
    r.text("name", z.name);
    r.strings("channels", z.channels);
    r.booleans("scan_list", z.scan_list);
    const QJsonValue cur = o.value("cur_ch");
    if (!cur.isUndefined()) {
        const QJsonArray a = cur.toArray();
        if (!cur.isArray() || a.size() != 2) r.bad("cur_ch");
        for (int i = 0; i < 2; ++i) {
            const Reader item(QJsonObject{{"cur_ch", a[i]}}, "zone");
            item.integer("cur_ch", z.cur_ch[size_t(i)]);
        }
    }
    return Zone::make(std::move(z));
}

EncryptionKey encryption_key_from_json(const QJsonObject& o) {
    const Reader r(o, "encryption_key");
    EncryptionKey k;
    r.uuid(k.uuid);
    r.integer("index", k.index);
    r.text("alias", k.alias);
    r.member("enc_type", k.enc_type);
    r.text("value", k.value);
    return EncryptionKey::make(std::move(k));
}

namespace {
template <typename FromJson, typename Add>
void list_from_json(const QJsonObject& o, const char* name, FromJson from_json, Add add) {
    const QJsonValue v = o.value(QLatin1String(name));
    if (v.isUndefined()) return;
    if (!v.isArray()) throw Error(QStringLiteral("Invalid value for %1").arg(QLatin1String(name)));
    const QJsonArray items = v.toArray();
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (!items[i].isObject())
            throw Error(QStringLiteral("Invalid value for %1[%2]").arg(QLatin1String(name)).arg(i));
        try {
            add(from_json(items[i].toObject()));
        } catch (const Error& e) {
            throw Error(QStringLiteral("%1[%2]: %3").arg(QLatin1String(name)).arg(i).arg(e.message()));
        }
    }
}
}  // namespace

void records_from_json(const QJsonObject& o, Codeplug& cp) {
    list_from_json(o, "channels", channel_from_json, [&](Channel c) { cp.add_channel(std::move(c)); });
    list_from_json(o, "contacts", contact_from_json, [&](Contact c) { cp.add_contact(std::move(c)); });
    list_from_json(o, "group_lists", group_list_from_json, [&](GroupList g) { cp.add_group_list(std::move(g)); });
    list_from_json(o, "zones", zone_from_json, [&](Zone z) { cp.add_zone(std::move(z)); });
    list_from_json(o, "encryption_keys", encryption_key_from_json,
                   [&](EncryptionKey k) { cp.add_encryption_key(std::move(k)); });
}

}  // namespace kv8m::cli
