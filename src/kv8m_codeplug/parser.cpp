#include "kv8m_codeplug/parser.h"

#include "kv8m_codeplug/codecs.h"
#include "kv8m_codeplug/errors.h"

#include <QFile>

namespace kv8m {

// Placeholder until the record readers land.
CodeplugParser::CodeplugParser(QByteArray bytes) : data(std::move(bytes)) {
    if (data.size() != TOTAL_SIZE && data.size() != TOTAL_SIZE_LEGACY)
        throw Error(QStringLiteral("Invalid file size: %1 (expected 275712 or 275456)").arg(data.size()));
}

CodeplugParser CodeplugParser::from_file(const QString& filename) {
    QFile f(filename);
    if (!f.open(QIODevice::ReadOnly)) throw Error(f.errorString());
    return CodeplugParser(f.readAll());
}

Codeplug CodeplugParser::parse() {
    Codeplug cp;
    cp.cfg_data = data.mid(OFFSET_CFG, SIZE_CFG);
    cp.fm_data = data.mid(OFFSET_FM, SIZE_FM);
    if (data.size() == TOTAL_SIZE) cp.dtmf_names_data = data.mid(OFFSET_DTMF_NAMES, SIZE_DTMF_NAMES);
    cp.settings = parse_settings(cp.cfg_data);
    return cp;
}

QStringList CodeplugParser::parse_dtmf_names(const QByteArray&) { return QStringList(MAX_DTMF_NAMES, QString()); }

quint32 CodeplugParser::_parse_bcd(const QByteArray& bcd_bytes) { return decode_bcd(bcd_bytes); }

}  // namespace kv8m
