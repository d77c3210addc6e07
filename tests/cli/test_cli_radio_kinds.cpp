// kv8m against virtual radios that answer differently within the protocol (the
// status byte of read answers, block numbers not echoed, answers that trickle in,
// stray bytes waiting when the port opens), against a misplaced answer, and
// against marker reads that fail. All over a real pty to kv8m-radio-sim.
#include "cli_runner.h"
#include "kv8m_codeplug/demo_codeplug.h"
#include "kv8m_codeplug/flash_map.h"
#include "kv8m_codeplug/messages.h"
#include "kv8m_codeplug/serializer.h"
#include "kv8m_codeplug/utils.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <random>

namespace {

using kv8m::test::CliTextRun;
using kv8m::test::read_file;
using kv8m::test::run_cli_text;
using kv8m::test::SimProcess;
using kv8m::test::write_file;

constexpr qint64 FLASH_SIZE = 4 * 1024 * 1024;
constexpr qint64 ZONES = 0x1C000;

QString last_line(const QString& text) { return text.trimmed().split(u'\n').last(); }

// A flash in which every block differs from every other (seeded noise), so that a
// block taken for another shows; the configuration block is live in bank 0, and
// the message regions hold a few messages.
QByteArray flash_image() {
    QByteArray flash(FLASH_SIZE, '\0');
    std::mt19937 rng(2025);
    for (qint64 i = 0; i < FLASH_SIZE; i += 4) {
        const std::uint32_t v = rng();
        std::memcpy(flash.data() + i, &v, 4);
    }
    flash.replace(kv8m::BANK0_MAGIC_OFFSET, 4, "QMRB");
    auto message = [](kv8m::MessageType type, int index, const char* text) {
        kv8m::Message m;
        m.message_type = type;
        m.index = index;
        m.call_type = kv8m::CallType::GROUP;
        m.contact_id = 2620 + index;
        m.text = QString::fromLatin1(text);
        return kv8m::Message::make(m);
    };
    const QByteArray presets = kv8m::MessageSerializer::serialize_region(
        {message(kv8m::MessageType::PRESET, 0, "QRV"), message(kv8m::MessageType::PRESET, 5, "QRT")}, 16);
    const QByteArray inbox =
        kv8m::MessageSerializer::serialize_region({message(kv8m::MessageType::INBOX, 3, "see you at 5")}, 256);
    flash.replace(0x94000, presets.size(), presets);
    flash.replace(0xA5000, inbox.size(), inbox);
    return flash;
}

// The codeplug image a read of all eight regions must give from that flash: the
// configuration block from bank 0, every zone page from its A copy (no page of
// the noise carries a valid marker), the other regions from their addresses.
QByteArray expected_image(const QByteArray& flash) {
    QByteArray image(kv8m::TOTAL_SIZE, char(0xFF));
    for (const QString& name : kv8m::codeplug_regions()) {
        const auto area = kv8m::region_image_area(name);
        const kv8m::SpiRegion* region = kv8m::find_spi_region(name);
        image.replace(area->offset, area->length, flash.mid(region->address, area->length));
    }
    return image;
}

// The radio's flash file, the codeplug to write and where the backups go.
struct Bench {
    QTemporaryDir dir;
    QByteArray flash = flash_image();
    QString flash_path = write_file(dir, "flash.bin", flash);
    QString codeplug = [this] {
        const QString path = dir.filePath("demo.8kvcp");
        kv8m::Codeplug cp = kv8m::make_demo_codeplug();
        kv8m::CodeplugSerializer::to_file(cp, path);
        return path;
    }();
    QString backups = dir.filePath("backups");

