// The editor never drops or changes what the user typed or loaded without saying so.
// Each test drives the real widgets and checks what reaches the written file.
#include "gui/tabs/channel_table.h"
#include "gui/tabs/contact_widget.h"
#include "gui/tabs/encryption_widget.h"
#include "gui/tabs/fm_widget.h"
#include "gui/tabs/grouplist_widget.h"
#include "gui/main_window.h"
#include "gui/tabs/settings_widget.h"
#include "gui/tabs/zone_widget.h"
#include "gui_fixture.h"
#include "kv8m_codeplug/codecs.h"
#include "kv8m_codeplug/config_block.h"
#include "kv8m_codeplug/constants.h"
#include "kv8m_codeplug/demo_codeplug.h"
#include "kv8m_codeplug/diag.h"
#include "kv8m_codeplug/errors.h"
#include "kv8m_codeplug/dropdowns.h"
#include "kv8m_codeplug/parser.h"
#include "kv8m_codeplug/serializer.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QWheelEvent>
#include <functional>
#include <memory>

using namespace kv8m;
using F = ChannelDetailsPanel::Field;

namespace {

// Gives each test a temporary directory and the means to act as a user would: keys typed one by
// one, cells edited through their editors, wheel turns. Results are judged on what comes back when
// the written file is parsed again, so a value that only looks right on screen does not pass.
class NothingLost : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // A failed assertion in SetUp keeps the test body from running, so no test goes on without
        // a directory.
        ASSERT_TRUE(dir.isValid());
    }

    QString path(const QString& name) const { return dir.filePath(name); }
    // Returns the path it wrote to, so a write and a read can be nested into one round trip.
    QString write_codeplug(const QString& name, Codeplug cp) {
        CodeplugSerializer::to_file(cp, path(name));
        return path(name);
    }
    static Codeplug read_codeplug(const QString& file) {
        // The capture covers just this one parse and ends with the function, so it does not
        // swallow what the widgets report elsewhere.
        DiagCapture quiet;
        return CodeplugParser::from_file(file).parse();
    }
    QString write_text(const QString& name, const QString& text) {
        QFile f(path(name));
        // ASSERT_TRUE cannot be used here because it returns without a value, so a failure to open
        // is recorded and the function goes on.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
        // The file is closed as f goes out of scope, so the text is on disk by the time the caller
        // has the path.
        return path(name);
    }

    // Types as a user does, one key event a character (any script).
    static void type(QWidget* w, const QString& text) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            // A character outside the basic plane, such as an emoji, takes two QChars. Both halves
            // go into one event, and the step at the end of the loop skips the second.
            const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            // The key code is 0 and only the text counts, which is how Chinese or accented letters
            // can be typed without a keyboard layout.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text.mid(i, n));
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, text.mid(i, n));
            QApplication::sendEvent(w, &press);
            QApplication::sendEvent(w, &release);
            i += n - 1;
        }
    }
    // Deletes and types instead of calling setText(), which would not emit textEdited. The field
    // is empty for a moment and then holds each part of the text in turn, so its handlers see
    // those states too.
    static void retype(QLineEdit* edit, const QString& text) {
        edit->selectAll();
        edit->del();
        type(edit, text);
    }
    // Opens a table cell's editor, types over its text and commits with Return.
    static void type_into_cell(QTableView* table, int row, int column, const QString& text) {
        const QModelIndex index = table->model()->index(row, column);
        // A failed assertion in a helper leaves only the helper; the test that called it goes on.
        ASSERT_TRUE(index.isValid());
        table->setCurrentIndex(index);
        table->edit(index);
        // The view gives out the cell's open editor here. Null means that the cell did not open
        // for editing or that its editor is no line edit.
        auto* editor = qobject_cast<QLineEdit*>(table->indexWidget(index));
        ASSERT_NE(editor, nullptr);
        retype(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();  // the view commits the editor's data queued
    }
    static void wheel(QWidget* w) {
        // A delta of -120 is one notch downwards, which raises a vertical scroll bar's value. A
        // control that ignores the event passes it on to its parents, and that is how it reaches
        // the page.
        QWheelEvent event(QPointF(4, 4), w->mapToGlobal(QPointF(4, 4)), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &event);
    }

    // The directory and the files in it are removed when the fixture is destroyed.
    QTemporaryDir dir;
};

ContactWidget* contacts_of(MainWindow& w) { return qobject_cast<ContactWidget*>(w.contact_widget); }
ChannelTableWidget* channels_of(MainWindow& w) { return qobject_cast<ChannelTableWidget*>(w.channel_widget); }

}  // namespace

// ---- 1. unsaved changes ------------------------------------------------------------

