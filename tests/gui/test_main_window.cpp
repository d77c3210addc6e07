/*
 * Tests the main window without real editor tabs or a user. DoubleFactory hands the window
 * DoubleTab objects that write each contract call into one shared log, and the prompter inherited
 * from GuiTest gives queued answers to dialogs and keeps a record of what was asked. A test queues
 * its answers first, then calls the window, and then compares title, status text, codeplug
 * pointer, log and prompt records. Log entries from earlier steps stay until cleared, so tests
 * empty the log just before the step they measure. Files are written to a temporary folder by the
 * real serializer, so loading and saving run on true codeplug images.
 */
#include "gui/main_window.h"
#include "gui/dialogs/radio_dialog.h"
#include "gui_fixture.h"
#include "kv8m_codeplug/constants.h"
#include "kv8m_codeplug/demo_codeplug.h"
#include "kv8m_codeplug/diag.h"
#include "kv8m_codeplug/errors.h"
#include "kv8m_codeplug/serializer.h"
#include "kv8m_transfer/radio_backups.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

using namespace kv8m;

namespace {

// Tab doubles: record every contract call in one shared log, in call order.
QString parts_text(CodeplugParts parts) {
    QStringList names;
    // The table order, not the way the flags were combined, fixes the order of names in the text:
    // FM and CHANNELS together give "channels+fm". A part missing from this table would leave no
    // trace in the log, so a new CodeplugPart needs a row here.
    const std::pair<CodeplugPart, const char*> all[] = {{CodeplugPart::CHANNELS, "channels"},
                                                        {CodeplugPart::CONTACTS, "contacts"},
                                                        {CodeplugPart::GROUP_LISTS, "group_lists"},
                                                        {CodeplugPart::ZONES, "zones"},
                                                        {CodeplugPart::ENCRYPTION_KEYS, "keys"},
                                                        {CodeplugPart::SETTINGS, "settings"},
                                                        {CodeplugPart::FM, "fm"}};
    for (const auto& [part, name] : all)
        if (parts & part) names << name;
    return names.join('+');
}

class DoubleTab : public EditorTab {
    Q_OBJECT
public:
    // The parameters share their names with the members; in the initializer list the outer name is
    // the member and the inner one the parameter. The log is bound by reference, so its owner must
    // outlive the tab.
    DoubleTab(TabId id, const QString& name, QStringList& log, QWidget* parent)
        : EditorTab(parent), id(id), name(name), log(log) {}
    void note(const QString& call) { log.append(name + "." + call); }
    void load_document() override {
        note("load_document");
        // Keeps the document's pointer instead of copying the data, so edit() changes the same
        // object that the window saves, and tests can compare the pointers.
        codeplug = document()->codeplug();
    }
    void refresh(CodeplugParts parts) override { note("refresh " + parts_text(parts)); }
    void flush() override { note("flush"); }
    // Changes what the tab edits, as the real tab would, and records it.
    void edit() {
        // Null is harmless for the address book and messages, whose case returns without using it.
        // An edit on any other tab needs a loaded codeplug first.
        Codeplug* const cp = codeplug.get();  // none before a load
        switch (id) {
            // Appending makes each edit a real change, even when repeated. front() needs at least
            // one entry in the list, which the demo codeplug has to supply; the same holds for the
            // next four cases.
            case TabId::CHANNELS: cp->channels.front()->name += "x"; break;
            case TabId::CONTACTS: cp->contacts.front()->name += "x"; break;
            case TabId::GROUP_LISTS: cp->group_lists.front()->name += "x"; break;
            case TabId::ZONES: cp->zones.front()->name += "x"; break;
            case TabId::ENCRYPTION: cp->encryption_keys.front()->alias += "x"; break;
            // Flipping the lowest bit changes the value each time without drifting: 4 becomes 5,
            // then 4 again.
            case TabId::DTMF: cp->settings->dtmf_send_delay ^= 1; break;
            // Replaces the whole block with one recognisable byte, which the save test looks for
            // in the written file. A second edit of the same codeplug would set identical bytes.
            case TabId::FM_RADIO: cp->fm_data = QByteArray(SIZE_FM, char(0x5A)); break;
            case TabId::SETTINGS: cp->settings->radio_id += 1; break;
            // Returns before commit_edit(), so the signal goes out but no codeplug edit is
            // committed. The tests rely on this to show that such a signal adds no undo step.
            default: emit modified(); return;  // not codeplug data
        }
        commit_edit();
    }
    TabId id;
    QString name;
    // Belongs to the factory and is shared by all its tabs, which is what makes the order of calls
    // across tabs visible.
    QStringList& log;
    // Null until the first load_document(), then whatever the document held at the latest load.
    CodeplugPtr codeplug;
};

class DoubleFactory : public TabFactory {
public:
    EditorTab* create_tab(TabId id, QWidget* parent) override {
        // Indexed by the numeric value of the id, so the names must stay in the order of TabId,
        // starting at zero. These are the prefixes seen in the log, as in "grouplists.flush", not
        // the visible tab titles.
        static const char* const names[] = {"channels", "contacts",    "grouplists", "zones", "encryption",
                                            "dtmf",     "addressbook", "messages",   "fm",    "settings"};
        return new DoubleTab(id, names[int(id)], log, parent);
    }
    QStringList log;
};

// Contains the version number, so it has to change together with the title the window builds.
const QString BASE_TITLE = "KV-8M Editor v0.5.4";

class MainWindowTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        // The window gets a plain pointer to the factory, and its tabs refer to the factory's log,
        // so the factory must live longer than the window.
        window = std::make_unique<MainWindow>(nullptr, &factory);
    }
    void TearDown() override {
        // Leave nothing that would prompt on destruction.
        window.reset();
        // Checked after the window is gone, so a problem noted during its destruction also fails
        // the test. A test that provokes a problem on purpose has to clear the list itself.
        EXPECT_TRUE(prompter.problems.isEmpty()) << prompter.problems.join("; ").toStdString();
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    // A codeplug file written by the writer itself.
    QString write_codeplug(const QString& name) {
        // Each call starts from a fresh demo codeplug and writes over an existing file of that
        // name, so earlier edits never leak into the file.
        Codeplug cp = make_demo_codeplug();
        CodeplugSerializer::to_file(cp, path(name));
        return path(name);
    }

    void open(const QString& file) {
        // The answer must be queued before the call, since the window asks while open_file() is
        // running. An empty name acts as a cancelled dialog.
        prompter.answer_file(file);
        window->open_file();
    }

    QStringList enabled_actions() const {
        QStringList out;
        const MainWindow& w = *window;
        // Looks only at these twelve actions; others, such as action_undo, do not show up in the
        // result whatever their state.
        for (QAction* a : {w.action_open, w.action_save, w.action_save_as, w.action_import_csv, w.action_export_csv,
                           w.action_exit, w.action_backup, w.action_flash, w.action_flash_firmware,
                           w.action_preferences, w.action_check_updates, w.action_about})
            if (a->isEnabled()) out.append(a->text());
        // Sorting frees the expected lists from menu order. The ampersand sorts before letters, so
        // "&Read from radio..." comes before "Check for &Updates...".
        out.sort();
        return out;
    }

    // Gives null when the widget is not a double, so a wrong widget shows up as a null pointer
    // instead of a bad cast.
    DoubleTab* tab(EditorTab* w) { return qobject_cast<DoubleTab*>(w); }

    // Members are destroyed in reverse order, so the folder and the factory outlast the window
    // even when TearDown has not reset it.
    QTemporaryDir dir;
    DoubleFactory factory;
    std::unique_ptr<MainWindow> window;
};

}  // namespace

