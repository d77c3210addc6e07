// Codeplug transfers against the in-process virtual radio: the live bank and
// zone page rules, region reads into the image, region writes, progress and
// every way a transfer ends.
#include "link_fixture.h"

#include "kv8m_codeplug/constants.h"
#include "kv8m_codeplug/demo_codeplug.h"
#include "kv8m_codeplug/models.h"
#include "kv8m_codeplug/serializer.h"
#include "kv8m_codeplug/utils.h"
#include "kv8m_transfer/radio_backups.h"
#include "kv8m_transfer/radio_worker.h"

#include <QDir>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kv8m;
using namespace kv8m::test;

namespace {

// Test data that differs from block to block. i * 13 alone repeats every 256 bytes; i / 509 shifts
// it now and then. With seed 1, byte 0 is 1 but byte 1024 is 3, because 1024 * 13 is a multiple of
// 256 and 1024 / 509 adds 2. A block stored at the wrong place therefore shows up in a comparison.
QByteArray pattern(qsizetype n, int seed) {
    QByteArray b(n, '\0');
    for (qsizetype i = 0; i < n; ++i) b[i] = char((i * 13 + seed + i / 509) & 0xFF);
    return b;
}

// The length is given because the marker is raw bytes, not a terminated string.
QByteArray full_marker() { return QByteArray(reinterpret_cast<const char*>(ZONE_AB_MARKER.data()), 8); }

// What one RadioWorker run emitted. percents and texts hold one entry per step, not per signal,
// and share their indices. backups and write_frames_at_backup also go together, which lets a test
// prove that a backup came before the first write. success() requires exactly one finished signal.
struct Outcome {
    QList<int> percents;
    QStringList texts;
    QList<bool> successes;
    QStringList messages;
    QStringList phases;
    QStringList backups;
    QList<int> write_frames_at_backup;  // region write frames the radio had heard when the backup was saved
    bool success() const { return successes.size() == 1 && successes[0]; }
    QString message() const { return messages.value(0); }
};

// Connects recorders to the worker's signals, runs it to its end and returns what they saw. The
// lambdas refer to locals of this call, so a worker goes through here once.
Outcome run(RadioWorker& worker, const std::shared_ptr<VirtualRadio>& radio) {
    Outcome o;
    worker.set_port_factory(sim_port_factory(radio));
    // The steps, each with the percent it starts at; the bar moves on within a step
    // block by block, and never goes back.
    int last_percent = 0;
    QObject::connect(&worker, &RadioWorker::progress, [&](int p, const QString& t) {
        EXPECT_GE(p, last_percent) << t.toStdString();
        last_percent = p;
        // Only a change of text starts a new entry: the 48 blocks of the channels all report the
        // same text and leave one percent, the one the step began with. The check above still sees
        // each signal.
        if (!o.texts.isEmpty() && o.texts.last() == t) return;
        o.percents.append(p);
        o.texts.append(t);
    });
    QObject::connect(&worker, &RadioWorker::finished, [&](bool ok, const QString& m) {
        o.successes.append(ok);
        o.messages.append(m);
    });
    QObject::connect(&worker, &RadioWorker::phase, [&](const QString& t) { o.phases.append(t); });
    // Runs inside execute(), at the moment the signal is emitted, so the frame count is that of
    // the radio at the time of the backup and not at the end of the run.
    QObject::connect(&worker, &RadioWorker::backup_saved, [&](const QString& path) {
        o.backups.append(path);
        int writes = 0;
        for (const QByteArray& f : radio->frames()) writes += f.size() == FRAME_SIZE;
        o.write_frames_at_backup.append(writes);
    });
    DiagCapture quiet;
    worker.execute();
    EXPECT_EQ(o.successes.size(), 1) << "finished must come exactly once";
    return o;
}

// A write with neither backup nor verify: exactly the frames of the write itself.
WriteSafety unguarded() {
    WriteSafety s;
    s.backup = false;
    s.verify = false;
    // With backup off this folder is not needed; the name makes sure that a backup made by mistake
    // does not end up in a real one.
    s.backup_dir = QStringLiteral("/nonexistent/never-used");
    return s;
}

// A missing file and an empty one both give an empty array, so tests that care about the
// difference check for existence.
QByteArray read_file(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Region ids of the write frames the radio heard, one per frame.
QList<int> write_frame_regions(const VirtualRadio& radio) {
    QList<int> ids;
    for (const QByteArray& f : radio.frames())
        if (f.size() == FRAME_SIZE) ids.append(std::uint8_t(f[0]));
    return ids;
}

}  // namespace

TEST(SettingsBank, LiveBankByItsMarker) {
    struct Case {
        const char* name;
        bool marker0, marker1;
        std::uint32_t address;
        bool found;
        int reads;  // block reads made
    };
    const Case cases[] = {
        {"bank 1 only", false, true, 0x3000, true, 2},
        {"both: bank 0 wins, bank 1 not read", true, true, 0x2000, true, 1},
        {"neither", false, false, 0x2000, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Link link;
        if (c.marker0) link.radio->write_flash(BANK0_MAGIC_OFFSET, "QMRB");
        if (c.marker1) link.radio->write_flash(BANK1_MAGIC_OFFSET, "QMRB");
        link.open();
        const auto bank = detect_settings_bank(link.uart);
        ASSERT_TRUE(bank);
        const auto [address, found] = *bank;
        EXPECT_EQ(address, c.address);
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(link.frames().size(), c.reads);
    }
}

TEST(ZonePages, ChoiceOfCopyFollowsBothMarkers) {
    const QByteArray full = full_marker();
    const QByteArray partial("\x00\x00\x00\x05QMRB", 8);
    const QByteArray erased(8, char(0xFF));
    struct Case {
        std::optional<QByteArray> a, b;
        bool uses_b;
    };
    const Case cases[] = {
        {erased, erased, false},    {full, erased, false},       {erased, partial, true},
        {erased, full, true},       {full, partial, false},      {full, full, true},
        {std::nullopt, full, true}, {full, std::nullopt, false}, {std::nullopt, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("A=%1 B=%2")
                         .arg(c.a ? QString(c.a->toHex()) : "failed", c.b ? QString(c.b->toHex()) : "failed")
                         .toStdString());
        EXPECT_EQ(zone_page_uses_b(c.a, c.b), c.uses_b);
    }
}

TEST(ZonePages, RegionIsAssembledFromTheLiveCopies) {
    Link link;
    VirtualRadio& r = *link.radio;
    using M = VirtualRadio::ZoneMarker;
    // Page 0: A full, B partial -> A. Page 1: both full -> B. Page 2: A erased, B partial -> B.
    r.set_zone_page(0, false, pattern(4096, 1), M::Full);
    r.set_zone_page(0, true, pattern(4096, 2), M::Partial);
    r.set_zone_page(1, false, pattern(4096, 3), M::Full);
    r.set_zone_page(1, true, pattern(4096, 4), M::Full);
    r.set_zone_page(2, false, pattern(4096, 5), M::Erased);
    r.set_zone_page(2, true, pattern(4096, 6), M::Partial);
    const QByteArray flash = r.flash();
    link.open();
    const auto zones = read_zone_region_ab(link.uart, 0x1C000, 131072);
    ASSERT_TRUE(zones);
    ASSERT_EQ(zones->size(), 131072);
    EXPECT_EQ(zones->mid(0, 4096), flash.mid(0x1C000, 4096));
    EXPECT_EQ(zones->mid(4096, 4096), flash.mid(0x3C000 + 4096, 4096));
    EXPECT_EQ(zones->mid(8192, 4096), flash.mid(0x3C000 + 8192, 4096));
    EXPECT_EQ(zones->mid(12288), flash.mid(0x1C000 + 12288, 131072 - 12288));
    // Per page both marker blocks (the last block of each copy) and the live copy's
    // first three blocks: its last one came with its marker.
    EXPECT_EQ(link.frames().size(), 160);

    Link failing;
    // A page that cannot be read ends the whole region.
    failing.radio->faults().corrupt_read = 3;  // the first block of page 0
    failing.open();
    DiagCapture quiet;
    EXPECT_FALSE(read_zone_region_ab(failing.uart, 0x1C000, 131072).has_value());
}

// A marker read that was refused or damaged is no missing marker: the bank search
// and the zone region fail, naming the marker, instead of taking the other copy.
TEST(LiveCopies, FailedMarkerReadIsNoMissingMarker) {
    struct Case {
        const char* name;
        bool zones;        // the zone region, else the settings bank
        int refuse_read;   // block read (from 1) refused, or
        int corrupt_read;  // damaged
        const char* line;
        bool silent = false;  // no answer at all
    };
    const Case cases[] = {
        {"bank 0 marker refused", false, 1, 0,
         "Could not read the layout marker of settings bank 0 at 0x002FFC: the radio refused it"},
        {"bank 1 marker damaged", false, 0, 2,
         "Could not read the layout marker of settings bank 1 at 0x003FFC: the answer was damaged (wrong checksum)"},
        {"page 0 A marker refused", true, 1, 0,
         "Could not read the marker of zone page 0 (A copy) at 0x01CFF8: the radio refused it"},
        {"page 0 B marker damaged", true, 0, 2,
         "Could not read the marker of zone page 0 (B copy) at 0x03CFF8: the answer was damaged (wrong checksum)"},
        {"page 1 B marker refused", true, 7, 0,
         "Could not read the marker of zone page 1 (B copy) at 0x03DFF8: the radio refused it"},
        {"bank 0 marker not answered", false, 0, 0,
         "Could not read the layout marker of settings bank 0 at 0x002FFC: no answer came", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Link link;
        // The live copies are bank 1 and every B page: a failed read taken for a
        // missing marker would read bank 0 and the A pages.
        link.radio->place_settings_block(1, pattern(4096, 1), true);
        link.radio->copy_zone_pages_to_b(true);
        link.radio->faults().corrupt_read = c.corrupt_read;
        link.open();
        // Frames are counted with the reads here: no connect test went first.
        link.radio->faults().refuse_frame = c.refuse_read;
        link.radio->faults().silent = c.silent;
        DiagCapture diag;
        if (c.zones)
            EXPECT_FALSE(read_zone_region_ab(link.uart, 0x1C000, 131072));
        else
            EXPECT_FALSE(detect_settings_bank(link.uart));
        EXPECT_EQ(diag.lines().last(), c.line);
    }
}

// A read from the radio (and the backup before a write) fails when a marker read
// fails; the earlier file stays and nothing is written to the radio.
TEST(LiveCopies, FailedMarkerReadFailsTheTransfer) {
    QTemporaryDir dir;
    const QString path = dir.filePath("earlier.8kvcp");
    const QByteArray earlier(TOTAL_SIZE, 'e');
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(earlier);
    }
    struct Case {
        const char* name;
        QString operation;
        QStringList regions;
        int corrupt_read;
        QString message;
    };
    // Reads: 1 block 0, 2 the bank 0 marker, 3 the bank 1 marker; a write's backup
    // of zones alone looks for no bank, so read 3 is the B marker of page 0.
    const Case cases[] = {
        {"read, bank 1 marker",
         "backup",
         {"channels"},
         3,
         "Failed to read the settings bank marker (the answer was damaged (wrong checksum))"},
        {"write, bank 1 marker",
         "flash",
         {"main_settings"},
         3,
         "Backup failed: Failed to read the settings bank marker (the answer was damaged (wrong checksum)). Nothing "
         "was written to the radio."},
        {"write, zone B marker",
         "flash",
         {"zones"},
         3,
         "Backup failed: Failed to read zones (block 2 of 160: the answer was damaged (wrong checksum)). Nothing was "
         "written to the radio."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto radio = std::make_shared<VirtualRadio>();
        radio->place_settings_block(1, pattern(4096, 1), true);
        radio->copy_zone_pages_to_b(true);
        radio->faults().corrupt_read = c.corrupt_read;
        Codeplug cp;
        RadioWorker worker(c.operation, "sim", path, c.regions, c.operation == "flash" ? &cp : nullptr);
        WriteSafety safety;
        safety.backup_dir = dir.filePath("backups");
        worker.set_write_safety(safety);
        const Outcome o = run(worker, radio);
        EXPECT_FALSE(o.success());
        // What the file on disk holds follows in a paragraph of its own.
        EXPECT_EQ(o.message().split("\n\n").first(), c.message);
        EXPECT_EQ(read_file(path), earlier);
        EXPECT_TRUE(write_frame_regions(*radio).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("backups")) && !QDir(dir.filePath("backups")).isEmpty());
    }
}

TEST(RadioBackup, OneRegionFillsOnlyItsArea) {
    auto radio = std::make_shared<VirtualRadio>();
    radio->write_flash(0x4000, pattern(49152, 9));
    QTemporaryDir dir;
    const QString path = dir.filePath("one.8kvcp");
    RadioWorker worker("backup", "sim", path, QStringList{"channels"});
    const Outcome o = run(worker, radio);
    EXPECT_TRUE(o.success());
    EXPECT_EQ(o.message(), "Backup saved to " + path);
    EXPECT_EQ(o.percents, (QList<int>{5, 10, 90}));
    EXPECT_EQ(o.texts, (QStringList{"Detected settings at bank 0x002000", "Reading channels...", "Writing file..."}));
    QByteArray expected(TOTAL_SIZE, char(0xFF));
    expected.replace(0x1000, 49152, pattern(49152, 9));
    // No configuration block was read: the layout marker says the records are in the
    // current layout, so that the file opens as read.
    expected.replace(0xFFC, 4, "QMRB");
    EXPECT_EQ(read_file(path), expected);
    // Connect test first, close command last.
    EXPECT_EQ(radio->frames()[1], notify_frame());
    EXPECT_EQ(radio->frames().last(), close_frame());
}

TEST(RadioBackup, EightRegionsInOrderFromTheirPlaces) {
    auto radio = std::make_shared<VirtualRadio>();
    // Puts the live settings in bank 1, so a read that simply took bank 0 would return the wrong
    // block.
    radio->place_settings_block(1, pattern(4096, 1), true);
    // All 4096 bytes are filled although the image takes only the first 1024 of them. The 256
    // bytes from 0xC7000 follow directly at 0x43000 + 1024 = 0x43400, so copying too much would
    // overrun them.
    radio->write_flash(0xD6000, pattern(4096, 2));
    radio->write_flash(0xC7000, pattern(256, 3));
    radio->write_flash(0x82000, pattern(12288, 4));
    QTemporaryDir dir;
    const QString path = dir.filePath("all.8kvcp");
    const QStringList regions = codeplug_regions();
    RadioWorker worker("backup", "sim", path, regions);
    const Outcome o = run(worker, radio);
    ASSERT_TRUE(o.success()) << o.message().toStdString();
    // Eight regions share the 80 points from 10 to 90, which gives steps of 10.
    EXPECT_EQ(o.percents, (QList<int>{5, 10, 20, 30, 40, 50, 60, 70, 80, 90}));
    EXPECT_EQ(o.texts[0], "Detected settings at bank 0x003000");
    for (int i = 0; i < regions.size(); ++i) EXPECT_EQ(o.texts[i + 1], "Reading " + regions[i] + "...");
    const QByteArray image = read_file(path);
    ASSERT_EQ(image.size(), TOTAL_SIZE);
    EXPECT_EQ(image.mid(0, 4096), radio->flash().mid(0x3000, 4096));  // marker included
    EXPECT_EQ(image.mid(0xFFC, 4), "QMRB");
    EXPECT_EQ(image.mid(0x43000, 1024), pattern(4096, 2).left(1024));
    EXPECT_EQ(image.mid(0x43400, 256), pattern(256, 3));
    EXPECT_EQ(image.mid(0x20000, 12288), pattern(12288, 4));
}

TEST(RadioBackup, FailedRegionReadLeavesAnExistingFileAlone) {
    auto radio = std::make_shared<VirtualRadio>();
    radio->faults().corrupt_read = 4;  // after block 0 and the two bank marker reads: the first settings block
    QTemporaryDir dir;
    const QString path = dir.filePath("keep.8kvcp");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("previous contents");
    }
    RadioWorker worker("backup", "sim", path, QStringList{"main_settings", "channels"});
    const Outcome o = run(worker, radio);
    EXPECT_FALSE(o.success());
    EXPECT_EQ(o.message(), "Failed to read main_settings (block 1 of 4: the answer was damaged (wrong checksum))\n\n" +
                               path + " was left as it was. No region was read whole.");
    EXPECT_EQ(read_file(path), "previous contents");
    EXPECT_FALSE(QFile::exists(path + ".partial"));
    EXPECT_EQ(radio->frames().last(), close_frame());  // a reported failure still says goodbye
}

TEST(RadioBackup, FullDumpProgressAndFile) {
    auto radio = std::make_shared<VirtualRadio>();
    radio->write_flash(0, pattern(SPI_FLASH_SIZE, 5));
    // Nothing here looks at the frames, so the radio need not keep one for each block of the 4 MB
    // dump.
    radio->set_record_frames(false);
    QTemporaryDir dir;
    const QString path = dir.filePath("flash.bin");
    // No region list means a dump of the whole flash, not a codeplug image.
    RadioWorker worker("backup", "sim", path, std::nullopt);
    const Outcome o = run(worker, radio);
    ASSERT_TRUE(o.success());
    EXPECT_EQ(o.percents.size(), 4098);  // 4,097 callbacks and "Complete"
    EXPECT_EQ(o.percents.first(), 10);
    EXPECT_EQ(o.texts.first(), "Reading SPI flash: 0/4096 KB");
    // 4095 of 4096 KB gives 10 + 4095 * 80 / 4096, just under 90 and rounded down to 89. Each text
    // has its own KB count, so run() merges none of these entries.
    EXPECT_EQ(o.percents[4095], 89);
    EXPECT_EQ(o.percents[4096], 90);
    EXPECT_EQ(o.texts[4096], "Reading SPI flash: 4096/4096 KB");
    EXPECT_EQ(o.percents.last(), 100);
    EXPECT_EQ(read_file(path), pattern(SPI_FLASH_SIZE, 5));
}

TEST(RadioFlash, DefaultListWritesSixRegions) {
    auto radio = std::make_shared<VirtualRadio>();
    Codeplug cp;
    cp.cfg_data = pattern(4096, 7);
    RadioWorker worker("flash", "sim", std::nullopt, std::nullopt, &cp);
    // Without backup and verify the frames heard are those of the write alone, and the whole bar
    // belongs to it.
    worker.set_write_safety(unguarded());
    const Outcome o = run(worker, radio);
    ASSERT_TRUE(o.success());
    EXPECT_EQ(o.message(), "Flashing complete! (not verified)");
    // Six regions share 80 points, rounded down: 10 + 80 / 6 is 23, 10 + 160 / 6 is 36, 10 + 240 /
    // 6 is 50.
    EXPECT_EQ(o.percents, (QList<int>{10, 23, 36, 50, 63, 76}));
    EXPECT_EQ(o.texts, (QStringList{"Flashing main_settings...", "Flashing channels...", "Flashing contacts...",
                                    "Flashing groups...", "Flashing dmr_keys...", "Flashing zones..."}));
    // The order is part of the check: the zones go last although their id 0x92 is lower than
    // others before them. Each frame carries 1024 bytes, so the 128 zone frames make up 131072
    // bytes and the whole write is 268 frames.
    QList<int> expected;
    for (auto [id, frames] : {std::pair{0x90, 4}, {0x91, 48}, {0x93, 64}, {0x94, 12}, {0x95, 12}, {0x92, 128}})
        for (int i = 0; i < frames; ++i) expected.append(id);
    EXPECT_EQ(write_frame_regions(*radio), expected);
    EXPECT_EQ(radio->flash().mid(0x2000, 4096), CodeplugSerializer::serialize(cp).left(4096));
}

TEST(RadioFlash, FmBlockIsOneFrame) {
    auto radio = std::make_shared<VirtualRadio>();
    Codeplug cp;
    cp.fm_data = pattern(1024, 8);
    // The FM settings are not in the default list of six regions, so they must be named here.
    RadioWorker worker("flash", "sim", std::nullopt, QStringList{"fm_settings"}, &cp);
    worker.set_write_safety(unguarded());
    const Outcome o = run(worker, radio);
    ASSERT_TRUE(o.success());
    EXPECT_EQ(o.percents, QList<int>{10});
    QList<QByteArray> writes;
    for (const QByteArray& f : radio->frames())
        if (f.size() == FRAME_SIZE) writes.append(f);
    ASSERT_EQ(writes.size(), 1);
    // The region id comes first, and the other two header bytes are zero for block 0.
    EXPECT_EQ(writes[0].left(3), hex_bytes("990000"));
    EXPECT_EQ(writes[0].mid(3, 1024), pattern(1024, 8));
}

TEST(RadioFlash, RefusedFrameNamesItsRegionAndStops) {
    auto radio = std::make_shared<VirtualRadio>();
    radio->faults().refuse_frame = 7;  // block 0 read, notify, four main_settings frames, then channels frame 0
    Codeplug cp;
    RadioWorker worker("flash", "sim", std::nullopt, codeplug_regions(), &cp);
    worker.set_write_safety(unguarded());
    const Outcome o = run(worker, radio);
    EXPECT_FALSE(o.success());
    EXPECT_EQ(
        o.message(),
        "Failed to flash channels: the radio refused a block (answer 0x15) after 0 of its 48 blocks were written.\n\n"
        "The radio now holds a mixed codeplug, part new and part old:\n"
        "  written: main_settings\n"
        "  not written, as before: channels, contacts, groups, dmr_keys, zones, fm_settings, dtmf_names\n\n"
        "No backup was taken before this write. To put the radio back, write a codeplug read from it earlier, "
        "or write this codeplug again once the fault is found.");
    EXPECT_EQ(o.percents, (QList<int>{10, 20}));
    EXPECT_EQ(radio->frames().size(), 8);
    EXPECT_EQ(radio->frames().last(), close_frame());
}

TEST(RadioFlash, SerializerRefusalComesAfterConnectingAndBeforeAnyFrame) {
    // Builds a new codeplug for each use. The channels are held by shared pointers, so copies of
    // one codeplug could share them; built afresh, each serialization starts from its own objects.
    auto duplicate_positions = [] {
        Codeplug cp;
        for (int i = 0; i < 2; ++i) {
            Channel ch;
            ch.name = QStringLiteral("CH%1").arg(i);
            ch.position = 5;
            ch.rx_freq = 14652000;
            ch.tx_freq = 14652000;
            cp.channels.push_back(std::make_shared<Channel>(ch));
        }
        return cp;
    };
    {
        // The rest of the test needs a serializer that throws on two channels at position 5. If it
        // does not, GTEST_SKIP leaves the test here.
        Codeplug probe = duplicate_positions();
        try {
            CodeplugSerializer::serialize(probe);
            GTEST_SKIP() << "this build's writer accepts duplicate channel positions";
        } catch (const Error&) {
        }
    }
    Codeplug cp = duplicate_positions();
    // The expected text is taken from the serializer itself, so the test holds whatever its
    // wording and checks only that the worker passes it on unchanged.
    QString expected;
    try {
        Codeplug again = duplicate_positions();
        CodeplugSerializer::serialize(again);
    } catch (const Error& e) {
        expected = e.message();
    }
    auto radio = std::make_shared<VirtualRadio>();
    RadioWorker worker("flash", "sim", std::nullopt, std::nullopt, &cp);
    const Outcome o = run(worker, radio);
    EXPECT_FALSE(o.success());
    EXPECT_EQ(o.message(), expected);
    // Serializing happens before the first step is reported, so the bar has not moved.
    EXPECT_TRUE(o.percents.isEmpty());
    ASSERT_EQ(radio->frames().size(), 2);  // the bootloader test read and the connect test, nothing more
    EXPECT_EQ(radio->frames()[1], notify_frame());
}

// Block 0 unread is the bootloader only when something answered the request; a
// radio that answers nothing at all is said to be silent, with what to check.
TEST(RadioWorkerRun, SilentRadioIsNotCalledABootloader) {
    const QString no_answer =
        "No answer from the radio: check the cable, the port and that the radio is switched on normally (not holding PTT, which starts its bootloader).";
    for (const QString operation : {"backup", "flash"}) {
        SCOPED_TRACE(operation.toStdString());
        QTemporaryDir dir;
        Codeplug cp;
        auto silent = std::make_shared<VirtualRadio>();
        silent->faults().silent = true;
        RadioWorker quiet(operation, "sim", dir.filePath("r.8kvcp"), QStringList{"channels"}, &cp);
        const Outcome o = run(quiet, silent);
        EXPECT_FALSE(o.success());
        EXPECT_EQ(o.message(), no_answer);
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("r.8kvcp")));

