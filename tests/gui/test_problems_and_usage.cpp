// The editor's view into a codeplug: the Problems panel, where a record is used
// (channel panel, tab menus, delete questions), the questions before saving a
// codeplug with problems or opening a file that is no codeplug, and Compare With.
#include "gui/tabs/channel_table.h"
#include "gui/dialogs/compare_dialog.h"
#include "gui/tabs/contact_widget.h"
#include "gui/tabs/grouplist_widget.h"
#include "gui/main_window.h"
#include "gui/problems_dock.h"
#include "gui_fixture.h"
#include "kv8m_codeplug/byte_io.h"
#include "kv8m_codeplug/diag.h"
#include "kv8m_codeplug/parser.h"
#include "kv8m_codeplug/record_layout.h"
#include "kv8m_codeplug/serializer.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using namespace kv8m;

namespace {

// Contact "Local" used by two channels and a group list; two zones hold channel 1.
Codeplug sample() {
    Codeplug cp;
    Contact c;
    c.name = "Local";
    c.dmr_id = 9;
    // The contact is added first because the group list and the channels refer to it by the uuid
    // of the stored record.
    const ContactPtr local = cp.add_contact(c);
    GroupList g;
    g.name = "Local TG";
    g.contacts = {local->uuid};
    const GroupListPtr tg = cp.add_group_list(g);
    ChannelPtr channels[2];
    for (int i = 0; i < 2; ++i) {
        Channel ch;
        ch.position = i + 1;
        ch.name = QStringLiteral("DMR %1").arg(i + 1);
        ch.mode = ChannelMode::DIGITAL;
        // Frequencies count in steps of 10 Hz: channel 2 gets 43850000 + 2500 = 43852500, which
        // the compare dialog shows as 438.52500.
        ch.rx_freq = ch.tx_freq = 43850000 + i * 2500;
        ch.contact_uuid = local->uuid;
        ch.group_list_uuid = tg->uuid;
        channels[i] = cp.add_channel(ch);
    }
    for (const char* name : {"Analog", "Club"}) {
        Zone z;
        z.name = name;
        z.add_channel(channels[0]->uuid);
        z.add_channel(channels[1]->uuid);
        cp.add_zone(z);
    }
    // Both zones received both channels above. Taking channel 2 out of Club leaves channel 1 in
    // two zones and channel 2 in Analog alone, which gives the zone texts something to tell apart.
    cp.zones[1]->remove_channel(channels[1]->uuid);
    cp.settings = RadioSettings{};
    return cp;
}

class ProblemsAndUsage : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        ASSERT_TRUE(dir.isValid());
    }
    QString write_codeplug(const QString& name, Codeplug cp) {
        CodeplugSerializer::to_file(cp, dir.filePath(name));
        return dir.filePath(name);
    }
    static ChannelTableWidget* channels_of(MainWindow& w) {
        return qobject_cast<ChannelTableWidget*>(w.channel_widget);
    }
    static ContactWidget* contacts_of(MainWindow& w) { return qobject_cast<ContactWidget*>(w.contact_widget); }
    static QStringList problems_shown(MainWindow& w) {
        QStringList out;
        QTreeWidget* list = w.problems_dock->list;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            out << list->topLevelItem(i)->text(ProblemsDock::COL_RECORD) + ": " +
                       list->topLevelItem(i)->text(ProblemsDock::COL_PROBLEM);
        return out;
    }
    static QAction* action_named(QWidget* view, const QString& text) {
        for (QAction* a : view->actions())
            if (a->text() == text) return a;
        return nullptr;
    }

    // The directory and the files written into it are removed when the fixture is destroyed, after
    // each test.
    QTemporaryDir dir;
    DiagCapture quiet;
};

}  // namespace

