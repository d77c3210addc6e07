// The virtual radio as a byte-stream state machine, its fault switches, its
// flash file and layouts, and the kv8m-radio-sim executable.
#include "kv8m_codeplug/flash_map.h"
#include "kv8m_uart/frames.h"
#include "sim/line_pacer.h"
#include "sim/sim_port.h"
#include "sim/virtual_radio.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kv8m;

namespace {

const QByteArray ACK(1, char(0x06));
const QByteArray NAK(1, char(VirtualRadio::NAK));

// Builds a frame as id, number with the high byte first, 1024 data bytes and a checksum: number
// 0x0400 becomes 0x04, 0x00. Shorter data leaves zeros behind it and longer data is cut. Sealing
// comes last because the checksum covers the data; firmware frames need a different base.
QByteArray region_frame(std::uint8_t id, int number, const QByteArray& data, std::uint8_t base = 0) {
    QByteArray f(FRAME_SIZE, '\0');
    f[0] = char(id);
    f[1] = char(number >> 8);
    f[2] = char(number & 0xFF);
    f.replace(3, std::min<qsizetype>(data.size(), 1024), data.left(1024));
    seal_frame(f, base);
    return f;
}

// The hardest split: a frame is never complete within one call, so the radio must keep the
// unfinished part between calls. The replies are joined so they can be compared with those to a
// single feed.
QByteArray feed_bytewise(VirtualRadio& radio, const QByteArray& bytes) {
    QByteArray out;
    for (char c : bytes) out += radio.feed(QByteArrayView(&c, 1));
    return out;
}

}  // namespace

TEST(VirtualRadio, FramesMayArriveInAnyPieces) {
    VirtualRadio radio;
    // Block 11 starts at 11 * 1024 = 0x2C00; the fill lets the reply to read_request(11) be
    // recognised.
    radio.write_flash(11 * 1024, QByteArray(1024, 'k'));
    // A stray byte before the frames is skipped.
    const QByteArray stream = QByteArray(1, '\x01') + notify_frame() + read_request(11) +
                              region_frame(0x99, 0, QByteArray(1024, 'f')) + close_frame();
    // This is a fresh radio without the 'k' block, so its reply can match the other in size but
    // not in content.
    const QByteArray whole = VirtualRadio().feed(stream);
    const QByteArray pieces = feed_bytewise(radio, stream);
    // Three replies for four frames: the notify's ACK, the 1028-byte block, and a single ACK from
    // the last two frames together.
    ASSERT_EQ(pieces.size(), 1 + 1028 + 1);
    EXPECT_EQ(pieces.left(1), ACK);
    const QByteArray block = pieces.mid(1, 1028);
    // A first byte of 0xFF marks a refused read, so it must not appear on a good one.
    EXPECT_NE(std::uint8_t(block[0]), 0xFF);
    EXPECT_TRUE(checksum_valid(block));
    EXPECT_EQ(block.mid(3, 1024), QByteArray(1024, 'k'));
    EXPECT_EQ(pieces.right(1), ACK);
    EXPECT_EQ(whole.size(), pieces.size());
    // The stray byte is not counted as a frame.
    EXPECT_EQ(radio.frame_count(), 4);
    EXPECT_FALSE(radio.session_open());  // the close command ended it
}

TEST(VirtualRadio, HearsOnlyTheRatesItWasStartedFor) {
    struct Case {
        bool high_speed;
        int baud;
        bool answers;
    };
    // High speed adds 256000 and keeps 115200. A rate of 0 is answered even without the switch,
    // while 9600 is not.
    for (const Case c : {Case{false, 115200, true}, Case{false, 256000, false}, Case{true, 256000, true},
                         Case{true, 115200, true}, Case{false, 9600, false}, Case{false, 0, true}}) {
        SCOPED_TRACE(testing::Message() << c.high_speed << " " << c.baud);
        VirtualRadio radio;
        radio.set_high_speed(c.high_speed);
        radio.set_line_baud(c.baud);
        // At a wrong rate the radio stays silent; it does not send a refusal.
        EXPECT_EQ(radio.feed(notify_frame()), c.answers ? ACK : QByteArray());
    }
}

