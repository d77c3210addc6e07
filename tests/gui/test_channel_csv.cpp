// Channels tab: the CSV buttons and the import/export operations on real files.
#include "channel_fixture.h"
#include "kv8m_codeplug/errors.h"

#include <QFile>
#include <QTemporaryDir>

using namespace kv8m;
using kv8m::testing::ChannelTabTest;

namespace {

// Drives channel CSV export and import end to end on real files in a temporary folder. Each test
// fills the codeplug, loads the tab and queues the answers to the coming dialogs in the prompter
// before it clicks, because the handlers ask for them while they run. The checks then read what
// the prompter recorded, the rows shown and the count of modified signals. For the import
// question, answer 0 replaces the channels, 1 appends to them and 2 cancels.
class ChannelCsvTabTest : public ChannelTabTest {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    // Returns the full path, so a call can be passed straight to answer_file or import_csv. The
    // file is closed when f goes out of scope, so its bytes are on disk before the caller uses the
    // path. An ASSERT can't stand here because the function returns a value.
    QString write(const QString& name, const QByteArray& bytes) const {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path(name);
    }
    // No text mode is set, so CRLF line ends arrive unchanged. A file that can't be opened gives
    // an empty array, which makes the caller's content checks fail.
    static QByteArray read(const QString& p) {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Each test has its own fixture object and so its own folder, removed with its files when the
    // fixture is destroyed.
    QTemporaryDir dir;
};

}  // namespace

TEST_F(ChannelCsvTabTest, ExportThenAppendThroughTheButtons) {
    Contact contact;
    // The comma forces quoting in the CSV, so the export and the later lookup by name both have to
    // cope with it.
    contact.name = "Local, 9";
    const ContactPtr local = codeplug->add_contact(contact);
    add(2, "Simplex");
    ChannelPtr dmr = add(5, "DMR", 438.125, 430.125, ChannelMode::DIGITAL);
    dmr->contact_uuid = local->uuid;
    load();

    prompter.answer_file(path("out.csv"));
    tab->on_export_csv_clicked();
    ASSERT_EQ(prompter.records.size(), 2);
    EXPECT_EQ(prompter.records[0].kind, PromptKind::SAVE_FILE);
    EXPECT_EQ(prompter.records[0].title, "Export CSV");
    EXPECT_EQ(prompter.records[0].text, "CSV Files (*.csv);;All Files (*)");
    EXPECT_EQ(prompter.last().title, "Success");
    EXPECT_EQ(prompter.last().text, "Exported to " + path("out.csv"));
    const QByteArray file = read(path("out.csv"));
    EXPECT_TRUE(file.startsWith("Channel Number,Rx Frequency,Tx Frequency,Channel Type,"));
    // The leading CRLF ties the match to the start of a row. 438.125 is written with five
    // decimals, and only the contact name needs quotes.
    EXPECT_TRUE(file.contains("\r\n5,438.12500,430.12500,Digital,High,Add,RX+TX,DMR,None,\"Local, 9\",None,"));
    EXPECT_EQ(modified->count(), 0);

    // The same file appended: after position 5, references found by name.
    prompter.clear();
    // File first, then mode: the import asks in that order.
    prompter.answer_file(path("out.csv"));
    prompter.answer_choice(1);
    tab->on_import_csv_clicked();
    EXPECT_TRUE(prompter.problems.isEmpty()) << prompter.problems.join("; ").toStdString();
    ASSERT_EQ(prompter.records.size(), 3);
    EXPECT_EQ(prompter.records[0].title, "Import CSV");
    EXPECT_TRUE(prompter.records[1].text.startsWith("How would you like to import channels?"));
    EXPECT_EQ(prompter.last().title, "Success");
    EXPECT_EQ(prompter.last().text,
              "CSV imported successfully\n\n2 row(s) imported, 0 skipped, 0 with a value not taken as written.");
    EXPECT_EQ(modified->count(), 1);
    EXPECT_EQ(shown_names(), QStringList({"Simplex", "DMR", "Simplex", "DMR"}));
    // The last position in use is 5, so the two appended rows take 6 and 7, not the 2 and 5
    // written in the file.
    EXPECT_EQ(cell(3, ChannelTableWidget::COL_POS), "7");
    const ChannelPtr copy = codeplug->get_channel_by_position(7);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->uuid, dmr->uuid);
    // The copy is a new channel with its own uuid, yet it points to the existing contact.
    EXPECT_EQ(copy->contact_uuid, local->uuid);
}