TEST_F(NothingLost, UnsavedChangesAreAskedAboutBeforeAnythingReplacesThem) {
    // Both files have the same contents, so comparing names could not tell which one is open. The
    // checks below compare the codeplug pointer instead.
    const QString first = write_codeplug("first.8kvcp", make_demo_codeplug());
    const QString second = write_codeplug("second.8kvcp", make_demo_codeplug());
    const QString csv = write_text("in.csv", "Channel Number,Rx Frequency,Channel Name\n3,145.5,Imported\n");
    MainWindow window;
    ASSERT_TRUE(window.load_file(first));
    ContactWidget* contacts = contacts_of(window);
    ChannelTableWidget* channels = channels_of(window);
    ASSERT_TRUE(contacts && channels);
    auto* contact_name = ui<QLineEdit>(contacts, "name_edit");
    contacts->set_current_row(1);
    retype(contact_name, "Edited");
    ASSERT_TRUE(window.is_modified());
    // Keeps the very object the edit went into. As long as the window returns this pointer,
    // nothing has replaced the codeplug.
    const CodeplugPtr edited = window.codeplug();
    const size_t channel_count = edited->channels.size();

    // Run after each cancelled action: the same codeplug, still marked as modified, with the
    // edited name and the channel count as they were. Save must be the default, so that a hasty
    // Return keeps the work.
    auto expect_untouched = [&](const char* where) {
        SCOPED_TRACE(where);
        EXPECT_EQ(window.codeplug(), edited);
        EXPECT_TRUE(window.is_modified());
        EXPECT_EQ(edited->contacts[1]->name, "Edited");
        EXPECT_EQ(edited->channels.size(), channel_count);
        EXPECT_EQ(prompter.of_kind(PromptKind::QUESTION).last().title, "Unsaved Changes");
        EXPECT_EQ(prompter.of_kind(PromptKind::QUESTION).last().default_button, QMessageBox::Save);
    };

    // Cancel, at every door: Open, a codeplug read from the radio, a replacing import
    // from the menu and from the tab's own button.
    prompter.answer_button(QMessageBox::Cancel);
    window.open_file();
    // The question comes before the file dialog, so after Cancel no file has been asked for.
    EXPECT_TRUE(prompter.of_kind(PromptKind::OPEN_FILE).isEmpty());
    expect_untouched("open");
    EXPECT_EQ(prompter.last().text, "You have unsaved changes. Do you want to save before opening another file?");

    prompter.answer_button(QMessageBox::Cancel);
    // The codeplug read from the radio is already in a file of its own. Cancel only keeps it from
    // being loaded, and the status bar says where to find it.
    EXPECT_FALSE(window.load_backup_file(second, false));
    expect_untouched("read from radio");
    EXPECT_EQ(window.status_bar->currentMessage(), "Codeplug read from the radio saved to second.8kvcp, not loaded");

    for (const bool from_menu : {true, false}) {
        // The answers are queued in the order the import needs them: the file, how to import it,
        // and then what to do about the unsaved changes.
        prompter.answer_file(csv);
        prompter.answer_choice(0);  // "Replace existing"
        prompter.answer_choice(2);  // "Cancel"
        if (from_menu)
            window.import_csv();
        else
            channels->on_import_csv_clicked();
        expect_untouched(from_menu ? "import from the menu" : "import from the tab");
        // The imports ask with a choice box that has its own button texts, so the question is
        // looked up under another kind than for Open.
        EXPECT_EQ(prompter.of_kind(PromptKind::CHOICE).last().title, "Unsaved Changes");
        EXPECT_EQ(prompter.of_kind(PromptKind::CHOICE).last().detail, "Save|Replace Without Saving|Cancel");
    }
    // Appending replaces nothing: no question.
    prompter.clear();
    // Only the file and the choice to append are queued, since no further question may follow.
    prompter.answer_file(csv);
    prompter.answer_choice(1);
    window.import_csv();
    EXPECT_TRUE(prompter.of_kind(PromptKind::QUESTION).isEmpty());
    EXPECT_TRUE(prompter.problems.isEmpty()) << prompter.problems.join("; ").toStdString();

    // A save that fails keeps the edits and stops the open.
    ASSERT_TRUE(QFile::remove(first));
    ASSERT_TRUE(QDir().mkdir(first));  // the file's place is taken: the save cannot succeed
    prompter.clear();
    prompter.answer_button(QMessageBox::Save);
    window.open_file();
    EXPECT_EQ(prompter.of_kind(PromptKind::CRITICAL).size(), 1);
    // Choosing Save makes the open depend on the save: when it fails, one error appears, the file
    // dialog stays away and the edited codeplug remains loaded.
    EXPECT_TRUE(prompter.of_kind(PromptKind::OPEN_FILE).isEmpty());
    EXPECT_EQ(window.codeplug(), edited);
    EXPECT_TRUE(window.is_modified());

    // Discard goes on.
    prompter.answer_button(QMessageBox::Discard);
    prompter.answer_file(second);
    window.open_file();
    // A different pointer shows that the second file really was loaded, which equal contents would
    // not.
    EXPECT_NE(window.codeplug(), edited);
    EXPECT_FALSE(window.is_modified());

    // Save goes on after writing the edits to the file.
    contacts->set_current_row(1);
    retype(contact_name, "Kept");
    prompter.answer_button(QMessageBox::Save);
    // An empty file name stands for a cancelled dialog. The second file therefore stays open, and
    // it is also where the save went.
    prompter.answer_file("");  // the open dialog cancelled after the save
    window.open_file();
    // The save counts even though the open that prompted it was cancelled afterwards.
    EXPECT_FALSE(window.is_modified());
    EXPECT_EQ(read_codeplug(second).contacts[1]->name, "Kept");
    EXPECT_TRUE(prompter.problems.isEmpty()) << prompter.problems.join("; ").toStdString();
}

// ---- 2. blank names ----------------------------------------------------------------

TEST_F(NothingLost, BlankNamesAreRefusedWhereTheyAreTyped) {
    MainWindow window;
    window.load_codeplug(make_demo_codeplug(), "Demo");
    // The state before the attempts goes through the same write and read as the one after, so a
    // difference can only come from the attempts.
    const Codeplug before = read_codeplug(write_codeplug("before.8kvcp", *window.codeplug()));
    auto* zones = qobject_cast<ZoneWidget*>(window.zone_widget);
    auto* group_lists = qobject_cast<GroupListWidget*>(window.grouplist_widget);
    auto* keys = qobject_cast<EncryptionWidget*>(window.encryption_widget);
    ContactWidget* contacts = contacts_of(window);
    ASSERT_TRUE(zones && group_lists && keys && contacts);

    // Zones: a new or renamed zone needs a name.
    prompter.answer_text(QStringLiteral("   "));
    zones->add_zone();
    EXPECT_EQ(prompter.last().kind, PromptKind::WARNING);
    EXPECT_EQ(prompter.last().text, "Name cannot be empty");
    // Renaming goes through the double click on the name cell, a different way in from adding, and
    // has to refuse a blank name as well.
    zones->set_current_row(0);
    prompter.answer_text(QStringLiteral(" "));
    zones->on_cell_double_clicked(0, ZoneWidget::ZONE_COL_NAME);
    EXPECT_EQ(prompter.last().text, "Name cannot be empty");

    // Contacts and key aliases: the field says so, the record keeps its name.
    contacts->set_current_row(1);
    auto* contact_name = ui<QLineEdit>(contacts, "name_edit");
    // On the way to three spaces the field is also empty for a moment; neither state may reach the
    // contact.
    retype(contact_name, "   ");
    EXPECT_EQ(contact_name->toolTip(), "Name cannot be empty");
    keys->set_current_row(0);
    auto* key_alias = ui<QLineEdit>(keys, "alias_edit");
    retype(key_alias, "  ");
    EXPECT_EQ(key_alias->toolTip(), "Alias cannot be empty");

    // Group lists: a blank name typed over the cell is refused with a word.
    type_into_cell(ui<QTableView>(group_lists, "table"), 0, GroupListWidget::COL_NAME, "    ");
    EXPECT_EQ(prompter.last().text, "Name cannot be empty");
    EXPECT_TRUE(prompter.problems.isEmpty()) << prompter.problems.join("; ").toStdString();

    // Every record is still in the written file, under its name.
    const Codeplug after = read_codeplug(write_codeplug("after.8kvcp", *window.codeplug()));
    // Collects the names in list order from any list of pointers. Comparing whole lists shows a
    // lost, renamed or moved record alike.
    auto names = [](const auto& list, auto name_of) {
        QStringList out;
        for (const auto& r : list) out << name_of(*r);
        return out;
    };
    EXPECT_EQ(names(after.zones, [](const Zone& z) { return z.name; }),
              names(before.zones, [](const Zone& z) { return z.name; }));
    EXPECT_EQ(names(after.contacts, [](const Contact& c) { return c.name; }),
              names(before.contacts, [](const Contact& c) { return c.name; }));
    EXPECT_EQ(names(after.group_lists, [](const GroupList& g) { return g.name; }),
              names(before.group_lists, [](const GroupList& g) { return g.name; }));
    EXPECT_EQ(names(after.encryption_keys, [](const EncryptionKey& k) { return k.alias; }),
              names(before.encryption_keys, [](const EncryptionKey& k) { return k.alias; }));

    // The writer refuses such a record outright, naming it, and writes nothing.
    Codeplug blank = make_demo_codeplug();
    // Sets the name on the record itself, past the widgets, so that only the writer is left to
    // refuse it.
    blank.zones[1]->name = "   ";
    try {
        CodeplugSerializer::to_file(blank, path("blank.8kvcp"));
        // Reached only when the writer did not throw, so a blank name that gets through fails the
        // test.
        ADD_FAILURE() << "a blank zone name was written";
    } catch (const Error& e) {
        // The message counts records from one: zones[1] is "Zone 2".
        EXPECT_TRUE(e.message().startsWith("Zone 2 ('   '): the name cannot be empty")) << e.message().toStdString();
    }
    // The refusal must leave no file behind, not even an empty or partly written one.
    EXPECT_FALSE(QFile::exists(path("blank.8kvcp")));
}

