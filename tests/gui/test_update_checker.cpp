// Release check: versions, the release document, the worker's three outcomes with a
// fetcher that answers from memory, the dialog, and what the window shows.
#include "gui/main_window.h"
#include "gui/update_checker.h"
#include "gui_fixture.h"

#include <QAction>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextBrowser>
#include <QTimer>
#include <stdexcept>

using namespace kv8m;

namespace {

// Builds a release document in memory with the four keys that the checks below look at. Each asset
// object carries nothing but its download address, so picking an asset can rest on that address
// alone. The default page ends in v9 whatever the tag is, which tells a page address copied from
// the document apart from one put together out of the tag.
QByteArray release(const QString& tag, const QString& body = "Fixes", const QStringList& assets = {},
                   const QString& page = "https://example.org/releases/tag/v9") {
    QJsonObject o;
    o["tag_name"] = tag;
    o["body"] = body;
    o["html_url"] = page;
    // With no assets given the key is still written, as an empty array. The document that lacks
    // the key altogether is spelled out by hand in the Outcomes test.
    QJsonArray list;
    for (const QString& url : assets) list.append(QJsonObject{{"browser_download_url", url}});
    o["assets"] = list;
    return QJsonDocument(o).toJson();
}

// The body is captured by value because the fetcher can outlive its argument: the window tests
// store it in one statement and the check calls it in a later one, when the temporary body has
// gone.
ReleaseFetcher answering(const QByteArray& body) {
    return [body](const QString&) { return FetchResult{body, QString()}; };
}

// Runs one check on the calling thread and tells which signal came.
struct CheckOutcome {
    QString signal;
    // In the order the signal declares them: version, notes, download address and release page for
    // update_available, the error text for check_failed, and empty for no_update.
    QList<QVariant> arguments;
};
// The spies are connected before check() is called, since a signal emitted earlier would be lost.
// check() runs right here, so its signals have reached the spies by the time it returns and no
// event loop is needed.
CheckOutcome run_check(ReleaseFetcher fetcher) {
    UpdateCheckWorker worker(std::move(fetcher));
    QSignalSpy available(&worker, &UpdateCheckWorker::update_available);
    QSignalSpy none(&worker, &UpdateCheckWorker::no_update);
    QSignalSpy failed(&worker, &UpdateCheckWorker::check_failed);
    worker.check();
    // The sum catches silence as well as a double result. A worker that emitted nothing would
    // otherwise reach the last return and pass for "no_update".
    EXPECT_EQ(available.count() + none.count() + failed.count(), 1);
    if (available.count()) return {"update_available", available.takeFirst()};
    if (failed.count()) return {"check_failed", failed.takeFirst()};
    return {"no_update", {}};
}

}  // namespace

TEST(ReleaseVersions, CompareAsNumbers) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    // Parts compare as numbers: 0.5.10 is above 0.5.4 because 10 > 4, though as text "10" sorts
    // before "4". Absent parts count as zero, so 0.5 equals 0.5.0. A suffix ranks below the same
    // numbers without one (1.0-beta < 1.0), but the numbers decide first, so 0.6.0-beta is still
    // above 0.5.4.
    const Case cases[] = {
        {"0.5.4", "0.5.4", 0},    {"0.5.10", "0.5.4", 1},  {"0.5", "0.5.0", 0},     {"1.0", "0.9.9", 1},
        {"0.5.4", "0.5.4.1", -1}, {"1.0-beta", "1.0", -1}, {"1.0rc2", "1.0rc1", 1}, {"0.6.0-beta", "0.5.4", 1},
    };
    for (const Case& c : cases) {
        const auto a = ReleaseVersion::parse(c.a);
        const auto b = ReleaseVersion::parse(c.b);
        // Stops the test here if either side did not parse, because the next lines dereference
        // both.
        ASSERT_TRUE(a && b) << c.a << " " << c.b;
        EXPECT_EQ(compare_versions(*a, *b), c.expected) << c.a << " vs " << c.b;
        // The swapped pair must give the negated result, so the table lists each pair in one
        // direction only. For equal versions, -0 is still 0.
        EXPECT_EQ(compare_versions(*b, *a), -c.expected) << c.b << " vs " << c.a;
    }
    // parse() takes the bare number, so "v1.0" is refused here; evaluate_release strips the v
    // beforehand. Empty parts and an empty suffix are refused too, and so is 99999999999, which is
    // too large for a 32-bit int.
    for (const char* bad : {"latest", "", "v1.0", ".1", "1..2", "1.", "1.0-", "99999999999.0"})
        EXPECT_FALSE(ReleaseVersion::parse(bad)) << bad;
}

