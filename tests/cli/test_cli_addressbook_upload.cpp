// kv8m addressbook upload over a pseudo-terminal to kv8m-radio-sim.
#include "cli_runner.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using kv8m::test::CliTextRun;
using kv8m::test::run_cli_text;
using kv8m::test::SimProcess;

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
    const CliTextRun r = run_cli_text({"addressbook", "upload", csv, "--port", sim.path});
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_EQ(r.out,
              "Successfully wrote 3 contacts to radio! Address book written; this radio cannot read it back to verify.\n");
    EXPECT_TRUE(r.err.contains("✓ Connected at 115200 baud")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("Block 1/1 (100.0%)")) << r.err.toStdString();
}

TEST_F(CliAddressBookUpload, RefusedUploadFailsWithTheLinkReason) {
    SimProcess sim({"--flash-mismatch"});
    ASSERT_FALSE(sim.path.isEmpty());
    const CliTextRun r = run_cli_text({"addressbook", "upload", csv, "--port", sim.path});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "Write operation failed. Check logs for details.\n");
    EXPECT_TRUE(r.err.contains("Flash IC capacity mismatch!")) << r.err.toStdString();
}

TEST_F(CliAddressBookUpload, UsageErrors) {
    for (const QStringList& args : {QStringList{"addressbook", "upload", csv},
                                    QStringList{"addressbook", "upload", "--port", "/dev/null"},
                                    QStringList{"addressbook", "upload", csv, "--port", "p", "--baud"},
                                    QStringList{"addressbook", "upload", csv, "--port"}}) {
        const CliTextRun r = run_cli_text(args);
        EXPECT_EQ(r.exit_code, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}