// ---- 3. texts that do not fit --------------------------------------------------------

TEST_F(NothingLost, EveryFixedWidthInputTakesOnlyWhatItsFieldHolds) {
    MainWindow window;
    window.load_codeplug(make_demo_codeplug(), "Demo");
    ChannelTableWidget* channels = channels_of(window);
    ContactWidget* contacts = contacts_of(window);
    auto* keys = qobject_cast<EncryptionWidget*>(window.encryption_widget);
    auto* group_lists = qobject_cast<GroupListWidget*>(window.grouplist_widget);
    auto* settings = qobject_cast<SettingsWidget*>(window.settings_widget);
    auto* fm = qobject_cast<FMWidget*>(window.fm_widget);
    ASSERT_TRUE(channels && contacts && keys && group_lists && settings && fm);
    channels->set_current_row(0);
    contacts->set_current_row(1);
    keys->set_current_row(0);

    // Typed one character at a time: two-byte characters count twice.
    const QString typed = QString::fromUtf8("Calling, \"2m\" ün 中文频道名称很长");
    // The width is in encoded bytes, not characters.
    struct Field {
        const char* name;
        QLineEdit* edit;
        int width;
    };
    const Field fields[] = {
        {"channel name", channels->details_panel().field_control<QLineEdit>(F::NAME), 16},
        {"contact name", ui<QLineEdit>(contacts, "name_edit"), 16},
        {"key alias", ui<QLineEdit>(keys, "alias_edit"), 14},
        {"radio name", ui<QLineEdit>(settings, "radio_name_edit"), 16},
        {"startup message", ui<QLineEdit>(settings, "startup_message_edit"), 32},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.name);
        // With 32 bytes, the first 18 go to the text up to the space after "ün" and 14 to seven
        // Chinese characters, so the startup message loses just the eighth. Narrower fields stop
        // earlier.
        retype(f.edit, typed);
        EXPECT_EQ(f.edit->text(), fit_encoded_text(typed, f.width));
        // Checks the size apart from fit_encoded_text(), so an error in that function alone could
        // not make both checks pass.
        EXPECT_LE(encoded_text_size(f.edit->text()), f.width);
    }
    // Worked by hand: "Calling," takes 8 bytes, the space 1, the quoted 2m 4, another space 1 and
    // ü 2, together 16. The next letter no longer fits.
    EXPECT_EQ(ui<QLineEdit>(contacts, "name_edit")->text(), QString::fromUtf8("Calling, \"2m\" ü"));

    // Table cells and the zone name box take no more either.
    type_into_cell(ui<QTableView>(group_lists, "table"), 0, GroupListWidget::COL_NAME, "ABCDEFGHIJKLMNOPQRSTU");
    // Group list names hold 14 bytes, so of the 21 letters typed A to N remain.
    EXPECT_EQ(group_lists->cell_text(0, GroupListWidget::COL_NAME), "ABCDEFGHIJKLMN");
    type_into_cell(ui<QTableView>(channels, "table"), 0, ChannelTableWidget::COL_NAME, typed);
    EXPECT_EQ(channels->cell_text(0, ChannelTableWidget::COL_NAME), fit_encoded_text(typed, 16));
    auto* presets = ui<QTableView>(fm, "preset_table");
    type_into_cell(presets, 0, FMWidget::COL_NAME, typed);
    EXPECT_EQ(presets->model()->index(0, FMWidget::COL_NAME).data().toString(), fit_encoded_text(typed, 16));
    auto* zones = qobject_cast<ZoneWidget*>(window.zone_widget);
    prompter.answer_text(typed);
    zones->add_zone();
    // The scripted prompter hands over the whole text, so what is checked here is the limit given
    // to the box. The stored zone name is compared further down.
    EXPECT_EQ(prompter.of_kind(PromptKind::TEXT).last().max_bytes, 16);

    // What the editor shows is what the file holds.
    window.codeplug()->fm_data = fm->get_fm_data();
    // The FM tab gives out its data through get_fm_data(), so that data is put into the codeplug
    // first; the read then covers all the inputs at once.
    const Codeplug back = read_codeplug(write_codeplug("out.8kvcp", *window.codeplug()));
    EXPECT_EQ(back.contacts[1]->name, ui<QLineEdit>(contacts, "name_edit")->text());
    EXPECT_EQ(back.group_lists[0]->name, "ABCDEFGHIJKLMN");
    // The table's first row is the channel with the lowest position, which need not be the first
    // in the list, so it is looked up through the sorted list and its position.
    EXPECT_EQ(back.get_channel_by_position(window.codeplug()->get_channels_sorted_by_position()[0]->position)->name,
              channels->cell_text(0, ChannelTableWidget::COL_NAME));
    // Cut to 14 bytes, the typed text ends in the space after the quoted 2m, and so the field's
    // text is trimmed before comparing.
    EXPECT_EQ(back.encryption_keys[0]->alias,
              ui<QLineEdit>(keys, "alias_edit")->text().trimmed());  // ends are never stored
    EXPECT_EQ(back.settings->radio_name, ui<QLineEdit>(settings, "radio_name_edit")->text());
    EXPECT_EQ(back.settings->startup_message, ui<QLineEdit>(settings, "startup_message_edit")->text());
    // add_zone() puts the new zone at the end of the list, where it also comes back from the file.
    EXPECT_EQ(back.zones.back()->name, fit_encoded_text(typed, 16));
    EXPECT_EQ(FMParser::parse(back.fm_data).presets[0].name, fit_encoded_text(typed, 16));
}

