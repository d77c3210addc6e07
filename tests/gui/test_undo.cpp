// Undo and redo: each kind of edit is one step whose undo gives back the image the
// codeplug had before it, byte for byte, and whose redo the image after it.
#include "gui/tabs/channel_table.h"
#include "gui/tabs/contact_widget.h"
#include "gui/tabs/dtmf_widget.h"
#include "gui/tabs/encryption_widget.h"
#include "gui/tabs/fm_widget.h"
#include "gui/tabs/grouplist_widget.h"
#include "gui/main_window.h"
#include "gui/tabs/settings_widget.h"
#include "gui/tabs/zone_widget.h"
#include "gui_fixture.h"
#include "kv8m_codeplug/demo_codeplug.h"
#include "kv8m_codeplug/serializer.h"

#include <QAction>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>
#include <functional>

using namespace kv8m;
using F = ChannelDetailsPanel::Field;

namespace {

// Runs a real main window on a demo codeplug saved in a temporary directory. The helpers and the
// prompter are public because the edits in EditCase reach them through an UndoTest reference, and
// a test body, being a member of a derived class, may not use protected members that way.
class UndoTest : public GuiTest {
public:
    using GuiTest::prompter;

protected:
    void SetUp() override {
        GuiTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        window = std::make_unique<MainWindow>();
        file = dir.filePath("demo.8kvcp");
        Codeplug demo = make_demo_codeplug();
        // The demo goes through a file instead of straight into the window, so that tests can load
        // the same starting point again and the title has a saved state to compare with.
        CodeplugSerializer::to_file(demo, file);
        ASSERT_TRUE(window->load_file(file));
    }

public:
    // The image the writer makes of the codeplug now (from a copy: the writer
    // renumbers what it writes).
    QByteArray image() const {
        Codeplug copy = CodeplugState::capture(*window->codeplug())->to_codeplug();
        return CodeplugSerializer::serialize(copy);
    }
    QUndoStack* stack() const { return window->document()->undo_stack(); }
    // These accessors give null when the window's tab is not of the expected type; the tests use
    // the result unchecked, so a changed tab class shows up as a crash here.
    ChannelTableWidget* channels() const { return qobject_cast<ChannelTableWidget*>(window->channel_widget); }
    ContactWidget* contacts() const { return qobject_cast<ContactWidget*>(window->contact_widget); }
    GroupListWidget* group_lists() const { return qobject_cast<GroupListWidget*>(window->grouplist_widget); }
    ZoneWidget* zones() const { return qobject_cast<ZoneWidget*>(window->zone_widget); }
    FMWidget* fm() const { return qobject_cast<FMWidget*>(window->fm_widget); }
    EncryptionWidget* keys() const { return qobject_cast<EncryptionWidget*>(window->encryption_widget); }
    DTMFWidget* dtmf() const { return qobject_cast<DTMFWidget*>(window->dtmf_widget); }
    SettingsWidget* settings() const { return qobject_cast<SettingsWidget*>(window->settings_widget); }