TEST_F(ProblemsAndUsage, ProblemsPanelFollowsEditsAndGoesToTheRecord) {
    MainWindow window;
    window.show();
    // Off by default, switched in the View menu.
    EXPECT_FALSE(window.problems_dock->isVisible());
    EXPECT_TRUE(window.view_menu->actions().contains(window.problems_dock->toggleViewAction()));
    EXPECT_EQ(window.problems_dock->toggleViewAction()->text(), "Problems");

    window.load_codeplug(sample(), "Sample");
    EXPECT_FALSE(window.problems_dock->isVisible());  // nothing wrong: it stays closed
    EXPECT_EQ(window.problems_dock->summary->text(), "0 errors, 0 warnings, 0 notes");

    // An edit in a tab: checked once the edits pause, not at each keystroke.
    ContactWidget* contacts = contacts_of(window);
    ChannelTableWidget* channels = channels_of(window);
    window.codeplug()->channels[1]->group_list_uuid = new_uuid();  // a reference to nothing
    emit channels->modified();
    EXPECT_TRUE(window.problems_dock->check_pending());
    EXPECT_TRUE(problems_shown(window).isEmpty());
    window.problems_dock->check_now();
    EXPECT_TRUE(window.problems_dock->isVisible());  // errors appeared: it opens
    ASSERT_EQ(problems_shown(window).size(), 1);
    EXPECT_EQ(problems_shown(window)[0], "Channel 2 \"DMR 2\": the group list it refers to is not in the codeplug");

    // Closed by the user, it stays closed while the problems stay the same.
    window.problems_dock->close();
    emit contacts->modified();
    window.problems_dock->check_now();
    EXPECT_FALSE(window.problems_dock->isVisible());

    // Double-click: the record's tab and row.
    window.problems_dock->show();
    QTreeWidget* list = window.problems_dock->list;
    const QRect cell = list->visualItemRect(list->topLevelItem(0));
    QSignalSpy activated(window.problems_dock, &ProblemsDock::record_activated);
    // A double click is a click and then the double-click event, as a mouse sends them.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(window.tabs->currentWidget(), window.channel_widget);
    ASSERT_NE(channels->channel_at_row(channels->current_row()), nullptr);
    EXPECT_EQ(channels->channel_at_row(channels->current_row())->name, "DMR 2");
    EXPECT_EQ(channels->details_uuid(), window.codeplug()->channels[1]->uuid);

    // Fixed: the list empties.
    window.codeplug()->channels[1]->group_list_uuid.clear();
    window.problems_dock->check_now();
    EXPECT_TRUE(problems_shown(window).isEmpty());
}

TEST_F(ProblemsAndUsage, WhereUsedInThePanelTheMenusAndTheDeleteQuestion) {
    MainWindow window;
    window.load_codeplug(sample(), "Sample");
    ChannelTableWidget* channels = channels_of(window);
    ContactWidget* contacts = contacts_of(window);

    channels->set_current_row(0);
    EXPECT_EQ(channels->details_panel().zones_text(), "In zones: Analog, Club");
    channels->set_current_row(1);
    EXPECT_EQ(channels->details_panel().zones_text(), "In zones: Analog");
    // A zone edit elsewhere shows at once.
    window.codeplug()->zones[0]->remove_channel(window.codeplug()->channels[1]->uuid);
    emit window.zone_widget->modified();
    EXPECT_EQ(channels->details_panel().zones_text(), "In no zone");

    // "Show Where Used" in the contact tab's menu lists the users and goes to the one picked.
    contacts->set_current_row(0);
    QAction* where = action_named(ui<QTableView>(contacts, "table"), "Show Where Used");
    ASSERT_NE(where, nullptr);
    prompter.answer_text(QStringLiteral("Channel 2 \"DMR 2\""));
    where->trigger();
    ASSERT_EQ(prompter.of_kind(PromptKind::ITEM).size(), 1);
    EXPECT_EQ(prompter.of_kind(PromptKind::ITEM)[0].text,
              "Contact 1 \"Local\" is used by 2 channels and 1 group list. Go to:");
    EXPECT_EQ(window.tabs->currentWidget(), window.channel_widget);
    ASSERT_NE(channels->channel_at_row(channels->current_row()), nullptr);
    EXPECT_EQ(channels->channel_at_row(channels->current_row())->name, "DMR 2");

    // A record nothing uses says so.
    auto* group_lists = qobject_cast<GroupListWidget*>(window.grouplist_widget);
    window.codeplug()->channels[0]->group_list_uuid.clear();
    window.codeplug()->channels[1]->group_list_uuid.clear();
    group_lists->set_current_row(0);
    action_named(ui<QTableView>(group_lists, "table"), "Show Where Used")->trigger();
    EXPECT_EQ(prompter.last().kind, PromptKind::INFORMATION);
    EXPECT_EQ(prompter.last().text, "Group list 1 \"Local TG\" is not used by any other record.");

    // The delete question says where the record is used, and No keeps it.
    contacts->set_current_row(0);
    ASSERT_TRUE(contacts->current_contact());
    prompter.clear();
    prompter.answer_button(QMessageBox::No);
    // The first row is the protected all-call entry in this tab; use a second contact.
    Contact other;
    other.name = "Other";
    other.dmr_id = 7;
    const ContactPtr doomed = window.codeplug()->add_contact(other);
    window.codeplug()->channels[0]->contact_uuid = doomed->uuid;
    window.codeplug()->group_lists[0]->contacts << doomed->uuid;
    contacts->refresh_table();
    contacts->set_current_row(1);
    contacts->delete_contact();
    EXPECT_EQ(prompter.last().text, "Delete contact \"Other\"? It is used by 1 channel and 1 group list.");
    EXPECT_EQ(prompter.last().default_button, QMessageBox::No);
    EXPECT_NE(window.codeplug()->get_contact(doomed->uuid), nullptr);
}

