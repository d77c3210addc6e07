// Zones tab: the zone list, the two channel tables and their filters, the 200-entry
// limit, scan flags, member and zone moves, rename, add and delete.
#include "gui/main_window.h"
#include "gui/tabs/channel_table.h"
#include "gui/tabs/editor_tabs.h"
#include "gui/prompts.h"
#include "gui/tabs/zone_widget.h"
#include "gui_fixture.h"
#include "kv8m_codeplug/diag.h"
#include "kv8m_codeplug/parser.h"
#include "kv8m_codeplug/serializer.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QUndoStack>
#include <algorithm>
#include <memory>
#include <vector>

using namespace kv8m;

namespace {

// Holds a codeplug and a zone tab that is not yet connected to it. A test fills the codeplug with
// channel() and zone(), calls load(), and then acts on the tab, checking three things: the tables,
// the stored records, and how many times `modified` was emitted.
class ZoneTabTest : public GuiTest {
protected:
    // Also called by the tests themselves at the top of each table case, so it must build
    // everything anew. The widget pointers belong to the tab and are fetched again, since those of
    // the earlier tab are dead by then.
    void SetUp() override {
        GuiTest::SetUp();
        model_testers.clear();  // before the tab whose models they watch goes
        codeplug = std::make_shared<Codeplug>();
        tab = std::make_unique<ZoneWidget>();
        // Connected before a codeplug is loaded, so a signal sent by loading or selecting would
        // show up in the counts.
        modified = std::make_unique<QSignalSpy>(tab.get(), &ZoneWidget::modified);
        zone_table = ui<QTableView>(*tab, "zone_table");
        available_table = ui<QTableView>(*tab, "available_table");
        member_table = ui<QTableView>(*tab, "member_table");
        // Every change the tab makes to its tables is checked against the model rules.
        for (const QTableView* table : {zone_table, available_table, member_table})
            model_testers.push_back(std::make_unique<QAbstractItemModelTester>(
                table->model(), QAbstractItemModelTester::FailureReportingMode::Fatal));
        zone_label = ui<QLabel>(*tab, "zone_label");
        add_to_zone_button = ui<QPushButton>(*tab, "add_to_zone_button");
        member_filter = ui<QLineEdit>(*tab, "member_filter");
    }

    // Returns the stored record, whose uuid is what zones refer to. The time slot counts from
    // zero: a digital channel with 1 is shown as "2" in the table.
    ChannelPtr channel(int position, const QString& name, bool digital = false, int time_slot = 0) {
        Channel c;
        c.position = position;
        c.name = name;
        c.rx_freq = 14550000;
        c.tx_freq = 14550000;
        c.mode = digital ? ChannelMode::DIGITAL : ChannelMode::ANALOG;
        c.dmr_time_slot = time_slot;
        return codeplug->add_channel(std::move(c));
    }
    // Channels named P{n} at positions first..last.
    void channels(int first, int last) {
        for (int p = first; p <= last; ++p) channel(p, QStringLiteral("P%1").arg(p));
    }
    // Members are uuids, not names, and each one gets a set scan flag. A uuid that belongs to no
    // channel is kept as an entry, which is how the tests make members whose channel was deleted.
    ZonePtr zone(const QString& name, const QStringList& members = {}) {
        Zone z;
        z.name = name;
        for (const QString& m : members) {
            z.channels.append(m);
            z.scan_list.append(true);
        }
        return codeplug->add_zone(std::move(z));
    }
    // There must be a channel at this position; the result of the lookup is dereferenced
    // unchecked.
    QString uuid_at(int position) const { return codeplug->get_channel_by_position(position)->uuid; }
    void load() { tab->load_codeplug(codeplug); }

