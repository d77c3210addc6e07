/*
 * Runs the `check` and `diff` commands on codeplug images in a temporary directory and compares
 * exit status, text and JSON output. The image tests start from the sample codeplug serialized
 * into an ImageBuilder, patch raw bytes in its buffer and write the result to a file for the
 * command to read. Both commands share one status scheme: 0 for nothing to report, 1 for findings
 * or differences, 2 for bad arguments or a file that cannot be loaded. Patches address slots from
 * 0, while the printed channel, contact and zone numbers count from 1.
 */
#include "cli_runner.h"
#include "image_builder.h"
#include "qt_printers.h"
#include "sample_codeplug.h"

#include "kv8m_codeplug/serializer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kv8m;
using kv8m::test::CliTextRun;
using kv8m::test::ImageBuilder;
using kv8m::test::run_cli_text;
using kv8m::test::write_file;

namespace {

// The sample codeplug as a current-layout image.
ImageBuilder clean_image() {
    ImageBuilder img;
    kv8m::test::SampleCodeplug sample;
    img.data = CodeplugSerializer::serialize(sample.cp);
    return img;
}

// SkipEmptyParts drops the empty piece after the final newline, so a test lists just the printed
// lines. Blank lines in the output vanish too.
QStringList lines_of(const QString& out) { return out.split('\n', Qt::SkipEmptyParts); }

}  // namespace

TEST(CliCheck, FindingsCountsAndExitStatus) {
    QTemporaryDir dir;
    ImageBuilder img = clean_image();
    // Written before the buffer is patched, so clean.8kvcp keeps the untouched sample as the
    // baseline without findings.
    const QString clean = write_file(dir, "clean.8kvcp", img.data);
    CliTextRun r = run_cli_text({"check", clean});
    EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
    EXPECT_EQ(lines_of(r.out), QStringList({"0 errors, 0 warnings, 0 notes"}));

    // The channel's contact slot is empty (the reader drops the reference) and a
    // third contact is unused.
    write_u16(img.channel(0), channel_map::CONTACT, 6);
    // Slot 2 is printed as contact 3, just as the 6 stored above is printed as contact 7.
    img.put_contact(2, CONTACT_TYPE_PRIVATE, 1234568, "Carol");
    const QString broken = write_file(dir, "broken.8kvcp", img.data);
    r = run_cli_text({"check", broken});
    EXPECT_EQ(r.exit_code, 1);
    // The whole list is compared, so order counts: the error, the note, then the totals, which
    // switch between singular and plural. A note carries the label "info".
    EXPECT_EQ(lines_of(r.out), QStringList({"error: channel 1 \"DMR Local\": contact 7 does not exist",
                                            "info: contact 3 \"Carol\": no channel or group list uses this contact",
                                            "1 error, 0 warnings, 1 note"}));

    r = run_cli_text({"check", broken, "--json"});
    EXPECT_EQ(r.exit_code, 1);
    const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
    EXPECT_EQ(o["errors"].toInt(), 1);
    EXPECT_EQ(o["warnings"].toInt(), 0);
    EXPECT_EQ(o["notes"].toInt(), 1);
    // The JSON adds a rule name that the text line lacks and splits the record into kind, number
    // and name. The number is the 1-based one.
    const QJsonObject first = o["findings"].toArray().at(0).toObject();
    EXPECT_EQ(first["severity"].toString(), "error");
    EXPECT_EQ(first["rule"].toString(), "missing_reference");
    EXPECT_EQ(first["field"].toString(), "contact");
    EXPECT_EQ(first["record"].toObject()["kind"].toString(), "channel");
    EXPECT_EQ(first["record"].toObject()["number"].toInt(), 1);
    EXPECT_EQ(first["record"].toObject()["name"].toString(), "DMR Local");
}

