// Channel table: positions of new channels, delete, drag and drop, moves, sorts,
// the filter, cell edits and the key handling of the table.
#include "channel_fixture.h"
#include "gui_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <functional>

using namespace kv8m;
using kv8m::testing::ChannelTabTest;

namespace {

// One starting state and the position a new channel must get from it.
struct PlacementCase {
    const char* label;
    std::vector<int> occupied;
    int current;   // position of the current row, 0 for none
    int expected;  // 0: refused
};

// The search starts after the current channel and goes upward. With 5 current and 6 and 7 taken it
// gives 8. With 1024 current it is refused, although 2 to 1023 are free. Without a current row it
// starts from the bottom, so {1, 2, 4} gives 3.
const PlacementCase PLACEMENT_CASES[] = {
    {"after 5 with 6 and 7 taken", {1, 5, 6, 7}, 5, 8},
    {"no current row takes the lowest free", {1, 2, 4}, 0, 3},
    {"never wraps below the start", {1, 1024}, 1024, 0},
    {"after the last channel", {1, 2, 3}, 3, 4},
};

}  // namespace

TEST_F(ChannelTabTest, AddAndPastePlaceTheChannelAfterTheCurrentRow) {
    // Adding and pasting must choose the position in the same way, so both run through the same
    // cases.
    for (const bool paste : {false, true}) {
        for (const PlacementCase& c : PLACEMENT_CASES) {
            SCOPED_TRACE(std::string(c.label) + (paste ? " (paste)" : " (add)"));
            // Called by hand to give each case a new codeplug, tab and signal count. Without it
            // the channels of one case would take positions in the next.
            SetUp();
            for (int p : c.occupied) add(p, QStringLiteral("P%1").arg(p));
            load();
            if (c.current) select_position(c.current);
            const size_t before = codeplug->channels.size();
            if (paste) {
                // Copying goes by a row number, so it works in the case without a current row too.
                // The paste then receives -1 as its row.
                tab->on_copy_channel(row_of_position(c.occupied.front()));
                tab->on_paste_channel(tab->current_row());
            } else {
                tab->add_channel();
            }
            if (c.expected == 0) {
                EXPECT_EQ(codeplug->channels.size(), before);
                EXPECT_EQ(prompter.last().title, "Error");
                EXPECT_EQ(prompter.last().text, "No free channel positions");
                EXPECT_EQ(modified->count(), 0);
            } else {
                ASSERT_EQ(codeplug->channels.size(), before + 1);
                // A new channel is appended to the codeplug's list whatever its position, so it is
                // the last element there even when its table row is further up.
                const ChannelPtr made = codeplug->channels.back();
                EXPECT_EQ(made->position, c.expected);
                // A pasted channel takes its name from the source, so the name made from the
                // position is checked for added ones only.
                if (!paste) {
                    EXPECT_EQ(made->name, QStringLiteral("CH-%1").arg(c.expected));
                }
                // The new row is the current one, and the panel shows it.
                EXPECT_EQ(tab->current_row(), row_of_position(c.expected));
                EXPECT_EQ(tab->details_uuid(), made->uuid);
                EXPECT_EQ(modified->count(), 1);
            }
            // The recorded prompts are cleared separately, so that the last prompt seen in a case
            // is one raised by that case.
            prompter.clear();
        }
    }
}

TEST_F(ChannelTabTest, NewChannelDefaults) {
    load();
    tab->add_channel();
    ASSERT_EQ(codeplug->channels.size(), 1u);
    const Channel& c = *codeplug->channels.front();
    EXPECT_EQ(c.position, 1);
    // 433.5 MHz in steps of 10 Hz, which the table shows with five decimals.
    EXPECT_EQ(c.rx_freq, 43350000);
    EXPECT_EQ(c.tx_freq, 43350000);  // repeater shift off by default
    EXPECT_TRUE(c.is_analog());
    EXPECT_EQ(c.power, PowerLevel::HIGH);
    EXPECT_EQ(c.scan, ScanMode::ADD);
    EXPECT_EQ(cell(0, ChannelTableWidget::COL_RX_FREQ), "433.50000");
}

