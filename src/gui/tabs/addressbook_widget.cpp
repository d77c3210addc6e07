/*
 * Shows a book of global DMR contacts in a paged, sortable, searchable table and fills it from a
 * CSV file, a downloaded user list or the cached copy of that list. Parsing, searching and
 * downloading run in worker threads that report back through signals, and finished books pass
 * through _finish_import to _replace_book. The table model holds a bare pointer into the book or
 * the search result, so refresh_table must follow whenever either is swapped. Anything that
 * reorders or replaces the book must first wait for the search thread, which may still be reading
 * it.
 */
#include "gui/tabs/addressbook_widget.h"
#include "gui/userlist_download.h"
#include "kv8m_transfer/transfer_clock.h"

#include "gui/prompts.h"
#include "gui/tab_helpers.h"
#include "gui/dialogs/radio_addressbook_dialog.h"
#include "kv8m_codeplug/addressbook_text.h"
#include "kv8m_codeplug/count_text.h"
#include "kv8m_codeplug/global_contacts.h"
#include "kv8m_uart/kv8m_uart.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QFile>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace kv8m {

using abook::thousands;

namespace {

const char* const CSV_FILTER = "CSV Files (*.csv);;All Files (*)";

void set_bold(QWidget* w) {
    QFont f = w->font();
    f.setBold(true);
    w->setFont(f);
}

// Call this before start(). The workers are created without a parent, so this connection is what
// frees them, once the thread has ended and the event loop gets to the deferred delete.
template <class Worker>
void delete_when_done(Worker* worker) {
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
}

}  // namespace

// ---- table model ----------------------------------------------------------------------

ContactTableModel::ContactTableModel(QObject* parent)
    : QAbstractTableModel(parent), _headers{"DMR ID", "Callsign", "Name", "City", "State", "Country", "Remarks"} {}

// The model keeps the pointer and does not own the list, so the caller must call this again before
// the old list's end is noticed by the view. A null list gives an empty table and a negative count
// is taken as 0. Only the first rows are exposed; load_more adds the rest.
void ContactTableModel::set_contacts(ContactList* contacts, int initial_count) {
    beginResetModel();
    _contacts = contacts;
    const qsizetype n = _contacts ? qsizetype(_contacts->size()) : 0;
    _displayed_count = int(std::min<qsizetype>(n, std::max(0, initial_count)));
    endResetModel();
}

// Rows are appended with an insert rather than a reset, so the view keeps its selection and scroll
// position. With 2,500 contacts, 1,000 displayed and a count of 1,000, 1,500 remain, so rows 1000
// to 1999 are announced and 500 are left for the next call. Returns false when nothing was added.
bool ContactTableModel::load_more(int count) {
    const qsizetype remaining = total_contacts() - _displayed_count;
    const int add = int(std::min<qsizetype>(remaining, std::max(0, count)));
    if (add <= 0) return false;
    beginInsertRows(QModelIndex(), _displayed_count, _displayed_count + add - 1);
    _displayed_count += add;
    endInsertRows();
    return true;
}

bool ContactTableModel::has_more() const { return _displayed_count < total_contacts(); }

qsizetype ContactTableModel::total_contacts() const { return _contacts ? qsizetype(_contacts->size()) : 0; }

// Bounded by the displayed rows, not by the size of the list. It also covers a null list: the
// displayed count is then 0, so every row is turned away before the pointer is used.
const GlobalContact* ContactTableModel::contact_at(int row) const {
    if (row < 0 || row >= _displayed_count) return nullptr;
    return (*_contacts)[size_t(row)];
}

// A valid parent gets no rows because the table is flat; Qt's item views ask this of cells as
// well.
int ContactTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : _displayed_count; }

// The 7 has to agree with the header texts and with the column check in sort().
int ContactTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 7; }

QVariant ContactTableModel::data(const QModelIndex& index, int role) const {
    const GlobalContact* c = index.isValid() ? contact_at(index.row()) : nullptr;
    if (!c) return {};
    if (role == Qt::DisplayRole) {
        if (index.column() == 0) return QString::number(c->dmr_id());
        // Column 0 is the ID, so the text fields start one column later: column 2 asks for the
        // field with value 1. The order of GlobalContact::Field must therefore follow the order of
        // the headers.
        return c->text(GlobalContact::Field(index.column() - 1));
    }
    // The ID as a number, for callers that would otherwise have to parse the displayed text.
    if (role == Qt::UserRole && index.column() == 0) return qint64(c->dmr_id());
    return {};
}

QVariant ContactTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < _headers.size())
        return _headers[section];
    return {};
}

