#pragma once
// The worldwide DMR user list (caller ID): fetched, checked, and kept in the cache, for
// the editor's Address Book tab and `kv8m addressbook download`.
#include "kv8m_codeplug/global_contacts.h"
#include "kv8m_net/https_download.h"
#include "kv8m_net/list_cache.h"

#include <functional>
#include <memory>

namespace kv8m {

inline constexpr const char* DEFAULT_USER_LIST_URL = "https://radioid.net/static/user.csv";
// A real list has hundreds of thousands of entries: far fewer means the server sent
// something else (a partial file, a test page).
inline constexpr qint64 DEFAULT_USER_LIST_MIN_ENTRIES = 10000;

// GenericDataLocation + "/kv8m/userlist"; the cached file is "user.csv".
ListCache user_list_cache(const QString& folder = QString());

// "User list from 2027-01-03, 302,114 entries"; empty without a cached list.
QString user_list_age_text(const ListCache& cache);

struct UserListRequest {
    QUrl url = QUrl(QString::fromLatin1(DEFAULT_USER_LIST_URL));
    QString cache_folder;  // empty: the default folder
    qint64 min_entries = DEFAULT_USER_LIST_MIN_ENTRIES;
    qint64 max_bytes = DEFAULT_DOWNLOAD_CAP;
    int idle_timeout_ms = DEFAULT_DOWNLOAD_IDLE_TIMEOUT_MS;
    std::function<void(qint64 received, qint64 total)> progress;  // the download
    std::function<bool()> cancelled;
    // The import of the downloaded file (as GlobalContactCSVParser::parse_csv reports it).
    GlobalContactCSVParser::ProgressCallback import_progress;
    GlobalContactCSVParser::StatusCallback import_status;
    qint64 max_contacts = 0;  // of the import; 0: all
};

struct UserListOutcome {
    enum class Kind { DOWNLOADED, UNCHANGED, REFUSED, CANCELLED };
    Kind kind = Kind::REFUSED;
    QString message;
    // DOWNLOADED: the book read from the new file (the cache's file now).
    std::shared_ptr<GlobalContactDatabase> book;
    CsvImportReport report;
    QString path;  // the cached file (DOWNLOADED, UNCHANGED)
};

// Fetches the list (asking with the cached copy's validators whether it changed),
// checks it (a CSV the address book reader recognises, at least min_entries), and
// only then replaces the cached copy. Every other outcome leaves the cache as it was.
UserListOutcome download_user_list(const UserListRequest& request);

}  // namespace kv8m