TEST_F(ChannelCsvTabTest, ReplaceCancelAndFailures) {
    add(1, "Old");
    load();
    const QString csv = write("in.csv", "Channel Number,Rx Frequency,Channel Name\n3,145.5,\"New, one\"\n");

    // Cancelling the question changes nothing.
    prompter.answer_file(csv);
    prompter.answer_choice(2);
    tab->on_import_csv_clicked();
    EXPECT_EQ(shown_names(), QStringList({"Old"}));
    EXPECT_EQ(modified->count(), 0);

    prompter.answer_file(csv);
    prompter.answer_choice(0);
    tab->on_import_csv_clicked();
    EXPECT_EQ(shown_names(), QStringList({"New, one"}));
    EXPECT_EQ(cell(0, ChannelTableWidget::COL_POS), "3");
    // The signal count runs on through the test: the cancelled import added nothing, and the whole
    // replacement adds one.
    EXPECT_EQ(modified->count(), 1);

    // A file that can't be read or isn't UTF-8 stops the import and keeps the channels.
    prompter.clear();
    tab->import_csv(csv, "replace");
    // Called directly, import_csv throws; the button handler turns such a failure into a critical
    // box, as the unclosed quote below shows.
    EXPECT_THROW(tab->import_csv(path("missing.csv"), "replace"), Error);
    // The byte E9 followed by a line feed is not a valid UTF-8 sequence.
    EXPECT_THROW(tab->import_csv(write("latin.csv", "Channel Number,Channel Name\n1,Caf\xE9\n"), "replace"), Error);
    prompter.answer_file(write("open.csv", "Channel Number,Channel Name\n1,\"never closed\n"));
    prompter.answer_choice(0);
    tab->on_import_csv_clicked();
    EXPECT_EQ(prompter.last().kind, PromptKind::CRITICAL);
    EXPECT_TRUE(prompter.last().text.startsWith("Failed to import CSV:\n")) << prompter.last().text.toStdString();
    EXPECT_EQ(shown_names(), QStringList({"New, one"}));

    // Export into a folder that does not exist.
    prompter.answer_file(path("no/such/dir/out.csv"));
    tab->on_export_csv_clicked();
    EXPECT_EQ(prompter.last().kind, PromptKind::CRITICAL);
    EXPECT_TRUE(prompter.last().text.startsWith("Failed to export CSV:\n"));
    EXPECT_FALSE(QFile::exists(path("no/such/dir/out.csv")));
}

TEST_F(ChannelCsvTabTest, AppendBeyondTheLastPositionWarns) {
    add(1022, "High");
    load();
    // The literal is split after the mark because a hex escape takes every hex digit that follows,
    // and the C of "Channel" is one.
    QByteArray bytes = "\xEF\xBB\xBF"
                       "Channel Number,Rx Frequency,Channel Name\n";  // a leading mark is dropped
    // All five rows claim position 1, which append mode ignores: N0 goes to 1023, N1 to 1024, and
    // the other three find no room.
    for (int i = 0; i < 5; ++i) bytes += "1,145.5,N" + QByteArray::number(i) + "\n";
    prompter.answer_file(write("many.csv", bytes));
    prompter.answer_choice(1);
    tab->on_import_csv_clicked();
    ASSERT_EQ(prompter.records.size(), 4);
    EXPECT_EQ(prompter.records[2].kind, PromptKind::WARNING);
    EXPECT_EQ(prompter.records[2].title, "Warning");
    EXPECT_EQ(prompter.records[2].text, "3 channel(s) were skipped because the maximum of 1024 channels was reached.");
    // The closing box counts them as skipped instead of reporting success.
    EXPECT_EQ(prompter.last().kind, PromptKind::WARNING);
    EXPECT_TRUE(prompter.last().text.startsWith(
        "CSV imported with problems\n\n2 row(s) imported, 3 skipped, 0 with a value not taken as written."))
        << prompter.last().text.toStdString();
    EXPECT_EQ(shown_names(), QStringList({"High", "N0", "N1"}));

    // Replace mode takes the positions from the file, so a leading mark must not hide
    // the first header.
    tab->import_csv(write("bom.csv", "\xEF\xBB\xBF"
                                     "Channel Number,Rx Frequency\n9,145.5\n"),
                    "replace");
    EXPECT_EQ(cell(0, ChannelTableWidget::COL_POS), "9");
}

// A file whose columns are not the layout changes nothing in either mode: the
// closing box is the failure, naming the columns the file has.
TEST_F(ChannelCsvTabTest, AFileNobodyUnderstoodIsRefused) {
    add(1, "Old");
    load();
    // Differs from the layout only in the case of "RX", so header names must match exactly.
    const QString csv = write("rx.csv", "Channel Number,RX Frequency,Channel Name\n1,145.5,A\n2,145.6,B\n");
    for (const int mode : {0, 1}) {
        prompter.clear();
        prompter.answer_file(csv);
        prompter.answer_choice(mode);
        tab->on_import_csv_clicked();
        EXPECT_EQ(prompter.last().kind, PromptKind::CRITICAL);
        EXPECT_TRUE(prompter.last().text.startsWith("Failed to import CSV:\nThe file is no channel CSV: it lacks the "
                                                    "column \"Rx Frequency\""))
            << prompter.last().text.toStdString();
        EXPECT_TRUE(
            prompter.last().text.contains("Columns found: \"Channel Number\", \"RX Frequency\", \"Channel Name\""));
        EXPECT_EQ(shown_names(), QStringList({"Old"}));
        // No signal in either pass: the columns are refused before replace mode removes a channel.
        EXPECT_EQ(modified->count(), 0);
    }
}
