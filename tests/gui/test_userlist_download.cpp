// The Address Book tab's "Download...": the user list from a local server into the
// table, the age line, cancel, refusals that keep the book and the cached list, the
// start-up load, and the Options that hold the address.
#include "gui/dialogs/options_dialog.h"
#include "gui/preferences.h"
#include "gui/tabs/addressbook_widget.h"
#include "gui/userlist_download.h"
#include "gui_fixture.h"
#include "kv8m_codeplug/global_contacts.h"
#include "local_http_server.h"
#include "user_csv.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>

using namespace kv8m;
using kv8m::test::HttpResponse;
using kv8m::test::LocalHttpServer;

namespace {

// A file that cannot be opened reads as empty, so comparing it with a real list fails instead of
// passing unnoticed.
QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Gives the tab a temporary cache folder and a server on this machine. A test puts a reply on the
// server, points the preference at it with use(), and calls download(), which returns once both
// the transfer and the import that follows are over.
class UserListTab : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        ASSERT_TRUE(cache_dir.isValid());
        // Set before the tab is created, because a new tab already shows the age of the list it
        // finds in this folder.
        set_user_list_folder(cache_dir.path());
        // Lowers the least number of entries to 10, below the smallest list downloaded here (30
        // entries).
        Preferences().setValue(KEY_USERLIST_MIN_ENTRIES, 10);
        tab = std::make_unique<AddressBookWidget>();
        tab->import_finish_delay_ms = 0;
    }
    // The tab goes before the folder setting is reset, so it never sees a folder other than the
    // temporary one.
    void TearDown() override {
        tab.reset();
        set_user_list_folder(QString());
    }

    void use(const char* path) { Preferences().setValue(KEY_USERLIST_URL, server.url(path)); }

    // Runs the download and the import after it until the tab is idle again.
    void download() {
        tab->download_user_list();
        finish();
    }
    // The end of the download is handled in the event loop and starts the import, so one wait is
    // not enough: each turn waits for the import and then delivers events. After 200 turns the
    // loop gives up and the assertions fail instead of the test hanging.
    void finish() {
        tab->wait_for_download();
        for (int i = 0; i < 200 && (tab->download_running() || tab->import_running()); ++i) {
            tab->wait_for_import();
            QCoreApplication::processEvents();
        }
        ASSERT_FALSE(tab->download_running());
        ASSERT_FALSE(tab->import_running());
    }

    QTemporaryDir cache_dir;
    LocalHttpServer server;
    std::unique_ptr<AddressBookWidget> tab;
    QString today = QDate::currentDate().toString(Qt::ISODate);
};

}  // namespace

TEST_F(UserListTab, DownloadFillsTheTableAndTheAgeLine) {
    EXPECT_EQ(tab->age_text(), "No user list downloaded yet");
    const QByteArray list = test::make_user_csv(40);
    // Answers 304 without a body once the client sends back the ETag it was given, quotes
    // included. The first request carries none and gets the full list.
    server.route("/user.csv", [&](const test::HttpRequest& req) {
        if (req.headers.value("if-none-match") == "\"1\"")
            return HttpResponse{304, "Not Modified", {}, {}, -1, false, false};
        return HttpResponse{200, "OK", {{"ETag", "\"1\""}}, list};
    });
    use("/user.csv");
    download();
    EXPECT_EQ(tab->model()->total_contacts(), 40);
    EXPECT_EQ(prompter.last().title, "Import Successful");
    EXPECT_EQ(prompter.last().text,
              "Successfully imported 40 contacts!\n\nDownloaded 40 entries from " + server.url("/user.csv") + ".");
    EXPECT_EQ(tab->age_text(), "User list from " + today + ", 40 entries");
    EXPECT_EQ(read_all(user_list_cache(cache_dir.path()).data_path()), list);

    // Unchanged on the server: the cached list is read again, as a file is.
    tab->set_database(std::make_shared<GlobalContactDatabase>());
    // The database was just replaced by an empty one and a 304 brings no data, so these 40
    // contacts can only come from the cached file.
    download();
    EXPECT_EQ(tab->model()->total_contacts(), 40);
    EXPECT_EQ(prompter.last().text,
              "Successfully imported 40 contacts!\n\nThe user list has not changed since " + today + ".");
    EXPECT_TRUE(prompter.problems.isEmpty()) << prompter.problems.join('\n').toStdString();
}

