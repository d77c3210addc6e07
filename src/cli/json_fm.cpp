#include "cli/json_fm.h"

#include "kv8m_codeplug/errors.h"

#include <QJsonArray>
#include <cmath>

namespace kv8m::cli {
namespace {

int whole_number(const QJsonObject& object, const QString& key, int fallback, const QString& where) {
    const QJsonValue v = object.value(key);
    if (v.isUndefined() || v.isNull()) return fallback;
    const double d = v.toDouble(std::nan(""));
    if (!v.isDouble() || d != std::floor(d) || std::abs(d) > 2147483647.0)
        throw Error(QStringLiteral("%1'%2' must be a whole number").arg(where, key));
    return int(d);
}

FMPreset preset_from_json(const QJsonValue& value, int place) {
    const QString where = QStringLiteral("FM preset %1: ").arg(place);
    if (!value.isObject()) throw Error(where + QStringLiteral("must be an object"));
    const QJsonObject o = value.toObject();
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
        p.frequencies.clear();
        for (const QJsonValue& f : freqs.toArray()) {
            if (!f.isDouble()) throw Error(where + QStringLiteral("'frequencies' must be a list of numbers"));
            p.frequencies.append(f.toDouble());
        }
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
    FMSettings s;
    s.mode = whole_number(object, QStringLiteral("mode"), 0, where);
    s.standby = whole_number(object, QStringLiteral("standby"), 0, where);
    s.selected_area = whole_number(object, QStringLiteral("selected_area"), 0, where);
    s.selected_channel = whole_number(object, QStringLiteral("selected_channel"), 0, where);
    s.scan_mode = whole_number(object, QStringLiteral("scan_mode"), 0, where);
    const QJsonValue presets = object.value(QStringLiteral("presets"));
    if (!presets.isUndefined() && !presets.isNull()) {
        if (!presets.isArray()) throw Error(where + QStringLiteral("'presets' must be a list"));
        s.presets.clear();
        const QJsonArray list = presets.toArray();
        for (qsizetype i = 0; i < list.size(); ++i) s.presets.append(preset_from_json(list[i], int(i)));
    }
    return FMSettings::make(s);
}

}  // namespace kv8m::cli
