/*
 * Converts radio settings to and from JSON, driven in both directions by the table from
 * settings_fields(). A field is handled as a number through its accessors, or as a text or list of
 * texts through a pointer to the RadioSettings member. Reading checks each value's type, then its
 * range or length, and fills a copy that replaces the caller's settings only at the end.
 */
#include "cli/json_settings.h"

#include "cli/json_keys.h"

#include "kv8m_codeplug/config_block.h"
#include "kv8m_codeplug/errors.h"

#include <QJsonArray>
#include <cmath>
#include <limits>

namespace kv8m::cli {
namespace {

// Larger magnitudes do not survive a JSON number (a double) exactly.
constexpr double MAX_EXACT_INTEGER = 9007199254740992.0;  // 2^53

// Both ends are inclusive. They are 64-bit because the U32 maximum and the VFO offset in Hz exceed
// a signed 32-bit number.
struct Range {
    qint64 min;
    qint64 max;
};

// What a number field stores unchanged: its width, and for a field the reader
// clamps (lcd_contrast) no more than the reader gives back.
Range range_of(const SettingField& f) {
    switch (f.kind) {
        case SettingKind::U8:
        // A negative decode_max means the field has no tighter limit than its byte, so 255 passes
        // and 256 is refused.
        case SettingKind::U8_LOW: return {0, f.decode_max >= 0 ? f.decode_max : 0xFF};
        case SettingKind::U16: return {0, 0xFFFF};
        case SettingKind::U32: return {0, 0xFFFFFFFFLL};
        case SettingKind::VFO_OFFSET:
            // Widened before multiplying, as the product would overflow 32 bits.
            return {qint64(std::numeric_limits<qint32>::min()) * VFO_OFFSET_UNIT_HZ,
                    qint64(std::numeric_limits<qint32>::max()) * VFO_OFFSET_UNIT_HZ};
        case SettingKind::BCD: return {0, 99999999};
        // A number field of a kind not listed above would accept only 0, so a new numeric kind
        // needs its own case.
        default: return {0, 0};
    }
}

int fixed_list_length(const SettingField& f) { return f.kind == SettingKind::DTMF_CODES ? 20 : 16; }

Error type_error(const SettingField& f, const char* expected) {
    return Error(QStringLiteral("Setting %1 must be %2").arg(QString::fromLatin1(f.name), QLatin1String(expected)));
}

}  // namespace

QJsonObject settings_to_json(const RadioSettings& settings) {
    QJsonObject o;
    for (const SettingField& f : settings_fields()) {
        const QString name = QString::fromLatin1(f.name);
        if (f.is_number()) {
            o.insert(name, f.get_number(settings));
        } else if (auto text = std::get_if<QString RadioSettings::*>(&f.member)) {
            o.insert(name, settings.*(*text));
        } else if (auto list = std::get_if<QStringList RadioSettings::*>(&f.member)) {
            o.insert(name, QJsonArray::fromStringList(settings.*(*list)));
        }
    }
    return o;
}

void settings_from_json(const QJsonObject& object, RadioSettings& settings) {
    RadioSettings result = settings;  // all or nothing
    // A key that names no setting throws here, before any field is read. The known names come from
    // settings_to_json, so both directions share one list.
    check_known_keys(object, settings_to_json(settings).keys(), QStringLiteral("settings"));
    for (const SettingField& f : settings_fields()) {
        const auto it = object.constFind(QLatin1String(f.name));
        // An absent key leaves the field at the value copied from the caller's settings.
        if (it == object.constEnd()) continue;
        const QJsonValue v = it.value();
        if (f.is_number()) {
            const double d = v.toDouble();
            if (!v.isDouble() || d != std::trunc(d) || std::fabs(d) > MAX_EXACT_INTEGER)
                throw type_error(f, "a whole number");
            const qint64 n = qint64(d);
            const Range r = range_of(f);
            if (n < r.min || n > r.max)
                throw Error(QStringLiteral("Setting %1 = %2 is out of range (allowed %3 to %4)")
                                .arg(QString::fromLatin1(f.name))
                                .arg(n)
                                .arg(r.min)
                                .arg(r.max));
            // The block stores 10 Hz steps; anything finer would be written changed.
            if (f.kind == SettingKind::VFO_OFFSET && n % VFO_OFFSET_UNIT_HZ != 0)
                throw Error(QStringLiteral("Setting %1 = %2 is not a multiple of %3 Hz")
                                .arg(QString::fromLatin1(f.name))
                                .arg(n)
                                .arg(VFO_OFFSET_UNIT_HZ));
            // By now the number fits the field, and a VFO offset is a whole count of 10 Hz steps:
            // 12340 passes, while 12345 leaves a remainder of 5 and has thrown. Negative offsets
            // are tested the same way, since -12345 leaves -5.
            f.set_number(result, n);
        } else if (auto text = std::get_if<QString RadioSettings::*>(&f.member)) {
            if (!v.isString()) throw type_error(f, "a text");
            result.*(*text) = v.toString();
        } else if (auto list = std::get_if<QStringList RadioSettings::*>(&f.member)) {
            if (!v.isArray()) throw type_error(f, "a list of texts");
            QStringList values;
            for (const QJsonValue& e : v.toArray()) {
                if (!e.isString()) throw type_error(f, "a list of texts");
                values << e.toString();
            }
            // A given list replaces the old one whole: 3 texts for a list of 16 are followed by 13
            // empty ones, not by the earlier entries.
            const int n = fixed_list_length(f);
            if (values.size() > n)
                throw Error(QStringLiteral("Setting %1 holds at most %2 texts, not %3")
                                .arg(QString::fromLatin1(f.name))
                                .arg(n)
                                .arg(values.size()));
            while (values.size() < n) values << QString();
            result.*(*list) = values;
        }
    }
    // Reached only when every field has passed; a throw above discards the copy.
    settings = std::move(result);
}

}  // namespace kv8m::cli
