// The normal-mode link against the virtual radio: exact frames, answers and
// every failure line.
#include "link_fixture.h"

#include <QFile>
#include <functional>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kv8m;
using namespace kv8m::test;

namespace {

// Test data in which neighbouring 1024-byte blocks differ. i * 7 alone repeats after 256 bytes, so
// all blocks would look alike; i / 251 adds one more for each 251 bytes, so with seed 0 byte 0 is
// 0 and byte 1024 is 4. A block stored or read at the wrong place then shows up in a comparison.
QByteArray pattern(qsizetype n, int seed = 0) {
    QByteArray b(n, '\0');
    for (qsizetype i = 0; i < n; ++i) b[i] = char((i * 7 + seed + i / 251) & 0xFF);
    return b;
}

}  // namespace

TEST(LinkFrames, ConnectCloseAndReadRequestsAreExact) {
    Link link;
    link.open();
    EXPECT_TRUE(link.uart.command_notify());
    ASSERT_TRUE(link.uart.command_read_spi(11));
    ASSERT_TRUE(link.uart.command_read_spi(4095));
    EXPECT_TRUE(link.uart.command_close());
    ASSERT_EQ(link.frames().size(), 4);
    EXPECT_EQ(link.frames()[0], hex_bytes("3400001044"));
    // The block number goes high byte first, followed by the low byte of the sum of the bytes
    // before: 0x52 + 0x00 + 0x0B = 0x5D. For block 4095, 0x52 + 0x0F + 0xFF = 0x160, which is kept
    // as 0x60.
    EXPECT_EQ(link.frames()[1], hex_bytes("52000b5d"));
    EXPECT_EQ(link.frames()[2], hex_bytes("520fff60"));
    EXPECT_EQ(link.frames()[3], hex_bytes("345205ee79"));
    EXPECT_EQ(link.uart.actual_baudrate, 115200);
}

TEST(LinkRead, BlockComesBackEvenWhenTheAnswerTrickles) {
    Link link;
    link.radio->write_flash(11 * 1024, pattern(1024, 3));
    FlakyPort& port = link.open();
    port.max_chunk = 100;  // each read call gets at most 100 bytes
    const auto block = link.uart.command_read_spi(11);
    ASSERT_TRUE(block);
    EXPECT_EQ(*block, pattern(1024, 3));
    // A 1028-byte answer at 100 bytes a call takes ten full reads and one of 28.
    EXPECT_EQ(port.reads, 11);  // asks for the whole rest each time, not byte by byte
}

// Each case sets one fault on the radio, then reads block 11 once. A failed block read is an empty
// optional plus a diagnostic line, except for the refusal, which prints nothing.
TEST(LinkRead, FailuresGiveNothingWithTheirLine) {
    struct Case {
        const char* name;
        void (*arrange)(Link&);
        QStringList lines;
    };
    const Case cases[] = {
        {"refused (0xFF) answer is quiet", [](Link& l) { l.radio->faults().refuse_frame = 1; }, {}},
        {"bad checksum",
         [](Link& l) { l.radio->faults().corrupt_read = 1; },
         {"Checksum error reading SPI block at 0x000B"}},
        {"silent radio",
         [](Link& l) { l.radio->faults().silent = true; },
         {"Timeout reading SPI block at offset 0x000B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Link link;
        c.arrange(link);
        link.open();
        DiagCapture diag;
        EXPECT_FALSE(link.uart.command_read_spi(11).has_value());
        EXPECT_EQ(diag.lines(), c.lines);
    }
}

// A port error is thrown, not turned into an empty result, so a caller can tell a broken port from
// a refused or damaged answer. A link that was never opened throws the same type.
TEST(LinkRead, PortErrorsPropagateFromBlockReads) {
    Link link;
    link.open().fail_read = true;
    EXPECT_THROW(link.uart.command_read_spi(0), SerialPortError);
    EXPECT_THROW(link.uart.is_bootloader_mode(), SerialPortError);
    Link closed;
    EXPECT_THROW(closed.uart.command_read_spi(0), SerialPortError);
}

TEST(LinkRead, RegionReadsCoverOnlyTheBlocksTheyNeed) {
    Link link;
    link.radio->write_flash(0, pattern(16 * 1024, 5));
    link.open();
    // 0x2FFC to 0x2FFF are the last four bytes of block 11 (0x2C00 to 0x2FFF), so one request is
    // enough.
    auto r = link.uart.read_spi_region(0x2FFC, 4);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, pattern(16 * 1024, 5).mid(0x2FFC, 4));
    ASSERT_EQ(link.frames().size(), 1);
    EXPECT_EQ(link.frames()[0], hex_bytes("52000b5d"));

    link.radio->clear_frames();
    // These four bytes straddle a block border: 0x3FE and 0x3FF end block 0, 0x400 and 0x401 start
    // block 1.
    r = link.uart.read_spi_region(0x3FE, 4);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, pattern(16 * 1024, 5).mid(0x3FE, 4));
    ASSERT_EQ(link.frames().size(), 2);
    EXPECT_EQ(link.frames()[0], read_request(0));
    EXPECT_EQ(link.frames()[1], read_request(1));

    // refuse_frame is compared with the running frame count, so a fault in the middle of a test is
    // set relative to frame_count().
    link.radio->faults().refuse_frame = link.radio->frame_count() + 2;  // the second block of the next read
    DiagCapture diag;
    EXPECT_FALSE(link.uart.read_spi_region(0x3FE, 4));
    // The refused block read prints nothing, so the region read's line stands alone. It gives the
    // block number, not the byte address.
    EXPECT_EQ(diag.lines(), QStringList{"\nFailed to read SPI block at 0x0001"});
}

