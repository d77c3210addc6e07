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

using namespace kv8m;

namespace {

class SettingsTab : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        codeplug = std::make_shared<Codeplug>();
        codeplug->settings = RadioSettings{};
        for (int p : {7, 12, 25, 30}) add_channel(p);
        // Zones: 0 "Home" (12, 30, 7), 1 empty, 2 "Work" (25), 3 "Far" (30)
        home = add_zone("Home", {12, 30, 7}, 0);
        add_zone("", {}, 1);
        work = add_zone("Work", {25}, 2);
        far = add_zone("Far", {30}, 3);
        tab = std::make_unique<SettingsWidget>();
        modified = std::make_unique<QSignalSpy>(tab.get(), &SettingsWidget::modified);
    }

    ChannelPtr add_channel(int position) {
        Channel c;
        c.position = position;
        c.name = QStringLiteral("P%1").arg(position);
        c.rx_freq = 14550000;
        c.tx_freq = 14550000;
        return codeplug->add_channel(std::move(c));
    }
    ZonePtr add_zone(const QString& name, std::initializer_list<int> positions, int index) {
        Zone z;
        z.name = name;
        z.index = index;
        for (int p : positions) z.add_channel(codeplug->get_channel_by_position(p)->uuid);
        return codeplug->add_zone(std::move(z));
    }
    RadioSettings& settings() { return *codeplug->settings; }
    void load() {
        tab->load_codeplug(codeplug);
        tab->load_settings(settings());
    }
    static QStringList texts(const QComboBox* combo) {
        QStringList out;
        for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
        return out;
    }
    static void choose(QComboBox* combo, const QString& text) {
        const int i = combo->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        combo->setCurrentIndex(i);
    }
    SettingsWidget::Band& band(int b) { return tab->bands[size_t(b)]; }

    CodeplugPtr codeplug;
    ZonePtr home, work, far;
    std::unique_ptr<SettingsWidget> tab;
    std::unique_ptr<QSignalSpy> modified;
};

}  // namespace

TEST_F(SettingsTab, StartsDisabledAndEmptyUntilARecordIsShown) {
    EXPECT_EQ(tab->title_label->text(), "<h2>Radio Settings</h2>");
    EXPECT_EQ(tab->advanced_button->text(), " Edit Advanced Settings...");
    EXPECT_EQ(tab->custom_firmware_button->text(), " ZELK Settings...");
    EXPECT_EQ(tab->advanced_button->toolTip(),
              "Open full settings dialog for Function Keys, Frequency Lock Ranges, Radio Clock, and Scan settings");
    EXPECT_EQ(tab->custom_firmware_button->toolTip(), "Open ZELK settings (only applies if using custom firmware)");
    // Bold by their font, not by a style sheet: they keep following the theme's palette.
    for (QPushButton* b : {tab->advanced_button, tab->custom_firmware_button}) {
        EXPECT_TRUE(b->font().bold());
        EXPECT_TRUE(b->styleSheet().isEmpty());
    }
    QStringList titles;
    for (QGroupBox* g : tab->findChildren<QGroupBox*>()) titles << g->title();
    titles.sort();
    EXPECT_EQ(titles, QStringList({"Audio && User Interface", "Band A", "Band B", "Display Settings", "Identity",
                                   "Operation Settings", "Power Management"}));
    for (QWidget* w : std::initializer_list<QWidget*>{tab->advanced_button, tab->custom_firmware_button,
                                                      tab->radio_name_edit, tab->radio_id_spin, tab->password_check,
                                                      tab->password_edit, tab->show_password_button,
                                                      tab->form.combo("key_beep"), tab->form.spin("power_save_mode"),
                                                      band(0).mode_combo, band(1).channel_combo})
        EXPECT_FALSE(w->isEnabled()) << w->metaObject()->className();
    EXPECT_EQ(band(0).zone_combo->count(), 0);
    EXPECT_EQ(band(0).channel_combo->count(), 0);
    EXPECT_FALSE(band(0).zone_combo->isHidden());

    // The buttons do nothing without a record, and no control stores anywhere.
    tab->open_advanced_settings();
    tab->open_custom_firmware_settings();
    tab->on_settings_changed();
    EXPECT_EQ(modified->count(), 0);

    load();
    EXPECT_TRUE(tab->advanced_button->isEnabled());
    EXPECT_TRUE(tab->form.combo("vfo_step")->isEnabled());
    EXPECT_FALSE(tab->password_edit->isEnabled());  // follows the check box
    tab->load_settings(nullptr);
    EXPECT_FALSE(tab->advanced_button->isEnabled());
    EXPECT_FALSE(tab->radio_name_edit->isEnabled());
    EXPECT_EQ(modified->count(), 0);
}

