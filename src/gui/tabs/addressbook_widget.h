#pragma once
// The Address Book tab: the DMR user address book, imported from CSV, shown page
// by page, searched as the user types, exported and uploaded to the radio.
//
// How the tab works:
// - The book is held by shared pointer and lives outside the codeplug; an import
//   or Clear replaces the pointer (the old book is never changed in place), so a
//   worker that still holds the old one keeps a valid book.
// - The table is a ContactTableModel over a list of entries: the book's own list,
//   or the last search result. It serves cells straight from the list and has only
//   the rows loaded so far (1,000 more per "Load More"), so a book of 500,000
//   entries costs no widget items.
// - Import and search run in worker threads that report through queued signals.
//   A search may build the book's index, so before anything changes the book (an
//   import, Clear, a sort of the book's list from the table) a running search is
//   waited for; a new search first cancels the running one and waits for it.
//   Results of a search that is no longer the current one are dropped.
// - Every box and file dialog goes through prompts().
#include "gui/tabs/editor_tabs.h"
#include "kv8m_codeplug/global_contact.h"

#include <QAbstractTableModel>
#include <QMetaType>
#include <QPointer>
#include <QStringList>
#include <QThread>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QProgressDialog;
class QPushButton;
class QTableView;
class QTimer;

namespace kv8m {

class GlobalContactDatabase;
class UserListDownloadWorker;
using DatabasePtr = std::shared_ptr<GlobalContactDatabase>;

// The table over a list of entries; the list is not copied and must outlive its use.
class ContactTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int PAGE_SIZE = 1000;

    explicit ContactTableModel(QObject* parent = nullptr);

    // Shows the first min(size, initial_count) entries of `contacts` (null: none).
    void set_contacts(ContactList* contacts, int initial_count = PAGE_SIZE);
    // Appends up to `count` rows; whether any were added.
    bool load_more(int count = PAGE_SIZE);
    bool has_more() const;
    qsizetype total_contacts() const;
    int displayed_count() const { return _displayed_count; }
    const ContactList* contacts() const { return _contacts; }
    const GlobalContact* contact_at(int row) const;

    // Runs before a sort reorders the list (the tab waits for a running search).
    void set_before_reorder(std::function<void()> hook) { _before_reorder = std::move(hook); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Stable sort of the list itself: column 0 by number, the others by lower-case text.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    ContactList* _contacts = nullptr;
    int _displayed_count = 0;
    QStringList _headers;
    std::function<void()> _before_reorder;
};

// Reads a CSV into a new book.
class ImportWorker : public QThread {
    Q_OBJECT
public:
    ImportWorker(const QString& filename, qint64 max_contacts, QObject* parent = nullptr);

    QString filename;
    qint64 max_contacts;
    qint64 estimated_total = 0;

    // The whole import, on the calling thread.
    void execute();
    // Lines of the file, or -1 when it cannot be read.
    static qint64 count_lines(const QString& path);

signals:
    void progress_update(const QString& text);
    void progress_numeric(int current, int total);
    // The new book, or null with the reason.
    void import_complete(kv8m::DatabasePtr book, const QString& message);

protected:
    void run() override;
};

// Searches the book; a cancelled search runs to its end but reports nothing.
class SearchWorker : public QThread {
    Q_OBJECT
public:
    SearchWorker(DatabasePtr database, const QString& search_term, QObject* parent = nullptr);

    DatabasePtr database;
    QString search_term;  // lower case
    // Builds the book's whole index and reports nothing (after an import).
    bool prepare_only = false;

    void cancel() { _cancelled = true; }
    bool is_cancelled() const { return _cancelled; }
    void execute();

signals:
    void search_complete(const kv8m::ContactList& results);

protected:
    void run() override;

private:
    std::atomic<bool> _cancelled{false};
};

class AddressBookWidget : public EditorTab {
    Q_OBJECT
public:
    static constexpr qint64 MAX_IMPORT_CONTACTS = 500000;
    static constexpr qsizetype LARGE_IMPORT = 10000;  // more asks before replacing the book
    static constexpr int SEARCH_DELAY_MS = 200;

