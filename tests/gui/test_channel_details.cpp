// Channel details panel: loading, writing, the repeater shift, mode groups,
// reference lists and the main window's use of the tab.
#include "channel_fixture.h"

#include "gui/main_window.h"
#include "gui/dialogs/options_dialog.h"
#include "gui/preferences.h"
#include "kv8m_codeplug/demo_codeplug.h"
#include "kv8m_codeplug/record_fields.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>

using namespace kv8m;
using kv8m::testing::ChannelTabTest;
using F = ChannelDetailsPanel::Field;

namespace {

// Sets the repeater shift preferences for one test and removes them afterwards.
class ShiftPreferences {
public:
    // Frequencies in the records are counted in steps of 10 Hz, so one MHz is 100000. The default
    // shift of 0.6 MHz therefore adds 60000, and the 5.0 MHz one adds 500000.
    ShiftPreferences(bool enabled, double vhf = 0.6, double uhf = 5.0) {
        Preferences p;
        p.setValue(OptionsDialog::KEY_AUTO_SHIFT_ENABLED, enabled);
        p.setValue(OptionsDialog::KEY_VHF_SHIFT, vhf);
        p.setValue(OptionsDialog::KEY_UHF_SHIFT, uhf);
    }
    // The keys are removed, not set back to earlier values, so a later test finds them unset.
    // Being a destructor, this also runs when an ASSERT leaves the test early.
    ~ShiftPreferences() {
        Preferences p;
        for (const char* key :
             {OptionsDialog::KEY_AUTO_SHIFT_ENABLED, OptionsDialog::KEY_VHF_SHIFT, OptionsDialog::KEY_UHF_SHIFT})
            p.remove(key);
    }
};

}  // namespace

// The steps run on one channel and build on one another. Their order is part of the test, as the
// hand-made TX has to come between two RX changes.
TEST_F(ChannelTabTest, RepeaterShiftFollowsRxUntilTxIsEditedByHand) {
    // The object needs a name. An unnamed temporary would be destroyed at the end of this
    // statement, and the preferences would be gone before the first step.
    const ShiftPreferences shift(true);
    const ChannelPtr channel = add(1, "Rpt", 145.0);
    // This channel gives the last step another row to go to, since leaving the first channel and
    // coming back is what turns the rule on again.
    add(2, "Other", 433.0);
    load();
    select_position(1);

    // One action, with the RX and TX values the record must hold once it has run.
    struct Step {
        const char* what;
        std::function<void()> act;
        qint64 rx;
        qint64 tx;
    };
    // 145.5 MHz is 14550000, and the VHF shift makes TX 14610000. RX at 300.0 is in neither band,
    // so that TX stays. After TX is typed as 147.0, the move to 145.6 has to leave it at 14700000.
    const std::vector<Step> steps = {
        {"RX in the VHF band", [&] { tab->details_panel().set_field_text(F::RX_FREQ, "145.5"); }, 14550000, 14610000},
        {"RX outside both bands leaves TX", [&] { tab->details_panel().set_field_text(F::RX_FREQ, "300.0"); }, 30000000,
         14610000},
        {"TX by hand", [&] { tab->details_panel().set_field_text(F::TX_FREQ, "147.0"); }, 30000000, 14700000},
        {"RX after a hand-made TX", [&] { tab->details_panel().set_field_text(F::RX_FREQ, "145.6"); }, 14560000,
         14700000},
        {"selecting again re-arms the rule",
         [&] {
             // Selecting the channel again loads it afresh, which drops the memory of the typed
             // TX. RX 438.0 then gets the UHF shift: 43800000 + 500000 = 44300000.
             select_position(2);
             select_position(1);
             tab->details_panel().set_field_text(F::RX_FREQ, "438.0");
         },
         43800000, 44300000},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(channel->rx_freq, s.rx);
        EXPECT_EQ(channel->tx_freq, s.tx);
        // The table is filled from the same record, so its TX cell has to follow a shifted TX as
        // well as a typed one.
        EXPECT_EQ(cell(0, ChannelTableWidget::COL_TX_FREQ), ChannelTableWidget::format_mhz(s.tx));
    }
}