// The tab has no codeplug until load() is called, so these four calls meet the refusals that come
// before any work on channels.
TEST_F(ChannelTabTest, RefusalsWithoutCodeplugOrRoom) {
    tab->add_channel();
    tab->delete_channel();
    tab->on_paste_channel(-1);
    tab->on_export_csv_clicked();
    // An ASSERT, because the lines below index the records. It also shows that each of the four
    // calls prompts once.
    ASSERT_EQ(prompter.records.size(), 4);
    EXPECT_EQ(prompter.records[0].text, "No codeplug loaded");
    EXPECT_EQ(prompter.records[1].text, "No channel selected");
    EXPECT_EQ(prompter.records[2].title, "Paste");
    EXPECT_EQ(prompter.records[2].text, "No channel copied. Use Ctrl+C to copy a channel first.");
    EXPECT_EQ(prompter.records[3].text, "No codeplug loaded");

    prompter.clear();
    // Fills the codeplug to its limit with records that the table does not list. A limit based on
    // the shown rows would miss them.
    for (int p = 1; p <= 1024; ++p) {
        Channel c;
        c.position = p;
        codeplug->add_channel(std::move(c));  // empty records still count
    }
    // One listed channel, so the table is not empty while the codeplug is full.
    add(1, "Real");
    load();
    tab->add_channel();
    // No position is free either, yet the message is the one about the maximum. The number of
    // records is therefore checked before a position is searched for.
    EXPECT_EQ(prompter.last().text, "Maximum channels reached (1024)");
}

TEST_F(ChannelTabTest, PasteNameIsCutTo16Characters) {
    // Pasting appends " Copy" and cuts the result to 16 characters. 14 characters leave room for "
    // C", 11 fit the whole word (11 + 5 = 16), and a name of 16 stays unchanged.
    struct {
        QString name;
        QString pasted;
    } cases[] = {
        {"Fourteen chars", "Fourteen chars C"},
        {"Eleven char", "Eleven char Copy"},
        {"Sixteen charsXYZ", "Sixteen charsXYZ"},
    };
    for (const auto& c : cases) {
        SetUp();
        const ChannelPtr source = add(1, c.name);
        // No contact has this uuid. Pasting copies the reference as it stands, without looking it
        // up.
        source->contact_uuid = "contact-ref";
        load();
        select_position(1);
        tab->on_copy_channel(0);
        tab->on_paste_channel(0);
        tab->on_paste_channel(0);  // the clipboard keeps its content
        ASSERT_EQ(codeplug->channels.size(), 3u);
        for (size_t i = 1; i < 3; ++i) {
            const Channel& made = *codeplug->channels[i];
            EXPECT_EQ(made.name, c.pasted);
            EXPECT_EQ(made.contact_uuid, "contact-ref");
            EXPECT_NE(made.uuid, source->uuid);
        }
        // Both pastes name row 0. The first takes position 2 right after the source, so the second
        // finds 2 occupied and goes to 3.
        EXPECT_EQ(codeplug->channels[1]->position, 2);
        EXPECT_EQ(codeplug->channels[2]->position, 3);
    }
}

TEST_F(ChannelTabTest, DeleteConfirmationListsTwentyChannelsThenTheCount) {
    add_range(1, 25);
    add(30, "Keep");
    load();
    QList<int> rows;
    // Rows 0 to 24 hold positions 1 to 25. Row 25 is the channel named Keep, which stays
    // unselected.
    for (int row = 0; row < 25; ++row) rows << row;
    tab->select_rows(rows);
    // The answers are used up in the order the questions appear: Yes to the delete, then No to
    // closing the gaps. They must be queued first, since delete_channel asks both before it
    // returns.
    prompter.answer_button(QMessageBox::Yes);
    prompter.answer_button(QMessageBox::No);
    tab->delete_channel();

    const auto questions = prompter.of_kind(PromptKind::QUESTION);
    ASSERT_EQ(questions.size(), 2);
    EXPECT_EQ(questions[0].title, "Confirm Delete");
    const QStringList lines = questions[0].text.split('\n');
    // 23 lines are the heading, an empty line, 20 channels and the line with the rest: 25 - 20 =
    // 5.
    ASSERT_EQ(lines.size(), 23);
    EXPECT_EQ(lines[0], "Delete 25 channels?");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "  1: P1");
    EXPECT_EQ(lines[21], "  20: P20");
    EXPECT_EQ(lines[22], "  ... and 5 more");
    EXPECT_EQ(questions[1].title, "Remove Gaps");
    // Declining the renumbering keeps the positions.
    ASSERT_EQ(codeplug->channels.size(), 1u);
    EXPECT_EQ(codeplug->channels[0]->position, 30);
    // The whole delete counts as one change, however many channels it removes.
    EXPECT_EQ(modified->count(), 1);
}