    explicit AddressBookWidget(QWidget* parent = nullptr);
    ~AddressBookWidget() override;

    DatabasePtr get_database() const { return database; }
    // Replaces the book, clears the search and refreshes (no `modified`).
    void set_database(DatabasePtr book);

    // The table's model: the shown list, page by page.
    ContactTableModel* model() const { return table_model; }
    // The search box's text, set as if typed: the search starts after the pause.
    void set_search_text(const QString& text);
    // The line above the table: the count shown, "Searching..." while a search runs.
    QString stats_text() const;
    // Searches started since the tab was made (a blank search box starts none).
    int searches_started() const { return _searches_started; }
    // From "Import CSV" until the tab has handled the result and the worker is gone.
    bool import_running() const;
    // Wait until a running import or search has ended on its thread; its result
    // still comes through the event loop. A search is not cancelled.
    void wait_for_import();
    void wait_for_search();
    // The search the tab tracks (running, or ended and not yet deleted), or null.
    const SearchWorker* search_thread() const { return search_worker.data(); }

    // From "Download..." until the downloaded list is in the table (or refused).
    bool download_running() const;
    // Waits until a running download (without the import that may follow it) has
    // ended on its thread; its result still comes through the event loop.
    void wait_for_download();
    // The line about the cached user list: "User list from 2027-01-03, 302,114 entries".
    QString age_text() const;

    // Pause between the end of an import and its boxes, so the worker is gone first.
    int import_finish_delay_ms = 100;

public slots:
    void import_csv();
    // Fetches the user list from the address in the Options, then imports it as
    // import_csv does; a refused download keeps the book and the cached list.
    void download_user_list();
    // Imports the cached user list without asking (the start-up option).
    void load_cached_user_list();
    void export_csv();
    void clear_all();
    void write_to_radio();
    void load_more();
    void refresh_table();
    void start_search();

private slots:
    void _on_search_text_changed();
    void _on_import_complete(kv8m::DatabasePtr book, const QString& message);
    void _on_search_complete(const kv8m::ContactList& results);

private:
    // The import of a CSV file: `note` follows the success text; a quiet import
    // (the start-up load) shows no progress, question or box.
    void _start_import(const QString& path, const QString& note = QString(), bool quiet = false);
    void _on_download_finished(int kind, const DatabasePtr& book, const QString& message, const QString& path);
    void _update_age_line();
    void _finish_import(const DatabasePtr& book, const QString& message);
    // Waits for a running search to end, first cancelling it when asked.
    void _wait_for_search(bool cancel);
    void _replace_book(DatabasePtr book);
    // Shows which column (-1: none) and order the table's rows are in, sorting nothing.
    void _show_sort_indicator(int column, Qt::SortOrder order);
    void _prepare_search();
    void _update_stats();

    DatabasePtr database;
    // The last search result; absent when no search is shown (an empty result is
    // shown as 0 matches).
    std::optional<ContactList> filtered_contacts;
    ContactTableModel* table_model = nullptr;
    QPointer<SearchWorker> search_worker;
    QTimer* search_timer = nullptr;
    QPointer<QProgressDialog> import_progress;
    QPointer<ImportWorker> import_worker;
    int _searches_started = 0;
    QPointer<UserListDownloadWorker> download_worker;
    QPointer<QProgressDialog> download_progress;
    bool _downloading = false;
    QString _import_note;
    bool _import_quiet = false;

    QLabel* title_label = nullptr;
    QLabel* info_label = nullptr;
    QLineEdit* search_edit = nullptr;
    QLabel* stats_label = nullptr;
    QTableView* table_view = nullptr;
    QPushButton* import_button = nullptr;
    QPushButton* download_button = nullptr;
    QLabel* age_label = nullptr;
    QPushButton* export_button = nullptr;
    QPushButton* clear_button = nullptr;
    QPushButton* load_more_button = nullptr;
    QPushButton* write_button = nullptr;
};

}  // namespace kv8m

Q_DECLARE_METATYPE(kv8m::DatabasePtr)
Q_DECLARE_METATYPE(kv8m::ContactList)