TEST_F(ChannelTabTest, RxChangesNeverMoveTxWithTheShiftOff) {
    // Both shift widths are set although the rule is off, so that TX stays put because of the
    // switch and not because a width is missing.
    const ShiftPreferences shift(false, 0.6, 5.0);
    const ChannelPtr channel = add(1, "Rpt", 145.0);
    load();
    select_position(1);
    for (double rx : {145.5, 433.5, 174.0}) {
        tab->details_panel().set_field_text(F::RX_FREQ, QString::number(rx));
        // No TX was given to add, so the channel starts with TX equal to RX. 14500000 is that
        // starting value.
        EXPECT_EQ(channel->tx_freq, 14500000);
    }
}

TEST_F(ChannelTabTest, ModeSwitchKeepsBothGroupsValues) {
    const ChannelPtr channel = add(1, "Mixed", 145.5, 145.1);
    // Analog and digital values are put into the same record before it is loaded. A mode switch
    // that wrote out only the visible group, or reset the hidden one, would lose some of them.
    channel->rx_ctcss = "88.5";
    channel->tx_ctcss = "D023N";
    channel->bandwidth = BANDWIDTH_VALUES().last().second;
    channel->dmr_color_code = 9;
    // The record counts time slots from 0, so 1 here is the slot shown as 2.
    channel->dmr_time_slot = 1;
    channel->power = PowerLevel::LOW;
    channel->scan = ScanMode::REMOVE;
    load();
    select_position(1);
    EXPECT_TRUE(tab->details_panel().section_shown(ChannelDetailsPanel::Section::ANALOG));
    EXPECT_FALSE(tab->details_panel().section_shown(ChannelDetailsPanel::Section::DMR));

    tab->details_panel().set_field_text(F::MODE, "Digital");
    EXPECT_TRUE(channel->is_digital());
    EXPECT_FALSE(tab->details_panel().section_shown(ChannelDetailsPanel::Section::ANALOG));
    EXPECT_TRUE(tab->details_panel().section_shown(ChannelDetailsPanel::Section::DMR));
    EXPECT_EQ(cell(0, ChannelTableWidget::COL_MODE), "Digital");
    // The way back matters too: the analog group was hidden in between, and its controls must
    // still hold what was loaded into them.
    tab->details_panel().set_field_text(F::MODE, "Analog");

    // A reference to the live record, not a copy, so the checks below see the result of both
    // switches.
    const Channel& c = *channel;
    EXPECT_TRUE(c.is_analog());
    EXPECT_EQ(c.name, "Mixed");
    EXPECT_EQ(c.rx_freq, 14550000);
    EXPECT_EQ(c.tx_freq, 14510000);
    EXPECT_EQ(c.power, PowerLevel::LOW);
    EXPECT_EQ(c.scan, ScanMode::REMOVE);
    EXPECT_EQ(c.rx_ctcss, QString("88.5"));
    EXPECT_EQ(c.tx_ctcss, QString("D023N"));
    EXPECT_EQ(c.bandwidth, BANDWIDTH_VALUES().last().second);
    EXPECT_EQ(c.dmr_color_code, 9);
    EXPECT_EQ(c.dmr_time_slot, 1);
    // Two mode changes give two signals. Loading, selecting the row and showing or hiding the
    // groups must not add to the count.
    EXPECT_EQ(modified->count(), 2);
}

