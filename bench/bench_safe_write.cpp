// A whole guarded codeplug write (backup, write, read-back verify of all eight
// regions) against kv8m-radio-sim --pace over a pty at 115,200 baud: each phase's
// time over its wire time, and the total. The wire time of a phase is every byte
// it put on the line either way, at ten bit times a byte; the protocol never has
// both directions busy at once, so nothing can beat it.
#include "kv8m_codeplug/demo_codeplug.h"
#include "kv8m_codeplug/diag.h"
#include "kv8m_codeplug/utils.h"
#include "kv8m_uart/qserial_port.h"
#include "kv8m_transfer/radio_worker.h"
#include "paced_sim.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>

using namespace kv8m;

namespace {

constexpr int BAUD = 115200;
using Clock = std::chrono::steady_clock;

// The real port, counting the bytes that cross it.
class CountingPort : public QtSerialPort {
public:
    explicit CountingPort(qint64* bytes) : _bytes(bytes) {}
    void write(const QByteArray& data) override {
        *_bytes += data.size();
        QtSerialPort::write(data);
    }
    QByteArray read(qsizetype n) override {
        QByteArray got = QtSerialPort::read(n);
        *_bytes += got.size();
        return got;
    }

private:
    qint64* _bytes;
};

struct Mark {
    Clock::time_point at;
    qint64 bytes;
};

void BM_GuardedWriteOverPacedPty(benchmark::State& state) {
    bench::PacedSim sim(state);
    if (sim.path.isEmpty()) {
        for (auto _ : state) {
        }
        return;
    }
    const QString path = sim.path;
    QTemporaryDir backups;
    const char* names[] = {"backup", "write", "verify"};
    for (auto _ : state) {
        qint64 bytes = 0;
        Codeplug cp = make_demo_codeplug();
        RadioWorker worker(QStringLiteral("flash"), path, std::nullopt, codeplug_regions(), &cp);
        WriteSafety safety;
        safety.backup_dir = backups.path();
        worker.set_write_safety(safety);
        worker.set_port_factory([&bytes] { return std::unique_ptr<SerialPort>(new CountingPort(&bytes)); });
        QList<Mark> marks;  // at each phase's start, then at the end
        bool ok = false;
        QObject::connect(&worker, &RadioWorker::phase, [&](const QString&) { marks.append({Clock::now(), bytes}); });
        QObject::connect(&worker, &RadioWorker::finished, [&](bool success, const QString& message) {
            marks.append({Clock::now(), bytes});
            ok = success;
            if (!success) state.SkipWithError(qPrintable(message));
        });
        const auto t0 = Clock::now();
        const qint64 b0 = bytes;
        worker.execute();
        const auto t1 = Clock::now();
        if (!ok || marks.size() != 4) break;
        for (int i = 0; i < 3; ++i) {
            const double took = std::chrono::duration<double>(marks[i + 1].at - marks[i].at).count();
            const double wire = double(marks[i + 1].bytes - marks[i].bytes) * 10.0 / BAUD;
            state.counters[std::string(names[i]) + "_s"] = took;
            state.counters[std::string(names[i]) + "_wire_s"] = wire;
            state.counters[std::string(names[i]) + "_over_pct"] = (took / wire - 1.0) * 100.0;
        }
        const double total = std::chrono::duration<double>(t1 - t0).count();
        const double total_wire = double(bytes - b0) * 10.0 / BAUD;
        state.counters["total_s"] = total;
        state.counters["total_wire_s"] = total_wire;
        state.counters["total_over_pct"] = (total / total_wire - 1.0) * 100.0;
    }
}

BENCHMARK(BM_GuardedWriteOverPacedPty)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return kv8m::bench::run_serial_benchmarks(argc, argv); }