    QTemporaryDir dir;
    QString file;
    // Declared after the directory and so destroyed before it: the window is gone by the time its
    // file is removed.
    std::unique_ptr<MainWindow> window;
};

// One row of the table test: an edit made through the widgets, and the name its undo step should
// carry. An empty undo_text leaves the name unchecked, though the step itself is still tested.
struct EditCase {
    const char* name;
    std::function<void(UndoTest&)> edit;
    QString undo_text;  // the Undo action's text after the edit
};

// Every kind of edit the tabs make, each from the file as loaded.
std::vector<EditCase> edit_cases(const QString& csv) {
    return {
        {"typing a channel name",
         [](UndoTest& t) {
             t.channels()->set_current_row(0);
             t.channels()->details_panel().field_control<QLineEdit>(F::NAME)->selectAll();
             QTest::keyClicks(t.channels()->details_panel().field_control<QLineEdit>(F::NAME), "Home");
         },
         "Edit Channel \"Home\""},
        {"a channel cell",
         [](UndoTest& t) { t.channels()->set_cell_text(1, ChannelTableWidget::COL_RX_FREQ, "145.500"); }, ""},
        {"adding a channel", [](UndoTest& t) { t.channels()->add_channel(); }, "Add Channel"},
        {"deleting three channels",
         [](UndoTest& t) {
             t.prompter.answer_button(QMessageBox::Yes);
             t.prompter.answer_button(QMessageBox::No);
             t.channels()->on_delete_channel({0, 1, 2});
         },
         "Delete 3 Channels"},
        {"moving a channel",
         [](UndoTest& t) {
             t.channels()->set_current_row(0);
             t.channels()->move_channel_down();
         },
         "Move Channel Down"},
        {"drag and drop", [](UndoTest& t) { t.channels()->on_rows_reordered(0, 3); }, ""},
        {"copy and paste",
         [](UndoTest& t) {
             t.channels()->on_copy_channel(1);
             t.channels()->on_paste_channel(2);
         },
         "Paste Channel"},
        {"deleting with renumbering",
         [](UndoTest& t) {
             t.prompter.answer_button(QMessageBox::Yes);
             t.prompter.answer_button(QMessageBox::Yes);  // remove the gaps
             t.channels()->on_delete_channel({1});
         },
         ""},
        {"sorting", [](UndoTest& t) { t.channels()->sort_by_name(); }, "Sort Channels by Name"},
        {"a CSV import", [csv](UndoTest& t) { t.channels()->import_csv(csv, "append"); }, "Import CSV (Append)"},
        {"typing a contact name",
         [](UndoTest& t) {
             t.contacts()->set_current_row(1);
             QTest::keyClicks(ui<QLineEdit>(t.contacts(), "name_edit"), "XY");
         },
         ""},
        {"deleting a contact that channels call",
         [](UndoTest& t) {
             t.contacts()->set_current_row(1);
             t.prompter.answer_button(QMessageBox::Yes);
             t.contacts()->delete_contact();
         },
         ""},
        {"adding a group list", [](UndoTest& t) { t.group_lists()->add_group_list(); }, "Add Group List"},
        {"group list members",
         [](UndoTest& t) {
             t.group_lists()->set_current_row(0);
             ui<QTableView>(t.group_lists(), "available_table")->selectRow(0);
             t.group_lists()->add_contact_to_group();
         },
         ""},
        {"zone members",
         [](UndoTest& t) {
             t.zones()->set_current_row(0);
             ui<QTableView>(t.zones(), "member_table")->selectRow(0);
             t.zones()->remove_channels_from_zone();
         },
         "Remove Channel from Zone"},
        {"one channel into a zone",
         [](UndoTest& t) {
             t.zones()->set_current_row(0);
             ui<QTableView>(t.zones(), "available_table")->selectRow(0);
             t.zones()->add_channels_to_zone();
         },
         "Add Channel to Zone"},
        {"initializing the keys",
         [](UndoTest& t) {
             t.prompter.answer_button(QMessageBox::Yes);
             t.keys()->initialize_keys();
         },
         "Initialize Keys"},
        {"typing a key alias",
         [](UndoTest& t) {
             t.keys()->set_current_row(0);
             QTest::keyClicks(ui<QLineEdit>(t.keys(), "alias_edit"), "Z");
         },
         "Edit Key"},
        {"a DTMF option", [](UndoTest& t) { ui<QCheckBox>(t.dtmf(), "display_enable_check")->toggle(); }, "Edit DTMF"},
        {"the Radio Settings dialog's OK",
         [](UndoTest& t) {
             t.prompter.answer_dialog([](QDialog& dialog) {
                 auto& d = static_cast<SettingsDialog&>(dialog);
                 QComboBox* scan = d.form.combo("scan_mode");
                 scan->setCurrentIndex((scan->currentIndex() + 1) % scan->count());
                 d.ok_button->click();
                 return d.result();
             });
             ui<QPushButton>(t.settings(), "advanced_button")->click();
         },
         "Radio Settings"},
        {"typing the radio name",
         [](UndoTest& t) { QTest::keyClicks(ui<QLineEdit>(t.settings(), "radio_name_edit"), "ab"); }, "Edit Settings"},
        {"adding a zone",
         [](UndoTest& t) {
             t.prompter.answer_text("Hills");
             t.zones()->add_zone();
         },
         "Add Zone"},
        {"an FM preset",
         [](UndoTest& t) {
             QAbstractItemModel* presets = ui<QTableView>(t.fm(), "preset_table")->model();
             presets->setData(presets->index(2, FMWidget::COL_FIRST_FREQ), "99.1");
         },
         "Edit FM Preset"},
    };
}

}  // namespace

TEST_F(UndoTest, EveryKindOfEditIsOneStepThatUndoesAndRedoesExactly) {
    const QString csv = dir.filePath("channels.csv");
    export_channel_csv_file(*window->codeplug(), csv);

    const std::vector<EditCase> cases = edit_cases(csv);

    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the file as loaded.
        ASSERT_TRUE(window->load_file(file));
        const QByteArray before = image();
        const CodeplugPtr codeplug = window->codeplug();
        c.edit(*this);
        const QByteArray after = image();
        ASSERT_NE(after, before);
        ASSERT_EQ(stack()->count(), 1);
        if (!c.undo_text.isEmpty()) {
            EXPECT_EQ(window->action_undo->text(), "&Undo " + c.undo_text);
        }
        EXPECT_TRUE(window->windowTitle().endsWith(" *"));

        window->action_undo->trigger();
        EXPECT_EQ(image(), before);
        EXPECT_FALSE(window->windowTitle().endsWith(" *"));  // back at the saved state
        EXPECT_EQ(window->codeplug(), codeplug);             // the same codeplug, restored in place

        window->action_redo->trigger();
        EXPECT_EQ(image(), after);
        EXPECT_TRUE(window->windowTitle().endsWith(" *"));
        EXPECT_TRUE(prompter.problems.isEmpty()) << prompter.problems.join("; ").toStdString();
        // Leave nothing that would ask on the next load.
        window->action_undo->trigger();
    }
}

