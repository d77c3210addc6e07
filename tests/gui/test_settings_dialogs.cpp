// The radio settings dialog and the custom firmware settings dialog: what a record
// shows, what "OK" stores and that "Cancel" stores nothing.
#include "gui_fixture.h"

#include "gui/dialogs/settings_dialog.h"
#include "kv8m_codeplug/constants.h"
#include "kv8m_codeplug/parser.h"
#include "kv8m_codeplug/serializer.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <iterator>

using namespace kv8m;

namespace {

// The tests build dialogs on the stack and never show them. They set controls through the form,
// finish with a button click, accept() or reject(), and then inspect the RadioSettings that was
// passed by pointer. That record must therefore outlive the dialog.
class SettingsDialogs : public GuiTest {
protected:
    // The record decoded from an erased configuration block.
    static RadioSettings erased() { return CodeplugParser::parse_settings(QByteArray(SIZE_CFG, char(0xFF))); }

    // Looks a control up by its field name. EXPECT_NE prints that name when the lookup yields
    // null, so a renamed field can be identified in the test output.
    static QComboBox* combo(const SettingsFieldForm& form, const char* field) {
        QComboBox* c = form.combo(QString::fromLatin1(field));
        EXPECT_NE(c, nullptr) << field;
        return c;
    }
    static QSpinBox* spin(const SettingsFieldForm& form, const char* field) {
        QSpinBox* s = form.spin(QString::fromLatin1(field));
        EXPECT_NE(s, nullptr) << field;
        return s;
    }
};

}  // namespace

// Follows one erased record through the dialog: decoded from 0xFF bytes, shown by the controls,
// then written back by OK. Afterwards the record must hold the displayed values, even though no
// control was touched.
TEST_F(SettingsDialogs, RadioDialogShowsAnErasedRecordAndOkStoresWhatItShows) {
    RadioSettings s = erased();
    SettingsDialog d(&s);
    EXPECT_EQ(d.windowTitle(), "Radio Settings");
    EXPECT_TRUE(d.isModal());

    struct Shown {
        const char* field;
        const char* text;
    };
    // Lists are compared by visible text, so this table pins the wording of the entry chosen for
    // an erased field as well as the choice itself.
    const Shown lists[] = {
        {"startup_beep_enable", "Off"},
        {"freq_lock_1_mode", "Unlock"},
        {"freq_lock_4_mode", "Unlock"},
        {"scan_dwell", "0s"},
        {"squelch_level", "0"},
        {"lcd_contrast", "13"},
        {"detection_range", "18-64 MHz"},
        {"relay_delay", "0 ms"},
        {"green_key_long", "None"},
        {"key_9", "None"},
        {"hotkey_0", "None"},
        {"hotkey_9", "None"},
    };
    for (const Shown& l : lists) EXPECT_EQ(combo(d.form, l.field)->currentText(), l.text) << l.field;
    // QSpinBox::text() includes the suffix, so units such as " MHz" and " s" are checked here;
    // value() would return the bare number. Two 0xFF bytes give the 65535 of the tone frequency.
    const Shown spins[] = {
        {"startup_display_line", "255"}, {"freq_lock_1_start", "999 MHz"}, {"freq_lock_3_end", "999 MHz"},
        {"tx_mic_gain", "31"},           {"rx_speaker_volume", "63"},      {"tone_frequency", "65535 Hz"},
        {"call_mic_gain", "24"},         {"group_call_hang_time", "60 s"}, {"private_call_hang_time", "60 s"},
        {"glitch_filter", "255"},
    };
    for (const Shown& sp : spins) EXPECT_EQ(spin(d.form, sp.field)->text(), sp.text) << sp.field;

    d.ok_button->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // The tables above sample the lock ranges; this loop covers all four. With i = 2 the names
    // become freq_lock_2_start, freq_lock_2_end and freq_lock_2_mode, each read from the record
    // through its field descriptor.
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(find_setting_field(QStringLiteral("freq_lock_%1_start").arg(i))->get_number(s), 999);
        EXPECT_EQ(find_setting_field(QStringLiteral("freq_lock_%1_end").arg(i))->get_number(s), 999);
        EXPECT_EQ(find_setting_field(QStringLiteral("freq_lock_%1_mode").arg(i))->get_number(s), 0);
    }
    EXPECT_EQ(s.squelch_level, 0);
    EXPECT_EQ(s.relay_delay, 0);
    EXPECT_EQ(s.startup_beep_enable, 0);
    EXPECT_EQ(s.startup_display_line, 255);
    EXPECT_EQ(s.tone_frequency, 65535);
    EXPECT_EQ(s.call_mic_gain, 24);
    EXPECT_EQ(s.lcd_contrast, 13);
    EXPECT_EQ(s.key_fs1_short, 0);
    EXPECT_EQ(s.hotkey_5, 0);
    // Fields without a control are left alone.
    EXPECT_EQ(s.vfo_a_offset, erased().vfo_a_offset);
    // The expected value comes from a fresh decode of the same erased bytes, because s itself has
    // been written to by OK.
    EXPECT_EQ(s.radio_name, erased().radio_name);
}