TEST(VirtualRadio, RegionWritesLandAtTheirAddressOnly) {
    VirtualRadio radio;
    // Held by value, so later writes to the radio don't change this snapshot.
    const QByteArray before = radio.flash();
    // The DTMF names region is 256 bytes: only those land, inside the schedules span.
    EXPECT_EQ(radio.feed(region_frame(0x80, 0, QByteArray(1024, 'd'))), ACK);
    EXPECT_EQ(radio.flash().mid(0x0C7000, 256), QByteArray(256, 'd'));
    // The other 768 of the frame's 1024 bytes must leave the flash behind the region as it was.
    EXPECT_EQ(radio.flash().mid(0x0C7100, 768), before.mid(0x0C7100, 768));
    // The region holds 12 blocks, numbered 0 to 11. This last one lands at 0x07C000 + 0x2C00 =
    // 0x07EC00, and number 12 is refused.
    EXPECT_EQ(radio.feed(region_frame(0x94, 11, QByteArray(1024, 'g'))), ACK);
    EXPECT_EQ(radio.flash().mid(0x07C000 + 11 * 1024, 1024), QByteArray(1024, 'g'));

    EXPECT_EQ(radio.feed(region_frame(0x94, 12, QByteArray(1024, 'g'))), NAK);  // past the region's end
    QByteArray bad = region_frame(0x91, 0, QByteArray(1024, 'c'));
    // Changed after sealing, so the checksum no longer fits; the block must be refused before
    // anything reaches 0x4000.
    bad[500] = 'x';
    EXPECT_EQ(radio.feed(bad), NAK);
    EXPECT_EQ(radio.flash().mid(0x4000, 1024), before.mid(0x4000, 1024));
    QByteArray bad_read = read_request(3);
    // Byte 3 is the last of the request's four bytes, its checksum. A refused read answers with a
    // first byte of 0xFF.
    bad_read[3] = char(bad_read[3] + 1);
    EXPECT_EQ(std::uint8_t(radio.feed(bad_read)[0]), 0xFF);
    // Block 4096 would start at 4096 * 1024 = 0x400000, past the end of the flash; the request's
    // checksum is right, so its range is what gets it refused.
    EXPECT_EQ(std::uint8_t(radio.feed(read_request(4096))[0]), 0xFF);
}

TEST(VirtualRadio, AddressBookFramesMustFollowInOrder) {
    VirtualRadio radio;
    // The first four bytes hold the total length, high byte first and counting themselves: 0x0A04
    // = 2564 = 4 + 2560.
    QByteArray payload = QByteArray::fromHex("00000a04") + QByteArray(2560, 'b');  // 2,564 bytes: 3 frames
    // Fills the third frame with 3072 - 2564 = 508 bytes of 0xFF. The length in the header keeps
    // them out of the stored book.
    payload.append(3 * 1024 - payload.size(), char(0xFF));
    EXPECT_EQ(radio.feed(region_frame(0xA4, 0, payload.mid(0, 1024))), ACK);
    EXPECT_EQ(radio.feed(region_frame(0xA4, 2, payload.mid(2048, 1024))), NAK);  // skipped frame 1
    EXPECT_EQ(radio.feed(region_frame(0xA4, 0, payload.mid(0, 1024))), ACK);     // starts over
    EXPECT_EQ(radio.feed(region_frame(0xA4, 1, payload.mid(1024, 1024))), ACK);
    // An upload counts once its last frame is in; two of three frames leave the count at 0.
    EXPECT_EQ(radio.addressbook_uploads(), 0);
    EXPECT_EQ(radio.feed(region_frame(0xA4, 2, payload.mid(2048, 1024))), ACK);
    EXPECT_EQ(radio.addressbook_uploads(), 1);
    // The stored book has neither the length header nor the filler.
    EXPECT_EQ(radio.addressbook(), QByteArray(2560, 'b'));
}

