// The user list download against importing the same file from disk, in the Address
// Book tab, headless: from the click until the table shows the book. The list is
// served by a local HTTP server on 127.0.0.1 (its own thread), so the figure is the
// download's own cost (the client, the checks, the cache) over the import.
//
//   bench_userlist_download [--rows N] [--repeat N]
#include "../tests/common/local_http_server.h"
#include "../tests/common/user_csv.h"
#include "gui/preferences.h"
#include "gui/prompts.h"
#include "gui/tabs/addressbook_widget.h"
#include "gui/userlist_download.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kv8m;

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Runs the event loop until the tab is idle with a book of `rows`; milliseconds.
double until_shown(AddressBookWidget& tab, qsizetype rows, QElapsedTimer& t) {
    while (tab.download_running() || tab.import_running() || tab.model()->total_contacts() != rows)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return double(t.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rows = 300000, repeat = 5;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--rows" && i + 1 < args.size())
            rows = args[++i].toInt();
        else if (args[i] == "--repeat" && i + 1 < args.size())
            repeat = std::max(1, args[++i].toInt());
    }
    QTemporaryDir dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath("prefs"));
    set_user_list_folder(dir.filePath("cache"));
    const QByteArray csv = test::make_user_csv(rows);
    const QString path = dir.filePath("user.csv");
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(csv) != csv.size()) return 1;
    }
    test::LocalHttpServer server;
    server.serve("/user.csv", test::HttpResponse{200, "OK", {}, csv});  // no validators: a full download each time
    Preferences().setValue(KEY_USERLIST_URL, server.url("/user.csv"));
    ScriptedPrompter prompter;
    set_prompter(&prompter);

    std::vector<double> imports, downloads;
    for (int r = 0; r < repeat; ++r) {
        {
            AddressBookWidget tab;
            tab.import_finish_delay_ms = 0;
            prompter.answer_file(path);
            prompter.answer_button(QMessageBox::Yes);
            QElapsedTimer t;
            t.start();
            tab.import_csv();
            imports.push_back(until_shown(tab, rows, t));
        }
        {
            AddressBookWidget tab;
            tab.import_finish_delay_ms = 0;
            prompter.answer_button(QMessageBox::Yes);
            QElapsedTimer t;
            t.start();
            tab.download_user_list();
            downloads.push_back(until_shown(tab, rows, t));
        }
    }
    const double i = median(imports), d = median(downloads);
    std::printf("rows %d, %lld bytes, median of %d\n", rows, qlonglong(csv.size()), repeat);
    std::printf("import from disk      %8.1f ms\n", i);
    std::printf("download to the table %8.1f ms\n", d);
    std::printf("ratio download / import %.2f (goal at most 1.3)\n", d / i);
    return 0;
}
