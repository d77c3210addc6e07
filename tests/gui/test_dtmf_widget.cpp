// DTMF tab: showing a settings record, storing every change in place, the name and
// code cells with their checks, Clear All Codes, and the tab inside the window.
#include "gui/tabs/dtmf_widget.h"
#include "gui/main_window.h"
#include "gui_fixture.h"
#include "kv8m_codeplug/demo_codeplug.h"
#include "kv8m_codeplug/parser.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <functional>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QUndoStack>

using namespace kv8m;

namespace {

// The fixture fills a settings record but leaves the loading to each test, so that a test can
// first change the record or work on a tab without one. Members are built in declaration order:
// the tab comes first, then the spy, the control pointers and the model tester that look into it.
class DtmfTabTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // The send fields hold the index of a list item, not a time. Each list has its own steps:
        // 3 picks "300ms" for the delay, 7 picks "100ms" for the duration and 2 picks "50ms" for
        // the interval.
        record.dtmf_send_delay = 3;     // "300ms"
        record.dtmf_send_duration = 7;  // "100ms"
        record.dtmf_send_interval = 2;  // "50ms"
        record.dtmf_send_mode = 2;      // "TX End"
        record.dtmf_send_select = 4;
        record.dtmf_gain = 40;
        record.dtmf_decode_threshold = 12;
        record.dtmf_remote_control = 1;
        record.dtmf_display_enable = 1;
        // Codes go into the first and the last of the 20 rows, so a table that is off by one row
        // at either end shows up.
        record.dtmf_codes[0] = "123";
        record.dtmf_codes[19] = "*99#";
        record.dtmf_names[0] = "Base";
        // names[2] stays empty: the row shows its default name.
    }

    // The index is fetched anew on each call, because a plain model index must not be kept across
    // changes to the model.
    QModelIndex code_cell(int row) const { return code_table->model()->index(row, DTMFWidget::COL_CODE); }
    QModelIndex name_cell(int row) const { return code_table->model()->index(row, DTMFWidget::COL_NAME); }
    static QString text(const QModelIndex& cell) { return cell.data().toString(); }
    // Types into a cell as the table's editor does on commit.
    void type(const QModelIndex& cell, const QString& text) { code_table->model()->setData(cell, text); }

    // Once loaded, the tab writes its edits straight into this record. It is declared before the
    // tab so that it is destroyed after it.
    RadioSettings record;
    DTMFWidget tab;
    // The count runs on for the whole test, so the expected numbers below are totals, not the
    // signals of the last step.
    QSignalSpy changed{&tab, &DTMFWidget::modified};
    // The controls the tests work by hand.
    QComboBox* send_delay_combo = ui<QComboBox>(tab, "send_delay_combo");
    QComboBox* send_duration_combo = ui<QComboBox>(tab, "send_duration_combo");
    QComboBox* send_interval_combo = ui<QComboBox>(tab, "send_interval_combo");
    QComboBox* send_mode_combo = ui<QComboBox>(tab, "send_mode_combo");
    QComboBox* send_select_combo = ui<QComboBox>(tab, "send_select_combo");
    QSpinBox* gain_spin = ui<QSpinBox>(tab, "gain_spin");
    QSpinBox* decode_threshold_spin = ui<QSpinBox>(tab, "decode_threshold_spin");
    QCheckBox* remote_control_check = ui<QCheckBox>(tab, "remote_control_check");
    QCheckBox* remote_cal_time_check = ui<QCheckBox>(tab, "remote_cal_time_check");
    QCheckBox* display_enable_check = ui<QCheckBox>(tab, "display_enable_check");
    QTableView* code_table = ui<QTableView>(tab, "code_table");
    QPushButton* clear_button = ui<QPushButton>(tab, "clear_button");
    // Every change the tab makes to its table is checked against the model rules.
    QAbstractItemModelTester model_tester{code_table->model(), QAbstractItemModelTester::FailureReportingMode::Fatal};
};

}  // namespace

