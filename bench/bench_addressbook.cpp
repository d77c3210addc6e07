// Address book timing: generates a DMR user CSV (500,000 rows by default), then
// times import, index build, searches and the radio image in one run, next to
// `wc -l` on the same file, and reports the import's peak memory (VmHWM).
//
//   bench_addressbook [--rows N] [--file PATH] [--keep] [--reuse]
#include "kv8m_codeplug/global_contacts.h"

#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace kv8m;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// CPU time of this process: the machine is shared, so wall time alone can
// include time spent waiting for a core.
double cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

long status_kb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
    return -1;
}

// Resets VmHWM so that the figure covers what follows, not the generator.
void reset_peak() {
    std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f) return;
    std::fputs("5", f);
    std::fclose(f);
}

struct Region {
    const char* country;
    std::vector<const char*> prefixes;
    std::vector<const char*> states;
    std::vector<const char*> cities;
    std::vector<const char*> first;
    std::vector<const char*> last;
    int weight;
};

std::vector<Region> regions() {
    return {
        {"United States", {"W", "K", "N", "KD", "KC", "AA", "WA", "KB"},
         {"Massachusetts", "Texas", "California", "New York", "Florida", "Ohio", "Washington"},
         {"Springfield", "Austin", "San Diego", "Rochester", "Tampa", "Columbus", "Washington, D.C.", "Seattle"},
         {"John", "Michael", "David", "James", "Robert", "Mary", "Linda", "William", "Richard", "Thomas"},
         {"Smith", "Johnson", "Williams", "Brown", "Jones", "Miller", "Davis", "Wilson", "Anderson", "Taylor"}, 40},
        {"Germany", {"DL", "DO", "DK", "DJ", "DB"},
         {"Bayern", "Hessen", "Sachsen", "Berlin", "Hamburg", "Nordrhein-Westf."},
         {"München", "Frankfurt", "Dresden", "Berlin", "Hamburg", "Köln", "Düsseldorf", "Nürnberg"},
         {"Jürgen", "Klaus", "Stefan", "Andreas", "Uwe", "Jörg", "Thomas", "Peter", "Michael", "Björn"},
         {"Müller", "Schmidt", "Schneider", "Fischer", "Weber", "Meyer", "Wagner", "Becker", "Schäfer", "Groß"}, 15},
        {"United Kingdom", {"G", "M", "2E", "GM", "GW"},
         {"England", "Scotland", "Wales", "Northern Ireland"},
         {"London", "Manchester", "Glasgow", "Cardiff", "Belfast", "Leeds"},
         {"Oliver", "George", "Harry", "Jack", "Charlie", "Emily", "Sophie"},
         {"Smith", "Jones", "Taylor", "Brown", "Evans", "Walker", "O'Brien"}, 8},
        {"China", {"BG", "BH", "BD", "BA", "BI"},
         {"Guangdong", "Beijing", "Shanghai", "Sichuan", "Zhejiang"},
         {"广州", "北京", "上海", "成都", "杭州", "Shenzhen"},
         {"伟", "芳", "娜", "敏", "静", "Wei", "Li"},
         {"王", "李", "张", "刘", "陈", "Zhang", "Wang"}, 7},
        {"Russia", {"R", "UA", "RA", "RV", "RW"},
         {"Moscow", "Saint Petersburg", "Novosibirsk"},
         {"Москва", "Санкт-Петербург", "Новосибирск", "Moscow"},
         {"Иван", "Сергей", "Алексей", "Dmitry", "Andrey"},
         {"Иванов", "Петров", "Смирнов", "Volkov", "Kozlov"}, 5},
        {"Spain", {"EA", "EB", "EC"},
         {"Madrid", "Cataluña", "Andalucía", "Valencia"},
         {"Madrid", "Barcelona", "Sevilla", "València", "Málaga"},
         {"José", "Antonio", "Manuel", "Francisco", "Javier", "María"},
         {"García", "Fernández", "González", "Rodríguez", "López", "Martínez"}, 6},
        {"Japan", {"JA", "JH", "JR", "JE", "JF"},
         {"Tokyo", "Osaka", "Kanagawa", "Aichi"},
         {"Tokyo", "Osaka", "Yokohama", "Nagoya"},
         {"Hiroshi", "Takashi", "Kenji", "Yuki", "Akira"},
         {"Sato", "Suzuki", "Takahashi", "Tanaka", "Watanabe"}, 6},
        {"Australia", {"VK"},
         {"New South Wales", "Victoria", "Queensland", "Western Australia"},
         {"Sydney", "Melbourne", "Brisbane", "Perth"},
         {"Jack", "Noah", "Olivia", "Charlotte", "Liam"},
         {"Smith", "Jones", "Williams", "Nguyen", "Kelly"}, 5},
        {"Brazil", {"PY", "PU", "PP"},
         {"São Paulo", "Rio de Janeiro", "Minas Gerais"},
         {"São Paulo", "Rio de Janeiro", "Belo Horizonte", "Curitiba"},
         {"João", "Carlos", "Paulo", "Lucas", "Ana"},
         {"Silva", "Santos", "Oliveira", "Souza", "Conceição"}, 4},
        {"Norway", {"LA", "LB", "LC"},
         {"Oslo", "Vestland", "Trøndelag"},
         {"Oslo", "Bergen", "Trondheim", "Tromsø"},
         {"Øystein", "Lars", "Ole", "Bjørn", "Kari"},
         {"Hansen", "Johansen", "Olsen", "Larsen", "Søreide"}, 4},
    };
}