    QStringList backup_files() const {
        QStringList files;
        for (const QString& f : QDir(backups).entryList(QDir::Files)) files.append(QDir(backups).filePath(f));
        return files;
    }
};

// A status byte drawn once by a seeded generator: any value but the refusal.
QString drawn_status() {
    std::mt19937 rng(25);
    return QString::number(std::uniform_int_distribution<int>(0, 0xFE)(rng));
}

// The JSON of `messages read` with the record uuids left out (made afresh each read).
QJsonObject without_uuids(const QString& json) {
    QJsonObject doc = QJsonDocument::fromJson(json.toUtf8()).object();
    for (auto list = doc.begin(); list != doc.end(); ++list) {
        QJsonArray entries = list.value().toArray();
        for (auto e = entries.begin(); e != entries.end(); ++e) {
            QJsonObject o = e->toObject();
            o.remove(QStringLiteral("uuid"));
            *e = o;
        }
        *list = entries;
    }
    return doc;
}

struct Kind {
    const char* name;
    QStringList sim_args;
    // Region selections for radios that take long over a whole read; empty: all.
    QString codeplug_regions;
    QString message_regions;
};

}  // namespace

// Every radio that answers within the protocol reads, writes (with its backup and
// read-back) and gives its messages, byte for byte what it holds.
TEST(CliRadioKinds, RadiosThatDifferWithinTheProtocolWork) {
    const Kind kinds[] = {
        {"as this simulator answers", {}, {}, {}},
        {"status byte 0x00", {"--read-status", "0x00"}, {}, {}},
        {"status byte drawn once", {"--read-status", drawn_status()}, {}, {}},
        {"status byte drawn for each answer", {"--read-status", "random", "--seed", "7"}, {}, {}},
        {"block numbers not echoed", {"--no-echo"}, {}, {}},
        {"neither status nor echo", {"--no-echo", "--read-status", "0"}, {}, {}},
        // Block 11 is the bank 0 marker, the second block read: one match proves nothing.
        {"always the number 11", {"--read-number", "11"}, {}, {}},
        {"block numbers low byte first", {"--read-number", "swapped"}, {}, {}},
        {"block numbers drawn for each answer", {"--read-number", "random", "--seed", "5"}, {}, {}},
        {"marks the zone pages it is sent", {"--mark-written-pages"}, {}, {}},
        {"answers in pieces, short pauses", {"--trickle", "--trickle-pause", "3", "--seed", "3"}, {}, {}},
        {"answers in pieces, pauses up to 300 ms", {"--trickle", "--seed", "4"}, "dtmf_names", "presets"},
        {"stray bytes waiting on opening", {"--noise-on-open"}, {}, {}},
    };
    QJsonObject reference_messages;
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        Bench bench;
        const QByteArray expected = expected_image(bench.flash);
        QStringList regions;
        if (!k.codeplug_regions.isEmpty()) regions = {"--regions", k.codeplug_regions};

        // A fresh radio for each transfer: what waits on opening waits for the first.
        {
            SimProcess sim(QStringList{"--flash", bench.flash_path} + k.sim_args);
            ASSERT_FALSE(sim.path.isEmpty());
            const QString out = bench.dir.filePath("read.8kvcp");
            const CliTextRun r = run_cli_text(QStringList{"radio", "read", "--port", sim.path, "-o", out} + regions);
            ASSERT_EQ(r.exit_code, 0) << r.out.toStdString() << r.err.toStdString();
            EXPECT_EQ(last_line(r.out), "Backup saved to " + out);
            QByteArray want = expected;
            if (!k.codeplug_regions.isEmpty()) {
                want = QByteArray(kv8m::TOTAL_SIZE, char(0xFF));
                // A read without the settings still carries the layout marker it was read in.
                want.replace(kv8m::BETA41_MAGIC_OFFSET, 4, kv8m::BETA41_MAGIC);
                const auto area = kv8m::region_image_area(k.codeplug_regions);
                want.replace(area->offset, area->length, expected.mid(area->offset, area->length));
            }
            EXPECT_TRUE(read_file(out) == want) << "the file is not what the radio holds";
        }
        {
            SimProcess sim(QStringList{"--flash", bench.flash_path} + k.sim_args);
            ASSERT_FALSE(sim.path.isEmpty());
            const CliTextRun w = run_cli_text(
                QStringList{"radio", "write", "--port", sim.path, bench.codeplug, "--backup-dir", bench.backups} +
                regions);
            ASSERT_EQ(w.exit_code, 0) << w.out.toStdString() << w.err.toStdString();
            EXPECT_EQ(last_line(w.out), "Flashing complete! Every block written was read back and matches.");
            const QStringList backups = bench.backup_files();
            ASSERT_EQ(backups.size(), 1);
            const QByteArray backup = read_file(backups[0]);
            // The backup holds what the radio held before, in the regions written.
            for (const QString& name : regions.isEmpty() ? kv8m::codeplug_regions() : QStringList{k.codeplug_regions}) {
                const auto area = kv8m::region_image_area(name);
                EXPECT_TRUE(backup.mid(area->offset, area->length) == expected.mid(area->offset, area->length))
                    << name.toStdString();
            }
        }
        {
            SimProcess sim(QStringList{"--flash", bench.flash_path} + k.sim_args);
            ASSERT_FALSE(sim.path.isEmpty());
            QStringList args{"messages", "read", "--port", sim.path};
            if (!k.message_regions.isEmpty()) args << "--regions" << k.message_regions;
            const CliTextRun m = run_cli_text(args);
            ASSERT_EQ(m.exit_code, 0) << m.err.toStdString();
            const QJsonObject got = without_uuids(m.out);
            if (reference_messages.isEmpty()) {
                reference_messages = got;
                ASSERT_EQ(got[QLatin1String("presets")].toArray().size(), 2) << m.out.toStdString();
                ASSERT_EQ(got[QLatin1String("inbox")].toArray().size(), 1) << m.out.toStdString();
                EXPECT_EQ(got[QLatin1String("inbox")][0][QLatin1String("text")].toString(), "see you at 5");
            }
            if (k.message_regions.isEmpty())
                EXPECT_EQ(got, reference_messages);
            else
                EXPECT_EQ(got[k.message_regions], reference_messages[k.message_regions]);
        }
    }
}

