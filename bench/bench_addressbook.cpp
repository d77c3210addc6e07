// Address book timing: generates a DMR user CSV (500,000 rows by default), then
// times in one run:
//
// - the whole `kv8m addressbook search FILE QUERY` (import, index and one search,
//   process start-up included) side by side with `wc -l FILE` and with the SQLite
//   shell importing, indexing and querying the same file (when `sqlite3` is
//   installed), the commands taking turns; medians, ratios and the command's peak
//   memory. --vs-cli names a second kv8m (an older build) to run in the same turns;
//
// - in-process phases: import, index build, searches, radio image, CSV export,
//   with the import's peak memory (VmHWM).
//
//   bench_addressbook [--rows N] [--repeat N] [--sorted] [--file PATH] [--keep] [--reuse]
//                     [--cli PATH] [--vs-cli PATH] [--query TEXT]
//
// Everything runs --repeat times (5 by default) within the run; the machine may
// be shared, so medians are shown, and CPU time beside wall time for the phases.
#include "kv8m_codeplug/global_contacts.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStandardPaths>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace kv8m;
using Clock = std::chrono::steady_clock;

namespace {

// The clock is steady, so setting the system time during a run cannot stretch a duration or turn
// it negative.
double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// CPU time of this process: the machine is shared, so wall time alone can
// include time spent waiting for a core.
double cpu_ms() {
    // The figure counts from the start of the process and adds up its threads, so a single reading
    // says little; measure() takes the difference of two. Child processes are not in it, which is
    // why run_process asks wait4 for theirs.
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Give the key with its colon, as in "VmRSS:". atol skips the blanks after it and stops at the
// unit, so "VmHWM:   20480 kB" gives 20480. The result is -1 when the file cannot be read or has
// no such line.
long status_kb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
    return -1;
}

// Resets VmHWM so that the figure covers what follows, not the generator.
void reset_peak() {
    // Where this cannot be opened the peak simply stays as it was, and later VmHWM readings still
    // include what came before.
    std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f) return;
    std::fputs("5", f);
    // Closing pushes out the buffered byte, so the reset has taken place by the time the function
    // returns.
    std::fclose(f);
}

// The raw material for one country's rows. None of the lists may be empty, because generate()
// picks an entry modulo the list's size. The weight is relative to the sum over the regions.
struct Region {
    const char* country;
    std::vector<const char*> prefixes;
    std::vector<const char*> states;
    std::vector<const char*> cities;
    std::vector<const char*> first;
    std::vector<const char*> last;
    int weight;
};

