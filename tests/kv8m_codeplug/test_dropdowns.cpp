/*
 * Checks the option tables as data: the shape of each registered table first, then the size and
 * end labels of a chosen set, then look-ups where the row number is easy to get wrong. Tables are
 * reached by name through find_table() or directly through their accessor functions, and
 * option_value() and option_label() translate between label and row number. An inserted, dropped
 * or reordered row shifts these numbers and shows up here.
 */
#include "kv8m_codeplug/dropdowns.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace kv8m;

// Every option table numbers its rows 0, 1, 2, ... in order and has distinct labels,
// so that look-ups either way are unambiguous.
TEST(Dropdowns, EveryTableNumbersRowsInOrderWithDistinctLabels) {
    QSet<QString> names;
    for (const NamedTable& t : all_tables()) {
        EXPECT_FALSE(names.contains(t.name)) << "duplicate " << t.name.toStdString();
        names.insert(t.name);
        // Exactly one of the two pointers is set. The code below relies on this when it
        // dereferences options after ruling out texts.
        ASSERT_NE(t.options == nullptr, t.texts == nullptr) << t.name.toStdString();
        QSet<QString> labels;
        // A plain text list carries no stored numbers, so there is just the distinctness of its
        // labels to check.
        if (t.texts) {
            for (const QString& text : *t.texts) labels.insert(text);
            EXPECT_EQ(labels.size(), t.texts->size()) << t.name.toStdString();
            continue;
        }
        for (qsizetype i = 0; i < t.options->size(); ++i) {
            // The stored number must equal the position, which lets a row number serve as a list
            // index too.
            EXPECT_EQ(t.options->at(i).second, i) << t.name.toStdString();
            labels.insert(t.options->at(i).first);
        }
        EXPECT_EQ(labels.size(), t.options->size()) << t.name.toStdString();
    }
    // Registering or removing a table means changing this count as well.
    EXPECT_EQ(all_tables().size(), 66);
    // Compares addresses: the registry must point at the very list the accessor returns, not at a
    // copy.
    EXPECT_EQ(find_table("DUAL_DISPLAY_VALUES")->options, &DUAL_DISPLAY_VALUES());
    EXPECT_EQ(find_table("NO_SUCH_VALUES"), nullptr);
}

TEST(Dropdowns, RowCountsAndEndLabels) {
    struct Case {
        const char* name;
        qsizetype rows;
        const char* first;
        const char* last;
    };
    const Case cases[] = {
        {"TOT_VALUES", 41, "Off", "9m30s"},
        {"LOCK_TIMER_VALUES", 41, "Off", "9m30s"},
        {"LED_TIMER_VALUES", 31, "Off", "7m"},
        {"MENU_TIMER_VALUES", 31, "Off", "7m"},
        {"POWER_SAVE_START_VALUES", 41, "Off", "9m30s"},
        {"SCRAMBLER_VALUES", 9, "Off", "8"},
        {"BACKLIGHT_BRIGHTNESS_VALUES", 5, "0", "4"},
        {"VFO_STEP_VALUES", 14, "0.25 kHz", "5 MHz"},
        {"SCAN_DWELL_VALUES", 31, "0s", "30s"},
        {"SQUELCH_LEVEL_VALUES", 10, "0", "9"},
        {"LCD_CONTRAST_VALUES", 14, "0", "13"},
        {"REPEATER_DELAY_VALUES", 21, "0 ms", "2000 ms"},
        {"FUNCTION_KEY_VALUES", 46, "None", "Last Call Info"},
        {"DTMF_SEND_DELAY_VALUES", 21, "0ms", "2000ms"},
        {"DTMF_DURATION_VALUES", 38, "30ms", "400ms"},
        {"DTMF_PRESET_VALUES", 16, "DTMF-01", "DTMF-16"},
        {"SCAN_CONTINUE_VALUES", 32, "0", "31"},
        {"SPECTRUM_THRESHOLD_VALUES", 10, "0", "9"},
        {"DETECT_RANGE_VALUES", 13, "18-64 MHz", "> 240 MHz"},
    };
    for (const Case& c : cases) {
        const NamedTable* t = find_table(c.name);
        // ASSERT, because the next lines dereference the table.
        ASSERT_TRUE(t && t->options) << c.name;
        // A wrong size stops the test here, so first() and last() never run on an empty list.
        ASSERT_EQ(t->options->size(), c.rows) << c.name;
        EXPECT_EQ(t->options->first().first, c.first) << c.name;
        EXPECT_EQ(t->options->last().first, c.last) << c.name;
    }
}

TEST(Dropdowns, TablesWithUnusualNumbering) {
    // "On" comes first in this table, so its number is 0 and "Off" is 1.
    EXPECT_EQ(option_value(DUAL_DISPLAY_VALUES(), "On"), 0);
    EXPECT_EQ(option_value(DUAL_DISPLAY_VALUES(), "Off"), 1);
    // The list starts at 30ms, not at zero: in steps of 10 ms, 100ms is row (100 - 30) / 10 = 7
    // and 400ms is row 37.
    EXPECT_EQ(option_value(DTMF_DURATION_VALUES(), "100ms"), 7);
    EXPECT_EQ(option_label(DTMF_DURATION_VALUES(), 37), "400ms");
    // the 620-840 MHz range does not exist, so the rows above it move down by one
    EXPECT_EQ(option_value(DETECT_RANGE_VALUES(), "560-620 MHz"), 8);
    EXPECT_EQ(option_value(DETECT_RANGE_VALUES(), "840-920 MHz"), 9);
    EXPECT_EQ(option_value(DETECT_RANGE_VALUES(), "< 240 MHz"), 11);
    // An unknown label gives nullopt, not a neighbouring row.
    EXPECT_EQ(option_value(DETECT_RANGE_VALUES(), "620-840 MHz"), std::nullopt);
    EXPECT_EQ(option_value(REPEATER_DELAY_VALUES(), "1500 ms"), 15);
    EXPECT_EQ(option_value(LED_TIMER_VALUES(), "7m"), 30);
    EXPECT_EQ(option_label(TAIL_TONE_VALUES(), 2), QString::fromUtf8("120\xC2\xB0 Phase Shift"));
    EXPECT_EQ(option_label(FUNCTION_KEY_VALUES(), 22), "RX AM/FM/SSB SW");
    // One past the last row: a number outside the table has no label.
    EXPECT_EQ(option_label(SCAN_MODE_VALUES(), 3), std::nullopt);
}

TEST(Dropdowns, ToneListBoundaries) {
    const QStringList& tones = CTCSS_DCS_VALUES();
    // 261 is one "None", 50 CTCSS tones (rows 1 to 50), 105 normal DCS codes (51 to 155) and 105
    // inverted ones (156 to 260).
    ASSERT_EQ(tones.size(), 261);
    const std::pair<int, const char*> cases[] = {{0, "None"},   {1, "67.0"},    {13, "100.0"},  {50, "254.1"},
                                                 {51, "D023N"}, {155, "D754N"}, {156, "D023I"}, {260, "D754I"}};
    for (const auto& [i, text] : cases) EXPECT_EQ(tones[i], text) << i;
    // the inverted codes repeat the normal ones in the same order
    for (int i = 0; i < 105; ++i) EXPECT_EQ(tones[51 + i].chopped(1), tones[156 + i].chopped(1));
}