TEST(VirtualRadio, BootloaderSequence) {
    VirtualRadio radio;
    radio.set_mode(VirtualRadio::Mode::Bootloader);
    // In bootloader mode this byte has two meanings: it is the expected echo of the probe, but a
    // refusal for an erase or a firmware chunk.
    const QByteArray err(1, char(0xFF));
    const QByteArray chunk(1024, 'w');
    EXPECT_EQ(radio.feed(probe_frame()), err);                          // the probe is echoed
    EXPECT_EQ(radio.feed(read_request(0)), QByteArray(4, char(0xFF)));  // normal-mode bytes: one 0xFF each
    EXPECT_EQ(radio.feed(erase_frame()), err);                          // no handshake yet
    for (int i = 0; i < 3; ++i) EXPECT_EQ(radio.feed(handshake_frame()), ACK);
    EXPECT_EQ(radio.feed(region_frame(0x57, 0, chunk, FW_CHECKSUM_BASE)), err);  // not erased yet
    EXPECT_EQ(radio.feed(erase_frame()), ACK);
    // For firmware the number field is a byte offset and not a block count: chunk 0 is 0x0000,
    // chunk 1 is 0x0400 and chunk 2 is 0x0800.
    EXPECT_EQ(radio.feed(region_frame(0x57, 0x0000, chunk, FW_CHECKSUM_BASE)), ACK);
    EXPECT_EQ(radio.feed(region_frame(0x57, 0x0000, chunk, FW_CHECKSUM_BASE)), ACK);  // a resend
    EXPECT_EQ(radio.feed(region_frame(0x57, 0x0800, chunk, FW_CHECKSUM_BASE)), err);  // skips chunk 1
    EXPECT_EQ(radio.feed(region_frame(0x57, 0x0400, chunk, FW_CHECKSUM_BASE)), ACK);
    // Chunk 2 is due now, so its offset is right and the checksum base alone gets it refused.
    EXPECT_EQ(radio.feed(region_frame(0x57, 0x0800, chunk, 0)), err);  // normal-mode checksum
    // The resend of chunk 0 was acknowledged but not counted again, and the refused chunks don't
    // count either.
    EXPECT_EQ(radio.firmware_chunks_written(), 2);
    EXPECT_EQ(radio.firmware().left(2048), QByteArray(2048, 'w'));
}

TEST(VirtualRadio, FaultSwitches) {
    {
        VirtualRadio radio;
        // The two switches count different things: refuse_frame counts frames of whatever kind,
        // corrupt_read counts the reads that are served. The notify is frame 1 and the refused
        // read frame 2, so the next two are reads 1 and 2.
        radio.faults().refuse_frame = 2;
        radio.faults().corrupt_read = 2;
        EXPECT_EQ(radio.feed(notify_frame()), ACK);
        EXPECT_EQ(std::uint8_t(radio.feed(read_request(0))[0]), 0xFF);  // frame 2 refused
        EXPECT_TRUE(checksum_valid(radio.feed(read_request(0))));       // read 1
        EXPECT_FALSE(checksum_valid(radio.feed(read_request(0))));      // read 2 spoiled
    }
    {
        VirtualRadio radio;
        radio.faults().drop_after = 2;
        // The drop takes effect within a single feed: the third notify gets no reply although it
        // came with the first two.
        EXPECT_EQ(radio.feed(notify_frame() + notify_frame() + notify_frame()), ACK + ACK);
        EXPECT_TRUE(radio.dropped());
        EXPECT_EQ(radio.feed(notify_frame()), QByteArray());
        // The copied radio keeps its dropped state, so a port on it can't be opened.
        SimPort port(std::make_shared<VirtualRadio>(radio));
        EXPECT_THROW(port.open(QStringLiteral("sim"), 115200, 10, 10), SerialPortError);
    }
    {
        // The second written block is stored with one byte changed, and still acknowledged;
        // message frames count as written blocks too, address book frames do not.
        VirtualRadio radio;
        radio.faults().corrupt_write = 2;
        const QByteArray data(1024, 'c');
        EXPECT_EQ(radio.feed(region_frame(0x91, 0, data)), ACK);
        EXPECT_EQ(radio.feed(region_frame(0x91, 1, data)), ACK);
        EXPECT_EQ(radio.feed(region_frame(0x91, 2, data)), ACK);
        const QByteArray stored = radio.flash().mid(0x4000, 3 * 1024);
        EXPECT_EQ(stored.left(1024), data);
        EXPECT_EQ(stored.right(1024), data);
        const QByteArray second = stored.mid(1024, 1024);
        int changed = 0;
        // Each comparison adds 0 or 1, which gives the number of bytes that differ.
        for (int i = 0; i < 1024; ++i) changed += second[i] != data[i];
        EXPECT_EQ(changed, 1);

        // A new radio, so the count of written blocks starts again and the first message frame is
        // the one spoiled.
        VirtualRadio presets;
        presets.faults().corrupt_write = 1;
        EXPECT_EQ(presets.feed(region_frame(0x97, 0, data)), ACK);
        EXPECT_NE(presets.flash().mid(0x94000, 1024), data);
    }
    {
        VirtualRadio radio;
        // Silent means no bytes at all, not even the 0xFF of a refused read.
        radio.faults().silent = true;
        EXPECT_EQ(radio.feed(notify_frame() + read_request(0)), QByteArray());
    }
}