// Sorts the list it was given in place: without a search that is the book's own contact list, with
// one it is only the matches. All the contacts are sorted, including those not yet paged in, so
// the first page shows the true first entries. Column -1, which means no sort, is turned away
// here.
void ContactTableModel::sort(int column, Qt::SortOrder order) {
    if (!_contacts || _contacts->empty() || column < 0 || column >= 7) return;
    // The search thread may be reading the same list, so the tab's hook lets it finish before any
    // element moves.
    if (_before_reorder) _before_reorder();
    beginResetModel();
    ContactList& list = *_contacts;
    const bool ascending = order == Qt::AscendingOrder;
    if (column == 0) {
        std::stable_sort(list.begin(), list.end(), [ascending](const GlobalContact* a, const GlobalContact* b) {
            // Descending order swaps the operands instead of negating the result. Negation would
            // make equal IDs compare as less than each other, which std::stable_sort does not
            // allow, and equal entries keep their earlier order this way.
            return ascending ? a->dmr_id() < b->dmr_id() : b->dmr_id() < a->dmr_id();
        });
    } else {
        // Each key is made once, not at every comparison.
        const auto field = GlobalContact::Field(column - 1);
        std::vector<std::pair<QString, const GlobalContact*>> keyed;
        keyed.reserve(list.size());
        // Lower-cased keys make the order ignore case, so "anna" and "Anna" count as equal and
        // stay in the order they had.
        for (const GlobalContact* c : list) keyed.emplace_back(c->text(field).toLower(), c);
        std::stable_sort(keyed.begin(), keyed.end(), [ascending](const auto& a, const auto& b) {
            return ascending ? a.first < b.first : b.first < a.first;
        });
        for (size_t i = 0; i < list.size(); ++i) list[i] = keyed[i].second;
    }
    endResetModel();
}

// ---- workers --------------------------------------------------------------------------

ImportWorker::ImportWorker(const QString& filename_, qint64 max_contacts_, QObject* parent)
    : QThread(parent), filename(filename_), max_contacts(max_contacts_) {}

void ImportWorker::run() { execute(); }

// Counts line ends in 1 MiB pieces without parsing, just to give the progress bar a total. Returns
// -1 if the file cannot be opened or read. A quoted field with a line break in it counts as more
// than one line, so the result is an estimate of the rows.
qint64 ImportWorker::count_lines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return -1;
    qint64 lines = 0;
    // Starting with a line end makes an empty file count as 0 lines, because the check after the
    // loop then adds nothing.
    char last = '\n';
    std::vector<char> chunk(size_t(1) << 20);
    for (;;) {
        const qint64 n = file.read(chunk.data(), qint64(chunk.size()));
        if (n <= 0) break;
        lines += std::count(chunk.data(), chunk.data() + n, '\n');
        last = chunk[size_t(n) - 1];
    }
    // The loop ends both at the end of the file and on a read error; only the error state tells
    // them apart.
    if (file.error() != QFileDevice::NoError) return -1;
    if (last != '\n') ++lines;  // a last line without its line end
    return lines;
}

// Reports its outcome through import_complete, with a null book for failure or for a file without
// valid contacts. Exceptions are turned into a message here because one that left run() would end
// the program.
void ImportWorker::execute() {
    try {
        emit progress_update(QStringLiteral("Counting rows..."));
        const qint64 lines = count_lines(filename);
        // One line is taken off for the header. "h\na\nb" without a final line end has two line
        // ends, counts as 3 lines and gives 2 rows. An empty file (0) and an unreadable one (-1)
        // both end at 0.
        estimated_total = std::max<qint64>(0, lines - 1);
        emit progress_update(QStringLiteral("Parsing CSV rows..."));

        GlobalContactCSVParser::ProgressCallback progress;
        // Without an estimate the callback stays empty and there is no percentage to show; the
        // status texts still go out.
        if (estimated_total > 0) {
            progress = [this](qint64 count, qint64 estimate) {
                emit progress_numeric(int(count), int(estimate));
                // Past the estimate the text would read like "120 / ~100", so only the numeric
                // signal goes on.
                if (count <= estimate)
                    emit progress_update(
                        QStringLiteral("Importing contacts... (%1 / ~%2)").arg(thousands(count), thousands(estimate)));
            };
        }
        auto status = [this](const QString& text) { emit progress_update(text); };
        CsvImportReport report;
        auto book = std::make_shared<GlobalContactDatabase>(
            GlobalContactCSVParser::parse_csv(filename, max_contacts, progress, estimated_total, status, &report));
        // What the import left out or could not make sense of comes after the result.
        QString notes;
        const QString warning = report.header_warning();
        if (!warning.isEmpty())
            notes += QStringLiteral("\n\n") + QString(warning).remove(QRegularExpression("^Warning: "));
        if (report.not_loaded > 0)
            notes += (report.not_loaded == 1
                          ? QStringLiteral("\n\n1 more row was not loaded: ")
                          : QStringLiteral("\n\n%1 more rows were not loaded: ").arg(thousands(report.not_loaded))) +
                     QStringLiteral("an address book holds at most %1 contacts.").arg(thousands(max_contacts));
        if (book->empty()) {
            emit import_complete(nullptr, QStringLiteral("No valid contacts found in CSV file.") + notes);
            return;
        }
        // The size is read before the book is moved into the signal, after which this pointer is
        // empty.
        const qsizetype n = book->size();
        emit import_complete(
            std::move(book),
            QStringLiteral("Successfully imported %1!").arg(count_text_thousands(n, QStringLiteral("contact"))) +
                notes);
    } catch (const std::exception& e) {
        emit import_complete(nullptr, QStringLiteral("Import failed: %1").arg(error_text(e)));
    }
}