TEST(LinkBootloaderTest, TellsNormalModeFromBootloaderAndSilence) {
    Link normal;
    normal.open();
    EXPECT_FALSE(normal.uart.is_bootloader_mode());

    Link boot;
    boot.radio->set_mode(VirtualRadio::Mode::Bootloader);
    FlakyPort& port = boot.open();
    EXPECT_TRUE(boot.uart.is_bootloader_mode());
    // Left in the buffer, these bytes would be taken as the start of the next answer.
    EXPECT_EQ(port.bytes_waiting(), 0);  // its stray answer bytes are gone

    // A bootloader answers the read request (with refusal bytes); a radio that is
    // off or not connected answers nothing at all, and is not called a bootloader.
    Link silent;
    silent.radio->faults().silent = true;
    silent.open();
    DiagCapture diag;
    try {
        silent.uart.is_bootloader_mode();
        ADD_FAILURE() << "a silent radio was taken for one mode or the other";
    } catch (const LinkError& e) {
        EXPECT_EQ(
            e.message(),
            "No answer from the radio: check the cable, the port and that the radio is switched on normally (not holding PTT, which starts its bootloader).");
    }
    // The mode test is a read of block 0, so that read's timeout line appears as well as the
    // exception.
    EXPECT_EQ(diag.lines(), QStringList{"Timeout reading SPI block at offset 0x0000"});
}

TEST(LinkDump, WholeFlashGoesToTheFileWithProgress) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dump.bin"));
    Link link;
    link.radio->flash() = pattern(SPI_FLASH_SIZE, 9);
    link.radio->set_record_frames(false);
    link.open();
    int calls = 0;
    std::pair<int, int> last;
    DiagCapture diag;
    ASSERT_TRUE(link.uart.read_spi_dump(path, [&](int c, int t) {
        ++calls;
        last = {c, t};
    }));
    // One call for each of the 4096 blocks and one more, ending with 4096 of 4096.
    EXPECT_EQ(calls, 4097);
    EXPECT_EQ(last, std::make_pair(4096, 4096));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), link.radio->flash());
    EXPECT_EQ(diag.lines().first(), "Reading SPI flash...");
    EXPECT_EQ(diag.lines()[1], "\rReading SPI flash: 0.0%");
    EXPECT_EQ(diag.lines()[2049], "\rReading SPI flash: 50.0%");
    // The carriage return goes back to the start of the line, and the 30 spaces wipe the rest of
    // the longer progress text.
    EXPECT_EQ(diag.lines().last(), "\rReading complete" + QString(30, u' '));
}