TEST(VirtualRadio, FlashFileIsCreatedLoadedAndSavedWhole) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("flash.bin"));
    {
        VirtualRadio radio;
        ASSERT_TRUE(radio.attach_flash_file(path));
        // The file has its full size as soon as it is attached, before anything is written.
        EXPECT_EQ(QFile(path).size(), SPI_FLASH_SIZE);
        // Frame 1 of this region lands at 0x4000 + 0x400 = 0x4400, where the second radio looks
        // for it after loading the file.
        radio.feed(region_frame(0x91, 1, QByteArray(1024, 'c')));
        EXPECT_TRUE(radio.flash_dirty());
        radio.feed(close_frame());  // the end of a session saves
        EXPECT_FALSE(radio.flash_dirty());
    }
    VirtualRadio again;
    ASSERT_TRUE(again.attach_flash_file(path));
    EXPECT_EQ(again.flash().mid(0x4400, 1024), QByteArray(1024, 'c'));

    const QString short_path = dir.filePath(QStringLiteral("short.bin"));
    QFile f(short_path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(10, 'x'));
    // Closing writes out QFile's buffer, so the radio finds the 10 bytes on loading.
    f.close();
    VirtualRadio padded;
    ASSERT_TRUE(padded.attach_flash_file(short_path));
    EXPECT_EQ(padded.flash().size(), SPI_FLASH_SIZE);
    // Bytes 8 and 9 come from the file; from byte 10 on the missing part reads as 0xFF, like
    // erased flash.
    EXPECT_EQ(padded.flash().mid(8, 4), QByteArray("xx\xFF\xFF"));
}

