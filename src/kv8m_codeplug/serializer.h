#pragma once
#include "kv8m_codeplug/models.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kv8m {

// Writes a Codeplug as a 275,712-byte image in the current layout.
class CodeplugSerializer {
public:
    // Renumbers the codeplug's records in place; throws kv8m::Error on refusal.
    static QByteArray serialize(Codeplug& codeplug);
    // Writes the image whole; a failure leaves an existing file untouched.
    static void to_file(Codeplug& codeplug, const QString& filename);

    // Configuration block encoder (implemented beside the configuration block map).
    static QByteArray serialize_settings(const RadioSettings& settings, const QByteArray& cfg_data);
    static QByteArray serialize_dtmf_names(const QStringList& names);
    static QByteArray _to_bcd(qint64 value);
};

}  // namespace kv8m