TEST_F(SettingsTab, ShowsTheRecordWithoutStoringAndStoresEveryChange) {
    settings().radio_name = "Base";
    settings().radio_id = 0;
    settings().key_beep = 7;  // matches no item
    settings().key_lock = 1;
    settings().vfo_step = 3;
    settings().power_save_mode = 300 % 256;
    tab->form.combo("key_beep")->setCurrentIndex(1);  // what the list showed before
    load();
    EXPECT_EQ(modified->count(), 0);
    EXPECT_EQ(tab->radio_name_edit->text(), "Base");
    EXPECT_EQ(tab->radio_id_spin->value(), 1);
    EXPECT_EQ(settings().radio_id, 0);
    // A value the list lacks gets an item of its own instead of the item shown before.
    EXPECT_EQ(tab->form.combo("key_beep")->currentText(), "Other (7)");
    EXPECT_EQ(tab->form.combo("key_lock")->currentText(), "Auto");
    EXPECT_EQ(tab->form.combo("vfo_step")->currentData().toInt(), 3);
    EXPECT_EQ(settings().key_beep, 7);

    // Any change stores every control: the shown items' values and the shown ID.
    tab->startup_message_edit->setText("Hello");
    EXPECT_EQ(modified->count(), 1);
    EXPECT_EQ(settings().startup_message, "Hello");
    EXPECT_EQ(settings().key_beep, 7);
    EXPECT_EQ(settings().radio_id, 1);

    choose(tab->form.combo("display_mode_b"), "Channel Name");
    EXPECT_EQ(settings().display_mode_b, 2);
    tab->form.spin("power_save_mode")->setValue(9);
    EXPECT_EQ(settings().power_save_mode, 9);
    tab->radio_id_spin->setValue(3101234);
    EXPECT_EQ(settings().radio_id, 3101234);
    EXPECT_EQ(modified->count(), 4);
}

