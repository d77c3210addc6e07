#include "cli_runner.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using kv8m::test::CliRun;
using kv8m::test::read_file;
using kv8m::test::run_cli;

class CliAddressBook : public ::testing::Test {
protected:
    void SetUp() override {
        csv = dir.filePath("users.csv");
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Radio ID,CallSign,Name,City,State,Country,Remarks\n"
                "3106,K1AB,\"Lee, \"\"Al\"\"\",Boston,MA,US,\n"
                "31,W1AW,Hiram Percy,Newington,CT,US,club\n"
                "99999999,BAD,Out Of Range,,,,\n"
                "5,31XYZ,J\xC3\xB6rg,,,Germany,\n");
    }
    QTemporaryDir dir;
    QString csv;
};

}  // namespace

TEST_F(CliAddressBook, SearchPrintsJsonLinesInResultOrder) {
    const CliRun r = run_cli({"addressbook", "search", csv, "31"});
    EXPECT_EQ(r.exit_code, 0) << r.err.constData();
    EXPECT_EQ(r.out,
              "{\"dmr_id\":31,\"callsign\":\"W1AW\",\"name\":\"Hiram Percy\",\"city\":\"Newington\",\"state\":\"CT\","
              "\"country\":\"US\",\"remarks\":\"club\"}\n"
              "{\"dmr_id\":3106,\"callsign\":\"K1AB\",\"name\":\"Lee, \\\"Al\\\"\",\"city\":\"Boston\",\"state\":\"MA\","
              "\"country\":\"US\",\"remarks\":\"\"}\n"
              "{\"dmr_id\":5,\"callsign\":\"31XYZ\",\"name\":\"J\xC3\xB6rg\",\"city\":\"\",\"state\":\"\","
              "\"country\":\"Germany\",\"remarks\":\"\"}\n");
    // the importer's warning goes to standard error, never into the data
    EXPECT_TRUE(r.err.contains("Warning: Skipping row 4: Invalid DMR ID: 99999999"));
    EXPECT_EQ(run_cli({"addressbook", "search", csv, "nomatch"}).out, "");
}

TEST_F(CliAddressBook, ConvertAndRadioImage) {
    const QString out = dir.filePath("out.csv");
    CliRun r = run_cli({"addressbook", "convert", csv, "-o", out});
    EXPECT_EQ(r.exit_code, 0) << r.err.constData();
    EXPECT_EQ(read_file(out),
              "Radio ID,CallSign,Name,City,State,Country,Remarks\r\n"
              "5,31XYZ,J\xC3\xB6rg,,,Germany,\r\n"
              "31,W1AW,Hiram Percy,Newington,CT,US,club\r\n"
              "3106,K1AB,\"Lee, \"\"Al\"\"\",Boston,MA,US,\r\n");

    const QString image = dir.filePath("book.bin");
    r = run_cli({"addressbook", "radio-image", csv, "-o", image});
    EXPECT_EQ(r.exit_code, 0) << r.err.constData();
    // ö has no GBK form here, so the image is Latin-1
    EXPECT_EQ(read_file(image), "5,31XYZ,J\xF6rg,,,Germany\n31,W1AW,Hiram Percy,Newington,CT,US\n"
                           "3106,K1AB,Lee, \"Al\",Boston,MA,US");
}

TEST_F(CliAddressBook, Failures) {
    CliRun r = run_cli({"addressbook", "search", dir.filePath("missing.csv"), "1"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err.trimmed(),
              "error: Could not open " + dir.filePath("missing.csv").toUtf8() + ": No such file or directory");
    EXPECT_EQ(run_cli({"addressbook", "convert", csv}).exit_code, 2);
    EXPECT_EQ(run_cli({"addressbook", "frobnicate"}).exit_code, 2);
    EXPECT_EQ(run_cli({"addressbook"}).exit_code, 2);
}