TEST_F(ProblemsAndUsage, SaveAndWriteWithErrorsAskOnce) {
    const QString file = write_codeplug("sample.8kvcp", sample());
    MainWindow window;
    ASSERT_TRUE(window.load_file(file));
    const QByteArray before = [&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    window.codeplug()->zones[0]->channels << new_uuid() << new_uuid();
    window.document()->commit("Edit");

    prompter.answer_button(QMessageBox::No);
    EXPECT_FALSE(window.save_file());
    ASSERT_EQ(prompter.records.size(), 1);
    EXPECT_EQ(prompter.last().title, "Problems Found");
    EXPECT_EQ(prompter.last().text,
              "The codeplug has 2 problems the radio may not accept.\n\n"
              "- zone 1 \"Analog\": member 3 refers to a channel that is not in the codeplug\n"
              "- zone 1 \"Analog\": member 4 refers to a channel that is not in the codeplug\n\nContinue?");
    EXPECT_EQ(prompter.last().default_button, QMessageBox::No);
    EXPECT_TRUE(window.is_modified());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);  // nothing written
    f.close();

    // Yes saves; the same problems are not asked about again.
    prompter.answer_button(QMessageBox::Yes);
    EXPECT_TRUE(window.save_file());
    window.document()->commit("Edit");
    prompter.clear();
    EXPECT_TRUE(window.save_file());
    EXPECT_TRUE(prompter.records.isEmpty());

    // Writing to the radio asks for itself; No opens nothing.
    prompter.answer_button(QMessageBox::No);
    window.flash_to_radio();
    ASSERT_EQ(prompter.records.size(), 1);
    EXPECT_EQ(prompter.last().title, "Problems Found");
}

TEST_F(ProblemsAndUsage, AFileThatIsNoCodeplugIsOpenedOnlyWhenTheUserSaysSo) {
    QByteArray noise(TOTAL_SIZE, 0);
    // The fixed seed produces the same bytes on every run, so a failure can be repeated.
    QRandomGenerator rng(3);
    for (char& b : noise) b = char(rng.bounded(256));
    const QString file = dir.filePath("noise.8kvcp");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(noise);
    }
    MainWindow window;
    prompter.answer_button(QMessageBox::No);
    EXPECT_FALSE(window.load_file(file));
    // Refusing the first file leaves the window without a codeplug, so nothing half loaded
    // remains.
    EXPECT_EQ(window.codeplug(), nullptr);
    EXPECT_EQ(prompter.last().title, "Warning");
    EXPECT_TRUE(prompter.last().text.startsWith("This file does not look like a KV-8M codeplug: "));
    EXPECT_TRUE(prompter.last().text.endsWith(".\n\nOpen it anyway?"));

    prompter.answer_button(QMessageBox::Yes);
    // The same noise is loaded this time, so reading it has to cope with arbitrary bytes and still
    // yield a codeplug.
    EXPECT_TRUE(window.load_file(file));
    EXPECT_NE(window.codeplug(), nullptr);

    // A real codeplug opens without a word.
    prompter.clear();
    EXPECT_TRUE(window.load_file(write_codeplug("sample.8kvcp", sample())));
    EXPECT_TRUE(prompter.records.isEmpty());
}