SearchWorker::SearchWorker(DatabasePtr database_, const QString& term, QObject* parent)
    : QThread(parent), database(std::move(database_)), search_term(term.toLower()) {}

void SearchWorker::run() { execute(); }

// Cancelling does not interrupt a search that is under way; it only keeps one from starting or its
// result from being sent. In prepare_only mode the flag is not looked at and no signal is sent, so
// whoever waits for that worker waits until the index is built.
void SearchWorker::execute() {
    if (prepare_only) {
        database->prepare_search();
        return;
    }
    if (_cancelled) return;
    ContactList results = database->search(search_term);
    if (!_cancelled) emit search_complete(results);
}

// ---- the tab --------------------------------------------------------------------------

AddressBookWidget::AddressBookWidget(QWidget* parent)
    : EditorTab(parent), database(std::make_shared<GlobalContactDatabase>()) {
    // Both types travel in signals from a worker thread to the GUI thread. Such queued delivery
    // copies the arguments, which Qt can only do for registered types.
    qRegisterMetaType<kv8m::DatabasePtr>();
    qRegisterMetaType<kv8m::ContactList>();

    auto* layout = new QVBoxLayout(this);
    title_label = new QLabel("Address Book - Global DMR Contacts", this);
    title_label->setObjectName("title_label");
    set_bold(title_label);
    layout->addWidget(title_label);
    info_label =
        new QLabel("Import DMR user databases (CSV) for caller ID lookup. The address book can be written directly to "
                   "the radio.",
                   this);
    info_label->setObjectName("info_label");
    info_label->setWordWrap(true);
    layout->addWidget(info_label);

    auto* search_row = new QHBoxLayout;
    search_row->addWidget(new QLabel("Search:", this));
    search_edit = new QLineEdit(this);
    search_edit->setObjectName("search_edit");
    search_edit->setPlaceholderText("Search by DMR ID, callsign, or name...");
    search_row->addWidget(search_edit, 1);
    layout->addLayout(search_row);

    age_label = new QLabel(this);
    age_label->setObjectName("userlist_age_label");
    age_label->setWordWrap(true);
    layout->addWidget(age_label);

    stats_label = new QLabel("Contacts: 0", this);
    stats_label->setObjectName("stats_label");
    layout->addWidget(stats_label);

    table_model = new ContactTableModel(this);
    // Waits without cancelling, so a search that is running when the user sorts still delivers its
    // matches afterwards.
    table_model->set_before_reorder([this] { _wait_for_search(false); });
    table_view = new QTableView(this);
    table_view->setObjectName("table_view");
    table_view->setModel(table_model);
    table_view->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Sized by the rows in sight, not by all the rows loaded (1,000 and more):
    // measuring every cell would make each new list, search result or page slow.
    table_view->horizontalHeader()->setResizeContentsPrecision(0);
    table_view->horizontalHeader()->setStretchLastSection(true);
    table_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    setup_table_rows(table_view);
    // No sort until the user clicks a header.
    table_view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    table_view->setSortingEnabled(true);
    layout->addWidget(table_view, 1);

    auto* buttons = new QHBoxLayout;
    import_button = new QPushButton("Import CSV...", this);
    import_button->setObjectName("import_button");
    download_button = new QPushButton("Download...", this);
    download_button->setObjectName("download_button");
    download_button->setToolTip("Download the current DMR user list from the address set in the Options");
    export_button = new QPushButton("Export CSV...", this);
    export_button->setObjectName("export_button");
    export_button->setEnabled(false);
    clear_button = new QPushButton("Clear All", this);
    clear_button->setObjectName("clear_button");
    clear_button->setEnabled(false);
    load_more_button = new QPushButton("Load More Results...", this);
    load_more_button->setObjectName("load_more_button");
    load_more_button->setVisible(false);
    load_more_button->setEnabled(false);
    write_button = new QPushButton("Write to Radio...", this);
    write_button->setObjectName("write_button");
    set_bold(write_button);
    buttons->addWidget(import_button);
    buttons->addWidget(download_button);
    buttons->addWidget(export_button);
    buttons->addWidget(clear_button);
    buttons->addWidget(load_more_button);
    buttons->addStretch();
    buttons->addWidget(write_button);
    layout->addLayout(buttons);

    connect(import_button, &QPushButton::clicked, this, &AddressBookWidget::import_csv);
    connect(download_button, &QPushButton::clicked, this, &AddressBookWidget::download_user_list);
    connect(export_button, &QPushButton::clicked, this, &AddressBookWidget::export_csv);
    connect(clear_button, &QPushButton::clicked, this, &AddressBookWidget::clear_all);
    connect(load_more_button, &QPushButton::clicked, this, &AddressBookWidget::load_more);
    connect(write_button, &QPushButton::clicked, this, &AddressBookWidget::write_to_radio);

    search_timer = new QTimer(this);
    search_timer->setObjectName("search_timer");
    search_timer->setSingleShot(true);
    // The single-shot timer is restarted by each change of the text, so a search begins only after
    // typing has paused for this long.
    search_timer->setInterval(SEARCH_DELAY_MS);
    connect(search_timer, &QTimer::timeout, this, &AddressBookWidget::start_search);
    connect(search_edit, &QLineEdit::textChanged, this, &AddressBookWidget::_on_search_text_changed);

    refresh_table();
    _update_age_line();
    // Put off to the first turn of the event loop, so the constructor finishes before the import
    // begins.
    if (load_user_list_at_start()) QTimer::singleShot(0, this, &AddressBookWidget::load_cached_user_list);
}