// The entries are built from the codeplug's lists in order of index, whatever the order of adding.
// Here the contacts are added as 2, 1 and 0 to make a missing sort visible.
TEST_F(ChannelTabTest, ReferenceListsAndADeletedContact) {
    Contact b;
    b.index = 2;
    b.name = "Bravo";
    b.dmr_id = 91;
    Contact a;
    a.index = 1;
    // A chain of QString::arg calls fills the lowest marker left in the text. If a name is
    // inserted first, a later call could replace the %4 inside it.
    a.name = "Alpha %4";  // a name is shown as it is, whatever it holds
    a.contact_type = ContactType::PRIVATE;
    a.dmr_id = 3100;
    Contact fresh;  // made since the last save: index 0, so first
    fresh.name = "Fresh";
    fresh.contact_type = ContactType::ALL_CALL;
    fresh.dmr_id = 16777215;
    // Bravo is added first and so is the first element of the contact list. The erase further down
    // relies on that.
    const ContactPtr bravo = codeplug->add_contact(b);
    codeplug->add_contact(a);
    codeplug->add_contact(fresh);
    GroupList gl;
    gl.index = 1;
    gl.name = "Local %3";  // so do group list names and key aliases
    // The member "x" belongs to no contact but still counts, which gives "[2 contacts]".
    gl.contacts = {bravo->uuid, "x"};
    codeplug->add_group_list(gl);
    GroupList single;
    single.index = 2;
    single.name = "Single";
    // One member checks the singular form, "[1 contact]".
    single.contacts = {bravo->uuid};
    codeplug->add_group_list(single);
    EncryptionKey key;
    // Keys are shown with their index plus one, so index 0 appears as 1. Contacts and group lists
    // show the index unchanged.
    key.index = 0;
    key.alias = "Club %2";
    key.enc_type = EncryptionType::AES_256;
    key.value = "00";
    codeplug->add_encryption_key(key);

    const ChannelPtr channel = add(1, "DMR", 439.0, 431.0, ChannelMode::DIGITAL);
    channel->contact_uuid = bravo->uuid;
    load();

    EXPECT_EQ(tab->details_panel().field_entries(F::CONTACT),
              QStringList(
                  {"None", "0: Fresh (ALL_CALL) [16777215]", "1: Alpha %4 (PRIVATE) [3100]", "2: Bravo (GROUP) [91]"}));
    EXPECT_EQ(tab->details_panel().field_entries(F::GROUP_LIST),
              QStringList({"None", "1: Local %3 [2 contacts]", "2: Single [1 contact]"}));
    EXPECT_EQ(tab->details_panel().field_entries(F::ENCRYPTION), QStringList({"None", "1: Club %2 (AES-256)"}));

    select_position(1);
    EXPECT_EQ(tab->details_panel().field_text(F::CONTACT), "2: Bravo (GROUP) [91]");

    // The Contacts tab deletes the contact; the window refills and reloads.
    codeplug->contacts.erase(codeplug->contacts.begin());
    // The list is refilled before the channel is reloaded. The reload then looks for the channel's
    // contact among the new entries, finds none and falls back to None.
    tab->populate_contact_dropdown();
    tab->reload_current_channel_details();
    EXPECT_EQ(tab->details_panel().field_text(F::CONTACT), "None");
    tab->details_panel().set_field_text(F::POWER, "Low");
    // After a write of an unrelated field the record must agree with the None on screen, and not
    // go on naming a contact that is gone.
    EXPECT_EQ(channel->contact_uuid, "");
    EXPECT_EQ(channel->power, PowerLevel::LOW);
}

