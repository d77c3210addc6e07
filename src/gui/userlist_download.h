#pragma once
// The DMR user list download of the Address Book tab: the preferences it uses and
// the worker that fetches, checks and reads the list on its own thread.
#include "kv8m_net/talk_group_list.h"
#include "kv8m_net/user_list.h"

#include <QMetaType>
#include <QThread>
#include <atomic>
#include <memory>

namespace kv8m {

inline constexpr const char* KEY_USERLIST_URL = "userlist_url";
inline constexpr const char* KEY_USERLIST_LOAD_AT_START = "userlist_load_at_startup";
// Not in the Options dialog: the fewest entries a download must hold to be a user list.
inline constexpr const char* KEY_USERLIST_MIN_ENTRIES = "userlist_min_entries";

QString user_list_url();
bool load_user_list_at_start();
qint64 user_list_min_entries();
// The cache folder: the one the command line shares unless a test chose another.
QString user_list_folder();
void set_user_list_folder(const QString& folder);  // empty: the default again

// The network's talk group list, for the Contacts tab's "Add Talk Groups...".
inline constexpr const char* KEY_TALKGROUPS_URL = "talkgroups_url";
inline constexpr const char* KEY_TALKGROUPS_MIN_ENTRIES = "talkgroups_min_entries";  // not in the Options
QString talk_groups_url();
qint64 talk_groups_min_entries();
QString talk_group_folder();
void set_talk_group_folder(const QString& folder);  // empty: the default again

class UserListDownloadWorker : public QThread {
    Q_OBJECT
public:
    explicit UserListDownloadWorker(UserListRequest request, QObject* parent = nullptr);

    void cancel() { _cancelled = true; }
    // The whole download and import, on the calling thread.
    void execute();

signals:
    void download_progress(qint64 received, qint64 total);
    void import_progress(qint64 count, qint64 estimate);
    // kind: a UserListOutcome::Kind; the book when it was downloaded.
    void download_finished(int kind, std::shared_ptr<kv8m::GlobalContactDatabase> book, const QString& message,
                           const QString& path);

protected:
    void run() override;

private:
    UserListRequest _request;
    std::atomic<bool> _cancelled{false};
};

}  // namespace kv8m
