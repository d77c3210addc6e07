// The Address Book tab at the size of a worldwide user list, headless: how long
// from the file dialog closing until the table shows the imported book, and how
// long each search takes from its start (after the typing pause) until its rows
// are shown.
//
//   bench_addressbook_tab [--file PATH] [--repeat N]
//
// The file is one bench_addressbook left behind (--keep); by default
// /tmp/kv8m_bench_addressbook.csv.
#include "gui/tabs/addressbook_widget.h"
#include "gui/prompts.h"
#include "kv8m_codeplug/global_contacts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kv8m;

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

template <typename Done>
double until(Done done) {
    QElapsedTimer t;
    t.start();
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return double(t.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QString path = QStringLiteral("/tmp/kv8m_bench_addressbook.csv");
    int repeat = 3;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--file" && i + 1 < args.size())
            path = args[++i];
        else if (args[i] == "--repeat" && i + 1 < args.size())
            repeat = std::max(1, args[++i].toInt());
    }
    if (!QFile::exists(path)) {
        std::fprintf(stderr, "no file %s (run bench_addressbook --keep first)\n", qPrintable(path));
        return 1;
    }
    ScriptedPrompter prompter;
    set_prompter(&prompter);

    std::vector<double> imports;
    const char* queries[] = {"d",    "dl", "dl1", "dl1a", "3", "31", "310", "3106", "j",  "jo",  "joh",
                             "john", "m",  "mü",  "mül",  "и", "ив", "王",  "s",    "sm", "smi", "zz9"};
    std::vector<std::vector<double>> searches(std::size(queries));
    qsizetype entries = 0;
    {
        // Where the time goes, once: the import worker's steps as they start, run
        // on this thread outside the timed imports.
        QElapsedTimer clock;
        clock.start();
        ImportWorker steps(path, AddressBookWidget::MAX_IMPORT_CONTACTS);
        QObject::connect(&steps, &ImportWorker::progress_update, [&clock](const QString& t) {
            if (!t.startsWith(QLatin1String("Importing contacts")))
                std::printf("  %7.1f ms  %s\n", double(clock.nsecsElapsed()) / 1e6, qPrintable(t));
        });
        QObject::connect(&steps, &ImportWorker::import_complete, [&clock] {
            std::printf("  %7.1f ms  book handed over\n", double(clock.nsecsElapsed()) / 1e6);
        });
        steps.execute();
    }
    for (int r = 0; r < repeat; ++r) {
        AddressBookWidget tab;
        tab.show();
        prompter.answer_file(path);
        prompter.answer_button(QMessageBox::Yes);  // "Large Database"
        // From the file dialog closing until the table shows the new book.
        bool started = false;
        imports.push_back(until([&] {
            if (!started) {
                started = true;
                tab.import_csv();
            }
            return !tab.import_running() && tab.get_database()->size() > 0;
        }));
        entries = tab.get_database()->size();
        // The index is built in the background after the import; searches wait for it.
        tab.wait_for_search();
        for (size_t q = 0; q < std::size(queries); ++q) {
            tab.set_search_text(QString::fromUtf8(queries[q]));
            const int before = tab.searches_started();
            searches[q].push_back(until([&] {
                if (tab.searches_started() == before) tab.start_search();
                return tab.stats_text() != QStringLiteral("Searching...");
            }));
        }
    }
    std::printf("%lld entries from %s, %d runs, medians in ms\n\n", (long long)entries, qPrintable(path), repeat);
    std::printf("import, file dialog closed to table shown: %8.1f  (of which %d ms is the pause the tab takes)\n\n",
                median(imports), AddressBookWidget().import_finish_delay_ms);
    double worst = 0;
    for (size_t q = 0; q < std::size(queries); ++q) {
        std::printf("search '%s'%*s %8.2f\n", queries[q], int(10 - QString::fromUtf8(queries[q]).size()), "",
                    median(searches[q]));
        worst = std::max(worst, median(searches[q]));
    }
    std::printf("\nslowest search: %.2f ms\n", worst);
    set_prompter(nullptr);
    return 0;
}