        auto boot = std::make_shared<VirtualRadio>();
        boot->set_mode(VirtualRadio::Mode::Bootloader);
        RadioWorker booted(operation, "sim", dir.filePath("r.8kvcp"), QStringList{"channels"}, &cp);
        EXPECT_EQ(run(booted, boot).message(), "Radio is in bootloader mode, not normal mode!");
    }
}

TEST(RadioWorkerRun, BootloaderRadioIsRefusedWithoutCloseCommand) {
    auto radio = std::make_shared<VirtualRadio>();
    radio->set_mode(VirtualRadio::Mode::Bootloader);
    Codeplug cp;
    RadioWorker worker("flash", "sim", std::nullopt, std::nullopt, &cp);
    const Outcome o = run(worker, radio);
    EXPECT_FALSE(o.success());
    EXPECT_EQ(o.message(), "Radio is in bootloader mode, not normal mode!");
    EXPECT_TRUE(radio->frames().isEmpty());  // nothing but the stray read request
    // The worker leaves the radio's firmware alone when it finds the bootloader.
    EXPECT_FALSE(radio->erased());
}

TEST(RadioWorkerRun, PortGoneBeforeTheTransferIsAPortFailure) {
    auto radio = std::make_shared<VirtualRadio>();
    radio->faults().drop_after = 1;  // gone after the block 0 test
    QTemporaryDir dir;
    RadioWorker worker("backup", "sim", dir.filePath("x.8kvcp"), QStringList{"channels"});
    const Outcome o = run(worker, radio);
    EXPECT_FALSE(o.success());
    EXPECT_EQ(o.message(), "Could not open sim. Check the COM port and ensure the radio is connected.\n\n"
                           "Device disconnected");
    EXPECT_FALSE(QFile::exists(dir.filePath("x.8kvcp")));
}

