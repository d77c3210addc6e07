// FM Radio tab: the FM block handed in and out, the settings row, cell edits, the
// frequency box, the clear actions, and the block's way through the window.
#include "gui/tabs/fm_widget.h"
#include "gui/main_window.h"
#include "gui_fixture.h"
#include "kv8m_codeplug/demo_codeplug.h"
#include "kv8m_codeplug/constants.h"
#include "kv8m_codeplug/parser.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QUndoStack>

using namespace kv8m;

namespace {

// A block with settings and two named presets.
QByteArray sample_block() {
    // Stored areas and channels count from 0 while the tab shows them from 1, so area 3 appears as
    // "4" and channel 7 as "FM8".
    FMSettings s;
    s.mode = 1;
    s.standby = 1;
    s.selected_area = 3;
    s.selected_channel = 7;
    s.scan_mode = 1;
    s.presets[0].name = "Home";
    // Slot 1 stays empty between two used slots, so a frequency that slid into its neighbour's
    // place would show up.
    s.presets[0].frequencies[0] = 88.5;
    s.presets[0].frequencies[2] = 101.1;
    s.presets[5].name = "Car";
    s.presets[5].frequencies[15] = 107.9;
    // The block comes from the serializer itself, so a load followed by get_fm_data can be
    // compared with it byte for byte.
    return FMSerializer::serialize(s);
}

// Gives each test a fresh tab without a window, a spy on its modified signal and direct pointers
// to its controls. The order of the members matters: the tab comes first because the spy, the
// control pointers and the model tester are initialised from it, and on the way out the tester and
// the spy are destroyed before the tab they watch.
class FmTabTest : public GuiTest {
protected:
    QModelIndex cell(int row, int column) const { return preset_table->model()->index(row, column); }
    // The slot counts from 0, so slot 2 is the column headed FM3.
    QModelIndex freq_cell(int row, int slot) const { return cell(row, FMWidget::COL_FIRST_FREQ + slot); }
    static QString text(const QModelIndex& cell) { return cell.data().toString(); }
    // Types into a cell as the table's editor does on commit.
    void type(const QModelIndex& cell, const QString& text) { preset_table->model()->setData(cell, text); }
    // Reads the stored settings and not the table, so a test can check both sides of an edit. It
    // needs a loaded block.
    const FMPreset& preset(int row) const { return tab.fm_settings()->presets[row]; }

    FMWidget tab;
    // The count runs on through a whole test, so later checks expect a running total or compare
    // with a count taken just before the step.
    QSignalSpy modified{&tab, &FMWidget::modified};
    // The controls the tests work by hand.
    QComboBox* mode_combo = ui<QComboBox>(tab, "mode_combo");
    QCheckBox* standby_check = ui<QCheckBox>(tab, "standby_check");
    QComboBox* scan_mode_combo = ui<QComboBox>(tab, "scan_mode_combo");
    QComboBox* area_combo = ui<QComboBox>(tab, "area_combo");
    QComboBox* channel_combo = ui<QComboBox>(tab, "channel_combo");
    QTableView* preset_table = ui<QTableView>(tab, "preset_table");
    QPushButton* clear_preset_button = ui<QPushButton>(tab, "clear_preset_button");
    QPushButton* clear_all_button = ui<QPushButton>(tab, "clear_all_button");
    // Every change the tab makes to its table is checked against the model rules.
    QAbstractItemModelTester model_tester{preset_table->model(), QAbstractItemModelTester::FailureReportingMode::Fatal};
};

}  // namespace