// Signals are disconnected before the waits so that nothing a thread still emits is sent to a
// widget on its way out. The download is told to cancel, but an import has no such call here, so
// closing during one lasts until the parse ends.
AddressBookWidget::~AddressBookWidget() {
    if (download_worker) {
        download_worker->cancel();
        disconnect(download_worker, nullptr, this, nullptr);
        download_worker->wait();
    }
    // Neither thread may outlive what it reports to unwaited; the search may also
    // be building the book's index.
    _wait_for_search(true);
    if (import_worker) {
        disconnect(import_worker, nullptr, this, nullptr);
        import_worker->wait();
    }
}

// Blocks the GUI thread without running its event loop. A result emitted meanwhile stays queued
// and reaches _on_search_complete later, where it is dropped if the worker was cancelled or is no
// longer the current one. The worker may also be the index builder from _prepare_search.
void AddressBookWidget::_wait_for_search(bool cancel) {
    if (!search_worker) return;
    if (cancel) search_worker->cancel();
    search_worker->wait();
}

// The one place where the book changes. The search must have stopped first, and the steps up to
// refresh_table must not return to the event loop, because until then the model still points at
// the old list or the old matches.
void AddressBookWidget::_replace_book(DatabasePtr book) {
    _wait_for_search(true);
    search_worker = nullptr;  // a late result belongs to the old book
    // A null book stands for an empty one, so the rest of the tab can use the database without a
    // null check.
    database = book ? std::move(book) : std::make_shared<GlobalContactDatabase>();
    filtered_contacts.reset();
    search_timer->stop();
    {
        // With its signals blocked, clearing the field does not restart the search timer for a
        // book that is already being shown in full.
        const QSignalBlocker block(search_edit);
        search_edit->clear();
    }
    refresh_table();
    // A sort chosen for the previous book says nothing about this one.
    _show_sort_indicator(-1, Qt::AscendingOrder);
}

void AddressBookWidget::_show_sort_indicator(int column, Qt::SortOrder order) {
    // Only the indicator: with the header's signals blocked the view does not sort.
    QHeaderView* header = table_view->horizontalHeader();
    const QSignalBlocker blocker(header);
    header->setSortIndicator(column, order);
    // The blocked signals also keep the header from being told to repaint through them, so it is
    // asked for directly.
    header->viewport()->update();
}

void AddressBookWidget::set_database(DatabasePtr book) { _replace_book(std::move(book)); }

void AddressBookWidget::set_search_text(const QString& text) { search_edit->setText(text); }

QString AddressBookWidget::stats_text() const { return stats_label->text(); }

