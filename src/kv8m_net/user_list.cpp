/*
 * Downloads the user list into a staging file, checks it in two steps and only then lets it
 * replace the cached one. The first step looks at the header line in the head of the body that
 * https_download() returns; the second parses the staged file in full and counts its entries. The
 * refusals share one helper, which adds what is left in the cache to the message. The staged file
 * is removed on every way out, and after a commit there is nothing left under that name.
 */
#include "kv8m_net/user_list.h"

#include "kv8m_codeplug/addressbook_text.h"
#include "kv8m_codeplug/errors.h"

#include <QFile>

namespace kv8m {

namespace {

// The header line of a body, if it is one the address book reader recognises.
bool has_user_list_header(const QByteArray& body) {
    // A body without a line break may be one huge line of something else, so only its first 4096
    // bytes are examined.
    qsizetype end = body.indexOf('\n');
    QByteArray line = body.left(end < 0 ? std::min<qsizetype>(body.size(), 4096) : end);
    // A UTF-8 byte order mark would otherwise stick to the first column's name and keep it from
    // matching.
    if (line.startsWith("\xEF\xBB\xBF")) line.remove(0, 3);
    QStringList header;
    // A plain split is enough for column names: a cell written as "Radio_ID" with its quotes
    // becomes radio_id.
    for (const QByteArray& cell : line.split(',')) header << QString::fromUtf8(cell).trimmed().remove(u'"').toLower();
    CsvImportReport report;
    report.columns = GlobalContactCSVParser::_detect_columns(header);
    return report.columns.dmr_id >= 0 && !report.ids_only();
}

QString body_start(const QByteArray& body) {
    // simplified() turns line breaks and runs of spaces into single spaces, so the quoted start
    // stays on one line of the message.
    QString start = QString::fromUtf8(body.left(40)).simplified();
    for (QChar& c : start)
        if (!c.isPrint()) c = u'?';
    return start;
}

}  // namespace

ListCache user_list_cache(const QString& folder) {
    return ListCache(folder.isEmpty() ? default_list_cache_folder(QStringLiteral("userlist")) : folder,
                     QStringLiteral("user.csv"));
}

QString user_list_age_text(const ListCache& cache) {
    const std::optional<CachedListInfo> info = cache.info();
    if (!info) return QString();
    if (info->entries < 0) return QStringLiteral("User list from %1").arg(info->date_text());
    return QStringLiteral("User list from %1, %2 entries").arg(info->date_text(), abook::thousands(info->entries));
}

UserListOutcome download_user_list(const UserListRequest& req) {
    const ListCache cache = user_list_cache(req.cache_folder);
    const QString url_text = req.url.toDisplayString();
    UserListOutcome out;
    // Reads the cache's info at the moment of refusal, so the message tells what is there now. It
    // returns a copy of out, including a report the import may have filled already.
    auto refuse = [&](const QString& text) {
        out.kind = UserListOutcome::Kind::REFUSED;
        out.message = text + kept_list_text(cache.info());
        return out;
    };

    // An address that is refused anyway makes no folder and no file.
    if (const QString problem = download_url_problem(req.url); !problem.isEmpty())
        return refuse(QStringLiteral("Could not reach %1: %2").arg(url_text, problem));
    const std::optional<CachedListInfo> cached = cache.info();
    QString staged;
    try {
        staged = cache.staging_path();
    } catch (const Error& e) {
        return refuse(e.message());
    }
    // The body goes straight to a file beside the cached one: checked there, it
    // replaces the cached file by a rename; refused, it is removed.
    struct RemoveStaged {
        // Declared before the QFile below, so it is destroyed after it: the file is closed by the
        // time it is removed, which some systems require.
        QString path;
        ~RemoveStaged() { QFile::remove(path); }
    } remove_staged{staged};
    QFile file(staged);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return refuse(QStringLiteral("Could not write %1: %2").arg(staged, file.errorString()));

    DownloadRequest d;
    d.url = req.url;
    d.max_bytes = req.max_bytes;
    d.idle_timeout_ms = req.idle_timeout_ms;
    d.progress = req.progress;
    d.cancelled = req.cancelled;
    // With a sink set, got.body holds at most the first 64 KiB. That serves the header check and
    // the row estimate; the full list is read from the file.
    d.sink = &file;
    // The validators belong to the address they came from.
    if (cached && cached->url == url_text) {
        d.etag = cached->etag;
        d.last_modified = cached->last_modified;
    }
    const DownloadResult got = https_download(d);
    // close() ignores a failed flush, so the result is kept here. It is looked at only once a
    // whole body is known to have arrived, since the other outcomes do not use the file.
    const bool flushed = file.flush();
    file.close();
    if (got.status == DownloadResult::Status::CANCELLED) {
        out.kind = UserListOutcome::Kind::CANCELLED;
        out.message = QStringLiteral("Download cancelled") + kept_list_text(cache.info());
        return out;
    }
    if (got.status == DownloadResult::Status::FAILED)
        return refuse(QStringLiteral("Could not reach %1: %2").arg(url_text, got.error));
    if (got.status == DownloadResult::Status::NOT_MODIFIED) {
        if (!cached)
            return refuse(QStringLiteral("%1 answered \"not modified\" but there is no cached list").arg(url_text));
        CachedListInfo info = *cached;
        // Taken before fetched is renewed, so the message gives the earlier date.
        const QString since = info.date_text();
        info.fetched = QDateTime::currentDateTimeUtc();
        try {
            cache.write_info(info);
        } catch (const Error&) {
            // The date only: the list itself is as it was.
        }
        out.kind = UserListOutcome::Kind::UNCHANGED;
        out.path = cache.data_path();
        out.message = QStringLiteral("The user list has not changed since %1").arg(since);
        return out;
    }
    if (!flushed) return refuse(QStringLiteral("Could not write %1: %2").arg(staged, file.errorString()));
    // A cheap test ahead of the full parse: a web page sent in place of the list is refused with
    // its first characters shown.
    if (!has_user_list_header(got.body))
        return refuse(
            QStringLiteral("%1 did not send a user list (no CSV header with DMR IDs and call signs; it starts "
                           "with \"%2\")")
                .arg(url_text, body_start(got.body)));

    try {
        // Rows estimated from the head, as the command line's import does.
        const qint64 head_lines = got.body.count('\n');
        // Scales the line breaks in the head up to the whole body, less one for the header line. A
        // head of 65,536 bytes with 1,000 breaks in a body of 26,214,400 bytes gives 400,000 - 1 =
        // 399,999. The product is formed before the division to keep precision. Fewer than two
        // breaks give 0.
        const qint64 estimate = head_lines > 1 && !got.body.isEmpty()
                                    ? std::max<qint64>(1, got.body_size * head_lines / got.body.size() - 1)
                                    : 0;
        auto book = std::make_shared<GlobalContactDatabase>(GlobalContactCSVParser::parse_csv(
            staged, req.max_contacts, req.import_progress, estimate, req.import_status, &out.report));
        // The minimum is about what the server sent, not what was loaded: with max_contacts at
        // 5,000, a book of 5,000 and 295,000 not loaded count as 300,000 and pass.
        const qint64 entries = book->size() + out.report.not_loaded;
        if (entries < req.min_entries)
            return refuse(QStringLiteral("%1 sent %2 entries, fewer than the %3 a user list has")
                              .arg(url_text, abook::thousands(entries), abook::thousands(req.min_entries)));
        CachedListInfo info;
        info.url = url_text;
        info.fetched = QDateTime::currentDateTimeUtc();
        info.etag = got.etag;
        info.last_modified = got.last_modified;
        info.entries = entries;
        // Comes before the book is handed over, so a failed commit is refused without a book.
        // Afterwards the staged name is gone, hence data_path() in the outcome.
        cache.commit(staged, info);
        out.kind = UserListOutcome::Kind::DOWNLOADED;
        out.book = std::move(book);
        out.path = cache.data_path();
        out.message = QStringLiteral("Downloaded %1 entries from %2").arg(abook::thousands(entries), url_text);
        return out;
    } catch (const Error& e) {
        return refuse(QStringLiteral("The list from %1 could not be read: %2").arg(url_text, e.message()));
    }
}

}  // namespace kv8m
