// The Settings tab: showing a record, storing every change at once, the password
// row, the start position of each band and the two dialog buttons.
#include "gui_fixture.h"

#include "gui/tabs/settings_widget.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <string>

using namespace kv8m;

namespace {

// Runs a settings tab on a small codeplug built in memory and checks both directions: what the
// controls show for a record, and what a change in them writes back. A test edits the record or
// the zones directly, calls load(), works the controls and then reads the same record again. The
// codeplug is shared with the tab, so its writes can be read here at once. The signal spy is
// attached before anything is loaded and adds up until a test clears it, so each expected count
// covers every store since then.
class SettingsTab : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        codeplug = std::make_shared<Codeplug>();
        codeplug->settings = RadioSettings{};
        // The channels must exist before the zones, because add_zone looks each one up by position
        // to get its uuid.
        for (int p : {7, 12, 25, 30}) add_channel(p);
        // Zones: 0 "Home" (12, 30, 7), 1 empty, 2 "Work" (25), 3 "Far" (30)
        home = add_zone("Home", {12, 30, 7}, 0);
        // This zone has no channels. It takes place 1, so a zone's place in the codeplug and its
        // row in a list that leaves empty zones out differ from here on: "Work" is place 2 but row
        // 1.
        add_zone("", {}, 1);
        work = add_zone("Work", {25}, 2);
        far = add_zone("Far", {30}, 3);
        tab = std::make_unique<SettingsWidget>();
        modified = std::make_unique<QSignalSpy>(tab.get(), &SettingsWidget::modified);
        title_label = ui<QLabel>(*tab, "title_label");
        advanced_button = ui<QPushButton>(*tab, "advanced_button");
        custom_firmware_button = ui<QPushButton>(*tab, "custom_firmware_button");
        radio_name_edit = ui<QLineEdit>(*tab, "radio_name_edit");
        radio_id_spin = ui<QSpinBox>(*tab, "radio_id_spin");
        startup_message_edit = ui<QLineEdit>(*tab, "startup_message_edit");
        password_check = ui<QCheckBox>(*tab, "password_check");
        password_edit = ui<QLineEdit>(*tab, "password_edit");
        show_password_button = ui<QPushButton>(*tab, "show_password_button");
    }

    ChannelPtr add_channel(int position) {
        Channel c;
        c.position = position;
        c.name = QStringLiteral("P%1").arg(position);
        c.rx_freq = 14550000;
        c.tx_freq = 14550000;
        return codeplug->add_channel(std::move(c));
    }
    // Positions are given in member order, not sorted: {12, 30, 7} makes channel 30 the zone's
    // entry 1. Each position must already have a channel, since the lookup result is dereferenced
    // unchecked.
    ZonePtr add_zone(const QString& name, std::initializer_list<int> positions, int index) {
        Zone z;
        z.name = name;
        z.index = index;
        for (int p : positions) z.add_channel(codeplug->get_channel_by_position(p)->uuid);
        return codeplug->add_zone(std::move(z));
    }
    // Refers to the record inside the codeplug, not a copy, so a test sets up what the tab will
    // show and later reads what the tab stored through the same call. SetUp has to fill the record
    // first.
    RadioSettings& settings() { return *codeplug->settings; }
    // Shows the codeplug first and then its record. Tests set the record's values before calling
    // this, or call load_settings again after changing them.
    void load() {
        tab->load_codeplug(codeplug);
        tab->load_settings(settings());
    }
    static QStringList texts(const QComboBox* combo) {
        QStringList out;
        for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
        return out;
    }
    // Selects by the shown text, as a user would. Qt signals a changed index only if the index
    // really changes, so choosing the item already shown stores nothing. A missing text fails the
    // test but returns from this helper alone; the test goes on.
    static void choose(QComboBox* combo, const QString& text) {
        const int i = combo->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        combo->setCurrentIndex(i);
    }
    // The start position controls of band 0 (A) or 1 (B).
    struct Band {
        QComboBox* mode_combo;
        QLabel* zone_label;
        QComboBox* zone_combo;
        QLabel* channel_label;
        QComboBox* channel_combo;
    };
    // Looks the five controls up by object name on each call, so the result holds plain pointers
    // owned by the tab. Band 0 gives names such as "band_a_zone_combo", any other number gives
    // "band_b_" names.
    Band band(int b) const {
        const std::string prefix = b == 0 ? "band_a_" : "band_b_";
        auto named = [&](const char* name) { return prefix + name; };
        return {ui<QComboBox>(*tab, named("mode_combo").c_str()), ui<QLabel>(*tab, named("zone_label").c_str()),
                ui<QComboBox>(*tab, named("zone_combo").c_str()), ui<QLabel>(*tab, named("channel_label").c_str()),
                ui<QComboBox>(*tab, named("channel_combo").c_str())};
    }

    CodeplugPtr codeplug;
    // Kept to compare identity and to edit the zones behind the tab's back; the empty zone has no
    // handle.
    ZonePtr home, work, far;
    std::unique_ptr<SettingsWidget> tab;
    std::unique_ptr<QSignalSpy> modified;
    // The controls the tests work by hand.
    QLabel* title_label = nullptr;
    QPushButton* advanced_button = nullptr;
    QPushButton* custom_firmware_button = nullptr;
    QLineEdit* radio_name_edit = nullptr;
    QSpinBox* radio_id_spin = nullptr;
    QLineEdit* startup_message_edit = nullptr;
    QCheckBox* password_check = nullptr;
    QLineEdit* password_edit = nullptr;
    QPushButton* show_password_button = nullptr;
};

}  // namespace