TEST_F(ChannelTabTest, DeleteOneRenumbersOnRequestAndDeletingAllAsksNothingMore) {
    add_at({2, 5, 9});
    {
        Channel hidden;  // empty channel: not listed, but renumbered with the rest
        hidden.position = 7;
        codeplug->add_channel(std::move(hidden));
    }
    load();
    select_position(5);
    // The first Yes confirms the delete and the second accepts the renumbering.
    prompter.answer_button(QMessageBox::Yes);
    prompter.answer_button(QMessageBox::Yes);
    tab->delete_channel();
    EXPECT_EQ(prompter.of_kind(PromptKind::QUESTION)[0].text, "Delete channel \"P5\"?");
    // With P5 gone, positions 2, 7 and 9 become 1, 2 and 3. The empty record was added last, so it
    // is element 2 of the list although it comes second by position.
    EXPECT_EQ(by_name("P2")->position, 1);
    EXPECT_EQ(codeplug->channels[2]->position, 2);  // the empty one, at 7 before
    EXPECT_EQ(by_name("P9")->position, 3);
    // Nothing is current after the delete: the panel is off.
    EXPECT_FALSE(tab->details_enabled());

    // Starts over with a fresh codeplug and tab for the case where nothing is left to renumber.
    SetUp();
    prompter.clear();
    add_at({1, 2});
    load();
    tab->select_all();
    // One answer is enough here: without remaining channels there are no gaps to ask about.
    prompter.answer_button(QMessageBox::Yes);
    tab->delete_channel();
    EXPECT_TRUE(codeplug->channels.empty());
    EXPECT_EQ(prompter.of_kind(PromptKind::QUESTION).size(), 1);

    // Answering No keeps everything.
    SetUp();
    prompter.clear();
    add_at({1});
    load();
    tab->select_all();
    prompter.answer_button(QMessageBox::No);
    tab->delete_channel();
    EXPECT_EQ(codeplug->channels.size(), 1u);
    // A declined delete must not mark the codeplug as changed.
    EXPECT_EQ(modified->count(), 0);
}

namespace {

// One drag, given in positions. The test turns them into row numbers, which is what the table's
// signal carries.
struct DragCase {
    const char* label;
    std::vector<int> occupied;
    int source;  // position dragged
    int target;  // position of the target row; 0: below the last row
    // (original position -> position afterwards); empty: refused with "No Space"
    std::vector<std::pair<int, int>> moves;
};

// The dragged channel takes the target's position, and the unbroken run from there moves up by
// one. Dragging 3 to 7 sends 7-10 to 8-11. Dragging 10 to 3 sends 3-9 to 4-10, the last into the
// place just left. Adjacent positions swap instead, but 1 and 5 do not count as adjacent merely
// because their rows are. In the refused cases a channel would need position 1025.
const DragCase DRAG_CASES[] = {
    {"later row shifts the run after it",
     {3, 4, 5, 6, 7, 8, 9, 10},
     3,
     7,
     {{3, 7}, {4, 4}, {6, 6}, {7, 8}, {8, 9}, {9, 10}, {10, 11}}},
    {"earlier row closes the old place", {3, 4, 5, 6, 7, 8, 9, 10}, 10, 3, {{10, 3}, {3, 4}, {4, 5}, {9, 10}}},
    {"neighbours swap", {4, 5, 6}, 4, 5, {{4, 5}, {5, 4}, {6, 6}}},
    {"neighbours swap upward", {4, 5, 6}, 6, 5, {{6, 5}, {5, 6}, {4, 4}}},
    {"run stops at the first gap", {1, 5, 6, 8}, 1, 5, {{1, 5}, {5, 6}, {6, 7}, {8, 8}}},
    {"below the last row", {1, 2, 3}, 1, 0, {{1, 4}, {2, 2}, {3, 3}}},
    {"shift past 1024", {1, 1022, 1023, 1024}, 1, 1022, {}},
    {"below the last row with 1024 taken", {1, 1024}, 1, 0, {}},
};

}  // namespace

