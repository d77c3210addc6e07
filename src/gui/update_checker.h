#pragma once
#include <QByteArray>
#include <QDialog>
#include <QString>
#include <QThread>
#include <QUrl>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QTextBrowser;

// The release check: asks the code-hosting service for the latest release, compares
// its version with the running one and offers a newer release's download.
//
// The request itself is a ReleaseFetcher, so that the check can be driven without a
// network: tests install one that answers from memory. Everything the check decides
// (evaluate_release) works on the bytes the fetcher returned.
namespace kv8m {

inline constexpr const char* KEY_CHECK_ENABLED = "check_updates_enabled";
inline constexpr const char* KEY_SKIPPED_VERSION = "skipped_version";

bool is_update_check_enabled();
void set_update_check_enabled(bool enabled);
QString get_skipped_version();
void set_skipped_version(const QString& version);

// The latest-release resource of the program's repository, set by the release build
// (-DKV8M_RELEASE_API_URL=...). A build without it asks no service: the check then
// reports that no release address is configured.
#ifndef KV8M_RELEASE_API_URL
#define KV8M_RELEASE_API_URL ""
#endif
inline constexpr const char* GITHUB_API_URL = KV8M_RELEASE_API_URL;
inline constexpr int UPDATE_CHECK_TIMEOUT_MS = 10000;

// "windows", "macos" or "linux": the part of an asset's address that marks the
// download for this system.
QString get_platform_asset_suffix();

// A release version: the dot-separated numbers at its start and whatever follows
// them (a pre-release mark such as "-beta" or "rc1"). None for a text that does not
// start with a number.
struct ReleaseVersion {
    QList<int> parts;
    QString suffix;
    static std::optional<ReleaseVersion> parse(const QString& text);
};
// Negative, zero or positive as a is older, the same or newer than b. Missing
// trailing numbers count as zero; a version with a mark after its numbers comes
// before the same numbers without one (1.0-beta < 1.0), marks compare as text.
int compare_versions(const ReleaseVersion& a, const ReleaseVersion& b);

// What the check found.
struct UpdateCheckResult {
    enum class Kind { NO_UPDATE, UPDATE_AVAILABLE, FAILED };
    Kind kind = Kind::FAILED;
    QString version;       // remote version, without the leading "v"
    QString notes;         // Markdown
    QString download_url;  // the platform's asset, or the release page
    QString release_url;
    QString error;  // FAILED only
};

// Decides on a release document (the JSON bytes of the latest release).
UpdateCheckResult evaluate_release(const QByteArray& document, const QString& running_version,
                                   const QString& platform_suffix);

// The body of the release document, or the reason it could not be fetched.
struct FetchResult {
    std::optional<QByteArray> body;
    QString error;
};
// Fetches the release document from a URL; called on the worker's thread.
using ReleaseFetcher = std::function<FetchResult(const QString& url)>;

// HTTPS GET with the service's Accept header and a 10-second time-out; refuses any
// address that is not https.
FetchResult fetch_over_network(const QString& url);
// The fetcher new checks use: the network one unless another was installed
// (an empty function goes back to the network).
ReleaseFetcher release_fetcher();
void set_release_fetcher(ReleaseFetcher fetcher);

// Opens an address in the user's web browser (replaceable so that tests open nothing).
using UrlOpener = std::function<void(const QUrl& url)>;
void open_in_browser(const QUrl& url);
void set_url_opener(UrlOpener opener);

// True for an absolute https address with a host: the only kind of address from the
// release document that the editor hands to the browser.
bool is_secure_web_url(const QUrl& url);

// Runs one release check on its own thread (start()), or on the calling thread
// (check()). Every check emits exactly one of the three result signals.
class UpdateCheckWorker : public QThread {
    Q_OBJECT
public:
    // An empty fetcher uses release_fetcher() as it is at construction.
    explicit UpdateCheckWorker(ReleaseFetcher fetcher = {}, QObject* parent = nullptr);

    void check();

signals:
    void update_available(const QString& version, const QString& notes, const QString& download_url,
                          const QString& release_url);
    void no_update();
    void check_failed(const QString& error);

protected:
    void run() override;

private:
    ReleaseFetcher _fetcher;
    QString _platform_suffix;
};

// Offers a newer release: download it, skip this version, or be reminded later.
class UpdateDialog : public QDialog {
    Q_OBJECT
public:
    UpdateDialog(QWidget* parent, const QString& new_version, const QString& release_notes, const QString& download_url,
                 const QString& release_url);

    QLabel* message_label = nullptr;
    QLabel* notes_label = nullptr;         // null without notes
    QTextBrowser* notes_viewer = nullptr;  // null without notes
    QPushButton* download_button = nullptr;
    QPushButton* skip_button = nullptr;
    QPushButton* later_button = nullptr;

public slots:
    void on_download();
    void on_skip();

private:
    void _open_link(const QUrl& url);

    QString _new_version;
    QString _download_url;
    QString _release_url;
};

}  // namespace kv8m
