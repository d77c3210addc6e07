#pragma once
#include "kv8m_codeplug/models.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kv8m {

// Reads a codeplug image (either size, either record layout) into a Codeplug.
class CodeplugParser {
public:
    // Fails with "Invalid file size: ..." unless the image has one of the two sizes.
    explicit CodeplugParser(QByteArray data);
    static CodeplugParser from_file(const QString& filename);

    Codeplug parse();

    // Configuration block decoder (implemented beside the configuration block map).
    static RadioSettings parse_settings(const QByteArray& cfg_data);
    static QStringList parse_dtmf_names(const QByteArray& data);
    static quint32 _parse_bcd(const QByteArray& bcd_bytes);

    QByteArray data;
    bool _beta41_layout = false;
};

}  // namespace kv8m