TEST_F(NothingLost, CharactersGbkLacksAreFlaggedAtOnce) {
    MainWindow window;
    window.load_codeplug(make_demo_codeplug(), "Demo");
    ContactWidget* contacts = contacts_of(window);
    auto* contact_name = ui<QLineEdit>(contacts, "name_edit");
    contacts->set_current_row(1);

    retype(contact_name, QString::fromUtf8("Jörg Müller"));
    const QString tip = contact_name->toolTip();
    EXPECT_TRUE(tip.contains(QString::fromUtf8("lacks ö"))) << tip.toStdString();
    EXPECT_FALSE(tip.contains(QString::fromUtf8("ü")));  // GBK has ü
    EXPECT_FALSE(contact_name->styleSheet().isEmpty());
    // It is written in Latin-1, and the radio reads it back garbled: that is what the
    // warning is about.
    const Codeplug back = read_codeplug(write_codeplug("out.8kvcp", *window.codeplug()));
    // In Latin-1 the ö is the byte F6 and the r after it 72. GBK reads these two as a single
    // two-byte character, so the name cannot come back as typed.
    EXPECT_NE(back.contacts[1]->name, QString::fromUtf8("Jörg Müller"));

    // GBK has both the ü and the Chinese character, so this mixed name is stored whole, and the
    // earlier warning has to disappear with its styling.
    retype(contact_name, QString::fromUtf8("Jürgen 张"));
    EXPECT_TRUE(contact_name->toolTip().isEmpty());
    EXPECT_TRUE(contact_name->styleSheet().isEmpty());
}

// ---- 4. keys holding a byte FF -------------------------------------------------------

TEST_F(NothingLost, KeyValuesTheRadioCannotHoldAreRefusedAndPastedTextIsCleanedFirst) {
    MainWindow window;
    window.load_codeplug(make_demo_codeplug(), "Demo");
    auto* keys = qobject_cast<EncryptionWidget*>(window.encryption_widget);
    ASSERT_NE(keys, nullptr);
    keys->set_current_row(0);  // an ARC key
    const EncryptionKeyPtr key = keys->current_key();
    // The values below are five bytes, ten hex digits, as this type of key takes; with another
    // type in the first row the test would prove nothing.
    ASSERT_TRUE(key && key->enc_type == EncryptionType::ARC);
    const QString original = key->value;
    auto* value_edit = ui<QLineEdit>(keys, "value_edit");
    auto* length_label = ui<QLabel>(keys, "length_label");

    // One value has the FF in the middle and one at the front, so the check has to look at each
    // byte and not just the first.
    for (const QString& value : {QStringLiteral("12FF345678"), QStringLiteral("FF12345678")}) {
        SCOPED_TRACE(value.toStdString());
        retype(value_edit, value);
        // The field was emptied and retyped on the way, and none of the texts in between may have
        // replaced the stored value either.
        EXPECT_EQ(key->value, original);
        EXPECT_TRUE(length_label->text().contains("Not stored")) << length_label->text().toStdString();
        EXPECT_TRUE(value_edit->toolTip().contains("byte FF"));
    }

    // Pasted text is cleaned before the length counts.
    value_edit->clear();
    QApplication::clipboard()->setText("1A 2B 3C 4D 5E");
    // With its spaces the text has 14 characters, without them the ten a key needs. If the length
    // were limited first, the last digits would be lost before the spaces are taken out.
    value_edit->paste();
    // Where the platform has no working clipboard, the paste leaves the field empty. insert() then
    // puts in the same text, so the cleaning is still tested.
    if (value_edit->text().isEmpty()) value_edit->insert("1A 2B 3C 4D 5E");  // no clipboard here
    EXPECT_EQ(value_edit->text(), "1A2B3C4D5E");
    EXPECT_EQ(key->value, "1A2B3C4D5E");
    EXPECT_TRUE(value_edit->toolTip().isEmpty());

    // Every key, the demo's own included, comes back whole from the file.
    const Codeplug back = read_codeplug(write_codeplug("out.8kvcp", *window.codeplug()));
    // The sizes have to match before the loop uses one index for both lists.
    ASSERT_EQ(back.encryption_keys.size(), window.codeplug()->encryption_keys.size());
    for (size_t i = 0; i < back.encryption_keys.size(); ++i)
        EXPECT_EQ(back.encryption_keys[i]->value, window.codeplug()->encryption_keys[i]->value);
}

// ---- 5. the mouse wheel -------------------------------------------------------------

