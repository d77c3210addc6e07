/*
 * Converts the decoded FM radio settings to JSON and back. Reading refuses a value the block could
 * not store as given instead of adjusting it, and the messages say whether the header or a
 * numbered preset is at fault. Missing and null members both take a default. Header values are
 * read first, then the presets with their frequencies, and each preset and the finished settings
 * pass through make().
 */
#include "cli/json_fm.h"

#include "cli/json_keys.h"

#include "kv8m_codeplug/errors.h"

#include <QJsonArray>
#include <cmath>

namespace kv8m::cli {
namespace {

int whole_number(const QJsonObject& object, const QString& key, int fallback, const QString& where) {
    const QJsonValue v = object.value(key);
    if (v.isUndefined() || v.isNull()) return fallback;
    const double d = v.toDouble(std::nan(""));
    // The bound keeps the cast to int within range, and the comparison with floor() refuses
    // fractions: 3.0 passes as 3, 2.5 fails. A value that is no number is refused by its type.
    if (!v.isDouble() || d != std::floor(d) || std::abs(d) > 2147483647.0)
        throw Error(QStringLiteral("%1'%2' must be a whole number").arg(where, key));
    return int(d);
}

// A header byte: what the block stores unchanged (0xFF reads back as 0, and the
// area and channel bytes are read no higher than 15).
int header_value(const QJsonObject& object, const QString& key, int max) {
    const QString where = QStringLiteral("FM: ");
    // A missing header value counts as 0, which is inside the range for any of the limits used
    // here.
    const int v = whole_number(object, key, 0, where);
    if (v < 0 || v > max)
        throw Error(QStringLiteral("FM: '%1' = %2 is out of range (allowed 0 to %3)").arg(key).arg(v).arg(max));
    return v;
}

// A frequency in MHz as the block stores it: 0 (empty), or 76 to 108 MHz in steps of 0.1 MHz.
double frequency_value(const QJsonValue& f, const QString& where) {
    if (!f.isDouble()) throw Error(where + QStringLiteral("'frequencies' must be a list of numbers"));
    const double mhz = f.toDouble();
    // Tested before the range, because 0 marks an empty place and lies below the lowest frequency.
    if (mhz == 0.0) return mhz;
    // Written as a negated "inside" test, so that NaN, which compares false with both limits,
    // would be refused too.
    if (!(mhz >= FM_FREQ_MIN && mhz <= FM_FREQ_MAX))
        throw Error(where + QStringLiteral("frequency %1 is out of range (0 for none, or %2 to %3 MHz)")
                                .arg(mhz)
                                .arg(FM_FREQ_MIN)
                                .arg(FM_FREQ_MAX));
    const double tenths = mhz * 10.0;
    // Most tenths have no exact binary form, so a tiny rounding error is allowed. 87.5 gives 875
    // and passes; 87.55 gives 875.5, half a step from a whole number, and fails.
    if (std::abs(tenths - std::nearbyint(tenths)) > 1e-6)
        throw Error(where + QStringLiteral("frequency %1 is not a multiple of 0.1 MHz").arg(mhz));
    return mhz;
}

// `place` counts from 0; it names the preset in messages and stands in for a missing index.
FMPreset preset_from_json(const QJsonValue& value, int place) {
    const QString where = QStringLiteral("FM preset %1: ").arg(place);
    if (!value.isObject()) throw Error(where + QStringLiteral("must be an object"));
    const QJsonObject o = value.toObject();
    check_known_keys(o, {QStringLiteral("index"), QStringLiteral("name"), QStringLiteral("frequencies")},
                     QStringLiteral("FM preset %1").arg(place));
    FMPreset p;
    p.index = whole_number(o, QStringLiteral("index"), place, where);
    const QJsonValue name = o.value(QStringLiteral("name"));
    if (!name.isUndefined() && !name.isNull()) {
        if (!name.isString()) throw Error(where + QStringLiteral("'name' must be a text"));
        p.name = name.toString();
    }
    const QJsonValue freqs = o.value(QStringLiteral("frequencies"));
    if (!freqs.isUndefined() && !freqs.isNull()) {
        if (!freqs.isArray()) throw Error(where + QStringLiteral("'frequencies' must be a list of numbers"));
        const QJsonArray list = freqs.toArray();
        // Checked before the preset's own list is touched; a shorter list is accepted as it is.
        if (list.size() > FM_FREQ_COUNT)
            throw Error(where +
                        QStringLiteral("holds at most %1 frequencies, not %2").arg(FM_FREQ_COUNT).arg(list.size()));
        // A given list replaces the frequencies a new preset starts with, while a missing or null
        // one keeps them.
        p.frequencies.clear();
        for (const QJsonValue& f : list) p.frequencies.append(frequency_value(f, where));
    }
    return FMPreset::make(p);
}

}  // namespace

QJsonObject fm_to_json(const FMSettings& settings) {
    QJsonArray presets;
    for (const FMPreset& p : settings.presets) {
        QJsonArray freqs;
        for (double f : p.frequencies) freqs.append(f);
        presets.append(QJsonObject{{"index", p.index}, {"name", p.name}, {"frequencies", freqs}});
    }
    return QJsonObject{
        {"mode", settings.mode},
        {"standby", settings.standby},
        {"selected_area", settings.selected_area},
        {"selected_channel", settings.selected_channel},
        {"scan_mode", settings.scan_mode},
        {"presets", presets},
    };
}

FMSettings fm_from_json(const QJsonObject& object) {
    const QString where = QStringLiteral("FM: ");
    // The allowed keys come from converting default settings, so a key written by fm_to_json is
    // accepted here without a second list to maintain.
    check_known_keys(object, fm_to_json(FMSettings{}).keys(), QStringLiteral("FM"));
    FMSettings s;
    s.mode = header_value(object, QStringLiteral("mode"), 254);
    s.standby = header_value(object, QStringLiteral("standby"), 254);
    // Area and channel are places counted from 0, so the highest one allowed is the count less
    // one.
    s.selected_area = header_value(object, QStringLiteral("selected_area"), FM_PRESET_COUNT - 1);
    s.selected_channel = header_value(object, QStringLiteral("selected_channel"), FM_FREQ_COUNT - 1);
    s.scan_mode = header_value(object, QStringLiteral("scan_mode"), 254);
    const QJsonValue presets = object.value(QStringLiteral("presets"));
    if (!presets.isUndefined() && !presets.isNull()) {
        if (!presets.isArray()) throw Error(where + QStringLiteral("'presets' must be a list"));
        // Drops the default presets, so the ones in the document do not end up behind them.
        s.presets.clear();
        const QJsonArray list = presets.toArray();
        if (list.size() > FM_PRESET_COUNT)
            throw Error(
                where +
                QStringLiteral("'presets' holds at most %1 areas, not %2").arg(FM_PRESET_COUNT).arg(list.size()));
        // A preset's place in the array is passed along as its default index, so presets without
        // an "index" are numbered in document order.
        for (qsizetype i = 0; i < list.size(); ++i) s.presets.append(preset_from_json(list[i], int(i)));
    }
    return FMSettings::make(s);
}

}  // namespace kv8m::cli
