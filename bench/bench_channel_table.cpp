// Loading a full codeplug (1,024 channels) into the Channels tab, and the rebuilds
// that every table action runs. Target: a load well under 200 ms.
#include "gui/tabs/channel_table.h"

#include <QApplication>
#include <benchmark/benchmark.h>

using namespace kv8m;

namespace {

// Contacts come first because groups and channels refer to them by the uuid that add_contact's
// result carries.
CodeplugPtr full_codeplug() {
    auto cp = std::make_shared<Codeplug>();
    std::vector<QString> contacts;
    for (int i = 1; i <= 500; ++i) {
        Contact c;
        c.index = i;
        c.name = QStringLiteral("Contact %1").arg(i);
        c.dmr_id = 2620000 + i;
        contacts.push_back(cp->add_contact(c)->uuid);
    }
    for (int i = 1; i <= 100; ++i) {
        GroupList g;
        g.index = i;
        g.name = QStringLiteral("Group %1").arg(i);
        // The vector counts from 0 and the names from 1, so group 1 holds Contact 2 and Contact 3.
        // The highest index used is 101, well within the 500.
        g.contacts = {contacts[size_t(i)], contacts[size_t(i + 1)]};
        cp->add_group_list(g);
    }
    for (int i = 1; i <= MAX_CHANNELS; ++i) {
        Channel ch;
        ch.position = i;
        ch.name = QStringLiteral("Channel %1").arg(i);
        ch.rx_freq = 43000000 + i * 1250;
        ch.tx_freq = ch.rx_freq + 500000;
        ch.mode = i % 2 ? ChannelMode::ANALOG : ChannelMode::DIGITAL;
        ch.tx_ctcss = "88.5";
        // The remainder keeps the index in range: channel 499 gets the last contact and channel
        // 500 starts again at the first.
        ch.contact_uuid = contacts[size_t(i % 500)];
        cp->add_channel(std::move(ch));
    }
    return cp;
}

// The tab as the user sees it: shown, and every pending layout done.
struct ShownTab {
    // Needs a running QApplication, which main creates before the benchmarks. The tab member is
    // already built when this body runs.
    ShownTab() {
        tab.resize(1200, 700);
        tab.show();
        QApplication::processEvents();
    }
    ChannelTableWidget tab;
};

void BM_LoadFullCodeplug(benchmark::State& state) {
    ShownTab shown;
    const CodeplugPtr cp = full_codeplug();
    for (auto _ : state) {
        shown.tab.load_codeplug(cp);
        // Inside the timed loop, so that work the load leaves to the event loop is counted.
        QApplication::processEvents();
        benchmark::DoNotOptimize(shown.tab.row_count());
    }
}
BENCHMARK(BM_LoadFullCodeplug)->Unit(benchmark::kMillisecond);

void BM_SortFullCodeplug(benchmark::State& state) {
    ShownTab shown;
    const CodeplugPtr cp = full_codeplug();
    shown.tab.load_codeplug(cp);
    bool by_name = false;
    for (auto _ : state) {
        by_name ? shown.tab.sort_by_name() : shown.tab.sort_by_rx_freq();
        // Switching the key each round keeps the sort from meeting rows already in the order it
        // asks for.
        by_name = !by_name;
        QApplication::processEvents();
    }
}
BENCHMARK(BM_SortFullCodeplug)->Unit(benchmark::kMillisecond);

void BM_SelectRow(benchmark::State& state) {
    ShownTab shown;
    shown.tab.load_codeplug(full_codeplug());
    int row = 0;
    for (auto _ : state) {
        shown.tab.set_current_row(row);
        // 97 shares no factor with 1,024, so each row is visited once before any repeats: 0, 97,
        // 194, and after 970 comes 43.
        row = (row + 97) % MAX_CHANNELS;
        QApplication::processEvents();
    }
}
BENCHMARK(BM_SelectRow)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, which picks its platform on construction. A platform already
    // set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize removes the flags it knows, so whatever is left is a mistyped option.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