// The button is part of the test because it stays disabled after the worker has ended, until
// _finish_import runs. It is disabled during a download too, so this is also true then.
bool AddressBookWidget::import_running() const { return import_worker || !import_button->isEnabled(); }

void AddressBookWidget::wait_for_import() {
    if (import_worker) import_worker->wait();
}

void AddressBookWidget::wait_for_search() { _wait_for_search(false); }

// Builds the whole search index in the background, right after an import, so that
// no keystroke waits for it; a search started meanwhile waits for it to end.
void AddressBookWidget::_prepare_search() {
    if (database->empty()) return;
    auto* worker = new SearchWorker(database, QString());
    worker->prepare_only = true;
    // Stored as the current search worker, so every wait for a search also covers the building of
    // the index. No result slot is connected because this worker sends none.
    search_worker = worker;
    delete_when_done(worker);
    worker->start();
}

// ---- import ---------------------------------------------------------------------------

void AddressBookWidget::import_csv() {
    const QString path = prompts().open_file_name(this, "Import DMR User Database", QString(), CSV_FILTER);
    if (path.isEmpty()) return;
    _start_import(path);
}

// Both buttons stay disabled until _finish_import enables them again. The note is added to the
// success message, and quiet, used for the start-up load, leaves out the progress dialog and the
// message boxes. Note and quiet are kept in members because the result arrives later, through a
// signal.
void AddressBookWidget::_start_import(const QString& path, const QString& note, bool quiet) {
    import_button->setEnabled(false);
    download_button->setEnabled(false);
    _import_note = note;
    _import_quiet = quiet;
    auto* worker = new ImportWorker(path, MAX_IMPORT_CONTACTS);
    import_worker = worker;
    connect(worker, &ImportWorker::import_complete, this, &AddressBookWidget::_on_import_complete);
    delete_when_done(worker);
    if (quiet) {
        worker->start();
        return;
    }
    auto* dialog = new QProgressDialog("Starting import...", QString(), 0, 100, this);
    dialog->setObjectName("import_progress");
    dialog->setWindowTitle("Importing Contacts");
    dialog->setWindowModality(Qt::WindowModal);
    // The import cannot be cancelled, so the dialog offers no button for it.
    dialog->setCancelButton(nullptr);
    dialog->setAutoClose(false);  // the sort comes after the bar is full
    dialog->setAutoReset(false);
    dialog->setMinimumDuration(0);
    dialog->setValue(0);
    dialog->show();
    import_progress = dialog;
    // Lets the dialog be painted before the worker starts to send its reports.
    QCoreApplication::processEvents();
    // The worker reports every 100 entries; the dialog is only redrawn when what
    // it shows changes, and the running count at most every 50 ms, so that the
    // window keeps up with a fast import instead of falling behind it.
    auto shown = std::make_shared<QElapsedTimer>();
    connect(worker, &ImportWorker::progress_update, this, [this, shown](const QString& text) {
        if (!import_progress || import_progress->labelText() == text) return;
        const bool running_count = text.startsWith(QLatin1String("Importing contacts"));
        // Only the running count is held back, so a change of stage is shown at once. Counts
        // arriving 0, 20, 40 and 60 ms after the last drawing leave just the 60 ms one shown.
        if (running_count && shown->isValid() && shown->elapsed() < 50) return;
        shown->start();
        import_progress->setLabelText(text);
    });
    connect(worker, &ImportWorker::progress_numeric, this, [this](int current, int total) {
        if (!import_progress || total <= 0) return;
        // Worked out in double because current * 100 would overflow an int above 21,474,836. 4,567
        // of 9,000 gives 50.7, shown as 50, and a count beyond the estimate stops at 100.
        const int percent = std::min(100, int(double(current) / total * 100));
        if (percent != import_progress->value()) import_progress->setValue(percent);
    });
    worker->start();
}

// The signal comes from inside run(), so the thread may still be winding up; the wait gives it up
// to 2 seconds. The lambda holds its own reference to the book, which keeps it alive during the
// delay.
void AddressBookWidget::_on_import_complete(DatabasePtr book, const QString& message) {
    if (import_worker) import_worker->wait(2000);
    if (import_progress) {
        import_progress->close();
        import_progress->deleteLater();
        import_progress = nullptr;
    }
    QTimer::singleShot(import_finish_delay_ms, this, [this, book, message] { _finish_import(book, message); });
}

