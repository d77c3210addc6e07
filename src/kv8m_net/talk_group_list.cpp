/*
 * Fetches a talk group list into memory, checks it and stores it in the cache, or reports why the
 * cached copy stays. download_talk_groups() reads the cache's info first, since that supplies both
 * the validators to send and the closing words of each refusal. An unchanged answer is served from
 * the cached file through read_talk_groups(); a new body must parse and be long enough before it
 * is stored. Failures come back as a message with ok left false, including an Error thrown while
 * reading or writing the cache.
 */
#include "kv8m_net/talk_group_list.h"

#include "kv8m_codeplug/addressbook_text.h"
#include "kv8m_codeplug/errors.h"

#include <QFile>

namespace kv8m {

ListCache talk_group_cache(const QString& folder) {
    return ListCache(folder.isEmpty() ? default_list_cache_folder(QStringLiteral("talkgroups")) : folder,
                     QStringLiteral("talkgroups.json"));
}

std::vector<TalkGroup> read_talk_groups(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Could not open %1: %2").arg(path, file.errorString()));
    // Checked before readAll(), so an oversized file is never loaded. The cap is the one the
    // download uses, so a list that was accepted can be read back.
    if (file.size() > TALK_GROUPS_CAP) throw Error(QStringLiteral("%1 is too large for a talk group list").arg(path));
    return parse_talk_groups(file.readAll());
}

TalkGroupOutcome download_talk_groups(const TalkGroupRequest& req) {
    const ListCache cache = talk_group_cache(req.cache_folder);
    const std::optional<CachedListInfo> cached = cache.info();
    const QString url_text = req.url.toDisplayString();
    const QString kept = kept_list_text(cached);
    TalkGroupOutcome out;
    DownloadRequest d;
    d.url = req.url;
    d.max_bytes = TALK_GROUPS_CAP;
    d.cancelled = req.cancelled;
    // Validators describe the copy from one address. Sent to another, they could bring a "not
    // modified" about a different list.
    if (cached && cached->url == url_text) {
        d.etag = cached->etag;
        d.last_modified = cached->last_modified;
    }
    const DownloadResult got = https_download(d);
    try {
        if (got.status == DownloadResult::Status::CANCELLED) {
            out.message = QStringLiteral("Download cancelled") + kept;
            return out;
        }
        if (got.status == DownloadResult::Status::FAILED) {
            out.message = QStringLiteral("Could not reach %1: %2").arg(url_text, got.error) + kept;
            return out;
        }
        if (got.status == DownloadResult::Status::NOT_MODIFIED && cached) {
            out.groups = read_talk_groups(cache.data_path());
            CachedListInfo info = *cached;
            // The text is made before fetched is overwritten, so it names the day of the earlier
            // check and not today.
            out.message = QStringLiteral("The talk group list has not changed since %1").arg(info.date_text());
            info.fetched = QDateTime::currentDateTimeUtc();
            cache.write_info(info);
            out.ok = true;
            return out;
        }
        std::vector<TalkGroup> groups;
        // Caught here and not below, so that a body of the wrong kind is blamed on the server's
        // answer, with its address.
        try {
            groups = parse_talk_groups(got.body);
        } catch (const Error& e) {
            out.message = QStringLiteral("%1 did not send a talk group list (%2)").arg(url_text, e.message()) + kept;
            return out;
        }
        // The minimum itself passes: with the default of 100, a list of 100 is kept and one of 99
        // is refused.
        if (qint64(groups.size()) < req.min_entries) {
            out.message = QStringLiteral("%1 sent %2 talk groups, fewer than the %3 a network lists")
                              .arg(url_text)
                              .arg(groups.size())
                              .arg(req.min_entries) +
                          kept;
            return out;
        }
        CachedListInfo info;
        info.url = url_text;
        info.fetched = QDateTime::currentDateTimeUtc();
        info.etag = got.etag;
        info.last_modified = got.last_modified;
        info.entries = qint64(groups.size());
        // Stored before the outcome is filled: if this throws, the outcome has no groups and ok
        // stays false.
        cache.store(got.body, info);
        out.groups = std::move(groups);
        out.ok = true;
        // Counts out.groups because groups has just been moved from.
        out.message = QStringLiteral("Downloaded %1 talk groups from %2")
                          .arg(abook::thousands(qint64(out.groups.size())), url_text);
        return out;
    } catch (const Error& e) {
        out.message = e.message() + kept;
        return out;
    }
}

}  // namespace kv8m
