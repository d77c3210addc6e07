#pragma once
// The talk group list of a DMR network, fetched and kept in the cache like the user
// list (GenericDataLocation + "/kv8m/talkgroups/talkgroups.json").
#include "kv8m_codeplug/talk_groups.h"
#include "kv8m_net/https_download.h"
#include "kv8m_net/list_cache.h"

namespace kv8m {

inline constexpr const char* DEFAULT_TALK_GROUPS_URL = "https://api.brandmeister.network/v2/talkgroup";
// A network lists thousands; far fewer means the answer is something else.
inline constexpr qint64 DEFAULT_TALK_GROUPS_MIN_ENTRIES = 100;
inline constexpr qint64 TALK_GROUPS_CAP = 32LL * 1024 * 1024;

ListCache talk_group_cache(const QString& folder = QString());

struct TalkGroupRequest {
    QUrl url = QUrl(QString::fromLatin1(DEFAULT_TALK_GROUPS_URL));
    QString cache_folder;
    qint64 min_entries = DEFAULT_TALK_GROUPS_MIN_ENTRIES;
    std::function<bool()> cancelled;
};

struct TalkGroupOutcome {
    bool ok = false;  // the list below is the current one (downloaded, or unchanged)
    QString message;
    std::vector<TalkGroup> groups;
};

// Fetches the list (with the cached copy's validators) and keeps it when it is a
// talk group list of at least min_entries; otherwise the cached copy stays.
TalkGroupOutcome download_talk_groups(const TalkGroupRequest& request);
// The list in a file (the cache's, or a saved JSON). Throws kv8m::Error.
std::vector<TalkGroup> read_talk_groups(const QString& path);

}  // namespace kv8m