TEST_F(NothingLost, TheWheelScrollsThePageInsteadOfChangingUnfocusedControls) {
    const CodeplugPtr codeplug = std::make_shared<Codeplug>(make_demo_codeplug());
    SettingsWidget settings_tab;
    settings_tab.load_codeplug(codeplug);
    settings_tab.load_settings(*codeplug->settings);
    // A copy for the two dialogs to work on. It is compared with the untouched settings at the
    // end, as no signal of theirs is watched.
    RadioSettings record = *codeplug->settings;
    SettingsDialog radio_dialog(&record);
    CustomFirmwareDialog custom_dialog(&record);
    FMWidget fm_tab;
    fm_tab.load_fm_data(codeplug->fm_data);
    ChannelTableWidget channel_tab;
    channel_tab.load_codeplug(codeplug);
    channel_tab.set_current_row(0);

    // The scrolls flag marks the pages where the wheel has to move a scroll bar; on the others it
    // must merely leave the control's value alone.
    struct Place {
        const char* name;
        QWidget* page;
        QWidget* control;
        bool scrolls;
    };
    const Place places[] = {
        {"settings tab", &settings_tab, ui<QComboBox>(settings_tab, "key_beep"), true},
        {"settings tab spin box", &settings_tab, ui<QSpinBox>(settings_tab, "radio_id_spin"), true},
        {"radio settings dialog", &radio_dialog, radio_dialog.form.combo("scan_mode"), true},
        {"custom firmware dialog", &custom_dialog, custom_dialog.form.spin("vfo_a_offset"), true},
        {"FM tab", &fm_tab, ui<QComboBox>(fm_tab, "mode_combo"), false},
        {"channel details", &channel_tab, channel_tab.details_panel().field_control<QComboBox>(F::POWER), true},
    };
    // The spies are attached after the tabs have been loaded, so only a change made by the wheel
    // could be counted.
    QSignalSpy settings_changed(&settings_tab, &SettingsWidget::modified);
    QSignalSpy fm_changed(&fm_tab, &FMWidget::modified);
    QSignalSpy channel_changed(&channel_tab, &ChannelTableWidget::modified);
    for (const Place& p : places) {
        SCOPED_TRACE(p.name);
        ASSERT_NE(p.control, nullptr);
        p.page->resize(500, 160);  // the page must scroll
        p.page->show();
        QApplication::processEvents();
        // Reads the shown value from either kind of control: the current text of a combo box,
        // otherwise the text of a spin box.
        auto value_of = [&] {
            if (auto* combo = qobject_cast<QComboBox*>(p.control)) return combo->currentText();
            return qobject_cast<QAbstractSpinBox*>(p.control)->text();
        };
        QScrollBar* bar = nullptr;
        // Climbs from the control to the nearest scroll area around it. Where there is none, bar
        // stays null, and the scroll position is not read.
        for (QWidget* w = p.control->parentWidget(); w && !bar; w = w->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(w)) bar = area->verticalScrollBar();
        const QString before = value_of();
        const int scroll_before = bar ? bar->value() : 0;
        p.control->clearFocus();                               // a shown window gives its first control the focus
        EXPECT_EQ(p.control->focusPolicy(), Qt::StrongFocus);  // the wheel gives no focus
        wheel(p.control);
        EXPECT_EQ(value_of(), before);
        if (p.scrolls) {
            ASSERT_NE(bar, nullptr);
            EXPECT_GT(bar->value(), scroll_before);
        }
        // Hidden again before the next page is shown, so that no two pages are on screen and
        // compete for the focus.
        p.page->hide();
    }
    // The shown value could be right while a tab still reports a change, which would mark the
    // codeplug as modified. Hence the separate count.
    EXPECT_EQ(settings_changed.count(), 0);
    EXPECT_EQ(fm_changed.count(), 0);
    EXPECT_EQ(channel_changed.count(), 0);
    EXPECT_EQ(record, *codeplug->settings);
}

// ---- 6. settings that say one thing and store another ----------------------------------

TEST_F(NothingLost, BandsAndSettingsStoreWhatTheyShow) {
    auto codeplug = std::make_shared<Codeplug>();
    codeplug->settings = RadioSettings{};
    // The positions have gaps and differ from the places in the list, so mixing up a position, a
    // list index and an index within a zone gives a wrong channel.
    for (int p : {7, 12, 25, 30}) {
        Channel c;
        c.position = p;
        c.name = QStringLiteral("P%1").arg(p);
        c.rx_freq = c.tx_freq = 14550000;
        codeplug->add_channel(std::move(c));
    }
    auto zone = [&](const QString& name, std::initializer_list<int> positions, std::array<int, 2> cur) {
        Zone z;
        z.name = name;
        // A zone refers to its channels by uuid, so the channels must be in the codeplug before
        // the zone is made; the lookup result is used unchecked.
        for (int p : positions) z.add_channel(codeplug->get_channel_by_position(p)->uuid);
        z.cur_ch = cur;
        return codeplug->add_zone(std::move(z));
    };
    // The current channel is an index into the zone's own members, with one entry for each band.
    // For band A, 1 means the second member, position 30.
    zone("Analog", {12, 30}, {1, 0});
    // The members are not in order of position: band A's index 0 is position 25, not 7.
    zone("Digital", {25, 7}, {0, 0});
    codeplug->settings->work_mode_a = SettingsWidget::MODE_CHANNEL;
    // The setting stores a position less one, so 24 selects the channel at position 25.
    codeplug->settings->channel_a = 24;  // position 25
    SettingsWidget tab;
    tab.load_codeplug(codeplug);
    tab.load_settings(*codeplug->settings);
    // Band A's start position controls.
    const struct {
        QComboBox* mode_combo;
        QComboBox* zone_combo;
        QComboBox* channel_combo;
    } a = {ui<QComboBox>(tab, "band_a_mode_combo"), ui<QComboBox>(tab, "band_a_zone_combo"),
           ui<QComboBox>(tab, "band_a_channel_combo")};
    EXPECT_EQ(a.channel_combo->currentText(), "25 - P25");

    // After every switch the file holds what band A shows.
    auto expect_file_matches_band = [&](const char* step) {
        SCOPED_TRACE(step);
        const Codeplug back = read_codeplug(write_codeplug("bands.8kvcp", *codeplug));
        EXPECT_EQ(back.settings->work_mode_a, a.mode_combo->currentData().toInt());
        if (a.mode_combo->currentData().toInt() == SettingsWidget::MODE_ZONE) {
            // In zone mode the setting holds the zone's index in the list, and the zone itself
            // remembers the current channel.
            const Zone& z = *back.zones[size_t(back.settings->zone_a)];
            // The combo shows "0 - Analog", so the part after the dash is the name. The channel
            // box's data is compared with the index stored in the zone, for example "Analog 1" on
            // both sides.
            EXPECT_EQ(z.name + " " + QString::number(z.cur_ch[0]),
                      a.zone_combo->currentText().section(" - ", 1) + " " + a.channel_combo->currentData().toString());
        } else {
            // In channel mode the stored number is one less than the position, so 24 + 1 finds
            // position 25, whose label must be the one shown.
            const ChannelPtr ch = back.get_channel_by_position(back.settings->channel_a + 1);
            ASSERT_NE(ch, nullptr);
            EXPECT_EQ(QStringLiteral("%1 - %2").arg(ch->position).arg(ch->name), a.channel_combo->currentText());
        }
    };
    // The index is found by the mode's value, so the order of the entries does not matter. Setting
    // it fires the same signals as a choice by the user.
    a.mode_combo->setCurrentIndex(a.mode_combo->findData(SettingsWidget::MODE_ZONE));
    EXPECT_EQ(a.zone_combo->currentText(), "0 - Analog");
    EXPECT_EQ(a.channel_combo->currentText(), "30 - P30");  // the zone's own current channel
    expect_file_matches_band("to zone mode");
    a.zone_combo->setCurrentIndex(1);
    // The other zone brings its own current channel, so both the zone index and the channel index
    // in the file have to follow.
    expect_file_matches_band("other zone");
    a.mode_combo->setCurrentIndex(a.mode_combo->findData(SettingsWidget::MODE_CHANNEL));
    EXPECT_EQ(a.channel_combo->currentText(), "25 - P25");  // the band's stored channel again
    expect_file_matches_band("back to channel mode");

    // A value only the other dialog's list offers survives OK in this one.
    RadioSettings& s = *codeplug->settings;
    {
        // The dialog works on the codeplug's own settings through the pointer, so what accept()
        // stores is there for the second dialog.
        CustomFirmwareDialog custom(&s);
        QComboBox* c = custom.form.combo("scan_return");
        c->setCurrentIndex(c->findText("Last Call CH"));
        custom.accept();
    }
    SettingsDialog radio(&s);
    // OK is pressed without touching anything. The dialog's own list lacks the stored value, and
    // it must leave it as it is instead of storing whatever entry its box happens to show.
    radio.ok_button->click();
    EXPECT_EQ(read_codeplug(write_codeplug("scan.8kvcp", *codeplug)).settings->scan_return, 2);
}