// ---- backup before and verify after a write ------------------------------------------

namespace {

// The backup folder lies inside the temporary one and does not exist yet, so the worker has to
// make it. It goes away together with dir, which must therefore outlive the run.
WriteSafety guarded(const QTemporaryDir& dir, bool backup = true, bool verify = true) {
    WriteSafety s;
    s.backup = backup;
    s.verify = verify;
    s.backup_dir = dir.filePath("backups");
    return s;
}

// A radio holding something else than the codeplug about to be written, with its
// configuration block in bank 1 and its first zone pages live in their B copies.
std::shared_ptr<VirtualRadio> used_radio() {
    auto radio = std::make_shared<VirtualRadio>();
    // The region id is the seed, so regions hold different data and a mix-up between two of them
    // is noticed.
    for (const QString& name : codeplug_regions()) {
        const SpiRegion* r = find_spi_region(name);
        radio->write_flash(r->address, pattern(r->size, int(r->region_id)));
    }
    radio->place_settings_block(1, pattern(4096, 0x31), true);
    using M = VirtualRadio::ZoneMarker;
    // The A copies of these pages hold plain pattern bytes without a full marker, so a partial
    // marker is enough to make B the live copy.
    radio->set_zone_page(0, true, pattern(4096, 0x55), M::Partial);
    radio->set_zone_page(1, true, pattern(4096, 0x56), M::Partial);
    return radio;
}

// What a read of these regions from the radio gives: each from its live place.
QByteArray live_image(const VirtualRadio& radio, const QStringList& regions) {
    QByteArray image(TOTAL_SIZE, char(0xFF));
    const QByteArray& flash = radio.flash();
    for (const QString& name : regions) {
        const ImageArea area = *region_image_area(name);
        const SpiRegion* r = find_spi_region(name);
        QByteArray bytes = flash.mid(r->address, area.length);
        if (name == "main_settings") bytes = flash.mid(0x3000, 4096);
        if (name == "zones") bytes = flash.mid(0x3C000, 8192) + flash.mid(r->address + 8192, area.length - 8192);
        image.replace(area.offset, area.length, bytes);
    }
    return image;
}

// Its configuration block carries the layout marker, as every block the writer makes
// from settings does: the radio then takes it as its live bank.
Codeplug codeplug_to_write() {
    Codeplug cp;
    cp.cfg_data = pattern(4096, 7);
    // The marker fills the last four bytes of the 4096-byte block. The write goes to bank 0 while
    // used_radio() keeps its marker in bank 1. Without a marker here, bank detection would still
    // find bank 1, and the read-back would compare the old settings with the new ones.
    cp.cfg_data.replace(4092, 4, "QMRB");
    cp.fm_data = pattern(1024, 8);
    return cp;
}

}  // namespace

