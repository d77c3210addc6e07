#pragma once
#include "kv8m_codeplug/contact_index.h"
#include "kv8m_codeplug/contact_storage.h"
#include "kv8m_codeplug/global_contact.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The DMR user address book: the database with its lazily built search index,
// and its CSV reader and writer and radio image.
namespace kv8m {

// The address book. It owns its entries (stored in place, their texts in large
// blocks, so the list and the index can refer to them by address) and is
// therefore movable but not copyable. An import stores them in its list's order.
//
// Threading: a search may build the index, so the book must not be changed
// (imported over, cleared, its list sorted) while a search runs.
class GlobalContactDatabase {
public:
    GlobalContactDatabase();
    ~GlobalContactDatabase();
    GlobalContactDatabase(GlobalContactDatabase&&) noexcept;
    GlobalContactDatabase& operator=(GlobalContactDatabase&&) noexcept;
    GlobalContactDatabase(const GlobalContactDatabase&) = delete;
    GlobalContactDatabase& operator=(const GlobalContactDatabase&) = delete;

    // Stores a copy of `contact` at the end of the book and returns the stored
    // entry. With `build_index` an up-to-date index takes the entry at once;
    // without, the index goes stale and is rebuilt at the next lookup.
    const GlobalContact* add_contact(const GlobalContact& contact, bool build_index = true);
    void rebuild_index();
    // Builds every part of the index now (searches otherwise make the parts they
    // need at first use), so that no later search waits for any of it.
    void prepare_search();
    // Empties the book and its index.
    void clear();
    // The entry last added with this ID, or nullptr (builds the index if stale).
    const GlobalContact* get_contact_by_id(qint64 dmr_id);
    // ContactIndex::search over the book (builds the index if stale).
    ContactList search(const QString& query);
    // Stable sort of the book's list by ascending DMR ID.
    void sort_by_id();

    qsizetype size() const { return qsizetype(_contacts.size()); }
    bool empty() const { return _contacts.empty(); }
    const GlobalContact* at(qsizetype i) const { return _contacts[size_t(i)]; }
    const GlobalContact* operator[](qsizetype i) const { return _contacts[size_t(i)]; }
    // The book's order. It may be reordered in place (the index does not depend
    // on positions); only entries of this book belong in it.
    ContactList& contacts() { return _contacts; }
    const ContactList& contacts() const { return _contacts; }
    ContactIndex& index() { return _index; }
    bool index_built() const { return _index_built; }

private:
    friend class GlobalContactCSVParser;
    void _ensure_index_built();

    ContactStorage _storage;
    ContactList _contacts;
    ContactIndex _index;
    bool _index_built = false;
};

// Header positions of the fields of an address book CSV (-1: no such column).
struct CsvColumnMap {
    int dmr_id = -1;
    int callsign = -1;
    int name = -1;
    int first_name = -1;
    int last_name = -1;
    int city = -1;
    int state = -1;
    int country = -1;
    int remarks = -1;
    bool operator==(const CsvColumnMap&) const = default;
};

// What an import found beyond the entries: the header, and the rows past the
// maximum that were not read into the book.
struct CsvImportReport {
    QStringList header;  // the header cells, quoted for messages
    CsvColumnMap columns;
    qint64 not_loaded = 0;  // rows with an entry after the maximum was reached

    // No column but the DMR ID (or the first-column fallback) was recognised.
    bool ids_only() const;
    // "Warning: ..." naming the columns found when ids_only(), else empty.
    QString header_warning() const;
};

// Reader and writer of the address book's CSV files and its radio image.
class GlobalContactCSVParser {
public:
    using ProgressCallback = std::function<void(qint64 count, qint64 estimated_total)>;
    using StatusCallback = std::function<void(const QString& text)>;

    // Reads a DMR user CSV (UTF-8, byte order mark skipped, invalid bytes
    // replaced). Columns are found by their header names. Rows without a usable
    // ID are skipped; an ID out of range is skipped with a warning line. Stops
    // after `max_contacts` entries (0: no maximum). Progress is reported every
    // 100 entries when a callback and an estimate (> 0) are given. The result is
    // sorted by DMR ID; its index is built at the first lookup. A header in which
    // nothing but the ID is recognised gets a warning line. With a `report`, the
    // rows past the maximum are still read and counted. Throws kv8m::Error.
    static GlobalContactDatabase parse_csv(const QString& path, qint64 max_contacts = 0,
                                           const ProgressCallback& progress_callback = {}, qint64 estimated_total = 0,
                                           const StatusCallback& status_callback = {},
                                           CsvImportReport* report = nullptr);

    // Header cells already lower-cased and trimmed.
    static CsvColumnMap _detect_columns(const QStringList& header);
    // One record: an entry, or none when the record holds no usable ID. Throws
    // kv8m::Error "Invalid DMR ID: {dmr_id}" for an ID out of range.
    static std::optional<GlobalContact> _parse_row(const QStringList& row, const CsvColumnMap& columns);

    // Seven columns with header, UTF-8, CR LF, quoted only when needed. The file
    // is replaced whole; a write failure throws kv8m::Error with the system's text.
    static void export_csv(const GlobalContactDatabase& database, const QString& path);
    // One line per entry "id,callsign,name,city,state,country", LF between lines;
    // GBK, or Latin-1 with "?" when any character has no GBK form.
    static QByteArray export_for_radio(const GlobalContactDatabase& database);
    // The same for some entries of a book (a selection), in their list order.
    static QByteArray export_for_radio(const ContactList& contacts);
};

}  // namespace kv8m