// The running version and the system name are passed in as arguments, so every outcome, including
// those for other systems, can be checked on one machine without a thread or a fetcher.
TEST(ReleaseDocument, Outcomes) {
    const QString linux_url = "https://example.org/dl/kv8m-editor-linux.tar.gz";
    const QString windows_url = "https://example.org/dl/kv8m-editor-windows.zip";
    const QStringList both = {linux_url, windows_url};

    // Only a strictly higher release counts as an update: the same version and an older one both
    // give NO_UPDATE.
    EXPECT_EQ(evaluate_release(release("v0.5.4"), "0.5.4", "linux").kind, UpdateCheckResult::Kind::NO_UPDATE);
    EXPECT_EQ(evaluate_release(release("v0.5.3"), "0.5.4", "linux").kind, UpdateCheckResult::Kind::NO_UPDATE);

    // The Linux asset comes first in the list, so asking for "windows" shows that the asset is
    // matched to the system and not just taken from the front.
    UpdateCheckResult r = evaluate_release(release("v0.5.10", "Notes", both), "0.5.4", "windows");
    EXPECT_EQ(r.kind, UpdateCheckResult::Kind::UPDATE_AVAILABLE);
    EXPECT_EQ(r.version, "0.5.10");
    EXPECT_EQ(r.notes, "Notes");
    EXPECT_EQ(r.download_url, windows_url);
    EXPECT_EQ(r.release_url, "https://example.org/releases/tag/v9");
    EXPECT_EQ(evaluate_release(release("v0.5.10", "", both), "0.5.4", "linux").download_url, linux_url);
    // No asset for this system: the release page.
    EXPECT_EQ(evaluate_release(release("v0.5.10", "", both), "0.5.4", "macos").download_url,
              "https://example.org/releases/tag/v9");

    // More than one leading v is stripped: "vv1.0" is read as 1.0, which is above 0.5.4, so the
    // result carries a version.
    EXPECT_EQ(evaluate_release(release("vv1.0"), "0.5.4", "linux").version, "1.0");

    // Missing notes, page and assets are empty; a null body too.
    r = evaluate_release(R"({"tag_name": "v2.0", "body": null})", "0.5.4", "linux");
    EXPECT_EQ(r.kind, UpdateCheckResult::Kind::UPDATE_AVAILABLE);
    EXPECT_EQ(r.notes, "");
    EXPECT_EQ(r.release_url, "");
    EXPECT_EQ(r.download_url, "");

    struct Failing {
        const char* document;
        const char* error;
    };
    // The first five texts are complete messages; the last two end at the colon because the rest
    // describes the parse error, hence the startsWith below. The tag is quoted as it was sent: "v"
    // has no number left once stripped, yet the message still says 'v'. A numeric tag counts as no
    // tag.
    const Failing failing[] = {
        {R"({"tag_name": "latest"})", "Invalid version in release tag: 'latest'"},
        {R"({"tag_name": "v"})", "Invalid version in release tag: 'v'"},
        {R"({"body": "no tag"})", "Invalid release information: no tag_name"},
        {R"({"tag_name": 5})", "Invalid release information: no tag_name"},
        {R"(["v1.0"])", "Invalid release information: not a JSON object"},
        {"<html>rate limited</html>", "Invalid release information: "},
        {"", "Invalid release information: "},
    };
    for (const Failing& f : failing) {
        r = evaluate_release(f.document, "0.5.4", "linux");
        EXPECT_EQ(r.kind, UpdateCheckResult::Kind::FAILED) << f.document;
        EXPECT_TRUE(r.error.startsWith(f.error)) << f.document << " gave " << r.error.toStdString();
    }
}