// The weights add up to 100, so each reads as a percentage: about 40 rows in 100 are from the
// United States. City and state are drawn independently and need not belong together. The
// accented, Chinese and Cyrillic entries give the import and the searches text beyond ASCII, and
// "Washington, D.C." brings in a field that needs quotes.
std::vector<Region> regions() {
    return {
        {"United States",
         {"W", "K", "N", "KD", "KC", "AA", "WA", "KB"},
         {"Massachusetts", "Texas", "California", "New York", "Florida", "Ohio", "Washington"},
         {"Springfield", "Austin", "San Diego", "Rochester", "Tampa", "Columbus", "Washington, D.C.", "Seattle"},
         {"John", "Michael", "David", "James", "Robert", "Mary", "Linda", "William", "Richard", "Thomas"},
         {"Smith", "Johnson", "Williams", "Brown", "Jones", "Miller", "Davis", "Wilson", "Anderson", "Taylor"},
         40},
        {"Germany",
         {"DL", "DO", "DK", "DJ", "DB"},
         {"Bayern", "Hessen", "Sachsen", "Berlin", "Hamburg", "Nordrhein-Westf."},
         {"München", "Frankfurt", "Dresden", "Berlin", "Hamburg", "Köln", "Düsseldorf", "Nürnberg"},
         {"Jürgen", "Klaus", "Stefan", "Andreas", "Uwe", "Jörg", "Thomas", "Peter", "Michael", "Björn"},
         {"Müller", "Schmidt", "Schneider", "Fischer", "Weber", "Meyer", "Wagner", "Becker", "Schäfer", "Groß"},
         15},
        {"United Kingdom",
         {"G", "M", "2E", "GM", "GW"},
         {"England", "Scotland", "Wales", "Northern Ireland"},
         {"London", "Manchester", "Glasgow", "Cardiff", "Belfast", "Leeds"},
         {"Oliver", "George", "Harry", "Jack", "Charlie", "Emily", "Sophie"},
         {"Smith", "Jones", "Taylor", "Brown", "Evans", "Walker", "O'Brien"},
         8},
        {"China",
         {"BG", "BH", "BD", "BA", "BI"},
         {"Guangdong", "Beijing", "Shanghai", "Sichuan", "Zhejiang"},
         {"广州", "北京", "上海", "成都", "杭州", "Shenzhen"},
         {"伟", "芳", "娜", "敏", "静", "Wei", "Li"},
         {"王", "李", "张", "刘", "陈", "Zhang", "Wang"},
         7},
        {"Russia",
         {"R", "UA", "RA", "RV", "RW"},
         {"Moscow", "Saint Petersburg", "Novosibirsk"},
         {"Москва", "Санкт-Петербург", "Новосибирск", "Moscow"},
         {"Иван", "Сергей", "Алексей", "Dmitry", "Andrey"},
         {"Иванов", "Петров", "Смирнов", "Volkov", "Kozlov"},
         5},
        {"Spain",
         {"EA", "EB", "EC"},
         {"Madrid", "Cataluña", "Andalucía", "Valencia"},
         {"Madrid", "Barcelona", "Sevilla", "València", "Málaga"},
         {"José", "Antonio", "Manuel", "Francisco", "Javier", "María"},
         {"García", "Fernández", "González", "Rodríguez", "López", "Martínez"},
         6},
        {"Japan",
         {"JA", "JH", "JR", "JE", "JF"},
         {"Tokyo", "Osaka", "Kanagawa", "Aichi"},
         {"Tokyo", "Osaka", "Yokohama", "Nagoya"},
         {"Hiroshi", "Takashi", "Kenji", "Yuki", "Akira"},
         {"Sato", "Suzuki", "Takahashi", "Tanaka", "Watanabe"},
         6},
        {"Australia",
         {"VK"},
         {"New South Wales", "Victoria", "Queensland", "Western Australia"},
         {"Sydney", "Melbourne", "Brisbane", "Perth"},
         {"Jack", "Noah", "Olivia", "Charlotte", "Liam"},
         {"Smith", "Jones", "Williams", "Nguyen", "Kelly"},
         5},
        {"Brazil",
         {"PY", "PU", "PP"},
         {"São Paulo", "Rio de Janeiro", "Minas Gerais"},
         {"São Paulo", "Rio de Janeiro", "Belo Horizonte", "Curitiba"},
         {"João", "Carlos", "Paulo", "Lucas", "Ana"},
         {"Silva", "Santos", "Oliveira", "Souza", "Conceição"},
         4},
        {"Norway",
         {"LA", "LB", "LC"},
         {"Oslo", "Vestland", "Trøndelag"},
         {"Oslo", "Bergen", "Trondheim", "Tromsø"},
         {"Øystein", "Lars", "Ole", "Bjørn", "Kari"},
         {"Hansen", "Johansen", "Olsen", "Larsen", "Søreide"},
         4},
    };
}