// The common end of a file import, a cached list and a fresh download. On failure, or when the
// user declines a large import, it returns before _replace_book and the present book stays as it
// is. A quiet load does not emit modified(), since the user changed nothing.
void AddressBookWidget::_finish_import(const DatabasePtr& book, const QString& message) {
    import_button->setEnabled(true);
    download_button->setEnabled(true);
    // Read and reset in one step, before any return, so that neither value carries over into the
    // next import.
    const bool quiet = std::exchange(_import_quiet, false);
    const QString note = std::exchange(_import_note, QString());
    if (quiet) {
        // The start-up load: no box; a list that cannot be read says so in the age line.
        if (!book) {
            age_label->setText(QStringLiteral("The cached user list could not be loaded: %1").arg(message));
            return;
        }
        _replace_book(book);
        // Has to come after _replace_book, which clears the sort indicator.
        _show_sort_indicator(0, Qt::AscendingOrder);
        _prepare_search();
        return;
    }
    if (!book) {
        prompts().warning(this, "Import Failed", message);
        return;
    }
    // A book of exactly LARGE_IMPORT contacts is taken without asking.
    if (book->size() > LARGE_IMPORT) {
        const auto answer = prompts().question(
            this, "Large Database",
            QStringLiteral("Import %1 contacts? This will replace current address book.").arg(thousands(book->size())),
            QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes) return;
    }
    // The table shows the new book before the box lets the event loop paint it. The
    // import leaves the book in ascending DMR ID order: the header says so.
    _replace_book(book);
    _show_sort_indicator(0, Qt::AscendingOrder);
    _prepare_search();
    prompts().information(this, "Import Successful", message + note);
    emit modified();
}

// ---- the user list download -----------------------------------------------------------

bool AddressBookWidget::download_running() const { return _downloading; }

void AddressBookWidget::wait_for_download() {
    if (download_worker) download_worker->wait();
}

QString AddressBookWidget::age_text() const { return age_label->text(); }

void AddressBookWidget::_update_age_line() {
    const QString text = user_list_age_text(user_list_cache(user_list_folder()));
    age_label->setText(text.isEmpty() ? QStringLiteral("No user list downloaded yet") : text);
}

void AddressBookWidget::load_cached_user_list() {
    const ListCache cache = user_list_cache(user_list_folder());
    // The user may have started an import or a download before this queued call runs; the start-up
    // load then gives way.
    if (!cache.has_data() || import_running() || _downloading) return;
    _start_import(cache.data_path(), QString(), true);
}

// Starts the download and its dialog and returns at once; _on_download_finished takes over when
// the worker is done. The worker both fetches and parses, so the one dialog goes through two
// stages, first bytes and then contacts.
void AddressBookWidget::download_user_list() {
    if (import_running() || _downloading) return;
    const QUrl url(user_list_url());
    _downloading = true;
    import_button->setEnabled(false);
    download_button->setEnabled(false);

    auto* dialog =
        new QProgressDialog(QStringLiteral("Connecting to %1...").arg(url.toDisplayString()), "Cancel", 0, 100, this);
    dialog->setObjectName("download_progress");
    dialog->setWindowTitle("Downloading User List");
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setMinimumDuration(0);
    dialog->setMinimumWidth(420);
    dialog->setValue(0);
    dialog->show();
    download_progress = dialog;

    UserListRequest request;
    request.url = url;
    request.cache_folder = user_list_folder();
    request.min_entries = user_list_min_entries();
    request.max_contacts = MAX_IMPORT_CONTACTS;
    auto* worker = new UserListDownloadWorker(request);
    download_worker = worker;
    // The canceled signal is emitted in the GUI thread, and the direct connection calls cancel()
    // right there while run() goes on in its own thread. The worker is also the context object, so
    // the connection disappears with it and the dialog cannot call a deleted worker.
    connect(
        dialog, &QProgressDialog::canceled, worker, [worker] { worker->cancel(); }, Qt::DirectConnection);
    // Redrawn at most every 50 ms (the worker reports every block it gets): a count
    // that comes within the pause is drawn when it ends, so the dialog never stays
    // behind the last count (a server that stalls shows where it stalled).
    struct Shown {
        TransferClock clock;
        QElapsedTimer drawn;
        qint64 received = 0, total = 0;
        bool pending = false;
    };
    // Shared by the progress slot and the delayed drawing, which both outlive this function.
    auto shown = std::make_shared<Shown>();
    const QString from = url.host();
    auto draw = [this, shown, from] {
        shown->pending = false;
        // The timer may fire after the download has ended and its dialog has gone.
        if (!download_progress || !_downloading) return;
        shown->drawn.start();
        const QString counted = shown->total > 0 ? transfer_bytes_text(shown->clock)
                                                 : QStringLiteral("%1 bytes").arg(thousands(shown->received));
        download_progress->setLabelText(QStringLiteral("Downloading the user list from %1\n%2").arg(from, counted));
        // 3,000,000 of 12,000,000 bytes gives 25. Without a known total the bar stays where it is
        // and the text shows the bytes alone.
        if (shown->total > 0) download_progress->setValue(int(shown->received * 100 / shown->total));
    };
    connect(worker, &UserListDownloadWorker::download_progress, this,
            [this, shown, draw](qint64 received, qint64 total) {
                shown->received = received;
                shown->total = std::max<qint64>(total, 0);
                shown->clock.update(received, shown->total);
                // While a drawing is due, new counts only update the shared values, and the
                // drawing uses the latest of them.
                if (shown->pending) return;
                shown->pending = true;
                const qint64 since = shown->drawn.isValid() ? shown->drawn.elapsed() : 50;
                // A report 20 ms after the last drawing is drawn 30 ms later. The first one finds
                // no earlier drawing, counts as 50 ms old and is drawn without delay.
                QTimer::singleShot(int(std::max<qint64>(0, 50 - since)), this, draw);
            });
    auto imported = std::make_shared<QElapsedTimer>();
    connect(worker, &UserListDownloadWorker::import_progress, this, [this, imported](qint64 count, qint64 estimate) {
        if (!download_progress) return;
        if (imported->isValid() && imported->elapsed() < 50) return;
        imported->start();
        // The import cannot be stopped halfway: the cached list is already checked.
        download_progress->setCancelButton(nullptr);
        download_progress->setLabelText(
            QStringLiteral("Importing contacts... (%1 / ~%2)").arg(thousands(count), thousands(estimate)));
        if (estimate > 0) download_progress->setValue(std::min<int>(100, int(count * 100 / estimate)));
    });
    connect(worker, &UserListDownloadWorker::download_finished, this,
            [this](int kind, std::shared_ptr<GlobalContactDatabase> book, const QString& message, const QString& path) {
                _on_download_finished(kind, book, message, path);
            });
    delete_when_done(worker);
    worker->start();
}

