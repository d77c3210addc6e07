// The Contacts tab's "Add Talk Groups...": the list from a local server, the table
// with its search and ticks, the contacts and group list added in one undo step,
// and a refused download that keeps the codeplug and the cached list.
#include "gui/codeplug_document.h"
#include "gui/dialogs/talkgroup_dialog.h"
#include "gui/preferences.h"
#include "gui/tabs/contact_widget.h"
#include "gui/userlist_download.h"
#include "gui_fixture.h"
#include "local_http_server.h"
#include "sample_codeplug.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QUndoStack>

using namespace kv8m;
using kv8m::test::HttpResponse;

namespace {

// Each test points the address preference at one of two paths on a local server, queues an answer
// with answer_with and calls add_talk_groups on the tab. The queued function plays the user in the
// dialog and copies what it saw into fixture members. The test then checks those members, the
// recorded messages and the document's undo stack. The answer must be queued before the call that
// opens the dialog. This list has four entries, one of them with a name longer than a contact can
// hold.
const QByteArray LIST = R"({"91": "Worldwide", "262": "Germany", "2621": "Bayern Landesweit Sued", "9": "Lokal"})";

// Holds the server, cache folder, document and tab for one test, so each test starts with no
// downloaded list.
class TalkGroupsTab : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        ASSERT_TRUE(cache_dir.isValid());
        set_talk_group_folder(cache_dir.path());
        // Set below the four entries of LIST, which has to be accepted.
        Preferences().setValue(KEY_TALKGROUPS_MIN_ENTRIES, 2);
        server.serve("/tg", HttpResponse{200, "OK", {{"ETag", "\"a\""}}, LIST});
        // Answers with status 200 like the good path, so the refusal has to come from the content
        // and not from the status.
        server.serve("/html", HttpResponse{200, "OK", {}, "<html>maintenance</html>"});
        Preferences().setValue(KEY_TALKGROUPS_URL, server.url("/tg"));
        document.reset(std::make_shared<Codeplug>(sample.cp), std::nullopt);
        tab.set_document(&document);
        tab.load_document();
    }
    // The folder setting lives outside the fixture, so it is reset here, before cache_dir is
    // destroyed and removes its directory.
    void TearDown() override { set_talk_group_folder(QString()); }

    // Ticks these numbers in the dialog (searching for each first) and adds them.
    void answer_with(const QList<qint64>& numbers, const QString& group_list = QString()) {
        // The numbers and the name are captured by value because the function runs later, after
        // answer_with has returned.
        prompter.answer_dialog([numbers, group_list, this](QDialog& d) {
            auto* dialog = qobject_cast<TalkGroupDialog*>(&d);
            EXPECT_NE(dialog, nullptr);
            // A dialog of another class is rejected instead of being used through a null pointer.
            if (!dialog) return int(QDialog::Rejected);
            shown_rows = dialog->proxy->rowCount();
            source = ui<QLabel>(dialog, "source_label")->text();
            dialog->search_edit->setText("bay");
            searched_rows = dialog->proxy->rowCount();
            // The search must be cleared before ticking: the proxy holds just the matching rows,
            // so the other numbers would not be found.
            dialog->search_edit->clear();
            for (int row = 0; row < dialog->proxy->rowCount(); ++row) {
                const QModelIndex index = dialog->proxy->index(row, TalkGroupModel::COL_NUMBER);
                if (numbers.contains(index.data().toLongLong()))
                    dialog->proxy->setData(index, Qt::Checked, Qt::CheckStateRole);
            }
            // Read after the ticks, so the text includes their number.
            count_text = ui<QLabel>(dialog, "count_label")->text();
            if (!group_list.isEmpty()) {
                dialog->group_list_check->setChecked(true);
                dialog->group_list_edit->setText(group_list);
            }
            return int(QDialog::Accepted);
        });
    }

    QTemporaryDir cache_dir;
    kv8m::test::LocalHttpServer server;
    kv8m::test::SampleCodeplug sample;  // group contact 9 "Local", private 1234567
    CodeplugDocument document;
    ContactWidget tab;
    // Starting at -1 tells a dialog that never opened apart from one that showed no rows.
    int shown_rows = -1, searched_rows = -1;
    QString source, count_text;
};

}  // namespace