// The fixed seed makes runs with the same arguments repeatable on the same standard library.
// Shuffling draws from the same generator as the rows, so --sorted changes the names and places
// too, not just the order. Any write failure ends the program, since timings on a cut-off file
// would mean nothing.
void generate(const QString& path, int rows, bool sorted) {
    std::mt19937_64 rng(20260101);
    const std::vector<Region> all = regions();
    std::vector<int> weights;
    for (const Region& r : all) weights.push_back(r.weight);
    std::discrete_distribution<int> pick_region(weights.begin(), weights.end());
    auto pick = [&](const std::vector<const char*>& v) { return v[rng() % v.size()]; };
    // Unique IDs, shuffled (an unsorted export, the harder case) unless --sorted
    // asks for ID order (as the common user database exports come).
    std::vector<quint32> ids(static_cast<size_t>(rows), 0u);
    // Row i draws its ID from its own block of 13 numbers, which makes the IDs unique and
    // ascending without a lookup. For i = 2 the block runs from 1000026 to 1000038. With the
    // default 500,000 rows the last block ends at 7499999, so the IDs all have seven digits.
    for (int i = 0; i < rows; ++i) ids[size_t(i)] = 1000000u + quint32(i) * 13u + quint32(rng() % 13);
    if (!sorted) std::shuffle(ids.begin(), ids.end(), rng);
    // Six of the ten entries are empty, so about 60% of the rows have no remark. The % 10 further
    // down must follow the length of this list.
    const char* remarks[] = {"", "", "", "", "", "", "Hotspot", "DMR", "Repeater op", "MMDVM, Pi-Star"};
    // Written out a piece at a time, so that this program's own peak memory stays
    // low: a command it starts inherits that peak in its figures.
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    std::string out;
    auto flush = [&] {
        // A short write counts as a failure too, for instance on a full disk.
        if (f.write(out.data(), qint64(out.size())) != qint64(out.size())) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            std::exit(1);
        }
        out.clear();
    };
    out += "Radio ID,CallSign,Name,City,State,Country,Remarks\r\n";
    // Appends one CSV field to out. Quotes go around it only when it holds a comma, a quote or a
    // line break, and a quote inside is doubled. Springfield stays as it is, while Washington,
    // D.C. is written as "Washington, D.C." with its quotes.
    auto field = [&](const std::string& f) {
        if (f.find_first_of(",\"\r\n") == std::string::npos) {
            out += f;
            return;
        }
        out += '"';
        for (char c : f) {
            if (c == '"') out += '"';
            out += c;
        }
        out += '"';
    };
    for (int i = 0; i < rows; ++i) {
        // The distribution returns an index into all, which holds because the weights were
        // collected in the same order.
        const Region& r = all[size_t(pick_region(rng))];
        std::string call = pick(r.prefixes);
        // A call sign is prefix, digit and two or three letters, such as DL1ABC. Unlike the IDs,
        // call signs may occur more than once.
        call += char('0' + rng() % 10);
        for (int k = 0, n = 2 + int(rng() % 2); k < n; ++k) call += char('A' + rng() % 26);
        out += std::to_string(ids[size_t(i)]);
        out += ',';
        field(call);
        out += ',';
        field(std::string(pick(r.first)) + " " + pick(r.last));
        out += ',';
        field(pick(r.cities));
        out += ',';
        field(pick(r.states));
        out += ',';
        field(r.country);
        out += ',';
        field(remarks[rng() % 10]);
        out += "\r\n";
        // The buffer is written out once it passes 1 MiB, so it holds at most that plus one row.
        if (out.size() > (size_t(1) << 20)) flush();
    }
    // Writes the rows still in the buffer; for a file under 1 MiB this is the only write. The file
    // closes when the function returns, before main asks for its size.
    flush();
}

}  // namespace

// One run of a program to its end, standard output discarded: wall time, CPU
// time and peak memory (the latter never reads below this program's own peak).
struct ProcessRun {
    // A negative wall time marks a run that did not start or did not end with exit code 0.
    double wall_ms = -1, cpu_ms = 0;
    long peak_kb = 0;
};

// argv needs at least the program, which is looked up in PATH when its name has no slash. With
// input set, the child reads that file as standard input; otherwise it inherits this program's.
ProcessRun run_process(const std::vector<std::string>& argv, const char* input = nullptr) {
    std::vector<char*> args;
    // posix_spawnp wants pointers to non-const characters. They point into the caller's strings,
    // which outlive the call, and the list must end with a null pointer.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // Error messages are discarded as well, so a failing command shows only in its exit status.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (input) posix_spawn_file_actions_addopen(&actions, 0, input, O_RDONLY, 0);
    ProcessRun r;
    // Taken before the spawn, so that process start-up counts towards the wall time.
    const auto t0 = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
        int status = 0;
        rusage usage{};
        // wait4 reports the resources of this one child, where getrusage would add up the children
        // waited for so far.
        wait4(pid, &status, 0, &usage);
        r.wall_ms = ms_since(t0);
        // User and system time together, in milliseconds: 0.30 s of user time and 0.05 s of system
        // time give 350.
        r.cpu_ms = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                   double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
        // Linux gives this in kilobytes, and side_by_side divides by 1024 for MB.
        r.peak_kb = usage.ru_maxrss;
        // After a signal or a non-zero exit code the CPU and peak figures stay, but the wall time
        // is replaced by the failure mark.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) r.wall_ms = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return r;
}

