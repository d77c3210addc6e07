// Contacts tab: the list, the protected first contact, the form's writes, add and
// delete with their refusals, and what the window refreshes after a change.
#include "gui/tabs/channel_table.h"
#include "gui/tabs/contact_widget.h"
#include "gui/main_window.h"
#include "gui_fixture.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <functional>
#include <memory>
#include <tuple>

using namespace kv8m;

namespace {

// Joins a codeplug, the contacts tab and two observers. Tests fill the codeplug with add(), hand
// it over with load(), pick a row with select() and then act on the form. The tab works on the
// same codeplug object, so its writes can be read straight from the codeplug member.
class ContactTabTest : public GuiTest {
public:  // the case tables' actions reach into the fixture
    // The case tables call this again for each case, which gives every one an empty codeplug, a
    // new tab and a spy that counts from zero.
    void SetUp() override {
        GuiTest::SetUp();
        codeplug = std::make_shared<Codeplug>();
        tab = std::make_unique<ContactWidget>();
        // Every change the tab makes to its list is checked against the model rules.
        model_tester = std::make_unique<QAbstractItemModelTester>(
            ui<QTableView>(*tab, "table")->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        // Counts the tab's reports of an edit. Tests use it to show that loading, selecting and
        // refused actions report none.
        modified = std::make_unique<QSignalSpy>(tab.get(), &ContactWidget::modified);
    }

    ContactPtr add(const QString& name, ContactType type = ContactType::GROUP, qint64 dmr_id = 91) {
        Contact c;
        c.name = name;
        c.contact_type = type;
        c.dmr_id = dmr_id;
        return codeplug->add_contact(std::move(c));
    }
    // "All" (all call) followed by the named group contacts with ids 100, 101, ...
    void add_standard(const QStringList& names) {
        add("All", ContactType::ALL_CALL, 16777215);
        // "All" takes row 0, so names[i] lands on row i + 1 with ID 100 + i: for {"A", "B"}, B is
        // on row 2 with ID 101.
        for (int i = 0; i < names.size(); ++i) add(names[i], ContactType::GROUP, 100 + i);
    }
    void load() { tab->load_codeplug(codeplug); }
    void select(int row) { tab->set_current_row(row); }
    QString cell(int row, int column) const { return tab->cell_text(row, column); }
    // Reads the names from the table's cells and not from the records, so it shows what the user
    // sees, with empty records left out.
    QStringList shown_names() const {
        QStringList names;
        for (int row = 0; row < tab->row_count(); ++row) names << cell(row, ContactWidget::COL_NAME);
        return names;
    }
    // The form's controls, as the user finds them.
    QLineEdit* name_edit() const { return ui<QLineEdit>(*tab, "name_edit"); }
    QComboBox* type_combo() const { return ui<QComboBox>(*tab, "type_combo"); }
    QSpinBox* dmr_id_spin() const { return ui<QSpinBox>(*tab, "dmr_id_spin"); }
    QString title() const { return ui<QLabel>(*tab, "title_label")->text(); }
    // Not simply the opposite of form_disabled(): if the three controls disagree, both return
    // false and either check fails.
    bool form_enabled() const {
        return name_edit()->isEnabled() && type_combo()->isEnabled() && dmr_id_spin()->isEnabled();
    }
    bool form_disabled() const {
        return !name_edit()->isEnabled() && !type_combo()->isEnabled() && !dmr_id_spin()->isEnabled();
    }
    // The text must be the box's own wording, such as "Private Call", and not the table's shorter
    // "Private". A text that is not found gives index -1, which clears the choice.
    void choose_type(const QString& text) { type_combo()->setCurrentIndex(type_combo()->findText(text)); }

    CodeplugPtr codeplug;
    std::unique_ptr<ContactWidget> tab;
    // The tester and the spy are declared after the tab, so they are destroyed before the tab they
    // watch.
    std::unique_ptr<QAbstractItemModelTester> model_tester;
    std::unique_ptr<QSignalSpy> modified;
};

}  // namespace

TEST_F(ContactTabTest, StartsEmptyAndDisabled) {
    EXPECT_EQ(tab->row_count(), 0);
    EXPECT_EQ(title(), "<b>Select a contact</b>");
    EXPECT_TRUE(form_disabled());
    EXPECT_EQ(ui<QGroupBox>(*tab, "details_group")->title(), "Contact Details");
    EXPECT_EQ(ui<QPushButton>(*tab, "add_button")->text(), "Add Contact");
    EXPECT_EQ(ui<QPushButton>(*tab, "delete_button")->text(), "Delete");
    EXPECT_EQ(name_edit()->maxLength(), 16);
    EXPECT_EQ(dmr_id_spin()->minimum(), 1);
    // 16777215 is 2^24 - 1, the largest ID that 24 bits can hold, and also the ID that an all call
    // uses.
    EXPECT_EQ(dmr_id_spin()->maximum(), 16777215);
    const QStringList types = {"Private Call", "Group Call", "All Call"};
    const QComboBox* combo = type_combo();
    ASSERT_EQ(combo->count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(combo->itemText(i), types[i]);
        // Each entry carries its type as a number equal to its place in the box, so the order of
        // the entries matters.
        EXPECT_EQ(combo->itemData(i).toInt(), i);
    }
}

TEST_F(ContactTabTest, ListShowsListedContactsInOrder) {
    add("All", ContactType::ALL_CALL, 16777215);
    add("", ContactType::GROUP, 5);        // no name: empty
    add("Zero", ContactType::PRIVATE, 0);  // no DMR ID: empty
    add("Bob", ContactType::PRIVATE, 2345);
    add("TG 91", ContactType::GROUP, 91);
    load();
    const QTableView* table = ui<QTableView>(*tab, "table");
    const QAbstractItemModel* model = table->model();
    ASSERT_EQ(tab->row_count(), 3);
    const QStringList headers = {"#", "Name", "Type", "DMR ID"};
    for (int c = 0; c < 4; ++c) EXPECT_EQ(model->headerData(c, Qt::Horizontal).toString(), headers[c]);
    // The # column numbers the rows shown, not the records: Bob is the fourth record but is listed
    // as 2, because the two empty ones before him are left out.
    const QStringList expected[] = {
        {"1", "All", "All Call", "16777215"}, {"2", "Bob", "Private", "2345"}, {"3", "TG 91", "Group", "91"}};
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(cell(row, c), expected[row][c]) << row << "," << c;
    // The row has to be translated into a record past the skipped ones: row 1 is contacts[3] here.
    EXPECT_EQ(tab->contact_at_row(1)->name, "Bob");
    // Shading: the number column always, the protected first row entirely.
    const QColor shade = table->palette().color(QPalette::AlternateBase);
    // A cell without shading has no background value, which converts to a default QBrush with the
    // style NoBrush. The check on cell (1, 1) relies on that.
    const auto background = [&](int row, int c) {
        return model->index(row, c).data(Qt::BackgroundRole).value<QBrush>();
    };
    for (int c = 0; c < 4; ++c) EXPECT_EQ(background(0, c).color(), shade);
    EXPECT_EQ(background(1, 0).color(), shade);
    EXPECT_EQ(background(1, 1).style(), Qt::NoBrush);
    // Cells cannot be edited in the table. A contact is changed through the form.
    EXPECT_FALSE(model->flags(model->index(1, 1)) & Qt::ItemIsEditable);
}

TEST_F(ContactTabTest, SelectionLoadsFormAndProtectsFirstRow) {
    add_standard({"TG 91"});
    add("Bob", ContactType::PRIVATE, 2345);
    load();

    select(2);
    EXPECT_EQ(tab->current_contact()->name, "Bob");
    EXPECT_EQ(title(), "<b>Bob</b>");
    EXPECT_EQ(name_edit()->text(), "Bob");
    EXPECT_EQ(type_combo()->currentText(), "Private Call");
    EXPECT_EQ(dmr_id_spin()->value(), 2345);
    EXPECT_TRUE(form_enabled());

    select(0);
    // The title marks the row as protected, and the form still shows its values although it is
    // disabled.
    EXPECT_EQ(title(), "<b>All</b> (Protected)");
    EXPECT_EQ(type_combo()->currentText(), "All Call");
    EXPECT_TRUE(form_disabled());

    // Row -1 clears the selection, which must bring back the same state as before anything was
    // selected.
    tab->set_current_row(-1);
    EXPECT_EQ(tab->current_contact(), nullptr);
    EXPECT_EQ(title(), "<b>Select a contact</b>");
    EXPECT_TRUE(form_disabled());
    // Loading the form is no edit.
    EXPECT_EQ(modified->count(), 0);
}

TEST_F(ContactTabTest, NameWithMarkupShowsAsTyped) {
    add_standard({"<i>x</i> & y"});
    load();
    select(1);
    // The title is rich text because of its bold tags, so the name has to be escaped. Otherwise
    // the typed tags would be taken as formatting and vanish from the title.
    EXPECT_EQ(title(), "<b>&lt;i&gt;x&lt;/i&gt; &amp; y</b>");
}

TEST_F(ContactTabTest, FormWritesRecordRowAndLabel) {
    // Each case acts on the group contact "TG" with ID 100. The remaining fields give what its
    // record, row and form must show afterwards.
    struct Case {
        const char* label;
        std::function<void(ContactTabTest&)> act;
        const char* name;
        ContactType type;
        qint64 dmr_id;
        const char* type_cell;
    };
    const Case cases[] = {
        {"name as typed", [](ContactTabTest& t) { t.name_edit()->setText(" Ops 2 "); }, " Ops 2 ", ContactType::GROUP,
         100, "Group"},
        {"DMR ID", [](ContactTabTest& t) { t.dmr_id_spin()->setValue(3100); }, "TG", ContactType::GROUP, 3100, "Group"},
        {"private call", [](ContactTabTest& t) { t.choose_type("Private Call"); }, "TG", ContactType::PRIVATE, 100,
         "Private"},
        {"all call sets the all-call ID", [](ContactTabTest& t) { t.choose_type("All Call"); }, "TG",
         ContactType::ALL_CALL, 16777215, "All Call"},
        {"an all-call ID cannot be changed",
         [](ContactTabTest& t) {
             t.choose_type("All Call");
             // The type was set first, which made the ID 16777215. Trying 42 must leave both the
             // record and the spin box at that value.
             t.dmr_id_spin()->setValue(42);
         },
         "TG", ContactType::ALL_CALL, 16777215, "All Call"},
        {"back to group keeps the all-call ID until changed",
         [](ContactTabTest& t) {
             t.choose_type("All Call");
             // Going back to a group call does not restore the earlier 100, because the all-call
             // ID has replaced it in the record.
             t.choose_type("Group Call");
         },
         "TG", ContactType::GROUP, 16777215, "Group"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Starts each case afresh, since the one before has already changed its contact.
        SetUp();
        add_standard({"TG"});
        load();
        select(1);
        c.act(*this);
        const ContactPtr contact = codeplug->contacts[1];
        EXPECT_EQ(contact->name, c.name);
        EXPECT_EQ(contact->contact_type, c.type);
        EXPECT_EQ(contact->dmr_id, c.dmr_id);
        // The form is checked as well as the record, so a refused value cannot stay visible in the
        // spin box.
        EXPECT_EQ(dmr_id_spin()->value(), c.dmr_id);
        EXPECT_EQ(cell(1, ContactWidget::COL_NAME), c.name);
        EXPECT_EQ(cell(1, ContactWidget::COL_TYPE), c.type_cell);
        EXPECT_EQ(cell(1, ContactWidget::COL_DMR_ID), QString::number(c.dmr_id));
        EXPECT_EQ(title(), QStringLiteral("<b>%1</b>").arg(c.name));
        // At least one and not exactly one, because some cases make two changes.
        EXPECT_GE(modified->count(), 1);
        // The protected first contact is never touched.
        EXPECT_EQ(codeplug->contacts[0]->name, "All");
    }
}

TEST_F(ContactTabTest, ClearedNameIsRefusedAndTheContactStays) {
    add_standard({"A", "B"});
    load();
    select(1);
    // A nameless contact would be an empty slot that the next save drops.
    for (const QString& blank : {QString(), QStringLiteral("   ")}) {
        // The second blank is three spaces, so a name made of spaces alone is refused like an
        // empty one, although spaces around other text are kept.
        name_edit()->setText(blank);
        EXPECT_FALSE(codeplug->contacts[1]->is_empty());
        EXPECT_EQ(codeplug->contacts[1]->name, "A");
        // The reason is given as the field's tooltip.
        EXPECT_EQ(name_edit()->toolTip(), "Name cannot be empty");
    }
    // Rebuilds the list from the codeplug. If the record had lost its name, its row would be gone
    // now.
    tab->refresh_table();
    EXPECT_EQ(shown_names(), (QStringList{"All", "A", "B"}));
}

TEST_F(ContactTabTest, RefusalsChangeNothing) {
    struct Case {
        const char* label;
        bool loaded;
        int listed;  // contacts in the codeplug
        int row;     // selected row, -1 none
        bool add;    // Add, else Delete
        const char* title;
        const char* text;
    };
    const Case cases[] = {
        {"add without codeplug", false, 0, -1, true, "Warning", "No codeplug loaded"},
        {"delete without codeplug", false, 0, -1, false, "Warning", "No contact selected"},
        {"delete without selection", true, 3, -1, false, "Warning", "No contact selected"},
        {"delete of the first contact", true, 3, 0, false, "Cannot Delete",
         "The first contact (All call) cannot be deleted."},
        {"add at the limit", true, 2048, -1, true, "Warning", "Maximum contacts reached (2048)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SetUp();
        // Clears prompts left by the previous case, so the count of one below belongs to this case
        // alone.
        prompter.clear();
        // IDs start at 1 because a contact with ID 0 counts as empty and would not be listed.
        for (int i = 0; i < c.listed; ++i) add(QStringLiteral("C%1").arg(i), ContactType::GROUP, i + 1);
        if (c.loaded) load();
        if (c.row >= 0) select(c.row);
        if (c.add)
            tab->add_contact();
        else
            tab->delete_contact();
        // Exactly one prompt must have come, and the test stops here otherwise, since last() needs
        // a record to look at.
        ASSERT_EQ(prompter.records.size(), 1);
        EXPECT_EQ(prompter.last().kind, PromptKind::WARNING);
        EXPECT_EQ(prompter.last().title, c.title);
        EXPECT_EQ(prompter.last().text, c.text);
        // The number of contacts must be as it was, so at the limit of 2048 nothing is added
        // before the warning.
        EXPECT_EQ(codeplug->contacts.size(), size_t(c.listed));
        EXPECT_EQ(modified->count(), 0);
    }
}

TEST_F(ContactTabTest, AddAppendsNumberedGroupContact) {
    add_standard({"A", "B", "C", "D"});
    add("", ContactType::GROUP, 7);  // an empty record does not count
    load();
    // A row is selected first, so that the check for row -1 further down shows that adding clears
    // the selection.
    select(2);
    tab->add_contact();
    // Seven records: "All", the four named ones, the empty one and the new one.
    ASSERT_EQ(codeplug->contacts.size(), 7u);
    const ContactPtr made = codeplug->contacts.back();
    // The number comes from the listed contacts: five are listed, so the new one is 6, although it
    // is the seventh record.
    EXPECT_EQ(made->name, "Contact 6");
    EXPECT_EQ(made->contact_type, ContactType::GROUP);
    EXPECT_EQ(made->dmr_id, 1);
    EXPECT_EQ(shown_names().last(), "Contact 6");
    // The rebuild leaves nothing selected and the form idle.
    EXPECT_EQ(tab->current_row(), -1);
    EXPECT_EQ(tab->current_contact(), nullptr);
    EXPECT_TRUE(form_disabled());
    EXPECT_EQ(modified->count(), 1);
    EXPECT_TRUE(prompter.records.isEmpty());
}

TEST_F(ContactTabTest, FirstContactAddedToEmptyCodeplugIsProtected) {
    load();
    tab->add_contact();
    ASSERT_EQ(tab->row_count(), 1);
    EXPECT_EQ(cell(0, 1), "Contact 1");
    select(0);
    // Protection goes by the first place in the list and not by the type, so a contact just added
    // to an empty codeplug is protected too.
    EXPECT_TRUE(form_disabled());
    EXPECT_EQ(title(), "<b>Contact 1</b> (Protected)");
    tab->delete_contact();
    EXPECT_EQ(prompter.last().title, "Cannot Delete");
    EXPECT_EQ(codeplug->contacts.size(), 1u);
}

TEST_F(ContactTabTest, DeleteAsksAndClearsReferences) {
    add_standard({"TG 1", "TG 2"});
    // Keeping the pointer lets the test still read the uuid after the record has left the
    // codeplug.
    const ContactPtr doomed = codeplug->contacts[2];
    Channel ch;
    ch.position = 1;
    ch.rx_freq = 43350000;
    ch.mode = ChannelMode::DIGITAL;
    ch.contact_uuid = doomed->uuid;
    const ChannelPtr channel = codeplug->add_channel(std::move(ch));
    GroupList gl;
    gl.name = "GL";
    // One channel and one group list now refer to the contact, which gives the counts expected in
    // the question. The other member of the group list must survive the delete.
    gl.contacts = {codeplug->contacts[1]->uuid, doomed->uuid};
    const GroupListPtr group_list = codeplug->add_group_list(std::move(gl));
    load();

    // No comes first, so both answers can use the same data. If No had changed anything, the
    // second round's question would no longer name the same contact and counts.
    for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
        SCOPED_TRACE(answer == QMessageBox::Yes ? "yes" : "no");
        prompter.clear();
        select(2);
        // The answer has to be queued before delete_contact(), which asks its question before it
        // returns.
        prompter.answer_button(answer);
        tab->delete_contact();
        ASSERT_EQ(prompter.records.size(), 1);
        EXPECT_EQ(prompter.last().kind, PromptKind::QUESTION);
        EXPECT_EQ(prompter.last().title, "Confirm Delete");
        EXPECT_EQ(prompter.last().text, "Delete contact \"TG 2\"? It is used by 1 channel and 1 group list.");
    }
    EXPECT_EQ(codeplug->contacts.size(), 2u);
    EXPECT_EQ(codeplug->get_contact(doomed->uuid), nullptr);
    EXPECT_EQ(shown_names(), (QStringList{"All", "TG 1"}));
    EXPECT_EQ(tab->current_contact(), nullptr);
    EXPECT_EQ(name_edit()->text(), "");
    EXPECT_EQ(dmr_id_spin()->cleanText(), "");  // no contact: the form shows none
    EXPECT_TRUE(form_disabled());
    // One report for the two rounds: the refused delete sent none.
    EXPECT_EQ(modified->count(), 1);
    // Nothing keeps calling the contact that is gone (an undo brings it back with
    // its references: see the undo tests).
    EXPECT_EQ(channel->contact_uuid, "");
    EXPECT_EQ(group_list->contacts, QStringList{codeplug->contacts[1]->uuid});
}

// The window refills the Channels tab's Contact list after each change.
TEST_F(ContactTabTest, WindowRefreshesChannelContactList) {
    MainWindow window;
    Codeplug data;
    for (const auto& [name, type, id] :
         {std::tuple{"All", ContactType::ALL_CALL, 16777215}, std::tuple{"TG 1", ContactType::GROUP, 1},
          std::tuple{"TG 2", ContactType::GROUP, 2}}) {
        Contact c;
        c.name = name;
        c.contact_type = type;
        c.dmr_id = id;
        // The index counts from 1, so the size before adding gives 0 + 1 for "All" and 2 + 1 for
        // "TG 2". It is the number shown in front of the name in the Channels tab.
        c.index = int(data.contacts.size()) + 1;
        data.add_contact(std::move(c));
    }
    Channel ch;
    ch.position = 1;
    ch.name = "DMR";
    ch.rx_freq = 43350000;
    ch.tx_freq = 43350000;
    ch.mode = ChannelMode::DIGITAL;
    ch.contact_uuid = data.contacts[2]->uuid;
    data.add_channel(std::move(ch));
    // data is moved into the window here, so from now on the test goes through the window's own
    // tabs.
    window.load_codeplug(std::move(data), "Demo");

    // The casts give null if the window's member is some other kind of widget, and the assertions
    // below then stop the test before the pointers are used.
    auto* contacts = qobject_cast<ContactWidget*>(window.contact_widget);
    auto* channels = qobject_cast<ChannelTableWidget*>(window.channel_widget);
    ASSERT_NE(contacts, nullptr);
    ASSERT_NE(channels, nullptr);
    channels->set_current_row(0);
    // The text is made of the index, name, type and DMR ID: "TG 2" is the third contact and its ID
    // is 2.
    EXPECT_EQ(channels->details_panel().field_text(ChannelDetailsPanel::Field::CONTACT), "3: TG 2 (GROUP) [2]");

    // A new name shows in the Channels tab's list at once.
    contacts->set_current_row(1);
    // Row 1 is "TG 1", not the contact the channel uses, so this checks the entries of the list
    // and not just the one selected.
    ui<QLineEdit>(contacts, "name_edit")->setText("Renamed");
    EXPECT_TRUE(window.is_modified());
    // findText() gives -1 when nothing matches, so 0 or more means that the new name is in the
    // list. Matching only the start leaves the type and ID open.
    EXPECT_GE(channels->details_panel()
                  .field_control<QComboBox>(ChannelDetailsPanel::Field::CONTACT)
                  ->findText("2: Renamed", Qt::MatchStartsWith),
              0);

    // Deleting the channel's contact leaves it showing "None".
    contacts->set_current_row(2);
    prompter.answer_button(QMessageBox::Yes);
    // Row 2 is "TG 2", which the channel calls. Confirming the delete clears that reference, and
    // the Channels tab must show it without the channel being selected again.
    contacts->delete_contact();
    EXPECT_EQ(channels->details_panel().field_text(ChannelDetailsPanel::Field::CONTACT), "None");
}