TEST_F(MainWindowTest, StartsEmptyWithTenTabsAndCodeplugActionsDisabled) {
    EXPECT_EQ(window->windowTitle(), BASE_TITLE);
    EXPECT_EQ(window->status_bar->currentMessage(), "No file loaded");
    EXPECT_EQ(window->codeplug(), nullptr);
    QStringList titles;
    for (int i = 0; i < window->tabs->count(); ++i) titles.append(window->tabs->tabText(i));
    EXPECT_EQ(titles, QStringList({"Channels", "Contacts", "Group Lists", "Zones", "Encryption", "DTMF", "Address Book",
                                   "Messages", "FM Radio", "Settings"}));
    // Must be written in sorted order, because it is compared directly with the sorted result.
    // These seven work without a codeplug; the five added below make up the twelve.
    const QStringList always = {
        "&About", "&Open...",          "&Preferences...", "&Read from radio...", "Check for &Updates...",
        "E&xit",  "Flash &Firmware..."};
    EXPECT_EQ(enabled_actions(), always);

    open(write_codeplug("home.8kvcp"));
    QStringList all = always +
                      QStringList{"&Save", "Save &As...", "&Import CSV...", "&Export CSV...", "&Write to Radio..."};
    // Appending the five broke the order, so the list is sorted again before comparing.
    all.sort();
    EXPECT_EQ(enabled_actions(), all);
}