TEST_F(SettingsTab, StartsDisabledAndEmptyUntilARecordIsShown) {
    EXPECT_EQ(title_label->text(), "<h2>Radio Settings</h2>");
    EXPECT_EQ(advanced_button->text(), " Edit Advanced Settings...");
    EXPECT_EQ(custom_firmware_button->text(), " ZELK Settings...");
    EXPECT_EQ(advanced_button->toolTip(),
              "Open full settings dialog for Function Keys, Frequency Lock Ranges, Radio Clock, and Scan settings");
    EXPECT_EQ(custom_firmware_button->toolTip(), "Open ZELK settings (only applies if using custom firmware)");
    // Bold by their font, not by a style sheet: they keep following the theme's palette.
    for (QPushButton* b : {advanced_button, custom_firmware_button}) {
        EXPECT_TRUE(b->font().bold());
        EXPECT_TRUE(b->styleSheet().isEmpty());
    }
    // Sorted before comparing, so the check does not depend on the order in which the group boxes
    // are created. The doubled ampersand is how Qt writes a literal one in a title.
    QStringList titles;
    for (QGroupBox* g : tab->findChildren<QGroupBox*>()) titles << g->title();
    titles.sort();
    EXPECT_EQ(titles, QStringList({"Audio && User Interface", "Band A", "Band B", "Display Settings", "Identity",
                                   "Operation Settings", "Power Management"}));
    // The list type is spelled out because the controls have different classes and no common type
    // could be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{
             advanced_button, custom_firmware_button, radio_name_edit, radio_id_spin, password_check, password_edit,
             show_password_button, ui<QComboBox>(*tab, "key_beep"), ui<QSpinBox>(*tab, "power_save_mode"),
             band(0).mode_combo, band(1).channel_combo})
        EXPECT_FALSE(w->isEnabled()) << w->metaObject()->className();
    EXPECT_EQ(band(0).zone_combo->count(), 0);
    EXPECT_EQ(band(0).channel_combo->count(), 0);
    // The tab is never shown on screen here, so isVisible() would be false for every control.
    // isHidden() tells whether the control itself was hidden.
    EXPECT_FALSE(band(0).zone_combo->isHidden());

    // The buttons do nothing without a record, and no control stores anywhere.
    tab->open_advanced_settings();
    tab->open_custom_firmware_settings();
    tab->on_settings_changed();
    EXPECT_EQ(modified->count(), 0);

    load();
    EXPECT_TRUE(advanced_button->isEnabled());
    EXPECT_TRUE(ui<QComboBox>(*tab, "vfo_step")->isEnabled());
    EXPECT_FALSE(password_edit->isEnabled());  // follows the check box
    // Taking the record away must disable the controls again, and neither showing nor removing a
    // record counts as a change.
    tab->load_settings(nullptr);
    EXPECT_FALSE(advanced_button->isEnabled());
    EXPECT_FALSE(radio_name_edit->isEnabled());
    EXPECT_EQ(modified->count(), 0);
}