// A failed dump never touches a good earlier dump at the same path: the blocks it
// did read go beside it, to "{file}.partial". So does a port that vanishes mid-dump.
TEST(LinkDump, FailureKeepsTheEarlierFileAndPutsTheBlocksReadBeside) {
    // A file that can't be opened comes back as a marker text, so it isn't confused with one that
    // exists but is empty.
    auto read_file = [](const QString& p) {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    };
    struct Case {
        const char* name;
        bool earlier_file;
        bool vanish;  // the port goes instead of a refused read
    };
    for (const Case c : {Case{"refused read, earlier file", true, false}, Case{"refused read, no file", false, false},
                         Case{"port vanishes, earlier file", true, true}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("dump.bin"));
        if (c.earlier_file) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("an earlier, complete dump");
        }
        Link link;
        link.radio->flash() = pattern(SPI_FLASH_SIZE, 3);
        link.radio->set_record_frames(false);
        if (c.vanish) {
            link.radio->faults().drop_after = 5;  // blocks 0 to 4 answered, then the device is gone
        } else {
            // Frames count from 1 and the dump starts at block 0, so block n is asked for in frame
            // n + 1.
            link.radio->faults().refuse_frame = 6;  // block 5
        }
        link.open();
        DiagCapture diag;
        if (c.vanish) {
            // A vanished port leaves as an exception, a refusal as false, but the partial file
            // must be there in both cases.
            EXPECT_THROW(link.uart.read_spi_dump(path), SerialPortError);
        } else {
            EXPECT_FALSE(link.uart.read_spi_dump(path));
            EXPECT_TRUE(diag.lines().contains("\nFailed to read SPI flash at 0x0005"));
        }
        EXPECT_EQ(read_file(path), c.earlier_file ? QByteArray("an earlier, complete dump") : QByteArray("(missing)"));
        EXPECT_EQ(read_file(path + ".partial"), link.radio->flash().left(5 * 1024));
    }
}

TEST(LinkWrite, DtmfNamesGoInOneZeroFilledFrame) {
    Link link;
    link.open();
    const QByteArray names = pattern(256, 1);
    DiagCapture diag;
    ASSERT_TRUE(link.uart.write_spi_region(names, QStringLiteral("dtmf_names")));
    EXPECT_EQ(diag.lines(), QStringList{"Writing 256 bytes to dtmf_names..."});
    ASSERT_EQ(link.frames().size(), 1);
    const QByteArray f = link.frames()[0];
    // 1 command byte, 2 for the frame number, 1024 of data and 1 checksum byte make 1028. The data
    // runs from byte 3 to 1026, so 256 bytes of names leave 768 to fill from byte 259.
    ASSERT_EQ(f.size(), 1028);
    EXPECT_EQ(f.left(3), hex_bytes("800000"));
    EXPECT_EQ(f.mid(3, 256), names);
    EXPECT_EQ(f.mid(259, 768), QByteArray(768, '\0'));
    EXPECT_EQ(link.radio->flash().mid(0x0C7000, 256), names);
}

TEST(LinkWrite, ChannelsGoIn48NumberedFramesToTheirAddress) {
    Link link;
    link.open();
    const QByteArray data = pattern(49152, 2);
    ASSERT_TRUE(link.uart.write_spi_region(data, QStringLiteral("channels")));
    ASSERT_EQ(link.frames().size(), 48);
    for (int i = 0; i < 48; ++i) {
        const QByteArray& f = link.frames()[i];
        EXPECT_EQ(std::uint8_t(f[0]), 0x91);
        // The number counts from the start of the region, not of the flash: frame 0 lands at
        // 0x4000 and frame 47 at 0xFC00.
        EXPECT_EQ((std::uint8_t(f[1]) << 8) | std::uint8_t(f[2]), i);
        EXPECT_TRUE(checksum_valid(f));
    }
    EXPECT_EQ(link.radio->flash().mid(0x4000, 49152), data);
    EXPECT_TRUE(link.uart.command_write_spi(data, 0x91, 0, 0));
    EXPECT_EQ(link.frames().size(), 48);  // a size of 0 sends nothing
}

