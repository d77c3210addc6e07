#pragma once
// What the serial benchmarks share: kv8m-radio-sim --pace as a child process
// (started here, stopped when this goes; its program is $KV8M_SIM_PATH, or
// ../src/kv8m-radio-sim next to the benchmark), and their main.
#include "kv8m_codeplug/diag.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <benchmark/benchmark.h>

namespace kv8m::bench {

class PacedSim {
public:
    // Marks the benchmark skipped (its loop still has to run) when the simulator is missing.
    explicit PacedSim(benchmark::State& state) {
        const QByteArray env = qgetenv("KV8M_SIM_PATH");
        const QString program = !env.isEmpty()
                                    ? QString::fromLocal8Bit(env)
                                    : QCoreApplication::applicationDirPath() + QStringLiteral("/../src/kv8m-radio-sim");
        if (!QFileInfo(program).isExecutable()) {
            state.SkipWithError("kv8m-radio-sim not found (set KV8M_SIM_PATH)");
            return;
        }
        _sim.start(program, {QStringLiteral("--pace")});
        _sim.waitForStarted(5000);
        while (!_sim.canReadLine() && _sim.waitForReadyRead(5000)) {
        }
        path = QString::fromUtf8(_sim.readLine()).trimmed();
    }
    ~PacedSim() {
        if (_sim.state() == QProcess::NotRunning) return;
        _sim.terminate();
        _sim.waitForFinished(5000);
    }
    PacedSim(const PacedSim&) = delete;
    PacedSim& operator=(const PacedSim&) = delete;

    QString path;  // the terminal; empty when the simulator did not start

private:
    QProcess _sim;
};

// The whole of a serial benchmark's main.
inline int run_serial_benchmarks(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    set_diag_stream(stderr);  // keep the link's progress lines out of the results
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace kv8m::bench