// Guards against a silent loss: opening the dialog and pressing OK must not replace a stored value
// with the nearest one a control can display.
TEST_F(SettingsDialogs, RadioDialogKeepsValuesItCannotShowUnlessChanged) {
    RadioSettings s;
    s.scan_return = 2;  // only the custom firmware list has this entry
    // Lies above what the spin box shows: the control stops at 255 and the tool tip carries the
    // real 300. An untouched OK must keep 300, not store 255.
    s.startup_display_line = 300;
    s.key_3 = 5;
    s.freq_lock_2_start = 146;
    SettingsDialog d(&s);
    EXPECT_EQ(combo(d.form, "scan_return")->currentText(), "Other (2)");
    EXPECT_EQ(spin(d.form, "startup_display_line")->value(), 255);
    EXPECT_TRUE(spin(d.form, "startup_display_line")->toolTip().contains("300"));
    // Compares the item's data, which is the stored code, so the check does not depend on where
    // the entry stands in the list.
    EXPECT_EQ(combo(d.form, "key_3")->currentData().toInt(), 5);
    EXPECT_EQ(spin(d.form, "freq_lock_2_start")->value(), 146);
    d.accept();
    EXPECT_EQ(s.scan_return, 2);
    EXPECT_EQ(s.startup_display_line, 300);
    EXPECT_EQ(s.key_3, 5);
    EXPECT_EQ(s.freq_lock_2_start, 146);

    // Changed by the user, they are stored as shown.
    SettingsDialog again(&s);
    // Moves away from the "Other (2)" entry, which counts as an edit, so this time OK replaces the
    // 2 with 0.
    combo(again.form, "scan_return")->setCurrentIndex(0);
    spin(again.form, "startup_display_line")->setValue(12);
    again.accept();
    EXPECT_EQ(s.scan_return, 0);
    EXPECT_EQ(s.startup_display_line, 12);
}

TEST_F(SettingsDialogs, CancelLeavesTheRecordExactlyAsItWas) {
    RadioSettings s = erased();
    s.startup_password = "secret";
    // Copied after the password is set, so the final comparison starts from exactly what the
    // dialogs were given.
    const RadioSettings before = s;
    {
        // The inner scope destroys the dialog before the record is compared, so a write made
        // during destruction would be noticed too. This block cancels through the button, the next
        // one calls reject() directly.
        SettingsDialog d(&s);
        combo(d.form, "scan_mode")->setCurrentIndex(2);
        spin(d.form, "glitch_filter")->setValue(3);
        combo(d.form, "hotkey_4")->setCurrentIndex(7);
        d.cancel_button->click();
        EXPECT_EQ(d.result(), QDialog::Rejected);
    }
    {
        CustomFirmwareDialog d(&s);
        combo(d.form, "fn_key")->setCurrentIndex(1);
        spin(d.form, "vfo_b_offset")->setValue(5000);
        d.reject();
    }
    EXPECT_EQ(s, before);
}

// Without a record pointer the controls start from a default RadioSettings, and save_settings()
// returns the edited result.
TEST_F(SettingsDialogs, DialogsWithoutARecordEditDefaults) {
    SettingsDialog a;
    EXPECT_EQ(spin(a.form, "tx_mic_gain")->value(), RadioSettings{}.tx_mic_gain);
    spin(a.form, "tx_mic_gain")->setValue(9);
    EXPECT_EQ(a.save_settings().tx_mic_gain, 9);
    CustomFirmwareDialog b;
    combo(b.form, "ptt_lock")->setCurrentIndex(1);
    // The stored value is the data attached to the chosen entry, which need not equal its index.
    EXPECT_EQ(b.save_settings().ptt_lock, combo(b.form, "ptt_lock")->itemData(1).toInt());
}

