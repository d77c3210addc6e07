/*
 * Checks the conversions between MHz text, MHz as a double and the stored integer, which counts
 * units of 10 Hz (438.5 MHz is 43850000). Parsing and formatting are tested with chosen values and
 * as a round trip, and the demo codeplug serves as a fixed sample of real conversions.
 */
#include "kv8m_codeplug/demo_codeplug.h"
#include "kv8m_codeplug/frequency.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

using namespace kv8m;

TEST(Frequency, TextToUnitsRoundsToNearestAndHalvesToEven) {
    const struct {
        const char* text;
        std::optional<qint64> units;
    } cases[] = {
        {"438.5", 43850000},      {" 446.00625 ", 44600625}, {"145.123456", 14512346},  // below the unit: to the nearest
        {"145.123454", 14512345}, {"0.000005", 0},    // an exact half unit: to the even neighbour
        {"0.000015", 2},          {"-1.5", -150000},  // range checks are the callers'
        {"", std::nullopt},       {"abc", std::nullopt},     {"inf", std::nullopt},    {"nan", std::nullopt},
        {"1e13", std::nullopt},  // beyond what converts to units
    };
    for (const auto& c : cases) EXPECT_EQ(mhz_text_to_units(c.text), c.units) << c.text;
    // The plain parser accepts this number; it is the step to units that refuses it above.
    EXPECT_EQ(parse_mhz_text("1e13"), 1e13);
    EXPECT_EQ(parse_mhz_text("x"), std::nullopt);
}

TEST(Frequency, UnitsFormatWithFiveDecimalsAndComeBackUnchanged) {
    for (const qint64 units : {qint64(0), qint64(1), qint64(43850000), qint64(44600625), qint64(MAX_FREQ)}) {
        const QString text = format_mhz(units);
        EXPECT_EQ(text.section('.', 1).size(), 5) << text.toStdString();
        EXPECT_EQ(mhz_text_to_units(text), units) << text.toStdString();
        // The way through a double must not lose a unit either, up to MAX_FREQ.
        EXPECT_EQ(mhz_to_units(units_to_mhz(units)), units);
    }
    EXPECT_EQ(format_mhz(43850000), "438.50000");
    EXPECT_EQ(format_mhz(44600625), "446.00625");
}

// The demo codeplug's frequencies as its table has always stored them.
TEST(Frequency, DemoCodeplugKeepsItsStoredFrequencies) {
    std::vector<std::pair<qint64, qint64>> expected = {
        {14550000, 14550000}, {14570000, 14510000}, {43350000, 43350000}, {43865000, 43105000}, {44600625, 44600625},
        {44603125, 44603125}, {15680000, 15680000}, {12612500, 12612500}, {43911250, 43151250}, {43911250, 43151250},
        {43911250, 43151250}, {43911250, 43151250}, {43345000, 43345000}, {43880000, 43080000}, {43490000, 43490000}};
    std::vector<std::pair<qint64, qint64>> stored;
    for (const ChannelPtr& ch : make_demo_codeplug().channels) stored.emplace_back(ch->rx_freq, ch->tx_freq);
    // Sorting both sides makes the channel order irrelevant, while repeated pairs still have to
    // occur equally often.
    std::sort(expected.begin(), expected.end());
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, expected);
}