// On a radio that has shown it echoes block numbers, an answer about another
// block (with a valid checksum) is a failed read: nothing is saved, nothing written.
TEST(CliRadioKinds, MisplacedAnswerOnAnEchoingRadioFails) {
    struct Case {
        const char* name;
        QStringList args;  // the port follows
        QString failure;   // the result line
    };
    Bench bench;
    const QString out = bench.dir.filePath("read.8kvcp");
    const QString json = bench.dir.filePath("messages.json");
    // Read 1 is block 0, read 2 the bank 0 marker (block 11, echoed), read 3 the
    // first block of main_settings (block 8, echoed: the radio has shown it echoes);
    // read 4 is the second (block 9), answered with block 10.
    const Case cases[] = {
        {"radio read",
         {"radio", "read", "-o", out},
         "Failed to read main_settings (block 2 of 4: the answer was about block 0x000A)"},
        {"radio write",
         {"radio", "write", bench.codeplug, "--backup-dir", bench.backups},
         "Backup failed: Failed to read main_settings (block 2 of 4: the answer was about block 0x000A). Nothing was "
         "written to the radio."},
        // Read 2 is the first presets block (0x250), read 3 the second, read 4 the third.
        {"messages read", {"messages", "read", "-o", json}, "Failed to read presets"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimProcess sim({"--flash", bench.flash_path, "--misplaced-read", "4"});
        ASSERT_FALSE(sim.path.isEmpty());
        const CliTextRun r = run_cli_text(c.args + QStringList{"--port", sim.path});
        EXPECT_EQ(r.exit_code, 1) << r.out.toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("Wrong answer reading SPI block at 0x")) << r.err.toStdString();
        EXPECT_TRUE((r.out + r.err).contains(c.failure)) << r.out.toStdString() << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("Flashing")) << r.err.toStdString();
    }
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_FALSE(QFile::exists(json));
    EXPECT_TRUE(bench.backup_files().isEmpty());
}

