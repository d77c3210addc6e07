#pragma once
#include "kv8m_codeplug/addressbook_text.h"

#include <QString>

namespace kv8m {

// The noun for a count: singular for one; `plural` is needed only where it is not
// the noun with an "s".
inline QString count_noun(qint64 n, const QString& singular, const QString& plural = QString()) {
    return n == 1 ? singular : plural.isEmpty() ? singular + u's' : plural;
}

// A count with its noun, singular for one: "1 channel", "0 channels", "2 group lists".
inline QString count_text(qint64 n, const QString& singular, const QString& plural = QString()) {
    return QStringLiteral("%1 %2").arg(n).arg(count_noun(n, singular, plural));
}

// The same with commas between thousands ("1 contact", "12,345 contacts").
inline QString count_text_thousands(qint64 n, const QString& singular, const QString& plural = QString()) {
    return QStringLiteral("%1 %2").arg(abook::thousands(n), count_noun(n, singular, plural));
}

}  // namespace kv8m
