/*
 * Keeps one downloaded list on disk as two files: the data under _file_name and, beside it, a
 * small JSON file with the same name plus ".info.json". A large download is fetched into
 * staging_path() and moved into place by commit(); bytes already in memory go through store().
 * Both replace the data first and end in write_info(), which a caller also uses alone when the
 * server reports no change. The object holds only the two names, so info() reads the disk afresh
 * each time it is called.
 */
#include "kv8m_net/list_cache.h"

#include "kv8m_codeplug/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <filesystem>
#include <system_error>

namespace kv8m {

QString default_list_cache_folder(const QString& kind) {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/kv8m/") + kind;
}

QString CachedListInfo::date_text() const { return fetched.toLocalTime().date().toString(Qt::ISODate); }

QString kept_list_text(const std::optional<CachedListInfo>& cached) {
    if (!cached) return QStringLiteral("; there is no earlier list");
    return QStringLiteral("; the list from %1 is kept").arg(cached->date_text());
}

ListCache::ListCache(const QString& folder, const QString& file_name) : _folder(folder), _file_name(file_name) {}

QString ListCache::data_path() const { return QDir(_folder).filePath(_file_name); }
QString ListCache::info_path() const { return QDir(_folder).filePath(_file_name + QStringLiteral(".info.json")); }
bool ListCache::has_data() const { return QFileInfo(data_path()).isFile(); }

std::optional<CachedListInfo> ListCache::info() const {
    if (!has_data()) return std::nullopt;
    CachedListInfo info;
    QFile file(info_path());
    if (file.open(QIODevice::ReadOnly)) {
        // JSON that cannot be parsed gives an empty object, so the fields fall back to empty
        // values and the list still counts as cached.
        const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
        info.url = o.value("url").toString();
        info.fetched = QDateTime::fromString(o.value("fetched").toString(), Qt::ISODate);
        info.etag = o.value("etag").toString().toUtf8();
        info.last_modified = o.value("last_modified").toString().toUtf8();
        // -1 stands for an unknown count; user_list_age_text() then leaves the number out.
        info.entries = qint64(o.value("entries").toDouble(-1));
    }
    // A file without its info (copied there by hand): its own date, no validators.
    if (!info.fetched.isValid()) info.fetched = QFileInfo(data_path()).lastModified().toUTC();
    return info;
}

// Makes the folder as a side effect, so call it only once a download is really going to start.
QString ListCache::staging_path() const {
    if (!QDir().mkpath(_folder)) throw Error(QStringLiteral("Could not make the folder %1").arg(_folder));
    return data_path() + QStringLiteral(".download");
}

void ListCache::write_info(const CachedListInfo& info) const {
    QJsonObject o;
    o["url"] = info.url;
    // Written in UTC, so the text carries its zone and info() reads back the same moment, to the
    // second.
    o["fetched"] = info.fetched.toUTC().toString(Qt::ISODate);
    o["etag"] = QString::fromUtf8(info.etag);
    o["last_modified"] = QString::fromUtf8(info.last_modified);
    o["entries"] = double(info.entries);
    const QByteArray bytes = QJsonDocument(o).toJson();
    QSaveFile file(info_path());
    // The order matters: commit() is reached only after every byte was written, and a QSaveFile
    // that is not committed leaves the earlier file alone.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Error(QStringLiteral("Could not write %1: %2").arg(info_path(), file.errorString()));
}

void ListCache::commit(const QString& staged_path, const CachedListInfo& info) const {
    std::error_code ec;
    // Replaces an existing file. The error_code form does not throw a filesystem exception for a
    // failed rename, so callers get the Error they catch.
    std::filesystem::rename(staged_path.toStdString(), data_path().toStdString(), ec);
    if (ec)
        throw Error(QStringLiteral("Could not store %1: %2").arg(data_path(), QString::fromStdString(ec.message())));
    // The info comes after the data: new validators beside an old list would make the server
    // answer "not modified" and keep the old list in use.
    write_info(info);
}

void ListCache::store(const QByteArray& bytes, const CachedListInfo& info) const {
    if (!QDir().mkpath(_folder)) throw Error(QStringLiteral("Could not make the folder %1").arg(_folder));
    QSaveFile file(data_path());
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Error(QStringLiteral("Could not write %1: %2").arg(data_path(), file.errorString()));
    write_info(info);
}

}  // namespace kv8m