TEST(UpdateWorker, EmitsExactlyOneResult) {
    CheckOutcome o = run_check(answering(release("v0.5.4")));
    EXPECT_EQ(o.signal, "no_update");

    // The name is built from the suffix of the system the test runs on, so the expected asset is
    // right on each of them. The other asset is listed first, and taking the first one would fail.
    const QString asset = "https://example.org/dl/kv8m-" + get_platform_asset_suffix() + ".bin";
    o = run_check(answering(release("v0.6.0", "New things", {"https://example.org/dl/other.bin", asset})));
    ASSERT_EQ(o.signal, "update_available");
    EXPECT_EQ(o.arguments.value(0).toString(), "0.6.0");
    EXPECT_EQ(o.arguments.value(1).toString(), "New things");
    EXPECT_EQ(o.arguments.value(2).toString(), asset);
    EXPECT_EQ(o.arguments.value(3).toString(), "https://example.org/releases/tag/v9");

    o = run_check([](const QString&) { return FetchResult{std::nullopt, "Host api.example.org not found"}; });
    EXPECT_EQ(o.signal, "check_failed");
    EXPECT_EQ(o.arguments.value(0).toString(), "Host api.example.org not found");

    // An exception from the fetcher has to come out of check() as a check_failed result with its
    // what() text. The return type is written out because a lambda that only throws would be
    // deduced as returning void.
    o = run_check([](const QString&) -> FetchResult { throw std::runtime_error("socket gone"); });
    EXPECT_EQ(o.signal, "check_failed");
    EXPECT_EQ(o.arguments.value(0).toString(), "socket gone");

    o = run_check(answering("not json"));
    EXPECT_EQ(o.signal, "check_failed");

    // The request goes to the release resource the build names (https when named).
    QString asked;
    // Capturing by reference is fine here, as run_check() has finished with the fetcher before
    // `asked` is read. The outcome itself is not needed, only the address the worker passed in.
    run_check([&](const QString& url) {
        asked = url;
        return FetchResult{release("v0.5.4"), QString()};
    });
    EXPECT_EQ(asked, GITHUB_API_URL);
    // A build may name no address. Then both sides of the comparison above are empty and there is
    // no scheme to check.
    if (!asked.isEmpty()) {
        EXPECT_TRUE(is_secure_web_url(QUrl(asked)));
    }
}

// A refusal has the same shape as a network failure, no body and a text in `error`, so the worker
// can report it through check_failed like any other.
TEST(UpdateWorker, NetworkFetcherRefusesPlainAddresses) {
    // Refused before any request is made.
    EXPECT_EQ(fetch_over_network(QString()).error, "No release address is configured for this build");
    const FetchResult r = fetch_over_network("http://example.org/releases/latest");
    EXPECT_FALSE(r.body);
    EXPECT_EQ(r.error, "Not an https address: http://example.org/releases/latest");
    EXPECT_FALSE(fetch_over_network("file:///etc/passwd").body);
}

TEST(UpdateWorker, SecureAddresses) {
    EXPECT_TRUE(is_secure_web_url(QUrl("https://example.org/a.zip")));
    for (const char* url : {"http://example.org/a.zip", "file:///tmp/a.sh", "javascript:alert(1)", "https:///x", "",
                            "example.org/a.zip", "ftp://example.org/a"})
        EXPECT_FALSE(is_secure_web_url(QUrl(url))) << url;
}

// ---- the dialog ---------------------------------------------------------------------------------

class UpdateDialogTest : public GuiTest {
protected:
    // Replaces the opener, so that a click records the address in `opened` instead of starting a
    // browser.
    void SetUp() override {
        GuiTest::SetUp();
        set_url_opener([this](const QUrl& url) { opened.append(url.toString()); });
    }
    // The opener installed in SetUp holds `this`. It is replaced before the fixture goes, or a
    // later call would write into a destroyed list.
    void TearDown() override {
        set_url_opener([](const QUrl&) {});
    }
    // Addresses in the order they were opened. The list runs on across the dialogs of one test,
    // which is why later blocks still expect a size of 1.
    QStringList opened;
};

TEST_F(UpdateDialogTest, TextsAndNotes) {
    UpdateDialog dialog(nullptr, "0.6.0", "**Bold** and a [link](https://example.org/x)",
                        "https://example.org/dl/a.zip", "https://example.org/r");
    EXPECT_EQ(dialog.windowTitle(), "Update Available");
    EXPECT_TRUE(dialog.isModal());
    EXPECT_GE(dialog.minimumWidth(), 480);
    EXPECT_EQ(dialog.message_label->text(),
              "A new version of KV-8M Editor is available!\n\nCurrent version: 0.5.4\nNew version: 0.6.0");
    ASSERT_NE(dialog.notes_label, nullptr);
    EXPECT_EQ(dialog.notes_label->text(), "Release notes:");
    ASSERT_NE(dialog.notes_viewer, nullptr);
    EXPECT_GE(dialog.notes_viewer->minimumHeight(), 200);
    // The notes are rendered as Markdown: the asterisks and the link target are gone from the
    // plain text.
    EXPECT_EQ(dialog.notes_viewer->toPlainText().trimmed(), "Bold and a link");
    EXPECT_TRUE(dialog.download_button->isDefault());

    // Links of the notes open in the browser only when they are web addresses.
    emit dialog.notes_viewer->anchorClicked(QUrl("https://example.org/x"));
    // Emitting the signal by hand does what a click on a link would do, without having to find the
    // link on screen. This address must leave `opened` as it was.
    emit dialog.notes_viewer->anchorClicked(QUrl("file:///usr/bin/xterm"));
    EXPECT_EQ(opened, QStringList({"https://example.org/x"}));

    // Without notes, neither the label nor the viewer is created and both pointers stay null, so
    // code using them has to test them first.
    UpdateDialog bare(nullptr, "0.6.0", "", "https://example.org/dl/a.zip", "https://example.org/r");
    EXPECT_EQ(bare.notes_label, nullptr);
    EXPECT_EQ(bare.notes_viewer, nullptr);
    EXPECT_TRUE(bare.findChildren<QTextBrowser*>().isEmpty());
    QStringList buttons;
    for (QPushButton* b : bare.findChildren<QPushButton*>()) buttons.append(b->text());
    EXPECT_EQ(buttons, QStringList({"Download", "Skip This Version", "Remind Me Later"}));
}