// A deletion reaches beyond the contact: channels that call it get an empty contact_uuid. Undo has
// to bring back the contact under its old uuid and point those same channels at it again.
TEST_F(UndoTest, DeletingAContactRestoresItsReferencesExactly) {
    Codeplug& cp = *window->codeplug();
    // Held across the deletion, because its uuid is still needed for comparison after the contact
    // has left the codeplug.
    const ContactPtr contact = cp.contacts[1];
    // Uuids are kept instead of channel pointers, and looked up again after each step, so the
    // checks read the channels the codeplug holds at that moment.
    QStringList callers;
    for (const ChannelPtr& channel : cp.channels)
        if (channel->contact_uuid == contact->uuid) callers << channel->uuid;
    // With no callers the loops below would check nothing and the test would pass for no reason.
    ASSERT_FALSE(callers.isEmpty());
    contacts()->set_current_row(1);
    prompter.answer_button(QMessageBox::Yes);
    contacts()->delete_contact();
    for (const QString& uuid : callers) EXPECT_EQ(cp.get_channel(uuid)->contact_uuid, "");

    window->action_undo->trigger();
    ASSERT_NE(cp.get_contact(contact->uuid), nullptr);
    for (const QString& uuid : callers) EXPECT_EQ(cp.get_channel(uuid)->contact_uuid, contact->uuid);
    // The channel panel shows the contact again.
    channels()->set_current_row(channels()->row_of(callers.first()));
    EXPECT_EQ(channels()->details_panel().field_data(F::CONTACT).toString(), contact->uuid);
}

TEST_F(UndoTest, TitleFollowsTheSavedStepAndShortcutsAreStandard) {
    EXPECT_EQ(window->action_undo->shortcut(), QKeySequence(QKeySequence::Undo));
    EXPECT_EQ(window->action_redo->shortcuts(),
              (QList<QKeySequence>{QKeySequence("Ctrl+Shift+Z"), QKeySequence("Ctrl+Y")}));
    // Loading the file in SetUp leaves nothing to undo.
    EXPECT_FALSE(window->action_undo->isEnabled());

    channels()->add_channel();
    channels()->add_channel();
    // Saves with two steps on the stack, so step 2 is the clean one: undo goes to step 1 and
    // counts as modified, redo returns to step 2 and does not.
    ASSERT_TRUE(window->save_file());
    EXPECT_FALSE(window->windowTitle().endsWith(" *"));
    // Undoing past the save is an unsaved change; redoing back to it is not.
    window->action_undo->trigger();
    EXPECT_TRUE(window->windowTitle().endsWith(" *"));
    EXPECT_TRUE(window->is_modified());
    window->action_redo->trigger();
    EXPECT_FALSE(window->windowTitle().endsWith(" *"));
    EXPECT_FALSE(window->is_modified());

    // Opening a file starts a new history.
    ASSERT_TRUE(window->load_file(file));
    // Steps from the previous history would be applied to a codeplug they were not recorded on, so
    // loading must drop them.
    EXPECT_EQ(stack()->count(), 0);
    EXPECT_FALSE(window->action_undo->isEnabled());
}

namespace {

// The texts of one column of a table, top to bottom.
QStringList column_texts(const QTableView* table, int column) {
    QStringList texts;
    const QAbstractItemModel* model = table->model();
    for (int row = 0; row < model->rowCount(); ++row) texts << model->index(row, column).data().toString();
    return texts;
}

}  // namespace

// Tabs bring their rows up to date cell by cell after an edit elsewhere; what they
// show must still follow every rename, delete and undo.
TEST_F(UndoTest, OtherTabsFollowEditsAndUndoOfChannelsAndContacts) {
    // A zone shown in the Zones tab, and one of its members renamed and deleted in
    // the Channels tab.
    zones()->set_current_row(0);
    const ZonePtr zone = zones()->current_zone();
    const QTableView* zone_members = ui<QTableView>(zones(), "member_table");
    ASSERT_TRUE(zone && !zone->channels.isEmpty());
    const QString member = zone->channels.front();
    const QString old_name = window->codeplug()->get_channel(member)->name;
    const QString count = zones()->cell_text(0, ZoneWidget::ZONE_COL_CHANNELS);
    const QStringList members_before = column_texts(zone_members, ZoneWidget::CH_COL_NAME);
    ASSERT_TRUE(channels()->select_record(member));
    channels()->details_panel().field_control<QLineEdit>(F::NAME)->selectAll();
    QTest::keyClicks(channels()->details_panel().field_control<QLineEdit>(F::NAME), "Renamed");
    EXPECT_TRUE(column_texts(zone_members, ZoneWidget::CH_COL_NAME).contains("Renamed"));
    stack()->undo();
    EXPECT_EQ(column_texts(zone_members, ZoneWidget::CH_COL_NAME), members_before);
    EXPECT_EQ(window->codeplug()->get_channel(member)->name, old_name);

    prompter.answer_button(QMessageBox::Yes);
    prompter.answer_button(QMessageBox::No);
    channels()->delete_channel();
    EXPECT_EQ(zones()->cell_text(0, ZoneWidget::ZONE_COL_CHANNELS), QString::number(count.toInt() - 1));
    EXPECT_EQ(zone_members->model()->rowCount(), members_before.size() - 1);
    stack()->undo();
    EXPECT_EQ(zones()->cell_text(0, ZoneWidget::ZONE_COL_CHANNELS), count);
    EXPECT_EQ(column_texts(zone_members, ZoneWidget::CH_COL_NAME), members_before);

    // A group list shown in the Group Lists tab, and one of its members renamed in
    // the Contacts tab; the channel panel's contact list follows too.
    GroupListPtr list;
    for (const GroupListPtr& g : window->codeplug()->get_active_group_lists())
        if (!g->contacts.isEmpty()) list = g;
    ASSERT_TRUE(list);
    ASSERT_TRUE(group_lists()->select_record(list->uuid));
    const QString contact = list->contacts.front();
    const QTableView* list_members = ui<QTableView>(group_lists(), "members_table");
    const QStringList listed_before = column_texts(list_members, GroupListWidget::CONTACT_COL_NAME);
    ASSERT_TRUE(contacts()->select_record(contact));
    auto* contact_name = ui<QLineEdit>(contacts(), "name_edit");
    contact_name->selectAll();
    QTest::keyClicks(contact_name, "Someone");
    EXPECT_TRUE(column_texts(list_members, GroupListWidget::CONTACT_COL_NAME).contains("Someone"));
    const int entry = channels()->details_panel().field_control<QComboBox>(F::CONTACT)->findData(contact);
    ASSERT_GE(entry, 0);
    EXPECT_TRUE(channels()->details_panel().field_control<QComboBox>(F::CONTACT)->itemText(entry).contains("Someone"));
    EXPECT_EQ(
        channels()->details_panel().field_control<QComboBox>(F::CONTACT)->itemData(entry, Qt::ToolTipRole).toString(),
        channels()->details_panel().field_control<QComboBox>(F::CONTACT)->itemText(entry));
    stack()->undo();
    EXPECT_EQ(column_texts(list_members, GroupListWidget::CONTACT_COL_NAME), listed_before);
    EXPECT_FALSE(channels()->details_panel().field_control<QComboBox>(F::CONTACT)->itemText(entry).contains("Someone"));
}