double run_ms(const std::vector<std::string>& argv) { return run_process(argv).wall_ms; }

bool program_exists(const char* name) { return !QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty(); }

// Works on a copy, so the caller's order survives; side_by_side needs its runs to stay in round
// order. An even count gives the mean of the middle two: 1, 3, 5, 9 gives 4. An empty list gives
// 0.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The commands side by side: each round runs every command once, in turn, so a
// drift in the machine's speed touches all of them alike; ratios are taken
// round by round and their median shown.
void side_by_side(const std::string& file, const std::string& cli, const std::string& vs_cli, const std::string& query,
                  int repeat) {
    // runs[r] belongs to round r, and the ratios pair commands by that index. input is a plain
    // pointer, so the string behind it must outlive the rounds.
    struct Command {
        std::string label;
        std::vector<std::string> argv;
        const char* input = nullptr;
        std::vector<ProcessRun> runs;
    };
    std::vector<Command> commands;
    commands.push_back({"wc -l", {"wc", "-l", file}, nullptr, {}});
    const std::string script = file + ".sqlite.sql";
    const bool sqlite = program_exists("sqlite3");
    if (sqlite) {
        // Import, an index on the ID and the call sign (the columns kv8m indexes by
        // prefix), and a call sign prefix query, as the address book search does.
        std::string q = query;
        // A quote would end the SQL string early. The underscore is LIKE's wildcard for one
        // character, so the changed pattern still matches the quote: o'b becomes 'o_b%'.
        for (char& c : q)
            if (c == '\'') c = '_';
        // The table does not exist yet, so .import creates it and takes the column names from the
        // CSV's first line; that is where "Radio ID" and CallSign come from. LIKE ignores ASCII
        // case by default, and SQLite can use an index for its prefix only if that index is NOCASE
        // too.
        const std::string text = ".mode csv\n.import " + file +
                                 " users\n"
                                 "CREATE INDEX users_id ON users(\"Radio ID\");\n"
                                 "CREATE INDEX users_call ON users(CallSign COLLATE NOCASE);\n"
                                 ".mode list\nSELECT * FROM users WHERE CallSign LIKE '" +
                                 q + "%';\n";
        QFile f(QString::fromStdString(script));
        // The file object ends with this block, so the script is closed before the first round
        // reads it.
        if (f.open(QIODevice::WriteOnly)) f.write(text.data(), qint64(text.size()));
        // The shell reads its script from standard input. The stored pointer stays valid because
        // script is not changed and lives until the function ends.
        commands.push_back({"sqlite3 (import, index, query)", {"sqlite3", ":memory:"}, script.c_str(), {}});
    }
    commands.push_back({"kv8m addressbook search", {cli, "addressbook", "search", file, query}, nullptr, {}});
    if (!vs_cli.empty())
        commands.push_back({"  the same, --vs-cli build", {vs_cli, "addressbook", "search", file, query}, nullptr, {}});

    // Commands are the inner loop, so round r of one command ran close in time to round r of the
    // others.
    for (int r = 0; r < repeat; ++r)
        for (Command& c : commands) c.runs.push_back(run_process(c.argv, c.input));
    QFile::remove(QString::fromStdString(script));

    std::printf("Whole commands on the same file, %d rounds, median of each (ms):\n\n", repeat);
    std::printf("%-34s %9s %9s %10s\n", "", "wall", "cpu", "peak MB");
    for (const Command& c : commands) {
        std::vector<double> wall, cpu, peak;
        // One failed run is enough to mark the whole row.
        bool failed = false;
        for (const ProcessRun& p : c.runs) {
            failed = failed || p.wall_ms < 0;
            wall.push_back(p.wall_ms);
            cpu.push_back(p.cpu_ms);
            peak.push_back(double(p.peak_kb) / 1024.0);
        }
        std::printf("%-34s %9.1f %9.1f %10.1f%s\n", c.label.c_str(), median(wall), median(cpu), median(peak),
                    failed ? "  (a run failed)" : "");
    }
    // Divides command a by command b within each round, then takes the median: 300 ms against 150
    // ms counts as 2.00. Rounds where b has no positive time are left out, which avoids dividing
    // by zero or by the failure mark; if none remain, the median is 0.
    auto ratio = [&](size_t a, size_t b) {
        std::vector<double> wall, cpu;
        for (int r = 0; r < repeat; ++r) {
            const ProcessRun& x = commands[a].runs[size_t(r)];
            const ProcessRun& y = commands[b].runs[size_t(r)];
            if (y.wall_ms > 0) wall.push_back(x.wall_ms / y.wall_ms);
            if (y.cpu_ms > 0) cpu.push_back(x.cpu_ms / y.cpu_ms);
        }
        std::printf("  %-44s wall %6.2f x   cpu %6.2f x\n", (commands[a].label + " / " + commands[b].label).c_str(),
                    median(wall), median(cpu));
    };
    std::printf("\nRatios (median of the rounds):\n");
    // Positions in commands, in the order they were added above: without sqlite3, kv8m moves up
    // from 2 to 1. sq is used only when SQLite took part. Adding a command before kv8m means
    // changing these numbers.
    const size_t wc = 0, sq = 1, ours = sqlite ? 2 : 1;
    // Starts at kv8m and also covers the --vs-cli build when there is one.
    for (size_t k = ours; k < commands.size(); ++k) {
        ratio(k, wc);
        if (sqlite) ratio(k, sq);
    }
    if (!sqlite) std::printf("  (sqlite3 is not installed: no SQLite ratio)\n");
    std::printf("\n");
}

