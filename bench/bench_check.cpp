// Checking and comparing a full codeplug (1,024 channels, 2,048 contacts, 256 zones
// of 64 members, 254 keys). Target: well under 10 ms each, since the editor checks
// after every edit. Saving the same codeplug runs beside them as the yardstick.
#include "full_codeplug.h"
#include "kv8m_codeplug/codeplug_check.h"
#include "kv8m_codeplug/codeplug_diff.h"
#include "kv8m_codeplug/diag.h"
#include "kv8m_codeplug/parser.h"
#include "kv8m_codeplug/serializer.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace kv8m;

namespace {

void BM_Check(benchmark::State& state) {
    const Codeplug cp = full_codeplug();
    for (auto _ : state) benchmark::DoNotOptimize(check(cp));
    state.counters["findings"] = double(check(cp).size());
}
BENCHMARK(BM_Check)->Unit(benchmark::kMillisecond);

void BM_DiffCodeplugs(benchmark::State& state) {
    const Codeplug a = full_codeplug();
    Codeplug b = full_codeplug();
    b.channels[10]->tx_freq += 1250;
    b.contacts[20]->name = "Renamed";
    b.zones[30]->channels.removeLast();
    b.zones[30]->scan_list.removeLast();
    for (auto _ : state) benchmark::DoNotOptimize(diff_codeplugs(a, b));
    state.counters["entries"] = double(diff_codeplugs(a, b).entries.size());
}
BENCHMARK(BM_DiffCodeplugs)->Unit(benchmark::kMillisecond);

// Files: both images are read as well, as `kv8m diff` does.
void BM_DiffImages(benchmark::State& state) {
    Codeplug a = full_codeplug(), b = full_codeplug();
    b.channels[10]->tx_freq += 1250;
    const QByteArray ia = CodeplugSerializer::serialize(a), ib = CodeplugSerializer::serialize(b);
    DiagCapture quiet;
    for (auto _ : state) benchmark::DoNotOptimize(diff_images(ia, ib));
}
BENCHMARK(BM_DiffImages)->Unit(benchmark::kMillisecond);

// Reading one of those images, which diff_images does twice.
void BM_Parse(benchmark::State& state) {
    Codeplug cp = full_codeplug();
    const QByteArray image = CodeplugSerializer::serialize(cp);
    DiagCapture quiet;
    for (auto _ : state) benchmark::DoNotOptimize(CodeplugParser(image).parse());
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

// The yardstick: writing the same codeplug (a save).
void BM_Serialize(benchmark::State& state) {
    Codeplug cp = full_codeplug();
    for (auto _ : state) benchmark::DoNotOptimize(CodeplugSerializer::serialize(cp));
}
BENCHMARK(BM_Serialize)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
