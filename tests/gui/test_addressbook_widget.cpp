// The Address Book tab driven headless: import through the worker, search as
// you type, paging, sorting, export, clear and the way to the upload dialog.
#include "gui/tabs/addressbook_widget.h"
#include "gui/main_window.h"
#include "gui/dialogs/radio_addressbook_dialog.h"
#include "gui_fixture.h"
#include "kv8m_codeplug/diag.h"
#include "kv8m_codeplug/global_contacts.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QTableView>
#include <QTest>

using namespace kv8m;

namespace {

// Writes small CSV files to a temporary folder, feeds them to an AddressBookWidget and compares
// the table model, the status text, the buttons and the recorded prompts with what a user should
// see. Answers are queued on the prompter before the action that asks for them. Imports and
// searches run on workers, so the fixture's helpers first wait for the worker and then process
// events, which lets the result reach the tab. One test runs ImportWorker directly on its own
// thread, and the last one uses the tab inside a MainWindow.
const QByteArray HEADER = "Radio_ID,Callsign,First_Name,Last_Name,City,State,Country,Remarks\n";

// Rows "id,CALLn,First,Last,City,State,Country," for ids from `first_id`.
QByteArray rows(int count, int first_id = 1000000, const QByteArray& first_name = "Ann") {
    QByteArray out;
    for (int i = 0; i < count; ++i) {
        const int id = first_id + i;
        // The call sign is the letter C and the ID, so the first default row is
        // 1000000,C1000000,Ann,Lee0,Town,ST,Land, and the closing comma leaves Remarks empty. Last
        // names repeat after 97 rows, while IDs and call signs stay unique within one call.
        out += QByteArray::number(id) + ",C" + QByteArray::number(id) + "," + first_name + ",Lee" +
               QByteArray::number(i % 97) + ",Town,ST,Land,\n";
    }
    return out;
}

// Holds a fresh tab, a checker on its table model and a folder for CSV files, with helpers that
// return once the tab has handled the worker's result.
class AddressBookTab : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        tab = std::make_unique<AddressBookWidget>();
        // import() gives the event loop a limited number of passes and does not sleep between
        // them, so the end of an import must not wait for a timer of any length.
        tab->import_finish_delay_ms = 0;
        // Every change the tab makes to its table is checked against the model rules.
        model_tester = std::make_unique<QAbstractItemModelTester>(
            tab->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    void TearDown() override {
        // The tester watches the tab's model, so it goes first and checks nothing while the widget
        // is being destroyed.
        model_tester.reset();
        tab.reset();
    }

    // Puts HEADER before the body unless `header` is false, which writes the bytes exactly as
    // given, for files with a missing or odd header. The file closes when `f` goes out of scope,
    // so its content is on disk before the caller uses the path.
    QString write_csv(const QString& name, const QByteArray& body, bool header = true) {
        const QString path = dir.filePath(name);
        QFile f(path);
        // EXPECT, not ASSERT: gtest's ASSERT macros return without a value and do not compile in a
        // function that returns one.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(header ? HEADER + body : body);
        return path;
    }

    // Imports the file and runs the event loop until the tab has handled the end
    // of the import (its button comes back); `answer` answers the large-book question.
    void import(const QString& path, std::optional<QMessageBox::StandardButton> answer = {}) {
        // Both answers are queued before import_csv(), which asks for the file right away.
        prompter.answer_file(path);
        if (answer) prompter.answer_button(*answer);
        tab->import_csv();
        tab->wait_for_import();
        // The worker being done is not enough: the tab handles the result in the event loop. The
        // limit of 100 passes turns an import that never ends into a failed check instead of a
        // hang.
        for (int i = 0; i < 100 && tab->import_running(); ++i) QCoreApplication::processEvents();
        // A failed ASSERT leaves this helper but not the test that called it, which goes on with
        // its next line.
        ASSERT_FALSE(tab->import_running());
        ASSERT_TRUE(ui<QPushButton>(*tab, "import_button")->isEnabled());
        EXPECT_TRUE(prompter.problems.isEmpty()) << prompter.problems.join('\n').toStdString();
    }

    // Lets a running search end and its result arrive.
    void finish_search() {
        // Waiting ends the worker; the events processed afterwards carry its result into the table
        // and the status text.
        tab->wait_for_search();
        QCoreApplication::processEvents();
    }

    // Skips the typing pause, so a test does not depend on the timer. Blank text goes through here
    // too, and then the tab shows the whole book without starting a worker.
    void search(const QString& text) {
        tab->set_search_text(text);
        tab->start_search();  // what the pause timer does
        finish_search();
    }

    // Reads the model that the table view shows directly, with no proxy between them, so `row` is
    // the row on screen even after a sort.
    QString cell(int row, int column) const { return tab->model()->index(row, column).data().toString(); }

    QTemporaryDir dir;
    DiagCapture quiet;
    std::unique_ptr<AddressBookWidget> tab;
    std::unique_ptr<QAbstractItemModelTester> model_tester;
};

}  // namespace