struct Timing {
    double wall = 0, cpu = 0;
};

template <typename F>
Timing measure(F&& work) {
    // The CPU clock is read outside the wall-clock interval at both ends: first here, and last in
    // the return, where the braces fix the order from left to right.
    const double c0 = cpu_ms();
    const auto t0 = Clock::now();
    work();
    return Timing{ms_since(t0), cpu_ms() - c0};
}

// Best and median of the repeats.
struct Stats {
    // Must hold at least one run before median() is called, which indexes the middle element
    // directly. main raises --repeat to 1 or more for this reason.
    std::vector<Timing> runs;
    Timing best() const {
        // The start value is far above any real time, so the first run replaces it. Wall and CPU
        // minima are found separately and may come from different runs: 10/8 and 9/9 give 9/8.
        Timing b{1e18, 1e18};
        for (const Timing& t : runs) b = {std::min(b.wall, t.wall), std::min(b.cpu, t.cpu)};
        return b;
    }
    Timing median() const {
        std::vector<double> w, c;
        for (const Timing& t : runs) {
            w.push_back(t.wall);
            c.push_back(t.cpu);
        }
        std::sort(w.begin(), w.end());
        std::sort(c.begin(), c.end());
        // For an even count this is the upper of the middle two, not their mean as in the free
        // median(): 1, 3, 5, 9 gives 5 here.
        return {w[w.size() / 2], c[c.size() / 2]};
    }
};

