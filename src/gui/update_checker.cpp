/*
 * Finds out whether a newer release exists and offers it to the user. The worker gets the release
 * document from its fetcher, evaluate_release compares the tag with the running version and picks
 * a download address, and the worker reports the outcome as one signal. The dialog takes the
 * values of the update signal and either opens the download in the browser or stores the version
 * as skipped. The check itself looks at neither the enabled setting nor the skipped version, so
 * its caller has to. Fetcher and browser opener can be replaced at run time and share one mutex.
 */
#include "gui/update_checker.h"

#include "gui/preferences.h"
#include "gui/prompts.h"
#include "kv8m_codeplug/version.h"
#include "kv8m_net/https_download.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMutex>
#include <QMutexLocker>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

namespace kv8m {

bool is_update_check_enabled() { return Preferences().value(KEY_CHECK_ENABLED, true).toBool(); }

void set_update_check_enabled(bool enabled) { Preferences().setValue(KEY_CHECK_ENABLED, enabled); }

QString get_skipped_version() { return Preferences().value(KEY_SKIPPED_VERSION, QString()).toString(); }

// Holds a single version: skipping 1.3 after 1.2 replaces the 1.2.
void set_skipped_version(const QString& version) { Preferences().setValue(KEY_SKIPPED_VERSION, version); }

// evaluate_release looks for this word in the asset addresses with case respected, so release
// files need it in lower case. Any system other than Windows and macOS gets "linux".
QString get_platform_asset_suffix() {
#if defined(Q_OS_WIN)
    return "windows";
#elif defined(Q_OS_MACOS)
    return "macos";
#else
    return "linux";
#endif
}

// ---- versions ------------------------------------------------------------------------------

std::optional<ReleaseVersion> ReleaseVersion::parse(const QString& text) {
    // Splits "1.2.0-beta" into "1.2.0" and "-beta". A dot with no digit after it stays in the
    // second part, so "1.0." leaves "." there for the mark test below to turn down.
    static const QRegularExpression pattern(QStringLiteral("^(\\d+(?:\\.\\d+)*)(.*)$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch()) return std::nullopt;
    ReleaseVersion v;
    for (const QString& part : match.captured(1).split('.')) {
        bool ok = false;
        const int n = part.toInt(&ok);
        if (!ok) return std::nullopt;  // a number too large for a version part
        v.parts.append(n);
    }
    v.suffix = match.captured(2);
    // A mark is a word after at most one separator ("-beta", "rc1", ".dev2");
    // "1.0.", "1..2" or "1.0-" is no version mark but a broken text.
    static const QRegularExpression mark(QStringLiteral("^[-+._]?[A-Za-z][0-9A-Za-z.+-]*$"));
    if (!v.suffix.isEmpty() && !mark.match(v.suffix).hasMatch()) return std::nullopt;
    return v;
}

int compare_versions(const ReleaseVersion& a, const ReleaseVersion& b) {
    const qsizetype n = std::max(a.parts.size(), b.parts.size());
    for (qsizetype i = 0; i < n; ++i) {
        const int x = a.parts.value(i, 0);
        const int y = b.parts.value(i, 0);
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.suffix == b.suffix) return 0;
    if (a.suffix.isEmpty()) return 1;  // the release comes after its pre-releases
    if (b.suffix.isEmpty()) return -1;
    // Plain character order, so "-beta" comes before "-rc1". Equal marks have already returned 0
    // above.
    return QString::compare(a.suffix, b.suffix) < 0 ? -1 : 1;
}

// ---- the release document ---------------------------------------------------------------------

namespace {

UpdateCheckResult failure(const QString& error) {
    UpdateCheckResult r;
    r.kind = UpdateCheckResult::Kind::FAILED;
    r.error = error;
    return r;
}

}  // namespace

// Each stage that fails returns its own message, so a broken document never comes out as an
// update. With tag "v1.3.0" and running version "1.2.5", the "v" is dropped, 3 beats 2 in the
// second place and the update is offered as "1.3.0".
UpdateCheckResult evaluate_release(const QByteArray& document, const QString& running_version,
                                   const QString& platform_suffix) {
    QJsonParseError parse_error;
    const QJsonDocument json = QJsonDocument::fromJson(document, &parse_error);
    if (parse_error.error != QJsonParseError::NoError)
        return failure(QStringLiteral("Invalid release information: %1").arg(parse_error.errorString()));
    if (!json.isObject()) return failure("Invalid release information: not a JSON object");
    const QJsonObject release = json.object();

    // A missing tag gives an undefined value, which is no string either, so this covers both
    // cases.
    const QJsonValue tag_value = release.value("tag_name");
    if (!tag_value.isString()) return failure("Invalid release information: no tag_name");
    QString version = tag_value.toString();
    while (version.startsWith('v')) version.remove(0, 1);
    const std::optional<ReleaseVersion> remote = ReleaseVersion::parse(version);
    if (!remote) return failure(QStringLiteral("Invalid version in release tag: '%1'").arg(tag_value.toString()));
    const std::optional<ReleaseVersion> running = ReleaseVersion::parse(running_version);
    if (!running) return failure(QStringLiteral("Invalid running version: '%1'").arg(running_version));

    UpdateCheckResult r;
    // Equal versions are no update, and neither is an older release, as when 1.3 runs and 1.2 is
    // the latest published.
    if (compare_versions(*remote, *running) <= 0) {
        r.kind = UpdateCheckResult::Kind::NO_UPDATE;
        return r;
    }
    r.kind = UpdateCheckResult::Kind::UPDATE_AVAILABLE;
    r.version = version;
    r.notes = release.value("body").toString();  // "" when missing or null
    r.release_url = release.value("html_url").toString();
    // The release page is the default, so a release without an asset for this platform still leads
    // somewhere. If the page address is missing too, both stay empty and UpdateDialog::on_download
    // opens nothing.
    r.download_url = r.release_url;
    for (const QJsonValue& asset : release.value("assets").toArray()) {
        const QString url = asset.toObject().value("browser_download_url").toString();
        // The first matching asset wins, so their order in the document matters. An empty suffix
        // is contained in every text and would pick the first asset, hence the test.
        if (!platform_suffix.isEmpty() && url.contains(platform_suffix)) {
            r.download_url = url;
            break;
        }
    }
    return r;
}

// ---- fetching ----------------------------------------------------------------------------------

namespace {

// Guards the two functions below. It is not recursive, so do not hold it while calling one of
// them: a hook that installs another would lock up.
QMutex hooks_mutex;
// Empty means the built-in behaviour: fetch_over_network for the fetcher, QDesktopServices for the
// opener.
ReleaseFetcher installed_fetcher;
UrlOpener installed_opener;

}  // namespace

namespace {
// A release document is a few kilobytes of JSON; anything near this is not one.
constexpr qint64 RELEASE_DOCUMENT_CAP = 8LL * 1024 * 1024;
}  // namespace

bool is_secure_web_url(const QUrl& url) { return url.isValid() && url.scheme() == "https" && !url.host().isEmpty(); }

FetchResult fetch_over_network(const QString& url_text) {
    const QUrl url(url_text);
    // Comes before the https test, which would also refuse an empty address but with a misleading
    // message.
    if (url_text.isEmpty()) return {std::nullopt, QStringLiteral("No release address is configured for this build")};
    if (!is_secure_web_url(url)) return {std::nullopt, QStringLiteral("Not an https address: %1").arg(url_text)};

    DownloadRequest request;
    request.url = url;
    request.headers.append(qMakePair(QByteArray("Accept"), QByteArray("application/vnd.github+json")));
    request.idle_timeout_ms = 0;  // the deadline below covers the whole request
    request.deadline_ms = UPDATE_CHECK_TIMEOUT_MS;
    request.max_bytes = RELEASE_DOCUMENT_CAP;
    // Returns the finished result, so the calling thread waits here; for a started check that is
    // the worker's thread.
    const DownloadResult fetched = https_download(request);
    // Either the body or the error is filled in. The worker goes by whether a body is present, so
    // an empty answer counts as fetched and fails later as invalid JSON.
    FetchResult result;
    if (fetched.ok())
        result.body = fetched.body;
    else
        result.error = fetched.error;
    return result;
}

// Hands out a copy, so a worker keeps the fetcher it was built with even if another is installed
// before it runs.
ReleaseFetcher release_fetcher() {
    QMutexLocker lock(&hooks_mutex);
    if (installed_fetcher) return installed_fetcher;
    return fetch_over_network;
}

void set_release_fetcher(ReleaseFetcher fetcher) {
    QMutexLocker lock(&hooks_mutex);
    installed_fetcher = std::move(fetcher);
}

void open_in_browser(const QUrl& url) {
    UrlOpener opener;
    {
        QMutexLocker lock(&hooks_mutex);
        // Copied under the lock and called after its release, so the opener may take its time or
        // install another one.
        opener = installed_opener;
    }
    if (opener)
        opener(url);
    else
        QDesktopServices::openUrl(url);
}

void set_url_opener(UrlOpener opener) {
    QMutexLocker lock(&hooks_mutex);
    installed_opener = std::move(opener);
}

// ---- worker --------------------------------------------------------------------------------------

UpdateCheckWorker::UpdateCheckWorker(ReleaseFetcher fetcher, QObject* parent)
    : QThread(parent),
      _fetcher(fetcher ? std::move(fetcher) : release_fetcher()),
      _platform_suffix(get_platform_asset_suffix()) {}

// Runs on the new thread after start(). With default connections, receivers living in another
// thread get the signals queued in their own event loop.
void UpdateCheckWorker::run() { check(); }

void UpdateCheckWorker::check() {
    UpdateCheckResult result;
    // The fetcher may be any installed function, and an exception leaving run() would end the
    // program, so each one is turned into a failed result.
    try {
        const FetchResult fetched = _fetcher(QString::fromLatin1(GITHUB_API_URL));
        // A fetcher may give neither body nor reason; the general message keeps the error from
        // being blank.
        if (!fetched.body)
            result =
                failure(fetched.error.isEmpty() ? QStringLiteral("No answer from the release service") : fetched.error);
        else
            result = evaluate_release(*fetched.body, QString::fromLatin1(VERSION), _platform_suffix);
    } catch (const std::exception& e) {
        result = failure(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        result = failure("Unexpected error");
    }
    // Stands after the try block, so an exception from a directly connected slot is not taken for
    // a failed check.
    switch (result.kind) {
        case UpdateCheckResult::Kind::NO_UPDATE: emit no_update(); break;
        case UpdateCheckResult::Kind::UPDATE_AVAILABLE:
            emit update_available(result.version, result.notes, result.download_url, result.release_url);
            break;
        case UpdateCheckResult::Kind::FAILED: emit check_failed(result.error); break;
    }
}

// ---- dialog ---------------------------------------------------------------------------------------

UpdateDialog::UpdateDialog(QWidget* parent, const QString& new_version, const QString& release_notes,
                           const QString& download_url, const QString& release_url)
    : QDialog(parent), _new_version(new_version), _download_url(download_url), _release_url(release_url) {
    setWindowTitle("Update Available");
    setModal(true);
    setMinimumWidth(480);
    auto* layout = new QVBoxLayout(this);

    message_label = new QLabel(QStringLiteral("A new version of KV-8M Editor is available!\n"
                                              "\n"
                                              "Current version: %1\n"
                                              "New version: %2")
                                   .arg(QString::fromLatin1(VERSION), new_version));
    // The label would otherwise guess from the text whether it is rich text, and the version is
    // passed in from outside.
    message_label->setTextFormat(Qt::PlainText);
    layout->addWidget(message_label);

    if (!release_notes.isEmpty()) {
        notes_label = new QLabel("Release notes:");
        layout->addWidget(notes_label);
        notes_viewer = new QTextBrowser;
        notes_viewer->setMinimumHeight(200);
        // Links are handed out one by one (see _open_link), never followed inside
        // the viewer and never opened when they are no web address.
        notes_viewer->setOpenLinks(false);
        notes_viewer->setOpenExternalLinks(false);
        notes_viewer->setMarkdown(release_notes);
        connect(notes_viewer, &QTextBrowser::anchorClicked, this, &UpdateDialog::_open_link);
        layout->addWidget(notes_viewer);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    download_button = new QPushButton("Download");
    skip_button = new QPushButton("Skip This Version");
    later_button = new QPushButton("Remind Me Later");
    download_button->setDefault(true);
    connect(download_button, &QPushButton::clicked, this, &UpdateDialog::on_download);
    connect(skip_button, &QPushButton::clicked, this, &UpdateDialog::on_skip);
    // Stores nothing, so the same version can be offered again at a later check.
    connect(later_button, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(download_button);
    buttons->addWidget(skip_button);
    buttons->addWidget(later_button);
    layout->addLayout(buttons);
}

void UpdateDialog::on_download() {
    // The addresses come from the release service: only an https address is handed
    // to the browser (an address of another kind could start any program).
    QUrl url(_download_url);
    // Falls back to the release page when the asset's address is refused, for example because it
    // starts with "http:".
    if (!is_secure_web_url(url)) url = QUrl(_release_url);
    if (!is_secure_web_url(url)) {
        prompts().warning(this, "Warning",
                          QStringLiteral("The download address is not a secure (https) web address and was not "
                                         "opened:\n%1")
                              .arg(_download_url));
        // Leaves the dialog open, so the user can still skip the version or postpone it.
        return;
    }
    open_in_browser(url);
    // Accepted means that the address was handed over, not that anything was downloaded.
    accept();
}

// Closes with the same result as "Remind Me Later"; only the stored version tells the two apart.
void UpdateDialog::on_skip() {
    set_skipped_version(_new_version);
    reject();
}

// Plain http is allowed here, unlike for the download. Other links in the notes, such as file
// addresses or relative ones, are ignored without a message.
void UpdateDialog::_open_link(const QUrl& url) {
    if (url.isValid() && (url.scheme() == "https" || url.scheme() == "http") && !url.host().isEmpty())
        open_in_browser(url);
}

}  // namespace kv8m