TEST(VirtualRadio, SettingsBanksAndZonePagesCanBeLaidOut) {
    VirtualRadio radio;
    // Bank 1 starts at 0x3000. With true, the marker replaces the last four bytes of the 4096
    // given, at 0x3FFC, while bank 0 at 0x2000 stays erased.
    radio.place_settings_block(1, QByteArray(4096, 's'), true);
    EXPECT_EQ(radio.flash().mid(0x3FFC, 4), "QMRB");
    EXPECT_EQ(radio.flash().mid(0x3000, 16), QByteArray(16, 's'));
    EXPECT_EQ(radio.flash().mid(0x2000, 4096), QByteArray(4096, char(0xFF)));

    // Page 0 has its A copy at 0x1C000 and its B copy at 0x3C000. The marker takes the last 8
    // bytes of a page, from 0xFF8: four that differ between Full and Partial, then the letters
    // QMRB.
    radio.set_zone_page(0, false, QByteArray(4096, 'a'), VirtualRadio::ZoneMarker::Full);
    radio.set_zone_page(0, true, QByteArray(4096, 'b'), VirtualRadio::ZoneMarker::Partial);
    EXPECT_EQ(radio.flash().mid(0x1C000 + 0xFF8, 8), QByteArray::fromHex("ffffffff514d5242"));
    EXPECT_EQ(radio.flash().mid(0x3C000 + 0xFF8, 8), QByteArray::fromHex("00000005514d5242"));
    EXPECT_EQ(radio.flash().mid(0x3C000, 16), QByteArray(16, 'b'));

    // Without markers, the first 0xFF8 bytes are copied over the old B page and its marker area is
    // left as 0xFF.
    radio.copy_zone_pages_to_b(false);
    EXPECT_EQ(radio.flash().mid(0x3C000, 0xFF8), radio.flash().mid(0x1C000, 0xFF8));
    EXPECT_EQ(radio.flash().mid(0x3C000 + 0xFF8, 8), QByteArray(8, char(0xFF)));
    radio.copy_zone_pages_to_b(true);
    // This is page 31: 31 * 0x1000 = 0x1F000 past both 0x1C000 and 0x3C000. The test never set it,
    // so its full marker comes from the radio's initial flash.
    EXPECT_EQ(radio.flash().mid(0x5B000 + 0xFF8, 8), radio.flash().mid(0x3B000 + 0xFF8, 8));
    EXPECT_EQ(radio.flash().mid(0x5B000 + 0xFF8, 8), QByteArray::fromHex("ffffffff514d5242"));
}

// The host writes only the configuration block's region and the A zone pages; the
// radio takes what it was sent as the live copy by retiring the other copy's marker,
// so that a read afterwards finds what was written.
TEST(VirtualRadio, WrittenSettingsAndZonePagesBecomeTheLiveCopies) {
    VirtualRadio radio;
    // Both other copies start out marked as live, so the writes below have something to retire.
    radio.place_settings_block(1, QByteArray(4096, 's'), true);
    radio.copy_zone_pages_to_b(true);
    const QByteArray full = QByteArray::fromHex("ffffffff514d5242");

    // The configuration write lands in bank 0, so bank 1 has to lose its marker; left in place, it
    // would still present the old settings as live.
    EXPECT_EQ(radio.feed(region_frame(0x90, 0, QByteArray(1024, 'n'))), ACK);
    EXPECT_EQ(radio.flash().mid(0x2000, 1024), QByteArray(1024, 'n'));
    EXPECT_EQ(radio.flash().mid(0x3FFC, 4), QByteArray(4, char(0xFF)));
    EXPECT_EQ(radio.flash().mid(0x3000, 16), QByteArray(16, 's'));  // only the marker goes

    // A page holds four 1024-byte blocks, so block 5 is the second block of page 1, at 0x1C000 +
    // 0x1400 = 0x1D400. Just the B marker of that page may go.
    EXPECT_EQ(radio.feed(region_frame(0x92, 5, QByteArray(1024, 'z'))), ACK);  // in page 1
    EXPECT_EQ(radio.flash().mid(0x1C000 + 5 * 1024, 1024), QByteArray(1024, 'z'));
    EXPECT_EQ(radio.flash().mid(0x3C000 + 0x1000 + 0xFF8, 8), QByteArray(8, char(0xFF)));
    EXPECT_EQ(radio.flash().mid(0x3C000 + 0xFF8, 8), full);           // page 0 untouched
    EXPECT_EQ(radio.flash().mid(0x3C000 + 0x2000 + 0xFF8, 8), full);  // page 2 untouched
}

