// CHIRP lists through the editor: File > Import CSV tells them by their header, asks
// for the power threshold and a new zone, and the import is one undo step.
#include "gui/dialogs/chirp_import_dialog.h"
#include "gui/main_window.h"
#include "gui_fixture.h"
#include "kv8m_codeplug/chirp_csv.h"
#include "kv8m_codeplug/demo_codeplug.h"
#include "kv8m_codeplug/serializer.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QUndoStack>

using namespace kv8m;

namespace {

// The bytes start with a UTF-8 byte order mark and end their lines with CRLF, so the header must
// be recognised behind the mark. Rows 0 and 1 can be imported, and the WFM row is the one the
// report counts as skipped.
const QByteArray CHIRP_FILE =
    "\xEF\xBB\xBF"
    "Location,Name,Frequency,Duplex,Offset,Tone,rToneFreq,cToneFreq,DtcsCode,DtcsPolarity,RxDtcsCode,CrossMode,"
    "Mode,TStep,Skip,Power,Comment,URCALL,RPT1CALL,RPT2CALL,DVCODE\r\n"
    "0,Calling,146.520000,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,FM,5.00,,5.0W,,,,,\r\n"
    "1,Repeater,145.600000,-,0.600000,Tone,88.5,88.5,023,NN,023,Tone->Tone,NFM,12.50,,3.0W,,,,,\r\n"
    "2,Broadcast,98.500000,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,WFM,100.00,,,,,,,\r\n";

class ChirpImportTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        const QString file = dir.filePath("demo.8kvcp");
        Codeplug demo = make_demo_codeplug();
        CodeplugSerializer::to_file(demo, file);
        window = std::make_unique<MainWindow>();
        ASSERT_TRUE(window->load_file(file));
        // The base name matters: "Field Day" is what the dialog's check box and the made zone are
        // expected to be called.
        csv = dir.filePath("Field Day.csv");
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The bytes may sit in QFile's buffer until f closes at the end of SetUp, so a test that
        // reads the file must do so after that.
        f.write(CHIRP_FILE);
    }
    // Serializes a codeplug rebuilt from a captured state, not the window's own object. Two equal
    // images mean that nothing the file format holds has changed.
    QByteArray image() const {
        Codeplug copy = CodeplugState::capture(*window->codeplug())->to_codeplug();
        return CodeplugSerializer::serialize(copy);
    }
    // Gives the first channel of that name, or null when there is none, which the append test uses
    // to show that an undo took the channel away.
    ChannelPtr by_name(const QString& name) const {
        for (const ChannelPtr& c : window->codeplug()->channels)
            if (c->name == name) return c;
        return nullptr;
    }

    // Members are destroyed in reverse order, so the window goes before the directory with its
    // loaded file is removed.
    QTemporaryDir dir;
    QString csv;
    std::unique_ptr<MainWindow> window;
};

}  // namespace