TEST_F(ChannelTabTest, DragAndDropMovesPositions) {
    for (const DragCase& c : DRAG_CASES) {
        SCOPED_TRACE(c.label);
        SetUp();
        prompter.clear();
        for (int p : c.occupied) add(p, QStringLiteral("P%1").arg(p));
        load();
        select_position(c.source);
        const int source_row = tab->current_row();
        // A drop below the last row is reported as the row count, one past the last valid row.
        const int target_row = c.target ? row_of_position(c.target) : tab->row_count();
        // The signal is emitted directly, so the test covers what the tab does with a drop and not
        // the mouse handling of the view.
        emit ui<DraggableTableView>(*tab, "table")->rows_reordered(source_row, target_row);
        if (c.moves.empty()) {
            EXPECT_EQ(prompter.last().title, "No Space");
            EXPECT_EQ(prompter.last().text, "Cannot shift - would exceed max position");
            // A refusal must come before the first position is changed, or part of the run would
            // already have moved.
            for (int p : c.occupied) EXPECT_EQ(by_name(QStringLiteral("P%1").arg(p))->position, p);
            EXPECT_EQ(modified->count(), 0);
            continue;
        }
        // The names were made from the starting positions, so they still identify the channels
        // after the move.
        for (const auto& [from, to] : c.moves)
            EXPECT_EQ(by_name(QStringLiteral("P%1").arg(from))->position, to) << from;
        EXPECT_TRUE(prompter.records.isEmpty());
        // One drag is one change, even when it shifts a whole run of channels.
        EXPECT_EQ(modified->count(), 1);
        // The table shows the new order.
        for (int row = 1; row < tab->row_count(); ++row) EXPECT_LT(cell(row - 1, 0).toInt(), cell(row, 0).toInt());
    }
}

TEST_F(ChannelTabTest, MoveUpAndDownActOnTheShownRows) {
    add(1, "Alpha");
    add(2, "Bravo");
    add(3, "Repeater A");
    add(4, "Charlie");
    add(5, "Repeater B");
    load();
    // The filter leaves positions 3 and 5 on screen and hides the channel at 4 between them.
    tab->set_filter("repeater");
    ASSERT_EQ(shown_names(), QStringList({"Repeater A", "Repeater B"}));
    tab->set_current_row(1);
    // The move exchanges positions with the row shown above, so 5 and 3 change places and the
    // hidden Charlie keeps 4.
    tab->move_channel_up();
    EXPECT_EQ(by_name("Repeater B")->position, 3);
    EXPECT_EQ(by_name("Repeater A")->position, 5);
    // The moved channel stays current in its new row, so that repeated moves keep acting on it.
    EXPECT_EQ(tab->current_row(), 0);
    EXPECT_EQ(tab->details_uuid(), by_name("Repeater B")->uuid);
    tab->move_channel_up();  // first row: nothing
    // Moving down undoes the first move. That makes two changes in all, as the moves at either end
    // of the list do nothing and report nothing.
    tab->move_channel_down();
    EXPECT_EQ(by_name("Repeater A")->position, 3);
    EXPECT_EQ(modified->count(), 2);
    tab->move_channel_down();  // last row: nothing
    EXPECT_EQ(modified->count(), 2);
}