    // Looks among the listed rows, so an unnamed zone cannot be selected this way: it has no row.
    void select_zone(const QString& name) {
        for (int row = 0; row < tab->row_count(); ++row) {
            if (tab->cell_text(row, ZoneWidget::ZONE_COL_NAME) == name) {
                tab->set_current_row(row);
                return;
            }
        }
        FAIL() << "no zone row named " << name.toStdString();
    }
    // A cell's value in a role, as the view reads it.
    static QVariant cell(const QTableView* table, int row, int col, int role = Qt::DisplayRole) {
        return table->model()->index(row, col).data(role);
    }
    static int rows(const QTableView* table) { return table->model()->rowCount(); }
    // Sets or clears a scan box, as a click on it does.
    static void set_scan(QTableView* table, int row, Qt::CheckState state) {
        // Goes through the model's setData() with the check state role, the path an edit in the
        // view takes, so the tab reacts as it does to the user.
        QAbstractItemModel* model = table->model();
        model->setData(model->index(row, ZoneWidget::CH_COL_SCAN), state, Qt::CheckStateRole);
    }
    // Gives -1 for a channel that is not shown, for instance one hidden by the filter;
    // select_names() turns that into a failure.
    static int row_named(const QTableView* table, const QString& name) {
        for (int row = 0; row < rows(table); ++row)
            if (cell(table, row, ZoneWidget::CH_COL_NAME).toString() == name) return row;
        return -1;
    }
    // Selects the rows with these names (and no others); the last one is current.
    static void select_names(QTableView* table, const QStringList& names) {
        table->clearSelection();
        for (const QString& name : names) {
            const int row = row_named(table, name);
            ASSERT_GE(row, 0) << name.toStdString();
            table->selectionModel()->select(table->model()->index(row, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
            // NoUpdate moves the current row without touching the selection. A selecting command
            // here could drop the rows chosen in earlier turns of the loop.
            table->selectionModel()->setCurrentIndex(table->model()->index(row, 0), QItemSelectionModel::NoUpdate);
        }
    }
    static QStringList column(const QTableView* table, int col) {
        QStringList out;
        for (int row = 0; row < rows(table); ++row) out << cell(table, row, col).toString();
        return out;
    }
    static QList<int> selected_rows(const QTableView* table) {
        QList<int> rows;
        for (const QModelIndex& i : table->selectionModel()->selectedRows()) rows << i.row();
        return rows;
    }
    // Names in codeplug order, unnamed zones included, unlike the zone table, which leaves those
    // out.
    QStringList zone_names() const {
        QStringList names;
        for (const ZonePtr& z : codeplug->zones) names << z->name;
        return names;
    }
    // An entry without a channel appears as "?", so the order tests can see where it stands
    // although the table does not show it.
    QStringList member_names(const Zone& z) const {
        QStringList names;
        for (const QString& uuid : z.channels) {
            const ChannelPtr c = codeplug->get_channel(uuid);
            names << (c ? c->name : QStringLiteral("?"));
        }
        return names;
    }

    CodeplugPtr codeplug;
    std::unique_ptr<ZoneWidget> tab;
    std::unique_ptr<QSignalSpy> modified;
    QTableView* zone_table = nullptr;
    QTableView* available_table = nullptr;
    QTableView* member_table = nullptr;
    // Declared after `tab` and so destroyed before it, while the models being watched still exist.
    std::vector<std::unique_ptr<QAbstractItemModelTester>> model_testers;
    QLabel* zone_label = nullptr;
    QPushButton* add_to_zone_button = nullptr;
    QLineEdit* member_filter = nullptr;
};

}  // namespace

TEST_F(ZoneTabTest, FactoryBuildsTheZonesTab) {
    std::unique_ptr<QWidget> widget(default_tab_factory().create_tab(TabId::ZONES, nullptr));
    EXPECT_NE(dynamic_cast<ZoneWidget*>(widget.get()), nullptr);
    EXPECT_NE(qobject_cast<EditorTab*>(widget.get()), nullptr);
}

// SetUp() builds the tab but load() is not called here, so this is what the user sees before a
// codeplug is opened: texts in place, the editing buttons disabled.
TEST_F(ZoneTabTest, TextsAndTheStateWithoutACodeplug) {
    auto headers = [](const QTableView* t) {
        QStringList h;
        for (int c = 0; c < t->model()->columnCount(); ++c) h << t->model()->headerData(c, Qt::Horizontal).toString();
        return h;
    };
    EXPECT_EQ(headers(zone_table), QStringList({"#", "Name", "Channels"}));
    EXPECT_EQ(headers(available_table), QStringList({"Pos", "Name", "TS"}));
    EXPECT_EQ(headers(member_table), QStringList({"Pos", "Name", "TS", "Scan"}));
    EXPECT_EQ(ui<QPushButton>(*tab, "add_zone_button")->text(), "Add Zone");
    EXPECT_EQ(ui<QPushButton>(*tab, "delete_zone_button")->text(), "Delete");
    EXPECT_EQ(ui<QPushButton>(*tab, "move_zone_up_button")->text(), "Move Up ↑");
    EXPECT_EQ(ui<QPushButton>(*tab, "move_zone_down_button")->text(), "Move Down ↓");
    EXPECT_EQ(add_to_zone_button->text(), "Add to Zone →");
    EXPECT_EQ(ui<QPushButton>(*tab, "remove_from_zone_button")->text(), "← Remove from Zone");
    EXPECT_EQ(ui<QLineEdit>(*tab, "available_filter")->placeholderText(), "Search by name or position...");
    EXPECT_EQ(member_filter->placeholderText(), "Search by name or position...");
    EXPECT_FALSE(zone_table->verticalHeader()->isVisible());

    EXPECT_EQ(zone_label->text(), "<b>Select a zone</b>");
    for (QPushButton* b :
         {add_to_zone_button, ui<QPushButton>(*tab, "remove_from_zone_button"),
          ui<QPushButton>(*tab, "move_channel_up_button"), ui<QPushButton>(*tab, "move_channel_down_button")})
        EXPECT_FALSE(b->isEnabled());
    // Every action is a silent no-op without a codeplug.
    tab->add_zone();
    tab->delete_zone();
    tab->move_zone_up();
    tab->add_channels_to_zone();
    EXPECT_TRUE(prompter.records.isEmpty());
    EXPECT_EQ(modified->count(), 0);
}

TEST_F(ZoneTabTest, ListsNamedZonesAndCountsOnlyResolvingMembers) {
    channels(1, 3);
    const ChannelPtr digital = channel(7, "DMR", true, 1);
    // Three entries, of which "gone-channel" matches no channel. The count column therefore says 2
    // while the zone itself keeps 3.
    zone("Alpha", {uuid_at(1), "gone-channel", digital->uuid});
    zone("");  // unnamed: not listed
    zone("Beta");
    load();

    // The numbers count the rows, not the places in the codeplug: Beta is the third zone but shows
    // "2". Code that needs the zone behind a row must go by UUID_ROLE, as the check on row 1 does.
    EXPECT_EQ(column(zone_table, 0), QStringList({"1", "2"}));
    EXPECT_EQ(column(zone_table, 1), QStringList({"Alpha", "Beta"}));
    EXPECT_EQ(column(zone_table, 2), QStringList({"2", "0"}));
    EXPECT_EQ(cell(zone_table, 1, 0, ZoneTableModel::UUID_ROLE).toString(), codeplug->zones[2]->uuid);

    select_zone("Alpha");
    EXPECT_EQ(tab->current_zone(), codeplug->zones[0]);
    EXPECT_EQ(zone_label->text(), "<b>Editing: Alpha</b>");
    EXPECT_TRUE(add_to_zone_button->isEnabled());
    EXPECT_TRUE(ui<QPushButton>(*tab, "move_channel_down_button")->isEnabled());
    // Members in zone order, the unresolved one skipped but kept; TS only for digital.
    EXPECT_EQ(column(member_table, 1), QStringList({"P1", "DMR"}));
    EXPECT_EQ(column(member_table, 2), QStringList({"", "2"}));
    EXPECT_EQ(cell(member_table, 1, 0, ZoneChannelsModel::UUID_ROLE).toString(), digital->uuid);
    EXPECT_EQ(cell(member_table, 1, 3, ZoneChannelsModel::PLACE_ROLE).toInt(), 2);  // place in the full list
    EXPECT_EQ(codeplug->zones[0]->channels.size(), 3);
    // Channels that are already members are left out of the available table.
    EXPECT_EQ(column(available_table, 1), QStringList({"P2", "P3"}));

    // Channels deleted in the Channels tab drop out after the window's refresh; the
    // zone keeps their entries.
    auto& list = codeplug->channels;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [](const ChannelPtr& c) { return c->name == "P1" || c->name == "P2"; }),
               list.end());
    tab->refresh_table();
    tab->refresh_details();
    // A refresh keeps the zone being edited, in contrast to load() further down.
    EXPECT_EQ(tab->current_zone(), codeplug->zones[0]);
    EXPECT_EQ(column(zone_table, 2), QStringList({"1", "0"}));
    EXPECT_EQ(column(member_table, 1), QStringList({"DMR"}));
    EXPECT_EQ(column(available_table, 1), QStringList({"P3"}));
    EXPECT_EQ(codeplug->zones[0]->channels.size(), 3);
    // Neither the refresh nor a channel deleted elsewhere counts as an edit made by this tab.
    EXPECT_EQ(modified->count(), 0);

