#pragma once
// Lists fetched from the web (the DMR user list, a network's talk groups), kept in the
// user's data folder so that the editor and the command line share one copy: the file
// itself and, beside it, when it was fetched, from where, and the server's validators.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

namespace kv8m {

// GenericDataLocation + "/kv8m/{kind}" ("userlist", "talkgroups").
QString default_list_cache_folder(const QString& kind);

struct CachedListInfo {
    QString url;
    QDateTime fetched;  // UTC: the download, or the last check that found it unchanged
    QByteArray etag;
    QByteArray last_modified;
    qint64 entries = -1;

    // "2027-01-03": the day of `fetched`, in local time.
    QString date_text() const;
};

// What a refused or failed download leaves: "; the list from 2027-01-03 is kept", or
// "; there is no earlier list".
QString kept_list_text(const std::optional<CachedListInfo>& cached);

class ListCache {
public:
    ListCache(const QString& folder, const QString& file_name);

    QString folder() const { return _folder; }
    QString data_path() const;
    QString info_path() const;
    bool has_data() const;
    // The info of the cached file; none when there is no file.
    std::optional<CachedListInfo> info() const;

    // A file to fetch into, in the cache folder (so that it can replace the cached one
    // by a rename); throws kv8m::Error when the folder cannot be made.
    QString staging_path() const;
    // Replaces the cached file by the staged one (a rename, so the cache is never half
    // written) and writes its info. Throws kv8m::Error.
    void commit(const QString& staged_path, const CachedListInfo& info) const;
    // Stores bytes as the cached file, written whole. Throws kv8m::Error.
    void store(const QByteArray& bytes, const CachedListInfo& info) const;
    // Writes the info only (a check that found the file unchanged). Throws kv8m::Error.
    void write_info(const CachedListInfo& info) const;

private:
    QString _folder;
    QString _file_name;
};

}  // namespace kv8m