TEST_F(TalkGroupsTab, TickedGroupsBecomeContactsInOneUndoStep) {
    const size_t before = document.codeplug()->get_active_contacts().size();
    // Number 9 is already a group contact in the sample, so three are ticked but two are added.
    answer_with({9, 2621, 91}, "Bayern");
    tab.add_talk_groups();
    EXPECT_EQ(shown_rows, 4);
    // "bay" finds "Bayern Landesweit Sued", so the search ignores case.
    EXPECT_EQ(searched_rows, 1);
    EXPECT_EQ(source, "Downloaded 4 talk groups from " + server.url("/tg"));
    EXPECT_EQ(count_text, "4 of 4 talk groups shown, 3 ticked");
    const auto contacts = document.codeplug()->get_active_contacts();
    ASSERT_EQ(contacts.size(), before + 2);
    // 91 comes before 2621 although it was asked for last; the order in the request does not
    // matter.
    EXPECT_EQ(contacts[before]->dmr_id, 91);
    // The 22 characters of the name are cut to the first 16.
    EXPECT_EQ(contacts[before + 1]->name, "Bayern Landeswei");
    EXPECT_EQ(document.codeplug()->get_active_group_lists().back()->name, "Bayern");
    // The list gets the existing contact 9 as well as the two new ones.
    EXPECT_EQ(document.codeplug()->get_active_group_lists().back()->contacts.size(), 3);
    EXPECT_EQ(prompter.last().title, "Talk Groups Added");
    EXPECT_EQ(prompter.last().text,
              "Added 2 talk group(s) as group call contacts\n"
              "Name cut to fit the radio: 2621 \"Bayern Landesweit Sued\" -> \"Bayern Landeswei\"\n"
              "Already group contacts, not added again: 9 (\"Local\")\n"
              "Group list \"Bayern\" made with 3 contact(s)");
    EXPECT_EQ(tab.row_count(), int(before + 2));
    // The contacts and the group list share a single step, so one undo takes back the whole
    // action.
    ASSERT_EQ(document.undo_stack()->count(), 1);
    EXPECT_EQ(document.undo_stack()->text(0), "Add Talk Groups");
    document.undo_stack()->undo();
    EXPECT_EQ(document.codeplug()->get_active_contacts().size(), before);
    EXPECT_TRUE(prompter.problems.isEmpty()) << prompter.problems.join('\n').toStdString();
}

TEST_F(TalkGroupsTab, RefusedDownloadKeepsTheCodeplugAndTheCachedList) {
    Preferences().setValue(KEY_TALKGROUPS_URL, server.url("/html"));
    tab.add_talk_groups();
    EXPECT_EQ(prompter.last().title, "Download Failed");
    EXPECT_TRUE(prompter.last().text.startsWith(server.url("/html") + " did not send a talk group list"));
    EXPECT_TRUE(prompter.last().text.endsWith("; there is no earlier list"));
    // No answer was queued, and none is needed: without an earlier list the dialog must not open.
    EXPECT_TRUE(prompter.of_kind(PromptKind::DIALOG).isEmpty());
    EXPECT_EQ(document.undo_stack()->count(), 0);

    // With a list from before: the refusal says so and the list from before is offered.
    Preferences().setValue(KEY_TALKGROUPS_URL, server.url("/tg"));
    answer_with({});
    tab.add_talk_groups();  // fills the cache; nothing ticked, nothing added
    // Reads the cached file through a function called on the spot. If the file cannot be opened,
    // the result is empty and the comparison with LIST fails.
    const QByteArray kept = [&] {
        QFile f(talk_group_cache(cache_dir.path()).data_path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    EXPECT_EQ(kept, LIST);
    Preferences().setValue(KEY_TALKGROUPS_URL, server.url("/html"));
    // Drops the earlier messages, so the first record below is the one from this refusal.
    prompter.clear();
    answer_with({262});
    tab.add_talk_groups();
    ASSERT_GE(prompter.records.size(), 2);
    EXPECT_EQ(prompter.records[0].title, "Download Failed");
    EXPECT_TRUE(prompter.records[0].text.endsWith(" is kept"));
    // The dialog itself also has to say that its list is an old one.
    EXPECT_TRUE(source.endsWith("(kept from before)")) << source.toStdString();
    EXPECT_EQ(document.codeplug()->get_active_contacts().back()->name, "Germany");
    // The one step is the contact from the kept list; the earlier accept with nothing ticked left
    // no step behind.
    EXPECT_EQ(document.undo_stack()->count(), 1);
}