// A zone delete or move makes the Settings tab's bands follow their zone; undoing it
// gives the bands their zones back. The next edit that stores the bands, in the
// Settings tab or elsewhere, must keep them.
TEST_F(UndoTest, SettingsTabKeepsTheBandsZonesAfterAnUndoOfAZoneChange) {
    struct ZoneEdit {
        const char* name;
        std::function<void(UndoTest&)> edit;
    };
    struct FollowUp {
        const char* name;
        std::function<void(UndoTest&)> edit;
    };
    const ZoneEdit zone_edits[] = {
        {"deleting the band's zone",
         [](UndoTest& t) {
             t.zones()->set_current_row(2);
             t.prompter.answer_button(QMessageBox::Yes);
             t.zones()->delete_zone();
         }},
        {"deleting a zone before it",
         [](UndoTest& t) {
             t.zones()->set_current_row(0);
             t.prompter.answer_button(QMessageBox::Yes);
             t.zones()->delete_zone();
         }},
        {"moving the band's zone up",
         [](UndoTest& t) {
             t.zones()->set_current_row(2);
             t.zones()->move_zone_up();
         }},
        {"moving a zone past it",
         [](UndoTest& t) {
             t.zones()->set_current_row(1);
             t.zones()->move_zone_down();
         }},
    };
    const FollowUp follow_ups[] = {
        {"typing in Radio Name",
         [](UndoTest& t) { QTest::keyClicks(ui<QLineEdit>(t.settings(), "radio_name_edit"), "x"); }},
        {"renaming a channel",
         [](UndoTest& t) {
             t.channels()->set_current_row(0);
             QTest::keyClicks(t.channels()->details_panel().field_control<QLineEdit>(F::NAME), "y");
         }},
    };
    for (const ZoneEdit& z : zone_edits) {
        for (const FollowUp& f : follow_ups) {
            SCOPED_TRACE(std::string(z.name) + ", then " + f.name);
            ASSERT_TRUE(window->load_file(file));
            // Band A starts in the third zone, band B in the fourth.
            for (const char* band : {"band_a_", "band_b_"}) {
                auto* mode = ui<QComboBox>(settings(), (std::string(band) + "mode_combo").c_str());
                mode->setCurrentIndex(mode->findData(SettingsWidget::MODE_ZONE));
                auto* zone = ui<QComboBox>(settings(), (std::string(band) + "zone_combo").c_str());
                const int place = band[5] == 'a' ? 2 : 3;
                zone->setCurrentIndex(zone->findData(window->codeplug()->zones[size_t(place)]->uuid));
            }
            const RadioSettings& s = *window->codeplug()->settings;
            ASSERT_EQ(s.zone_a, 2);
            ASSERT_EQ(s.zone_b, 3);
            const int steps = stack()->count();

            z.edit(*this);
            ASSERT_EQ(stack()->count(), steps + 1);
            stack()->undo();
            EXPECT_EQ(s.zone_a, 2);
            EXPECT_EQ(s.zone_b, 3);
            EXPECT_EQ(ui<QComboBox>(settings(), "band_a_zone_combo")->currentData().toString(),
                      window->codeplug()->zones[2]->uuid);

            f.edit(*this);
            EXPECT_EQ(s.zone_a, 2);
            EXPECT_EQ(s.zone_b, 3);
            EXPECT_EQ(ui<QComboBox>(settings(), "band_a_zone_combo")->currentText(),
                      "2 - " + window->codeplug()->zones[2]->name);
            // Leave nothing that would ask on the next load.
            while (stack()->canUndo()) stack()->undo();
        }
    }

    // A zone deleted before the band's, kept: the band now stands one place up, and an
    // undo of a later Settings edit shows the record's zone, not the zone numbered so
    // when the file was read.
    ASSERT_TRUE(window->load_file(file));
    auto* mode = ui<QComboBox>(settings(), "band_a_mode_combo");
    mode->setCurrentIndex(mode->findData(SettingsWidget::MODE_ZONE));
    auto* zone = ui<QComboBox>(settings(), "band_a_zone_combo");
    const QString hotspot = window->codeplug()->zones[2]->uuid;
    zone->setCurrentIndex(zone->findData(hotspot));
    zones()->set_current_row(0);
    prompter.answer_button(QMessageBox::Yes);
    zones()->delete_zone();
    const RadioSettings& s = *window->codeplug()->settings;
    EXPECT_EQ(s.zone_a, 1);
    QTest::keyClicks(ui<QLineEdit>(settings(), "radio_name_edit"), "x");
    stack()->undo();
    EXPECT_EQ(zone->currentData().toString(), hotspot);
    QTest::keyClicks(ui<QLineEdit>(settings(), "startup_message_edit"), "y");
    EXPECT_EQ(s.zone_a, 1);
    while (stack()->canUndo()) stack()->undo();
}

