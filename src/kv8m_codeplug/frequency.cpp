/*
 * Converts between MHz and whole stored units, with typed text passing through parse_mhz_text
 * first, so whatever that refuses mhz_text_to_units refuses too.
 */
#include "kv8m_codeplug/frequency.h"

#include <cmath>

namespace kv8m {

// nearbyint follows the default rounding mode: to nearest, ties to even.
qint64 mhz_to_units(double mhz) { return qint64(std::nearbyint(mhz * FREQ_MULTIPLIER)); }

double units_to_mhz(qint64 units) { return double(units) / FREQ_MULTIPLIER; }

QString format_mhz(qint64 units) { return QString::number(units_to_mhz(units), 'f', 5); }

std::optional<double> parse_mhz_text(const QString& text) {
    bool ok = false;
    const double mhz = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(mhz)) return std::nullopt;
    return mhz;
}

std::optional<qint64> mhz_text_to_units(const QString& text) {
    const std::optional<double> mhz = parse_mhz_text(text);
    if (!mhz || std::fabs(*mhz) > MAX_CONVERTIBLE_MHZ) return std::nullopt;
    return mhz_to_units(*mhz);
}

}  // namespace kv8m