TEST_F(ProblemsAndUsage, CompareCountsItsDifferencesInWords) {
    const Codeplug a = sample();
    Codeplug b = sample();
    b.channels[1]->tx_freq = 43090000;
    const auto legend_of = [](const Codeplug& x, const Codeplug& y) {
        CompareDialog d(nullptr, diff_codeplugs(x, y), "b.8kvcp");
        return d.legend->text();
    };
    EXPECT_EQ(legend_of(a, a), "No differences: the codeplug and b.8kvcp hold the same.");
    const QString one = legend_of(a, b);
    EXPECT_TRUE(one.startsWith("1 difference. \"-\" only in this codeplug")) << one.toStdString();
    b.channels[0]->tx_freq = 43090000;
    EXPECT_TRUE(legend_of(a, b).startsWith("2 differences. ")) << legend_of(a, b).toStdString();
}

// The panel also lists what reading the file dropped or changed, as `kv8m check`
// does, until a save makes the change final.
TEST_F(ProblemsAndUsage, ProblemsPanelListsWhatReadingTheFileChanged) {
    const QString path = write_codeplug("damaged.8kvcp", sample());
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        QByteArray image = f.readAll();
        write_u16(image.data() + OFFSET_ZONES, zone_map::CHANNELS, 1500);  // zone 1's first entry
        f.seek(0);
        f.write(image);
    }
    MainWindow window;
    window.show();
    ASSERT_TRUE(window.load_file(path));
    EXPECT_EQ(problems_shown(window),
              QStringList({"Zone 1 \"Analog\": channel 1501 is outside 1-1024; saving leaves the entry out"}));
    EXPECT_EQ(window.problems_dock->summary->text(), "1 error, 0 warnings, 0 notes");
    EXPECT_TRUE(window.problems_dock->isVisible());

    ASSERT_TRUE(window.save_file());
    EXPECT_TRUE(problems_shown(window).isEmpty());
}

TEST_F(ProblemsAndUsage, CompareWithAFileOrTheLastBackup) {
    Codeplug changed = sample();
    changed.channels[1]->tx_freq = 43090000;
    changed.contacts[0]->name = "Local 2";
    std::swap(changed.zones[0], changed.zones[1]);  // the radio's zone order
    const QString other = write_codeplug("other.8kvcp", std::move(changed));
    MainWindow window;
    window.load_codeplug(sample(), "Sample");
    prompter.answer_file(other);
    window.compare_with();
    CompareDialog* dialog = window.compare_dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(dialog->windowTitle(), "Compare With other.8kvcp");
    QStringList groups, lines;
    for (int i = 0; i < dialog->tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* group = dialog->tree->topLevelItem(i);
        groups << group->text(0);
        for (int j = 0; j < group->childCount(); ++j) lines << group->child(j)->text(0);
    }
    EXPECT_EQ(groups, QStringList({"Channels (2)", "Contacts (1)", "Group Lists (1)", "Zones (1)"}));
    EXPECT_TRUE(lines.contains("~ zones: order \"Analog\", \"Club\" -> \"Club\", \"Analog\""))
        << lines.join("\n").toStdString();
    EXPECT_TRUE(lines.contains("~ channel 2 \"DMR 2\": tx_freq 438.52500 -> 430.90000, contact \"Local\" (9) -> "
                               "\"Local 2\" (9)"))
        << lines.join("\n").toStdString();
    EXPECT_TRUE(lines.contains("~ contact 1 \"Local 2\": name \"Local\" -> \"Local 2\""));

    // With a radio backup about, the choice offers it.
    QDir().mkpath(default_backup_dir());
    QFile::copy(other, default_backup_dir() + "/radio-20250101-120000.8kvcp");
    prompter.answer_choice(1);
    window.compare_with();
    EXPECT_EQ(prompter.of_kind(PromptKind::CHOICE).last().text, "Compare the codeplug with:");
    ASSERT_NE(window.compare_dialog(), nullptr);
    EXPECT_EQ(window.compare_dialog()->windowTitle(), "Compare With radio-20250101-120000.8kvcp");
    EXPECT_TRUE(prompter.problems.isEmpty()) << prompter.problems.join("\n").toStdString();
}