TEST_F(DtmfTabTest, LoadShowsTheRecordWithoutStoringOrReporting) {
    // Before a load the names are fixed and the rows carry their defaults.
    EXPECT_FALSE(name_cell(0).flags() & Qt::ItemIsEditable);
    // The rows exist without a record. Row 19 already has its fixed name, and the number column
    // counts from 1, so row 4 reads "5".
    EXPECT_EQ(code_table->model()->rowCount(), 20);
    EXPECT_EQ(text(name_cell(19)), "Remote Monitor");
    EXPECT_EQ(text(code_table->model()->index(4, DTMFWidget::COL_NUMBER)), "5");

    record.dtmf_gain = 255;          // above the box's range
    record.dtmf_remote_control = 2;  // neither 0 nor 1
    record.dtmf_remote_cal_time = 0xFF;
    // The copy is taken after the odd values are set, so it holds exactly what the tab was given.
    const RadioSettings before = record;
    tab.load_settings(record);

    EXPECT_EQ(send_delay_combo->currentText(), "300ms");
    EXPECT_EQ(send_duration_combo->currentText(), "100ms");
    EXPECT_EQ(send_interval_combo->currentText(), "50ms");
    EXPECT_EQ(send_mode_combo->currentText(), "TX End");
    EXPECT_EQ(send_select_combo->currentIndex(), 4);
    // A spin box clamps what it is given to its range, so 255 shows as 127. The record must still
    // hold 255 afterwards, because showing a value is not an edit.
    EXPECT_EQ(gain_spin->value(), 127);
    EXPECT_EQ(decode_threshold_spin->value(), 12);
    // Of the values tried here 1 checks a box, while 2 and 0xFF leave it unchecked.
    EXPECT_FALSE(remote_control_check->isChecked());
    EXPECT_FALSE(remote_cal_time_check->isChecked());
    EXPECT_TRUE(display_enable_check->isChecked());
    EXPECT_EQ(text(code_cell(0)), "123");
    EXPECT_EQ(text(code_cell(19)), "*99#");
    EXPECT_EQ(text(name_cell(0)), "Base");
    // The default name is made from the row number plus one with two digits, so row 2 gives
    // "DTMF-03". The send list shows the same text as the table.
    EXPECT_EQ(text(name_cell(2)), "DTMF-03");
    EXPECT_EQ(send_select_combo->itemText(0), "Base");
    EXPECT_EQ(send_select_combo->itemText(2), "DTMF-03");
    // Rows 0 to 15 have names the user can change. Rows 16 to 19 have fixed names even with a
    // record loaded.
    EXPECT_TRUE(name_cell(15).flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(name_cell(16).flags() & Qt::ItemIsEditable);
    EXPECT_EQ(text(name_cell(16)), "Remote Stun");
    // Loading moves many controls, and each of them would normally signal a change. A count of
    // zero shows that the tab does not take its own filling for user edits.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(record.dtmf_gain, 255);
    EXPECT_EQ(record.dtmf_remote_control, 2);

    // The next change stores every control: the clamped gain, the unchecked boxes
    // as 0 and the default name as no name.
    display_enable_check->setChecked(false);
    // Several fields change in the record, but the user made one edit, so one signal is expected.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(record.dtmf_display_enable, 0);
    EXPECT_EQ(record.dtmf_gain, 127);
    EXPECT_EQ(record.dtmf_remote_control, 0);
    EXPECT_EQ(record.dtmf_remote_cal_time, 0);
    EXPECT_EQ(record.dtmf_names[0], "Base");
    // The cell showed "DTMF-03", which is the default for row 2, so the store must leave the name
    // empty and not write the default as if it were the user's own.
    EXPECT_EQ(record.dtmf_names[2], "");
    EXPECT_EQ(record.dtmf_codes, before.dtmf_codes);
    EXPECT_EQ(record.dtmf_send_delay, 3);
    EXPECT_EQ(record.dtmf_send_select, 4);
}

TEST_F(DtmfTabTest, ListValueWithoutItemKeepsTheShownItem) {
    // This puts the list on "TX Begin", which the load below has to leave alone.
    send_mode_combo->setCurrentIndex(1);  // before any record: stores nothing
    EXPECT_EQ(changed.count(), 0);
    // No item has index 9, so the load keeps index 1. The record holds 9 until the next edit
    // stores all controls and replaces it with 1.
    record.dtmf_send_mode = 9;
    record.dtmf_codes = QStringList{"1", "2"};  // shorter than 20
    tab.load_settings(record);
    EXPECT_EQ(send_mode_combo->currentText(), "TX Begin");
    EXPECT_EQ(text(code_cell(2)), "");
    // An edit of an unrelated control is enough to write the mode and to fill the code list up to
    // 20 entries, with the two given codes kept in place.
    gain_spin->setValue(41);
    EXPECT_EQ(record.dtmf_send_mode, 1);
    EXPECT_EQ(record.dtmf_codes.size(), 20);
    EXPECT_EQ(record.dtmf_codes[1], "2");
}

TEST_F(DtmfTabTest, EachOptionControlStoresItsField) {
    tab.load_settings(record);
    struct Case {
        const char* label;
        std::function<void()> change;
        std::function<int()> field;
        int expected;
    };
    // Every case picks a value that differs from the loaded one, since a Qt control sends no
    // change signal when it is set to what it already shows. The interval, for example, goes from
    // 2 to 0 and the calibration box from unchecked to checked.
    const std::vector<Case> cases = {
        {"send delay", [&] { send_delay_combo->setCurrentIndex(20); }, [&] { return record.dtmf_send_delay; }, 20},
        {"duration", [&] { send_duration_combo->setCurrentIndex(37); }, [&] { return record.dtmf_send_duration; }, 37},
        {"interval", [&] { send_interval_combo->setCurrentIndex(0); }, [&] { return record.dtmf_send_interval; }, 0},
        {"mode", [&] { send_mode_combo->setCurrentIndex(3); }, [&] { return record.dtmf_send_mode; }, 3},
        {"list", [&] { send_select_combo->setCurrentIndex(15); }, [&] { return record.dtmf_send_select; }, 15},
        {"gain", [&] { gain_spin->setValue(99); }, [&] { return record.dtmf_gain; }, 99},
        {"threshold", [&] { decode_threshold_spin->setValue(63); }, [&] { return record.dtmf_decode_threshold; }, 63},
        {"remote control", [&] { remote_control_check->setChecked(false); }, [&] { return record.dtmf_remote_control; },
         0},
        {"cal time", [&] { remote_cal_time_check->setChecked(true); }, [&] { return record.dtmf_remote_cal_time; }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The cases share one loaded tab, so the count is compared with its value just before the
        // change: exactly one more signal for each control.
        const int before = changed.count();
        c.change();
        EXPECT_EQ(c.field(), c.expected);
        EXPECT_EQ(changed.count(), before + 1);
    }
}

TEST_F(DtmfTabTest, NameCellsRelabelTheListAndStoreDefaultsAsEmpty) {
    tab.load_settings(record);

    type(name_cell(0), "Home");
    EXPECT_EQ(send_select_combo->itemText(0), "Home");
    EXPECT_EQ(record.dtmf_names[0], "Home");
    EXPECT_EQ(changed.count(), 1);

    // Typing the default by hand has the same result as having no name: the record gets an empty
    // string and the list shows the default.
    type(name_cell(0), "DTMF-01");
    EXPECT_EQ(record.dtmf_names[0], "");
    EXPECT_EQ(send_select_combo->itemText(0), "DTMF-01");

    // Twenty letters go in and the first 16 are kept, in the cell as well as in the record.
    type(name_cell(5), "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(text(name_cell(5)), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(record.dtmf_names[5], "ABCDEFGHIJKLMNOP");

    // An emptied name shows the default in the list and stores no name.
    type(name_cell(1), "");
    EXPECT_EQ(send_select_combo->itemText(1), "DTMF-02");
    EXPECT_EQ(record.dtmf_names[1], "");
    // Four accepted edits so far: "Home", the typed default, the cut name and the emptied one.
    EXPECT_EQ(changed.count(), 4);

    // The selected list item stays selected through relabelling.
    EXPECT_EQ(send_select_combo->currentIndex(), 4);
    EXPECT_EQ(record.dtmf_send_select, 4);
}

TEST_F(DtmfTabTest, CodeCellsAreCheckedUpperCasedAndCut) {
    tab.load_settings(record);

    // Lower case a to d are accepted and stored in upper case, while digits, # and * pass
    // unchanged.
    type(code_cell(3), "12#*abcd");
    EXPECT_EQ(text(code_cell(3)), "12#*ABCD");
    EXPECT_EQ(record.dtmf_codes[3], "12#*ABCD");
    EXPECT_EQ(changed.count(), 1);

    // These 18 characters are all allowed, so the code is cut to its first 14 without a warning.
    // The empty prompt list below confirms that cutting is silent.
    type(code_cell(17), "0123456789ABCD*#01");
    EXPECT_EQ(text(code_cell(17)), "0123456789ABCD");
    EXPECT_EQ(record.dtmf_codes[17], "0123456789ABCD");
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(prompter.records.isEmpty());

    // A refused code warns, stores nothing, and the cell shows the record's code again.
    for (const QString& bad : {QString("12E"), QString("1 2"), QString::fromUtf8("1\xC3\xA9")}) {
        SCOPED_TRACE(bad.toStdString());
        // Clearing the recorded prompts first makes the size of 1 below count this input's warning
        // alone.
        prompter.clear();
        type(code_cell(0), bad);
        ASSERT_EQ(prompter.records.size(), 1);
        EXPECT_EQ(prompter.last().kind, PromptKind::WARNING);
        EXPECT_EQ(prompter.last().title, "Invalid DTMF Code");
        EXPECT_EQ(prompter.last().text, "DTMF codes can only contain: 0-9, A-D, *, #");
        EXPECT_EQ(text(code_cell(0)), "123");
        EXPECT_EQ(record.dtmf_codes[0], "123");
        // Still the two signals of the accepted codes above, as a refused edit reports nothing.
        EXPECT_EQ(changed.count(), 2);
    }

    // Emptying a code is a valid edit.
    type(code_cell(0), "");
    EXPECT_EQ(record.dtmf_codes[0], "");
    EXPECT_EQ(changed.count(), 3);
}

TEST_F(DtmfTabTest, BeforeALoadNothingIsStored) {
    // The table takes and upper-cases a code even when there is no record to store it in.
    type(code_cell(0), "abc");
    EXPECT_EQ(text(code_cell(0)), "ABC");
    type(code_cell(1), "x");
    EXPECT_EQ(prompter.last().title, "Invalid DTMF Code");
    // A refused code falls back to what the cell held before, which is nothing here.
    EXPECT_EQ(text(code_cell(1)), "");
    gain_spin->setValue(5);
    RadioSettings other;
    // The spin box shows 5 and the first row shows "ABC", yet saving leaves the given record at
    // its defaults, because no record was loaded into the tab.
    tab.save_settings(other);
    EXPECT_EQ(other.dtmf_gain, 0);
    EXPECT_EQ(other.dtmf_codes[0], "");
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(DtmfTabTest, ClearAllCodesAsksFirst) {
    tab.load_settings(record);
    const RadioSettings before = record;

    // The answer has to be set before the click, since the click asks the question and acts on the
    // reply before it returns.
    prompter.answer_button(QMessageBox::No);
    clear_button->click();
    EXPECT_EQ(prompter.last().kind, PromptKind::QUESTION);
    EXPECT_EQ(prompter.last().title, "Clear All Codes");
    EXPECT_EQ(prompter.last().text, "Are you sure you want to clear all DTMF preset codes?");
    EXPECT_EQ(record.dtmf_codes, before.dtmf_codes);
    EXPECT_EQ(text(code_cell(0)), "123");
    EXPECT_EQ(changed.count(), 0);

    prompter.answer_button(QMessageBox::Yes);
    clear_button->click();
    // The list keeps its 20 entries and each becomes an empty string, so later edits by row number
    // still find their place.
    EXPECT_EQ(record.dtmf_codes, QStringList(20, QString()));
    for (int row = 0; row < 20; ++row) EXPECT_EQ(text(code_cell(row)), "") << row;
    EXPECT_EQ(record.dtmf_names, before.dtmf_names);
    EXPECT_EQ(text(name_cell(0)), "Base");
    // Clearing the whole table counts as one change, not as twenty.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(prompter.problems.isEmpty());
}

TEST_F(DtmfTabTest, EditsReachTheSavedFileThroughTheWindow) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    MainWindow window;
    window.load_codeplug(make_demo_codeplug(), "demo");
    auto* dtmf = dynamic_cast<DTMFWidget*>(window.dtmf_widget);
    ASSERT_NE(dtmf, nullptr);
    // Comparing addresses shows that the tab works on the codeplug's own record and not on a copy,
    // so an edit is in the document at once.
    ASSERT_EQ(dtmf->settings(), &*window.codeplug()->settings);

    QAbstractItemModel* table = ui<QTableView>(dtmf, "code_table")->model();
    table->setData(table->index(2, DTMFWidget::COL_CODE), "a1b2#");
    table->setData(table->index(2, DTMFWidget::COL_NAME), "Repeater");
    ui<QSpinBox>(dtmf, "decode_threshold_spin")->setValue(33);
    EXPECT_TRUE(window.is_modified());

    const QString file = dir.filePath("dtmf.8kvcp");
    // The path is queued before the save, which asks for a file name when it runs.
    prompter.answer_file(file);
    ASSERT_TRUE(window.save_file());
    // Parsing the written file again tests what reached the disk, which the record in memory could
    // not show.
    const Codeplug read = CodeplugParser::from_file(file).parse();
    ASSERT_TRUE(read.settings.has_value());
    EXPECT_EQ(read.settings->dtmf_codes[2], "A1B2#");
    EXPECT_EQ(read.settings->dtmf_names[2], "Repeater");
    EXPECT_EQ(read.settings->dtmf_decode_threshold, 33);
}

// The window refreshes the table after an undo made in another tab: it shows the
// record's codes and names as the undo left them, and the cell chosen stays chosen.
TEST_F(DtmfTabTest, TableFollowsAnUndoMadeInAnotherTab) {
    MainWindow window;
    window.load_codeplug(make_demo_codeplug(), "demo");
    auto* dtmf = dynamic_cast<DTMFWidget*>(window.dtmf_widget);
    ASSERT_NE(dtmf, nullptr);
    auto* view = ui<QTableView>(dtmf, "code_table");
    QAbstractItemModel* table = view->model();
    // The window has its own DTMF tab with its own model, so the fixture's tester does not cover
    // it.
    QAbstractItemModelTester tester(table, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QString code = table->index(2, DTMFWidget::COL_CODE).data().toString();
    const QString name = table->index(2, DTMFWidget::COL_NAME).data().toString();
    // The demo values must differ from the ones typed below, or an undo that did nothing would
    // pass.
    ASSERT_NE(code, "A1B2#");
    ASSERT_NE(name, "Repeater");
    view->setCurrentIndex(table->index(2, DTMFWidget::COL_CODE));
    // The code and the name are two separate edits and so two undo steps. Undo takes them back in
    // reverse order, the name first.
    table->setData(table->index(2, DTMFWidget::COL_CODE), "a1b2#");
    table->setData(table->index(2, DTMFWidget::COL_NAME), "Repeater");
    auto* list = ui<QComboBox>(dtmf, "send_select_combo");
    ASSERT_EQ(list->itemText(2), "Repeater");

    // With the settings tab in front, the DTMF tab is hidden during the undo and still has to
    // follow it.
    window.tabs->setCurrentWidget(window.settings_widget);
    QUndoStack* stack = window.document()->undo_stack();
    stack->undo();
    EXPECT_EQ(table->index(2, DTMFWidget::COL_NAME).data().toString(), name);
    EXPECT_EQ(list->itemText(2), name);
    // One undo takes back the name alone, so the code is still the edited one.
    EXPECT_EQ(table->index(2, DTMFWidget::COL_CODE).data().toString(), "A1B2#");
    stack->undo();
    EXPECT_EQ(table->index(2, DTMFWidget::COL_CODE).data().toString(), code);
    EXPECT_EQ(window.codeplug()->settings->dtmf_codes[2], code);
    // A model reset would clear the view's current cell. That it is still set shows the refresh
    // updates the cells in place.
    EXPECT_EQ(view->currentIndex(), table->index(2, DTMFWidget::COL_CODE));
    stack->redo();
    EXPECT_EQ(table->index(2, DTMFWidget::COL_CODE).data().toString(), "A1B2#");
}