namespace {

void press(QWidget* field, Qt::KeyboardModifiers modifiers) { QTest::keyClick(field, Qt::Key_Z, modifiers); }
void press_undo(QWidget* field) { press(field, Qt::ControlModifier); }
void press_redo(QWidget* field) { press(field, Qt::ControlModifier | Qt::ShiftModifier); }

// Gives a field the keyboard focus as a click does.
void focus(QWidget* field) {
    QApplication::setActiveWindow(field->window());
    field->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
}

struct KeyCase {
    const char* name;
    // Makes the edit (and puts the focus where the keys are pressed); gives the field.
    std::function<QWidget*(UndoTest&)> edit;
};

}  // namespace

// The undo keys reach the document's stack from every kind of field of every
// codeplug tab, and take back the whole edit, text still being typed included.
TEST_F(UndoTest, UndoKeysInAnyFieldTakeBackTheWholeEdit) {
    window->show();
    QApplication::setActiveWindow(window.get());
    auto type_into = [](QWidget* field, const QString& text) {
        focus(field);
        if (auto* edit = qobject_cast<QLineEdit*>(field)) edit->selectAll();
        if (auto* spin = qobject_cast<QAbstractSpinBox*>(field)) spin->selectAll();
        QTest::keyClicks(field, text);
        return field;
    };
    const std::vector<KeyCase> cases = {
        {"channel name (line edit)",
         [&](UndoTest& t) {
             t.window->tabs->setCurrentWidget(t.channels());
             t.channels()->set_current_row(0);
             return type_into(t.channels()->details_panel().field_control<QLineEdit>(F::NAME), "Pier");
         }},
        {"channel name, then power, keys in the name",
         [&](UndoTest& t) {
             t.window->tabs->setCurrentWidget(t.channels());
             t.channels()->set_current_row(0);
             QWidget* name = type_into(t.channels()->details_panel().field_control<QLineEdit>(F::NAME), "Pier");
             t.channels()->details_panel().set_field_text(F::POWER, "Low");
             focus(name);
             return name;
         }},
        {"channel color code (spin box)",
         [&](UndoTest& t) {
             t.window->tabs->setCurrentWidget(t.channels());
             t.channels()->set_current_row(1);
             return type_into(t.channels()->details_panel().field_control<QSpinBox>(F::COLOR_CODE), "9");
         }},
        {"channel RX frequency (spin box)",
         [&](UndoTest& t) {
             t.window->tabs->setCurrentWidget(t.channels());
             t.channels()->set_current_row(0);
             return type_into(t.channels()->details_panel().field_control<QDoubleSpinBox>(F::RX_FREQ), "146.52");
         }},
        {"channel TOT (list taking typed text, still typed)",
         [&](UndoTest& t) {
             t.window->tabs->setCurrentWidget(t.channels());
             t.channels()->set_current_row(1);
             const bool digital = t.channels()->details_panel().section_shown(ChannelDetailsPanel::Section::DMR);
             auto* tot = t.channels()->details_panel().field_control<QComboBox>(digital ? F::TOT : F::TOT_ANALOG);
             focus(tot);
             tot->lineEdit()->selectAll();
             QTest::keyClicks(tot->lineEdit(), tot->itemText(tot->currentIndex() == 3 ? 4 : 3));
             EXPECT_TRUE(tot->lineEdit()->hasFocus());
             return tot->lineEdit();
         }},
        {"channel filter",
         [&](UndoTest& t) {
             t.window->tabs->setCurrentWidget(t.channels());
             t.channels()->set_current_row(0);
             t.channels()->details_panel().set_field_text(F::POWER, "Low");
             return type_into(ui<QLineEdit>(t.channels(), "filter_input"), "x");
         }},
        {"contact name",
         [&](UndoTest& t) {
             t.window->tabs->setCurrentWidget(t.contacts());
             t.contacts()->set_current_row(1);
             return type_into(ui<QLineEdit>(t.contacts(), "name_edit"), "XY");
         }},
        {"contact DMR ID (spin box)",
         [&](UndoTest& t) {
             t.window->tabs->setCurrentWidget(t.contacts());
             t.contacts()->set_current_row(1);
             return type_into(ui<QSpinBox>(t.contacts(), "dmr_id_spin"), "4242");
         }},
        {"group list name (cell editor, still typed)",
         [&](UndoTest& t) {
             t.window->tabs->setCurrentWidget(t.group_lists());
             auto* table = ui<QTableView>(t.group_lists(), "table");
             t.group_lists()->set_current_row(0);
             focus(table);
             table->edit(table->model()->index(0, GroupListWidget::COL_NAME));
             QApplication::processEvents();
             auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
             EXPECT_TRUE(editor);
             if (!editor) return static_cast<QWidget*>(table);
             editor->selectAll();
             QTest::keyClicks(editor, "Ridge");
             return static_cast<QWidget*>(editor);
         }},
        {"zone channel filter",
         [&](UndoTest& t) {
             t.window->tabs->setCurrentWidget(t.zones());
             t.prompter.answer_text("Hills");
             t.zones()->add_zone();
             return type_into(ui<QLineEdit>(t.zones(), "available_filter"), "a");
         }},
        {"key alias",
         [&](UndoTest& t) {
             t.window->tabs->setCurrentWidget(t.keys());
             t.keys()->set_current_row(0);
             return type_into(ui<QLineEdit>(t.keys(), "alias_edit"), "Z");
         }},
        {"DTMF gain (spin box)",
         [&](UndoTest& t) {
             t.window->tabs->setCurrentWidget(t.dtmf());
             auto* gain = ui<QSpinBox>(t.dtmf(), "gain_spin");
             return type_into(gain, gain->value() == 3 ? "4" : "3");
         }},
        {"radio name",
         [&](UndoTest& t) {
             t.window->tabs->setCurrentWidget(t.settings());
             return type_into(ui<QLineEdit>(t.settings(), "radio_name_edit"), "ab");
         }},
        {"radio ID (spin box)",
         [&](UndoTest& t) {
             t.window->tabs->setCurrentWidget(t.settings());
             return type_into(ui<QSpinBox>(t.settings(), "radio_id_spin"), "77");
         }},
        {"FM preset cell (table)",
         [&](UndoTest& t) {
             t.window->tabs->setCurrentWidget(t.fm());
             auto* table = ui<QTableView>(t.fm(), "preset_table");
             table->model()->setData(table->model()->index(2, FMWidget::COL_FIRST_FREQ), "99.1");
             focus(table);
             return static_cast<QWidget*>(table);
         }},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(window->load_file(file));
        const QByteArray before = image();
        QWidget* field = c.edit(*this);
        ASSERT_TRUE(field);
        // Undo as often as the edit took steps; the field's own undo must not run.
        press_undo(field);
        for (int i = 0; i < 2 && stack()->canUndo(); ++i)
            press_undo(QApplication::focusWidget() ? QApplication::focusWidget() : field);
        EXPECT_EQ(image(), before);
        EXPECT_FALSE(window->is_modified());
        EXPECT_TRUE(stack()->canRedo());
        const QByteArray undone = image();
        while (stack()->canRedo()) press_redo(QApplication::focusWidget() ? QApplication::focusWidget() : field);
        EXPECT_NE(image(), undone);
        // Back to the loaded state for the next case.
        while (stack()->canUndo()) window->action_undo->trigger();
        EXPECT_TRUE(prompter.problems.isEmpty()) << prompter.problems.join("; ").toStdString();
    }
}