TEST_F(SettingsTab, PasswordRowFollowsTheCheckBox) {
    settings().password_enable = 1;
    settings().startup_password = "1234";
    load();
    EXPECT_TRUE(tab->password_check->isChecked());
    EXPECT_EQ(tab->password_edit->text(), "1234");
    EXPECT_EQ(tab->password_edit->echoMode(), QLineEdit::Password);
    EXPECT_EQ(tab->password_edit->placeholderText(), "Enter password (max 16 characters)");
    EXPECT_EQ(tab->password_edit->maxLength(), 16);
    EXPECT_TRUE(tab->show_password_button->isEnabled());

    tab->show_password_button->click();
    EXPECT_EQ(tab->password_edit->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(tab->show_password_button->text(), "Hide");
    tab->show_password_button->click();
    EXPECT_EQ(tab->password_edit->echoMode(), QLineEdit::Password);
    EXPECT_EQ(tab->show_password_button->text(), "Show");

    tab->password_edit->setText("98765");
    EXPECT_EQ(settings().startup_password, "98765");

    tab->password_check->click();  // off: field cleared, record cleared
    EXPECT_EQ(tab->password_edit->text(), "");
    EXPECT_FALSE(tab->password_edit->isEnabled());
    EXPECT_FALSE(tab->show_password_button->isEnabled());
    EXPECT_EQ(settings().password_enable, 0);
    EXPECT_EQ(settings().startup_password, "");

    tab->password_check->click();  // on again: starts empty
    EXPECT_EQ(tab->password_edit->text(), "");
    EXPECT_EQ(settings().password_enable, 1);
    EXPECT_TRUE(tab->password_edit->isEnabled());

    // Showing a record resets the "Show" button; an unchecked record shows no password.
    tab->show_password_button->click();
    settings().password_enable = 0;
    settings().startup_password = "stale";
    tab->load_settings(settings());
    EXPECT_FALSE(tab->show_password_button->isChecked());
    EXPECT_EQ(tab->show_password_button->text(), "Show");
    EXPECT_EQ(tab->password_edit->echoMode(), QLineEdit::Password);
    EXPECT_EQ(tab->password_edit->text(), "");
}

TEST_F(SettingsTab, ListsZonesAndChannelsOfTheCodeplug) {
    load();
    EXPECT_EQ(texts(band(0).zone_combo), QStringList({"0 - Home", "2 - Work", "3 - Far"}));
    EXPECT_EQ(band(1).zone_combo->itemData(1).toString(), work->uuid);
    settings().work_mode_b = SettingsWidget::MODE_CHANNEL;
    tab->load_settings(settings());
    EXPECT_EQ(texts(band(1).channel_combo), QStringList({"7 - P7", "12 - P12", "25 - P25", "30 - P30"}));
    EXPECT_EQ(band(1).channel_combo->itemData(2).toInt(), 24);

    // Visibility follows the mode.
    EXPECT_TRUE(band(0).zone_combo->isHidden());   // VFO
    EXPECT_TRUE(band(0).channel_combo->isHidden());
    EXPECT_TRUE(band(1).zone_label->isHidden());   // channel
    EXPECT_FALSE(band(1).channel_label->isHidden());

    // Channel mode: choosing position 25 stores slot 24.
    choose(band(1).channel_combo, "25 - P25");
    EXPECT_EQ(settings().channel_b, 24);

    // Selecting the third listed zone, behind an empty one, stores its place 3.
    choose(band(0).mode_combo, "Zone");
    EXPECT_FALSE(band(0).zone_combo->isHidden());
    choose(band(0).zone_combo, "3 - Far");
    EXPECT_EQ(settings().zone_a, 3);
    EXPECT_EQ(texts(band(0).channel_combo), QStringList({"30 - P30"}));

    // A new channel shows up after the refresh; the selection is kept.
    add_channel(3);
    tab->refresh_channel_combos();
    EXPECT_EQ(texts(band(1).channel_combo).first(), "3 - P3");
    EXPECT_EQ(band(1).channel_combo->currentText(), "25 - P25");
    EXPECT_EQ(modified->count(), 3);  // refreshes store nothing
}

TEST_F(SettingsTab, ZoneModeShowsAndStoresTheZonesCurrentChannel) {
    home->cur_ch = {1, 0};
    settings().work_mode_a = SettingsWidget::MODE_ZONE;
    settings().zone_a = 0;
    settings().channel_a = 17;
    // A zone entry whose channel is gone is skipped but counted.
    far->channels.prepend(QStringLiteral("missing-uuid"));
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
    EXPECT_EQ(band(1).channel_combo->itemData(0).toInt(), 1);
    EXPECT_EQ(band(1).channel_combo->currentIndex(), 0);

    choose(band(0).channel_combo, "7 - P7");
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
    std::rotate(zones.begin(), zones.begin() + 2, zones.begin() + 3);
    tab->refresh_zone_combos();
    EXPECT_EQ(band(0).zone_combo->currentText(), "0 - Work");
    EXPECT_EQ(texts(band(0).channel_combo), QStringList({"25 - P25"}));
    EXPECT_EQ(settings().zone_a, 0);
    EXPECT_EQ(modified->count(), 1);

    // Deleting it leaves the list on its first item, which the record then holds.
    zones.erase(zones.begin());
    tab->refresh_zone_combos();
    EXPECT_EQ(band(0).zone_combo->currentIndex(), 0);
    EXPECT_EQ(band(0).zone_combo->currentText(), "0 - Home");
    EXPECT_EQ(texts(band(0).channel_combo), QStringList({"12 - P12", "30 - P30", "7 - P7"}));
    EXPECT_EQ(settings().zone_a, 0);
    EXPECT_EQ(codeplug->zones[0], home);
}

TEST_F(SettingsTab, DialogsMarkTheCodeplugModifiedOnlyWhenAccepted) {
    load();
    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept ? "accepted" : "cancelled");
        modified->clear();
        prompter.answer_dialog([accept](QDialog& dialog) {
            auto& d = static_cast<SettingsDialog&>(dialog);
            d.form.combo("scan_mode")->setCurrentIndex(1);
            accept ? d.ok_button->click() : d.cancel_button->click();
            return d.result();
        });
        tab->advanced_button->click();
        EXPECT_EQ(modified->count(), accept ? 1 : 0);
        EXPECT_EQ(settings().scan_mode, accept ? 1 : 0);
    }
    // Accepting unchanged still marks the codeplug modified.
    modified->clear();
    prompter.answer_dialog([](QDialog& d) {
        d.accept();
        return d.result();
    });
    tab->custom_firmware_button->click();
    EXPECT_EQ(modified->count(), 1);
    prompter.answer_dialog([](QDialog& d) {
        d.close();
        return d.result();
    });
    tab->custom_firmware_button->click();
    EXPECT_EQ(modified->count(), 1);
}