TEST_F(SettingsDialogs, CustomDialogShowsAnErasedRecordAndOkStoresZeros) {
    RadioSettings s = erased();
    CustomFirmwareDialog d(&s);
    EXPECT_EQ(d.windowTitle(), "ZELK Custom Firmware Settings");
    EXPECT_TRUE(d.info_label->text().startsWith("<b>ZELK Settings</b><br/><br/><i>These settings"));
    EXPECT_FALSE(d.info_label->styleSheet().isEmpty());

    // Pairs with texts by position: fields[2], scan_end, must show texts[2], "Continue". The loop
    // bound comes from fields alone, so both arrays have to grow together.
    const char* const fields[] = {"scan_speed_analog", "dmr_scan_speed", "scan_end",        "scan_continue",
                                  "scan_return",       "tx_backlight",   "voltage_display", "zone_channel_display",
                                  "live_sub_tone",     "tot_warning",    "secondary_ptt",   "sub_tone_ptt",
                                  "ptt_lock",          "fn_key",         "callsign_lookup", "spectrum_threshold"};
    const char* const texts[] = {"60 ms", "400 ms", "Continue", "0",   "Original CH", "Always on", "Off", "Off",
                                 "Off",   "Off",    "Off",      "Off", "Off",         "Off",       "Off", "0"};
    for (size_t i = 0; i < std::size(fields); ++i)
        EXPECT_EQ(combo(d.form, fields[i])->currentText(), texts[i]) << fields[i];
    // Four 0xFF bytes read as a signed 32-bit number are -1, and the offset appears as ten times
    // that, -10 Hz.
    EXPECT_EQ(spin(d.form, "vfo_a_offset")->text(), "-10 Hz");
    EXPECT_EQ(spin(d.form, "vfo_b_offset")->value(), -10);

    d.ok_button->click();
    for (const char* f : fields) EXPECT_EQ(find_setting_field(f)->get_number(s), 0) << f;
    EXPECT_EQ(s.vfo_a_offset, -10);
    EXPECT_EQ(s.vfo_b_offset, -10);
    // Checks the way back: the -10 Hz offsets must serialize to 0xFF again, across the eight bytes
    // that start at the first offset.
    const QByteArray block = CodeplugSerializer::serialize_settings(s, QByteArray(SIZE_CFG, char(0xFF)));
    EXPECT_EQ(block.mid(CFG_VFO_A_OFFSET, 8), QByteArray(8, char(0xFF)));
}

TEST_F(SettingsDialogs, ScanReturnIsSharedBetweenTheTwoDialogs) {
    RadioSettings s;
    {
        CustomFirmwareDialog d(&s);
        QComboBox* c = combo(d.form, "scan_return");
        // Selecting by text keeps the test independent of the entry's position; the check below
        // expects it to store 2.
        c->setCurrentIndex(c->findText("Last Call CH"));
        spin(d.form, "vfo_a_offset")->setValue(12345);
        d.accept();
    }
    EXPECT_EQ(s.scan_return, 2);
    EXPECT_EQ(s.vfo_a_offset, 12345);
    {
        CustomFirmwareDialog d(&s);
        EXPECT_EQ(combo(d.form, "scan_return")->currentText(), "Last Call CH");
    }
    // The radio settings dialog's list lacks "Last Call CH": OK with nothing touched
    // keeps it.
    SettingsDialog d(&s);
    EXPECT_EQ(combo(d.form, "scan_return")->currentText(), "Other (2)");
    d.accept();
    EXPECT_EQ(s.scan_return, 2);
}

TEST_F(SettingsDialogs, GroupsAndRowsCarryTheirTexts) {
    // Returns raw group titles in the order findChildren() finds them, so the comparisons below
    // fail on a missing, extra or reordered group.
    auto titles = [](QWidget* w) {
        QStringList out;
        for (QGroupBox* g : w->findChildren<QGroupBox*>()) out << g->title();
        return out;
    };
    SettingsDialog a;
    EXPECT_EQ(titles(&a),
              QStringList({"Startup/Boot Options", "Frequency Lock Ranges", "Scan Options", "Analog Audio Settings",
                           "DMR Audio Settings", "Display Settings", "DMR Operation Settings", "Advanced Features",
                           "Function Keys", "Hotkeys (FN + Key)"}));
    EXPECT_GE(a.minimumWidth(), 600);
    EXPECT_GE(a.minimumHeight(), 500);
    // Every key row has the full function list; the labels name the keys.
    QComboBox* hot = combo(a.form, "hotkey_7");
    EXPECT_EQ(hot->count(), FUNCTION_KEY_VALUES().size());
    // The row label is reachable only through the form layout of the combo box's parent. The cast
    // yields null for another layout type, and the ASSERT then ends the test before it is used.
    auto* hot_form = qobject_cast<QFormLayout*>(hot->parentWidget()->layout());
    ASSERT_NE(hot_form, nullptr);
    EXPECT_EQ(qobject_cast<QLabel*>(hot_form->labelForField(hot))->text(), "FN + 7:");
    QComboBox* key = combo(a.form, "key_0");
    EXPECT_EQ(
        qobject_cast<QLabel*>(qobject_cast<QFormLayout*>(key->parentWidget()->layout())->labelForField(key))->text(),
        "Key 0:");

    CustomFirmwareDialog b;
    // title() returns the text as set, where "&&" stands for one visible ampersand; Qt takes a
    // single "&" as a shortcut marker.
    EXPECT_EQ(titles(&b), QStringList({"Scan Settings", "Display Settings", "Audio && Tone Settings",
                                       "PTT && DTMF Settings", "DMR Settings", "Advanced Settings"}));
    // One end of the range is checked on each offset: 100000000 Hz is 100 MHz in either direction.
    EXPECT_EQ(spin(b.form, "vfo_a_offset")->minimum(), -100000000);
    EXPECT_EQ(spin(b.form, "vfo_b_offset")->maximum(), 100000000);
}