void generate(const QString& path, int rows) {
    std::mt19937_64 rng(20260101);
    const std::vector<Region> all = regions();
    std::vector<int> weights;
    for (const Region& r : all) weights.push_back(r.weight);
    std::discrete_distribution<int> pick_region(weights.begin(), weights.end());
    auto pick = [&](const std::vector<const char*>& v) { return v[rng() % v.size()]; };
    // Unique IDs in shuffled order, as an unsorted export would give.
    std::vector<quint32> ids(static_cast<size_t>(rows), 0u);
    for (int i = 0; i < rows; ++i) ids[size_t(i)] = 1000000u + quint32(i) * 13u + quint32(rng() % 13);
    std::shuffle(ids.begin(), ids.end(), rng);
    const char* remarks[] = {"", "", "", "", "", "", "Hotspot", "DMR", "Repeater op", "MMDVM, Pi-Star"};
    std::string out;
    out.reserve(size_t(rows) * 70);
    out += "Radio ID,CallSign,Name,City,State,Country,Remarks\r\n";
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
        const Region& r = all[size_t(pick_region(rng))];
        std::string call = pick(r.prefixes);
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
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(out.data(), qint64(out.size())) != qint64(out.size())) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int rows = 500000;
    QString path = QStringLiteral("/tmp/kv8m_bench_addressbook.csv");
    bool keep = false;
    bool reuse = false;  // take the file left by an earlier --keep run
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--rows" && i + 1 < args.size()) rows = args[++i].toInt();
        else if (args[i] == "--file" && i + 1 < args.size()) path = args[++i];
        else if (args[i] == "--keep") keep = true;
        else if (args[i] == "--reuse") reuse = true;
    }

    if (!reuse || !QFile::exists(path)) generate(path, rows);
    const double mb = double(QFile(path).size()) / 1e6;

    struct Timing {
        double wall = 0, cpu = 0;
    };
    auto measure = [](auto&& work) {
        const double c0 = cpu_ms();
        const auto t0 = Clock::now();
        work();
        return Timing{ms_since(t0), cpu_ms() - c0};
    };

    // Baseline: counting the file's lines, on the same (warm) file; wc runs in a
    // child, so only its wall time counts.
    const QByteArray wc_cmd = QByteArray("wc -l < '") + path.toLocal8Bit() + "' > /dev/null";
    const Timing wc = measure([&] {
        if (std::system(wc_cmd.constData()) != 0) std::fprintf(stderr, "wc failed\n");
    });

    reset_peak();
    const long rss_before = status_kb("VmRSS:");
    GlobalContactDatabase book;
    const Timing import = measure([&] { book = GlobalContactCSVParser::parse_csv(path, 500000); });
    const long import_hwm = status_kb("VmHWM:");

    const Timing index = measure([&] { book.rebuild_index(); });
    const long index_hwm = status_kb("VmHWM:");

    const char* queries[] = {"1", "31", "3106", "1234567", "007", "w1", "dl1", "bg7", "john", "j",
                             "a", "müller", "иван", "王", "smith", "zz9", " w1", "s"};
    Timing search_max, search_total;
    std::printf("%-12s %9s %9s %9s\n", "query", "results", "wall ms", "cpu ms");
    for (const char* q : queries) {
        const QString query = QString::fromUtf8(q);
        size_t n = 0;
        const Timing t = measure([&] { n = book.search(query).size(); });
        search_max.wall = std::max(search_max.wall, t.wall);
        search_max.cpu = std::max(search_max.cpu, t.cpu);
        search_total.wall += t.wall;
        search_total.cpu += t.cpu;
        std::printf("%-12s %9zu %9.2f %9.2f\n", ("'" + std::string(q) + "'").c_str(), n, t.wall, t.cpu);
    }

    QByteArray image;
    const Timing radio = measure([&] { image = GlobalContactCSVParser::export_for_radio(book); });
    const long radio_hwm = status_kb("VmHWM:");

    const QString out_csv = path + QStringLiteral(".out.csv");
    const Timing csv = measure([&] { GlobalContactCSVParser::export_csv(book, out_csv); });

    std::printf("\nfile: %d rows, %.1f MB, %lld entries imported\n", rows, mb, (long long)book.size());
    std::printf("%-26s %10s %10s\n", "", "wall ms", "cpu ms");
    std::printf("%-26s %10.1f %10s\n", "wc -l (same file)", wc.wall, "-");
    std::printf("%-26s %10.1f %10.1f   (wall %.1fx wc -l)\n", "import (parse + sort)", import.wall, import.cpu,
                import.wall / wc.wall);
    std::printf("%-26s %10.1f %10.1f\n", "index build (hash form)", index.wall, index.cpu);
    std::printf("%-26s %10.2f %10.2f   (mean %.2f / %.2f)\n", "search, slowest", search_max.wall, search_max.cpu,
                search_total.wall / std::size(queries), search_total.cpu / std::size(queries));
    std::printf("%-26s %10.1f %10.1f   (%lld bytes)\n", "radio image", radio.wall, radio.cpu, (long long)image.size());
    std::printf("%-26s %10.1f %10.1f\n", "CSV export", csv.wall, csv.cpu);
    std::printf("peak memory (VmHWM): %.1f MB after import (RSS before it %.1f MB), %.1f MB after index build, "
                "%.1f MB after radio image\n",
                import_hwm / 1024.0, rss_before / 1024.0, index_hwm / 1024.0, radio_hwm / 1024.0);
    if (!keep) {
        QFile::remove(path);
    }
    QFile::remove(out_csv);
    return 0;
}