TEST_F(UpdateDialogTest, ButtonsOpenSkipOrClose) {
    {
        UpdateDialog dialog(nullptr, "0.6.0", "", "https://example.org/dl/a.zip", "https://example.org/r");
        dialog.download_button->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(opened, QStringList({"https://example.org/dl/a.zip"}));
        EXPECT_EQ(get_skipped_version(), "");
    }
    {
        UpdateDialog dialog(nullptr, "0.6.0", "", "https://example.org/dl/a.zip", "https://example.org/r");
        dialog.skip_button->click();
        // Skipping stores the offered version and opens nothing; the one address in `opened` is
        // still that of the first block.
        EXPECT_EQ(get_skipped_version(), "0.6.0");
        EXPECT_EQ(opened.size(), 1);
    }
    {
        // Forgets what the block before stored. Otherwise the last check could not tell "Remind Me
        // Later" from a skip.
        set_skipped_version("");
        UpdateDialog dialog(nullptr, "0.6.0", "", "https://example.org/dl/a.zip", "https://example.org/r");
        dialog.later_button->click();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(get_skipped_version(), "");
        EXPECT_EQ(opened.size(), 1);
    }
}

TEST_F(UpdateDialogTest, OnlyHttpsDownloadsAreOpened) {
    opened.clear();
    {
        // A plain download address falls back to a secure release page.
        UpdateDialog dialog(nullptr, "0.6.0", "", "http://example.org/dl/a.zip", "https://example.org/r");
        dialog.download_button->click();
        EXPECT_EQ(opened, QStringList({"https://example.org/r"}));
    }
    {
        // Neither address qualifies, so nothing is opened (the size of 1 is from the block above),
        // the dialog is not accepted, and the warning names the download address, not the page.
        UpdateDialog dialog(nullptr, "0.6.0", "", "file:///tmp/run.sh", "javascript:alert(1)");
        dialog.download_button->click();
        EXPECT_EQ(opened.size(), 1);
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(prompter.last().kind, PromptKind::WARNING);
        EXPECT_EQ(prompter.last().text,
                  "The download address is not a secure (https) web address and was not opened:\nfile:///tmp/run.sh");
    }
}

// ---- the window ---------------------------------------------------------------------------------

namespace {

// Plain tabs: only the window's own handling is under test.
class PlainTabs : public TabFactory {
public:
    EditorTab* create_tab(TabId, QWidget*) override { return nullptr; }
};

// Drives a whole window against a fetcher held in memory. A test sets the fetcher, starts a check
// and calls finish_check(), which delivers the result. Where an update dialog is expected,
// close_next_dialog() must come before finish_check(), because the dialog runs inside it.
class WindowUpdateCheck : public UpdateDialogTest {
protected:
    void SetUp() override {
        UpdateDialogTest::SetUp();
        _previous = release_fetcher();
        window = std::make_unique<MainWindow>(nullptr, &tabs);
    }
    // The window goes first, while the test's fetcher and opener are still in place, and only then
    // are they put back. The last line fails a test that met a dialog nobody had queued an answer
    // for.
    void TearDown() override {
        window.reset();
        set_release_fetcher(_previous);
        UpdateDialogTest::TearDown();
        EXPECT_TRUE(prompter.problems.isEmpty()) << prompter.problems.join("; ").toStdString();
    }
    // Lets the check started last run to its end and delivers its result.
    void finish_check() {
        // A QPointer becomes null when its object is deleted, which is what the last line of this
        // helper tests; a raw pointer would dangle there.
        QPointer<UpdateCheckWorker> worker = window->update_worker();
        ASSERT_TRUE(worker);
        worker->wait();
        // wait() only ends the thread. Its result is queued for this thread and arrives here, and
        // a deferred delete needs the explicit call below, since processEvents() does not handle
        // those by itself.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(worker);  // the worker has gone
    }
    // Answers the next update dialog once it runs: records its new-version line and
    // closes it with "Remind Me Later".
    void close_next_dialog() {
        // The cast is unchecked, so this may only be queued where the next dialog really is the
        // update dialog.
        prompter.answer_dialog([this](QDialog& dialog) {
            auto& d = static_cast<UpdateDialog&>(dialog);
            shown.append(d.message_label->text().section('\n', -1));
            d.later_button->click();
            return d.result();
        });
    }

