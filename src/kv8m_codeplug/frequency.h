// Channel frequencies: stored as whole units of 10 Hz (FREQ_MULTIPLIER per MHz),
// shown, typed and exchanged in MHz. Every conversion between the two goes through
// here, so one rounding rule holds everywhere: to the nearest unit, an exact half
// to the even neighbour.
#pragma once
#include "kv8m_codeplug/constants.h"

#include <QString>
#include <QtGlobal>
#include <optional>

namespace kv8m {

// Largest magnitude in MHz converted to units: far beyond any band, it keeps the
// conversion defined. Range checks (0 to MAX_FREQ) are the callers'.
inline constexpr double MAX_CONVERTIBLE_MHZ = 1e12;

// Units of a frequency in MHz (|mhz| at most MAX_CONVERTIBLE_MHZ): the nearest, an
// exact half to the even neighbour.
qint64 mhz_to_units(double mhz);
double units_to_mhz(qint64 units);
// Five decimals, the units' full precision: 43850000 gives "438.50000".
QString format_mhz(qint64 units);
// A text of MHz ("438.5", spaces around allowed) as a number; none when it is no
// finite number.
std::optional<double> parse_mhz_text(const QString& text);
// The same as units; also none beyond MAX_CONVERTIBLE_MHZ.
std::optional<qint64> mhz_text_to_units(const QString& text);

}  // namespace kv8m
