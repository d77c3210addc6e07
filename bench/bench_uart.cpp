// Host overhead of a region write at the line rate: the virtual radio paces its
// answers as a real 115,200-baud line would, so the transfer can never beat the
// wire time; what it takes beyond that is the host's own cost.
//
// Two runs: in-process (link + radio, no operating system in between) and the
// real QSerialPort against kv8m-radio-sim on a pty (set KV8M_SIM_PATH, or keep
// the simulator at ../src/kv8m-radio-sim next to this program).
#include "kv8m_codeplug/diag.h"
#include "kv8m_uart/kv8m_uart.h"
#include "paced_sim.h"
#include "sim/sim_port.h"
#include "sim/virtual_radio.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

using namespace kv8m;

namespace {

constexpr int BAUD = 115200;
constexpr int REGION = 49152;  // channels
constexpr int FRAMES = REGION / 1024;

double wire_seconds() { return FRAMES * (1028.0 + 1.0) * 10.0 / BAUD; }

void report(benchmark::State& state, double seconds_total) {
    const double per_run = seconds_total / double(state.iterations());
    state.counters["wire_s"] = wire_seconds();
    state.counters["took_s"] = per_run;
    state.counters["overhead_pct"] = (per_run / wire_seconds() - 1.0) * 100.0;
}

// Writes the channels region once per iteration over an open link and reports.
void time_channel_writes(benchmark::State& state, KV8MUART& uart) {
    const QByteArray data(REGION, char(0x5A));
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!uart.write_spi_region(data, QStringLiteral("channels"))) state.SkipWithError("write failed");
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    report(state, total);
}

void BM_WriteChannelsPacedInProcess(benchmark::State& state) {
    auto radio = std::make_shared<VirtualRadio>();
    radio->set_pacing(true);
    radio->set_record_frames(false);
    KV8MUART uart(sim_port_factory(radio));
    uart.open(QStringLiteral("sim"), BAUD);
    time_channel_writes(state, uart);
}

void BM_WriteChannelsPacedOverPty(benchmark::State& state) {
    bench::PacedSim sim(state);
    if (sim.path.isEmpty()) {
        for (auto _ : state) {
        }
        return;
    }
    KV8MUART uart;
    uart.open(sim.path, BAUD);
    time_channel_writes(state, uart);
    uart.close();
}

BENCHMARK(BM_WriteChannelsPacedInProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_WriteChannelsPacedOverPty)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return kv8m::bench::run_serial_benchmarks(argc, argv); }
