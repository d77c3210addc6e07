#pragma once
#include "kv8m_codeplug/radio_settings.h"

#include <QJsonObject>

namespace kv8m::cli {

// Every RadioSettings field by its name: numbers as JSON numbers, texts as strings,
// dtmf_codes (20) and dtmf_names (16) as lists of strings.
QJsonObject settings_to_json(const RadioSettings& settings);

// Sets the fields named in `object`; fields it does not name keep their value, and
// names that are not settings are ignored. A value of the wrong JSON type, a number
// that is not whole or that the block cannot store as it is (outside the field's
// width, a VFO offset that is not a multiple of 10 Hz) and a list longer than its
// fixed length throw kv8m::Error naming the field; `settings` is then left
// unchanged. Shorter lists are padded with empty texts.
void settings_from_json(const QJsonObject& object, RadioSettings& settings);

}  // namespace kv8m::cli
