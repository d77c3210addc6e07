/*
 * Supplies the address, smallest entry count and cache folder for the user list and the talk group
 * list, and runs the user list download on its own thread. Settings are read from Preferences at
 * each call, while the folders come from two shared overrides under one mutex. The worker ties its
 * signals and cancel flag to a copy of its request, and reports the result, a std::exception
 * included, through download_finished.
 */
#include "gui/userlist_download.h"

#include "gui/preferences.h"

#include <QMutex>
#include <QMutexLocker>

namespace kv8m {

namespace {
// Guards both overrides below, so one thread can read a folder while another sets it.
QMutex folder_mutex;
QString folder_override;
QString talk_group_folder_override;
}  // namespace

QString talk_groups_url() {
    return Preferences().value(KEY_TALKGROUPS_URL, QString::fromLatin1(DEFAULT_TALK_GROUPS_URL)).toString();
}

qint64 talk_groups_min_entries() {
    // A stored 0, a negative number or text that is no number (toLongLong gives 0) becomes 1.
    return std::max<qint64>(
        1, Preferences().value(KEY_TALKGROUPS_MIN_ENTRIES, DEFAULT_TALK_GROUPS_MIN_ENTRIES).toLongLong());
}

QString talk_group_folder() {
    QMutexLocker lock(&folder_mutex);
    return talk_group_folder_override.isEmpty() ? default_list_cache_folder(QStringLiteral("talkgroups"))
                                                : talk_group_folder_override;
}

void set_talk_group_folder(const QString& folder) {
    QMutexLocker lock(&folder_mutex);
    talk_group_folder_override = folder;
}

QString user_list_url() {
    return Preferences().value(KEY_USERLIST_URL, QString::fromLatin1(DEFAULT_USER_LIST_URL)).toString();
}

bool load_user_list_at_start() { return Preferences().value(KEY_USERLIST_LOAD_AT_START, false).toBool(); }

qint64 user_list_min_entries() {
    return std::max<qint64>(1,
                            Preferences().value(KEY_USERLIST_MIN_ENTRIES, DEFAULT_USER_LIST_MIN_ENTRIES).toLongLong());
}

QString user_list_folder() {
    QMutexLocker lock(&folder_mutex);
    return folder_override.isEmpty() ? default_list_cache_folder(QStringLiteral("userlist")) : folder_override;
}

void set_user_list_folder(const QString& folder) {
    QMutexLocker lock(&folder_mutex);
    folder_override = folder;
}

UserListDownloadWorker::UserListDownloadWorker(UserListRequest request, QObject* parent)
    : QThread(parent), _request(std::move(request)) {}

void UserListDownloadWorker::run() { execute(); }

void UserListDownloadWorker::execute() {
    // The callbacks go into a copy, so _request stays as the caller passed it.
    UserListRequest r = _request;
    r.progress = [this](qint64 received, qint64 total) { emit download_progress(received, total); };
    r.cancelled = [this] { return _cancelled.load(); };
    r.import_progress = [this](qint64 count, qint64 estimate) { emit import_progress(count, estimate); };
    UserListOutcome out;
    try {
        out = download_user_list(r);
    } catch (const std::exception& e) {
        // An exception must not leave run(), which QThread does not support, so it becomes a
        // refusal with its text.
        out.kind = UserListOutcome::Kind::REFUSED;
        out.message = QString::fromUtf8(e.what());
    }
    emit download_finished(int(out.kind), out.book, out.message, out.path);
}

}  // namespace kv8m
