#include "cli/json_settings.h"

#include "kv8m_codeplug/config_block.h"
#include "kv8m_codeplug/errors.h"

#include <QJsonArray>
#include <cmath>

namespace kv8m::cli {
namespace {

// Larger magnitudes do not survive a JSON number (a double) exactly.
constexpr double MAX_EXACT_INTEGER = 9007199254740992.0;  // 2^53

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
            o.insert(name, settings.**text);
        } else if (auto list = std::get_if<QStringList RadioSettings::*>(&f.member)) {
            o.insert(name, QJsonArray::fromStringList(settings.**list));
        }
    }
    return o;
}

void settings_from_json(const QJsonObject& object, RadioSettings& settings) {
    RadioSettings result = settings;  // all or nothing
    for (const SettingField& f : settings_fields()) {
        const auto it = object.constFind(QLatin1String(f.name));
        if (it == object.constEnd()) continue;
        const QJsonValue v = it.value();
        if (f.is_number()) {
            const double d = v.toDouble();
            if (!v.isDouble() || d != std::trunc(d) || std::fabs(d) > MAX_EXACT_INTEGER)
                throw type_error(f, "a whole number");
            f.set_number(result, qint64(d));
        } else if (auto text = std::get_if<QString RadioSettings::*>(&f.member)) {
            if (!v.isString()) throw type_error(f, "a text");
            result.**text = v.toString();
        } else if (auto list = std::get_if<QStringList RadioSettings::*>(&f.member)) {
            if (!v.isArray()) throw type_error(f, "a list of texts");
            QStringList values;
            for (const QJsonValue& e : v.toArray()) {
                if (!e.isString()) throw type_error(f, "a list of texts");
                values << e.toString();
            }
            const int n = fixed_list_length(f);
            values = values.mid(0, n);
            while (values.size() < n) values << QString();
            result.**list = values;
        }
    }
    settings = std::move(result);
}

}  // namespace kv8m::cli
