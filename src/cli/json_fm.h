#pragma once
#include "kv8m_codeplug/fm_radio.h"

#include <QJsonObject>

namespace kv8m::cli {

// {"mode", "standby", "selected_area", "selected_channel", "scan_mode",
//  "presets": [{"index", "name", "frequencies": [16 numbers in MHz, 0 = empty]}]}
QJsonObject fm_to_json(const FMSettings& settings);

// The inverse. Missing keys take the record defaults; the result goes through the
// creation rules (names cut to 16, 16 frequencies, 16 presets). A key holding the wrong
// kind of value, or a value the block cannot store as it is (a header byte out of its
// range, a frequency outside 76 to 108 MHz or between 0.1 MHz steps, more than 16
// presets or frequencies), throws kv8m::Error naming it.
FMSettings fm_from_json(const QJsonObject& object);

}  // namespace kv8m::cli