TEST(LinePacer, AnswersFollowTheBytesOnTheLine) {
    using namespace std::chrono;
    LinePacer pacer(115200);
    // The pacer is given its times, so a made-up start will do and the test never sleeps.
    const auto t0 = LinePacer::Clock::time_point(seconds(100));
    const auto frame_time = pacer.byte_time(1028);
    // A byte takes 10 bits on the line, so 1028 bytes at 115200 baud last about 89.2 ms.
    EXPECT_NEAR(duration<double>(frame_time).count(), 1028 * 10.0 / 115200, 1e-9);
    const auto in = pacer.receive(t0, 1028);
    EXPECT_EQ(in, t0 + frame_time);
    // Each direction is timed by itself: this answer does not push back the 4 bytes received next,
    // which wait just for the earlier incoming frame.
    EXPECT_EQ(pacer.send(in, 1), in + pacer.byte_time(1));
    // Bytes handed over while the line is still busy queue behind it.
    EXPECT_EQ(pacer.receive(t0, 4), in + pacer.byte_time(4));

    // An answer that left 3 ms late reached the host 3 ms late; the host's next
    // frame counts from when it would have had the answer on time.
    const auto due = pacer.send(in + seconds(1), 1);
    // Reports when the answer was due and when it really left; the 3 ms between them become a
    // credit for the next frame received.
    pacer.sent(due, due + milliseconds(3));
    const auto next = due + milliseconds(3) + microseconds(50);  // the host took 50 us
    // The frame counts from due + 50 us, not from due + 3.05 ms. Without the credit, late answers
    // would add up over a long transfer.
    EXPECT_EQ(pacer.receive(next, 1028), due + microseconds(50) + frame_time);
    // The credit is used once.
    EXPECT_EQ(pacer.receive(next + seconds(1), 1), next + seconds(1) + pacer.byte_time(1));
}

TEST(SimPort, ReadsNeverWaitForAnAnswerThatIsNotComing) {
    auto radio = std::make_shared<VirtualRadio>();
    SimPort port(radio);
    port.open(QStringLiteral("sim"), 115200, 10000, 2000);
    EXPECT_EQ(port.read(1), QByteArray());  // no 10-second wait
    // The radio's answer is ready once write() returns, so a read that finds nothing has nothing
    // to wait for.
    port.write(notify_frame());
    EXPECT_EQ(port.bytes_waiting(), 1);
    port.reset_input_buffer();
    EXPECT_EQ(port.read(1), QByteArray());
}

TEST(RadioSimExecutable, ServesUntilTerminatedAndSavesItsFlash) {
    QTemporaryDir dir;
    const QString flash = dir.filePath(QStringLiteral("radio.bin"));
    QProcess sim;
    sim.start(QStringLiteral(KV8M_SIM_PATH),
              {QStringLiteral("--flash"), flash, QStringLiteral("--settings-bank"), QStringLiteral("1"),
               QStringLiteral("--zone-b-pages"), QStringLiteral("marked")});
    ASSERT_TRUE(sim.waitForStarted(5000));
    while (!sim.canReadLine() && sim.waitForReadyRead(5000)) {
    }
    const QString path = QString::fromUtf8(sim.readLine()).trimmed();
    EXPECT_TRUE(path.startsWith("/dev/pts/")) << path.toStdString();
    sim.terminate();
    // The file is read after the process has ended, so the check sees what the simulator finally
    // left there.
    ASSERT_TRUE(sim.waitForFinished(5000));
    EXPECT_EQ(sim.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sim.exitCode(), 0);
    QFile f(flash);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    ASSERT_EQ(bytes.size(), SPI_FLASH_SIZE);
    // The marker of settings bank 1 and, below it, that of B zone page 0 show that both layout
    // options reached the file.
    EXPECT_EQ(bytes.mid(0x3FFC, 4), "QMRB");
    EXPECT_EQ(bytes.mid(0x3C000 + 0xFF8, 8), QByteArray::fromHex("ffffffff514d5242"));

    QProcess bad;
    // "many" is not a number, so the simulator must end by itself with code 2 instead of starting
    // to serve; nothing here terminates it.
    bad.start(QStringLiteral(KV8M_SIM_PATH), {QStringLiteral("--refuse-frame"), QStringLiteral("many")});
    ASSERT_TRUE(bad.waitForFinished(5000));
    EXPECT_EQ(bad.exitCode(), 2);
}
