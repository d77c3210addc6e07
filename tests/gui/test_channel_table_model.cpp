// The channel table's model: rows read from the codeplug on demand, checked by Qt's
// model tester through every change the Channels tab makes to it.
#include "gui/tabs/channel_table_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace kv8m;

namespace {

ChannelPtr add(Codeplug& cp, int position, const QString& name, qint64 rx, ChannelMode mode = ChannelMode::ANALOG) {
    Channel c;
    c.position = position;
    c.name = name;
    c.rx_freq = rx;
    c.tx_freq = rx;
    c.mode = mode;
    return cp.add_channel(c);
}

QStringList column(const ChannelTableModel& model, int col) {
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row) texts << model.index(row, col).data().toString();
    return texts;
}

}  // namespace

TEST(ChannelTableModelTest, ListsReadsAndFollowsTheCodeplug) {
    ChannelTableModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), ChannelTableModel::COLUMN_COUNT);

    auto cp = std::make_shared<Codeplug>();
    add(*cp, 3, "Repeater", 43865000);
    const ChannelPtr dmr = add(*cp, 1, "DMR Local", 43911250, ChannelMode::DIGITAL);
    dmr->dmr_time_slot = 1;
    dmr->dmr_color_code = 7;
    add(*cp, 2, "Empty", 0);  // no RX frequency: not listed
    model.set_codeplug(cp);

    // Position order, empty slots left out.
    EXPECT_EQ(column(model, ChannelTableModel::COL_POS), QStringList({"1", "3"}));
    EXPECT_EQ(column(model, ChannelTableModel::COL_NAME), QStringList({"DMR Local", "Repeater"}));
    EXPECT_EQ(column(model, ChannelTableModel::COL_RX_FREQ), QStringList({"439.11250", "438.65000"}));
    EXPECT_EQ(column(model, ChannelTableModel::COL_MODE), QStringList({"Digital", "Analog"}));
    EXPECT_EQ(column(model, ChannelTableModel::COL_COLOR_CODE), QStringList({"7", ""}));
    EXPECT_EQ(column(model, ChannelTableModel::COL_TIME_SLOT), QStringList({"2", ""}));
    EXPECT_EQ(column(model, ChannelTableModel::COL_TX_TONE), QStringList({"", "None"}));
    EXPECT_EQ(model.headerData(ChannelTableModel::COL_RX_FREQ, Qt::Horizontal).toString(), "RX Freq");
    EXPECT_EQ(model.index(0, ChannelTableModel::COL_NAME).data(ChannelTableModel::UUID_ROLE).toString(), dmr->uuid);
    EXPECT_EQ(model.row_of(dmr->uuid), 0);
    EXPECT_EQ(model.channel_at(0), dmr);
    EXPECT_EQ(model.channel_at(2), nullptr);

    // Cells a mode does not use are shaded and read-only; the tone is never edited here.
    EXPECT_FALSE(model.flags(model.index(1, ChannelTableModel::COL_COLOR_CODE)) & Qt::ItemIsEditable);
    EXPECT_TRUE(model.index(1, ChannelTableModel::COL_COLOR_CODE).data(ChannelTableModel::UNUSED_ROLE).toBool());
    EXPECT_TRUE(model.flags(model.index(0, ChannelTableModel::COL_COLOR_CODE)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.flags(model.index(1, ChannelTableModel::COL_TX_TONE)) & Qt::ItemIsEditable);
    EXPECT_TRUE(model.flags(model.index(1, ChannelTableModel::COL_NAME)) & Qt::ItemIsEditable);

    // One channel edited: its row alone changes, read from the record.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    dmr->name = "Renamed";
    model.channel_changed(dmr->uuid);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 0);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 0);
    EXPECT_EQ(model.index(0, ChannelTableModel::COL_NAME).data().toString(), "Renamed");
    model.channel_changed("gone");
    EXPECT_EQ(changed.count(), 1);

    // A filter on the name (any case), then the list changed and reloaded.
    model.set_filter("  REP ");
    EXPECT_EQ(column(model, ChannelTableModel::COL_NAME), QStringList({"Repeater"}));
    model.set_filter("");
    cp->channels.erase(cp->channels.begin());
    add(*cp, 9, "Simplex", 14550000);
    model.reload();
    EXPECT_EQ(column(model, ChannelTableModel::COL_NAME), QStringList({"Renamed", "Simplex"}));

    // Cell edits go to the record with the table's checks.
    QSignalSpy edited(&model, &ChannelTableModel::cell_edited);
    QSignalSpy refused(&model, &ChannelTableModel::edit_refused);
    EXPECT_TRUE(model.setData(model.index(1, ChannelTableModel::COL_NAME), "Simplex 2"));
    EXPECT_EQ(model.index(1, ChannelTableModel::COL_NAME).data().toString(), "Simplex 2");
    ASSERT_EQ(edited.count(), 1);
    EXPECT_EQ(edited[0][0].toString(), model.channel_at(1)->uuid);
    EXPECT_EQ(edited[0][1].toInt(), int(ChannelTableModel::COL_NAME));
    EXPECT_FALSE(model.setData(model.index(1, ChannelTableModel::COL_POS), "2"));  // the unlisted empty one
    ASSERT_EQ(refused.count(), 1);
    EXPECT_EQ(refused[0][0].toString(), "Position 2 already used by 'Empty'");
    EXPECT_EQ(model.channel_at(1)->position, 9);
    // Read-only cells and other roles take nothing, and say nothing.
    EXPECT_FALSE(model.setData(model.index(1, ChannelTableModel::COL_TX_TONE), "88.5"));
    EXPECT_FALSE(model.setData(model.index(1, ChannelTableModel::COL_NAME), "X", Qt::DisplayRole));
    EXPECT_EQ(edited.count(), 1);
    EXPECT_EQ(refused.count(), 1);

    model.set_codeplug(nullptr);
    EXPECT_EQ(model.rowCount(), 0);
}
