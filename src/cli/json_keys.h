#pragma once
// Checks on the keys of a JSON document that the parser does not make: a key given
// twice in one object (the parser keeps the last) and a key no reader knows (it would
// be ignored). Either means the document does not say what its writer meant.
#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace kv8m::cli {

// The first key given twice in one object of a JSON text, as
// `PATH: key "K" is given twice` (PATH such as `channels[3]` or `settings`, or
// `the document` for the outermost object); empty when there is none. The text must
// be valid JSON.
QString duplicate_json_key(const QByteArray& json);

// Throws kv8m::Error `WHERE: unknown key "K"` for the first key of `object` that
// `known` lacks (without "WHERE: " when `where` is empty, for a caller that names
// the place itself), with the nearest known key as a suggestion when one is close.
void check_known_keys(const QJsonObject& object, const QStringList& known, const QString& where);

}  // namespace kv8m::cli