// A region write reports failure by returning false. Errors of a port that still exists are caught
// and become a line, while the vanished port at the end is thrown.
TEST(LinkWrite, FailuresReturnFalseWithTheirLine) {
    struct Case {
        const char* name;
        QString region;
        qsizetype size;
        void (*arrange)(Link&);
        QString line;
    };
    const Case cases[] = {
        {"unknown region", "nowhere", 10, [](Link&) {}, "Unknown region: nowhere"},
        {"too large", "groups", 12289, [](Link&) {}, "Data too large for region groups: 12289 > 12288"},
        {"refused third frame", "groups", 12288, [](Link& l) { l.radio->faults().refuse_frame = 3; },
         "Unexpected write response: 0x15"},
        {"silent radio", "groups", 12288, [](Link& l) { l.radio->faults().silent = true; },
         "Timeout waiting for write ACK at offset 0"},
        {"read error", "groups", 12288, [](Link& l) { l.last_port->fail_read = true; },
         "Error writing SPI: read failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Link link;
        link.open();
        // Runs after open(), since the read error case needs last_port. No frame has been sent by
        // then, so refuse_frame = 3 means the third data frame.
        c.arrange(link);
        DiagCapture diag;
        EXPECT_FALSE(link.uart.write_spi_region(QByteArray(c.size, 'x'), c.region));
        EXPECT_EQ(diag.lines().last(), c.line);
    }
    // A port that vanishes while frames are being written is an error, not a false.
    Link link;
    link.open();
    // 4096 bytes are four frames, so the port goes halfway through the write.
    link.radio->faults().drop_after = 2;
    EXPECT_THROW(link.uart.write_spi_region(QByteArray(4096, 'x'), QStringLiteral("fm_settings")), SerialPortError);
}

// command_notify catches errors while reading the answer but lets write errors out; command_close
// catches a write error too and gives false.
TEST(LinkConnect, NotifyAnswersAndErrors) {
    {
        Link link;
        link.radio->faults().refuse_frame = 1;
        link.open();
        DiagCapture diag;
        EXPECT_FALSE(link.uart.command_notify());
        EXPECT_EQ(diag.lines(), QStringList{"Unexpected notify response: 0x15"});
    }
    {
        Link link;
        link.open().fail_read = true;
        DiagCapture diag;
        EXPECT_FALSE(link.uart.command_notify());
        EXPECT_EQ(diag.lines(), QStringList{"Error in command_notify: read failed"});
    }
    {
        Link link;
        link.open().fail_write = true;
        EXPECT_THROW(link.uart.command_notify(), SerialPortError);
        DiagCapture diag;
        EXPECT_FALSE(link.uart.command_close());
        EXPECT_EQ(diag.lines(), QStringList{"Error closing connection: write failed"});
    }
}

// open_with_fallback opens the port, tests it with a notify and, when 256000 fails, tries again at
// 115200. The table covers radios that answer at the requested speed, at 115200 alone, or not at
// all, and checks the result together with the lines printed on the way.
TEST(LinkConnect, OpenWithFallbackOutcomes) {
    struct Case {
        const char* name;
        bool high_speed_radio;
        bool silent;
        int requested;
        KV8MUART::FallbackResult expected;
        QStringList lines;
    };
    // Printed between the two attempts, so a second timeout line follows them when both speeds
    // fail.
    const QStringList fallback_lines{"Connection failed at 256000 baud, trying 115200...",
                                     "Note: High-speed mode (256000) requires holding # during radio boot"};
    const Case cases[] = {
        {"plain connect", false, false, 115200, {true, 115200, "Connected at 115200 baud"}, {}},
        {"high-speed radio", true, false, 256000, {true, 256000, "Connected at 256000 baud"}, {}},
        {"falls back to 115200",
         false,
         false,
         256000,
         {true, 115200, "Fallback: Connected at 115200 baud (requested 256000 failed)"},
         QStringList{"Timeout waiting for notify response"} + fallback_lines},
        {"silent at 115200",
         false,
         true,
         115200,
         {false, 0, "Connection test failed at 115200 baud"},
         {"Timeout waiting for notify response"}},
        {"silent at both",
         false,
         true,
         256000,
         {false, 0, "Connection failed at both 256000 and 115200 baud"},
         QStringList{"Timeout waiting for notify response"} + fallback_lines +
             QStringList{"Timeout waiting for notify response"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Link link;
        link.radio->set_high_speed(c.high_speed_radio);
        link.radio->faults().silent = c.silent;
        DiagCapture diag;
        const auto r = link.uart.open_with_fallback(QStringLiteral("sim"), c.requested);
        EXPECT_EQ(r.success, c.expected.success);
        EXPECT_EQ(r.baudrate, c.expected.baudrate);
        EXPECT_EQ(r.message, c.expected.message);
        EXPECT_EQ(diag.lines(), c.lines);
        // No half-open port after a refused connect test.
        EXPECT_EQ(link.uart.port() != nullptr, c.expected.success);
        if (c.expected.success) {
            EXPECT_EQ(link.uart.actual_baudrate, c.expected.baudrate);
        }
    }
}

TEST(LinkConnect, OpenWithFallbackTurnsErrorsIntoMessages) {
    Link gone;
    gone.radio->faults().drop_after = 1;
    // Feeding one frame straight to the radio uses up its single answer, so the port can't be
    // opened afterwards.
    gone.radio->feed(notify_frame());  // the device has vanished before we start
    auto r = gone.uart.open_with_fallback(QStringLiteral("sim"), 115200);
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.baudrate, 0);
    EXPECT_EQ(r.message, "Error opening port: could not open port sim: No such file or directory");

    // The port vanishes after the high-speed attempt.
    auto radio = std::make_shared<VirtualRadio>();
    int opens = 0;
    // The factory runs once per opening: the first port works but the radio doesn't answer at
    // 256000, and the second call, for 115200, throws. opens and radio are captured by reference,
    // so they are declared before uart and outlive it.
    KV8MUART uart([&]() -> std::unique_ptr<SerialPort> {
        if (++opens == 2) throw SerialPortError(QStringLiteral("device gone"));
        return std::make_unique<SimPort>(radio);
    });
    DiagCapture diag;
    r = uart.open_with_fallback(QStringLiteral("sim"), 256000);
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.message, "Fallback connection error: device gone");
    EXPECT_EQ(uart.port(), nullptr);
}

// The payload is a 4-byte length followed by the data, cut into 1024-byte blocks. 1020 + 4 bytes
// fill one block exactly, 1021 + 4 need a second, and 10236 + 4 fill ten. Empty data still sends
// one frame with the length.
TEST(LinkAddressBook, PayloadLengthPrefixAndFrameCounts) {
    struct Case {
        qsizetype length;
        int frames;
    };
    for (const Case c : {Case{0, 1}, Case{1020, 1}, Case{1021, 2}, Case{10236, 10}}) {
        SCOPED_TRACE(c.length);
        Link link;
        link.open();
        const QByteArray data = pattern(c.length, 4);
        std::vector<std::pair<int, int>> progress;
        DiagCapture diag;
        ASSERT_TRUE(link.uart.command_write_addressbook(data, [&](int cur, int tot) {
            progress.push_back({cur, tot});
        }));
        ASSERT_EQ(link.frames().size(), c.frames);
        ASSERT_EQ(int(progress.size()), c.frames);
        EXPECT_EQ(progress.back(), std::make_pair(c.frames, c.frames));
        const QByteArray first = link.frames()[0];
        EXPECT_EQ(first.left(3), hex_bytes("a40000"));
        // The stored length includes its own 4 bytes, high byte first: 1021 bytes give 1025, hex
        // 401, padded to 00000401.
        const quint32 total = quint32(c.length + 4);
        EXPECT_EQ(first.mid(3, 4), QByteArray::fromHex(QByteArray::number(total, 16).rightJustified(8, '0')));
        const QByteArray last = link.frames().last();
        // Payload bytes in the last block: for 1021 this is 1025 - 1024 = 1, which leaves 1023
        // bytes of 0xFF after it.
        const qsizetype used = (c.length + 4) - qsizetype(c.frames - 1) * 1024;
        EXPECT_EQ(last.mid(3 + used, 1024 - used), QByteArray(1024 - used, char(0xFF)));
        EXPECT_EQ(link.radio->addressbook(), data);
        EXPECT_EQ(diag.lines().last(), "\nAddress book write complete!");
    }
}

// 28 MiB is 29360128 bytes or 28672 blocks, and the length prefix counts towards it, so 29360124
// bytes of data are kept. The call still returns true.
TEST(LinkAddressBook, OversizeDataIsCutAt28MiBOfPayload) {
    Link link;
    link.radio->set_record_frames(false);
    link.open();
    const QByteArray data(30000000, char(0x5A));
    DiagCapture diag;
    ASSERT_TRUE(link.uart.command_write_addressbook(data));
    EXPECT_EQ(diag.lines().first(), "Writing 30,000,000 bytes (28672 blocks) to address book...");
    EXPECT_EQ(link.radio->frame_count(), 28672);
    EXPECT_EQ(link.radio->addressbook().size(), 29360124);
    link.radio->clear_frames();
    // The first upload is checked by its counts and size; this second run records frames to see
    // the prefix, which is 29360128 as 0x01C00000.
    link.radio->set_record_frames(true);
    ASSERT_TRUE(link.uart.command_write_addressbook(data));
    EXPECT_EQ(link.frames()[0].mid(3, 4), hex_bytes("01c00000"));
}

// The upload is 8004 bytes with its prefix, eight blocks, and stops at the first answer that isn't
// an ACK or at the first port error. Unlike a region write, it turns even a vanished port into a
// line and false.
TEST(LinkAddressBook, AnswersOtherThanAckStopTheUpload) {
    struct Case {
        const char* name;
        void (*arrange)(Link&);
        // Progress calls expected: one for each block the radio acknowledged, so a capacity of 3 *
        // 1024 gives 3 and a refused second frame gives 1.
        int accepted;
        QString line;
    };
    const Case cases[] = {
        {"capacity limit", [](Link& l) { l.radio->set_addressbook_capacity(3 * 1024); }, 3,
         "\nFlash IC capacity limit reached!"},
        {"capacity mismatch", [](Link& l) { l.radio->set_flash_chip_mismatch(true); }, 0,
         "\nFlash IC capacity mismatch!"},
        {"refusal", [](Link& l) { l.radio->faults().refuse_frame = 2; }, 1, "\nUnexpected response: 0x15"},
        {"silence", [](Link& l) { l.radio->faults().silent = true; }, 0, "\nTimeout waiting for ACK at block 0"},
        {"read error", [](Link& l) { l.last_port->fail_read = true; }, 0,
         "\nError reading response at block 0: read failed"},
        {"write error", [](Link& l) { l.last_port->fail_write = true; }, 0, "\nError writing block 0: write failed"},
        {"port vanishes", [](Link& l) { l.radio->faults().drop_after = 2; }, 2,
         "\nError writing block 2: Device disconnected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Link link;
        link.open();
        c.arrange(link);
        int calls = 0;
        DiagCapture diag;
        EXPECT_FALSE(link.uart.command_write_addressbook(QByteArray(8000, 'a'), [&](int, int) { ++calls; }));
        EXPECT_EQ(calls, c.accepted);
        EXPECT_EQ(diag.lines().last(), c.line);
    }
}

TEST(LinkMessages, ReadAndWriteRegions) {
    Link link;
    link.radio->write_flash(0x094000, pattern(4096, 8));
    link.open();
    std::vector<std::pair<int, int>> progress;
    DiagCapture diag;
    const auto presets = link.uart.read_messages(QStringLiteral("presets"), [&](int a, int b) {
        progress.push_back({a, b});
    });
    ASSERT_TRUE(presets);
    EXPECT_EQ(*presets, pattern(4096, 8));
    EXPECT_EQ(progress.size(), 5u);
    EXPECT_EQ(progress.back(), std::make_pair(4, 4));
    EXPECT_EQ(diag.lines(), QStringList{"Reading presets messages from 0x094000..."});
    EXPECT_EQ(link.frames()[0], read_request(0x94000 / 1024));

    link.radio->clear_frames();
    const QByteArray text = pattern(300, 1);
    ASSERT_TRUE(link.uart.write_messages(QStringLiteral("presets"), text));
    // The whole region goes out whatever the length of the text: 300 bytes still take four frames,
    // and the 0xFF fill overwrites what the region held after them.
    ASSERT_EQ(link.frames().size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(std::uint8_t(link.frames()[i][0]), 0x97);
        EXPECT_EQ(std::uint8_t(link.frames()[i][2]), i);
    }
    QByteArray expected = text;
    expected.append(4096 - 300, char(0xFF));
    EXPECT_EQ(link.radio->flash().mid(0x094000, 4096), expected);
    EXPECT_EQ(diag.lines().mid(1),
              (QStringList{"Writing 300 bytes to presets at 0x094000...", "\npresets write complete!"}));
}

// The blocks share one link, so faults and the frame count carry over from one to the next and
// their order matters.
TEST(LinkMessages, FailuresReturnNothingOrFalseWithTheirLine) {
    Link link;
    link.open();
    {
        DiagCapture diag;
        EXPECT_FALSE(link.uart.read_messages(QStringLiteral("spam")));
        EXPECT_FALSE(link.uart.write_messages(QStringLiteral("spam"), {}));
        EXPECT_FALSE(link.uart.write_messages(QStringLiteral("presets"), QByteArray(4097, 'x')));
        EXPECT_EQ(diag.lines(), (QStringList{"Unknown message region: spam", "Unknown message region: spam",
                                             "Data too large for region presets: 4097 > 4096"}));
    }
    {
        // The third read is 2 * 1024 = 0x800 bytes into the region, hence 0x0A5800 for an inbox
        // that starts at 0x0A5000.
        link.radio->faults().refuse_frame = link.radio->frame_count() + 3;
        DiagCapture diag;
        EXPECT_FALSE(link.uart.read_messages(QStringLiteral("inbox")));
        EXPECT_EQ(diag.lines().last(), "\nFailed to read message block at 0x0A5800");
    }
    {
        link.radio->faults().refuse_frame = link.radio->frame_count() + 2;
        DiagCapture diag;
        // Empty text is enough here, since the region is sent in full and so reaches block 1.
        EXPECT_FALSE(link.uart.write_messages(QStringLiteral("presets"), {}));
        EXPECT_EQ(diag.lines().last(), "\nUnexpected write response: 0x15 at block 1");
    }
    {
        link.radio->faults().refuse_frame = 0;
        link.radio->faults().silent = true;
        DiagCapture diag;
        EXPECT_FALSE(link.uart.write_messages(QStringLiteral("presets"), {}));
        EXPECT_EQ(diag.lines().last(), "\nTimeout waiting for write ACK at block 0");
    }
    {
        link.last_port->fail_write = true;
        DiagCapture diag;
        EXPECT_FALSE(link.uart.write_messages(QStringLiteral("presets"), {}));
        EXPECT_EQ(diag.lines().last(), "\nError writing message block 0: write failed");
    }
}

namespace {

// A port to the virtual radio that alters each whole read answer on its way in,
// then seals it again with a valid checksum.
class AlteringPort : public SimPort {
public:
    AlteringPort(std::shared_ptr<VirtualRadio> radio, std::function<void(QByteArray&)> alter)
        : SimPort(std::move(radio)), _alter(std::move(alter)) {}
    QByteArray read(qsizetype n) override {
        QByteArray got = SimPort::read(n);
        // Refusals, which start with 0xFF, and reads shorter than a full frame pass through
        // unchanged. This relies on the link asking for the whole answer in one read, so a frame
        // isn't handed over in pieces.
        if (got.size() == FRAME_SIZE && std::uint8_t(got[0]) == CMD_READ_SPI) {
            _alter(got);
            // Without a new checksum the read would fail as damaged, and the test would not reach
            // the handling of the changed bytes.
            seal_frame(got);
        }
        return got;
    }

private:
    std::function<void(QByteArray&)> _alter;
};

// The factory builds a new AlteringPort on the same radio at each open(). It captures this, so the
// object must not be copied or moved, and radio is declared before uart so that it is created
// first and destroyed after it.
struct AlteredLink {
    std::shared_ptr<VirtualRadio> radio = std::make_shared<VirtualRadio>();
    KV8MUART uart;
    explicit AlteredLink(std::function<void(QByteArray&)> alter)
        : uart([this, alter] { return std::make_unique<AlteringPort>(radio, alter); }) {
        uart.open(QStringLiteral("sim"));
    }
};

}  // namespace

// Byte 0 of a read answer is a refusal only when it is 0xFF, and bytes 1 and 2
// need not be the block number: radios that answer so read like this one.
TEST(LinkRead, AnswersAreReadAsTheProtocolAllows) {
    struct Case {
        const char* name;
        std::function<void(QByteArray&)> alter;
    };
    const Case cases[] = {
        {"status 0x00", [](QByteArray& a) { a[0] = char(0x00); }},
        {"status 0xFE", [](QByteArray& a) { a[0] = char(0xFE); }},
        {"no block number", [](QByteArray& a) { a[1] = a[2] = char(0x00); }},
        {"some other number",
         [](QByteArray& a) {
             a[1] = char(0x12);
             a[2] = char(0x34);
         }},
        // Matches block 16 once, and no block after it.
        {"always the number 16",
         [](QByteArray& a) {
             a[1] = char(0x00);
             a[2] = char(0x10);
         }},
        // Matches block 0x0101 once, and no block after it.
        {"the number low byte first", [](QByteArray& a) { std::swap(a[1], a[2]); }},
        {"another command byte", [](QByteArray& a) { a[0] = char(CMD_ADDRESSBOOK); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new link per case, so what one radio showed about its block numbers doesn't reach the
        // next.
        AlteredLink link(c.alter);
        DiagCapture diag;
        EXPECT_FALSE(link.uart.is_bootloader_mode());
        // The order matters. 16 and 0x101 are the blocks that two of the altered answers match by
        // chance, and each is followed by a block that doesn't match, so those radios never give
        // two matches in a row.
        for (int block : {0, 16, 0x101, 11, 4095})
            EXPECT_EQ(link.uart.command_read_spi(block), link.radio->flash().mid(block * 1024, 1024)) << block;
        EXPECT_EQ(link.uart.read_spi_region(0x3FE, 4), link.radio->flash().mid(0x3FE, 4));
        EXPECT_TRUE(diag.lines().isEmpty()) << diag.lines().join(u'|').toStdString();
    }
}

// Once a radio has answered two reads in a row of different blocks other than 0
// with their numbers, an answer about another block is a failed read for as long as
// the port stays open; block 0 shows nothing (a radio that sends 0x0000 matches
// it), nor does one match (a radio that always sends the same number matches once).
TEST(LinkRead, AnswerForAnotherBlockFailsOnceTheRadioHasShownItEchoes) {
    int shift_block = -1;  // the request whose answer is shifted to the next block
    // Takes the block number from the answer itself and, when it is the chosen one, raises the low
    // byte by one: 16 becomes 0x0011. shift_block is captured by reference, so the test can move
    // the fault between reads; -1 matches no block.
    AlteredLink link([&](QByteArray& a) {
        const int block = (std::uint8_t(a[1]) << 8) | std::uint8_t(a[2]);
        if (block == shift_block) a[2] = char(block + 1);
    });
    DiagCapture diag;
    // Only block 0 read so far: nothing is known of bytes 1 and 2.
    EXPECT_TRUE(link.uart.command_read_spi(0));
    shift_block = 16;
    EXPECT_TRUE(link.uart.command_read_spi(16));
    // Block 5 carries its number, then 16 does not: nothing is known yet.
    shift_block = -1;
    EXPECT_TRUE(link.uart.command_read_spi(5));
    shift_block = 16;
    // This mismatch breaks the row, so the 5 below has to start a new one.
    EXPECT_TRUE(link.uart.command_read_spi(16));
    // Block 5 and block 6 carry their numbers: from now on the number must match.
    shift_block = -1;
    EXPECT_TRUE(link.uart.command_read_spi(5));
    EXPECT_TRUE(link.uart.command_read_spi(6));
    shift_block = 16;
    EXPECT_FALSE(link.uart.command_read_spi(16));
    EXPECT_EQ(diag.lines(), QStringList{"Wrong answer reading SPI block at 0x0010: command 0x52, block 0x0011"});
    EXPECT_EQ(link.uart.last_read_problem(), "the answer was about block 0x0011");
    shift_block = 0;
    EXPECT_FALSE(link.uart.command_read_spi(0));  // block 0 too, once it is known
    // A dump fails rather than keep another block's contents.
    shift_block = 16;
    QTemporaryDir dir;
    EXPECT_FALSE(link.uart.read_spi_dump(dir.filePath("backup.bin")));
    EXPECT_TRUE(diag.contains("\nFailed to read SPI flash at 0x0010"));
    // A new opening may lead to another radio: it has to show it again.
    link.uart.close();
    link.uart.open(QStringLiteral("sim"));
    // The answer is still shifted, so this read passes because the reopening dropped what was
    // learned.
    EXPECT_TRUE(link.uart.command_read_spi(16));
    EXPECT_EQ(link.uart.last_read_problem(), "");

    // The simulator's own misplaced answer: read 4 carries the next block.
    Link sim;
    // Reads count from 1: block 0 shows nothing, 8 and 9 match in a row, and the fourth, for block
    // 10, carries 11.
    sim.radio->faults().misplaced_read = 4;
    sim.open();
    EXPECT_TRUE(sim.uart.command_read_spi(0));
    EXPECT_TRUE(sim.uart.command_read_spi(8));
    EXPECT_TRUE(sim.uart.command_read_spi(9));
    DiagCapture misplaced;
    EXPECT_FALSE(sim.uart.command_read_spi(10));
    EXPECT_EQ(misplaced.lines(), QStringList{"Wrong answer reading SPI block at 0x000A: command 0x52, block 0x000B"});
}

TEST(LinkBootloaderTest, AnswersThatAreNotUnderstoodAreNotTakenForTheBootloader) {
    Link damaged;
    // A damaged answer is neither silence nor a refusal, so it gets an error text of its own and
    // no verdict on the mode.
    damaged.radio->faults().corrupt_read = 1;
    damaged.open();
    try {
        damaged.uart.is_bootloader_mode();
        ADD_FAILURE() << "a damaged answer passed";
    } catch (const LinkError& e) {
        EXPECT_TRUE(e.message().startsWith("The radio's answers were not understood")) << e.message().toStdString();
    }
}