TEST_F(FmTabTest, FrequencyTexts) {
    struct Case {
        const char* text;
        double mhz;
    };
    // Both band limits, 76 and 108, are accepted, and blanks around the number are ignored. 0.0 is
    // the answer for anything refused. "nan" and "inf" are listed because Qt's number conversion
    // accepts them, and a NaN compares false with both limits, so a check for "below 76 or above
    // 108" would let it through.
    const Case cases[] = {
        {"95", 95.0}, {" 107.5 ", 107.5}, {"76", 76.0}, {"108.0", 108.0}, {"75.9", 0.0}, {"108.1", 0.0}, {"120", 0.0},
        {"abc", 0.0}, {"", 0.0},          {"-", 0.0},   {"nan", 0.0},     {"inf", 0.0},  {"-95", 0.0},
    };
    for (const Case& c : cases) EXPECT_EQ(FMWidget::parse_frequency(c.text), c.mhz) << c.text;
    EXPECT_EQ(FMWidget::format_frequency(0.0), "-");
    // A negative frequency is shown as empty, the same as 0.
    EXPECT_EQ(FMWidget::format_frequency(-1.0), "-");
    EXPECT_EQ(FMWidget::format_frequency(95.0), "95.0");
    EXPECT_EQ(FMWidget::format_frequency(107.5), "107.5");
}