TEST_F(ChannelTabTest, FieldsThatWriteTheirOwnWay) {
    const ChannelPtr channel = add(1, "Fields", 145.5);
    channel->dmr_id = 2620001;
    channel->use_radio_id = false;
    channel->rx_ctcss = "66.6";  // no entry of the list has it
    channel->rx_tx = 3;          // nor this value
    load();
    select_position(1);
    // Values the lists lack get an entry of their own, so that they are kept.
    EXPECT_EQ(tab->details_panel().field_text(F::RX_CTCSS), "66.6");
    // The DMR ID box depends on Use Radio DMR ID, which was set to false above.
    EXPECT_TRUE(tab->details_panel().field_enabled(F::DMR_ID));
    EXPECT_EQ(tab->details_panel().field_text(F::RX_TX), "Other (3)");

    // Use Radio DMR ID: the box is disabled, the number stays.
    tab->details_panel().set_field_text(F::USE_RADIO_ID, "true");
    EXPECT_FALSE(tab->details_panel().field_enabled(F::DMR_ID));
    EXPECT_TRUE(channel->use_radio_id);
    EXPECT_EQ(channel->dmr_id, 2620001);
    // That write kept the values the lists lack.
    EXPECT_EQ(channel->rx_ctcss, QString("66.6"));
    EXPECT_EQ(channel->rx_tx, 3);

    // The code is typed as hexadecimal and comes back as eight upper-case digits. Empty text means
    // 0. The value is a qint64 because 0xFFFFFFFF does not fit a signed 32-bit integer.
    struct {
        QString typed;
        qint64 stored;
        QString reloaded;
    } mute[] = {{"abcd", 0xABCD, "0000ABCD"}, {"", 0, "00000000"}, {"FFFFFFFF", 0xFFFFFFFF, "FFFFFFFF"}};
    for (const auto& m : mute) {
        tab->details_panel().set_field_text(F::MUTE_CODE, m.typed);
        EXPECT_EQ(channel->mute_code, m.stored);
        // The reload fills the box from the record, so the next check sees the formatted number
        // and not the typed text.
        tab->reload_current_channel_details();
        EXPECT_EQ(tab->details_panel().field_text(F::MUTE_CODE), m.reloaded);
    }

    // Tone lists take typed text in any case when it names a tone; half-typed text
    // keeps the chosen entry.
    tab->details_panel().set_field_text(F::TX_CTCSS, "d023n");
    // Changing the power makes the panel write again, so the check below also covers what it takes
    // from the tone box at that time. "d023n" must end up in the list's own spelling.
    tab->details_panel().set_field_text(F::POWER, "Low");
    EXPECT_EQ(channel->tx_ctcss, QString("D023N"));
    tab->details_panel().set_field_text(F::TX_CTCSS, "88.5");
    EXPECT_EQ(channel->tx_ctcss, QString("88.5"));
    // "88." names no tone. The following write must neither store it nor clear the 88.5 chosen
    // before.
    tab->details_panel().set_field_text(F::TX_CTCSS, "88.");
    tab->details_panel().set_field_text(F::POWER, "High");
    EXPECT_EQ(channel->tx_ctcss, QString("88.5"));
    EXPECT_EQ(cell(0, ChannelTableWidget::COL_TX_TONE), "88.5");

    // The panel's name goes to the table row at once.
    tab->details_panel().set_field_text(F::NAME, "Renamed");
    EXPECT_EQ(cell(0, ChannelTableWidget::COL_NAME), "Renamed");
    EXPECT_EQ(channel->name, "Renamed");
}

TEST_F(ChannelTabTest, LoadingWritesNothingAndNoRowMeansNoEdits) {
    const ChannelPtr channel = add(1, "Quiet", 145.5, -1, ChannelMode::DIGITAL);
    channel->tot = 7;
    load();
    EXPECT_FALSE(tab->details_enabled());
    select_position(1);
    // Selecting a row sets the controls from code, and those changes must not be taken for edits
    // by the user.
    EXPECT_EQ(modified->count(), 0);
    EXPECT_EQ(tab->details_panel().field_text(F::TOT), ChannelTableWidget::_get_tot_label(7));
    // The entries are in the order of TOT_VALUES(), so the entry at place 2 must store the value
    // of element 2.
    tab->details_panel().set_field_text(F::TOT, tab->details_panel().field_entries(F::TOT).at(2));
    EXPECT_EQ(channel->tot, TOT_VALUES()[2].second);

    tab->set_current_row(-1);
    EXPECT_FALSE(tab->details_enabled());
    // A disabled widget still accepts values set from code, so disabling the panel is not enough:
    // the write itself has to stop when no row is current.
    tab->details_panel().set_field_text(F::NAME, "Nope");
    EXPECT_EQ(channel->name, "Quiet");
}