// ---- 7. FM frequencies -----------------------------------------------------------------

TEST_F(NothingLost, FmFrequencyCellsTakeTheLocalesSeparatorAndRefuseTheRest) {
    FMSettings settings;
    settings.presets[0].name = "Home";
    settings.presets[0].frequencies[0] = 88.5;
    FMWidget tab;
    tab.load_fm_data(FMSerializer::serialize(settings));
    const int column = FMWidget::COL_FIRST_FREQ;
    // Parses the data the tab gives out at the moment of the call, so each check sees the stored
    // frequency and not just the cell.
    auto stored = [&] { return FMParser::parse(tab.get_fm_data()).presets[0].frequencies[0]; };
    auto* presets = ui<QTableView>(tab, "preset_table");

    // A QLocale made without arguments is the current default. It is kept because the default
    // applies to the whole process and has to be put back for the tests that follow.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    type_into_cell(presets, 0, column, "88,1");
    QLocale::setDefault(previous);
    EXPECT_EQ(stored(), 88.1);
    // The comma is accepted as typed, but the cell then shows the frequency with a point.
    EXPECT_EQ(presets->model()->index(0, column).data().toString(), "88.1");

    QLocale::setDefault(QLocale::c());
    // The comma that was right a moment ago is now refused, as the separator follows the locale.
    // The other two are a text that is no number and a number that is out of range.
    for (const char* bad : {"88,1", "abc", "120"}) {
        SCOPED_TRACE(bad);
        // Cleared for each value, so that exactly one warning belongs to each refused entry.
        prompter.clear();
        type_into_cell(presets, 0, column, bad);
        // The frequency accepted before must survive the refusal in the data as well as in the
        // cell.
        EXPECT_EQ(stored(), 88.1);
        EXPECT_EQ(presets->model()->index(0, column).data().toString(), "88.1");
        ASSERT_EQ(prompter.of_kind(PromptKind::WARNING).size(), 1);
        EXPECT_EQ(prompter.last().title, "Invalid Frequency");
    }
    QLocale::setDefault(previous);
}

// ---- 8. channel CSV round trip ---------------------------------------------------------

