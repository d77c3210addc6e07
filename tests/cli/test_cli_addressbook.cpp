#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct CliResult {
    int code;
    QByteArray out;
    QByteArray err;
};

CliResult kv8m(const QStringList& args) {
    QProcess p;
    p.start(KV8M_CLI_PATH, args);
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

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
    const CliResult r = kv8m({"addressbook", "search", csv, "31"});
    EXPECT_EQ(r.code, 0) << r.err.constData();
    EXPECT_EQ(r.out,
              "{\"dmr_id\":31,\"callsign\":\"W1AW\",\"name\":\"Hiram Percy\",\"city\":\"Newington\",\"state\":\"CT\","
              "\"country\":\"US\",\"remarks\":\"club\"}\n"
              "{\"dmr_id\":3106,\"callsign\":\"K1AB\",\"name\":\"Lee, \\\"Al\\\"\",\"city\":\"Boston\",\"state\":\"MA\","
              "\"country\":\"US\",\"remarks\":\"\"}\n"
              "{\"dmr_id\":5,\"callsign\":\"31XYZ\",\"name\":\"J\xC3\xB6rg\",\"city\":\"\",\"state\":\"\","
              "\"country\":\"Germany\",\"remarks\":\"\"}\n");
    // the importer's warning goes to standard error, never into the data
    EXPECT_TRUE(r.err.contains("Warning: Skipping row 4: Invalid DMR ID: 99999999"));
    EXPECT_EQ(kv8m({"addressbook", "search", csv, "nomatch"}).out, "");
}

TEST_F(CliAddressBook, ConvertAndRadioImage) {
    const QString out = dir.filePath("out.csv");
    CliResult r = kv8m({"addressbook", "convert", csv, "-o", out});
    EXPECT_EQ(r.code, 0) << r.err.constData();
    EXPECT_EQ(read(out),
              "Radio ID,CallSign,Name,City,State,Country,Remarks\r\n"
              "5,31XYZ,J\xC3\xB6rg,,,Germany,\r\n"
              "31,W1AW,Hiram Percy,Newington,CT,US,club\r\n"
              "3106,K1AB,\"Lee, \"\"Al\"\"\",Boston,MA,US,\r\n");

    const QString image = dir.filePath("book.bin");
    r = kv8m({"addressbook", "radio-image", csv, "-o", image});
    EXPECT_EQ(r.code, 0) << r.err.constData();
    // ö has no GBK form here, so the image is Latin-1
    EXPECT_EQ(read(image), "5,31XYZ,J\xF6rg,,,Germany\n31,W1AW,Hiram Percy,Newington,CT,US\n"
                           "3106,K1AB,Lee, \"Al\",Boston,MA,US");
}

TEST_F(CliAddressBook, Failures) {
    CliResult r = kv8m({"addressbook", "search", dir.filePath("missing.csv"), "1"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("Could not open CSV file with any supported encoding"));
    EXPECT_EQ(kv8m({"addressbook", "convert", csv}).code, 2);
    EXPECT_EQ(kv8m({"addressbook", "frobnicate"}).code, 2);
    EXPECT_EQ(kv8m({"addressbook"}).code, 2);
}
