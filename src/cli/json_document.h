#pragma once
#include "kv8m_codeplug/models.h"

#include <QJsonObject>

// A whole codeplug as one JSON document: the five record lists, the decoded
// configuration ("settings") and FM block ("fm"), and the three raw blocks as
// hexadecimal text ("cfg_data", "fm_data", "dtmf_names_data").
namespace kv8m::cli {

QJsonObject codeplug_to_json(const Codeplug& codeplug);

// The inverse, for building an image from a document. The configuration block
// starts from "cfg_data" (4,096 bytes of 0xFF when absent); "settings" is applied
// over what that block decodes to. "fm" takes precedence over "fm_data" (an "fm" equal
// to what "fm_data" decodes to keeps the raw block byte for byte). Throws
// kv8m::Error naming the offending member, among them a key no reader knows. What
// is cut on the way and not reported by CodeplugSerializer::text_warnings gets a
// line in `warnings`.
Codeplug codeplug_from_json(const QJsonObject& document, QStringList* warnings = nullptr);

}  // namespace kv8m::cli