TEST_F(NothingLost, ChannelCsvExportThenImportKeepsEveryFieldOfTheFile) {
    Codeplug original;
    original.settings = RadioSettings{};
    // Commas and quotes in the names make the export quote and escape its fields; the Chinese and
    // accented letters test the encoding on the way.
    const QStringList names = {QStringLiteral("Net, \"North\""), QString::fromUtf8("中文频道名"), "Rpt \"B\", 2",
                               "Simplex", QString::fromUtf8("Ünterwegs")};
    const QStringList tones = {"", "67.0", "254.1", "D023N", "D754I", "D432N"};
    int position = 1;
    // Digital channels walk through every value of every digital option.
    for (int i = 0; i < 41; ++i) {
        Channel c;
        c.position = position++;
        c.name = names[i % names.size()];
        // The receive frequency rises and the transmit frequency falls, and the two never meet
        // within 41 steps, so swapped columns would show.
        c.rx_freq = 43000000 + i * 1250;
        c.tx_freq = 43500000 - i * 1250;
        c.mode = ChannelMode::DIGITAL;
        c.power = i % 2 ? PowerLevel::LOW : PowerLevel::HIGH;
        c.scan = i % 3 ? ScanMode::ADD : ScanMode::REMOVE;
        c.rx_tx = i % 3;
        c.dmr_time_slot = i % 2;
        c.dmr_color_code = i % 16;
        // The options divide i by different numbers, so they do not all change together, and a
        // mix-up between two of them shows up in some channel.
        c.dmr_mode = (i / 2) % 2;
        c.dmr_monitor = (i / 3) % 2;
        c.dmr_busy_lock = (i / 2) % 3;
        c.tot = i;  // every time-out the list offers
        c.use_radio_id = i % 4 == 0;
        // A channel using the radio's ID has 0 here; the rest get a number of their own, such as
        // 100005 for i = 5.
        c.dmr_id = c.use_radio_id ? 0 : 100000 + i;
        original.add_channel(std::move(c));
    }
    // Analog channels: every tone form, both directions, every analog option.
    for (int i = 0; i < 41; ++i) {
        Channel c;
        // Goes on counting after the digital channels, so the analog ones take positions 42 to 82.
        c.position = position++;
        c.name = names[(i + 2) % names.size()];
        c.rx_freq = 14400000 + i * 1250;
        c.tx_freq = 14600000 - i * 1250;
        c.mode = ChannelMode::ANALOG;
        c.power = i % 2 ? PowerLevel::HIGH : PowerLevel::LOW;
        c.scan = i % 2 ? ScanMode::REMOVE : ScanMode::ADD;
        c.rx_tx = (i + 1) % 3;
        // The transmit tone is always the next one in the list, so the two directions never match:
        // i = 0 has no receive tone and sends 67.0, i = 5 receives D432N and has no transmit tone.
        const QString rx = tones[i % tones.size()], tx = tones[(i + 1) % tones.size()];
        c.rx_ctcss = rx.isEmpty() ? std::nullopt : std::optional<QString>(rx);
        c.tx_ctcss = tx.isEmpty() ? std::nullopt : std::optional<QString>(tx);
        c.bandwidth = i % 2;
        c.ana_busy_lock = i % 3;
        c.tot = 40 - i;  // the file keeps an analog time-out here
        c.tail_tone = i % 5;
        c.scramble = i % 9;
        c.ctdcs_select = i % 5;
        c.analog_modulation = AnalogModulation(i % 3);
        // Every fourth channel has no code. The others get multiples reduced to below 0xFFFFFFFF
        // so they fit 32 bits; the factor is 64 bits wide because the product for larger i is not.
        c.mute_code = i % 4 == 0 ? 0 : 0x1234ABCDll * i % 0xFFFFFFFFll;
        original.add_channel(std::move(c));
    }
    const QString first_file = write_codeplug("first.8kvcp", std::move(original));

    // Out of the file, through the Channels tab's export, into an empty codeplug.
    ChannelTableWidget exporter;
    // Exports what the file gives back, not the records built above, which have been moved away.
    exporter.load_codeplug(std::make_shared<Codeplug>(read_codeplug(first_file)));
    exporter.export_csv(path("channels.csv"));
    auto empty = std::make_shared<Codeplug>();
    empty->settings = RadioSettings{};
    ChannelTableWidget importer;
    importer.load_codeplug(empty);
    const ChannelCsvImportResult result = importer.import_csv(path("channels.csv"), "replace");
    // All 41 digital and 41 analog channels must arrive, without one being skipped.
    EXPECT_EQ(result.imported, 82);
    EXPECT_EQ(result.skipped, 0);
    // Both sides of the comparison have been through the file once. A name that the file's
    // encoding alters is thus altered on both sides and does not count against the CSV.
    const Codeplug first = read_codeplug(first_file);
    const Codeplug second = read_codeplug(write_codeplug("second.8kvcp", *empty));

    // Field for field, references aside.
    auto fields = [](const Channel& c) {
        // Turns a channel into texts so that a failed comparison prints all its values. timeout()
        // stands in for the raw field, as analog and digital channels keep their time-out in
        // different places.
        return QStringList{c.name,
                           QString::number(c.rx_freq),
                           QString::number(c.tx_freq),
                           enum_name(c.mode),
                           enum_name(c.power),
                           enum_name(c.scan),
                           QString::number(c.rx_tx),
                           QString::number(c.dmr_time_slot),
                           QString::number(c.dmr_color_code),
                           QString::number(c.dmr_mode),
                           QString::number(c.dmr_monitor),
                           QString::number(c.dmr_busy_lock),
                           QString::number(c.timeout()),
                           QString::number(c.dmr_id),
                           c.use_radio_id ? "radio id" : "own id",
                           c.rx_ctcss.value_or("-"),
                           c.tx_ctcss.value_or("-"),
                           QString::number(c.scramble),
                           enum_name(c.analog_modulation),
                           QString::number(c.bandwidth),
                           QString::number(c.ana_busy_lock),
                           QString::number(c.ctdcs_select),
                           QString::number(c.tail_tone),
                           QString::number(c.mute_code)};
    };
    ASSERT_EQ(second.channels.size(), first.channels.size());
    for (const ChannelPtr& c : first.channels) {
        // Matched by position, so the order in which the import added the channels plays no part.
        const ChannelPtr back = second.get_channel_by_position(c->position);
        ASSERT_NE(back, nullptr) << c->position;
        EXPECT_EQ(fields(*back), fields(*c)) << "channel " << c->position;
    }

    // The Channels panel shows the analog time-out the file holds.
    exporter.set_current_row(41);
    const ChannelPtr analog = exporter.channel_at_row(41);
    ASSERT_TRUE(analog && analog->is_analog());
    EXPECT_EQ(exporter.details_panel().field_data(F::TOT_ANALOG).toInt(), analog->timeout());
    EXPECT_NE(analog->timeout(), 0);
}

// ---- 9. import that reports success after dropping rows ----------------------------------

