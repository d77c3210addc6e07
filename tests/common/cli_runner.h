// Running the kv8m tool and the kv8m-radio-sim virtual radio as separate processes,
// and small file helpers for the tests that drive them.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace kv8m::test {

// What one run of the tool left behind. exit_code stays -1 when it crashed or did
// not finish in time.
template <typename Text>
struct CliRunOf {
    int exit_code = -1;
    Text out, err;
};
using CliRun = CliRunOf<QByteArray>;
using CliTextRun = CliRunOf<QString>;

// Runs the kv8m binary with these arguments and waits for it to finish.
inline CliRun run_cli(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(KV8M_CLI_PATH), args);
    CliRun r;
    if (!p.waitForFinished(120000)) {
        ADD_FAILURE() << "kv8m did not finish: " << args.join(u' ').toStdString();
        return r;
    }
    r.exit_code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// The same, with both outputs decoded as UTF-8.
inline CliTextRun run_cli_text(const QStringList& args) {
    const CliRun r = run_cli(args);
    return {r.exit_code, QString::fromUtf8(r.out), QString::fromUtf8(r.err)};
}

// Built with AddressSanitizer: its shadow memory and quarantine multiply a program's
// peak, so bounds on memory as a multiple of the input mean nothing there.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool UNDER_ADDRESS_SANITIZER = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool UNDER_ADDRESS_SANITIZER = true;
#else
inline constexpr bool UNDER_ADDRESS_SANITIZER = false;
#endif
#else
inline constexpr bool UNDER_ADDRESS_SANITIZER = false;
#endif

// Peak resident memory in KiB of one run of kv8m (output discarded), or -1. The
// figure is never below this process's own peak (the kernel carries it over the
// exec), so the tests that use it keep their own memory small.
inline long peak_kib_of_run(const QStringList& args) {
    std::vector<QByteArray> bytes{QByteArray(KV8M_CLI_PATH)};
    for (const QString& a : args) bytes.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : bytes) argv.push_back(b.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return -1;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return usage.ru_maxrss;
}

// Starts the simulator and learns its terminal from the first line it prints;
// path stays empty when it did not start. Stops the simulator when it goes.
class SimProcess {
public:
    explicit SimProcess(const QStringList& args = {}) {
        _proc.setProgram(QStringLiteral(KV8M_SIM_PATH));
        _proc.setArguments(args);
        _proc.start();
        if (!_proc.waitForStarted(5000)) return;
        while (!_proc.canReadLine() && _proc.waitForReadyRead(5000)) {
        }
        path = QString::fromUtf8(_proc.readLine()).trimmed();
    }
    ~SimProcess() {
        if (_proc.state() == QProcess::NotRunning) return;
        _proc.terminate();
        _proc.waitForFinished(5000);
    }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    QString path;

private:
    QProcess _proc;
};

// Writes bytes to a file of this name in dir and returns its path.
inline QString write_file(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
    return path;
}

// The whole file, or nothing when it cannot be read.
inline QByteArray read_file(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace kv8m::test