TEST_F(MainWindowTest, OpenLoadsTabsInContractOrderAndSetsTitle) {
    const QString file = write_codeplug("home.8kvcp");
    open(file);
    ASSERT_NE(window->codeplug(), nullptr);
    EXPECT_EQ(window->windowTitle(), BASE_TITLE + " - home.8kvcp");
    EXPECT_EQ(window->status_bar->currentMessage(), "Loaded " + file);
    EXPECT_EQ(window->current_file(), file);
    // Comparing the whole log proves more than the order: each tab loads once, and no refresh or
    // flush happens during an open.
    EXPECT_EQ(factory.log, QStringList({"channels.load_document", "contacts.load_document", "grouplists.load_document",
                                        "zones.load_document", "encryption.load_document", "dtmf.load_document",
                                        "addressbook.load_document", "messages.load_document", "fm.load_document",
                                        "settings.load_document"}));
    // The tabs share the window's one codeplug.
    EXPECT_EQ(tab(window->channel_widget)->codeplug, window->codeplug());
    // Compares pointers, not contents: a tab holding an equal copy would fail here, and its edits
    // would never reach the saved file.
    EXPECT_EQ(tab(window->contact_widget)->codeplug, window->codeplug());
    EXPECT_EQ(window->document()->codeplug(), window->codeplug());
    EXPECT_EQ(prompter.of_kind(PromptKind::OPEN_FILE).value(0).title, "Open Codeplug File");
    EXPECT_EQ(prompter.of_kind(PromptKind::OPEN_FILE).value(0).text, "KV-8M Codeplug (*.8kvcp);;All Files (*)");
}