// The columns follow the heading that main prints: best wall, best CPU, median wall, median CPU.
void print_row(const char* what, const Stats& s, const char* note = "") {
    const Timing b = s.best(), m = s.median();
    std::printf("%-24s %9.1f %9.1f %9.1f %9.1f  %s\n", what, b.wall, b.cpu, m.wall, m.cpu, note);
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int rows = 500000;
    int repeat = 5;
    QString path = QStringLiteral("/tmp/kv8m_bench_addressbook.csv");
    bool keep = false;
    bool reuse = false;  // take the file left by an earlier --keep run
    bool sorted = false;
    // Relative to this program's own directory, so the default does not depend on where it is
    // started from.
    QString cli = QCoreApplication::applicationDirPath() + QStringLiteral("/../src/kv8m");
    QString vs_cli;
    QString query = QStringLiteral("dl1");
    const QStringList args = app.arguments();
    // An option that lacks its value, or is not known, is passed over without a message. toInt
    // gives 0 for text that is no number, which for --repeat becomes 1.
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--rows" && i + 1 < args.size())
            rows = args[++i].toInt();
        else if (args[i] == "--repeat" && i + 1 < args.size())
            repeat = std::max(1, args[++i].toInt());
        else if (args[i] == "--file" && i + 1 < args.size())
            path = args[++i];
        else if (args[i] == "--keep")
            keep = true;
        else if (args[i] == "--reuse")
            reuse = true;
        else if (args[i] == "--sorted")
            sorted = true;
        else if (args[i] == "--cli" && i + 1 < args.size())
            cli = args[++i];
        else if (args[i] == "--vs-cli" && i + 1 < args.size())
            vs_cli = args[++i];
        else if (args[i] == "--query" && i + 1 < args.size())
            query = args[++i];
    }
    // --reuse falls back to generating when the file is missing. When an existing file is taken,
    // --rows and --sorted only feed the headings.
    if (!reuse || !QFile::exists(path)) generate(path, rows, sorted);
    const double mb = double(QFile(path).size()) / 1e6;
    const std::string file = path.toStdString();
    std::printf("%d rows (%s), %.1f MB\n\n", rows, sorted ? "in ID order" : "shuffled", mb);
    if (QFileInfo(cli).isExecutable())
        side_by_side(file, cli.toStdString(), vs_cli.toStdString(), query.toStdString(), repeat);
    else
        std::printf("kv8m not found at %s (give --cli): no whole-command figures\n\n", qPrintable(cli));

    Stats wc, spawn, import, index, radio, csv, search_worst;
    long import_hwm = 0, index_hwm = 0, radio_hwm = 0, rss_before = 0;
    qsizetype entries = 0, image_size = 0;
    const char* queries[] = {"1", "31", "3106",   "1234567", "007", "w1",    "dl1", "bg7", "john",
                             "j", "a",  "müller", "иван",    "王",  "smith", "zz9", " w1", "s"};
    // A compile-time constant, because it sizes the arrays inside Result.
    constexpr size_t QUERIES = std::size(queries);
    std::vector<Stats> per_query(QUERIES);
    std::vector<size_t> hits(QUERIES);
    const QString out_csv = path + QStringLiteral(".out.csv");

    // What one repetition reports back to the parent.
    struct Result {
        // This goes through a pipe as raw bytes, so it may hold plain values only: no strings,
        // vectors or pointers, which would mean nothing in the parent.
        Timing import, index, radio, csv, worst;
        Timing query[QUERIES];
        size_t hits[QUERIES];
        long rss_before, import_hwm, index_hwm, radio_hwm;
        qsizetype entries, image_size;
    };

    for (int r = 0; r < repeat; ++r) {
        // Baseline: `wc -l` on the same (warm) file, and the cost of starting a
        // program at all, to read the wc figure against.
        wc.runs.push_back({run_ms({"wc", "-l", file}), 0});
        // The command does no work, so its time is the cost of spawning and waiting.
        spawn.runs.push_back({run_ms({"true"}), 0});

        // Each repetition runs in a fresh child, so that none profits from memory
        // an earlier one left mapped and each peak figure is its own.
        int fds[2];
        if (pipe(fds) != 0) return 1;
        const pid_t child = fork();
        if (child == 0) {
            close(fds[0]);
            Result res{};
            // The child starts as a copy of the parent, so the peak is reset before anything is
            // measured.
            reset_peak();
            res.rss_before = status_kb("VmRSS:");
            GlobalContactDatabase book;
            res.import = measure([&] { book = GlobalContactCSVParser::parse_csv(path, 500000); });
            // VmHWM only rises between resets, so each peak must be read right after its phase.
            // The figures are cumulative: the one after the index includes the import.
            res.import_hwm = status_kb("VmHWM:");
            res.entries = book.size();
            // Runs ahead of the searches, so the work done here lands in its own row and not in
            // the first query's time.
            res.index = measure([&] { book.prepare_search(); });
            res.index_hwm = status_kb("VmHWM:");
            for (size_t q = 0; q < QUERIES; ++q) {
                // Converted outside the timed call, so only the search itself is measured.
                const QString query = QString::fromUtf8(queries[q]);
                res.query[q] = measure([&] { res.hits[q] = book.search(query).size(); });
                // Wall and CPU maxima are kept separately and may belong to different queries: 3/2
                // and 2/4 give 3/4.
                res.worst = {std::max(res.worst.wall, res.query[q].wall), std::max(res.worst.cpu, res.query[q].cpu)};
            }
            QByteArray image;
            res.radio = measure([&] { image = GlobalContactCSVParser::export_for_radio(book); });
            res.radio_hwm = status_kb("VmHWM:");
            res.image_size = image.size();
            res.csv = measure([&] { GlobalContactCSVParser::export_csv(book, out_csv); });
            const bool sent = write(fds[1], &res, sizeof res) == ssize_t(sizeof res);
            // _exit skips the exit handlers and leaves stdio unflushed. Text the parent had
            // printed but not yet flushed was copied by fork, and a normal exit would print it a
            // second time.
            _exit(sent ? 0 : 1);
        }
        // The parent must close its copy of the writing end. Otherwise a child that dies early
        // would leave read() waiting, as end of file comes only when no writer is left.
        close(fds[1]);
        Result res{};
        size_t got = 0;
        // A pipe may deliver the struct in pieces, so reading goes on until it is complete, the
        // child has closed its end or an error occurs.
        while (got < sizeof res) {
            const ssize_t n = read(fds[0], reinterpret_cast<char*>(&res) + got, sizeof res - got);
            if (n <= 0) break;
            got += size_t(n);
        }
        close(fds[0]);
        int status = 0;
        // Waiting comes after reading, so a child still busy writing cannot block against a parent
        // that is not listening. It also clears the finished process away.
        waitpid(child, &status, 0);
        // The byte count decides whether the repetition worked; an incomplete struct ends the
        // benchmark.
        if (got != sizeof res) {
            std::fprintf(stderr, "repetition %d failed\n", r + 1);
            return 1;
        }
        import.runs.push_back(res.import);
        index.runs.push_back(res.index);
        radio.runs.push_back(res.radio);
        csv.runs.push_back(res.csv);
        search_worst.runs.push_back(res.worst);
        for (size_t q = 0; q < QUERIES; ++q) {
            per_query[q].runs.push_back(res.query[q]);
            // The counts of the last repetition are the ones shown, as with the entries and the
            // image size.
            hits[q] = res.hits[q];
        }
        rss_before = res.rss_before;
        // Peaks keep the highest value over the repetitions, unlike the times, which are
        // summarised by Stats.
        import_hwm = std::max(import_hwm, res.import_hwm);
        index_hwm = std::max(index_hwm, res.index_hwm);
        radio_hwm = std::max(radio_hwm, res.radio_hwm);
        entries = res.entries;
        image_size = res.image_size;
    }

    std::printf("%d rows (%s), %.1f MB, %lld entries imported, %d repeats; times in ms\n\n", rows,
                sorted ? "in ID order" : "shuffled", mb, (long long)entries, repeat);
    std::printf("%-24s %9s %9s %9s %9s\n", "", "best wall", "best cpu", "med wall", "med cpu");
    print_row("wc -l (same file)", wc, "(child process, wall only)");
    print_row("  starting `true`", spawn, "(process start-up alone)");
    print_row("import (parse + sort)", import);
    print_row("index build, every part", index);
    print_row("search, slowest query", search_worst);
    print_row("radio image", radio);
    print_row("CSV export", csv);
    std::printf("\nradio image %lld bytes\n", (long long)image_size);
    std::printf(
        "peak memory (VmHWM, highest of the repeats): %.1f MB after import (RSS before it %.1f MB), %.1f MB after index build, "
        "%.1f MB after radio image\n",
        import_hwm / 1024.0, rss_before / 1024.0, index_hwm / 1024.0, radio_hwm / 1024.0);
    std::printf("\n%-12s %9s %9s %9s\n", "query", "results", "best wall", "best cpu");
    for (size_t q = 0; q < QUERIES; ++q)
        std::printf("%-12s %9zu %9.2f %9.2f\n",
                    QStringLiteral("'%1'").arg(QString::fromUtf8(queries[q]), -10).toUtf8().constData(), hits[q],
                    per_query[q].best().wall, per_query[q].best().cpu);

    // Only --keep decides this, so a reused file needs --keep again to stay for a later run.
    if (!keep) QFile::remove(path);
    QFile::remove(out_csv);
    return 0;
}