TEST_F(ChannelTabTest, SortsNumberListedChannelsAndKeepUnlistedPositions) {
    // The sorts are held as member pointers so that the three share the same checks. Alpha before
    // Bravo shows that names are compared without regard to case.
    struct {
        void (ChannelTableWidget::*sort)();
        QStringList order;
    } cases[] = {
        {&ChannelTableWidget::sort_by_name, {"alpha", "Bravo", "charlie"}},
        {&ChannelTableWidget::sort_by_rx_freq, {"charlie", "alpha", "Bravo"}},
        {&ChannelTableWidget::sort_by_tx_freq, {"Bravo", "charlie", "alpha"}},
    };
    for (const auto& c : cases) {
        SetUp();
        // The channels start with gaps, at 4, 7 and 9, and not in the order of any of the sorts.
        // Both the order and the numbering from 1 have to come from the sort.
        add(4, "charlie", 145.0, 440.0);
        add(7, "Bravo", 439.0, 144.0);
        add(9, "alpha", 146.0, 446.0);
        Channel hidden;
        hidden.position = 2;
        // The pointer is kept because the empty record has no name to find it by.
        const ChannelPtr empty = codeplug->add_channel(std::move(hidden));
        load();
        (tab.get()->*c.sort)();
        EXPECT_EQ(shown_names(), c.order);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(by_name(c.order[i])->position, i + 1);
        // The empty record is left out of the numbering, and its position is not set aside: the
        // listed channels are numbered 1 to 3 all the same.
        EXPECT_EQ(empty->position, 2);
        EXPECT_EQ(modified->count(), 1);
    }
}

TEST_F(ChannelTabTest, FilterMatchesNamesInAnyCase) {
    add(1, "Repeater 1");
    add(2, "REPEAT");
    add(3, "Simplex");
    add(4, "Marine");
    load();
    // The spaces around the text are dropped before matching. With them, "REPEAT" would not be
    // found.
    tab->set_filter(" rep ");
    EXPECT_EQ(shown_names(), QStringList({"Repeater 1", "REPEAT"}));
    tab->clear_filter();
    EXPECT_EQ(tab->row_count(), 4);
    // The filter changes what is shown and not the codeplug, so it reports no change.
    EXPECT_EQ(modified->count(), 0);
}

TEST_F(ChannelTabTest, RebuildKeepsTheCurrentChannelOrDisablesThePanel) {
    add(1, "Repeater 1");
    add(2, "Simplex");
    add(3, "Repeater 2");
    load();
    EXPECT_FALSE(tab->details_enabled());
    select_position(2);
    ASSERT_TRUE(tab->details_enabled());
    ASSERT_EQ(tab->details_panel().field_text(ChannelDetailsPanel::Field::NAME), "Simplex");

    tab->sort_by_name();  // Simplex moves to position 3 and stays current
    EXPECT_EQ(tab->current_row(), 2);
    EXPECT_EQ(tab->details_panel().field_text(ChannelDetailsPanel::Field::NAME), "Simplex");
    EXPECT_TRUE(tab->details_enabled());

    // Hiding the current channel leaves no row current: the panel goes off and its
    // values can't reach another channel.
    tab->set_filter("rep");
    EXPECT_EQ(tab->current_row(), -1);
    EXPECT_FALSE(tab->details_enabled());
    {
        // Even with a row made current behind the panel's back, stale values stay out.
        const QSignalBlocker blocker(ui<QTableView>(*tab, "table")->selectionModel());
        // The blocked signals keep the panel from learning about this row. It still holds the
        // values of Simplex while the current row is Repeater 1.
        tab->set_current_row(0);
    }
    // The write must reach neither record: not the one now current, nor the one the panel was
    // filled from.
    tab->details_panel().set_field_text(ChannelDetailsPanel::Field::NAME, "Overwritten");
    EXPECT_EQ(by_name("Repeater 1")->name, "Repeater 1");
    EXPECT_EQ(by_name("Simplex")->name, "Simplex");
}

// ---- cell edits -------------------------------------------------------------------

