// Firmware updates against the in-process virtual bootloader.
#include "link_fixture.h"

#include "kv8m_transfer/firmware_worker.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kv8m;
using namespace kv8m::test;

namespace {

// Collects what one FirmwareWorker emits, so that a test can check the whole run after it has
// ended. run() fills it: percents and texts grow together with each progress signal, successes and
// messages with each finished signal, so equal indices belong together.
struct FwOutcome {
    QList<int> percents;
    QStringList texts;
    QList<bool> successes;
    QStringList messages;
};

// The lambdas write into the local o by reference and stay connected, so a worker may go through
// run() only once. The empty delay function makes waits requested through it take no real time.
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
    // A fatal ASSERT cannot be used in a function that returns a value, hence EXPECT. The tests
    // index messages[0], which needs this signal to have come.
    EXPECT_EQ(o.successes.size(), 1);
    return o;
}

// The name is the same for each call and opening truncates, so a later file replaces the earlier
// one. f is closed, and its bytes flushed, before the caller can use the path.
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

    // The unanswered handshake attempts add no step of their own: 20 appears once and 25 follows
    // directly.
    EXPECT_EQ(o.percents.mid(0, 5), (QList<int>{5, 10, 15, 20, 25}));
    EXPECT_EQ(o.texts.mid(0, 5), (QStringList{"Loading firmware file...", "Opening serial port...",
                                              "Probing bootloader...", "Sending handshake...",
                                              "Erasing firmware (do not disconnect!)..."}));
    // The values fit 25 + n * 70 / 246, rounded down, with n from 1: the third chunk gives 210 /
    // 246 and stays at 25, the fourth 280 / 246 and moves to 26, the last reaches 95.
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
    // The second header byte is four times the block number modulo 256: block 1 gives 04, block 64
    // gives 256 and wraps to 00, block 245 gives 980, which leaves d4.
    EXPECT_EQ(writes[1].left(3), hex_bytes("570400"));
    EXPECT_EQ(writes[64].left(3), hex_bytes("570000"));
    EXPECT_EQ(writes[245].left(3), hex_bytes("57d400"));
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
        // Bootloader mode leaves the empty file as the only reason to fail.
        radio->set_mode(VirtualRadio::Mode::Bootloader);
        FirmwareWorker worker("sim", write_file(dir, QByteArray()));
        const FwOutcome o = run(worker, radio);
        EXPECT_EQ(o.successes, QList<bool>{false});
        EXPECT_EQ(o.messages[0], "Invalid firmware file: File is empty");
        EXPECT_EQ(o.percents, QList<int>{5});
    }
    {
        // A radio in normal mode never answers the probe.
        auto radio = std::make_shared<VirtualRadio>();
        FirmwareWorker worker("sim", write_file(dir, QByteArray(10, 'x')));
        const FwOutcome o = run(worker, radio);
        EXPECT_EQ(o.messages[0], "Bootloader did not respond after 50 attempts");
        // The worker gives up before the erase step, so the old firmware is still there.
        EXPECT_FALSE(radio->erased());
    }
    {
        // A port that cannot be opened.
        auto radio = std::make_shared<VirtualRadio>();
        // The frame fed by hand uses up the count, so the radio is already gone when the worker
        // tries to open the port.
        radio->faults().drop_after = 1;
        radio->feed(notify_frame());
        ASSERT_TRUE(radio->dropped());
        FirmwareWorker worker("sim", write_file(dir, QByteArray(10, 'x')));
        const FwOutcome o = run(worker, radio);
        EXPECT_TRUE(o.messages[0].startsWith(
            "Could not open sim. Check the port and ensure the radio is connected.\n\n"));
    }
}
