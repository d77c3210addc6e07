#pragma once
#include "kv8m_codeplug/addressbook_text.h"

#include <QString>

namespace kv8m {

// A count with its noun, singular for one: "1 channel", "0 channels", "2 group lists".
// `plural` is needed only where it is not the noun with an "s".
inline QString count_text(qint64 n, const QString& singular, const QString& plural = QString()) {
    return QStringLiteral("%1 %2").arg(n).arg(n == 1 ? singular : plural.isEmpty() ? singular + u's' : plural);
}

// The same with commas between thousands ("1 contact", "12,345 contacts").
inline QString count_text_thousands(qint64 n, const QString& singular, const QString& plural = QString()) {
    return QStringLiteral("%1 %2").arg(abook::thousands(n), n == 1 ? singular : plural.isEmpty() ? singular + u's' : plural);
}

}  // namespace kv8m
