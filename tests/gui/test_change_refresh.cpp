// Tabs follow a change elsewhere from its description: rows edited in place are
// repainted (the table keeps its rows, its current row and its selection), rows
// that come, go or move are read again, and each tab shows what a fresh load shows.
#include "gui/main_window.h"
#include "gui/problems_dock.h"
#include "gui/tabs/channel_table.h"
#include "gui/tabs/channel_table_model.h"
#include "gui/tabs/encryption_widget.h"
#include "gui_fixture.h"
#include "kv8m_codeplug/demo_codeplug.h"

#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QUndoStack>
#include <functional>

using namespace kv8m;
using F = ChannelDetailsPanel::Field;

namespace {

// Every row of a model, its cells joined.
QStringList rows_of(const QAbstractItemModel* model) {
    QStringList rows;
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model->columnCount(); ++column)
            cells << model->index(row, column).data().toString();
        rows << cells.join(" | ");
    }
    return rows;
}

class ChangeRefreshTest : public GuiTest {
public:
    void SetUp() override {
        GuiTest::SetUp();
        window = std::make_unique<MainWindow>();
        window->load_codeplug(make_demo_codeplug(), "loaded");
    }
    Codeplug& cp() { return *window->codeplug(); }
    // An edit made elsewhere (no tab is its source: every tab follows it).
    void commit() { ASSERT_TRUE(window->document()->commit("Edit")); }
    ChannelTableWidget* channels() const { return qobject_cast<ChannelTableWidget*>(window->channel_widget); }
    EncryptionWidget* keys() const { return qobject_cast<EncryptionWidget*>(window->encryption_widget); }

    std::unique_ptr<MainWindow> window;
};

}  // namespace

TEST_F(ChangeRefreshTest, ChannelsTabRepaintsChannelsEditedInPlaceAndReadsRowsThatComeGoOrMove) {
    struct Case {
        const char* name;
        bool filtered;  // the table lists only the edited channel's name
        std::function<void(Channel&, Codeplug&)> edit;
        bool rows_read;  // the table reads its rows again
    };
    const Case cases[] = {
        {"a new name", false, [](Channel& c, Codeplug&) { c.name = "Renamed"; }, false},
        {"a new power", false,
         [](Channel& c, Codeplug&) { c.power = c.power == PowerLevel::HIGH ? PowerLevel::LOW : PowerLevel::HIGH; },
         false},
        {"a position past the last channel", false,
         [](Channel& c, Codeplug& cp) { c.position = cp.get_channels_sorted_by_position().back()->position + 1; },
         true},
        {"no RX frequency: no longer listed", false, [](Channel& c, Codeplug&) { c.rx_freq = 0; }, true},
        {"a name the filter no longer finds", true, [](Channel& c, Codeplug&) { c.name = "Zzz"; }, true},
        {"a name the filter still finds", true, [](Channel& c, Codeplug&) { c.name += "2"; }, false},
    };
    QTableView* table = ui<QTableView>(channels(), "table");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window->load_codeplug(make_demo_codeplug(), "loaded");
        const ChannelPtr channel = channels()->channel_at_row(1);
        ASSERT_TRUE(channel);
        channels()->set_filter(c.filtered ? channel->name : QString());
        ASSERT_TRUE(channels()->select_record(channel->uuid));
        const QStringList before = rows_of(table->model());
        QSignalSpy resets(table->model(), &QAbstractItemModel::modelReset);

        c.edit(*channel, cp());
        commit();
        EXPECT_EQ(resets.count() > 0, c.rows_read);
        ChannelTableModel fresh;
        fresh.set_codeplug(window->codeplug());
        fresh.set_filter(channels()->filter_text());
        EXPECT_EQ(rows_of(table->model()), rows_of(&fresh));
        // A channel still listed stays current, and the panel shows it as it is now.
        const bool listed = fresh.row_of(channel->uuid) >= 0;
        EXPECT_EQ(channels()->channel_at_row(channels()->current_row()) == channel, listed);
        if (listed) {
            EXPECT_EQ(channels()->details_panel().uuid(), channel->uuid);
            EXPECT_EQ(channels()->details_panel().field_text(F::NAME), channel->name);
        }

        window->document()->undo_stack()->undo();
        EXPECT_EQ(rows_of(table->model()), before);
        while (window->document()->undo_stack()->canUndo()) window->document()->undo_stack()->undo();
    }
}

// The panel's key list shows no values: a new value leaves the list alone unless it
// makes the key listed or unlisted.
TEST_F(ChangeRefreshTest, ChannelPanelKeyListFollowsKeysThatBecomeListedOrUnlisted) {
    channels()->set_current_row(0);
    const ChannelDetailsPanel& panel = channels()->details_panel();
    const QComboBox* list = panel.field_control<QComboBox>(F::ENCRYPTION);
    EncryptionKey& key = *cp().encryption_keys[0];
    ASSERT_FALSE(key.is_empty());
    const QStringList entries = panel.field_entries(F::ENCRYPTION);

    key.value = QString(key.get_expected_length(), 'C');
    commit();
    EXPECT_EQ(panel.field_entries(F::ENCRYPTION), entries);
    key.value.clear();
    commit();
    EXPECT_LT(list->findData(key.uuid), 0);
    window->document()->undo_stack()->undo();
    EXPECT_GE(list->findData(key.uuid), 0);
    EXPECT_EQ(panel.field_entries(F::ENCRYPTION), entries);
    key.alias = "Renamed";
    commit();
    EXPECT_TRUE(list->itemText(list->findData(key.uuid)).contains("Renamed"));
}

// A key edited elsewhere is repainted where it stands: the rows chosen stay chosen and
// the form shows the key as it is now.
TEST_F(ChangeRefreshTest, EncryptionTabKeepsItsSelectionWhenAKeyIsEditedElsewhere) {
    ASSERT_GE(keys()->row_count(), 2);
    QTableView* table = ui<QTableView>(keys(), "key_table");
    keys()->set_current_row(0);
    table->selectionModel()->select(table->model()->index(1, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const QString uuid = table->model()->index(0, 0).data(EncryptionKeyModel::UUID_ROLE).toString();
    const EncryptionKeyPtr key = cp().get_encryption_key(uuid);
    ASSERT_TRUE(key);

    key->alias = "Elsewhere";
    commit();
    EXPECT_EQ(keys()->cell_text(0, EncryptionKeyModel::COL_ALIAS), "Elsewhere");
    EXPECT_EQ(table->selectionModel()->selectedRows().size(), 2);
    EXPECT_EQ(ui<QLineEdit>(keys(), "alias_edit")->text(), "Elsewhere");
    // A key that leaves the list is read again, as before.
    const int listed = keys()->row_count();
    key->value.clear();
    commit();
    EXPECT_EQ(keys()->row_count(), listed - 1);
    EXPECT_NE(keys()->cell_text(0, EncryptionKeyModel::COL_ALIAS), "Elsewhere");
}

// The check reads the records and the settings record, never the raw blocks.
TEST_F(ChangeRefreshTest, ProblemsPanelChecksAgainOnlyWhatTheCheckReads) {
    ProblemsDock* problems = window->problems_dock;
    problems->check_now();
    cp().fm_data[0] = char(cp().fm_data[0] ^ 1);
    commit();
    EXPECT_FALSE(problems->check_pending());
    cp().contacts[1]->name = "Checked";
    commit();
    EXPECT_TRUE(problems->check_pending());
    problems->check_now();
    cp().settings->radio_name = "Checked";
    commit();
    EXPECT_TRUE(problems->check_pending());
}