TEST_F(UserListTab, RefusalKeepsTheBookAndTheCachedList) {
    server.serve("/user.csv", HttpResponse{200, "OK", {}, test::make_user_csv(30)});
    use("/user.csv");
    download();
    ASSERT_EQ(tab->model()->total_contacts(), 30);
    const QByteArray kept = read_all(user_list_cache(cache_dir.path()).data_path());

    // The page arrives with status 200, so it has to be refused for its content; the status gives
    // no hint.
    server.serve("/maintenance", HttpResponse{200, "OK", {}, "<!DOCTYPE html><p>Maintenance</p>"});
    use("/maintenance");
    // Drops the box of the good import, so that last() below can only be the refusal.
    prompter.clear();
    download();
    EXPECT_EQ(prompter.last().title, "Download Failed");
    EXPECT_EQ(prompter.last().text, server.url("/maintenance") +
                                        " did not send a user list (no CSV header with DMR IDs and call signs; it "
                                        "starts with \"<!DOCTYPE html><p>Maintenance</p>\"); the list from " +
                                        today + " is kept");
    EXPECT_EQ(tab->model()->total_contacts(), 30);
    EXPECT_EQ(read_all(user_list_cache(cache_dir.path()).data_path()), kept);
    // Both buttons must be usable again after a failure, or the user could not retry.
    EXPECT_TRUE(ui<QPushButton>(*tab, "download_button")->isEnabled());
    EXPECT_TRUE(ui<QPushButton>(*tab, "import_button")->isEnabled());
}

TEST_F(UserListTab, CancelHalfwayKeepsEverything) {
    const QByteArray list = test::make_user_csv(400);
    // The server sends half of the body and then holds the connection open. The transfer can
    // therefore not finish before the test presses Cancel.
    server.serve("/slow", HttpResponse{200, "OK", {}, list, list.size() / 2, true});
    use("/slow");
    tab->download_user_list();
    auto* dialog = tab->findChild<QProgressDialog*>("download_progress");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Downloading User List");
    // Half the body has come when the dialog counts it.
    const QString half = QLocale(QLocale::English).toString(list.size() / 2);
    // Waits on the count itself, not on a number of event loop turns: on a busy machine
    // the download thread may take a while to get the first half through.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->labelText().contains(half + " of "); }, 60000))
        << dialog->labelText().toStdString();
    EXPECT_TRUE(dialog->labelText().startsWith("Downloading the user list from 127.0.0.1\n" + half + " of " +
                                               QLocale(QLocale::English).toString(list.size()) + " bytes"))
        << dialog->labelText().toStdString();
    auto* cancel = dialog->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), "Cancel");
    cancel->click();
    finish();
    // The server sees its held connection close, so cancelling really ends the transfer and does
    // not just hide the dialog.
    EXPECT_TRUE(server.wait_for_held_close());
    // A cancel is reported in the age line only, without a box, and the half list that had arrived
    // is not cached.
    EXPECT_EQ(tab->age_text(), "Download cancelled; there is no earlier list");
    EXPECT_TRUE(prompter.records.isEmpty());
    EXPECT_EQ(tab->model()->total_contacts(), 0);
    EXPECT_FALSE(user_list_cache(cache_dir.path()).has_data());
}

TEST_F(UserListTab, CachedListLoadsAtStartWhenAsked) {
    // Puts a list into the cache directly, with no server involved. The 25 in the info is what the
    // age line shows, even while the table is still empty.
    user_list_cache(cache_dir.path())
        .store(test::make_user_csv(25),
               CachedListInfo{"https://example.org/user.csv", QDateTime::currentDateTimeUtc(), {}, {}, 25});
    AddressBookWidget off;
    // Gives a load that was queued by the constructor the chance to start, so the checks below do
    // not pass merely by being early.
    QCoreApplication::processEvents();
    EXPECT_FALSE(off.import_running());
    EXPECT_EQ(off.model()->total_contacts(), 0) << "off by default";
    EXPECT_EQ(off.age_text(), "User list from " + today + ", 25 entries");

    Preferences().setValue(KEY_USERLIST_LOAD_AT_START, true);
    AddressBookWidget on;
    on.import_finish_delay_ms = 0;
    // Loops on the empty table as well: the load may not have begun when the constructor returns,
    // and import_running() alone could end the loop at once.
    for (int i = 0; i < 200 && (on.model()->total_contacts() == 0 || on.import_running()); ++i) {
        on.wait_for_import();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(on.model()->total_contacts(), 25);
    EXPECT_TRUE(prompter.records.isEmpty()) << "no box at start-up";
}

TEST_F(UserListTab, OptionsHoldTheAddressAndTheStartUpLoad) {
    EXPECT_EQ(user_list_url(), "https://radioid.net/static/user.csv");
    EXPECT_FALSE(load_user_list_at_start());
    OptionsDialog dialog;
    EXPECT_EQ(dialog.userlist_url_edit()->text(), "https://radioid.net/static/user.csv");
    EXPECT_FALSE(dialog.userlist_startup_check()->isChecked());
    // The blanks around the address are there to be trimmed when the dialog is accepted.
    dialog.userlist_url_edit()->setText(" https://mirror.example/users.csv ");
    dialog.userlist_startup_check()->setChecked(true);
    dialog.accept();
    EXPECT_EQ(user_list_url(), "https://mirror.example/users.csv");
    EXPECT_TRUE(load_user_list_at_start());
    OptionsDialog again;
    // An emptied field brings back the default address instead of leaving the tab without one.
    again.userlist_url_edit()->clear();
    again.accept();
    EXPECT_EQ(user_list_url(), "https://radioid.net/static/user.csv");
}
