// Group Lists tab: the table and its name edits, the available and member tables
// with their filters, adding and removing members, add and delete with their
// refusals, and how members and names come out of a written image.
#include "gui/tabs/channel_table.h"
#include "gui/tabs/contact_widget.h"
#include "gui/tabs/grouplist_widget.h"
#include "gui/main_window.h"
#include "gui_fixture.h"
#include "kv8m_codeplug/parser.h"
#include "kv8m_codeplug/serializer.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QTableView>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <memory>

using namespace kv8m;

namespace {

// Tests build a codeplug with the contact and group_list helpers, hand it to the tab with load and
// then drive the tab through selections, edits and direct calls to its actions. The codeplug is
// shared and not copied, so the pointers the helpers return show what the tab has changed. SetUp
// may run again inside a test: it replaces the codeplug, the tab and the spy, which gives each
// pass of a table of cases a clean start.
class GroupListTabTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        codeplug = std::make_shared<Codeplug>();
        tab = std::make_unique<GroupListWidget>();
        // The spy is made after the tab it listens to and is replaced along with it, so its count
        // starts from 0 again.
        modified = std::make_unique<QSignalSpy>(tab.get(), &GroupListWidget::modified);
        // The tab owns its controls, so these pointers have to be looked up again for each new
        // tab.
        available_table = ui<QTableView>(*tab, "available_table");
        members_table = ui<QTableView>(*tab, "members_table");
        // Every change the tab makes to its tables is checked against the model rules.
        for (const char* name : {"table", "available_table", "members_table"})
            model_testers.push_back(std::make_unique<QAbstractItemModelTester>(
                ui<QTableView>(*tab, name)->model(), QAbstractItemModelTester::FailureReportingMode::Fatal));
        title_label = ui<QLabel>(*tab, "title_label");
        add_to_group_button = ui<QPushButton>(*tab, "add_to_group_button");
        remove_from_group_button = ui<QPushButton>(*tab, "remove_from_group_button");
    }

    // Adds a contact to the codeplug and returns the shared object. Group lists refer to contacts
    // by uuid, so tests take the uuid from this pointer and not the name.
    ContactPtr contact(const QString& name, qint64 dmr_id, ContactType type = ContactType::GROUP) {
        Contact c;
        c.name = name;
        c.contact_type = type;
        c.dmr_id = dmr_id;
        // The index counts from 1 and is taken before the contact is added, so the first contact
        // gets 0 + 1 = 1.
        c.index = int(codeplug->contacts.size()) + 1;
        return codeplug->add_contact(std::move(c));
    }
    // The members are contact uuids and nothing here checks them, so a test can put in one that
    // belongs to no contact.
    GroupListPtr group_list(const QString& name, const QStringList& members = {}) {
        GroupList g;
        g.name = name;
        g.contacts = members;
        g.index = int(codeplug->group_lists.size()) + 1;
        return codeplug->add_group_list(std::move(g));
    }
    // A group list added after this call needs refresh_table before its row can be selected.
    void load() { tab->load_codeplug(codeplug); }
    void select(int row) { tab->set_current_row(row); }
    // A column of the group list table.
    QStringList list_column(int column) const {
        QStringList out;
        for (int row = 0; row < tab->row_count(); ++row) out << tab->cell_text(row, column);
        return out;
    }

    // Reads the rows the model has at the moment. The filters take rows out of the model, so the
    // result is what the user sees, in the order shown.
    static QStringList names(const QTableView* t, int column = 0) {
        QStringList out;
        for (int row = 0; row < t->model()->rowCount(); ++row) out << t->model()->index(row, column).data().toString();
        return out;
    }
    static void select_rows(QTableView* t, int first, int last) {
        // The Select flag below adds to what is already selected. Clearing first leaves exactly
        // the rows from first to last, both included.
        t->clearSelection();
        for (int row = first; row <= last; ++row)
            t->selectionModel()->select(t->model()->index(row, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Sets the name through the model, as the table's editor does on commit, so trimming, cutting
    // and signalling all take part.
    void rename(int row, const QString& text) {
        QAbstractItemModel* model = ui<QTableView>(*tab, "table")->model();
        model->setData(model->index(row, GroupListWidget::COL_NAME), text);
    }

    CodeplugPtr codeplug;
    std::unique_ptr<GroupListWidget> tab;
    std::unique_ptr<QSignalSpy> modified;
    QTableView* available_table = nullptr;
    QTableView* members_table = nullptr;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> model_testers;
    QLabel* title_label = nullptr;
    QPushButton* add_to_group_button = nullptr;
    QPushButton* remove_from_group_button = nullptr;
};

}  // namespace

TEST_F(GroupListTabTest, StartsEmptyWithButtonsDisabled) {
    EXPECT_EQ(tab->row_count(), 0);
    EXPECT_EQ(available_table->model()->rowCount(), 0);
    EXPECT_EQ(members_table->model()->rowCount(), 0);
    EXPECT_EQ(title_label->text(), "<b>Select a group list</b>");
    // Both buttons act on the list being edited, so they stay disabled until there is one.
    EXPECT_FALSE(add_to_group_button->isEnabled());
    EXPECT_FALSE(remove_from_group_button->isEnabled());
    EXPECT_EQ(ui<QPushButton>(*tab, "add_button")->text(), "Add Group List");
    EXPECT_EQ(ui<QPushButton>(*tab, "delete_button")->text(), "Delete");
    EXPECT_EQ(add_to_group_button->text(), QStringLiteral("Add to Group \u2192"));
    EXPECT_EQ(remove_from_group_button->text(), QStringLiteral("\u2190 Remove from Group"));
    EXPECT_EQ(ui<QGroupBox>(*tab, "available_group")->title(), "Available Contacts");
    EXPECT_EQ(ui<QGroupBox>(*tab, "members_group")->title(), "Contacts in Group");
    EXPECT_EQ(ui<QLineEdit>(*tab, "available_filter")->placeholderText(), "Search by name or DMR ID...");
    EXPECT_EQ(ui<QLineEdit>(*tab, "members_filter")->placeholderText(), "Search by name or DMR ID...");
    const QStringList headers = {"#", "Name", "Contacts"};
    const QTableView* table = ui<QTableView>(*tab, "table");
    for (int c = 0; c < 3; ++c) EXPECT_EQ(table->model()->headerData(c, Qt::Horizontal).toString(), headers[c]);
    for (QTableView* t : {available_table, members_table}) {
        EXPECT_EQ(t->model()->headerData(0, Qt::Horizontal).toString(), "Name");
        EXPECT_EQ(t->model()->headerData(1, Qt::Horizontal).toString(), "DMR ID");
        // Several contacts can be selected at once, and the add and remove actions take the whole
        // selection.
        EXPECT_EQ(t->selectionMode(), QAbstractItemView::ExtendedSelection);
    }
}

TEST_F(GroupListTabTest, TableAndMemberSideFollowSelection) {
    const ContactPtr all = contact("All", 16777215, ContactType::ALL_CALL);
    const ContactPtr bob = contact("Bob", 2345, ContactType::PRIVATE);
    const ContactPtr tg1 = contact("TG 1", 1);
    const ContactPtr tg2 = contact("TG 2", 2);
    const ContactPtr tg3 = contact("TG 3", 3);
    contact("", 4);  // an empty contact is never offered
    // The members are listed in a different order from the contacts, with an unknown uuid between
    // them. This tells list order from contact order and shows that the gap is skipped.
    group_list("Local", {tg2->uuid, "gone-uuid", tg1->uuid});
    group_list("");  // not listed
    group_list("Wide");
    load();
    const QAbstractItemModel* table = ui<QTableView>(*tab, "table")->model();

    ASSERT_EQ(tab->row_count(), 2);
    // The numbers count the rows shown: "Wide" is the third list in the codeplug but gets 2,
    // because the unnamed list has no row.
    EXPECT_EQ(list_column(0), (QStringList{"1", "2"}));
    EXPECT_EQ(list_column(1), (QStringList{"Local", "Wide"}));
    // The count includes the member whose contact is gone.
    EXPECT_EQ(list_column(2), (QStringList{"3", "0"}));
    EXPECT_FALSE(table->flags(table->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(table->flags(table->index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_FALSE(table->flags(table->index(0, 2)) & Qt::ItemIsEditable);
    // Without a list being edited all group contacts are available; private and
    // all-call contacts never are.
    EXPECT_EQ(names(available_table), (QStringList{"TG 1", "TG 2", "TG 3"}));

    select(0);
    EXPECT_EQ(tab->current_group_list()->name, "Local");
    EXPECT_EQ(title_label->text(), "<b>Local</b>");
    // TG 1 and TG 2 are members already, so TG 3 is the one group contact left to offer.
    EXPECT_EQ(names(available_table), (QStringList{"TG 3"}));
    EXPECT_EQ(names(members_table), (QStringList{"TG 2", "TG 1"}));  // list order, unresolved hidden
    EXPECT_EQ(names(members_table, 1), (QStringList{"2", "1"}));
    // Each member row carries the contact's uuid, which still identifies the contact when
    // unresolved or filtered members shift the rows.
    EXPECT_EQ(members_table->model()->index(0, 0).data(Qt::UserRole).toString(), tg2->uuid);
    EXPECT_TRUE(add_to_group_button->isEnabled());
    EXPECT_TRUE(remove_from_group_button->isEnabled());

    // Giving up the selection has to bring back the title, the empty member table and the disabled
    // buttons of a tab with nothing selected.
    tab->set_current_row(-1);
    EXPECT_EQ(tab->current_group_list(), nullptr);
    EXPECT_EQ(title_label->text(), "<b>Select a group list</b>");
    EXPECT_EQ(members_table->model()->rowCount(), 0);
    EXPECT_FALSE(add_to_group_button->isEnabled());
    EXPECT_FALSE(remove_from_group_button->isEnabled());
    // Selecting a list and leaving it again refills the tables but is not an edit.
    EXPECT_EQ(modified->count(), 0);
    (void)all;
    (void)bob;
}

TEST_F(GroupListTabTest, FiltersMatchNameOrDmrId) {
    // "91" stands at the start of Alpha's ID, in Bravo's name and at the end of Charlie's ID, so a
    // match may lie anywhere in either field. Delta has it in neither. The private contact has it
    // in both and still must not appear, because its type rules it out.
    contact("Alpha", 9100);
    contact("Bravo 91", 2000);
    contact("Charlie", 3191);
    contact("Delta", 4000);
    contact("Private 91", 91, ContactType::PRIVATE);
    load();
    auto* available_filter = ui<QLineEdit>(*tab, "available_filter");
    struct Case {
        const char* filter;
        QStringList shown;
    };
    // The second case shows that the filter ignores blanks at the ends and upper or lower case.
    // The cases run in one tab, so the empty filter also has to bring back the rows that "ALPHA"
    // took out.
    const Case cases[] = {
        {"91", {"Alpha", "Bravo 91", "Charlie"}},
        {"  ALPHA ", {"Alpha"}},
        {"", {"Alpha", "Bravo 91", "Charlie", "Delta"}},
        {"zulu", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        available_filter->setText(c.filter);
        EXPECT_EQ(names(available_table), c.shown);
    }
    ui<QPushButton>(*tab, "available_clear_button")->click();
    EXPECT_EQ(available_filter->text(), "");
    EXPECT_EQ(available_table->model()->rowCount(), 4);

    // The member side filters the same way.
    group_list("All", {codeplug->contacts[0]->uuid, codeplug->contacts[1]->uuid, codeplug->contacts[3]->uuid});
    // The list was added behind the tab's back, so the table has to be rebuilt before row 0
    // exists.
    tab->refresh_table();
    select(0);
    ui<QLineEdit>(*tab, "members_filter")->setText("91");
    // Delta is a member too, but 4000 does not contain 91, so it is held back until the filter is
    // cleared.
    EXPECT_EQ(names(members_table), (QStringList{"Alpha", "Bravo 91"}));
    ui<QPushButton>(*tab, "members_clear_button")->click();
    EXPECT_EQ(names(members_table), (QStringList{"Alpha", "Bravo 91", "Delta"}));
}

TEST_F(GroupListTabTest, AddingMembersStopsAt32) {
    // The name and the ID carry the same number as the position, so it is easy to see which
    // contacts went in.
    for (int i = 1; i <= 40; ++i) contact(QStringLiteral("TG %1").arg(i), i);
    const GroupListPtr list = group_list("Big");
    load();
    select(0);
    select_rows(available_table, 0, 39);
    tab->add_contact_to_group();
    ASSERT_EQ(list->contacts.size(), 32);
    // The selection is taken from the top: contacts 0 to 31 go in, and TG 33 to TG 40 stay
    // available.
    EXPECT_EQ(list->contacts.first(), codeplug->contacts[0]->uuid);
    EXPECT_EQ(list->contacts.last(), codeplug->contacts[31]->uuid);
    EXPECT_EQ(members_table->model()->rowCount(), 32);
    EXPECT_EQ(names(available_table),
              (QStringList{"TG 33", "TG 34", "TG 35", "TG 36", "TG 37", "TG 38", "TG 39", "TG 40"}));
    EXPECT_EQ(tab->cell_text(0, GroupListWidget::COL_CONTACTS), "32");
    // The whole selection is one change with one signal, not one for each of the 32 contacts.
    EXPECT_EQ(modified->count(), 1);
    // The list stays the one being edited after the table is rebuilt.
    EXPECT_EQ(tab->current_group_list(), list);
    // The ones that did not fit are said, after the tables show what was added.
    ASSERT_EQ(prompter.last().kind, PromptKind::WARNING);
    EXPECT_EQ(prompter.last().text,
              "A group list holds at most 32 contacts: 8 of the 40 selected contacts were not added.");

    // A full list takes none, says so, and changes nothing.
    prompter.clear();
    // Eight contacts are still available, so rows 0 to 7 are the whole table.
    select_rows(available_table, 0, 7);
    tab->add_contact_to_group();
    EXPECT_EQ(prompter.last().text,
              "A group list holds at most 32 contacts: 8 of the 8 selected contacts were not added.");
    // The count stays at 1 from the first addition: an attempt that adds nothing must not mark the
    // codeplug as modified.
    EXPECT_EQ(modified->count(), 1);
}

TEST_F(GroupListTabTest, AddingFiftyNineToAListOf32SaysTwentySevenWereNotAdded) {
    for (int i = 1; i <= 59; ++i) contact(QStringLiteral("TG %1").arg(i), i);
    const GroupListPtr list = group_list("Big");
    load();
    select(0);
    select_rows(available_table, 0, 58);
    tab->add_contact_to_group();
    EXPECT_EQ(list->contacts.size(), 32);
    // One warning covers the whole selection. It gives 59 - 32 = 27, not a message for each
    // contact left out.
    ASSERT_EQ(prompter.of_kind(PromptKind::WARNING).size(), 1);
    EXPECT_EQ(prompter.last().title, "Warning");
    EXPECT_EQ(prompter.last().text,
              "A group list holds at most 32 contacts: 27 of the 59 selected contacts were not added.");
}

TEST_F(GroupListTabTest, RemovingMembers) {
    const ContactPtr a = contact("A", 1);
    const ContactPtr b = contact("B", 2);
    const ContactPtr c = contact("C", 3);
    const GroupListPtr list = group_list("L", {a->uuid, b->uuid, c->uuid});
    load();
    select(0);
    // Both rows go in a single call. Once A is gone B moves up to row 0, so a removal that worked
    // down the row numbers one at a time would take C in place of B.
    select_rows(members_table, 0, 1);
    tab->remove_contact_from_group();
    EXPECT_EQ(list->contacts, QStringList{c->uuid});
    EXPECT_EQ(names(members_table), QStringList{"C"});
    // Removed contacts are offered again at once, in the order of the codeplug.
    EXPECT_EQ(names(available_table), (QStringList{"A", "B"}));
    EXPECT_EQ(tab->cell_text(0, GroupListWidget::COL_CONTACTS), "1");
    EXPECT_EQ(modified->count(), 1);
}

TEST_F(GroupListTabTest, RefusalsChangeNothing) {
    struct Case {
        const char* label;
        bool loaded;
        int lists;
        int row;  // selected group list, -1 none
        // A pointer to the tab's method lets the same loop run each of the four actions.
        void (GroupListWidget::*action)();
        const char* text;
    };
    // Deleting without a codeplug gives the same message as deleting without a selection, while
    // adding a list names the missing codeplug. The limit case starts with exactly 32 lists, the
    // first number at which adding is refused.
    const Case cases[] = {
        {"add list without codeplug", false, 0, -1, &GroupListWidget::add_group_list, "No codeplug loaded"},
        {"delete without codeplug", false, 0, -1, &GroupListWidget::delete_group_list, "No group list selected"},
        {"delete without selection", true, 2, -1, &GroupListWidget::delete_group_list, "No group list selected"},
        {"add list at the limit", true, 32, -1, &GroupListWidget::add_group_list, "Maximum group lists reached (32)"},
        {"add member with nothing selected", true, 1, 0, &GroupListWidget::add_contact_to_group,
         "Please select contacts to add"},
        {"remove member with nothing selected", true, 1, 0, &GroupListWidget::remove_contact_from_group,
         "Please select contacts to remove"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case needs its own tab and codeplug, or the lists and signals of the case before
        // would be counted again.
        SetUp();
        prompter.clear();
        // M goes into each list and N into none, so with a list selected both tables have a row
        // that could be chosen. The refusals of the member actions then come from the missing
        // selection and not from an empty table.
        const ContactPtr member = contact("M", 5);
        contact("N", 6);
        for (int i = 0; i < c.lists; ++i) group_list(QStringLiteral("G%1").arg(i), {member->uuid});
        if (c.loaded) load();
        if (c.row >= 0) select(c.row);
        (tab.get()->*c.action)();
        ASSERT_EQ(prompter.records.size(), 1);
        EXPECT_EQ(prompter.last().kind, PromptKind::WARNING);
        EXPECT_EQ(prompter.last().title, "Warning");
        EXPECT_EQ(prompter.last().text, c.text);
        EXPECT_EQ(codeplug->group_lists.size(), size_t(c.lists));
        // Each list must still hold just M, which shows that the refused action left the members
        // alone as well as the number of lists.
        for (const GroupListPtr& g : codeplug->group_lists) EXPECT_EQ(g->contacts, QStringList{member->uuid});
        EXPECT_EQ(modified->count(), 0);
    }
}

TEST_F(GroupListTabTest, FileWithMoreThan32ListsIsShownWhole) {
    for (int i = 1; i <= 40; ++i) group_list(QStringLiteral("G%1").arg(i));
    load();
    // The limit of 32 applies to adding a list and not to showing one, so a codeplug that already
    // holds more loses nothing on display.
    EXPECT_EQ(tab->row_count(), 40);
    tab->add_group_list();
    EXPECT_EQ(prompter.last().text, "Maximum group lists reached (32)");
}

TEST_F(GroupListTabTest, AddAppendsNumberedList) {
    group_list("A");
    group_list("");  // not counted
    group_list("B");
    load();
    select(0);
    tab->add_group_list();
    // The new list goes at the end. The unnamed one stays where it is and is not reused, which
    // makes 3 + 1 = 4 entries.
    ASSERT_EQ(codeplug->group_lists.size(), 4u);
    // The number is one more than the count of named lists: A and B make 2, so the new one is
    // "Group 3" although it is the fourth entry.
    EXPECT_EQ(codeplug->group_lists.back()->name, "Group 3");
    EXPECT_TRUE(codeplug->group_lists.back()->contacts.isEmpty());
    EXPECT_EQ(list_column(1), (QStringList{"A", "B", "Group 3"}));
    // Row 0 was selected before. After the addition no row is, not even the new one.
    EXPECT_EQ(tab->current_row(), -1);
    EXPECT_EQ(modified->count(), 1);
}

TEST_F(GroupListTabTest, DeleteAsksThenRemoves) {
    group_list("A");
    // This pointer keeps the deleted list alive, so its uuid can still be looked up at the end.
    const GroupListPtr doomed = group_list("B", {contact("TG", 9)->uuid});
    load();
    // No comes first because it has to leave the list in place for the second pass, where Yes
    // deletes it.
    for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
        prompter.clear();
        select(1);
        prompter.answer_button(answer);
        tab->delete_group_list();
        ASSERT_EQ(prompter.records.size(), 1);
        EXPECT_EQ(prompter.last().kind, PromptKind::QUESTION);
        EXPECT_EQ(prompter.last().title, "Confirm Delete");
        EXPECT_EQ(prompter.last().text, "Delete group list \"B\"?");
        if (answer == QMessageBox::No) {
            EXPECT_EQ(codeplug->group_lists.size(), 2u);
            EXPECT_EQ(modified->count(), 0);
        }
    }
    // The lookup by uuid must fail, which shows that the list has left the codeplug and not just
    // the table.
    EXPECT_EQ(codeplug->get_group_list(doomed->uuid), nullptr);
    EXPECT_EQ(list_column(1), QStringList{"A"});
    EXPECT_EQ(tab->current_group_list(), nullptr);
    EXPECT_EQ(members_table->model()->rowCount(), 0);
    EXPECT_EQ(title_label->text(), "<b>Select a group list</b>");
    EXPECT_FALSE(add_to_group_button->isEnabled());
    // The one signal comes from the pass answered with Yes.
    EXPECT_EQ(modified->count(), 1);
}

TEST_F(GroupListTabTest, RenameInTable) {
    struct Case {
        const char* label;
        QString typed;
        QString stored;  // the name afterwards
        bool signalled;
    };
    // The text is trimmed before anything else is decided. Blanks become an empty name, which is
    // refused, and " Local " becomes the name already stored, so neither is signalled. Of the 20
    // letters A to T, the 14 from A to N remain.
    const Case cases[] = {
        {"new name, trimmed", "  Regional  ", "Regional", true},
        {"20 characters are cut to the 14 bytes the file holds", "ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMN", true},
        {"blanks change nothing", "   ", "Local", false},
        {"own name changes nothing", " Local ", "Local", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SetUp();
        const GroupListPtr list = group_list("Local");
        load();
        select(0);
        rename(0, c.typed);
        EXPECT_EQ(list->name, c.stored);
        EXPECT_EQ(tab->cell_text(0, GroupListWidget::COL_NAME), c.stored);
        // The list is selected while it is renamed, so the title above the member tables has to
        // follow the stored name and not the typed one.
        EXPECT_EQ(title_label->text(), "<b>" + c.stored + "</b>");
        EXPECT_EQ(modified->count(), c.signalled ? 1 : 0);
    }
}

TEST_F(GroupListTabTest, WrittenImageKeeps14BytesAndResolvingMembers) {
    // The all-call contact takes position 0, which puts Kept at 1 and Gone at 2. The erase further
    // down relies on this order.
    contact("All", 16777215, ContactType::ALL_CALL);
    const ContactPtr kept = contact("Kept", 10);
    const ContactPtr gone = contact("Gone", 20);
    const GroupListPtr list = group_list("Local", {gone->uuid, kept->uuid});
    load();
    select(0);
    rename(0, "ABCDEFGHIJKLMNOPQRST");
    // The contact is deleted elsewhere: the count keeps it, the member table does not.
    codeplug->contacts.erase(codeplug->contacts.begin() + 2);
    // Nothing tells the tab that the contact was erased, so the member table has to be right once
    // the tab is shown.
    tab->show();
    EXPECT_EQ(names(members_table), QStringList{"Kept"});
    tab->refresh_table();
    // The count is the number of uuids in the list, including the one that no longer leads to a
    // contact.
    EXPECT_EQ(tab->cell_text(0, GroupListWidget::COL_CONTACTS), "2");

    // Writing an image and parsing it again shows what would reach a file or a radio, apart from
    // what the tab displays.
    const Codeplug read = CodeplugParser(CodeplugSerializer::serialize(*codeplug)).parse();
    const std::vector<GroupListPtr> lists = read.get_active_group_lists();
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0]->name, "ABCDEFGHIJKLMN");
    // Two uuids went in and one member comes out: the one without a contact is left out of the
    // image.
    ASSERT_EQ(lists[0]->contacts.size(), 1);
    // The uuid is looked up in the codeplug just read, the one this member list belongs to.
    EXPECT_EQ(read.get_contact(lists[0]->contacts[0])->name, "Kept");
}

// The window refills the Channels tab's Group List list after each change.
TEST_F(GroupListTabTest, WindowRefreshesChannelGroupListList) {
    MainWindow window;
    Codeplug data;
    GroupList g;
    g.name = "Local";
    g.index = 1;
    data.add_group_list(std::move(g));
    Channel ch;
    ch.position = 1;
    ch.name = "DMR";
    ch.rx_freq = 43350000;
    ch.tx_freq = 43350000;
    ch.mode = ChannelMode::DIGITAL;
    // The list was moved into the codeplug, so its uuid is read from there. It has to be added
    // before the channel that refers to it.
    ch.group_list_uuid = data.group_lists[0]->uuid;
    data.add_channel(std::move(ch));
    window.load_codeplug(std::move(data), "Demo");

    auto* lists = qobject_cast<GroupListWidget*>(window.grouplist_widget);
    auto* channels = qobject_cast<ChannelTableWidget*>(window.channel_widget);
    ASSERT_NE(lists, nullptr);
    ASSERT_NE(channels, nullptr);
    // The details panel shows the selected channel, so a row has to be chosen before its Group
    // List field can be read.
    channels->set_current_row(0);
    EXPECT_EQ(channels->details_panel().field_text(ChannelDetailsPanel::Field::GROUP_LIST), "1: Local [0 contacts]");

    QAbstractItemModel* list_model = ui<QTableView>(*lists, "table")->model();
    list_model->setData(list_model->index(0, GroupListWidget::COL_NAME), "Wide");
    EXPECT_TRUE(window.is_modified());
    // Nothing here calls the Channels tab, so the new name can reach its panel only through the
    // window.
    EXPECT_EQ(channels->details_panel().field_text(ChannelDetailsPanel::Field::GROUP_LIST), "1: Wide [0 contacts]");

    lists->set_current_row(0);
    prompter.answer_button(QMessageBox::Yes);
    lists->delete_group_list();
    // The channel still pointed to the list when it was deleted. Its field must fall back to
    // "None" and not keep the old name.
    EXPECT_EQ(channels->details_panel().field_text(ChannelDetailsPanel::Field::GROUP_LIST), "None");
}