TEST_F(ChirpImportTest, AppendWithANewZoneIsOneUndoStep) {
    const QByteArray before = image();
    // Measured before the import, since appended channels are numbered on from here: Calling gets
    // highest + 1 and Repeater highest + 2.
    const int highest = [&] {
        int p = 0;
        for (const ChannelPtr& c : window->codeplug()->get_active_channels()) p = std::max(p, c->position);
        return p;
    }();
    const size_t zones = window->codeplug()->get_active_zones().size();
    // The answers must be in place before import_csv() runs, because it asks for them while it
    // runs.
    prompter.answer_file(csv);
    prompter.answer_choice(1);  // Append to end
    prompter.answer_dialog([](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Import CHIRP CSV");
        auto* spin = ui<QDoubleSpinBox>(dialog, "low_power_spin");
        EXPECT_DOUBLE_EQ(spin->value(), 2.0);
        // Raising the threshold from 2.0 to 3.0 puts the repeater's 3.0W exactly on the limit, so
        // this also checks that the limit itself counts as low.
        spin->setValue(3.0);
        auto* zone = ui<QCheckBox>(dialog, "new_zone_check");
        EXPECT_EQ(zone->text(), "Put the imported channels in a new zone \"Field Day\"");
        zone->setChecked(true);
        dialog.accept();
        return int(QDialog::Accepted);
    });
    window->import_csv();
    EXPECT_TRUE(prompter.problems.isEmpty()) << prompter.problems.join("; ").toStdString();
    EXPECT_EQ(prompter.last().title, "CSV Import");
    // Taken as CHIRP's list by its header, which the report says first.
    EXPECT_TRUE(
        prompter.last().text.startsWith("Read as a CHIRP list (by its header).\nCSV imported with problems\n\n"))
        << prompter.last().text.toStdString();
    EXPECT_TRUE(prompter.last().text.contains("2 row(s) imported, 1 skipped, 0 with a value not taken as written."))
        << prompter.last().text.toStdString();
    EXPECT_TRUE(prompter.last().text.contains("Zone 'Field Day' made with 2 channel(s)"));
    // Rows are counted with the header as row 1, so the third data row is row 4.
    EXPECT_TRUE(prompter.last().text.contains("Row 4: skipped: Mode 'WFM' cannot be held by the radio"));

    const ChannelPtr repeater = by_name("Repeater");
    ASSERT_TRUE(repeater);
    EXPECT_EQ(repeater->position, highest + 2);
    EXPECT_EQ(repeater->power, PowerLevel::LOW);  // 3 W at or below the 3 W chosen
    EXPECT_EQ(repeater->bandwidth, 1);
    // Frequencies are held in units of 10 Hz: 145.600000 - 0.600000 = 145.000000 MHz, stored as
    // 14500000.
    EXPECT_EQ(repeater->tx_freq, 14500000);
    ASSERT_EQ(window->codeplug()->get_active_zones().size(), zones + 1);
    EXPECT_EQ(window->codeplug()->zones.back()->channels.size(), 2);
    EXPECT_DOUBLE_EQ(ChirpImportDialog::stored_low_power_max_watts(), 3.0);

    QUndoStack* stack = window->document()->undo_stack();
    EXPECT_EQ(stack->undoText(), "Import CSV (Append)");
    // A single undo has to take back both the channels and the zone, or the images would differ.
    stack->undo();
    EXPECT_EQ(image(), before);
    EXPECT_FALSE(by_name("Repeater"));
}

TEST_F(ChirpImportTest, CancellingTheQuestionChangesNothingAndSaysNothing) {
    const QByteArray before = image();
    prompter.answer_file(csv);
    prompter.answer_choice(1);
    prompter.answer_dialog([](QDialog&) { return int(QDialog::Rejected); });
    window->import_csv();
    EXPECT_TRUE(prompter.problems.isEmpty()) << prompter.problems.join("; ").toStdString();
    // The dialog being the last prompt shows that no report followed the cancel.
    EXPECT_EQ(prompter.last().kind, PromptKind::DIALOG);
    EXPECT_EQ(image(), before);
    EXPECT_EQ(window->document()->undo_stack()->count(), 0);
}

TEST_F(ChirpImportTest, ExportWritesTheAnalogChannelsAndCountsTheDigitalOnes) {
    const QString out = dir.filePath("out.csv");
    prompter.answer_file(out);
    window->action_export_chirp_csv->trigger();
    // The expected result comes from the same export function, so this test covers the menu
    // action, the file written and the message, not the conversion of each channel.
    const ChirpCsvExport expected = chirp_csv_export(*window->codeplug());
    // Without a digital channel in the demo data, the count of those left out would prove nothing.
    ASSERT_GT(expected.digital_left_out, 0);
    EXPECT_EQ(prompter.last().text.section('\n', 0, 1), chirp_csv_export_summary(expected, out).section('\n', 0, 1));
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), expected.bytes);
}