TEST_F(MainWindowTest, FailedOpenKeepsPreviousCodeplug) {
    const QString good = write_codeplug("home.8kvcp");
    open(good);
    const CodeplugPtr before = window->codeplug();
    // Drops the entries of the good load, so an empty log later proves that the failed open did
    // not touch the tabs.
    factory.log.clear();

    QFile bad(path("short.8kvcp"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // 1000 bytes match neither accepted size, so the file is refused for its length, and the
    // number returns in the message checked below.
    bad.write(QByteArray(1000, '\0'));
    bad.close();
    open(bad.fileName());

    EXPECT_EQ(prompter.last().kind, PromptKind::CRITICAL);
    EXPECT_EQ(prompter.last().title, "Error");
    EXPECT_EQ(prompter.last().text, "Failed to open file:\nInvalid file size: 1000 (expected 275712 or 275456)");
    EXPECT_EQ(window->status_bar->currentMessage(), "Failed to load file");
    EXPECT_EQ(window->codeplug(), before);
    EXPECT_EQ(window->current_file(), good);
    EXPECT_EQ(window->windowTitle(), BASE_TITLE + " - home.8kvcp");
    EXPECT_TRUE(factory.log.isEmpty());

    // A missing file fails the same way; cancelling the dialog does nothing at all.
    open(path("missing.8kvcp"));
    EXPECT_TRUE(prompter.last().text.startsWith("Failed to open file:\n"));
    // Counted after the missing-file error, so that its message is not mistaken for one caused by
    // the cancel.
    const int prompts_before = int(prompter.records.size());
    open("");
    EXPECT_EQ(prompter.records.size(), prompts_before + 1);  // only the dialog itself
    EXPECT_EQ(window->codeplug(), before);
}

TEST_F(MainWindowTest, ChangeSignalsMarkModifiedAndRefreshDependents) {
    open(write_codeplug("home.8kvcp"));
    struct Case {
        EditorTab* MainWindow::*tab;
        QString parts;
    };
    // DTMF expects "settings" because its edit changes a field of the settings object, so two tabs
    // report the same part.
    const Case cases[] = {
        {&MainWindow::channel_widget, "channels"},
        {&MainWindow::contact_widget, "contacts"},
        {&MainWindow::grouplist_widget, "group_lists"},
        {&MainWindow::zone_widget, "zones"},
        {&MainWindow::encryption_widget, "keys"},
        {&MainWindow::dtmf_widget, "settings"},
        {&MainWindow::fm_widget, "fm"},
        {&MainWindow::settings_widget, "settings"},
    };
    for (const Case& c : cases) {
        DoubleTab* edited = tab((*window).*c.tab);
        ASSERT_NE(edited, nullptr);
        ASSERT_TRUE(window->save_file());  // clean again
        EXPECT_EQ(window->windowTitle(), BASE_TITLE + " - home.8kvcp") << edited->name.toStdString();
        // Saving makes the tabs flush, which is logged as well; clearing here leaves only what the
        // edit causes.
        factory.log.clear();
        edited->edit();
        EXPECT_TRUE(window->is_modified()) << edited->name.toStdString();
        EXPECT_EQ(window->windowTitle(), BASE_TITLE + " - home.8kvcp *") << edited->name.toStdString();
        // Every other tab hears what changed.
        QStringList expected;
        // The expected entries follow the order of editor_tabs() and leave out the tab that was
        // edited. An FM edit, for example, must give nine entries, starting with "channels.refresh
        // fm".
        for (EditorTab* other : window->editor_tabs())
            if (other != edited) expected << tab(other)->name + ".refresh " + c.parts;
        EXPECT_EQ(factory.log, expected) << edited->name.toStdString();
    }
    // The address book and the messages are not codeplug data: their changes are
    // no undo steps and leave the codeplug unmodified.
    ASSERT_TRUE(window->save_file());
    factory.log.clear();
    tab(window->message_widget)->edit();
    EXPECT_FALSE(window->is_modified());
    const int steps = window->document()->undo_stack()->count();
    tab(window->addressbook_widget)->edit();
    EXPECT_FALSE(window->is_modified());
    EXPECT_EQ(window->windowTitle(), BASE_TITLE + " - home.8kvcp");
    EXPECT_EQ(window->document()->undo_stack()->count(), steps);
    EXPECT_TRUE(factory.log.isEmpty());
}

TEST_F(MainWindowTest, SaveHandsOverFmBlockAndClearsStar) {
    const QString file = write_codeplug("home.8kvcp");
    open(file);
    tab(window->fm_widget)->edit();
    factory.log.clear();
    ASSERT_TRUE(window->save_file());
    EXPECT_TRUE(factory.log.contains("fm.flush"));
    EXPECT_EQ(window->codeplug()->fm_data, QByteArray(SIZE_FM, char(0x5A)));
    EXPECT_FALSE(window->is_modified());
    EXPECT_EQ(window->windowTitle(), BASE_TITLE + " - home.8kvcp");
    EXPECT_EQ(window->status_bar->currentMessage(), "Saved " + file);
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray image = saved.readAll();
    // Checks the length first, so that the slice taken next is sure to cover the whole FM block.
    ASSERT_EQ(image.size(), TOTAL_SIZE);
    EXPECT_EQ(image.mid(OFFSET_FM, SIZE_FM), QByteArray(SIZE_FM, char(0x5A)));
}

TEST_F(MainWindowTest, SaveAsChangesTitleOnlyOnSuccess) {
    open(write_codeplug("home.8kvcp"));
    tab(window->channel_widget)->edit();

    // A path in a folder that does not exist cannot be written.
    prompter.answer_file(path("no/such/dir/x.8kvcp"));
    EXPECT_FALSE(window->save_file_as());
    EXPECT_EQ(prompter.last().kind, PromptKind::CRITICAL);
    EXPECT_TRUE(prompter.last().text.startsWith("Failed to save file:\n"));
    // A failed save must leave title, current file and modified mark alone; otherwise the user
    // would believe the edit was stored.
    EXPECT_EQ(window->windowTitle(), BASE_TITLE + " - home.8kvcp *");
    EXPECT_EQ(window->current_file(), path("home.8kvcp"));
    EXPECT_TRUE(window->is_modified());

    // Cancel does nothing.
    prompter.answer_file("");
    EXPECT_FALSE(window->save_file_as());
    EXPECT_EQ(window->windowTitle(), BASE_TITLE + " - home.8kvcp *");

    // The path is used as given: no extension is added.
    prompter.answer_file(path("copy"));
    EXPECT_TRUE(window->save_file_as());
    EXPECT_EQ(prompter.of_kind(PromptKind::SAVE_FILE).last().title, "Save Codeplug File");
    EXPECT_EQ(window->windowTitle(), BASE_TITLE + " - copy");
    EXPECT_EQ(window->current_file(), path("copy"));
    EXPECT_TRUE(QFile::exists(path("copy")));
}

TEST_F(MainWindowTest, DemoCodeplugLoadsWithoutFile) {
    window->load_codeplug(make_demo_codeplug(), "Loaded demo codeplug");
    // The title has no file part, since there is no path yet, but Save is enabled because it
    // depends on a codeplug, not on a file.
    EXPECT_EQ(window->windowTitle(), BASE_TITLE);
    EXPECT_TRUE(window->action_save->isEnabled());
    EXPECT_EQ(factory.log.value(0), "channels.load_document");
    // Save without a file asks where to save.
    prompter.answer_file(path("demo.8kvcp"));
    EXPECT_TRUE(window->save_file());
    EXPECT_EQ(window->windowTitle(), BASE_TITLE + " - demo.8kvcp");
}

TEST_F(MainWindowTest, ClosePromptAnswers) {
    const QString file = write_codeplug("home.8kvcp");
    window->show();

    // Nothing changed: closes at once, no question.
    open(file);
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(prompter.of_kind(PromptKind::QUESTION).isEmpty());

    // Closing only hid the window: the object and its loaded codeplug are still there, so the test
    // can show it again and edit.
    window->show();
    tab(window->channel_widget)->edit();

    prompter.answer_button(QMessageBox::Cancel);
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(prompter.last().title, "Unsaved Changes");
    EXPECT_EQ(prompter.last().text, "You have unsaved changes. Do you want to save before closing?");

    // Dismissing the box counts as Cancel.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    // No answer was queued for that box, which the prompter notes as a problem. Without this line
    // TearDown would fail the test.
    prompter.problems.clear();

    prompter.answer_button(QMessageBox::Discard);
    factory.log.clear();
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(factory.log.isEmpty());  // nothing was saved

    window->show();
    // Discard closed the window but kept the edit in memory, so the same change is still unsaved
    // and the question comes up again.
    prompter.answer_button(QMessageBox::Save);
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->is_modified());
    EXPECT_EQ(window->status_bar->currentMessage(), "Saved " + file);
}

TEST_F(MainWindowTest, CloseWithFailedSaveStaysOpen) {
    window->show();
    open(write_codeplug("home.8kvcp"));
    tab(window->channel_widget)->edit();
    // A file that cannot be written keeps the window open.
    QFile::remove(path("home.8kvcp"));
    // A folder with the file's name cannot be opened for writing, whatever rights the test runs
    // with. The file has to be removed first, as mkdir fails on an existing name.
    ASSERT_TRUE(QDir().mkdir(path("home.8kvcp")));

    prompter.answer_button(QMessageBox::Save);
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(prompter.last().kind, PromptKind::CRITICAL);
    EXPECT_TRUE(prompter.last().text.startsWith("Failed to save file:\n")) << prompter.last().text.toStdString();

    // The failed save left the codeplug modified, so closing asks again and needs its own answer.
    prompter.answer_button(QMessageBox::Discard);
    EXPECT_TRUE(window->close());
}

// The address book is not saved with the codeplug: an import or Clear neither marks
// the title nor makes Open, Save or closing ask about unsaved changes.
TEST_F(MainWindowTest, AddressBookChangesLeaveTheCodeplugUnmodified) {
    window->show();
    tab(window->addressbook_widget)->edit();  // no codeplug yet
    EXPECT_EQ(window->windowTitle(), BASE_TITLE);
    const QString home = write_codeplug("home.8kvcp");
    open(home);
    tab(window->addressbook_widget)->edit();
    EXPECT_EQ(window->windowTitle(), BASE_TITLE + " - home.8kvcp");
    open(write_codeplug("other.8kvcp"));
    EXPECT_EQ(window->current_file(), path("other.8kvcp"));
    tab(window->addressbook_widget)->edit();
    ASSERT_TRUE(window->save_file());
    EXPECT_EQ(window->windowTitle(), BASE_TITLE + " - other.8kvcp");
    tab(window->addressbook_widget)->edit();
    EXPECT_TRUE(window->close());
    // The prompter keeps its records for the whole test, so this one check covers the second open,
    // the save and the close.
    EXPECT_TRUE(prompter.of_kind(PromptKind::QUESTION).isEmpty());
}

TEST_F(MainWindowTest, FileReadFromRadio) {
    const QString home = write_codeplug("home.8kvcp");
    open(home);
    const CodeplugPtr before = window->codeplug();

    // A full flash dump is only reported.
    EXPECT_FALSE(window->load_backup_file(path("dump.bin"), true));
    EXPECT_EQ(window->status_bar->currentMessage(), "Full SPI backup saved to dump.bin");
    EXPECT_EQ(window->codeplug(), before);
    EXPECT_EQ(window->current_file(), home);

    // An image that does not parse leaves everything in place and is logged.
    {
        // The block ends the capture together with the failing load, so later messages are not
        // collected.
        DiagCapture diag;
        QFile bad(path("radio.8kvcp"));
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        bad.write(QByteArray(10, char(0xFF)));
        bad.close();
        EXPECT_FALSE(window->load_backup_file(bad.fileName(), false));
        EXPECT_TRUE(diag.contains("Invalid file size: 10"));
        EXPECT_EQ(window->codeplug(), before);
        EXPECT_EQ(window->windowTitle(), BASE_TITLE + " - home.8kvcp");
    }

    tab(window->zone_widget)->edit();
    // Replaces the ten-byte file of the same name with a valid image, so the next load succeeds.
    const QString read = write_codeplug("radio.8kvcp");
    prompter.answer_button(QMessageBox::Discard);  // the unsaved edit is given up
    EXPECT_TRUE(window->load_backup_file(read, false));
    EXPECT_EQ(prompter.of_kind(PromptKind::QUESTION).last().title, "Unsaved Changes");
    EXPECT_NE(window->codeplug(), before);
    EXPECT_EQ(window->current_file(), read);
    EXPECT_EQ(window->windowTitle(), BASE_TITLE + " - radio.8kvcp");
    EXPECT_EQ(window->status_bar->currentMessage(), "Loaded backup from radio");
}

TEST_F(MainWindowTest, WriteToRadioHandsOverFmBlockOrWarns) {
    // Called directly, because the menu action is disabled without a codeplug; the method has to
    // guard itself.
    window->flash_to_radio();
    EXPECT_EQ(prompter.last().kind, PromptKind::WARNING);
    EXPECT_EQ(prompter.last().title, "Warning");
    EXPECT_EQ(prompter.last().text, "No codeplug loaded");

    // With a codeplug the tabs hand over what they hold first; the title stays as it was.
    open(write_codeplug("home.8kvcp"));
    tab(window->fm_widget)->edit();
    factory.log.clear();
    // The write dialog: closed unused.
    prompter.answer_dialog([](QDialog& dialog) {
        dialog.close();
        return dialog.result();
    });
    window->flash_to_radio();
    EXPECT_TRUE(factory.log.contains("fm.flush"));
    EXPECT_EQ(window->codeplug()->fm_data, QByteArray(SIZE_FM, char(0x5A)));
    EXPECT_TRUE(window->is_modified());
    EXPECT_EQ(window->windowTitle(), BASE_TITLE + " - home.8kvcp *");
}

TEST_F(MainWindowTest, ImportCsvAsksModeAndReportsOutcome) {
    open(write_codeplug("home.8kvcp"));
    const size_t channels = window->codeplug()->get_active_channels().size();
    prompter.answer_file(path("ch.csv"));
    // Produces the file that the import below reads, so its row count equals the channel count
    // taken above.
    window->export_csv();

    // Closing the question box imports nothing.
    prompter.answer_file(path("ch.csv"));
    // Stands for no button chosen; 0 and up pick a button in the order listed in the record's
    // detail.
    prompter.answer_choice(-1);
    window->import_csv();
    EXPECT_FALSE(window->is_modified());
    EXPECT_EQ(prompter.last().title, "Import CSV");
    EXPECT_TRUE(prompter.last().text.startsWith("How would you like to import channels?"));
    EXPECT_EQ(prompter.last().detail, "Replace existing|Append to end|Cancel|Update existing");

    // An import is one undo step.
    prompter.answer_file(path("ch.csv"));
    // Index 1 is "Append to end". With n channels exported and n already present, the result is
    // 2n.
    prompter.answer_choice(1);
    window->import_csv();
    EXPECT_EQ(window->codeplug()->get_active_channels().size(), 2 * channels);
    EXPECT_TRUE(window->is_modified());
    EXPECT_EQ(window->action_undo->text(), "&Undo Import CSV (Append)");
    EXPECT_EQ(prompter.last().kind, PromptKind::INFORMATION);
    EXPECT_TRUE(prompter.last().text.startsWith(
        QStringLiteral("CSV imported successfully\n\n%1 row(s) imported").arg(channels)))
        << prompter.last().text.toStdString();

    // The append left unsaved changes: replacing the channels asks about them first.
    QFile bad(path("bad.csv"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // These bytes cannot occur in UTF-8 text, so the import fails after both questions have been
    // answered.
    bad.write("\xff\xfe\xfd");
    bad.close();
    prompter.answer_file(path("bad.csv"));
    // Answers are used in the order queued: 0 picks "Replace existing" in the mode question, then
    // 1 picks "Replace Without Saving" in the unsaved-changes question.
    prompter.answer_choice(0);
    prompter.answer_choice(1);
    window->import_csv();
    // The replace discards nothing (it is one undo step), so no button says it would.
    const PromptRecord asked = prompter.of_kind(PromptKind::CHOICE).last();
    EXPECT_EQ(asked.title, "Unsaved Changes");
    EXPECT_EQ(asked.text,
              "You have unsaved changes. Do you want to save them before replacing the channels?\n\n"
              "Nothing is discarded either way: the unsaved changes stay, and Undo takes the replace back.");
    EXPECT_EQ(asked.detail, "Save|Replace Without Saving|Cancel");
    EXPECT_EQ(prompter.last().kind, PromptKind::CRITICAL);
    EXPECT_TRUE(prompter.last().text.startsWith("Failed to import CSV:\n")) << prompter.last().text.toStdString();
    // Still 2n: the failed replace must not have removed the channels before the file was read.
    EXPECT_EQ(window->codeplug()->get_active_channels().size(), 2 * channels);
}

TEST_F(MainWindowTest, ExportCsvLeavesModifiedFlag) {
    open(write_codeplug("home.8kvcp"));
    prompter.answer_file(path("out.csv"));
    window->export_csv();
    EXPECT_EQ(prompter.last().title, "Success");
    EXPECT_EQ(prompter.last().text, "Exported to " + path("out.csv"));
    EXPECT_FALSE(window->is_modified());
    EXPECT_EQ(window->windowTitle(), BASE_TITLE + " - home.8kvcp");
}

#include "test_main_window.moc"

TEST_F(MainWindowTest, RestoreFromBackupAsksFirstAndTicksWhatTheBackupHolds) {
    // A backup taken before a write of the channels and contacts: nothing else in it,
    // not even the configuration block with its layout marker.
    Codeplug demo = make_demo_codeplug();
    const QByteArray full = CodeplugSerializer::serialize(demo);
    // Starts with 0xFF in every byte and copies in just two regions, so anything outside them
    // reads as not held by the backup.
    QByteArray image(TOTAL_SIZE, char(0xFF));
    image.replace(OFFSET_CHANNELS, SIZE_CHANNELS, full.mid(OFFSET_CHANNELS, SIZE_CHANNELS));
    image.replace(OFFSET_CONTACTS, SIZE_CONTACTS, full.mid(OFFSET_CONTACTS, SIZE_CONTACTS));
    const QString backup = save_radio_backup(image, default_backup_dir(), 20);

    const QString home = write_codeplug("home.8kvcp");
    open(home);
    const CodeplugPtr before = window->codeplug();
    tab(window->contact_widget)->edit();

    // Cancel keeps everything as it was.
    prompter.answer_file(backup);
    prompter.answer_button(QMessageBox::Cancel);
    window->restore_from_backup();
    const PromptRecord chooser = prompter.of_kind(PromptKind::OPEN_FILE).last();
    EXPECT_EQ(chooser.title, "Restore from Backup");
    EXPECT_EQ(chooser.detail, default_backup_dir());  // the dialog opens in the backups folder
    EXPECT_EQ(prompter.last().title, "Unsaved Changes");
    EXPECT_EQ(window->codeplug(), before);
    EXPECT_TRUE(window->is_modified());
    EXPECT_EQ(window->current_file(), home);

    prompter.answer_file(backup);
    prompter.answer_button(QMessageBox::Discard);
    window->restore_from_backup();
    ASSERT_NE(window->codeplug(), before);
    EXPECT_FALSE(window->is_modified());
    // Loading a backup must not make it the current file, or the next Save would overwrite it.
    EXPECT_EQ(window->current_file(), std::nullopt);  // saving asks where: the backup stays as taken
    EXPECT_EQ(window->windowTitle(), BASE_TITLE);
    EXPECT_TRUE(window->status_bar->currentMessage().startsWith("Restored backup " + QFileInfo(backup).fileName()));
    // Read in the current layout although the backup has no configuration block.
    ASSERT_FALSE(window->codeplug()->channels.empty());
    EXPECT_EQ(window->codeplug()->channels.front()->name, demo.channels.front()->name);
    EXPECT_EQ(window->codeplug()->contacts.size(), demo.contacts.size());

    // The regions the write dialog opens with ticked (it is closed unused).
    auto ticked_for_writing = [this] {
        QStringList ticked;
        prompter.answer_dialog([&](QDialog& dialog) {
            auto* d = qobject_cast<RadioFlashDialog*>(&dialog);
            // ASSERT_NE returns without a value and so cannot be used in a lambda that returns
            // one; the check below keeps a null pointer from being used.
            EXPECT_NE(d, nullptr);
            if (d)
                for (QCheckBox* box : d->region_checks)
                    if (box->isChecked()) ticked.append(box->property("region").toString());
            // Runs even when the cast failed, since flash_to_radio() would otherwise keep waiting
            // for the dialog.
            dialog.close();
            return dialog.result();
        });
        window->flash_to_radio();
        return ticked;
    };
    // Written back, only what the backup holds is ticked.
    EXPECT_EQ(ticked_for_writing(), (QStringList{"channels", "contacts"}));
    // Another codeplug is written as usual, all regions ticked.
    open(home);
    // The restored codeplug was unmodified, so the open before this asked nothing. Eight ticks
    // show that the backup's selection does not carry over to the next codeplug.
    EXPECT_EQ(ticked_for_writing().size(), 8);
}