// A marker read that was refused or damaged fails the transfer; it is never taken
// for a missing marker. The earlier file stays, and a write sends nothing.
TEST(CliRadioKinds, FailedMarkerReadFailsTheTransfer) {
    struct Case {
        const char* name;
        QStringList sim_args;
        QStringList args;  // the port follows
        QString failure;   // the error line on standard error
    };
    Bench bench;
    const QString earlier = bench.dir.filePath("earlier.8kvcp");
    const QByteArray earlier_bytes = read_file(bench.codeplug);
    // Reads: 1 block 0, 2 the bank 0 marker, 3 the bank 1 marker (frame 4, after the
    // connect test). A read of zones only: marker A of page 0 is read 3 (frame 4) and
    // marker B read 4 (frame 5); a write's backup of zones finds no bank first.
    const QString read = "error: Failed to read ";
    const QString backup = "error: Backup failed: Failed to read ";
    const QStringList read_all{"radio", "read", "-o", earlier};
    const QStringList write_all{"radio", "write", bench.codeplug, "--backup-dir", bench.backups};
    const QStringList read_zones = read_all + QStringList{"--regions", "zones"};
    const QStringList write_zones = write_all + QStringList{"--regions", "zones"};
    const Case cases[] = {
        {"bank 1, damaged marker: read",
         {"--settings-bank", "1", "--corrupt-read", "3"},
         read_all,
         read + "the settings bank marker"},
        {"bank 1, refused marker: read",
         {"--settings-bank", "1", "--refuse-frame", "4"},
         read_all,
         read + "the settings bank marker"},
        {"bank 1, damaged marker: write",
         {"--settings-bank", "1", "--corrupt-read", "3"},
         write_all,
         backup + "the settings bank marker"},
        {"bank 1, refused marker: write",
         {"--settings-bank", "1", "--refuse-frame", "4"},
         write_all,
         backup + "the settings bank marker"},
        {"marked B pages, damaged B marker: read",
         {"--zone-b-pages", "marked", "--corrupt-read", "4"},
         read_zones,
         read + "zones"},
        {"marked B pages, refused B marker: read",
         {"--zone-b-pages", "marked", "--refuse-frame", "5"},
         read_zones,
         read + "zones"},
        {"marked B pages, refused A marker: read",
         {"--zone-b-pages", "marked", "--refuse-frame", "4"},
         read_zones,
         read + "zones"},
        {"unmarked B pages, damaged B marker: read",
         {"--zone-b-pages", "unmarked", "--corrupt-read", "4"},
         read_zones,
         read + "zones"},
        {"unmarked B pages, refused B marker: read",
         {"--zone-b-pages", "unmarked", "--refuse-frame", "5"},
         read_zones,
         read + "zones"},
        {"marked B pages, damaged B marker: write",
         {"--zone-b-pages", "marked", "--corrupt-read", "3"},
         write_zones,
         backup + "zones"},
        {"marked B pages, refused B marker: write",
         {"--zone-b-pages", "marked", "--refuse-frame", "4"},
         write_zones,
         backup + "zones"},
        {"unmarked B pages, damaged B marker: write",
         {"--zone-b-pages", "unmarked", "--corrupt-read", "3"},
         write_zones,
         backup + "zones"},
        {"unmarked B pages, refused B marker: write",
         {"--zone-b-pages", "unmarked", "--refuse-frame", "4"},
         write_zones,
         backup + "zones"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(earlier);
        ASSERT_TRUE(QFile::copy(bench.codeplug, earlier));
        SimProcess sim(c.sim_args);  // the demo codeplug, its blocks placed as the switches say
        ASSERT_FALSE(sim.path.isEmpty());
        const CliTextRun r = run_cli_text(c.args + QStringList{"--port", sim.path});
        EXPECT_EQ(r.exit_code, 1) << r.out.toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(c.failure)) << r.err.toStdString();  // what the file holds may follow
        EXPECT_TRUE(r.err.contains("marker")) << r.err.toStdString();   // the cause is named
        EXPECT_FALSE(r.err.contains("Flashing")) << r.err.toStdString();
        EXPECT_TRUE(read_file(earlier) == earlier_bytes) << "the earlier file was replaced";
        EXPECT_TRUE(bench.backup_files().isEmpty());
    }
}

