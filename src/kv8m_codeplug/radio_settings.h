#pragma once
#include <QString>
#include <QStringList>

namespace kv8m {

// Decoded configuration block. Placeholder until the configuration block codec lands:
// the codec replaces this with the full record.
struct RadioSettings {
    QString radio_name;
    qint64 radio_id = 0;
    QStringList dtmf_codes = QStringList(20, QString());
    QStringList dtmf_names = QStringList(16, QString());
};

}  // namespace kv8m