    // Loading forgets the zone being edited.
    load();
    EXPECT_EQ(tab->current_zone(), nullptr);
    EXPECT_EQ(zone_label->text(), "<b>Select a zone</b>");
    EXPECT_EQ(rows(member_table), 0);
}

TEST_F(ZoneTabTest, FiltersMatchNameOrPositionDigits) {
    struct Case {
        const char* filter;
        QStringList members;
        QStringList available;
    };
    channel(1, "Home");
    channel(12, "Relay");
    channel(21, "Net 1");
    channel(30, "Base");
    channel(5, "Marine");
    channel(40, "Simplex");
    zone("Z", {uuid_at(1), uuid_at(12), uuid_at(21), uuid_at(30)});
    load();
    select_zone("Z");
    // "1" finds the positions 1, 12 and 21 by their digits and hides 30, 5 and 40. "  bA " is
    // trimmed and matched without regard to case, which leaves Base. "4" finds Simplex by its
    // position 40, and "x" finds it by its name.
    const Case cases[] = {
        {"", {"Home", "Relay", "Net 1", "Base"}, {"Marine", "Simplex"}},
        {"1", {"Home", "Relay", "Net 1"}, {}},
        {"  bA ", {"Base"}, {}},
        {"4", {}, {"Simplex"}},
        {"x", {}, {"Simplex"}},
    };
    // Both boxes get the same text, but each one filters only its own table.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        member_filter->setText(c.filter);
        ui<QLineEdit>(*tab, "available_filter")->setText(c.filter);
        EXPECT_EQ(column(member_table, 1), c.members);
        EXPECT_EQ(column(available_table, 1), c.available);
    }
    ui<QPushButton>(*tab, "member_clear_button")->click();
    EXPECT_EQ(member_filter->text(), "");
    EXPECT_EQ(rows(member_table), 4);
    EXPECT_EQ(modified->count(), 0);
}