// In the tabs that hold no codeplug data the keys stay with the tab's own fields:
// an earlier channel edit is never taken back from there.
TEST_F(UndoTest, UndoKeysInMessagesAndAddressBookNeverTouchTheCodeplug) {
    window->show();
    QApplication::setActiveWindow(window.get());
    channels()->set_current_row(0);
    auto* name = channels()->details_panel().field_control<QLineEdit>(F::NAME);
    name->selectAll();
    QTest::keyClicks(name, "Marine 16");
    const QByteArray edited = image();
    const int index = stack()->index();
    const QString undo_text = window->action_undo->text();
    ASSERT_EQ(undo_text, "&Undo Edit Channel \"Marine 16\"");

    QList<QWidget*> fields;
    for (EditorTab* tab : {window->message_widget, window->addressbook_widget}) {
        window->tabs->setCurrentWidget(tab);
        for (QWidget* w : tab->findChildren<QWidget*>())
            if (w->isVisible() && w->focusPolicy() != Qt::NoFocus) fields << w;
    }
    ASSERT_GE(fields.size(), 3);
    for (QWidget* field : fields) {
        SCOPED_TRACE(field->metaObject()->className() + (" " + field->objectName()).toStdString());
        for (EditorTab* tab : {window->message_widget, window->addressbook_widget})
            if (tab->isAncestorOf(field)) window->tabs->setCurrentWidget(tab);
        focus(field);
        if (auto* edit = qobject_cast<QLineEdit*>(field)) {
            QTest::keyClicks(edit, "abc");
            press_undo(edit);
            EXPECT_EQ(edit->text(), "");  // the field's own undo
            press_redo(edit);
            EXPECT_EQ(edit->text(), "abc");
            edit->clear();
        } else {
            press_undo(field);
            press_redo(field);
        }
        EXPECT_EQ(stack()->index(), index);
        EXPECT_EQ(image(), edited);
    }
    // The tab bar while either tab is shown.
    window->tabs->setCurrentWidget(window->message_widget);
    press_undo(window->tabs->tabBar());
    EXPECT_EQ(stack()->index(), index);
    // The Edit menu still says what it would undo, and does it when chosen.
    EXPECT_EQ(window->action_undo->text(), undo_text);
    window->action_undo->trigger();
    EXPECT_EQ(stack()->index(), index - 1);
}

