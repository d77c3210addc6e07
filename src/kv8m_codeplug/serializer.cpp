#include "kv8m_codeplug/serializer.h"

#include "kv8m_codeplug/codecs.h"
#include "kv8m_codeplug/errors.h"

#include <QSaveFile>

namespace kv8m {

// Placeholder until the record writers land.
QByteArray CodeplugSerializer::serialize(Codeplug& codeplug) {
    QByteArray image(TOTAL_SIZE, char(EMPTY_BYTE));
    image.replace(OFFSET_CFG, SIZE_CFG, codeplug.cfg_data);
    image.replace(OFFSET_FM, SIZE_FM, codeplug.fm_data);
    image.replace(OFFSET_DTMF_NAMES, SIZE_DTMF_NAMES, codeplug.dtmf_names_data);
    return image;
}

void CodeplugSerializer::to_file(Codeplug& codeplug, const QString& filename) {
    const QByteArray image = serialize(codeplug);
    QSaveFile f(filename);
    if (!f.open(QIODevice::WriteOnly)) throw Error(f.errorString());
    if (f.write(image) != image.size() || !f.commit()) throw Error(f.errorString());
}

QByteArray CodeplugSerializer::serialize_dtmf_names(const QStringList&) {
    return QByteArray(SIZE_DTMF_NAMES, char(EMPTY_BYTE));
}

QByteArray CodeplugSerializer::_to_bcd(qint64 value) { return encode_bcd(quint64(value)); }

}  // namespace kv8m