// The address book upload opens with the 1-byte connect test: stray bytes taken for
// its answer would refuse the radio, and a trickle must not cut an answer.
TEST(CliRadioKinds, AddressBookUploadToAnotherRadio) {
    QTemporaryDir dir;
    const QString csv = write_file(dir, "users.csv",
                                   "Radio ID,CallSign,Name,City,State,Country,Remarks\n"
                                   "3106,K1AB,Al,Boston,MA,US,\n"
                                   "31,W1AW,Hiram,Newington,CT,US,club\n");
    const QStringList kinds[] = {{"--noise-on-open"}, {"--trickle", "--seed", "5"}};
    for (const QStringList& kind : kinds) {
        SCOPED_TRACE(kind.join(u' ').toStdString());
        SimProcess sim(kind);
        ASSERT_FALSE(sim.path.isEmpty());
        const CliTextRun r = run_cli_text({"addressbook", "upload", csv, "--port", sim.path});
        ASSERT_EQ(r.exit_code, 0) << r.out.toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.out.startsWith("Successfully wrote 2 contacts to radio!")) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains("Connected at 115200 baud")) << r.err.toStdString();
    }
}

TEST(CliRadioKinds, SimulatorRefusesSwitchValuesItCannotServe) {
    const QStringList bad[] = {
        {"--read-status", "255"},  // a refusal, not a status
        {"--read-status", "0x1FF"},   {"--read-status", "often"},     {"--misplaced-read", "x"},
        {"--read-number", "0x10000"}, {"--read-number", "backwards"}, {"--trickle-pause", "-1"},
        {"--seed", "seed"},
    };
    for (const QStringList& args : bad) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        QProcess p;
        p.start(QStringLiteral(KV8M_SIM_PATH), args);
        ASSERT_TRUE(p.waitForFinished(5000));
        EXPECT_EQ(p.exitCode(), 2);
        EXPECT_TRUE(p.readAllStandardOutput().isEmpty());  // no terminal was offered
    }
}

// The whole flash of a radio that neither echoes block numbers nor uses this
// simulator's status byte, block for block.
TEST(CliRadioKinds, FullDumpOfARadioWithoutEcho) {
    Bench bench;
    SimProcess sim({"--flash", bench.flash_path, "--no-echo", "--read-status", "random", "--seed", "11"});
    ASSERT_FALSE(sim.path.isEmpty());
    const QString out = bench.dir.filePath("flash-read.bin");
    const CliTextRun r = run_cli_text({"radio", "read", "--full", "-q", "--port", sim.path, "-o", out});
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(read_file(out) == bench.flash) << "the dump is not what the radio holds";
}

// Stray bytes wait again after each session (a radio that answers the close
// command would leave one): every opening starts clean.
TEST(CliRadioKinds, EachOpeningDiscardsWhatWaits) {
    QTemporaryDir dir;
    SimProcess sim({"--noise-on-open"});
    ASSERT_FALSE(sim.path.isEmpty());
    for (int session = 0; session < 3; ++session) {
        SCOPED_TRACE(session);
        const CliTextRun r = run_cli_text(
            {"radio", "read", "--regions", "dtmf_names", "--port", sim.path, "-o", dir.filePath("dtmf.8kvcp")});
        EXPECT_EQ(r.exit_code, 0) << r.out.toStdString() << r.err.toStdString();
    }
    const CliTextRun m = run_cli_text({"messages", "read", "--regions", "presets", "--port", sim.path});
    EXPECT_EQ(m.exit_code, 0) << m.err.toStdString();
}