// The window gives the tab its codeplug, follows its change signal and shows its
// status messages.
TEST(ChannelTabInWindow, LoadChangeAndCopy) {
    // Declared before the window and so destroyed after it, which keeps the prompter in place
    // while the window closes.
    ScriptedPrompter prompter;
    MainWindow window;
    auto* tab = qobject_cast<ChannelTableWidget*>(window.channel_widget);
    ASSERT_NE(tab, nullptr);
    window.load_codeplug(make_demo_codeplug(), "Loaded demo codeplug");
    ASSERT_GT(tab->row_count(), 0);
    // The tab and the window must hold the same codeplug object. With a copy, edits in the tab
    // would not reach what the window saves.
    EXPECT_EQ(tab->codeplug(), window.codeplug());
    EXPECT_GT(tab->details_panel().field_entries(F::CONTACT).size(), 1);
    EXPECT_FALSE(window.windowTitle().endsWith(" *"));

    tab->set_current_row(0);
    tab->on_copy_channel(0);
    EXPECT_EQ(window.status_bar->currentMessage(), "Copied channel: " + tab->details_panel().field_text(F::NAME));

    tab->details_panel().set_field_text(F::NAME, "Edited");
    EXPECT_TRUE(window.windowTitle().endsWith(" *"));
    // The look-up goes through the window's codeplug by the uuid in the panel, which proves the
    // edit reached the shared record.
    EXPECT_EQ(window.codeplug()->get_channel(tab->details_uuid())->name, "Edited");
}

namespace {

// Stand-ins for the tabs that depend on the channel list or feed its reference lists.
class ZoneDouble : public EditorTab {
public:
    using EditorTab::EditorTab;
    // The parts are flags that can be combined, so the channel bit is tested on its own and
    // refreshes for other parts are not counted.
    void refresh(CodeplugParts parts) override {
        if (parts & CodeplugPart::CHANNELS) ++channel_refreshes;
    }
    int channel_refreshes = 0;
};

class ContactsDouble : public EditorTab {
    Q_OBJECT
public:
    using EditorTab::EditorTab;
    void load_document() override { _codeplug = document()->codeplug(); }
    // Needs a loaded document with at least one contact. The list is changed before the edit is
    // committed, because the other tabs read it again while the commit is being announced.
    void delete_first_contact() {
        _codeplug->contacts.erase(_codeplug->contacts.begin());
        commit_edit("Delete Contact");
    }

private:
    CodeplugPtr _codeplug;
};

// Replaces two tabs and leaves the rest to the default factory, so the channel tab under test is
// the real one. The two pointers only give the test access; the tabs belong to their Qt parent.
class DoublesFactory : public TabFactory {
public:
    EditorTab* create_tab(TabId id, QWidget* parent) override {
        switch (id) {
            case TabId::ZONES: return zones = new ZoneDouble(parent);
            case TabId::CONTACTS: return contacts = new ContactsDouble(parent);
            default: return default_tab_factory().create_tab(id, parent);
        }
    }
    ZoneDouble* zones = nullptr;
    ContactsDouble* contacts = nullptr;
};

}  // namespace

// A channel edit refreshes the zones; a contact change refills the channel panel's
// list and reloads the current channel.
TEST(ChannelTabInWindow, DependentTabsFollowEachOther) {
    ScriptedPrompter prompter;
    // The window is given a pointer to the factory, so the factory is declared first and outlives
    // it.
    DoublesFactory factory;
    MainWindow window(nullptr, &factory);
    auto* tab = qobject_cast<ChannelTableWidget*>(window.channel_widget);
    ASSERT_NE(tab, nullptr);
    Codeplug cp;
    Contact contact;
    contact.index = 1;
    contact.name = "Gone";
    contact.dmr_id = 5;
    const QString contact_uuid = cp.add_contact(contact)->uuid;
    Channel channel;
    channel.position = 1;
    channel.name = "DMR";
    // An RX frequency of 0 would make this an empty channel, which the table does not list, and
    // there would be no row 0 to select.
    channel.rx_freq = 43900000;
    channel.mode = ChannelMode::DIGITAL;
    channel.contact_uuid = contact_uuid;
    cp.add_channel(std::move(channel));
    window.load_codeplug(std::move(cp), "loaded");

    tab->set_current_row(0);
    EXPECT_EQ(tab->details_panel().field_text(F::CONTACT), "1: Gone (GROUP) [5]");
    tab->details_panel().set_field_text(F::POWER, "Low");
    // Exactly one: neither loading the codeplug nor selecting the row may refresh the zones as if
    // a channel had been edited.
    EXPECT_EQ(factory.zones->channel_refreshes, 1);

    // The test does not touch the channel tab here. The refill and the reload must come from the
    // window passing on the committed change.
    factory.contacts->delete_first_contact();
    EXPECT_EQ(tab->details_panel().field_entries(F::CONTACT).size(), 1);
    EXPECT_EQ(tab->details_panel().field_text(F::CONTACT), "None");
    EXPECT_TRUE(tab->details_enabled());
}