    // Declared before `window`, which holds a pointer to it: members are destroyed in reverse
    // order, so the factory outlives the window.
    PlainTabs tabs;
    std::unique_ptr<MainWindow> window;
    QStringList shown;

private:
    ReleaseFetcher _previous;
};

}  // namespace

TEST_F(WindowUpdateCheck, ManualCheckReportsEveryOutcome) {
    set_release_fetcher(answering(release("v0.5.4")));
    window->action_check_updates->trigger();
    finish_check();
    EXPECT_EQ(prompter.last().kind, PromptKind::INFORMATION);
    EXPECT_EQ(prompter.last().title, "Up to Date");
    EXPECT_EQ(prompter.last().text, "You are running the latest version (0.5.4).");

    set_release_fetcher([](const QString&) { return FetchResult{std::nullopt, "Connection refused"}; });
    window->check_for_updates();
    finish_check();
    EXPECT_EQ(prompter.last().kind, PromptKind::WARNING);
    EXPECT_EQ(prompter.last().title, "Update Check Failed");
    EXPECT_EQ(prompter.last().text, "Could not check for updates:\nConnection refused");

    // A skipped version is still shown when asked for.
    set_skipped_version("0.7.0");
    set_release_fetcher(answering(release("v0.7.0")));
    window->check_for_updates();
    // Queued after the check has started but still in time, as the result is not delivered until
    // finish_check() processes events.
    close_next_dialog();
    finish_check();
    EXPECT_EQ(shown, QStringList({"New version: 0.7.0"}));
}

TEST_F(WindowUpdateCheck, AutomaticCheckRunsOnceAndStaysQuiet) {
    int requests = 0;
    set_release_fetcher([&](const QString&) {
        // Runs on the worker's side. The count is read only after finish_check() has waited for
        // the worker, so the two do not race.
        ++requests;
        return FetchResult{std::nullopt, "offline"};
    });
    window->show();
    finish_check();
    window->hide();
    // A second show of the same window starts no further check: there is no worker and the request
    // count stays at 1.
    window->show();
    EXPECT_EQ(window->update_worker(), nullptr);
    EXPECT_EQ(requests, 1);
    EXPECT_TRUE(prompter.records.isEmpty());

    // Disabled: no check at all.
    set_update_check_enabled(false);
    // Needs a new window, because the first has already had its automatic check and would stay
    // quiet whatever the setting says.
    auto second = std::make_unique<MainWindow>(nullptr, &tabs);
    second->show();
    EXPECT_EQ(second->update_worker(), nullptr);
    EXPECT_EQ(requests, 1);
}

TEST_F(WindowUpdateCheck, AutomaticCheckIgnoresTheSkippedVersion) {
    set_skipped_version("0.7.0");
    set_release_fetcher(answering(release("v0.7.0")));
    window->show();
    finish_check();  // a dialog would find no answer and be noted as a problem
    EXPECT_TRUE(shown.isEmpty());

    // A newer release than the skipped one is offered.
    set_release_fetcher(answering(release("v0.8.0")));
    auto second = std::make_unique<MainWindow>(nullptr, &tabs);
    // The helpers work on `window`, so the new one takes its place, and the earlier window is
    // destroyed here.
    window = std::move(second);
    window->show();
    close_next_dialog();
    finish_check();
    EXPECT_EQ(shown, QStringList({"New version: 0.8.0"}));

    // Up to date: silent.
    prompter.clear();
    set_release_fetcher(answering(release("v0.5.4")));
    window = std::make_unique<MainWindow>(nullptr, &tabs);
    window->show();
    finish_check();
    EXPECT_TRUE(prompter.records.isEmpty());
}
