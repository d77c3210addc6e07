/*
 * Checks that radio settings survive the trip through JSON and that a bad document is refused as a
 * whole. The first test fills the numeric fields from the settings_fields() table, adds texts and
 * extreme values, and compares the settings read back with the original. The second applies
 * partial and faulty objects to settings that already hold values, since settings_from_json
 * updates its target in place.
 */
#include "cli/json_settings.h"

#include "kv8m_codeplug/config_block.h"
#include "kv8m_codeplug/errors.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace kv8m;
using namespace kv8m::cli;

TEST(JsonSettings, EveryFieldRoundTripsByName) {
    RadioSettings s;
    qint64 n = 1;
    for (const SettingField& f : settings_fields())
        if (f.is_number()) {
            // distinct values, each one the block stores as it is
            const qint64 v = n++;
            // Offsets are set in steps of 10, so 7 becomes 70; a field with a decode_max of 5 gets
            // 5 once the counter has passed it.
            f.set_number(s, f.kind == SettingKind::VFO_OFFSET ? v * 10
                            : f.decode_max >= 0               ? std::min<qint64>(v, f.decode_max)
                                                              : v);
        }
    s.vfo_a_offset = -123450;
    // The largest unsigned 32-bit value, too big for a signed 32-bit integer on the way through
    // JSON.
    s.scan_upper = 4294967295LL;
    s.radio_name = QString::fromUtf8("名前");
    s.startup_password = "1234";
    s.dtmf_codes[19] = "#*";
    s.dtmf_names[0] = "Home";

    const QJsonObject o = settings_to_json(s);
    EXPECT_EQ(o.size(), 148);
    EXPECT_EQ(o.value("custom_scan_return").toInteger(), find_setting_field("custom_scan_return")->get_number(s));
    EXPECT_EQ(o.value("vfo_a_offset").toInteger(), -123450);
    EXPECT_EQ(o.value("dtmf_codes").toArray().size(), 20);
    EXPECT_EQ(o.value("dtmf_names").toArray().at(0).toString(), "Home");

    RadioSettings back;
    settings_from_json(o, back);
    EXPECT_EQ(back, s);
}

TEST(JsonSettings, MissingFieldsKeepValuesAndBadTypesChangeNothing) {
    RadioSettings s;
    s.key_beep = 1;
    // A short array replaces only the leading entries; the list keeps its 20.
    settings_from_json(QJsonObject{{"squelch_level", 3}, {"dtmf_codes", QJsonArray{"1", "2"}}}, s);
    EXPECT_EQ(s.squelch_level, 3);
    EXPECT_EQ(s.key_beep, 1);
    EXPECT_EQ(s.dtmf_codes.size(), 20);
    EXPECT_EQ(s.dtmf_codes[1], "2");

    const RadioSettings before = s;
    // Where squelch_level appears, its 1 is valid and differs from the current 3, so a partly
    // applied object would show in the comparison with before.
    const QJsonObject bad[] = {
        {{"squelch_level", 1}, {"key_lock", "2"}},
        {{"key_lock", 1.5}},
        {{"radio_name", 7}},
        {{"dtmf_names", QJsonArray{"a", 1}}},
        {{"squelch_level", 1}, {"unknown", 1}},  // a key no setting has
    };
    for (const QJsonObject& o : bad) {
        EXPECT_THROW(settings_from_json(o, s), Error);
        EXPECT_EQ(s, before);
    }
}
