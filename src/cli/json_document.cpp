/*
 * Builds one JSON document from a whole codeplug and a codeplug from such a document. The
 * configuration and FM data appear twice, decoded for editing and raw as hexadecimal text. Reading
 * therefore starts with the raw blocks, decodes the settings from them, lays "settings" over the
 * result, and replaces the FM block only if "fm" says something different. The records follow,
 * then the warnings. The raw blocks must be in place first, since the later steps decode them.
 */
#include "cli/json_document.h"

#include "cli/json_codeplug.h"
#include "cli/json_fm.h"
#include "cli/json_keys.h"
#include "cli/json_settings.h"

#include "kv8m_codeplug/config_block.h"
#include "kv8m_codeplug/errors.h"
#include "kv8m_codeplug/fm_radio.h"
#include "kv8m_codeplug/parser.h"
#include "kv8m_codeplug/record_layout.h"

#include <QRegularExpression>

namespace kv8m::cli {
namespace {

// Two lowercase digits for each byte; block_from_json takes either case.
QString hex(const QByteArray& bytes) { return QString::fromLatin1(bytes.toHex()); }

// A raw block from its hexadecimal text; `fallback` when the member is absent.
QByteArray block_from_json(const QJsonObject& o, const char* name, int size) {
    const QJsonValue v = o.value(QLatin1String(name));
    // Missing and null both give a full block of erased bytes, so the result has `size` bytes in
    // either case.
    if (v.isUndefined() || v.isNull()) return QByteArray(size, char(EMPTY_BYTE));
    if (!v.isString()) throw Error(QStringLiteral("%1 must be hexadecimal text").arg(name));
    const QString text = v.toString();
    static const QRegularExpression hex_digits(QStringLiteral("^[0-9A-Fa-f]*$"));
    // Both tests are needed because fromHex skips characters that are not digits: a typing error
    // would shift the bytes after it. A block of 4,096 bytes takes exactly 8,192 digits.
    if (!hex_digits.match(text).hasMatch() || text.size() != size * 2)
        throw Error(QStringLiteral("%1 must be %2 bytes as hexadecimal text").arg(name).arg(size));
    return QByteArray::fromHex(text.toLatin1());
}

// The DTMF codes and names keep only ASCII characters, up to their fields' lengths.
void report_dtmf_cuts(const RadioSettings& settings, QStringList& warnings) {
    const auto report = [&warnings](const QString& what, int number, const QString& given, int width) {
        QString written;
        // Cuts first and drops characters afterwards, so a dropped one is not made up for by a
        // later one: at width 5, "ABéCDE" becomes "ABCD" and not "ABCDE".
        for (const QChar c : given.left(width))
            if (c.unicode() < 0x80) written += c;
        if (written == given) return;
        const QString how = given.size() > width
                                ? QStringLiteral("is longer than its %1-character field").arg(width)
                                : QStringLiteral("has characters outside ASCII, which its field cannot hold");
        warnings << QStringLiteral("Warning: %1 %2 '%3' %4: it is written as '%5'")
                        .arg(what, QString::number(number), given, how, written);
    };
    for (qsizetype i = 0; i < settings.dtmf_codes.size(); ++i)
        report(QStringLiteral("DTMF code"), int(i) + 1, settings.dtmf_codes[i], DTMF_CODE_MAX_CHARS);
    // Names past the last slot are not reported, and the numbers shown count from 1, unlike the
    // item numbers of the record lists.
    for (qsizetype i = 0; i < settings.dtmf_names.size() && i < dtmf_names_map::COUNT; ++i)
        report(QStringLiteral("DTMF name"), int(i) + 1, settings.dtmf_names[i], dtmf_names_map::NAME_SIZE);
}

}  // namespace

QJsonObject codeplug_to_json(const Codeplug& cp) {
    QJsonObject root = records_to_json(cp);
    if (cp.settings) root.insert("settings", settings_to_json(*cp.settings));
    root.insert("fm", fm_to_json(FMParser::parse(cp.fm_data)));
    root.insert("cfg_data", hex(cp.cfg_data));
    root.insert("fm_data", hex(cp.fm_data));
    root.insert("dtmf_names_data", hex(cp.dtmf_names_data));
    return root;
}

Codeplug codeplug_from_json(const QJsonObject& o, QStringList* warnings) {
    check_known_keys(o,
                     {"channels", "contacts", "group_lists", "zones", "encryption_keys", "settings", "fm", "cfg_data",
                      "fm_data", "dtmf_names_data",
                      // what dump says of the file it read; not used (the current layout is written)
                      "layout", "size"},
                     QStringLiteral("the document"));
    Codeplug cp;
    cp.cfg_data = block_from_json(o, "cfg_data", SIZE_CFG);
    cp.fm_data = block_from_json(o, "fm_data", SIZE_FM);
    cp.dtmf_names_data = block_from_json(o, "dtmf_names_data", SIZE_DTMF_NAMES);

    RadioSettings settings = CodeplugParser::parse_settings(cp.cfg_data);
    // The names live in a block of their own, so the configuration block alone does not supply
    // them.
    settings.dtmf_names = CodeplugParser::parse_dtmf_names(cp.dtmf_names_data);
    const QJsonValue s = o.value("settings");
    if (!s.isUndefined() && !s.isNull()) {
        if (!s.isObject()) throw Error(QStringLiteral("settings must be an object"));
        // Changes the decoded settings in place, so the raw block supplies whatever "settings"
        // does not mention.
        settings_from_json(s.toObject(), settings);
    }
    cp.settings = settings;

    const QJsonValue fm = o.value("fm");
    if (!fm.isUndefined() && !fm.isNull()) {
        if (!fm.isObject()) throw Error(QStringLiteral("fm must be an object"));
        // The decoded form clamps the block's header bytes, so re-encoding an
        // unchanged "fm" would rewrite an erased header. Encode only when "fm"
        // says something other than the raw block does.
        const FMSettings wanted = fm_from_json(fm.toObject());
        // Both sides are compared in their JSON form, after the same decoding. A header byte of
        // 0xFF reads as 0, so an "fm" holding 0 there counts as equal and the byte stays 0xFF.
        if (fm_to_json(wanted) != fm_to_json(FMParser::parse(cp.fm_data))) cp.fm_data = FMSerializer::serialize(wanted);
    }

    records_from_json(o, cp, warnings);
    if (warnings) report_dtmf_cuts(settings, *warnings);
    return cp;
}

}  // namespace kv8m::cli