namespace {

// What a tab shows, widget by widget in a fixed order: texts, lists, check marks and
// every cell of its tables. Two windows built alike and showing the same codeplug
// give the same list.
QStringList shown_values(const QWidget* tab) {
    QStringList values;
    for (const QWidget* w : tab->findChildren<QWidget*>()) {
        // Lists and editors inside a combo box or spin box are taken with it.
        bool inner = false;
        for (const QWidget* p = w->parentWidget(); p && p != tab; p = p->parentWidget())
            if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractSpinBox*>(p)) inner = true;
        // What is hidden is refilled when it is shown; headers repeat their table.
        if (inner || !w->isVisibleTo(tab) || qobject_cast<const QHeaderView*>(w)) continue;
        const QString name = QString(w->metaObject()->className()) + " " + w->objectName() + ": ";
        if (auto* edit = qobject_cast<const QLineEdit*>(w)) {
            values << name + edit->text();
        } else if (auto* spin = qobject_cast<const QAbstractSpinBox*>(w)) {
            values << name + spin->text();
        } else if (auto* combo = qobject_cast<const QComboBox*>(w)) {
            QStringList items;
            for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
            values << name + combo->currentText() + " of [" + items.join(", ") + "]";
        } else if (auto* button = qobject_cast<const QAbstractButton*>(w)) {
            if (button->isCheckable()) values << name + (button->isChecked() ? "on" : "off");
        } else if (auto* view = qobject_cast<const QAbstractItemView*>(w)) {
            const QAbstractItemModel* model = view->model();
            if (!model) continue;
            for (int row = 0; row < model->rowCount(); ++row) {
                QStringList cells;
                for (int column = 0; column < model->columnCount(); ++column)
                    cells << model->index(row, column).data().toString();
                values << name + QString::number(row) + ": " + cells.join(" | ");
            }
            values << name + QString::number(model->rowCount()) + " rows";
        }
    }
    return values;
}

// The lines in which two lists differ, for a failure message.
std::string differences(const QStringList& shown, const QStringList& expected) {
    std::string out;
    for (qsizetype i = 0; i < std::max(shown.size(), expected.size()); ++i) {
        const QString a = i < shown.size() ? shown[i] : "(none)";
        const QString b = i < expected.size() ? expected[i] : "(none)";
        if (a != b) out += "\n  shows    " + a.toStdString() + "\n  expected " + b.toStdString();
    }
    return out;
}

}  // namespace