TEST_F(ChannelTabTest, PosCellRefusesBadPositions) {
    // The text typed into the position cell and the reason that must follow the fixed beginning of
    // the message.
    struct {
        QString text;
        QString reason;
    } cases[] = {
        {"0", "Position must be 1-1024"},       {"1025", "Position must be 1-1024"},
        {"abc", "'abc' is not a whole number"}, {"2", "Position 2 already used by 'B'"},
        {"9", "Position 9 already used by ''"},  // an empty, unlisted channel
    };
    add(1, "A");
    add(2, "B");
    // This channel has no row, yet its position counts as used. Without that check two records
    // could end up on 9.
    Channel hidden;
    hidden.position = 9;
    codeplug->add_channel(std::move(hidden));
    load();
    for (const auto& c : cases) {
        prompter.clear();
        tab->set_cell_text(0, ChannelTableWidget::COL_POS, c.text);
        EXPECT_EQ(prompter.last().title, "Invalid Value");
        EXPECT_EQ(prompter.last().text, "Invalid value entered: " + c.reason);
        // After a refusal the cell must show the stored position again, not the rejected text.
        EXPECT_EQ(cell(0, 0), "1");
        EXPECT_EQ(by_name("A")->position, 1);
    }
    EXPECT_EQ(modified->count(), 0);

    // An accepted position moves the row to its place; typed into the cell's own
    // editor, as the user does, the rebuild happens while the editor commits.
    prompter.clear();
    tab->show();
    select_position(1);
    const QModelIndex pos = tab->model()->index(0, ChannelTableWidget::COL_POS);
    // Opens the editor of a cell as the view would and returns its line edit, or null when the
    // view opened none.
    auto open_editor = [&](const QModelIndex& index) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // editors closed before
        auto* table = ui<QTableView>(*tab, "table");
        table->edit(index);
        // Editors are children of the viewport, and a closed one lives on until its deferred
        // deletion. Without the flush above, findChild could return the old editor.
        return table->viewport()->findChild<QLineEdit*>();
    };
    auto* editor = open_editor(pos);
    ASSERT_NE(editor, nullptr);
    // The typed 5 must replace the old text. Added to the 1 already there, it would make a
    // different position.
    editor->selectAll();
    QTest::keyClicks(editor, "5");
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();  // the delegate commits on the next turn of the loop
    EXPECT_TRUE(prompter.records.isEmpty());
    EXPECT_EQ(by_name("A")->position, 5);
    // A moved from 1 to 5 and now comes after B at 2, so its row went from 0 to 1.
    EXPECT_EQ(shown_names(), QStringList({"B", "A"}));
    EXPECT_EQ(modified->count(), 1);
    EXPECT_EQ(tab->details_uuid(), by_name("A")->uuid);
    EXPECT_EQ(tab->current_row(), 1);  // the edited channel stays current

    // The name editor takes at most 16 characters.
    editor = open_editor(tab->model()->index(0, ChannelTableWidget::COL_NAME));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->maxLength(), 16);
}

TEST_F(ChannelTabTest, TextCellsSetTheRecord) {
    // Each case gives the text typed, a check on the record and the text shown afterwards. Mode
    // texts are read loosely: "DMR" in either case, or text containing "digital", gives a digital
    // channel. A name is cut after 16 characters.
    struct {
        int column;
        QString text;
        std::function<bool(const Channel&)> check;
        QString shown;
    } cases[] = {
        {ChannelTableWidget::COL_MODE, "DMR", [](const Channel& c) { return c.is_digital(); }, "Digital"},
        {ChannelTableWidget::COL_MODE, "FM", [](const Channel& c) { return c.is_analog(); }, "Analog"},
        {ChannelTableWidget::COL_MODE, "my digital", [](const Channel& c) { return c.is_digital(); }, "Digital"},
        {ChannelTableWidget::COL_MODE, "dmr", [](const Channel& c) { return c.is_digital(); }, "Digital"},
        {ChannelTableWidget::COL_POWER, "LOW", [](const Channel& c) { return c.power == PowerLevel::LOW; }, "Low"},
        {ChannelTableWidget::COL_POWER, "HIGH", [](const Channel& c) { return c.power == PowerLevel::HIGH; }, "High"},
        {ChannelTableWidget::COL_SCAN, "skip", [](const Channel& c) { return c.scan == ScanMode::REMOVE; }, "Remove"},
        {ChannelTableWidget::COL_NAME, "A name longer than sixteen",
         [](const Channel& c) { return c.name == "A name longer th"; }, "A name longer th"},
        {ChannelTableWidget::COL_RX_FREQ, "145.5", [](const Channel& c) { return c.rx_freq == 14550000; }, "145.50000"},
        {ChannelTableWidget::COL_TX_FREQ, "439.0000050", [](const Channel& c) { return c.tx_freq == 43900000; },
         "439.00000"},
    };
    // The cases all edit this one channel, so a later case starts from what the earlier ones left.
    const ChannelPtr channel = add(1, "Start", 433.5);
    load();
    select_position(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        tab->set_cell_text(0, c.column, c.text);
        EXPECT_TRUE(c.check(*channel));
        EXPECT_EQ(cell(0, c.column), c.shown);
        // The current row's panel follows the edit.
        EXPECT_EQ(tab->details_panel().field_text(ChannelDetailsPanel::Field::MODE),
                  channel->is_digital() ? "Digital" : "Analog");
        // Compared with the record and not with fixed text, since the name changes partway through
        // the cases.
        EXPECT_EQ(tab->details_panel().field_text(ChannelDetailsPanel::Field::NAME), channel->name);
    }
    EXPECT_TRUE(prompter.records.isEmpty());
}