// A read whose radio vanishes says so, where, and what the file on disk holds:
// the earlier file left alone, what was read in "{file}.partial".
TEST(RadioWorkerRun, LostConnectionSaysWhereAndWhatTheFileHolds) {
    struct Case {
        const char* name;
        int drop_after;
        bool earlier_file;
        std::optional<QStringList> regions;  // none: the whole flash
        QString first_paragraph;
        QString file_paragraph;       // {f}: the file's path
        QStringList partial_regions;  // the regions a codeplug .partial holds
        int partial_blocks;           // the blocks a flash dump .partial holds
    };
    const QString check = "Check the cable and that the radio is switched on, then try again.";
    // Frames: the block 0 test, the connect test, two bank marker reads, then the regions.
    const QStringList three{"main_settings", "channels", "contacts"};
    const Case cases[] = {
        {"first region",
         4,
         false,
         QStringList{"channels"},
         "The connection to the radio was lost (Device disconnected) while reading channels, after 0 of its 48 blocks.",
         "{f} was not written. No region was read whole.",
         {},
         0},
        {"third region, an earlier file",
         60,
         true,
         three,
         "The connection to the radio was lost (Device disconnected) while reading contacts, after 4 of its 64 blocks.",
         "{f} was left as it was. The regions read before it (main_settings, channels) are in {f}.partial.",
         {"main_settings", "channels"},
         0},
        {"whole flash",
         2 + 100,
         true,
         std::nullopt,
         "The connection to the radio was lost (Device disconnected) while reading the whole flash, after 100 of its "
         "4096 blocks.",
         "{f} was left as it was. The 100 blocks read (100 KB) are in {f}.partial.",
         {},
         100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto radio = used_radio();
        radio->set_record_frames(false);
        radio->faults().drop_after = c.drop_after;
        QTemporaryDir dir;
        const QString path = dir.filePath("x.8kvcp");
        if (c.earlier_file) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("earlier");
        }
        RadioWorker worker("backup", "sim", path, c.regions);
        const Outcome o = run(worker, radio);
        EXPECT_FALSE(o.success());
        QString file_paragraph = c.file_paragraph;
        file_paragraph.replace("{f}", path);
        EXPECT_EQ(o.message(), c.first_paragraph + "\n\n" + file_paragraph + "\n\n" + check);
        EXPECT_EQ(read_file(path), c.earlier_file ? QByteArray("earlier") : QByteArray());
        const QByteArray partial = read_file(path + ".partial");
        if (!c.partial_regions.isEmpty()) {
            EXPECT_EQ(partial, live_image(*radio, c.partial_regions));
        } else if (c.partial_blocks > 0) {
            EXPECT_EQ(partial, radio->flash().left(c.partial_blocks * SPI_BLOCK_SIZE));
        } else {
            EXPECT_FALSE(QFile::exists(path + ".partial"));
        }

        // The next read of the same file that succeeds takes the stale .partial away,
        // and only that one: a user finds the good file alone.
        const QString others[] = {dir.filePath("y.8kvcp.partial"), path + ".partial.keep"};
        for (const QString& other : others) {
            QFile f(other);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("mine");
        }
        RadioWorker again("backup", "sim", path, c.regions);
        ASSERT_TRUE(run(again, used_radio()).success());
        EXPECT_FALSE(QFile::exists(path + ".partial"));
        for (const QString& other : others) EXPECT_EQ(read_file(other), "mine") << other.toStdString();
    }
}