// Every pair of kinds of edit, in one tab and then another: the first edit is made
// and undone, then the second is made. Every tab must show the codeplug as a window
// that opened it fresh shows it, and the saved image must be the one the second
// edit alone makes of the loaded file.
TEST_F(UndoTest, AnEditAndItsUndoThenAnotherEditLeaveEveryTabShowingTheDocument) {
    const QString csv = dir.filePath("channels.csv");
    export_channel_csv_file(*window->codeplug(), csv);
    const std::vector<EditCase> cases = edit_cases(csv);

    // What the second edit alone makes of the file.
    std::vector<QByteArray> alone;
    for (const EditCase& c : cases) {
        ASSERT_TRUE(window->load_file(file));
        c.edit(*this);
        alone.push_back(image());
    }
    ASSERT_TRUE(prompter.problems.isEmpty()) << prompter.problems.join("; ").toStdString();

    // The window the tabs are compared with, opened on what the edits saved.
    MainWindow fresh;
    const QString saved = dir.filePath("saved.8kvcp");
    int compared = 0;
    for (size_t a = 0; a < cases.size(); ++a) {
        for (size_t b = 0; b < cases.size(); ++b) {
            if (a == b) continue;
            SCOPED_TRACE(std::string(cases[a].name) + ", undone, then " + cases[b].name);
            ASSERT_TRUE(window->load_file(file));
            cases[a].edit(*this);
            window->action_undo->trigger();
            cases[b].edit(*this);
            EXPECT_EQ(image(), alone[b]);
            EXPECT_TRUE(window->is_modified());

            Codeplug copy = CodeplugState::capture(*window->codeplug())->to_codeplug();
            CodeplugSerializer::to_file(copy, saved);
            ASSERT_TRUE(fresh.load_file(saved));
            // The same records chosen in the lists that show one record's details.
            auto* fresh_channels = qobject_cast<ChannelTableWidget*>(fresh.channel_widget);
            fresh_channels->set_current_row(channels()->current_row());
            qobject_cast<ContactWidget*>(fresh.contact_widget)->set_current_row(contacts()->current_row());
            qobject_cast<GroupListWidget*>(fresh.grouplist_widget)->set_current_row(group_lists()->current_row());
            const auto& all_zones = window->codeplug()->zones;
            const auto zone = std::find(all_zones.begin(), all_zones.end(), zones()->current_zone());
            if (zone != all_zones.end())
                qobject_cast<ZoneWidget*>(fresh.zone_widget)->set_current_row(int(zone - all_zones.begin()));
            qobject_cast<EncryptionWidget*>(fresh.encryption_widget)->set_current_row(keys()->current_row());
            for (int i = 0; i < window->tabs->count(); ++i) {
                SCOPED_TRACE(window->tabs->tabText(i).toStdString());
                const QStringList shown = shown_values(window->tabs->widget(i));
                const QStringList expected = shown_values(fresh.tabs->widget(i));
                EXPECT_TRUE(shown == expected) << differences(shown, expected);
            }
            ++compared;
            // Leave nothing that would ask on the next load.
            while (stack()->canUndo()) stack()->undo();
            fresh.document()->mark_saved();
        }
    }
    EXPECT_EQ(compared, int(cases.size() * (cases.size() - 1)));
    EXPECT_TRUE(prompter.problems.isEmpty()) << prompter.problems.join("; ").toStdString();
}

// An edit that reaches the codeplug without being recorded as a step (a path that
// forgot to commit) still counts as unsaved: the title says so once the next key
// or click is done, closing asks, and a save keeps it. After a recorded step,
// Undo takes back the unrecorded edit first instead of writing over it.
TEST_F(UndoTest, AnEditNoStepRecordedStillCountsAsUnsaved) {
    struct Unrecorded {
        const char* name;
        std::function<void(Codeplug&)> edit;  // changes the codeplug each time it runs
    };
    const Unrecorded cases[] = {
        {"a channel name", [](Codeplug& cp) { cp.channels[1]->name += "x"; }},
        {"a contact name", [](Codeplug& cp) { cp.contacts[0]->name += "x"; }},
        {"a zone member taken out", [](Codeplug& cp) { cp.zones[0]->channels.removeFirst(); }},
        {"a group list member taken out", [](Codeplug& cp) { cp.group_lists[0]->contacts.removeFirst(); }},
        {"a key's alias", [](Codeplug& cp) { cp.encryption_keys[0]->alias += "Q"; }},
        {"the radio name", [](Codeplug& cp) { cp.settings->radio_name += "b"; }},
    };
    window->show();
    const QString saved = dir.filePath("kept.8kvcp");
    for (const Unrecorded& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(saved);
        ASSERT_TRUE(QFile::copy(file, saved));
        ASSERT_TRUE(window->load_file(saved));
        ASSERT_FALSE(window->windowTitle().endsWith(" *"));
        const QByteArray before = image();
        c.edit(*window->codeplug());
        const QByteArray edited = image();
        ASSERT_NE(edited, before);
        ASSERT_EQ(stack()->count(), 0);
        EXPECT_TRUE(window->is_modified());

        // The title follows after the next key or click...
        QTest::keyClick(window->tabs->tabBar(), Qt::Key_Shift);
        QApplication::processEvents();
        EXPECT_TRUE(window->windowTitle().endsWith(" *"));
        // ...and closing asks.
        prompter.answer_button(QMessageBox::Cancel);
        EXPECT_FALSE(window->close());
        EXPECT_EQ(prompter.last().title, "Unsaved Changes");
        prompter.problems.clear();
        // A save keeps it, and is the saved state then.
        ASSERT_TRUE(window->save_file());
        EXPECT_FALSE(window->is_modified());
        EXPECT_FALSE(window->windowTitle().endsWith(" *"));
        EXPECT_EQ(image(), edited);

        // After a recorded step: a click on a tab shows the next one as unsaved too, and
        // Undo takes it back before the step.
        channels()->add_channel();
        const QByteArray added = image();
        ASSERT_TRUE(window->save_file());
        c.edit(*window->codeplug());
        ASSERT_NE(image(), added);
        QTabBar* bar = window->tabs->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect((bar->currentIndex() + 1) % bar->count()).center());
        QApplication::processEvents();
        EXPECT_TRUE(window->windowTitle().endsWith(" *"));
        window->action_undo->trigger();
        EXPECT_EQ(image(), added);
        EXPECT_FALSE(window->is_modified());
        window->action_undo->trigger();
        EXPECT_EQ(image(), edited);
        EXPECT_TRUE(window->is_modified());
        // Nothing left that would ask on the next load.
        window->document()->mark_saved();
    }
    EXPECT_TRUE(prompter.problems.isEmpty()) << prompter.problems.join("; ").toStdString();
}