TEST_F(ChannelTabTest, DmrCellsFollowTheMode) {
    const ChannelPtr digital = add(1, "Digital", 439.0, 431.0, ChannelMode::DIGITAL);
    const ChannelPtr analog = add(2, "Analog", 145.5);
    analog->tx_ctcss = "88.5";
    load();
    using W = ChannelTableWidget;
    // The record holds slot 0 here, and the cell shows it plus one.
    EXPECT_EQ(cell(0, W::COL_TIME_SLOT), "1");
    EXPECT_TRUE(tab->model()->index(0, W::COL_COLOR_CODE).flags() & Qt::ItemIsEditable);
    // A tone has no use on a digital channel, so the cell can't be edited and gets a background of
    // its own to show that. The analog row has the same for its color code.
    EXPECT_FALSE(tab->model()->index(0, W::COL_TX_TONE).flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(tab->model()->index(0, W::COL_TX_TONE).data(Qt::BackgroundRole).isValid());
    EXPECT_EQ(cell(1, W::COL_TX_TONE), "88.5");
    EXPECT_FALSE(tab->model()->index(1, W::COL_TX_TONE).data(Qt::BackgroundRole).isValid());
    EXPECT_FALSE(tab->model()->index(1, W::COL_COLOR_CODE).flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(tab->model()->index(1, W::COL_COLOR_CODE).data(Qt::BackgroundRole).isValid());

    tab->set_cell_text(0, W::COL_TIME_SLOT, "2");
    tab->set_cell_text(0, W::COL_COLOR_CODE, "7");
    // The typed 2 is stored as 1, the reverse of the way the cell shows it.
    EXPECT_EQ(digital->dmr_time_slot, 1);
    EXPECT_EQ(digital->dmr_color_code, 7);

    // Values the record or the image cannot hold are refused.
    struct {
        int column;
        QString text;
        QString reason;
    } refused[] = {
        {W::COL_COLOR_CODE, "16", "Color code must be 0-15"},
        {W::COL_TIME_SLOT, "3", "Time slot must be 1 or 2"},
        {W::COL_RX_FREQ, "1000.1", "Frequency must be 0-1000 MHz"},
        {W::COL_TX_FREQ, "-1", "Frequency must be 0-1000 MHz"},
        {W::COL_RX_FREQ, "fast", "'fast' is not a number"},
    };
    for (const auto& c : refused) {
        // Cleared for each case, so that a value accepted without a prompt can't pass on the
        // message of the case before.
        prompter.clear();
        tab->set_cell_text(0, c.column, c.text);
        EXPECT_EQ(prompter.last().text, "Invalid value entered: " + c.reason);
    }
    // The 7 accepted earlier and the RX frequency the channel was made with must outlast the
    // refused texts.
    EXPECT_EQ(digital->dmr_color_code, 7);
    EXPECT_EQ(digital->rx_freq, 43900000);
    EXPECT_EQ(cell(0, W::COL_COLOR_CODE), "7");
}

TEST_F(ChannelTabTest, ZeroRxFrequencyEmptiesTheChannel) {
    add_at({1, 2, 3});
    load();
    // An RX frequency of 0 is what makes a channel empty. The row disappears, but the record stays
    // and keeps its position and its name.
    tab->set_cell_text(1, ChannelTableWidget::COL_RX_FREQ, "0");
    EXPECT_EQ(shown_names(), QStringList({"P1", "P3"}));
    EXPECT_EQ(by_name("P2")->position, 2);
    select_position(1);
    tab->add_channel();
    // The search starts after position 1. The emptied channel still holds 2 and P3 holds 3, so the
    // new channel gets 4.
    EXPECT_EQ(codeplug->channels.back()->position, 4);
}

// ---- keys and look-ups -----------------------------------------------------------------

TEST_F(ChannelTabTest, TableKeysRaiseTheirSignals) {
    add_at({1, 2, 3, 4});
    load();
    auto* t = ui<DraggableTableView>(*tab, "table");
    QSignalSpy copies(t, &DraggableTableView::copy_requested);
    QSignalSpy pastes(t, &DraggableTableView::paste_requested);
    QSignalSpy deletes(t, &DraggableTableView::delete_requested);

    QTest::keySequence(t, QKeySequence::Copy);  // no current row: nothing
    QTest::keySequence(t, QKeySequence::Paste);
    EXPECT_EQ(copies.count(), 0);
    // Unlike copy, paste raises its signal without a current row and sends -1, since a channel can
    // be pasted into an empty table.
    ASSERT_EQ(pastes.count(), 1);
    EXPECT_EQ(pastes[0][0].toInt(), -1);
    QTest::keySequence(t, QKeySequence::Delete);  // nothing selected: nothing
    EXPECT_EQ(deletes.count(), 0);

    tab->set_current_row(3);
    // This adds row 1 to the selection without moving the current row, so the current row (3) and
    // the selected rows (1 and 3) now differ.
    t->selectionModel()->select(t->model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::keySequence(t, QKeySequence::Copy);
    ASSERT_EQ(copies.count(), 1);
    // Copy goes by the current row and ignores the other selected one.
    EXPECT_EQ(copies[0][0].toInt(), 3);
    EXPECT_EQ(tab->copied_channel()->name, "P4");
    QTest::keySequence(t, QKeySequence::Delete);
    ASSERT_EQ(deletes.count(), 1);
    // Delete sends the selected rows in rising order, although row 3 was selected before row 1.
    EXPECT_EQ(deletes[0][0].value<QList<int>>(), QList<int>({1, 3}));
    EXPECT_EQ(prompter.of_kind(PromptKind::QUESTION).size(), 1);  // answered No
}

// The record look-ups are the format library's (test_channel_csv.cpp).
TEST_F(ChannelTabTest, LookupsBetweenOptionsAndTexts) {
    // The tables pair a label with a value. An unknown value gives an empty label, and an unknown
    // label gives 0.
    const OptionTable& bw = BANDWIDTH_VALUES();
    EXPECT_EQ(ChannelTableWidget::option_label_for(bw, bw[1].second), bw[1].first);
    EXPECT_EQ(ChannelTableWidget::option_label_for(bw, 99), "");
    EXPECT_EQ(ChannelTableWidget::option_value_for(bw, bw[1].first), bw[1].second);
    EXPECT_EQ(ChannelTableWidget::option_value_for(bw, "nope"), 0);

    // A text is matched with the listed labels, and a number followed by "s" is read as that
    // number, so "77s" gives 77. "xs" has the ending but no number and falls back to 0, like the
    // other unknown texts.
    struct {
        QString text;
        int index;
    } tot[] = {{"Off", 0}, {"", 0}, {TOT_VALUES()[3].first, 3}, {"77s", 77}, {"xs", 0}, {"junk", 0}};
    for (const auto& c : tot) EXPECT_EQ(ChannelTableWidget::_parse_tot_value(c.text), c.index) << c.text.toStdString();
    EXPECT_EQ(ChannelTableWidget::_get_tot_label(0), "Off");
    EXPECT_EQ(ChannelTableWidget::_get_tot_label(3), TOT_VALUES()[3].first);
    // The label of a value outside the list is built from the number, which _parse_tot_value can
    // read back.
    EXPECT_EQ(ChannelTableWidget::_get_tot_label(77), "77s");

    EXPECT_EQ(ChannelTableWidget::_mhz_to_freq(446.00625), 44600625);
    // 145.123456 MHz is 14512345.6 steps of 10 Hz. It is rounded to the nearest step, where
    // cutting it off would give 14512345.
    EXPECT_EQ(ChannelTableWidget::_mhz_to_freq(145.123456), 14512346);
    EXPECT_EQ(ChannelTableWidget::format_mhz(43350000), "433.50000");
}