// A write that stops partway says which regions the radio now holds new, which
// in part and which old, and how to write the backup back.
TEST(SafeWrite, WriteStoppedPartwaySaysWhatTheRadioHoldsAndTheWayBack) {
    struct Case {
        const char* name;
        int refuse_frame, drop_after;
        QString cause;
        bool closed;  // the close command was sent
    };
    // Frames: the block 0 test, the connect test; the backup: two bank marker reads,
    // 4 settings, 48 channel, 64 contact and 12 group blocks (frames 3 to 132); the
    // write: 4 settings and 48 channel frames, then contacts from frame 185.
    const Case cases[] = {
        {"refused", 185 + 5, 0, "the radio refused a block (answer 0x15)", true},
        {"lost", 0, 184 + 5, "the connection to the radio was lost (Device disconnected)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto radio = used_radio();
        radio->faults().refuse_frame = c.refuse_frame;
        radio->faults().drop_after = c.drop_after;
        QTemporaryDir dir;
        Codeplug cp = codeplug_to_write();
        RadioWorker worker("flash", "sim", std::nullopt, QStringList{"main_settings", "channels", "contacts", "groups"},
                           &cp);
        worker.set_write_safety(guarded(dir));
        const Outcome o = run(worker, radio);
        EXPECT_FALSE(o.success());
        ASSERT_EQ(o.backups.size(), 1);
        EXPECT_EQ(o.message(), "Failed to flash contacts: " + c.cause +
                                   " after 5 of its 64 blocks were written.\n\n"
                                   "The radio now holds a mixed codeplug, part new and part old:\n"
                                   "  written: main_settings, channels\n"
                                   "  partly written: contacts (5 of 64 blocks)\n"
                                   "  not written, as before: groups\n\n"
                                   "To put the radio back as it was, write the backup " +
                                   o.backups[0] + " to it (regions main_settings,channels,contacts).");
        EXPECT_EQ(radio->frames().last() == close_frame(), c.closed);
    }

    {
        // A radio that falls silent while the contacts are written.
        auto radio = used_radio();
        QTemporaryDir dir;
        Codeplug cp = codeplug_to_write();
        RadioWorker worker("flash", "sim", std::nullopt, QStringList{"main_settings", "channels", "contacts"}, &cp);
        worker.set_write_safety(guarded(dir, false, false));
        QObject::connect(&worker, &RadioWorker::progress, [&](int, const QString& text) {
            if (text == "Flashing contacts...") radio->faults().silent = true;
        });
        const Outcome o = run(worker, radio);
        EXPECT_EQ(o.message().section("\n\n", 0, 1),
                  "Failed to flash contacts: the radio did not answer after 0 of its 64 blocks were written.\n\n"
                  "The radio now holds a mixed codeplug, part new and part old:\n"
                  "  written: main_settings, channels\n"
                  "  not written, as before: contacts");
    }

    // The words of the program that runs the write take the place of the last paragraph.
    auto radio = used_radio();
    radio->faults().refuse_frame = 2 + 4 + 1;  // no backup: block 0, connect, the settings frames, channels frame 0
    QTemporaryDir dir;
    Codeplug cp = codeplug_to_write();
    RadioWorker worker("flash", "sim", std::nullopt, QStringList{"main_settings", "channels"}, &cp);
    worker.set_write_safety(guarded(dir, false, false));
    worker.set_restore_advice([](const QString&, const QStringList&) { return QStringLiteral("never asked"); });
    const Outcome o = run(worker, radio);
    EXPECT_TRUE(o.message().endsWith("\n\nNo backup was taken before this write. To put the radio back, write a "
                                     "codeplug read from it earlier, or write this codeplug again once the fault is "
                                     "found."))
        << o.message().toStdString();
}

TEST(SafeWrite, BackupHoldsWhatWasThereAndEveryBlockIsVerified) {
    auto radio = used_radio();
    const QStringList regions = codeplug_regions();
    const QByteArray before = live_image(*radio, regions);
    QTemporaryDir dir;
    Codeplug cp = codeplug_to_write();
    const QByteArray image = CodeplugSerializer::serialize(cp);
    RadioWorker worker("flash", "sim", std::nullopt, regions, &cp);
    worker.set_write_safety(guarded(dir));
    const Outcome o = run(worker, radio);
    ASSERT_TRUE(o.success()) << o.message().toStdString();
    EXPECT_EQ(o.message(), "Flashing complete! Every block written was read back and matches.");
    EXPECT_EQ(o.phases, (QStringList{"Backing up...", "Writing...", "Verifying..."}));

    // One backup, saved before the first frame was written, byte for byte what the radio held.
    ASSERT_EQ(o.backups.size(), 1);
    EXPECT_EQ(o.write_frames_at_backup, QList<int>{0});
    EXPECT_TRUE(QFileInfo(o.backups[0]).fileName().contains(QRegularExpression("^radio-\\d{8}-\\d{6}\\.8kvcp$")))
        << o.backups[0].toStdString();
    EXPECT_EQ(QFileInfo(o.backups[0]).absolutePath(), QFileInfo(dir.filePath("backups")).absoluteFilePath());
    EXPECT_EQ(read_file(o.backups[0]), before);

    // The bar: a third each, in order, every region in every phase.
    const int n = int(regions.size());
    for (int i = 0; i < n; ++i) {
        EXPECT_TRUE(o.texts.contains("Backing up " + regions[i] + "..."));
        EXPECT_TRUE(o.texts.contains("Flashing " + regions[i] + "..."));
        EXPECT_TRUE(o.texts.contains("Verifying " + regions[i] + "..."));
    }
    EXPECT_EQ(o.percents.first(), 10);
    EXPECT_EQ(o.percents[o.texts.indexOf("Flashing main_settings...")], 36);
    EXPECT_EQ(o.percents[o.texts.indexOf("Verifying main_settings...")], 63);
    EXPECT_TRUE(std::is_sorted(o.percents.begin(), o.percents.end()));
    EXPECT_LT(o.percents.last(), 90);

    // The radio holds the new codeplug where a read finds it.
    EXPECT_EQ(live_image(*radio, {"channels", "contacts", "dmr_keys", "fm_settings", "dtmf_names"}), [&] {
        QByteArray expected(TOTAL_SIZE, char(0xFF));
        for (const char* name : {"channels", "contacts", "dmr_keys", "fm_settings", "dtmf_names"}) {
            const ImageArea a = *region_image_area(name);
            expected.replace(a.offset, a.length, image.mid(a.offset, a.length));
        }
        return expected;
    }());
    EXPECT_EQ(radio->frames().last(), close_frame());
}

TEST(SafeWrite, AChangedByteOrAFailedReadBackFailsTheWrite) {
    struct Case {
        const char* name;
        int corrupt_write;  // from 1, over region write frames
        int corrupt_read;   // from 1, over all block reads
        QString expected;
    };
    // Regions main_settings (4 frames) then channels (48 frames); no backup, so the
    // reads are: block 0 test, then the read-back (the bank 0 marker, found at once
    // since the block written carries it, 4 settings blocks, 48 channel blocks).
    const Case cases[] = {
        {"settings block 2 changed", 3, 0, "Verify failed: main_settings block 2 differs from what was written."},
        {"channels block 3 changed", 4 + 4, 0, "Verify failed: channels block 3 differs from what was written."},
        {"last channels block changed", 4 + 48, 0, "Verify failed: channels block 47 differs from what was written."},
        {"read-back of a channel block fails", 0, 1 + 1 + 4 + 11,
         "Verify failed: could not read channels back from the radio (after 10 of its 48 blocks: the answer was "
         "damaged (wrong checksum))."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto radio = std::make_shared<VirtualRadio>();
        radio->faults().corrupt_write = c.corrupt_write;
        radio->faults().corrupt_read = c.corrupt_read;
        QTemporaryDir dir;
        Codeplug cp = codeplug_to_write();
        RadioWorker worker("flash", "sim", std::nullopt, QStringList{"main_settings", "channels"}, &cp);
        worker.set_write_safety(guarded(dir, false, true));
        const Outcome o = run(worker, radio);
        EXPECT_FALSE(o.success());
        // Then what the radio holds: every region was written.
        EXPECT_TRUE(o.message().startsWith(c.expected + "\n\nEvery region was written (main_settings, channels), but "))
            << o.message().toStdString();
        EXPECT_EQ(o.phases, (QStringList{"Writing...", "Verifying..."}));
        EXPECT_EQ(radio->frames().last(), close_frame());
    }
}

TEST(SafeWrite, FailedBackupWritesNothing) {
    struct Case {
        const char* name;
        int corrupt_read;
        bool unwritable_folder;
        QString expected_start;
    };
    const Case cases[] = {
        // Reads: block 0 test, then the channels blocks of the backup.
        {"backup read fails", 1 + 5, false,
         "Backup failed: Failed to read channels (block 5 of 48: the answer was damaged (wrong checksum))."},
        {"backup folder cannot be made", 0, true, "Backup failed: Cannot create the backup folder "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto radio = std::make_shared<VirtualRadio>();
        radio->faults().corrupt_read = c.corrupt_read;
        QTemporaryDir dir;
        WriteSafety safety = guarded(dir);
        if (c.unwritable_folder) {
            // A file where the folder should be.
            QFile blocker(dir.filePath("blocker"));
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
            safety.backup_dir = dir.filePath("blocker/backups");
        }
        Codeplug cp = codeplug_to_write();
        RadioWorker worker("flash", "sim", std::nullopt, QStringList{"channels"}, &cp);
        worker.set_write_safety(safety);
        const QByteArray flash_before = radio->flash();
        const Outcome o = run(worker, radio);
        EXPECT_FALSE(o.success());
        EXPECT_TRUE(o.message().startsWith(c.expected_start)) << o.message().toStdString();
        EXPECT_TRUE(o.message().endsWith("Nothing was written to the radio.")) << o.message().toStdString();
        EXPECT_EQ(write_frame_regions(*radio), QList<int>{});
        EXPECT_EQ(radio->flash(), flash_before);
        EXPECT_TRUE(o.backups.isEmpty());
        EXPECT_TRUE(list_radio_backups(safety.backup_dir).isEmpty());
        EXPECT_EQ(radio->frames().last(), close_frame());
    }
}

TEST(SafeWrite, EachGuardCanBeTurnedOff) {
    struct Case {
        bool backup, verify;
        QStringList phases;
        int reads;  // block reads after the block 0 test
        QString message;
    };
    const Case cases[] = {
        {true,
         true,
         {"Backing up...", "Writing...", "Verifying..."},
         2 * 48,
         "Flashing complete! Every block written was read back and matches."},
        {false,
         true,
         {"Writing...", "Verifying..."},
         48,
         "Flashing complete! Every block written was read back and matches."},
        {true, false, {"Backing up...", "Writing..."}, 48, "Flashing complete! (not verified)"},
        {false, false, {"Writing..."}, 0, "Flashing complete! (not verified)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "backup " << c.backup << ", verify " << c.verify);
        auto radio = used_radio();          // holds other channels: they are written
        radio->faults().corrupt_write = 5;  // silently changed: only a verify can notice
        QTemporaryDir dir;
        Codeplug cp = codeplug_to_write();
        RadioWorker worker("flash", "sim", std::nullopt, QStringList{"channels"}, &cp);
        worker.set_write_safety(guarded(dir, c.backup, c.verify));
        const Outcome o = run(worker, radio);
        EXPECT_EQ(o.phases, c.phases);
        int reads = 0;
        for (const QByteArray& f : radio->frames()) reads += f.size() == READ_REQUEST_SIZE;
        EXPECT_EQ(reads - 1, c.reads);
        EXPECT_EQ(o.backups.size(), c.backup ? 1 : 0);
        EXPECT_EQ(list_radio_backups(dir.filePath("backups")).size(), c.backup ? 1 : 0);
        if (c.verify) {
            EXPECT_FALSE(o.success());
            EXPECT_TRUE(o.message().startsWith("Verify failed: channels block 4 differs from what was written."))
                << o.message().toStdString();
            // The way back names the backup when there is one.
            EXPECT_EQ(o.message().contains("write the backup "), c.backup) << o.message().toStdString();
            EXPECT_EQ(o.message().contains("No backup was taken"), !c.backup) << o.message().toStdString();
        } else {
            EXPECT_TRUE(o.success());
            EXPECT_EQ(o.message(), c.message);
        }
    }
}

// A guarded write compares what the backup found with what it would send: a region
// the radio holds byte for byte is neither written nor verified; one that differs is
// written whole and read back. Without the backup, or when asked, everything goes.
TEST(SafeWrite, OnlyTheRegionsThatDifferAreSentAndVerified) {
    struct Case {
        const char* name;
        std::function<void(Codeplug&, VirtualRadio&)> change;
        bool backup, write_all;
        QList<int> written;  // region ids of the frames written, in order, each once
        int verify_reads;    // block reads after the backup
        QString message;
    };
    // Region ids in the order of codeplug_regions().
    const int channels = 0x91, zones = 0x92;
    const QList<int> every{0x90, 0x91, 0x93, 0x94, 0x95, 0x92, 0x99, 0x80};
    const Case cases[] = {
        {"nothing changed",
         [](Codeplug&, VirtualRadio&) {},
         true,
         false,
         {},
         0,
         "The radio already holds this codeplug."},
        {"one channel renamed",
         [](Codeplug& cp, VirtualRadio&) { cp.channels[0]->name = "Renamed"; },
         true,
         false,
         {channels},
         48,
         "Flashing complete! Every block written was read back and matches.\nchannels: written and verified; "
         "settings, contacts, group lists, keys, zones, FM presets, DTMF names: already on the radio"},
        {"a zone byte changed on the radio since",
         [](Codeplug&, VirtualRadio& radio) { radio.write_flash(find_spi_region("zones")->address + 8192 + 100, "x"); },
         true,
         false,
         {zones},
         -1,
         "Flashing complete! Every block written was read back and matches.\nzones: written and verified; "
         "settings, channels, contacts, group lists, keys, FM presets, DTMF names: already on the radio"},
        {"every region asked for", [](Codeplug&, VirtualRadio&) {}, true, true, every, -1,
         "Flashing complete! Every block written was read back and matches."},
        {"no backup: nothing known of the radio", [](Codeplug&, VirtualRadio&) {}, false, false, every, -1,
         "Flashing complete! Every block written was read back and matches."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The radio holds the codeplug already, its settings in bank 1 and zone pages in B.
        auto radio = used_radio();
        Codeplug cp = make_demo_codeplug();
        {
            RadioWorker first("flash", "sim", std::nullopt, codeplug_regions(), &cp);
            first.set_write_safety(unguarded());
            ASSERT_TRUE(run(first, radio).success());
        }
        c.change(cp, *radio);
        radio->clear_frames();
        QTemporaryDir dir;
        RadioWorker worker("flash", "sim", std::nullopt, codeplug_regions(), &cp);
        worker.set_write_safety(guarded(dir, c.backup, true));
        worker.set_write_unchanged(c.write_all);
        const Outcome o = run(worker, radio);
        ASSERT_TRUE(o.success()) << o.message().toStdString();
        EXPECT_EQ(o.message(), c.message);
        QList<int> written;
        for (int id : write_frame_regions(*radio))
            if (written.isEmpty() || written.last() != id) written.append(id);
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(o.backups.size(), c.backup ? 1 : 0);
        QStringList phases{"Writing...", "Verifying..."};
        if (c.written.isEmpty()) phases.clear();
        if (c.backup) phases.prepend("Backing up...");
        EXPECT_EQ(o.phases, phases);
        if (c.verify_reads >= 0) {
            // The block reads after the backup's own: exactly the read-back of what was written.
            int reads = 0;
            bool after_write = false;
            for (const QByteArray& f : radio->frames()) {
                after_write = after_write || f.size() == FRAME_SIZE;
                reads += after_write && f.size() == READ_REQUEST_SIZE;
            }
            EXPECT_EQ(reads, c.verify_reads);
        }
        // Whatever was sent, the radio now holds the codeplug where a read finds it.
        const QByteArray image = CodeplugSerializer::serialize(cp);
        for (const char* name : {"channels", "contacts", "dmr_keys"}) {
            const ImageArea a = *region_image_area(name);
            EXPECT_EQ(live_image(*radio, {name}).mid(a.offset, a.length), image.mid(a.offset, a.length)) << name;
        }
        EXPECT_EQ(radio->frames().last(), close_frame());
    }
}

// The last eight bytes of a zone page are the radio's: one that marks a page it was
// sent as live there holds what it was sent, and a second write of the same codeplug
// finds the zones on the radio.
TEST(SafeWrite, ARadioThatMarksTheZonePagesItWasSentHoldsThem) {
    auto radio = used_radio();
    radio->faults().mark_written_pages = true;
    Codeplug cp = make_demo_codeplug();
    const QByteArray marker(reinterpret_cast<const char*>(ZONE_AB_MARKER.data()), 8);
    const qint64 zones = find_spi_region("zones")->address;
    QTemporaryDir dir;
    for (const char* round : {"first write", "same codeplug again"}) {
        SCOPED_TRACE(round);
        radio->clear_frames();
        RadioWorker worker("flash", "sim", std::nullopt, codeplug_regions(), &cp);
        worker.set_write_safety(guarded(dir, true, true));
        const Outcome o = run(worker, radio);
        ASSERT_TRUE(o.success()) << o.message().toStdString();
        if (QByteArrayView(round) == "first write") {
            EXPECT_EQ(o.message(), "Flashing complete! Every block written was read back and matches.");
            EXPECT_TRUE(write_frame_regions(*radio).contains(0x92));
        } else {
            EXPECT_EQ(o.message(), "The radio already holds this codeplug.");
        }
        for (int page : {0, 1, 31})
            EXPECT_EQ(radio->flash().mid(zones + page * ZONE_PAGE_SIZE + ZONE_AB_MARKER_OFFSET, 8), marker) << page;
    }
}

TEST(RadioBackups, NamesAreNeverReusedAndTheOldestGo) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("backups");
    const QDateTime t(QDate(2024, 1, 2), QTime(3, 4, 5));
    auto name = [](const QString& path) { return QFileInfo(path).fileName(); };

    // Three in the same second: the name gets -2, -3; nothing is overwritten.
    EXPECT_EQ(name(save_radio_backup("first", folder, 20, t)), "radio-20240102-030405.8kvcp");
    EXPECT_EQ(name(save_radio_backup("second", folder, 20, t)), "radio-20240102-030405-2.8kvcp");
    EXPECT_EQ(name(save_radio_backup("third", folder, 20, t)), "radio-20240102-030405-3.8kvcp");
    EXPECT_EQ(read_file(folder + "/radio-20240102-030405.8kvcp"), "first");

    // Older backups left by earlier runs, and files that are not backups.
    for (const char* old : {"radio-20230101-000000.8kvcp", "radio-20230601-120000.8kvcp", "radio-20231231-235959.8kvcp",
                            "notes.txt", "radio-mine.8kvcp"}) {
        QFile f(folder + "/" + old);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(list_radio_backups(folder).size(), 6);
    EXPECT_EQ(name(list_radio_backups(folder).first()), "radio-20240102-030405-3.8kvcp");
    EXPECT_EQ(name(list_radio_backups(folder).last()), "radio-20230101-000000.8kvcp");

    // Keep 4: the two oldest earlier ones go; the ones of this run stay even past the limit.
    save_radio_backup("fourth", folder, 4, t.addSecs(1));
    QStringList left;
    for (const QString& p : list_radio_backups(folder)) left.append(name(p));
    EXPECT_EQ(left, (QStringList{"radio-20240102-030406.8kvcp", "radio-20240102-030405-3.8kvcp",
                                 "radio-20240102-030405-2.8kvcp", "radio-20240102-030405.8kvcp"}));
    EXPECT_TRUE(QFile::exists(folder + "/notes.txt"));
    EXPECT_TRUE(QFile::exists(folder + "/radio-mine.8kvcp"));
    save_radio_backup("fifth", folder, 1, t.addSecs(2));
    EXPECT_EQ(list_radio_backups(folder).size(), 5);
}

// The editor and kv8m keep their backups in one folder whatever their names; the
// editor's former folder is still read.
TEST(RadioBackups, OneFolderForEveryProgramAndTheEditorsFormerOneIsStillRead) {
    QTemporaryDir home;
    const QByteArray old_home = qgetenv("HOME"), old_data = qgetenv("XDG_DATA_HOME");
    qputenv("HOME", home.path().toUtf8());
    qunsetenv("XDG_DATA_HOME");
    const QString old_app = QCoreApplication::applicationName(), old_org = QCoreApplication::organizationName();
    set_default_backup_dir(QString());

    QCoreApplication::setApplicationName("kv8m");
    QCoreApplication::setOrganizationName(QString());
    const QString folder = default_backup_dir();
    EXPECT_TRUE(former_backup_dirs().isEmpty());  // the tool's own folder is the one
    QCoreApplication::setApplicationName("KV-8M Editor");
    QCoreApplication::setOrganizationName("KV8M Tools");
    EXPECT_EQ(default_backup_dir(), folder);
    EXPECT_EQ(folder, home.path() + "/.local/share/kv8m/backups");
    const QStringList former = former_backup_dirs();
    ASSERT_EQ(former.size(), 1);
    EXPECT_EQ(former[0], home.path() + "/.local/share/KV8M Tools/KV-8M Editor/backups");

    const QByteArray image(TOTAL_SIZE, char(0xFF));
    const QString older = save_radio_backup(image, former[0], 20, QDateTime(QDate(2024, 5, 1), QTime(9, 0)));
    EXPECT_EQ(list_all_radio_backups(), QStringList{older});
    EXPECT_EQ(backup_dir_to_browse(), former[0]);  // where the only backup is
    const QString newer = save_radio_backup(image, folder, 20, QDateTime(QDate(2025, 1, 1), QTime(9, 0)));
    EXPECT_EQ(list_all_radio_backups(), (QStringList{newer, older}));
    EXPECT_EQ(backup_dir_to_browse(), folder);

    // A folder set in place of the default has no former one.
    set_default_backup_dir(home.filePath("elsewhere"));
    EXPECT_TRUE(former_backup_dirs().isEmpty());
    EXPECT_TRUE(list_all_radio_backups().isEmpty());
    EXPECT_EQ(backup_dir_to_browse(), home.filePath("elsewhere"));

    set_default_backup_dir(QString());
    QCoreApplication::setApplicationName(old_app);
    QCoreApplication::setOrganizationName(old_org);
    qputenv("HOME", old_home);
    if (!old_data.isEmpty()) qputenv("XDG_DATA_HOME", old_data);
}

TEST(RadioBackups, RegionsHeldByAnImage) {
    // An image of nothing but 0xFF holds no region. A single other byte anywhere in a region's
    // area is enough for it to count as held.
    QByteArray image(TOTAL_SIZE, char(0xFF));
    EXPECT_TRUE(regions_held_by_image(image).isEmpty());
    image[0x1000 + 100] = 'x';   // a channel
    // 0x43400 + 255 is the edge of the 256-byte area, so a scan that ends one byte early would
    // miss it.
    image[0x43400 + 255] = 'y';  // the last byte of the DTMF names
    EXPECT_EQ(regions_held_by_image(image), (QStringList{"channels", "dtmf_names"}));
}

TEST(RadioBackups, ABackupKnowsItsRegionsErasedOnesIncluded) {
    QTemporaryDir dir;
    QByteArray image(TOTAL_SIZE, char(0xFF));
    image[0x1000 + 100] = 'x';  // a channel; the DTMF names were erased on the radio
    const QDateTime t(QDate(2024, 1, 2), QTime(3, 4, 5));
    const QString recorded = save_radio_backup(image, dir.path(), 0, t);
    record_backup_regions(recorded, {"dtmf_names", "channels", "no_such_region"});
    EXPECT_TRUE(QFile::exists(dir.filePath(".radio-20240102-030405.regions")));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);  // hidden: the folder lists the backup alone
    EXPECT_EQ(backup_regions(recorded, image), (QStringList{"channels", "dtmf_names"}));
    // A backup without the record: the regions that are not all erased.
    const QString older = save_radio_backup(image, dir.path(), 0, t.addSecs(-60));
    EXPECT_EQ(backup_regions(older, image), QStringList{"channels"});
    // The record goes with its backup when the backup is pruned.
    QFile::remove(dir.filePath("radio-20240102-030305.8kvcp"));
    const QString old_path = dir.filePath("radio-20200101-000000.8kvcp");
    {
        QFile f(old_path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    record_backup_regions(old_path, {"channels"});
    save_radio_backup(image, dir.path(), 2, t.addSecs(1));
    EXPECT_FALSE(QFile::exists(old_path));
    EXPECT_FALSE(QFile::exists(dir.filePath(".radio-20200101-000000.regions")));
    EXPECT_TRUE(QFile::exists(dir.filePath(".radio-20240102-030405.regions")));
}