TEST_F(ZoneTabTest, AddingChannelsRespectsTheTwoHundredEntryLimit) {
    struct Case {
        const char* label;
        int members;     // existing entries
        int unresolved;  // of which refer to deleted channels
        int selected;
        bool added;
        const char* refusal = "";  // the warning's text when refused
    };
    // The limit applies to stored entries, and a selection is added whole or not at all. 195 + 5 =
    // 200 fits and 195 + 10 = 205 does not. With 3 of 195 unresolved the table shows 192 members,
    // and 6 more would show only 198, but the zone would hold 201 entries, so it is refused. The
    // messages use the singular for one channel.
    const Case cases[] = {
        {"195 + 10 refused", 195, 0, 10, false, "Cannot add 10 channels.\nZone has 195 channels, maximum is 200."},
        {"195 + 5 fills the zone", 195, 0, 5, true},
        {"unresolved entries count", 195, 3, 6, false,
         "Cannot add 6 channels.\nZone has 195 channels, maximum is 200."},
        {"empty zone takes 10", 0, 0, 10, true},
        {"one more than a full zone", 200, 0, 1, false,
         "Cannot add 1 channel.\nZone has 200 channels, maximum is 200."},
        {"one member and 200 more", 1, 0, 200, false, "Cannot add 200 channels.\nZone has 1 channel, maximum is 200."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Starts each case with a fresh codeplug, tab and signal spy, so the counts below belong
        // to this case alone.
        SetUp();
        // Enough for every case: the highest channel picked is P205, in the case of 195 members
        // and 10 selected.
        channels(1, 220);
        QStringList members;
        // The resolving members come first and the deleted ones after them. With 195 entries and 3
        // unresolved that is P1 to P192 and then deleted-0 to deleted-2, so the first free channel
        // is P193.
        for (int i = 0; i < c.members - c.unresolved; ++i) members << uuid_at(i + 1);
        for (int i = 0; i < c.unresolved; ++i) members << QStringLiteral("deleted-%1").arg(i);
        const ZonePtr z = zone("Big", members);
        load();
        select_zone("Big");
        QStringList picks;
        // The channels after the members (the first of them taken when entries are unresolved).
        for (int i = 0; i < c.selected; ++i) picks << QStringLiteral("P%1").arg(c.members - c.unresolved + 1 + i);
        select_names(available_table, picks);

        tab->add_channels_to_zone();
        if (c.added) {
            EXPECT_TRUE(prompter.records.isEmpty());
            EXPECT_EQ(z->channels.size(), c.members + c.selected);
            // The scan flags run parallel to the members, so an added channel must bring a flag
            // with it, and a new one starts as set.
            EXPECT_EQ(z->scan_list.size(), z->channels.size());
            EXPECT_TRUE(z->scan_list.back());
            // New members go to the end, in the order they had in the available table.
            EXPECT_EQ(member_names(*z).mid(c.members), picks);
            EXPECT_EQ(modified->count(), 1);
            // The count column again leaves out unresolved entries, while the size checked above
            // includes them.
            EXPECT_EQ(cell(zone_table, 0, 2).toString(), QString::number(c.members - c.unresolved + c.selected));
        } else {
            ASSERT_EQ(prompter.records.size(), 1);
            EXPECT_EQ(prompter.last().kind, PromptKind::WARNING);
            EXPECT_EQ(prompter.last().title, "Too Many Channels");
            EXPECT_EQ(prompter.last().text, QString::fromUtf8(c.refusal));
            EXPECT_EQ(z->channels.size(), c.members);
            EXPECT_EQ(modified->count(), 0);
        }
        // The next case starts by expecting no records, so this warning must not be left over.
        prompter.clear();
    }
}

TEST_F(ZoneTabTest, AddAndRemoveKeepASelectionNearWhereItWas) {
    channels(1, 6);
    const ZonePtr z = zone("Z", {uuid_at(1)});
    load();
    select_zone("Z");
    // Available P2..P6: add P3 and P6 (the last row) -> the selection goes to the new last row.
    select_names(available_table, {"P3", "P6"});
    tab->add_channels_to_zone();
    EXPECT_EQ(member_names(*z), QStringList({"P1", "P3", "P6"}));
    EXPECT_EQ(column(available_table, 1), QStringList({"P2", "P4", "P5"}));
    // Rows 1 and 4 of five were taken, leaving three. Row 4 no longer exists, so the selection
    // moves to row 2, the last one.
    EXPECT_EQ(selected_rows(available_table), QList<int>({2}));

    // Add P2 (row 0) -> row 0 is selected again (now P4).
    select_names(available_table, {"P2"});
    tab->add_channels_to_zone();
    EXPECT_EQ(selected_rows(available_table), QList<int>({0}));

    // Remove P1 and P3 (rows 0 and 1 of P1 P3 P6 P2): their flags go with them.
    z->scan_list = {true, false, true, false};
    select_names(member_table, {"P1", "P3"});
    tab->remove_channels_from_zone();
    EXPECT_EQ(member_names(*z), QStringList({"P6", "P2"}));
    EXPECT_EQ(z->scan_list, QList<bool>({true, false}));
    // Of four rows the first two are gone. Row 1 still exists, now holding P2, and is selected.
    EXPECT_EQ(selected_rows(member_table), QList<int>({1}));
    // One signal for each action, however many channels it moved: two adds and one removal.
    EXPECT_EQ(modified->count(), 3);

    // Nothing selected: silent no-op.
    member_table->clearSelection();
    tab->remove_channels_from_zone();
    available_table->clearSelection();
    tab->add_channels_to_zone();
    EXPECT_EQ(modified->count(), 3);
    EXPECT_TRUE(prompter.records.isEmpty());
}

TEST_F(ZoneTabTest, ScanBoxSetsOnlyItsMembersFlag) {
    channels(1, 3);
    // The entries stand at places 0 to 3, but "deleted" has no row, so P2 in row 1 is place 2 and
    // P3 in row 2 is place 3. A flag has to be looked up by place.
    const ZonePtr z = zone("Z", {uuid_at(1), "deleted", uuid_at(2), uuid_at(3)});
    z->scan_list = {true, true, true};  // the last member has no flag: counts as set
    load();
    select_zone("Z");
    ASSERT_EQ(column(member_table, 1), QStringList({"P1", "P2", "P3"}));
    EXPECT_EQ(cell(member_table, 2, 3, Qt::CheckStateRole), Qt::Checked);
    EXPECT_TRUE(member_table->model()->index(0, 3).flags().testFlag(Qt::ItemIsUserCheckable));

    // The missing flag is filled in as set.
    set_scan(member_table, 1, Qt::Unchecked);  // P2, place 2
    // Clearing P2 changes place 2. Had the row been used as the index, place 1, the flag of the
    // deleted channel, would have changed. The list grows from three flags to four on the way.
    EXPECT_EQ(z->scan_list, QList<bool>({true, true, false, true}));
    EXPECT_EQ(modified->count(), 1);

    // The member that had no flag can be cleared too.
    set_scan(member_table, 2, Qt::Unchecked);  // P3, place 3
    EXPECT_EQ(z->scan_list, QList<bool>({true, true, false, false}));
    EXPECT_EQ(modified->count(), 2);

    // Rebuilding shows the stored flags and is no edit.
    tab->refresh_details();
    // The rows now read set, cleared, cleared, taken from places 0, 2 and 3 of the list.
    EXPECT_EQ(cell(member_table, 0, 3, Qt::CheckStateRole), Qt::Checked);
    EXPECT_EQ(cell(member_table, 1, 3, Qt::CheckStateRole), Qt::Unchecked);
    EXPECT_EQ(modified->count(), 2);
}

TEST_F(ZoneTabTest, MovingAMemberUsesTheFullMemberList) {
    struct Case {
        const char* label;
        const char* filter;
        const char* member;
        bool up;
        QStringList order;  // after the move
    };
    // Each case starts from P1, P2, ?, P3 and moves a member by one place in the full list,
    // whatever the table shows. P3 is in row 2 but at place 3, so moving it up exchanges it with
    // the unresolved entry at place 2. With the filter "2" only P2 is visible, yet it passes the
    // hidden P1.
    const Case cases[] = {
        {"down", "", "P1", false, {"P2", "P1", "?", "P3"}},
        {"up past a member the filter hides", "2", "P2", true, {"P2", "P1", "?", "P3"}},
        {"up onto an unresolved entry", "", "P3", true, {"P1", "P2", "P3", "?"}},
        {"down onto an unresolved entry", "", "P2", false, {"P1", "?", "P2", "P3"}},
        {"first stays", "", "P1", true, {"P1", "P2", "?", "P3"}},
        {"last stays", "", "P3", false, {"P1", "P2", "?", "P3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SetUp();
        channels(1, 3);
        const ZonePtr z = zone("Z", {uuid_at(1), uuid_at(2), "deleted", uuid_at(3)});
        z->scan_list = {true, false, true, true};
        load();
        select_zone("Z");
        // The filter comes before the selection, since it decides which rows there are to select.
        member_filter->setText(c.filter);
        select_names(member_table, {c.member});
        const QStringList before_shown = column(member_table, 1);
        if (c.up)
            tab->move_channel_up();
        else
            tab->move_channel_down();
        EXPECT_EQ(member_names(*z), c.order);
        const bool moved = c.order != QStringList({"P1", "P2", "?", "P3"});
        // A move that has nowhere to go must not mark the codeplug as modified.
        EXPECT_EQ(modified->count(), moved ? 1 : 0);
        // P2's flag (the only cleared one) travels with P2.
        const int p2 = int(c.order.indexOf("P2"));
        // At the start the flags are set, cleared, set, set. After P1 moves down, P2 is at place 0
        // and the cleared flag must be there with it.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(z->scan_list[i], i != p2) << i;
        if (moved) {
            // The moved channel's row stays selected; with the filter the shown list looks unchanged.
            const int row = row_named(member_table, c.member);
            EXPECT_EQ(selected_rows(member_table), QList<int>({row}));
            if (QString(c.filter).size()) {
                EXPECT_EQ(column(member_table, 1), before_shown);
            }
        }
    }
}

TEST_F(ZoneTabTest, RenameOnlyByTheNameColumnAndOnlyToANewNonEmptyName) {
    struct Case {
        const char* label;
        std::optional<QString> answer;
        QString expected;
    };
    // No value stands for Cancel and an empty string for OK with an empty field; both keep the old
    // name, but only the second earns a message. Blanks are kept as typed. Of the 17 letters the
    // first 16 remain, ending in P, the limit that the prompt is given.
    const Case cases[] = {
        {"cancel", std::nullopt, "Old"},
        {"empty", QString(""), "Old"},
        {"same", QString("Old"), "Old"},
        {"new, kept as typed", QString(" New "), " New "},
        {"17 characters cannot be typed", QString("ABCDEFGHIJKLMNOPQ"), "ABCDEFGHIJKLMNOP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SetUp();
        const ZonePtr z = zone("Old");
        load();
        select_zone("Old");
        // Has to be queued first, because the double click asks for the name before it returns.
        prompter.answer_text(c.answer);
        tab->on_cell_double_clicked(0, ZoneWidget::ZONE_COL_NAME);
        // An empty name is refused with a word to the user.
        const bool refused = c.answer && c.answer->isEmpty();
        // An empty answer leaves two records, the name prompt and the message after it. That is
        // why the prompt is read with first() and the message with last().
        ASSERT_EQ(prompter.records.size(), refused ? 2 : 1);
        if (refused) {
            EXPECT_EQ(prompter.last().text, "Name cannot be empty");
        }
        const PromptRecord r = prompter.records.first();
        EXPECT_EQ(r.kind, PromptKind::TEXT);
        EXPECT_EQ(r.title, "Rename Zone");
        EXPECT_EQ(r.text, "Zone name:");
        EXPECT_EQ(r.detail, "Old");
        EXPECT_EQ(r.max_length, 16);
        EXPECT_EQ(z->name, c.expected);
        const bool changed = c.expected != "Old";
        EXPECT_EQ(modified->count(), changed ? 1 : 0);
        // Without another load, the zone's row and the label above the members must both carry the
        // name the zone now has.
        EXPECT_EQ(cell(zone_table, 0, 1).toString(), c.expected);
        EXPECT_EQ(zone_label->text(), "<b>Editing: " + c.expected + "</b>");
        prompter.clear();
    }
    // Other columns do nothing.
    tab->on_cell_double_clicked(0, ZoneWidget::ZONE_COL_NUMBER);
    tab->on_cell_double_clicked(0, ZoneWidget::ZONE_COL_CHANNELS);
    EXPECT_TRUE(prompter.records.isEmpty());
}

TEST_F(ZoneTabTest, AddZoneOffersTheNextNumberAndSelectsTheNewZone) {
    zone("A");
    zone("");
    zone("B");
    zone("C");
    load();
    // Cancel and an empty name both leave the codeplug as it was, with its four zones, the unnamed
    // one included.
    for (const std::optional<QString>& refused : {std::optional<QString>(), std::optional<QString>("")}) {
        prompter.answer_text(refused);
        tab->add_zone();
    }
    EXPECT_EQ(codeplug->zones.size(), 4u);
    EXPECT_EQ(modified->count(), 0);

    prompter.answer_text(QString("Zone 4"));
    tab->add_zone();
    const PromptRecord r = prompter.last();
    EXPECT_EQ(r.title, "New Zone");
    EXPECT_EQ(r.text, "Zone name:");
    EXPECT_EQ(r.detail, "Zone 4");  // three listed zones
    EXPECT_EQ(r.max_length, 16);
    ASSERT_EQ(codeplug->zones.size(), 5u);
    // The new zone goes to the end of the codeplug and becomes the one being edited, with no
    // members yet.
    const ZonePtr made = codeplug->zones.back();
    EXPECT_EQ(made->name, "Zone 4");
    EXPECT_TRUE(made->channels.isEmpty());
    EXPECT_EQ(tab->current_zone(), made);
    EXPECT_EQ(zone_label->text(), "<b>Editing: Zone 4</b>");
    // It is the fifth zone but sits in row 3, because the unnamed zone takes up no row.
    EXPECT_EQ(selected_rows(zone_table), QList<int>({3}));
    EXPECT_EQ(modified->count(), 1);
}

// The 256 zones Z0 to Z255 fill the codeplug. The limit is checked before a name is asked for, so
// the warning is the only record and no text answer has to be queued.
TEST_F(ZoneTabTest, AddZoneRefusesTheTwoHundredFiftySeventhZone) {
    for (int i = 0; i < 256; ++i) zone(QStringLiteral("Z%1").arg(i));
    load();
    tab->add_zone();
    ASSERT_EQ(prompter.records.size(), 1);
    EXPECT_EQ(prompter.last().kind, PromptKind::WARNING);
    EXPECT_EQ(prompter.last().title, "Error");
    EXPECT_EQ(prompter.last().text, "Maximum number of zones (256) reached!");
    EXPECT_EQ(codeplug->zones.size(), 256u);
    EXPECT_EQ(modified->count(), 0);
}

// The same zone is deleted twice over: a No leaves both zones and no signal, and only a Yes
// removes it.
TEST_F(ZoneTabTest, DeleteAsksFirst) {
    zone("Keep");
    const ZonePtr z = zone("Drop");
    load();
    select_zone("Drop");
    prompter.answer_button(QMessageBox::No);
    tab->delete_zone();
    EXPECT_EQ(prompter.last().title, "Delete Zone");
    EXPECT_EQ(prompter.last().text, "Delete zone 'Drop'?");
    EXPECT_EQ(codeplug->zones.size(), 2u);
    EXPECT_EQ(modified->count(), 0);

    prompter.answer_button(QMessageBox::Yes);
    tab->delete_zone();
    EXPECT_EQ(zone_names(), QStringList({"Keep"}));
    // No neighbouring zone takes over after a deletion: nothing is being edited and the member
    // buttons are off until the user selects a zone.
    EXPECT_EQ(tab->current_zone(), nullptr);
    EXPECT_EQ(zone_label->text(), "<b>Select a zone</b>");
    EXPECT_FALSE(add_to_zone_button->isEnabled());
    EXPECT_EQ(column(zone_table, 1), QStringList({"Keep"}));
    EXPECT_EQ(modified->count(), 1);
}

// The unnamed zone sits between A and B without a row, so a move by one row can be a move by more
// than one place in the codeplug. Here C and B happen to be next to each other in both.
TEST_F(ZoneTabTest, MovingAZoneReordersTheSlotsItIsWrittenTo) {
    zone("A");
    zone("");
    zone("B");
    zone("C");
    load();
    select_zone("C");
    tab->move_zone_up();
    // C and B exchange places; the unnamed zone keeps its own.
    EXPECT_EQ(zone_names(), QStringList({"A", "", "C", "B"}));
    EXPECT_EQ(column(zone_table, 1), QStringList({"A", "C", "B"}));
    // The selection follows the moved zone from row 2 to row 1, so pressing the button again would
    // move the same zone further.
    EXPECT_EQ(selected_rows(zone_table), QList<int>({1}));
    EXPECT_EQ(tab->current_zone()->name, "C");
    EXPECT_EQ(modified->count(), 1);

    select_zone("A");
    tab->move_zone_up();  // already first
    select_zone("B");
    tab->move_zone_down();  // already last
    // Still the one signal from moving C: a move at either end changes nothing and reports
    // nothing.
    EXPECT_EQ(modified->count(), 1);

    // Written and read back, C is now the second zone.
    DiagCapture quiet;
    const QByteArray image = CodeplugSerializer::serialize(*codeplug);
    const Codeplug back = CodeplugParser(image).parse();
    QStringList names;
    for (const ZonePtr& z : back.zones) names << z->name;
    // Three names come back from four zones: the unnamed one is not read back as a zone, and the
    // others keep the order the move gave them.
    EXPECT_EQ(names, QStringList({"A", "C", "B"}));
}

// The window refreshes the tab after an undo made in another tab: each table shows
// the records as the undo left them, and keeps the rows that were chosen.
TEST_F(ZoneTabTest, TablesFollowAnUndoMadeInAnotherTab) {
    channels(1, 4);
    zone("Z", {uuid_at(1), uuid_at(2)});
    zone("Y", {uuid_at(3)});
    MainWindow window;
    // The window gets a copy made from a captured state, not the fixture's own records. The uuids
    // carry over, so uuid_at() still finds the right channels, but the pointers from zone() would
    // be other objects.
    window.load_codeplug(CodeplugState::capture(*codeplug)->to_codeplug(), "zones");
    auto* zones = qobject_cast<ZoneWidget*>(window.zone_widget);
    auto* channel_tab = qobject_cast<ChannelTableWidget*>(window.channel_widget);
    ASSERT_TRUE(zones && channel_tab);
    QUndoStack* stack = window.document()->undo_stack();
    // These are the tables of the window's tab. The fixture members of similar names belong to a
    // separate tab that is not loaded in this test.
    auto* list = ui<QTableView>(zones, "zone_table");
    auto* members = ui<QTableView>(zones, "member_table");
    auto* available = ui<QTableView>(zones, "available_table");
    // Declared after the window, so the testers are destroyed before the models they watch.
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
    for (const QTableView* table : {list, members, available})
        testers.push_back(std::make_unique<QAbstractItemModelTester>(
            table->model(), QAbstractItemModelTester::FailureReportingMode::Fatal));
    zones->set_current_row(0);
    ASSERT_EQ(column(members, ZoneWidget::CH_COL_NAME), QStringList({"P1", "P2"}));
    // Switches to the Channels tab first, so that the undo happens while the Zones tab is not the
    // current one and has to be brought up to date from outside.
    auto undo_in_channels_tab = [&] {
        window.tabs->setCurrentWidget(channel_tab);
        stack->undo();
    };

    // The zone list: a rename undone.
    prompter.answer_text(QString("Hills"));
    zones->on_cell_double_clicked(0, ZoneWidget::ZONE_COL_NAME);
    ASSERT_EQ(column(list, ZoneWidget::ZONE_COL_NAME), QStringList({"Hills", "Y"}));
    undo_in_channels_tab();
    EXPECT_EQ(column(list, ZoneWidget::ZONE_COL_NAME), QStringList({"Z", "Y"}));
    // The rename came back without losing the row, so the label below can follow the same zone
    // back to its old name.
    EXPECT_EQ(selected_rows(list), QList<int>({0}));
    EXPECT_EQ(ui<QLabel>(zones, "zone_label")->text(), "<b>Editing: Z</b>");

    // The member table: a scan flag cleared here, and a member renamed in the Channels
    // tab, both undone there; the member row chosen stays chosen.
    set_scan(members, 1, Qt::Unchecked);
    undo_in_channels_tab();
    EXPECT_EQ(cell(members, 1, ZoneWidget::CH_COL_SCAN, Qt::CheckStateRole), Qt::Checked);
    ASSERT_TRUE(channel_tab->select_record(uuid_at(1)));
    channel_tab->details_panel().field_control<QLineEdit>(ChannelDetailsPanel::Field::NAME)->setText("Renamed");
    // P2 is chosen while P1 still has its other name, so the undo below has a selection to
    // preserve while it rewrites the row above.
    select_names(members, {"P2"});
    ASSERT_EQ(column(members, ZoneWidget::CH_COL_NAME), QStringList({"Renamed", "P2"}));
    undo_in_channels_tab();
    EXPECT_EQ(column(members, ZoneWidget::CH_COL_NAME), QStringList({"P1", "P2"}));
    EXPECT_EQ(selected_rows(members), QList<int>({1}));

    // The available table and the counts: a channel deleted there and brought back.
    ASSERT_EQ(column(available, ZoneWidget::CH_COL_NAME), QStringList({"P3", "P4"}));
    ASSERT_TRUE(channel_tab->select_record(uuid_at(3)));
    // The deletion asks two questions, and the answers are used in the order they are queued: Yes
    // first, then No.
    prompter.answer_button(QMessageBox::Yes);
    prompter.answer_button(QMessageBox::No);
    channel_tab->delete_channel();
    ASSERT_EQ(column(available, ZoneWidget::CH_COL_NAME), QStringList({"P4"}));
    // P3 was the only channel of Y, so its count falls to 0 as soon as the channel is deleted.
    // After the undo it is 1 again.
    ASSERT_EQ(column(list, ZoneWidget::ZONE_COL_CHANNELS), QStringList({"2", "0"}));
    // Called directly, since the Channels tab is still the current one from the last
    // undo_in_channels_tab().
    stack->undo();
    EXPECT_EQ(column(available, ZoneWidget::CH_COL_NAME), QStringList({"P3", "P4"}));
    EXPECT_EQ(column(list, ZoneWidget::ZONE_COL_CHANNELS), QStringList({"2", "1"}));
    // After all the undos, the zone chosen at the start is still the one being edited.
    EXPECT_EQ(zones->current_zone()->name, "Z");
}