// Every outcome has to lead to the buttons being enabled again: a cancelled or refused download
// does it here, the other two leave it to _finish_import.
void AddressBookWidget::_on_download_finished(int kind, const DatabasePtr& book, const QString& message,
                                              const QString& path) {
    if (download_worker) download_worker->wait(2000);
    if (download_progress) {
        download_progress->close();
        download_progress->deleteLater();
        download_progress = nullptr;
    }
    _downloading = false;
    // Comes before the switch, because a cancelled download then puts its own message in the same
    // label.
    _update_age_line();
    using Kind = UserListOutcome::Kind;
    switch (Kind(kind)) {
        case Kind::DOWNLOADED:
            // Waits for the same delay as a file import, so that the closed dialog is gone before
            // a message box can open. The worker has already parsed the list, so no second import
            // is needed.
            QTimer::singleShot(import_finish_delay_ms, this, [this, book, message] {
                _finish_import(book, QStringLiteral("Successfully imported %1 contacts!").arg(thousands(book->size())) +
                                         QStringLiteral("\n\n") + message + QLatin1Char('.'));
            });
            return;
        case Kind::UNCHANGED:
            // The cached file is the list: it is read as a file is.
            _start_import(path, QStringLiteral("\n\n") + message + QLatin1Char('.'));
            return;
        case Kind::CANCELLED:
            import_button->setEnabled(true);
            download_button->setEnabled(true);
            age_label->setText(message);
            return;
        case Kind::REFUSED:
            import_button->setEnabled(true);
            download_button->setEnabled(true);
            prompts().warning(this, "Download Failed", message);
            return;
    }
}

// ---- search ---------------------------------------------------------------------------

void AddressBookWidget::_on_search_text_changed() { search_timer->start(); }

// Stops the timer first, since a direct call would otherwise be followed by a second search when
// it runs out. An empty or blank term ends the search and shows the whole book again.
void AddressBookWidget::start_search() {
    search_timer->stop();
    const QString term = search_edit->text().trimmed();
    if (term.isEmpty()) {
        // A running search is dropped but still tracked: it may be reading the book.
        if (search_worker) search_worker->cancel();
        filtered_contacts.reset();
        refresh_table();
        return;
    }
    // The previous worker must have ended before the pointer is replaced, so there is at most one
    // search thread to wait for.
    _wait_for_search(true);
    stats_label->setText("Searching...");
    auto* worker = new SearchWorker(database, term);
    search_worker = worker;
    ++_searches_started;
    connect(worker, &SearchWorker::search_complete, this, &AddressBookWidget::_on_search_complete);
    delete_when_done(worker);
    worker->start();
}