TEST_F(FmTabTest, BlockRoundTripAndEmptyState) {
    // Nothing loaded: an erased block, an empty table, edits go nowhere.
    EXPECT_EQ(tab.get_fm_data(), QByteArray(FM_DATA_SIZE, char(0xFF)));
    EXPECT_EQ(tab.row_count(), 0);
    mode_combo->setCurrentIndex(1);
    tab.clear_all();
    EXPECT_EQ(modified.count(), 0);
    // With a block loaded clear_all asks for confirmation first. Without one it has to return
    // before the question.
    EXPECT_TRUE(prompter.records.isEmpty());
    EXPECT_EQ(tab.get_fm_data(), QByteArray(FM_DATA_SIZE, char(0xFF)));

    // An erased block comes back re-encoded: the header bytes as 00.
    tab.load_fm_data(QByteArray(FM_DATA_SIZE, char(0xFF)));
    QByteArray expected(FM_DATA_SIZE, char(0xFF));
    // Five bytes change and the rest of the block has to stay FF through parsing and serializing.
    expected.replace(0, 5, QByteArray(5, '\0'));
    EXPECT_EQ(tab.get_fm_data(), expected);
    EXPECT_EQ(tab.row_count(), 16);
    EXPECT_EQ(mode_combo->currentIndex(), 0);  // the load set it back

    const QByteArray block = sample_block();
    tab.load_fm_data(block);
    EXPECT_EQ(tab.get_fm_data(), block);
    // Filling the controls from a block changes their values, but that must not be reported as an
    // edit by the user.
    EXPECT_EQ(modified.count(), 0);

    EXPECT_EQ(mode_combo->currentText(), "Channel Mode");
    EXPECT_TRUE(standby_check->isChecked());
    EXPECT_EQ(scan_mode_combo->currentText(), "Scan All");
    EXPECT_EQ(area_combo->currentText(), "4");
    EXPECT_EQ(channel_combo->currentText(), "FM8");
    EXPECT_EQ(text(cell(0, FMWidget::COL_NUMBER)), "1");
    // The role gives the preset's index from 0, so the row that shows "6" answers 5.
    EXPECT_EQ(cell(5, FMWidget::COL_NUMBER).data(FmPresetModel::PRESET_ROLE).toInt(), 5);
    // The number column comes from the row's position and is not stored, so it cannot be edited.
    EXPECT_FALSE(cell(0, FMWidget::COL_NUMBER).flags() & Qt::ItemIsEditable);
    EXPECT_EQ(text(cell(0, FMWidget::COL_NAME)), "Home");
    EXPECT_EQ(text(freq_cell(0, 0)), "88.5");
    EXPECT_EQ(text(freq_cell(0, 1)), "-");
    EXPECT_EQ(text(freq_cell(5, 15)), "107.9");
    EXPECT_EQ(freq_cell(0, 0).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    QStringList headers;
    for (int c = 0; c < preset_table->model()->columnCount(); ++c)
        headers.append(preset_table->model()->headerData(c, Qt::Horizontal).toString());
    EXPECT_EQ(headers.mid(0, 3), QStringList({"#", "Name", "FM1"}));
    EXPECT_EQ(headers.last(), "FM16");
    // Two leading columns, number and name, plus 16 frequencies make 18.
    EXPECT_EQ(headers.size(), 18);
}

TEST_F(FmTabTest, SettingsRowStoresAllFiveAndKeepsUnknownValues) {
    FMSettings s;
    s.mode = 2;  // no such entry
    tab.load_fm_data(FMSerializer::serialize(s));
    // The combo falls back to its first entry, but the load does not write that back: the stored 2
    // stays until one of the controls is changed.
    EXPECT_EQ(mode_combo->currentText(), "Frequency Mode");
    EXPECT_EQ(tab.fm_settings()->mode, 2);

    area_combo->setCurrentIndex(15);
    EXPECT_EQ(modified.count(), 1);
    // Every control is copied: the mode shown is stored in place of 2.
    EXPECT_EQ(tab.fm_settings()->mode, 0);
    EXPECT_EQ(tab.fm_settings()->selected_area, 15);

    standby_check->setChecked(true);
    scan_mode_combo->setCurrentIndex(1);
    channel_combo->setCurrentIndex(9);
    // One signal for each control changed: the area before, then standby, scan mode and channel,
    // which makes 1 + 3 = 4.
    EXPECT_EQ(modified.count(), 4);
    // Parsing the bytes the tab hands out shows that the edits reach the encoded block and not
    // just the settings in memory.
    const FMSettings back = FMParser::parse(tab.get_fm_data());
    EXPECT_EQ(back.standby, 1);
    EXPECT_EQ(back.scan_mode, 1);
    EXPECT_EQ(back.selected_channel, 9);
    EXPECT_EQ(back.selected_area, 15);
}

TEST_F(FmTabTest, CellEditsInPlace) {
    tab.load_fm_data(sample_block());

    type(freq_cell(0, 2), "95");
    EXPECT_EQ(preset(0).frequencies[2], 95.0);
    // The cell shows the stored number formatted anew, so "95" turns into "95.0".
    EXPECT_EQ(text(freq_cell(0, 2)), "95.0");
    EXPECT_EQ(modified.count(), 1);

    // Text that is no frequency of the band is refused as the input box refuses it;
    // the cell keeps its value.
    for (const char* bad : {"120", "abc"}) {
        // The good value is put in before the count is taken, so that only the refused text could
        // raise it.
        type(freq_cell(0, 2), "95");
        const int before = modified.count();
        type(freq_cell(0, 2), bad);
        EXPECT_EQ(text(freq_cell(0, 2)), "95.0") << bad;
        EXPECT_EQ(preset(0).frequencies[2], 95.0) << bad;
        EXPECT_EQ(modified.count(), before) << bad;
        EXPECT_EQ(prompter.last().title, "Invalid Frequency");
    }

    // The same value again is no change.
    const int before = modified.count();
    // The text differs but parses to 88.5, which is already stored. The comparison is made on the
    // number, so nothing is signalled.
    type(freq_cell(0, 0), " 88.50 ");
    EXPECT_EQ(text(freq_cell(0, 0)), "88.5");
    EXPECT_EQ(modified.count(), before);

    type(cell(5, FMWidget::COL_NAME), "ABCDEFGHIJKLMNOPQRST");
    // The name is cut to its first 16 characters: of the 20 letters A to T, A to P remain.
    EXPECT_EQ(preset(5).name, "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(text(cell(5, FMWidget::COL_NAME)), "ABCDEFGHIJKLMNOP");  // the cell shows what is stored
    EXPECT_EQ(modified.count(), before + 1);
    // The cut has to come before the comparison with the stored name. These 19 letters differ from
    // it only after the 16th, so the name counts as unchanged.
    type(cell(5, FMWidget::COL_NAME), "ABCDEFGHIJKLMNOPXYZ");  // same first 16
    EXPECT_EQ(modified.count(), before + 1);

    const FMSettings back = FMParser::parse(tab.get_fm_data());
    EXPECT_EQ(back.presets[5].name, "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(back.presets[0].frequencies[2], 95.0);
}

TEST_F(FmTabTest, DoubleClickBoxOnAFrequency) {
    tab.load_fm_data(sample_block());

    // The box offers the current value; out of range warns and changes nothing.
    prompter.answer_text("120");
    tab.on_cell_double_clicked(0, FMWidget::COL_FIRST_FREQ + 0);
    // One call leaves two records, the input box and then the warning. The test stops here if they
    // are missing, since the next lines index into the list.
    ASSERT_EQ(prompter.records.size(), 2);
    EXPECT_EQ(prompter.records[0].kind, PromptKind::TEXT);
    EXPECT_EQ(prompter.records[0].title, "Edit Frequency");
    EXPECT_EQ(prompter.records[0].text, "Enter frequency (76.0-108.0 MHz)\nor leave empty to clear:");
    // The detail of a text prompt is the text the box starts with.
    EXPECT_EQ(prompter.records[0].detail, "88.5");
    EXPECT_EQ(prompter.last().kind, PromptKind::WARNING);
    EXPECT_EQ(prompter.last().title, "Invalid Frequency");
    EXPECT_EQ(prompter.last().text, "Frequency must be between 76.0 and 108.0 MHz.");
    EXPECT_EQ(preset(0).frequencies[0], 88.5);
    EXPECT_EQ(modified.count(), 0);

    // Cancel changes nothing; an empty frequency offers an empty text.
    prompter.clear();
    // No value stands for Cancel. It has to stay distinct from an empty text, which is a confirmed
    // answer and clears the frequency.
    prompter.answer_text(std::nullopt);
    tab.on_cell_double_clicked(0, FMWidget::COL_FIRST_FREQ + 1);
    EXPECT_EQ(prompter.last().detail, "");
    EXPECT_EQ(modified.count(), 0);

    prompter.answer_text("99.9");
    tab.on_cell_double_clicked(0, FMWidget::COL_FIRST_FREQ + 1);
    EXPECT_EQ(preset(0).frequencies[1], 99.9);
    EXPECT_EQ(text(freq_cell(0, 1)), "99.9");
    EXPECT_EQ(modified.count(), 1);

    // Confirmed empty clears; the same value again still counts as a change.
    prompter.answer_text("");
    tab.on_cell_double_clicked(0, FMWidget::COL_FIRST_FREQ + 0);
    EXPECT_EQ(preset(0).frequencies[0], 0.0);
    EXPECT_EQ(text(freq_cell(0, 0)), "-");
    // The dash an empty cell shows is also taken as "no frequency", so this clears a slot that is
    // already 0.
    prompter.answer_text("-");
    tab.on_cell_double_clicked(0, FMWidget::COL_FIRST_FREQ + 0);
    // The total is 99.9 entered, 88.5 cleared and the empty slot cleared again. A cell edit that
    // leaves the value unchanged is not signalled, but a confirmed box is.
    EXPECT_EQ(modified.count(), 3);

    // The number and name columns open no box.
    prompter.clear();
    tab.on_cell_double_clicked(0, FMWidget::COL_NUMBER);
    tab.on_cell_double_clicked(0, FMWidget::COL_NAME);
    EXPECT_TRUE(prompter.records.isEmpty());
    EXPECT_TRUE(prompter.problems.isEmpty());
}

TEST_F(FmTabTest, ClearPresetAndClearAll) {
    tab.clear_preset();
    EXPECT_EQ(prompter.last().kind, PromptKind::WARNING);
    EXPECT_EQ(prompter.last().title, "Warning");
    EXPECT_EQ(prompter.last().text, "No preset selected");

    tab.load_fm_data(sample_block());
    // Loading a block selects no row, so the refusal is the same as with nothing loaded.
    tab.clear_preset();
    EXPECT_EQ(prompter.last().text, "No preset selected");

    tab.set_current_row(0);
    prompter.answer_button(QMessageBox::No);
    clear_preset_button->click();
    EXPECT_EQ(prompter.last().title, "Clear Preset");
    // The question counts presets from 1, so row 0 is called preset 1.
    EXPECT_EQ(prompter.last().text, "Clear preset 1 'Home'?");
    EXPECT_EQ(preset(0).name, "Home");
    EXPECT_EQ(modified.count(), 0);

    prompter.answer_button(QMessageBox::Yes);
    clear_preset_button->click();
    EXPECT_EQ(preset(0).name, "");
    EXPECT_EQ(preset(0).frequencies, QList<double>(16, 0.0));
    EXPECT_EQ(text(cell(0, FMWidget::COL_NAME)), "");
    EXPECT_EQ(text(freq_cell(0, 2)), "-");
    // The other named preset has to survive, which shows that the clearing stays within the
    // selected row.
    EXPECT_EQ(preset(5).name, "Car");
    EXPECT_EQ(modified.count(), 1);

    prompter.answer_button(QMessageBox::No);
    clear_all_button->click();
    EXPECT_EQ(prompter.last().title, "Clear All Presets");
    EXPECT_EQ(prompter.last().text, "Are you sure you want to clear all FM presets?");
    EXPECT_EQ(preset(5).name, "Car");

    prompter.answer_button(QMessageBox::Yes);
    clear_all_button->click();
    // One signal for the cleared preset and one for clearing all of them, however many presets
    // changed. The two answers of No added none.
    EXPECT_EQ(modified.count(), 2);
    const FMSettings back = FMParser::parse(tab.get_fm_data());
    for (const FMPreset& p : back.presets) {
        EXPECT_EQ(p.name, "");
        EXPECT_EQ(p.frequencies, QList<double>(16, 0.0));
    }
    // The settings row is not touched.
    EXPECT_EQ(back.mode, 1);
    EXPECT_EQ(back.selected_channel, 7);
    EXPECT_TRUE(prompter.problems.isEmpty());
}

TEST_F(FmTabTest, BlockTravelsThroughTheWindow) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Codeplug demo = make_demo_codeplug();
    demo.fm_data = sample_block();
    MainWindow window;
    window.load_codeplug(std::move(demo), "demo");
    // This is the window's own FM tab, not the fixture's, which plays no part here.
    auto* fm = dynamic_cast<FMWidget*>(window.fm_widget);
    ASSERT_NE(fm, nullptr);
    EXPECT_EQ(fm->get_fm_data(), sample_block());

    QAbstractItemModel* presets = ui<QTableView>(fm, "preset_table")->model();
    // Preset 5 has nothing in slot 3, so the edit adds a frequency beside the 107.9 in slot 15,
    // which is checked again after the save.
    presets->setData(presets->index(5, FMWidget::COL_FIRST_FREQ + 3), "91.3");
    EXPECT_TRUE(window.is_modified());
    // The codeplug holds the block as edited, so that an undo can give it back.
    EXPECT_EQ(window.codeplug()->fm_data, fm->get_fm_data());
    EXPECT_NE(window.codeplug()->fm_data, sample_block());

    const QString file = dir.filePath("fm.8kvcp");
    // The file name has to be queued before save_file, which asks for it while it runs.
    prompter.answer_file(file);
    ASSERT_TRUE(window.save_file());
    EXPECT_EQ(window.codeplug()->fm_data, fm->get_fm_data());
    // The file is read back from disk, so the checks do not depend on what the window still holds
    // in memory.
    const Codeplug read = CodeplugParser::from_file(file).parse();
    const FMSettings back = FMParser::parse(read.fm_data);
    EXPECT_EQ(back.presets[5].frequencies[3], 91.3);
    EXPECT_EQ(back.presets[5].frequencies[15], 107.9);
    EXPECT_EQ(back.presets[0].name, "Home");
}

// An FM block nobody edited is still re-encoded from the tab on every save and
// write: an erased block goes out as the tab shows it, not as read.
TEST_F(FmTabTest, UneditedBlockIsReencodedOnSaveAndWrite) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray erased(SIZE_FM, char(0xFF));
    // The expected bytes come from the same parse and serialize steps as the tab's block.
    const QByteArray encoded = FMSerializer::serialize(FMParser::parse(erased));
    // If both blocks were equal, the checks below would pass even if nothing were re-encoded.
    ASSERT_NE(encoded, erased);
    MainWindow window;
    auto* fm = dynamic_cast<FMWidget*>(window.fm_widget);
    ASSERT_NE(fm, nullptr);

    Codeplug demo = make_demo_codeplug();
    demo.fm_data = erased;
    window.load_codeplug(std::move(demo), "demo");
    const QString file = dir.filePath("fm.8kvcp");
    prompter.answer_file(file);
    ASSERT_TRUE(window.save_file());
    EXPECT_EQ(CodeplugParser::from_file(file).parse().fm_data, encoded);
    // The bytes differ from those loaded, but re-encoding is not an edit and must not mark the
    // codeplug as modified.
    EXPECT_FALSE(window.is_modified());

    // A second load brings the erased block back, so the write is tested by itself and not on what
    // the save left behind.
    Codeplug again = make_demo_codeplug();
    again.fm_data = erased;
    window.load_codeplug(std::move(again), "demo");
    prompter.answer_dialog([](QDialog& dialog) {  // the write dialog, closed unused
        dialog.close();
        return dialog.result();
    });
    window.flash_to_radio();
    // The re-encoded block is in the codeplug even though the dialog was closed without writing.
    EXPECT_EQ(window.codeplug()->fm_data, encoded);
    EXPECT_FALSE(window.is_modified());
}

// The window refreshes the table after an undo made in another tab: it shows the
// presets as the undo left them, and the row chosen stays chosen.
TEST_F(FmTabTest, TableFollowsAnUndoMadeInAnotherTab) {
    Codeplug demo = make_demo_codeplug();
    demo.fm_data = sample_block();
    MainWindow window;
    window.load_codeplug(std::move(demo), "demo");
    auto* fm = dynamic_cast<FMWidget*>(window.fm_widget);
    ASSERT_NE(fm, nullptr);
    auto* view = ui<QTableView>(fm, "preset_table");
    QAbstractItemModel* presets = view->model();
    // The fixture's tester watches the model of its own tab, so the window's table needs one of
    // its own.
    QAbstractItemModelTester tester(presets, QAbstractItemModelTester::FailureReportingMode::Fatal);
    fm->set_current_row(5);
    // Two edits make two undo steps, the frequency below the name, so the name is the first to be
    // taken back.
    presets->setData(presets->index(5, FMWidget::COL_FIRST_FREQ + 3), "91.3");
    presets->setData(presets->index(0, FMWidget::COL_NAME), "Work");
    ASSERT_EQ(presets->index(0, FMWidget::COL_NAME).data().toString(), "Work");

    // The FM tab is no longer the current one from here on, so it has to follow the undo without
    // being edited or shown.
    window.tabs->setCurrentWidget(window.channel_widget);
    QUndoStack* stack = window.document()->undo_stack();
    stack->undo();
    EXPECT_EQ(presets->index(0, FMWidget::COL_NAME).data().toString(), "Home");
    // The first undo takes back just the rename and leaves the earlier frequency in place.
    EXPECT_EQ(presets->index(5, FMWidget::COL_FIRST_FREQ + 3).data().toString(), "91.3");
    stack->undo();
    EXPECT_EQ(presets->index(5, FMWidget::COL_FIRST_FREQ + 3).data().toString(), "-");
    EXPECT_EQ(fm->get_fm_data(), sample_block());
    // Qt drops a view's selection when its model is reset, so this fails if the refresh rebuilds
    // the table without putting the selection back.
    EXPECT_EQ(view->selectionModel()->selectedRows(), QModelIndexList({presets->index(5, 0)}));
    stack->redo();
    EXPECT_EQ(presets->index(5, FMWidget::COL_FIRST_FREQ + 3).data().toString(), "91.3");
}