#include "test_channel_details.moc"

// The panel's field names are places in the channel field table, and every field of
// the table has its control, labelled from the table.
TEST(ChannelDetailsPanelFields, NamesArePlacesInTheTableAndEveryFieldHasItsControl) {
    const std::vector<std::pair<F, const char*>> names = {
        {F::NAME, "name"},
        {F::RX_FREQ, "rx_freq"},
        {F::TX_FREQ, "tx_freq"},
        {F::MODE, "mode"},
        {F::POWER, "power"},
        {F::SCAN, "scan"},
        {F::RX_TX, "rx_tx"},
        {F::TIME_SLOT, "dmr_time_slot"},
        {F::COLOR_CODE, "dmr_color_code"},
        {F::DMR_MODE, "dmr_mode"},
        {F::DMR_MONITOR, "dmr_monitor"},
        {F::GROUP_LIST, "group_list_uuid"},
        {F::CONTACT, "contact_uuid"},
        {F::ENCRYPTION, "encrypt_uuid"},
        {F::DMR_BUSY_LOCK, "dmr_busy_lock"},
        {F::TOT, "tot"},
        {F::ALARM, "alarm"},
        {F::USE_RADIO_ID, "use_radio_id"},
        {F::DMR_ID, "dmr_id"},
        {F::RX_CTCSS, "rx_ctcss"},
        {F::TX_CTCSS, "tx_ctcss"},
        {F::SCRAMBLE, "scramble"},
        {F::MODULATION, "analog_modulation"},
        {F::BANDWIDTH, "bandwidth"},
        {F::ANA_BUSY_LOCK, "ana_busy_lock"},
        {F::TOT_ANALOG, "tot_analog"},
        {F::CTDCS_SELECT, "ctdcs_select"},
        {F::TAIL_TONE, "tail_tone"},
        {F::MUTE_CODE, "mute_code"},
    };
    const std::vector<ChannelField>& table = channel_field_table();
    for (const auto& [field, name] : names) {
        // Stops the test before the next line would read past the end of the table.
        ASSERT_LT(size_t(field), table.size());
        EXPECT_STREQ(table[size_t(field)].name, name);
    }
    ChannelDetailsPanel panel;
    // This loop follows the table and not the list above, so a field newly added to the table
    // fails here until the panel has a control for it.
    for (size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(table[i].name);
        QWidget* control = panel.field_control<QWidget>(F(i));
        ASSERT_NE(control, nullptr);
        // A check box carries its label as its own text, so it has no separate label to look for.
        if (auto* check = qobject_cast<QCheckBox*>(control)) {
            EXPECT_EQ(check->text(), QString::fromUtf8(table[i].label));
            continue;
        }
        // The label in front of the control names it as the table does.
        bool labelled = false;
        for (const QLabel* label : panel.findChildren<QLabel*>())
            if (label->buddy() == control) labelled = label->text() == QString::fromUtf8(table[i].label) + ':';
        // Stays false when no label has the control as its buddy, so a missing label fails just as
        // a wrong text does.
        EXPECT_TRUE(labelled);
    }
}
