/*
 * Two checks on JSON keys that end in a message for the user. The first walks the raw bytes with a
 * stack of open objects and arrays, since a parsed document no longer shows a repeated key, and
 * returns its finding as text. The second works on an already parsed object, throws on a key
 * outside the caller's list, and uses an edit distance to suggest the key probably meant.
 */
#include "cli/json_keys.h"

#include "kv8m_codeplug/errors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <algorithm>
#include <cstdlib>
#include <vector>

namespace kv8m::cli {
namespace {

// A string token's text: the bytes between the quotes, unescaped by the parser
// itself when they hold an escape.
QString string_token(const QByteArray& json, qsizetype begin, qsizetype end) {
    const QByteArray raw = json.mid(begin, end - begin);
    if (!raw.contains('\\')) return QString::fromUtf8(raw.mid(1, raw.size() - 2));
    return QJsonDocument::fromJson("[" + raw + "]").array().at(0).toString();
}

// Edits (insert, delete, replace a character) between two short texts.
qsizetype edit_distance(const QString& a, const QString& b) {
    // Only one row of the distance table is kept: after round i, row[j] is the distance from the
    // first i characters of `a` to the first j of `b`.
    std::vector<qsizetype> row(size_t(b.size()) + 1);
    for (qsizetype j = 0; j <= b.size(); ++j) row[size_t(j)] = j;
    for (qsizetype i = 1; i <= a.size(); ++i) {
        qsizetype diagonal = row[0];
        row[0] = i;
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const qsizetype above = row[size_t(j)];
            // Letter case costs nothing here, though the lookup of known keys is case-sensitive:
            // "Index" is unknown, yet at distance 0 from "index".
            const qsizetype cost = a[i - 1].toLower() == b[j - 1].toLower() ? 0 : 1;
            row[size_t(j)] = std::min({above + 1, row[size_t(j - 1)] + 1, diagonal + cost});
            diagonal = above;
        }
    }
    return row[size_t(b.size())];
}

}  // namespace

QString duplicate_json_key(const QByteArray& json) {
    struct Frame {
        bool object = false;
        QString path;
        QSet<QString> keys;
        QString key;             // object: the key whose value comes next
        bool expect_key = true;  // object: the next string is a key
        qsizetype index = 0;     // array: the place of the next value
    };
    std::vector<Frame> stack;
    // Reads the innermost open frame as the parent, so it has to run before the new frame is
    // pushed. In {"presets":[{},{"index":1,"index":2}]} the comma between the objects moves the
    // array's index to 1, and the repeat is reported at presets[1].
    const auto child_path = [&stack]() -> QString {
        if (stack.empty()) return QString();
        const Frame& parent = stack.back();
        if (!parent.object) return QStringLiteral("%1[%2]").arg(parent.path).arg(parent.index);
        return parent.path.isEmpty() ? parent.key : parent.path + '.' + parent.key;
    };
    for (qsizetype i = 0; i < json.size(); ++i) {
        const char c = json[i];
        switch (c) {
            case '{':
            case '[': {
                Frame frame;
                frame.object = c == '{';
                frame.path = child_path();
                stack.push_back(std::move(frame));
                break;
            }
            case '}':
            case ']':
                if (!stack.empty()) stack.pop_back();
                break;
            case ',':
                if (!stack.empty()) {
                    if (stack.back().object)
                        stack.back().expect_key = true;
                    else
                        ++stack.back().index;
                }
                break;
            case '"': {
                const qsizetype begin = i;
                // Stepping over the byte after a backslash keeps \" from ending the string. Braces
                // and commas inside strings are consumed here and so don't reach the switch.
                for (++i; i < json.size() && json[i] != '"'; ++i)
                    if (json[i] == '\\') ++i;
                if (stack.empty() || !stack.back().object || !stack.back().expect_key) break;
                Frame& frame = stack.back();
                frame.key = string_token(json, begin, i + 1);
                // Stays false until this object's next comma, so a string value is not mistaken
                // for a key.
                frame.expect_key = false;
                if (frame.keys.contains(frame.key))
                    return QStringLiteral("%1: key \"%2\" is given twice")
                        .arg(frame.path.isEmpty() ? QStringLiteral("the document") : frame.path, frame.key);
                frame.keys.insert(frame.key);
                break;
            }
            default: break;
        }
    }
    return QString();
}

void check_known_keys(const QJsonObject& object, const QStringList& known, const QString& where) {
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QString key = it.key();
        if (known.contains(key)) continue;
        QString nearest;
        qsizetype best = 3;  // at most two edits away counts as close
        for (const QString& candidate : known) {
            // The difference in length is a lower bound on the distance, so such a candidate
            // cannot win. On a tie the earlier entry of `known` stays.
            if (std::abs(candidate.size() - key.size()) >= best) continue;
            const qsizetype d = edit_distance(key, candidate);
            if (d < best) {
                best = d;
                nearest = candidate;
            }
        }
        QString message = QStringLiteral("unknown key \"%1\"").arg(key);
        if (!where.isEmpty()) message = where + QStringLiteral(": ") + message;
        if (!nearest.isEmpty()) message += QStringLiteral(" (did you mean \"%1\"?)").arg(nearest);
        throw Error(message);
    }
}

}  // namespace kv8m::cli