TEST_F(SettingsTab, ShowsTheRecordWithoutStoringAndStoresEveryChange) {
    settings().radio_name = "Base";
    settings().radio_id = 0;
    settings().key_beep = 7;  // matches no item
    settings().key_lock = 1;
    settings().vfo_step = 3;
    // 300 % 256 is 44, so setting the spin box to 9 further down is a real change that gets
    // stored.
    settings().power_save_mode = 300 % 256;
    ui<QComboBox>(*tab, "key_beep")->setCurrentIndex(1);  // what the list showed before
    load();
    EXPECT_EQ(modified->count(), 0);
    EXPECT_EQ(radio_name_edit->text(), "Base");
    // The stored 0 is shown as 1, yet the record keeps its 0 for now: showing a record must not
    // write the adjusted value back.
    EXPECT_EQ(radio_id_spin->value(), 1);
    EXPECT_EQ(settings().radio_id, 0);
    // A value the list lacks gets an item of its own instead of the item shown before.
    EXPECT_EQ(ui<QComboBox>(*tab, "key_beep")->currentText(), "Other (7)");
    EXPECT_EQ(ui<QComboBox>(*tab, "key_lock")->currentText(), "Auto");
    // Compares the item's data rather than its row, because the data is the value that belongs in
    // the record.
    EXPECT_EQ(ui<QComboBox>(*tab, "vfo_step")->currentData().toInt(), 3);
    EXPECT_EQ(settings().key_beep, 7);

    // Any change stores every control: the shown items' values and the shown ID.
    startup_message_edit->setText("Hello");
    EXPECT_EQ(modified->count(), 1);
    EXPECT_EQ(settings().startup_message, "Hello");
    // The 7 survives a store because the extra "Other (7)" item carries it; falling back to a
    // listed item would have overwritten it here.
    EXPECT_EQ(settings().key_beep, 7);
    // The 0 becomes 1 although the ID was not touched, since the store takes the number the spin
    // box shows.
    EXPECT_EQ(settings().radio_id, 1);

    choose(ui<QComboBox>(*tab, "display_mode_b"), "Channel Name");
    EXPECT_EQ(settings().display_mode_b, 2);
    ui<QSpinBox>(*tab, "power_save_mode")->setValue(9);
    EXPECT_EQ(settings().power_save_mode, 9);
    radio_id_spin->setValue(3101234);
    EXPECT_EQ(settings().radio_id, 3101234);
    // One signal for each of the four changes: startup message, display mode, power save and radio
    // ID. Loading added none.
    EXPECT_EQ(modified->count(), 4);
}