TEST_F(NothingLost, ImportSaysWhatItSkippedAndChanged) {
    auto codeplug = std::make_shared<Codeplug>();
    codeplug->settings = RadioSettings{};
    ChannelTableWidget tab;
    tab.load_codeplug(codeplug);
    // The header counts as row 1 in the report, so channel 1 is row 2 and a row number is always
    // the channel number plus one.
    QString csv = "Channel Number,Rx Frequency,Channel Type,Power,Channel Name,Timeslot,Colour Code,DMR TOT,RX TONE\n";
    const char* rows[] = {
        "1,145.5,Analog,High,Good 1,,,,",       // row 2
        "2,438.1,Digital,High,CC99,1,99,,",     // row 3: refused
        "3,438.1,Digital,High,TS3,3,1,,",       // row 4: refused
        "4,438.1,Digital,High,TOT90,1,1,90s,",  // row 5: refused
        "5,145.5,Analog,High,Tone,,,,999.9",    // row 6: changed (no tone)
        "6,abc,Analog,High,Freq,,,,",           // row 7: refused
        "7,145.5,Analog,High,Good 7,,,,",
        "8,145.5,Analog,High,Good 8,,,,",
        "9,145.5,Analog,High,Good 9,,,,",
        "10,145.5,Analog,Low,Good 10,,,,",
        "11,438.1,Digital,Low,Good 11,2,15,2m,",
        "12,145.5,Analog,High,Good 12,,,,67.0",
        "13,145.5,Analog,High,Good 13,,,,",
        "14,145.5,Analog,High,Good 14,,,,",
        "15,145.5,Analog,Hi,Power Hi,,,,",                // row 16: changed
        "16,145.5,Analog,High,ABCDEFGHIJKLMNOPQRST,,,,",  // row 17: changed
    };
    for (const char* row : rows) csv += QString::fromLatin1(row) + "\n";
    // Two answers are enough here: the file and, with choice 0, to replace. The codeplug is empty,
    // and no question about unsaved changes is expected.
    prompter.answer_file(write_text("rows.csv", csv));
    prompter.answer_choice(0);
    tab.on_import_csv_clicked();

    EXPECT_TRUE(prompter.of_kind(PromptKind::CHOICE).first().text.contains("zones lose their channel members"));
    ASSERT_EQ(prompter.last().kind, PromptKind::WARNING);
    EXPECT_EQ(prompter.last().title, "CSV Import");
    const QString report = prompter.last().text;
    // Sixteen rows make 12 imported and 4 skipped. The three changed ones, rows 6, 16 and 17, are
    // among the 12 and not counted on top of them.
    EXPECT_TRUE(report.startsWith(
        "CSV imported with problems\n\n12 row(s) imported, 4 skipped, 3 with a value not taken as written."))
        << report.toStdString();
    // Each reason names the row, the column and the value as written. A row with a value out of
    // range is skipped; one with an unknown tone, an unknown power or a long name is kept, and the
    // report says what was used.
    for (const char* reason : {
             "Row 3: skipped: Colour Code '99' is outside 0-15",
             "Row 4: skipped: Timeslot '3' is outside 1-2",
             "Row 5: skipped: DMR TOT '90s' is longer than any time-out the channel can store",
             "Row 6: RX TONE '999.9' is no CTCSS or DCS tone: no tone used",
             "Row 7: skipped: Rx Frequency 'abc' is not a frequency in MHz",
             "Row 16: Power 'Hi' is no value of the column: 'Low' used",
             "Row 17: Channel Name 'ABCDEFGHIJKLMNOPQRST' is longer than its 16 bytes: cut to 'ABCDEFGHIJKLMNOP'",
         })
        EXPECT_TRUE(report.contains(QString::fromLatin1(reason))) << reason;

    // Nothing refused was turned into something else.
    const Codeplug back = read_codeplug(write_codeplug("out.8kvcp", *codeplug));
    EXPECT_EQ(back.get_active_channels().size(), 12u);
    // Channel numbers are one less than the rows: the skipped rows 3, 4, 5 and 7 are channels 2,
    // 3, 4 and 6.
    for (int refused : {2, 3, 4, 6}) EXPECT_EQ(back.get_channel_by_position(refused), nullptr) << refused;
    ASSERT_NE(back.get_channel_by_position(5), nullptr);
    // The unknown tone 999.9 becomes no tone at all, not the nearest valid one.
    EXPECT_EQ(back.get_channel_by_position(5)->rx_ctcss, std::nullopt);
    // Colour code 15 is the highest allowed and has to pass, where 99 in row 3 was refused.
    EXPECT_EQ(back.get_channel_by_position(11)->dmr_color_code, 15);
}

// ---- 10. selections that make the next action dangerous ------------------------------------

TEST_F(NothingLost, PasteSelectsOnlyTheCopyAndDeleteQuestionsDefaultToNo) {
    auto codeplug = std::make_shared<Codeplug>(make_demo_codeplug());
    ChannelTableWidget channels;
    channels.load_codeplug(codeplug);
    channels.set_current_row(0);
    const QString original = channels.channel_at_row(0)->name;
    auto* table = ui<DraggableTableView>(channels, "table");
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(table, Qt::Key_V, Qt::ControlModifier);
    const QList<int> selected = table->selected_rows();
    // If the original stayed selected next to its copy, the Delete that follows would take both.
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(channels.channel_at_row(selected[0])->name, original + " Copy");

    prompter.answer_button(QMessageBox::No);
    QTest::keyClick(table, Qt::Key_Delete);
    // The question names the copy alone, which shows that the delete is aimed at just that one
    // row.
    EXPECT_EQ(prompter.last().text, "Delete channel \"" + original + " Copy\"?");
    // Taken after the paste, so it includes the copy, which the answer No has kept.
    const size_t count = codeplug->channels.size();

    // Every delete question has No as its default.
    ContactWidget contacts;
    contacts.load_codeplug(codeplug);
    // Each list gets a selected row, so that its delete has a record to ask about.
    contacts.set_current_row(1);
    GroupListWidget group_lists;
    group_lists.load_codeplug(codeplug);
    group_lists.set_current_row(0);
    ZoneWidget zones;
    zones.load_codeplug(codeplug);
    zones.set_current_row(0);
    EncryptionWidget keys;
    keys.load_codeplug(codeplug);
    keys.set_current_row(0);
    FMWidget fm;
    fm.load_fm_data(codeplug->fm_data);
    fm.set_current_row(0);
    // Gathers the seven actions that remove something, so that a single loop puts the same demands
    // on each of them.
    const std::function<void()> deletes[] = {
        [&] { channels.delete_channel(); },
        [&] { contacts.delete_contact(); },
        [&] { group_lists.delete_group_list(); },
        [&] { zones.delete_zone(); },
        [&] { keys.delete_key(); },
        [&] { fm.clear_preset(); },
        [&] { fm.clear_all(); },
    };
    for (const auto& ask : deletes) {
        prompter.clear();
        prompter.answer_button(QMessageBox::No);
        ask();
        // Checked before last() is read. Exactly one box may appear: the question, and nothing
        // after the answer No.
        ASSERT_EQ(prompter.records.size(), 1);
        EXPECT_EQ(prompter.last().kind, PromptKind::QUESTION);
        EXPECT_EQ(prompter.last().default_button, QMessageBox::No) << prompter.last().title.toStdString();
    }
    // The widgets share one codeplug, so this shows that answering No left its channels in place.
    EXPECT_EQ(codeplug->channels.size(), count);
}

// ---- 12. controls whose value the file cannot keep --------------------------------------

TEST_F(NothingLost, TheAlarmTheRecordCannotStoreIsNotEditable) {
    auto codeplug = std::make_shared<Codeplug>(make_demo_codeplug());
    ChannelTableWidget tab;
    tab.load_codeplug(codeplug);
    for (int row = 0; row < tab.row_count(); ++row) {
        tab.set_current_row(row);
        // Stops with the first digital channel selected; its row stays current for the checks
        // below.
        if (tab.channel_at_row(row)->is_digital()) break;
    }
    ASSERT_TRUE(tab.details_enabled());
    // Another field of the same panel is enabled, so the alarm is locked for itself and not
    // because the whole panel is.
    EXPECT_TRUE(tab.details_panel().field_enabled(F::MODE));
    EXPECT_FALSE(tab.details_panel().field_enabled(F::ALARM));
    // The disabled control has to tell the user why it cannot be changed.
    EXPECT_TRUE(tab.details_panel().field_control<QComboBox>(F::ALARM)->toolTip().contains("does not store"))
        << tab.details_panel().field_control<QComboBox>(F::ALARM)->toolTip().toStdString();
}