// Results are queued, so one may arrive after its search was cancelled or followed by another.
// Comparing the sender with the current worker keeps old matches from replacing newer ones.
void AddressBookWidget::_on_search_complete(const ContactList& results) {
    auto* worker = qobject_cast<SearchWorker*>(sender());
    if (!worker || worker != search_worker || worker->is_cancelled()) return;
    filtered_contacts = results;
    refresh_table();
}

// ---- table ----------------------------------------------------------------------------

void AddressBookWidget::refresh_table() {
    ContactList* list = filtered_contacts ? &*filtered_contacts : &database->contacts();
    table_model->set_contacts(list, ContactTableModel::PAGE_SIZE);
    _update_stats();
    const bool has_book = !database->empty();
    export_button->setEnabled(has_book);
    clear_button->setEnabled(has_book);
    // Enabled even for an empty book, because writing that one clears the address book on the
    // radio.
    write_button->setEnabled(true);
}

// Takes its figures from the model, so the model has to be updated first. With 1,000 rows shown of
// 1,200 matches, the label gives both numbers and the size of the book, and the button offers the
// remaining 200. Without a search the label compares the rows shown with the whole book.
void AddressBookWidget::_update_stats() {
    const qsizetype total = database->size();
    const qsizetype shown = table_model->displayed_count();
    const qsizetype available = table_model->total_contacts();
    if (filtered_contacts) {
        const QString out_of = count_text_thousands(total, QStringLiteral("total contact"));
        if (shown < available)
            stats_label->setText(QStringLiteral("Showing %1 of %2 matches (out of %3)")
                                     .arg(thousands(shown), thousands(available), out_of));
        else if (available == 0)
            stats_label->setText(QStringLiteral("No matches (out of %1)").arg(out_of));
        else if (available == 1)
            stats_label->setText(QStringLiteral("Showing the only match (out of %1)").arg(out_of));
        else
            stats_label->setText(
                QStringLiteral("Showing all %1 matches (out of %2)").arg(thousands(available), out_of));
    } else if (shown < total) {
        stats_label->setText(QStringLiteral("Showing %1 of %2 contacts").arg(thousands(shown), thousands(total)));
    } else {
        stats_label->setText(QStringLiteral("Contacts: %1").arg(thousands(total)));
    }
    const qsizetype remaining = available - shown;
    if (remaining > 0) {
        load_more_button->setText(QStringLiteral("Load More (%1 remaining)...").arg(thousands(remaining)));
        load_more_button->setEnabled(true);
        load_more_button->setVisible(true);
    } else {
        load_more_button->setVisible(false);
    }
}

void AddressBookWidget::load_more() {
    if (table_model->load_more(ContactTableModel::PAGE_SIZE)) _update_stats();
}

// ---- export, clear, upload ------------------------------------------------------------

void AddressBookWidget::export_csv() {
    if (database->empty()) {
        prompts().warning(this, "Export", "No contacts to export.");
        return;
    }
    const QString path = prompts().save_file_name(this, "Export Address Book", "addressbook.csv", "CSV Files (*.csv)");
    if (path.isEmpty()) return;
    try {
        GlobalContactCSVParser::export_csv(*database, path);
    } catch (const std::exception& e) {
        prompts().critical(this, "Export Error", QStringLiteral("Failed to export CSV:\n%1").arg(error_text(e)));
        return;
    }
    prompts().information(this, "Export Successful",
                          QStringLiteral("Exported %1 to:\n%2")
                              .arg(count_text_thousands(database->size(), QStringLiteral("contact")), path));
}

// Asks with No as the default answer, then swaps in an empty book through _replace_book, which
// also ends any search and empties the search field.
void AddressBookWidget::clear_all() {
    const auto answer = prompts().question(
        this, "Clear Address Book",
        database->size() == 1 ? QStringLiteral("Delete the only contact?")
                              : QStringLiteral("Delete all %1 contacts?").arg(thousands(database->size())),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) return;
    _replace_book(nullptr);
    emit modified();
}

// An empty book is allowed, but only after the user agrees to clear the radio; it then goes
// through the same dialog as a full one. The radio ID is passed on only if a document with a
// codeplug and settings is open.
void AddressBookWidget::write_to_radio() {
    if (database->empty()) {
        const auto answer = prompts().question(
            this, "Clear Radio Address Book", "No contacts loaded. Do you want to clear the address book on the radio?",
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes) return;
    }
    RadioAddressBookDialog dialog(this, database);
    // The codeplug's own ID, for "closest to my DMR ID first".
    if (document() && document()->codeplug() && document()->codeplug()->settings)
        dialog.set_radio_id(document()->codeplug()->settings->radio_id);
    prompts().run(dialog);
}

}  // namespace kv8m