TEST_F(SettingsTab, PasswordRowFollowsTheCheckBox) {
    settings().password_enable = 1;
    settings().startup_password = "1234";
    load();
    // Reads the row as loaded with the password on: box ticked, text filled in but masked, and the
    // "Show" button usable.
    EXPECT_TRUE(password_check->isChecked());
    EXPECT_EQ(password_edit->text(), "1234");
    EXPECT_EQ(password_edit->echoMode(), QLineEdit::Password);
    EXPECT_EQ(password_edit->placeholderText(), "Enter password (max 16 characters)");
    EXPECT_EQ(password_edit->maxLength(), 16);
    EXPECT_TRUE(show_password_button->isEnabled());

    // The button is a toggle: the first click reveals the text, the second masks it again. Its
    // label names what the next click will do.
    show_password_button->click();
    EXPECT_EQ(password_edit->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(show_password_button->text(), "Hide");
    show_password_button->click();
    EXPECT_EQ(password_edit->echoMode(), QLineEdit::Password);
    EXPECT_EQ(show_password_button->text(), "Show");

    password_edit->setText("98765");
    EXPECT_EQ(settings().startup_password, "98765");

    password_check->click();  // off: field cleared, record cleared
    EXPECT_EQ(password_edit->text(), "");
    EXPECT_FALSE(password_edit->isEnabled());
    EXPECT_FALSE(show_password_button->isEnabled());
    // Switching off clears the password in the record as well as the flag, so the old text cannot
    // come back when the box is ticked again.
    EXPECT_EQ(settings().password_enable, 0);
    EXPECT_EQ(settings().startup_password, "");

    password_check->click();  // on again: starts empty
    EXPECT_EQ(password_edit->text(), "");
    EXPECT_EQ(settings().password_enable, 1);
    EXPECT_TRUE(password_edit->isEnabled());

    // Showing a record resets the "Show" button; an unchecked record shows no password.
    show_password_button->click();
    settings().password_enable = 0;
    settings().startup_password = "stale";
    // Before this load the button is pressed and the text is readable. Showing a record must undo
    // that, or the next password would appear unmasked.
    tab->load_settings(settings());
    EXPECT_FALSE(show_password_button->isChecked());
    EXPECT_EQ(show_password_button->text(), "Show");
    EXPECT_EQ(password_edit->echoMode(), QLineEdit::Password);
    EXPECT_EQ(password_edit->text(), "");
}

TEST_F(SettingsTab, ListsZonesAndChannelsOfTheCodeplug) {
    load();
    // The empty zone at place 1 is left out, but the numbers are still places in the codeplug, so
    // they jump from 0 to 2.
    EXPECT_EQ(texts(band(0).zone_combo), QStringList({"0 - Home", "2 - Work", "3 - Far"}));
    // Row 1 is "Work". The item carries the uuid, which stays valid when zones move, unlike the
    // number in its text.
    EXPECT_EQ(band(1).zone_combo->itemData(1).toString(), work->uuid);
    settings().work_mode_b = SettingsWidget::MODE_CHANNEL;
    tab->load_settings(settings());
    // Channel mode lists the whole codeplug by position, whereas zone mode keeps the zone's own
    // member order.
    EXPECT_EQ(texts(band(1).channel_combo), QStringList({"7 - P7", "12 - P12", "25 - P25", "30 - P30"}));
    // Items carry a slot counted from 0 while the text shows the position counted from 1, so
    // position 25 is slot 24.
    EXPECT_EQ(band(1).channel_combo->itemData(2).toInt(), 24);

    // Visibility follows the mode.
    EXPECT_TRUE(band(0).zone_combo->isHidden());  // VFO
    EXPECT_TRUE(band(0).channel_combo->isHidden());
    EXPECT_TRUE(band(1).zone_label->isHidden());  // channel
    EXPECT_FALSE(band(1).channel_label->isHidden());

    // Channel mode: choosing position 25 stores slot 24.
    choose(band(1).channel_combo, "25 - P25");
    EXPECT_EQ(settings().channel_b, 24);

    // Selecting the third listed zone, behind an empty one, stores its place 3.
    choose(band(0).mode_combo, "Zone");
    EXPECT_FALSE(band(0).zone_combo->isHidden());
    choose(band(0).zone_combo, "3 - Far");
    // The zone stands in row 2 of the list; storing the row instead of the place would have given
    // 2, which is "Work".
    EXPECT_EQ(settings().zone_a, 3);
    EXPECT_EQ(texts(band(0).channel_combo), QStringList({"30 - P30"}));

    // A new channel shows up after the refresh; the selection is kept.
    add_channel(3);
    // The codeplug was changed directly, so the tab has to be told. The new channel goes in at the
    // top and moves "25 - P25" down a row, which shows that the selection is not kept by row.
    tab->refresh_channel_combos();
    EXPECT_EQ(texts(band(1).channel_combo).first(), "3 - P3");
    EXPECT_EQ(band(1).channel_combo->currentText(), "25 - P25");
    // The three are band B's channel, band A's mode and band A's zone.
    EXPECT_EQ(modified->count(), 3);  // refreshes store nothing
}

TEST_F(SettingsTab, ZoneModeShowsAndStoresTheZonesCurrentChannel) {
    // One entry number per band, band A first. For A the 1 means the second member of "Home",
    // channel 30.
    home->cur_ch = {1, 0};
    settings().work_mode_a = SettingsWidget::MODE_ZONE;
    settings().zone_a = 0;
    // A marker value: in zone mode the band's channel lives in the zone, so this 17 has to come
    // through the test unchanged.
    settings().channel_a = 17;
    // A zone entry whose channel is gone is skipped but counted.
    far->channels.prepend(QStringLiteral("missing-uuid"));
    // With the unknown uuid now in front, channel 30 is entry 1 of this zone, and band B points at
    // it.
    far->cur_ch = {0, 1};
    settings().work_mode_b = SettingsWidget::MODE_ZONE;
    settings().zone_b = 3;
    load();
    EXPECT_EQ(modified->count(), 0);
    EXPECT_EQ(band(0).zone_combo->currentText(), "0 - Home");
    EXPECT_EQ(texts(band(0).channel_combo), QStringList({"12 - P12", "30 - P30", "7 - P7"}));
    EXPECT_EQ(band(0).channel_combo->currentText(), "30 - P30");
    EXPECT_EQ(band(1).zone_combo->currentText(), "3 - Far");
    EXPECT_EQ(texts(band(1).channel_combo), QStringList({"30 - P30"}));
    // The item is in row 0 but carries entry 1, its place among the zone's members with the
    // missing one counted. Using the row would point the band at the missing channel.
    EXPECT_EQ(band(1).channel_combo->itemData(0).toInt(), 1);
    EXPECT_EQ(band(1).channel_combo->currentIndex(), 0);

    choose(band(0).channel_combo, "7 - P7");
    // Channel 7 is the third member of "Home", so band A's entry becomes 2. The zone holds the
    // choice, and the record's channel and zone stay as they were.
    EXPECT_EQ(home->cur_ch[0], 2);
    EXPECT_EQ(settings().channel_a, 17);
    EXPECT_EQ(settings().zone_a, 0);
    EXPECT_EQ(modified->count(), 1);
}

TEST_F(SettingsTab, ZoneRefreshKeepsTheSelectionByUuid) {
    settings().work_mode_a = SettingsWidget::MODE_ZONE;
    settings().zone_a = 2;
    load();
    EXPECT_EQ(band(0).zone_combo->currentText(), "2 - Work");

    // Moving "Work" to the front keeps it selected under its new place, and the
    // record follows: it stores what the band shows.
    auto& zones = codeplug->zones;
    // Brings the element at place 2 to the front and shifts the two before it back: Home, empty,
    // Work, Far becomes Work, Home, empty, Far.
    std::rotate(zones.begin(), zones.begin() + 2, zones.begin() + 3);
    tab->refresh_zone_combos();
    EXPECT_EQ(band(0).zone_combo->currentText(), "0 - Work");
    EXPECT_EQ(texts(band(0).channel_combo), QStringList({"25 - P25"}));
    EXPECT_EQ(settings().zone_a, 0);
    // The refresh itself stored once, because the selected zone's place went from 2 to 0. Without
    // that store the record would still say 2, now the empty zone.
    EXPECT_EQ(modified->count(), 1);

    // Deleting it leaves the list on its first item, which the record then holds.
    zones.erase(zones.begin());
    // The selected uuid is gone from the codeplug, so there is nothing left to keep and the first
    // remaining zone takes over, its channels included.
    tab->refresh_zone_combos();
    EXPECT_EQ(band(0).zone_combo->currentIndex(), 0);
    EXPECT_EQ(band(0).zone_combo->currentText(), "0 - Home");
    EXPECT_EQ(texts(band(0).channel_combo), QStringList({"12 - P12", "30 - P30", "7 - P7"}));
    EXPECT_EQ(settings().zone_a, 0);
    EXPECT_EQ(codeplug->zones[0], home);
}

TEST_F(SettingsTab, DialogsMarkTheCodeplugModifiedOnlyWhenAccepted) {
    load();
    // Cancelling comes first, so the accepted pass still starts from scan mode 0 and its change to
    // 1 is a real one.
    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept ? "accepted" : "cancelled");
        modified->clear();
        // The answer is queued before the click that opens the dialog. The function then runs on
        // the open dialog in the user's place.
        prompter.answer_dialog([accept](QDialog& dialog) {
            // The cast is unchecked, so this answer fits just the button that opens a
            // SettingsDialog.
            auto& d = static_cast<SettingsDialog&>(dialog);
            d.form.combo("scan_mode")->setCurrentIndex(1);
            // Both ways go through the dialog's own buttons, so the result returned below is the
            // one they set.
            accept ? d.ok_button->click() : d.cancel_button->click();
            return d.result();
        });
        advanced_button->click();
        EXPECT_EQ(modified->count(), accept ? 1 : 0);
        EXPECT_EQ(settings().scan_mode, accept ? 1 : 0);
    }
    // Accepting unchanged still marks the codeplug modified.
    modified->clear();
    prompter.answer_dialog([](QDialog& d) {
        d.accept();
        return d.result();
    });
    custom_firmware_button->click();
    EXPECT_EQ(modified->count(), 1);
    // Closing the dialog without accepting it counts as cancelling. The spy is not cleared in
    // between, so the count staying at 1 shows that nothing was added.
    prompter.answer_dialog([](QDialog& d) {
        d.close();
        return d.result();
    });
    custom_firmware_button->click();
    EXPECT_EQ(modified->count(), 1);
}