// Letters the radio's character set lacks (ä, ö, ß) are reported where the user
// looks: the Problems panel, the CSV import result and the question before Save and
// Write, which offers the one-step replacement the Edit menu has too.
TEST_F(ProblemsAndUsage, LettersTheRadioLacksAreReportedAndReplacedInOneStep) {
    const QString file = write_codeplug("sample.8kvcp", sample());
    MainWindow window;
    ASSERT_TRUE(window.load_file(file));
    ChannelTableWidget* channels = channels_of(window);
    channels->set_current_row(0);
    auto* name = channels->details_panel().field_control<QLineEdit>(ChannelDetailsPanel::Field::NAME);
    name->selectAll();
    // Typed as a keyboard with these letters sends them.
    for (QChar c : QString::fromUtf8("Köln Straße"))
        QTest::sendKeyEvent(QTest::Click, name, Qt::Key_unknown, QString(c), {});
    ASSERT_EQ(window.codeplug()->channels[0]->name, QString::fromUtf8("Köln Straße"));
    window.problems_dock->check_now();
    EXPECT_EQ(problems_shown(window),
              QStringList{QString::fromUtf8("Channel 1 \"Köln Straße\": name \"Köln Straße\" has characters the "
                                            "radio's character set lacks (ö, ß): it is stored as ISO 8859-1 and the "
                                            "radio shows it differently")});

    // Save: Cancel writes nothing; Keep As Typed saves as typed and is not asked again.
    prompter.answer_choice(2);
    EXPECT_FALSE(window.save_file());
    ASSERT_EQ(prompter.records.size(), 1);
    EXPECT_EQ(prompter.last().title, "Characters the Radio Lacks");
    EXPECT_EQ(prompter.last().text,
              QString::fromUtf8("1 text has characters the radio's character set lacks.\n"
                                "They are stored as ISO 8859-1 and the radio shows them as other characters:\n\n"
                                "- channel 1 \"Köln Straße\": ö, ß\n\n"
                                "Replace them with the nearest letters the radio shows (ä → ae, ö → oe, ß → ss)?"));
    EXPECT_TRUE(window.is_modified());
    prompter.answer_choice(1);
    EXPECT_TRUE(window.save_file());
    // As typed: the radio reads those bytes as other characters.
    EXPECT_NE(CodeplugParser::from_file(file).parse().get_channels_sorted_by_position().front()->name,
              QString::fromUtf8("Köln Straße"));
    prompter.clear();
    EXPECT_TRUE(window.save_file());
    EXPECT_TRUE(prompter.records.isEmpty());

    // Writing asks for itself; Replace puts in the nearest letters as one undo step.
    const int steps = window.document()->undo_stack()->count();
    prompter.answer_choice(0);
    prompter.answer_dialog([](QDialog& dialog) {  // the write dialog, closed unused
        dialog.close();
        return dialog.result();
    });
    window.flash_to_radio();
    EXPECT_EQ(prompter.of_kind(PromptKind::CHOICE).size(), 1);
    EXPECT_EQ(window.codeplug()->channels[0]->name, "Koeln Strasse");
    EXPECT_EQ(name->text(), "Koeln Strasse");
    EXPECT_EQ(name->property("text_problem").toString(), "");  // the field's mark goes with the letters
    EXPECT_EQ(window.document()->undo_stack()->count(), steps + 1);
    EXPECT_EQ(window.action_undo->text(), "&Undo Replace Characters the Radio Lacks");
    window.problems_dock->check_now();
    EXPECT_TRUE(problems_shown(window).isEmpty());
    window.action_undo->trigger();
    EXPECT_EQ(window.codeplug()->channels[0]->name, QString::fromUtf8("Köln Straße"));
    EXPECT_NE(name->property("text_problem").toString(), "");
    // The Edit menu's action does the same.
    window.action_replace_characters->trigger();
    EXPECT_EQ(window.codeplug()->channels[0]->name, "Koeln Strasse");
    EXPECT_EQ(window.status_bar->currentMessage(), "Replaced the characters the radio lacks in 1 text");

    // A CSV import names the channels it brought in with such letters.
    const QString csv = dir.filePath("channels.csv");
    window.codeplug()->channels[1]->name = QString::fromUtf8("Bär");
    export_channel_csv_file(*window.codeplug(), csv);
    window.codeplug()->channels[1]->name = "DMR 2";
    window.document()->commit("Edit");
    prompter.clear();
    prompter.answer_file(csv);
    prompter.answer_choice(1);  // append
    window.import_csv();
    const PromptRecord result = prompter.last();
    EXPECT_EQ(result.title, "CSV Import");
    EXPECT_TRUE(result.text.contains(QString::fromUtf8("Channel 4 \"Bär\": the radio's character set lacks ä; the "
                                                       "name is stored as ISO 8859-1 and the radio shows it "
                                                       "differently")))
        << result.text.toStdString();
    EXPECT_FALSE(result.text.contains("Koeln")) << result.text.toStdString();
    while (window.document()->undo_stack()->canUndo()) window.document()->undo_stack()->undo();
}