TEST_F(AddressBookTab, StartsEmptyWithItsTexts) {
    auto* title_label = ui<QLabel>(*tab, "title_label");
    EXPECT_EQ(title_label->text(), "Address Book - Global DMR Contacts");
    EXPECT_TRUE(title_label->font().bold());
    EXPECT_TRUE(ui<QLabel>(*tab, "info_label")->wordWrap());
    EXPECT_EQ(ui<QLineEdit>(*tab, "search_edit")->placeholderText(), "Search by DMR ID, callsign, or name...");
    EXPECT_EQ(tab->stats_text(), "Contacts: 0");
    EXPECT_TRUE(ui<QPushButton>(*tab, "import_button")->isEnabled());
    EXPECT_FALSE(ui<QPushButton>(*tab, "export_button")->isEnabled());
    EXPECT_FALSE(ui<QPushButton>(*tab, "clear_button")->isEnabled());
    // isHidden() tells whether the button itself was hidden. isVisible() would be false for all
    // the controls here, because the tab is never shown.
    EXPECT_TRUE(ui<QPushButton>(*tab, "load_more_button")->isHidden());
    auto* write_button = ui<QPushButton>(*tab, "write_button");
    // Writing stays possible with an empty book, since that is the way to clear the address book
    // on the radio.
    EXPECT_TRUE(write_button->isEnabled());
    EXPECT_TRUE(write_button->font().bold());
    EXPECT_EQ(tab->model()->rowCount(), 0);
    ASSERT_EQ(tab->model()->columnCount(), 7);
    QStringList headers;
    for (int c = 0; c < 7; ++c) headers << tab->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, QStringList({"DMR ID", "Callsign", "Name", "City", "State", "Country", "Remarks"}));
    auto* table_view = ui<QTableView>(*tab, "table_view");
    EXPECT_EQ(table_view->model(), tab->model());
    EXPECT_EQ(table_view->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_TRUE(table_view->isSortingEnabled());
    EXPECT_EQ(tab->get_database()->size(), 0);
}

