// Firmware updates against the in-process virtual bootloader.
#include "link_fixture.h"

#include "kv8m_transfer/firmware_worker.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kv8m;
using namespace kv8m::test;

namespace {

// Entries of percents and texts at one index come from the same progress signal, those of
// successes and messages from the same finished signal, so an index found in one list is valid in
// its partner.
struct FwOutcome {
    QList<int> percents;
    QStringList texts;
    QList<bool> successes;
    QStringList messages;
};

// Runs the update to its end on the calling thread and returns what it reported. The lambdas refer
// to the local o, so the worker must not be executed again after the return. The delay function
// does nothing here, so the 50 probe attempts add no waiting time.
FwOutcome run(FirmwareWorker& worker, const std::shared_ptr<VirtualRadio>& radio) {
    FwOutcome o;
    worker.set_port_factory(sim_port_factory(radio));
    worker.set_delay_function([](double) {});
    QObject::connect(&worker, &FirmwareWorker::progress, [&](int p, const QString& t) {
        o.percents.append(p);
        o.texts.append(t);
    });
    QObject::connect(&worker, &FirmwareWorker::finished, [&](bool ok, const QString& m) {
        o.successes.append(ok);
        o.messages.append(m);
    });
    worker.execute();
    EXPECT_EQ(o.successes.size(), 1);
    return o;
}

// The name is fixed and WriteOnly truncates, so a second call with the same folder replaces the
// earlier firmware. The QFile closes on leaving the function, which puts the bytes on disk before
// the worker opens the path. The folder must outlive the run, as QTemporaryDir deletes it when
// destroyed.
QString write_file(QTemporaryDir& dir, const QByteArray& bytes) {
    const QString path = dir.filePath("fw.bin");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

}  // namespace

TEST(FirmwareWorker, SmallFileIsPaddedAndSentWhole) {
    auto radio = std::make_shared<VirtualRadio>();
    radio->set_mode(VirtualRadio::Mode::Bootloader);
    radio->faults().flaky_handshake = true;  // every other handshake attempt goes unanswered
    QTemporaryDir dir;
    const QByteArray firmware(100, char(0xA5));
    FirmwareWorker worker("sim", write_file(dir, firmware));
    const FwOutcome o = run(worker, radio);
    ASSERT_EQ(o.successes, QList<bool>{true});
    EXPECT_EQ(o.messages[0], "Firmware flashed successfully!\n\nThe radio will now reboot with the new firmware.\n\n"
                             "Firmware written; this radio cannot read it back to verify.");

    EXPECT_EQ(o.percents.mid(0, 5), (QList<int>{5, 10, 15, 20, 25}));
    EXPECT_EQ(o.texts.mid(0, 5),
              (QStringList{"Loading firmware file...", "Opening serial port...", "Probing bootloader...",
                           "Sending handshake...", "Erasing firmware (do not disconnect!)..."}));
    // After the five opening steps comes one report per chunk. The values fit 25 + 70 * n / 246
    // rounded down, n counting from 1: chunk 3 gives 25, chunk 4 gives 26, chunk 246 gives 95.
    const QList<int> chunks = o.percents.mid(5, 246);
    EXPECT_EQ(chunks[0], 25);
    EXPECT_EQ(chunks[2], 25);
    EXPECT_EQ(chunks[3], 26);
    EXPECT_EQ(chunks[245], 95);
    EXPECT_EQ(o.texts[5], "Writing firmware: 1/246");
    EXPECT_EQ(o.texts[250], "Writing firmware: 246/246");
    EXPECT_EQ(o.percents.last(), 100);
    EXPECT_EQ(o.texts.last(), "Complete");

    QList<QByteArray> writes;
    for (const QByteArray& f : radio->frames())
        if (f.size() == FRAME_SIZE) writes.append(f);
    ASSERT_EQ(writes.size(), 246);
    // The two bytes after 57 are the low 16 bits of the chunk's address, high byte first. Chunk 1
    // starts at 1024 = 0x0400, chunk 64 at 65536 = 0x10000, which leaves 0000, and chunk 245 at
    // 250880 = 0x3D400, which leaves d400.
    EXPECT_EQ(writes[1].left(3), hex_bytes("570400"));
    EXPECT_EQ(writes[64].left(3), hex_bytes("570000"));
    EXPECT_EQ(writes[245].left(3), hex_bytes("57d400"));
    // The 100 firmware bytes end inside chunk 0, so chunk 1 is all padding.
    EXPECT_EQ(writes[1].mid(3, 1024), QByteArray(1024, '\0'));
    QByteArray padded = firmware;
    padded.append(FIRMWARE_SIZE - 100, '\0');
    EXPECT_EQ(radio->firmware(), padded);
    // No normal-mode command is ever sent to the bootloader.
    for (const QByteArray& f : radio->frames()) {
        EXPECT_NE(f, notify_frame());
        EXPECT_NE(f, close_frame());
    }
}

TEST(FirmwareWorker, FailuresEndWithTheirMessage) {
    QTemporaryDir dir;
    {
        // An empty file fails before any port is opened.
        auto radio = std::make_shared<VirtualRadio>();
        radio->set_mode(VirtualRadio::Mode::Bootloader);
        FirmwareWorker worker("sim", write_file(dir, QByteArray()));
        const FwOutcome o = run(worker, radio);
        EXPECT_EQ(o.successes, QList<bool>{false});
        EXPECT_EQ(o.messages[0], "Invalid firmware file: File is empty");
        // The port step, at 10, is not reached.
        EXPECT_EQ(o.percents, QList<int>{5});
    }
    {
        // A radio in normal mode never answers the probe: each attempt is counted,
        // with the time left and what to do; the failure says it again.
        auto radio = std::make_shared<VirtualRadio>();
        FirmwareWorker worker("sim", write_file(dir, QByteArray(10, 'x')));
        const FwOutcome o = run(worker, radio);
        EXPECT_EQ(o.messages[0], "Bootloader did not respond after 50 attempts\n\nThe radio is not in bootloader "
                                 "mode: switch the radio off, then switch it on while holding PTT, then start the "
                                 "update again.");
        EXPECT_FALSE(radio->erased());
        QStringList probes;
        // t is a copy because replace() edits in place. The time left becomes a fixed T so that
        // the comparisons below do not depend on it.
        for (QString t : o.texts)
            if (t.startsWith("Probing bootloader: "))
                probes.append(t.replace(QRegularExpression("about [0-9]+( min [0-9]+)? s left"), "about T left"));
        ASSERT_EQ(probes.size(), 49);  // the first attempt is not yet a silence
        EXPECT_EQ(probes[0], "Probing bootloader: attempt 2 of 50, about T left. No answer yet: switch the radio "
                             "off, then switch it on while holding PTT.");
        EXPECT_TRUE(probes[48].startsWith("Probing bootloader: attempt 50 of 50, about T left."));
        // The plain first report and the 49 counted ones all stay at 15: the bar does not move
        // while the radio is silent.
        EXPECT_TRUE(o.percents.mid(o.texts.indexOf("Probing bootloader..."), 50) == QList<int>(50, 15));
        // 492.45 s is 8 min (480 s) and 12.45 s, shown as 12 s; section() keeps what stands before
        // the first ". ". Under a minute, as with 20.0 below, the minutes are left out.
        EXPECT_EQ(probe_progress_text(2, 50, 492.45).section(". ", 0, 0),
                  "Probing bootloader: attempt 2 of 50, about 8 min 12 s left");
        EXPECT_EQ(probe_progress_text(49, 50, 20.0).section(". ", 0, 0),
                  "Probing bootloader: attempt 49 of 50, about 20 s left");
    }
    {
        // The radio vanishes while chunk 36 is written: named as such, and not tried again.
        struct CountingPort : SimPort {
            using SimPort::SimPort;
            int* writes = nullptr;
            // Counts before passing the data on, so the try that finds the port gone is counted
            // too. The factory must have set the pointer by then.
            void write(const QByteArray& data) override {
                ++*writes;
                SimPort::write(data);
            }
        };
        auto radio = std::make_shared<VirtualRadio>();
        radio->set_mode(VirtualRadio::Mode::Bootloader);
        // The sum is 40, so frame 41, which carries chunk 36, is the first to find the radio gone.
        radio->faults().drop_after = 1 + 3 + 1 + 35;  // probe, handshake, erase, 35 chunks
        int writes = 0;
        FirmwareWorker worker("sim", write_file(dir, QByteArray(10, 'x')));
        FwOutcome o;
        QObject::connect(&worker, &FirmwareWorker::finished, [&](bool, const QString& m) { o.messages.append(m); });
        worker.set_port_factory([&]() -> std::unique_ptr<SerialPort> {
            auto p = std::make_unique<CountingPort>(radio);
            p->writes = &writes;
            return p;
        });
        worker.set_delay_function([](double) {});
        worker.execute();
        ASSERT_EQ(o.messages.size(), 1);
        EXPECT_EQ(o.messages[0], "The port sim is gone (Device disconnected) while writing chunk 36 of 246: the radio "
                                 "or its cable was disconnected.\n\nThe update is unfinished and the radio holds no "
                                 "complete firmware. Connect it again, switch the radio off, then switch it on while "
                                 "holding PTT, and start the update again.");
        // A second try at chunk 36 would make this 42.
        EXPECT_EQ(writes, 40 + 1);  // the frames answered, and the one try that found the port gone
    }
    {
        // A port that cannot be opened.
        auto radio = std::make_shared<VirtualRadio>();
        radio->faults().drop_after = 1;
        // One frame fed straight to the radio uses up drop_after, so the radio is gone before the
        // worker opens its port.
        radio->feed(notify_frame());
        ASSERT_TRUE(radio->dropped());
        FirmwareWorker worker("sim", write_file(dir, QByteArray(10, 'x')));
        const FwOutcome o = run(worker, radio);
        EXPECT_TRUE(
            o.messages[0].startsWith("Could not open sim. Check the port and ensure the radio is connected.\n\n"));
    }
}
