// kv8m addressbook upload over a pseudo-terminal to kv8m-radio-sim.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Starts the simulator and learns its terminal from the first line it prints.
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
    QString path;

private:
    QProcess _proc;
};

struct Result {
    int code = -1;
    QString out;
    QString err;
};

Result run_kv8m(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(KV8M_CLI_PATH), args);
    Result r;
    if (!p.waitForFinished(120000)) return r;
    r.code = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

class CliAddressBookUpload : public ::testing::Test {
protected:
    void SetUp() override {
        csv = dir.filePath("users.csv");
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Radio ID,CallSign,Name,City,State,Country,Remarks\n"
                "3106,K1AB,Al,Boston,MA,US,\n"
                "31,W1AW,Hiram,Newington,CT,US,club\n"
                "5,31XYZ,Jo,,,Germany,\n");
    }
    QTemporaryDir dir;
    QString csv;
};

}  // namespace

TEST_F(CliAddressBookUpload, UploadsWithProgressOnStandardError) {
    SimProcess sim;
    ASSERT_FALSE(sim.path.isEmpty());
    const Result r = run_kv8m({"addressbook", "upload", csv, "--port", sim.path});
    ASSERT_EQ(r.code, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_EQ(r.out, "Successfully wrote 3 contacts to radio!\n");
    EXPECT_TRUE(r.err.contains("✓ Connected at 115200 baud")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("Block 1/1 (100.0%)")) << r.err.toStdString();
}

TEST_F(CliAddressBookUpload, RefusedUploadFailsWithTheLinkReason) {
    SimProcess sim({"--flash-mismatch"});
    ASSERT_FALSE(sim.path.isEmpty());
    const Result r = run_kv8m({"addressbook", "upload", csv, "--port", sim.path});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "Write operation failed. Check logs for details.\n");
    EXPECT_TRUE(r.err.contains("Flash IC capacity mismatch!")) << r.err.toStdString();
}

TEST_F(CliAddressBookUpload, UsageErrors) {
    for (const QStringList& args : {QStringList{"addressbook", "upload", csv},
                                    QStringList{"addressbook", "upload", "--port", "/dev/null"},
                                    QStringList{"addressbook", "upload", csv, "--port", "p", "--baud"},
                                    QStringList{"addressbook", "upload", csv, "--port"}}) {
        const Result r = run_kv8m(args);
        EXPECT_EQ(r.code, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}