// 2,500 contacts make pages of 1,000, 1,000 and 500. The later pages must be added as inserted
// rows, because a model reset would lose the view's selection and scroll position.
TEST_F(AddressBookTab, ImportShowsTheFirstPageAndLoadsMoreByInsertion) {
    QSignalSpy modified(tab.get(), &AddressBookWidget::modified);
    import(write_csv("book.csv", rows(2500)));

    EXPECT_EQ(prompter.of_kind(PromptKind::OPEN_FILE).value(0).title, "Import DMR User Database");
    EXPECT_EQ(prompter.of_kind(PromptKind::OPEN_FILE).value(0).text, "CSV Files (*.csv);;All Files (*)");
    EXPECT_EQ(prompter.last().kind, PromptKind::INFORMATION);
    EXPECT_EQ(prompter.last().title, "Import Successful");
    EXPECT_EQ(prompter.last().text, "Successfully imported 2,500 contacts!");
    EXPECT_EQ(modified.count(), 1);
    EXPECT_EQ(tab->get_database()->size(), 2500);
    const auto* progress = tab->findChild<QProgressDialog*>("import_progress");
    // The dialog may already be deleted or just hidden; both count as gone.
    EXPECT_TRUE(!progress || progress->isHidden()) << "the progress dialog is gone";

    EXPECT_EQ(tab->model()->rowCount(), 1000);
    EXPECT_EQ(cell(0, 0), "1000000");
    // The user role carries the ID as a number, beside the text that is displayed.
    EXPECT_EQ(tab->model()->index(0, 0).data(Qt::UserRole).toLongLong(), 1000000);
    EXPECT_EQ(cell(0, 1), "C1000000");
    EXPECT_EQ(cell(0, 2), "Ann");
    EXPECT_EQ(cell(0, 6), "");
    auto* load_more_button = ui<QPushButton>(*tab, "load_more_button");
    EXPECT_EQ(tab->stats_text(), "Showing 1,000 of 2,500 contacts");
    EXPECT_FALSE(load_more_button->isHidden());
    EXPECT_EQ(load_more_button->text(), "Load More (1,500 remaining)...");
    EXPECT_TRUE(ui<QPushButton>(*tab, "export_button")->isEnabled());
    EXPECT_TRUE(ui<QPushButton>(*tab, "clear_button")->isEnabled());

    // The spies start after the import, so they record just what the two clicks do.
    QSignalSpy resets(tab->model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(tab->model(), &QAbstractItemModel::rowsInserted);
    load_more_button->click();
    EXPECT_EQ(tab->stats_text(), "Showing 2,000 of 2,500 contacts");
    EXPECT_EQ(load_more_button->text(), "Load More (500 remaining)...");
    load_more_button->click();
    EXPECT_EQ(tab->stats_text(), "Contacts: 2,500");
    EXPECT_TRUE(load_more_button->isHidden());
    EXPECT_EQ(tab->model()->rowCount(), 2500);
    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(inserted.count(), 2);
    // The arguments of rowsInserted are parent, first and last, with last included: 2000 to 2499
    // are the 500 rows of the final page.
    EXPECT_EQ(inserted[1][1].toInt(), 2000);
    EXPECT_EQ(inserted[1][2].toInt(), 2499);
    // With the whole list shown, another request adds nothing and says so.
    EXPECT_FALSE(tab->model()->load_more());
}

TEST_F(AddressBookTab, FailedImportsKeepTheBookAndTable) {
    import(write_csv("first.csv", rows(3)));
    QSignalSpy modified(tab.get(), &AddressBookWidget::modified);
    // A search is left active so that the cases below can show that a failed import keeps the
    // search text and the filtered table as well as the book.
    search("C1000001");
    ASSERT_EQ(tab->stats_text(), "Showing the only match (out of 3 total contacts)");

    struct Case {
        const char* name;
        QString path;
        QString text;  // exact, or the start when it ends in ": "
    };
    // The files are written while this list is built, each under its own name. The byte string is
    // given its length of 14 because it contains zero bytes, and a plain C string would end at the
    // first one. "gone.csv" is never created, and "empty.csv" has no header either, so it is zero
    // bytes long.
    const QList<Case> cases{
        {"no usable id", write_csv("noid.csv", ",NOID,A,B,,,,\nabc,X,Y,Z,,,,\n"),
         "No valid contacts found in CSV file."},
        {"nothing recognised", write_csv("utf16.csv", QByteArray("\xFF\xFEI\0D\0\n\0001\0,\0002\0", 14), false),
         "No valid contacts found in CSV file.\n\nNo column of the CSV header was recognised (found: \"??I?D?\"); "
         "the DMR ID is taken from the first column and nothing else is read"},
        {"missing file", dir.filePath("gone.csv"), "Import failed: "},
        {"empty file", write_csv("empty.csv", "", false), "Import failed: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, last() could return the message of the case before and hide a missing one.
        prompter.clear();
        import(c.path);
        EXPECT_EQ(prompter.last().kind, PromptKind::WARNING);
        EXPECT_EQ(prompter.last().title, "Import Failed");
        // For these cases the rest of the text is the reason for the error, which is not compared.
        if (c.text.endsWith(": "))
            EXPECT_TRUE(prompter.last().text.startsWith(c.text)) << prompter.last().text.toStdString();
        else
            EXPECT_EQ(prompter.last().text, c.text);
        EXPECT_EQ(tab->get_database()->size(), 3);
        EXPECT_EQ(ui<QLineEdit>(*tab, "search_edit")->text(), "C1000001");
        EXPECT_EQ(tab->stats_text(), "Showing the only match (out of 3 total contacts)");
    }
    EXPECT_EQ(modified.count(), 0);

    prompter.clear();
    prompter.answer_file("");  // cancelled
    tab->import_csv();
    // The one record is the file question itself: cancelling shows no message and starts no
    // import.
    EXPECT_EQ(prompter.records.size(), 1);
    EXPECT_FALSE(tab->import_running());
}

// Follows one ImportWorker through its signals without the tab. 250 rows are reported after 100
// and 200 rows and once more at the end, so the last step is a partial one.
TEST_F(AddressBookTab, ImportWorkerReportsCountingParsingProgressAndSorting) {
    const QString path = write_csv("book.csv", rows(250));
    ImportWorker worker(path, AddressBookWidget::MAX_IMPORT_CONTACTS);
    QStringList texts;
    QList<std::pair<int, int>> numbers;
    DatabasePtr book;
    QString message;
    // The lambdas have no receiver object, so they run directly when a signal is emitted.
    QObject::connect(&worker, &ImportWorker::progress_update, [&](const QString& t) { texts << t; });
    QObject::connect(&worker, &ImportWorker::progress_numeric, [&](int c, int t) { numbers.append({c, t}); });
    QObject::connect(&worker, &ImportWorker::import_complete, [&](DatabasePtr b, const QString& m) {
        book = b;
        message = m;
    });
    // Runs the import on this thread and returns when it is finished, so the lists are complete
    // without an event loop.
    worker.execute();
    // The file has 251 lines; the header is not part of the estimate.
    EXPECT_EQ(worker.estimated_total, 250);
    EXPECT_EQ(texts, QStringList({"Counting rows...", "Parsing CSV rows...", "Importing contacts... (100 / ~250)",
                                  "Importing contacts... (200 / ~250)", "Importing contacts... (250 / ~250)",
                                  "Sorting 250 contacts by DMR ID..."}));
    EXPECT_EQ(numbers, (QList<std::pair<int, int>>{{100, 250}, {200, 250}, {250, 250}}));
    ASSERT_TRUE(book);
    EXPECT_EQ(book->size(), 250);
    EXPECT_EQ(message, "Successfully imported 250 contacts!");
    EXPECT_FALSE(book->index_built()) << "the import builds no index";

    // Past the maximum, the message says how many rows were left out.
    ImportWorker capped(path, 200);
    // Of the 250 rows 200 fit, which leaves the 50 that the message names. The lambda overwrites
    // the text kept from the first worker.
    QObject::connect(&capped, &ImportWorker::import_complete, [&](DatabasePtr, const QString& m) { message = m; });
    capped.execute();
    EXPECT_EQ(message, "Successfully imported 200 contacts!\n\n50 more rows were not loaded: an address book holds at "
                       "most 200 contacts.");

    // A last line without its line end still counts; an unreadable file is -1.
    EXPECT_EQ(ImportWorker::count_lines(write_csv("two.csv", "a\nb", false)), 2);
    EXPECT_EQ(ImportWorker::count_lines(dir.filePath("none.csv")), -1);
}

TEST_F(AddressBookTab, LargeImportAsksAndSearchesTheLargeIndex) {
    import(write_csv("small.csv", rows(5, 9000000)));
    // 20,000 entries: 1,200 of them named Zed.
    const QString big = write_csv("big.csv", rows(18800, 2000000) + rows(1200, 3000000, "Zed"));

    prompter.clear();
    QSignalSpy modified(tab.get(), &AddressBookWidget::modified);
    import(big, QMessageBox::No);
    // The file question and the size question are all there is: after No, no message follows.
    ASSERT_EQ(prompter.records.size(), 2);
    EXPECT_EQ(prompter.records[1].kind, PromptKind::QUESTION);
    EXPECT_EQ(prompter.records[1].title, "Large Database");
    EXPECT_EQ(prompter.records[1].text, "Import 20,000 contacts? This will replace current address book.");
    EXPECT_EQ(tab->get_database()->size(), 5);
    EXPECT_EQ(tab->stats_text(), "Contacts: 5");
    EXPECT_EQ(modified.count(), 0);

    import(big, QMessageBox::Yes);
    EXPECT_EQ(prompter.last().title, "Import Successful");
    EXPECT_EQ(tab->get_database()->size(), 20000);
    EXPECT_EQ(modified.count(), 1);

    search("zed");
    EXPECT_TRUE(tab->get_database()->index().use_hash_index());
    // The search text is in lower case and still finds "Zed". Paging works on the matches, so
    // 1,200 of them leave 200 after the first page.
    EXPECT_EQ(tab->stats_text(), "Showing 1,000 of 1,200 matches (out of 20,000 total contacts)");
    EXPECT_EQ(ui<QPushButton>(*tab, "load_more_button")->text(), "Load More (200 remaining)...");
    EXPECT_TRUE(cell(0, 2).startsWith("Zed"));
    tab->load_more();
    EXPECT_EQ(tab->stats_text(), "Showing all 1,200 matches (out of 20,000 total contacts)");

    search("2000123");
    // More matches may follow the exact one, so just a minimum is required.
    ASSERT_GE(tab->model()->rowCount(), 1);
    EXPECT_EQ(cell(0, 0), "2000123") << "the exact ID comes first";
    // The call signs in this group run from C3000000 to C3001199. C3001000 and those after it
    // begin with C30010 and do not match, which leaves exactly 100.
    search("c30001");  // call sign prefix: C3000100 to C3000199
    EXPECT_EQ(tab->model()->rowCount(), 100);
}

TEST_F(AddressBookTab, TypingStartsOneSearchAfterThePause) {
    import(write_csv("book.csv", rows(3) + "4123456,ZZ9Z,Bob,Ray,,,,\n"));
    auto* search_timer = ui<QTimer>(*tab, "search_timer");
    EXPECT_EQ(search_timer->interval(), 200);
    EXPECT_TRUE(search_timer->isSingleShot());
    // Each key restarts the wait, so five of them must not start five searches.
    QTest::keyClicks(ui<QLineEdit>(*tab, "search_edit"), "41234");
    EXPECT_TRUE(search_timer->isActive());
    EXPECT_EQ(tab->searches_started(), 0) << "no search while typing";
    tab->start_search();  // the pause
    EXPECT_EQ(tab->searches_started(), 1);
    // The worker may already be done, but its result is not shown until events are processed in
    // finish_search().
    EXPECT_EQ(tab->stats_text(), "Searching...");
    finish_search();
    EXPECT_EQ(tab->stats_text(), "Showing the only match (out of 4 total contacts)");
    EXPECT_EQ(cell(0, 1), "ZZ9Z");

    search("  ");  // blank: the whole book again, no search
    // The count is still the 1 from before, which shows that blank text bypassed the worker.
    EXPECT_EQ(tab->searches_started(), 1);
    EXPECT_EQ(tab->stats_text(), "Contacts: 4");
    EXPECT_EQ(tab->model()->rowCount(), 4);

    search("nothing-like-this");
    EXPECT_EQ(tab->stats_text(), "No matches (out of 4 total contacts)");
    // A search that finds nothing empties the table, unlike blank text, which brings the whole
    // book back.
    EXPECT_EQ(tab->model()->rowCount(), 0);
}

TEST_F(AddressBookTab, ANewSearchDropsTheRunningOne) {
    import(write_csv("book.csv", rows(3) + "4123456,ZZ9Z,Bob,Ray,,,,\n"));
    tab->set_search_text("C1000000");
    tab->start_search();
    // A QPointer turns null when the worker is deleted, so the checks below accept either a
    // deleted worker or one that was cancelled and has finished.
    QPointer<const SearchWorker> first = tab->search_thread();
    tab->set_search_text("ZZ9");
    tab->start_search();  // cancels and waits for the first
    EXPECT_TRUE(!first || first->isFinished());
    EXPECT_TRUE(!first || first->is_cancelled());
    finish_search();
    // Gives a late result of the first search another chance to arrive; the table must still show
    // ZZ9Z and not C1000000.
    QCoreApplication::processEvents();
    EXPECT_EQ(tab->model()->rowCount(), 1);
    EXPECT_EQ(cell(0, 1), "ZZ9Z");
}

TEST_F(AddressBookTab, HeaderSortOrdersTheShownListStably) {
    import(write_csv("book.csv", "99,b2,carl,,,,,\n1000,A1,bea,,,,,\n5,c3,Bea,,,,,\n70,d4,adam,,,,,\n"));
    QHeaderView* header = ui<QTableView>(*tab, "table_view")->horizontalHeader();
    // Sorting is enabled on the view, so moving the indicator sorts the model, as a click on the
    // header does.
    header->setSortIndicator(0, Qt::DescendingOrder);
    QStringList ids;
    for (int r = 0; r < 4; ++r) ids << cell(r, 0);
    // As text, descending order would be 99, 70, 5, 1000.
    EXPECT_EQ(ids, QStringList({"1000", "99", "70", "5"})) << "numeric, not text order";

    // This sort starts from the order 1000, 99, 70, 5, whose names are bea, carl, adam, Bea. That
    // is why "bea" has to stay before "Bea".
    header->setSortIndicator(2, Qt::AscendingOrder);
    QStringList names;
    for (int r = 0; r < 4; ++r) names << cell(r, 2);
    // "bea" and "Bea" are equal in lower case and keep their order from before.
    EXPECT_EQ(names, QStringList({"adam", "bea", "Bea", "carl"}));
    EXPECT_EQ(tab->get_database()->contacts()[0]->name(), "adam") << "the book's own list is the shown list";

    search("b");  // call signs b2 and bea/Bea name words
    // Sorts the three matches, not the book: their call signs are b2, A1 and c3, so c3 leads in
    // descending order.
    tab->model()->sort(1, Qt::DescendingOrder);
    EXPECT_EQ(cell(0, 1), "c3");
}

// The header's indicator always says the order the rows are in: a new import is in
// ascending DMR ID order whatever the previous book was sorted by; a cleared book
// is in no order.
TEST_F(AddressBookTab, SortIndicatorMatchesTheOrderShownAfterAnImport) {
    QHeaderView* header = ui<QTableView>(*tab, "table_view")->horizontalHeader();
    import(write_csv("first.csv", "5,b,zed,,,,,\n7,a,amy,,,,,\n"));
    EXPECT_EQ(header->sortIndicatorSection(), 0);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    // Moves the indicator away from the ID column, so the next import has something to put back.
    header->setSortIndicator(2, Qt::DescendingOrder);
    ASSERT_EQ(cell(0, 2), "zed");

    import(write_csv("second.csv", "30,x,bob,,,,,\n10,y,cat,,,,,\n20,z,al,,,,,\n"));
    EXPECT_EQ(header->sortIndicatorSection(), 0);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    // The file lists 30, 10, 20, so the rows were sorted and the indicator tells the truth.
    EXPECT_EQ(QStringList({cell(0, 0), cell(1, 0), cell(2, 0)}), QStringList({"10", "20", "30"}));

    prompter.answer_button(QMessageBox::Yes);
    tab->clear_all();
    // Qt uses section -1 for a header that shows no sort indicator.
    EXPECT_EQ(header->sortIndicatorSection(), -1);
}

TEST_F(AddressBookTab, ExportWritesTheBookOrReportsWhy) {
    // An empty book is refused before the file question, so no file answer has to be queued.
    tab->export_csv();
    EXPECT_EQ(prompter.last().kind, PromptKind::WARNING);
    EXPECT_EQ(prompter.last().title, "Export");
    EXPECT_EQ(prompter.last().text, "No contacts to export.");

    import(write_csv("book.csv", rows(3)));
    prompter.clear();
    prompter.answer_file("");
    tab->export_csv();
    // Cancelling leaves just the file question: no success message and no error. Its detail is the
    // file name offered.
    ASSERT_EQ(prompter.records.size(), 1);
    EXPECT_EQ(prompter.records[0].title, "Export Address Book");
    EXPECT_EQ(prompter.records[0].text, "CSV Files (*.csv)");
    EXPECT_EQ(prompter.records[0].detail, "addressbook.csv");

    const QString out = dir.filePath("out.csv");
    prompter.answer_file(out);
    tab->export_csv();
    EXPECT_EQ(prompter.last().title, "Export Successful");
    EXPECT_EQ(prompter.last().text, "Exported 3 contacts to:\n" + out);
    const GlobalContactDatabase back = GlobalContactCSVParser::parse_csv(out);
    ASSERT_EQ(back.size(), 3);
    // Compares the contacts themselves, not the pointers, so the fields have to survive the trip
    // through the file.
    EXPECT_EQ(*back[2], *tab->get_database()->at(2));

    // The folder does not exist, so the file cannot be created. Only the first line of the message
    // is checked, as the reason after it can differ.
    prompter.answer_file(dir.filePath("no/such/dir/out.csv"));
    tab->export_csv();
    EXPECT_EQ(prompter.last().kind, PromptKind::CRITICAL);
    EXPECT_EQ(prompter.last().title, "Export Error");
    EXPECT_TRUE(prompter.last().text.startsWith("Failed to export CSV:\n"));
}

TEST_F(AddressBookTab, ClearAskesThenEmptiesEverything) {
    import(write_csv("book.csv", rows(3)));
    search("C1000001");
    // Created after the import, so the count of 1 below belongs to the clear alone.
    QSignalSpy modified(tab.get(), &AddressBookWidget::modified);

    prompter.answer_button(QMessageBox::No);
    tab->clear_all();
    EXPECT_EQ(prompter.last().title, "Clear Address Book");
    EXPECT_EQ(prompter.last().text, "Delete all 3 contacts?");
    EXPECT_EQ(tab->get_database()->size(), 3);

    // Keeps a reference to the book across the clear. The tab must switch to a new, empty book,
    // because others holding the old one would otherwise lose their contacts.
    const DatabasePtr old = tab->get_database();
    prompter.answer_button(QMessageBox::Yes);
    tab->clear_all();
    EXPECT_EQ(modified.count(), 1);
    EXPECT_EQ(tab->get_database()->size(), 0);
    EXPECT_EQ(old->size(), 3) << "the old book is dropped, not changed";
    EXPECT_EQ(ui<QLineEdit>(*tab, "search_edit")->text(), "");
    // Emptying the search field must not leave the pause timer running, or a search would start
    // after the clear.
    EXPECT_FALSE(ui<QTimer>(*tab, "search_timer")->isActive());
    EXPECT_EQ(tab->stats_text(), "Contacts: 0");
    EXPECT_FALSE(ui<QPushButton>(*tab, "export_button")->isEnabled());
    EXPECT_FALSE(ui<QPushButton>(*tab, "clear_button")->isEnabled());
}

// A book of one contact is counted in the singular in every text that counts it.
TEST_F(AddressBookTab, OneContactIsSaidInTheSingular) {
    import(write_csv("one.csv", rows(1)));
    // The texts are collected and compared in one go, so a failure shows all of them together. The
    // import message has to be taken now, before later prompts replace it as the last one.
    QStringList texts{prompter.last().text};
    search("C1000000");
    texts << tab->stats_text();
    search("nobody");
    texts << tab->stats_text();
    const QString out = dir.filePath("out.csv");
    prompter.answer_file(out);
    tab->export_csv();
    texts << prompter.last().text;
    // No is enough here: the question is recorded either way.
    prompter.answer_button(QMessageBox::No);
    tab->clear_all();
    texts << prompter.last().text;
    EXPECT_EQ(texts, QStringList({"Successfully imported 1 contact!", "Showing the only match (out of 1 total contact)",
                                  "No matches (out of 1 total contact)", "Exported 1 contact to:\n" + out,
                                  "Delete the only contact?"}));
}

TEST_F(AddressBookTab, SetDatabaseReplacesSilently) {
    // Leaves text in the search field, so that there is something for set_database() to clear.
    search("x");
    auto book = std::make_shared<GlobalContactDatabase>();
    book->add_contact(GlobalContact::make(42, "AB1C", "Zoe"));
    QSignalSpy modified(tab.get(), &AddressBookWidget::modified);
    tab->set_database(book);
    EXPECT_EQ(tab->get_database(), book);
    EXPECT_EQ(ui<QLineEdit>(*tab, "search_edit")->text(), "");
    EXPECT_EQ(tab->stats_text(), "Contacts: 1");
    EXPECT_EQ(cell(0, 1), "AB1C");
    // Setting a book from code is not an edit by the user, so the signal stays silent.
    EXPECT_EQ(modified.count(), 0);
}

TEST_F(AddressBookTab, WriteToRadioWithAnEmptyBookAsksFirst) {
    QString heading;
    // Queues the answer for one dialog, so it is called before each write that should open one.
    // The answer notes the heading and rejects the dialog, which ends the test before any upload.
    auto capture_dialog = [&] {
        prompter.answer_dialog([&heading](QDialog& dialog) {
            auto* d = qobject_cast<RadioAddressBookDialog*>(&dialog);
            EXPECT_NE(d, nullptr);
            // EXPECT does not stop the function, so the pointer is tested again before use.
            if (d) heading = d->heading_label->text();
            return int(QDialog::Rejected);
        });
    };
    prompter.answer_button(QMessageBox::No);
    tab->write_to_radio();
    EXPECT_EQ(prompter.last().title, "Clear Radio Address Book");
    EXPECT_EQ(prompter.last().text, "No contacts loaded. Do you want to clear the address book on the radio?");
    EXPECT_TRUE(prompter.of_kind(PromptKind::DIALOG).isEmpty()) << "no dialog after No";

    // Two answers for two prompts in a row: Yes to the question, then the dialog.
    prompter.answer_button(QMessageBox::Yes);
    capture_dialog();
    tab->write_to_radio();
    EXPECT_EQ(heading, "Upload 0 contacts to radio");

    import(write_csv("book.csv", rows(3)));
    prompter.clear();
    capture_dialog();
    tab->write_to_radio();
    ASSERT_EQ(prompter.records.size(), 1) << "no question with a book, only the dialog";
    EXPECT_EQ(prompter.last().kind, PromptKind::DIALOG);
    EXPECT_EQ(heading, "Upload 3 contacts to radio");
    EXPECT_TRUE(prompter.problems.isEmpty()) << prompter.problems.join("; ").toStdString();
}

// The book is not saved with the codeplug: its changes leave the title alone.
TEST_F(AddressBookTab, WindowHostsTheTabAndItsChangesLeaveTheTitle) {
    // The window creates its own tab, and that one is tested here, not the fixture's.
    MainWindow window;
    auto* book_tab = dynamic_cast<AddressBookWidget*>(window.addressbook_widget);
    ASSERT_NE(book_tab, nullptr);
    EXPECT_FALSE(window.windowTitle().endsWith(" *"));
    // Emits the signal by hand, which reaches whatever the window connected to it without running
    // an import.
    emit book_tab->modified();
    EXPECT_FALSE(window.windowTitle().endsWith(" *"));
    EXPECT_FALSE(window.is_modified());
}