// What `convert` would change is what `check` reports: a zone entry past the
// channel area, a contact whose ID is no decimal number.
TEST(CliCheck, ReportsWhatTheNextWriteChanges) {
    QTemporaryDir dir;
    ImageBuilder img = clean_image();
    // The zone's first entry now points at slot 1500, reported as channel 1501.
    write_u16(img.zone(0), zone_map::CHANNELS, 1500);
    img.put_contact(5, CONTACT_TYPE_PRIVATE, 1, "Hex");
    // put_contact has to come first: it fills the slot with an ordinary record, and these bytes
    // then replace its ID. The hex digit C in 1C is what makes the ID unreadable as decimal.
    ImageBuilder::bytes(img.contact(5), contact_map::DMR_ID, QByteArray::fromHex("1c000000"));
    const CliTextRun r = run_cli_text({"check", write_file(dir, "damaged.8kvcp", img.data)});
    EXPECT_EQ(r.exit_code, 1);
    const QStringList lines = lines_of(r.out);
    // The lines are looked up one by one, so further findings for the same image do not matter
    // here.
    EXPECT_TRUE(lines.contains("error: zone 1 \"Home\": channel 1501 is outside 1-1024; saving leaves the entry out"))
        << r.out.toStdString();
    EXPECT_TRUE(lines.contains("error: contact 6 \"Hex\": the stored DMR ID 1C 00 00 00 is no decimal number (a digit "
                               "A-E): it reads as 0, so the contact is dropped and saving leaves it out"))
        << r.out.toStdString();
}

TEST(CliCheck, UnreadableFilesAndUsage) {
    QTemporaryDir dir;
    // The noise has the full image size, so it passes the size test and is judged by its content,
    // which gives a finding on stdout. The short file below fails earlier, with status 2 and an
    // empty stdout.
    QByteArray noise(TOTAL_SIZE, 0);
    // The fixed seed gives the same bytes on each run.
    QRandomGenerator rng(8);
    for (char& b : noise) b = char(rng.bounded(256));
    CliTextRun r = run_cli_text({"check", write_file(dir, "noise.8kvcp", noise)});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.out.startsWith("error: file: This file does not look like a KV-8M codeplug: "))
        << r.out.left(200).toStdString();

    const QString small = write_file(dir, "small.8kvcp", QByteArray(1000, char(0xFF)));
    for (const QStringList& args :
         {QStringList{"check", small}, QStringList{"check", dir.filePath("missing")}, QStringList{"check"},
          QStringList{"check", small, small}, QStringList{"check", small, "--verbose"}}) {
        r = run_cli_text(args);
        EXPECT_EQ(r.exit_code, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
    EXPECT_EQ(run_cli_text({"check", small}).err.trimmed(),
              QString("error: %1: Invalid file size: 1000 (expected 275712 or 275456)").arg(small));
}

TEST(CliDiff, LinesJsonAndExitStatus) {
    QTemporaryDir dir;
    ImageBuilder a = clean_image();
    const QString pa = write_file(dir, "a.8kvcp", a.data);
    CliTextRun r = run_cli_text({"diff", pa, pa});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(r.out.isEmpty());

    ImageBuilder b = a;
    // Frequencies are stored in steps of 10 Hz: 44601875 is 446.01875 MHz.
    write_u32(b.channel(4), channel_map::TX_FREQ, 44601875);
    b.data[OFFSET_ZONES + 5 * ZONE_SIZE] = 0x00;  // junk in an empty zone slot
    const QString pb = write_file(dir, "b.8kvcp", b.data);
    r = run_cli_text({"diff", pa, pb});
    EXPECT_EQ(r.exit_code, 1) << r.err.toStdString();
    // A change inside a record is named by field, the junk byte by its address. Both ends of the
    // range are inclusive, so a single byte prints the same address twice.
    EXPECT_EQ(lines_of(r.out), QStringList({"~ channel 5 \"PMR446 Ch1\": tx_freq 446.00625 -> 446.01875",
                                            "~ bytes 0x23A00-0x23A00 (zone area, 1 byte)"}));

    r = run_cli_text({"diff", pa, pb, "--json"});
    EXPECT_EQ(r.exit_code, 1);
    const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
    EXPECT_FALSE(o["equal"].toBool());
    const QJsonArray changes = o["changes"].toArray();
    // Stops the test on a wrong count, since the code below indexes both elements.
    ASSERT_EQ(changes.size(), 2);
    const QJsonObject field = changes[0].toObject()["fields"].toArray()[0].toObject();
    EXPECT_EQ(field["field"].toString(), "tx_freq");
    EXPECT_EQ(field["old"].toString(), "446.00625");
    EXPECT_EQ(field["new"].toString(), "446.01875");
    EXPECT_EQ(changes[1].toObject()["first"].toInt(), OFFSET_ZONES + 5 * ZONE_SIZE);

    EXPECT_EQ(run_cli_text({"diff", pa}).exit_code, 2);
    EXPECT_EQ(run_cli_text({"diff", pa, pb, "--yes"}).exit_code, 2);
    r = run_cli_text({"diff", pa, dir.filePath("missing.8kvcp")});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_TRUE(r.err.startsWith("error: " + dir.filePath("missing.8kvcp") + ": ")) << r.err.toStdString();
}
