// Bootloader frames, their retries, and the firmware file checks.
#include "link_fixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kv8m;
using namespace kv8m::test;

namespace {

// A link whose radio is in bootloader mode from the start. The delay function is swapped for one
// that stores the requested seconds and returns at once, so retry pauses cost no time and can be
// counted. The lambda holds this, so an object must stay where it was built.
struct Bootloader : Link {
    std::vector<double> delays;
    Bootloader() {
        radio->set_mode(VirtualRadio::Mode::Bootloader);
        uart.set_delay_function([this](double s) { delays.push_back(s); });
    }
};

// Gives the exception type and message as one string, so a test can check both in a single
// comparison. Exceptions of other types pass through to the caller.
QString error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const LinkError& e) {
        return QStringLiteral("LinkError: ") + e.message();
    } catch (const LinkValueError& e) {
        return QStringLiteral("LinkValueError: ") + e.message();
    }
    return QStringLiteral("no error");
}

// The QFile destructor flushes and closes the file on return, so the contents are on disk when the
// caller opens the path.
QString write_file(const QTemporaryDir& dir, const QString& name, const QByteArray& data) {
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(data);
    return path;
}

}  // namespace

TEST(Bootloader, FullUpdateWithAFlakyHandshake) {
    QTemporaryDir dir;
    QByteArray raw(100, '\0');
    // Values 1 to 100 hold no zero byte, so the zeros expected in chunk 2 below come from the
    // padding.
    for (int i = 0; i < 100; ++i) raw[i] = char(i + 1);
    const QByteArray image = prepare_firmware_data(write_file(dir, "fw.bin", raw));
    ASSERT_EQ(image.size(), FIRMWARE_SIZE);

    Bootloader b;
    b.radio->faults().flaky_handshake = true;
    b.open();
    EXPECT_TRUE(b.uart.probe_bootloader());
    EXPECT_TRUE(b.uart.command_handshake());
    EXPECT_TRUE(b.uart.command_trigger_erase());
    for (int off = 0; off < FIRMWARE_SIZE; off += FIRMWARE_CHUNK_SIZE)
        ASSERT_TRUE(b.uart.command_write_firmware(off, image.mid(off, FIRMWARE_CHUNK_SIZE)));

    EXPECT_EQ(b.radio->firmware(), image);
    EXPECT_EQ(b.radio->firmware_chunks_written(), 246);
    const QList<QByteArray>& f = b.frames();
    // probe, 3 x (silent + answered) handshakes, erase, 246 chunks
    ASSERT_EQ(f.size(), 1 + 6 + 1 + 246);
    EXPECT_EQ(f[0], hex_bytes("ff"));
    // The last byte is the low byte of 0x48 plus the bytes before it: 0x48 + 0x39 + 0x33 + 0x05 +
    // 0x10 = 0xC9 here, and 0x10E for the erase below, kept as 0x0E.
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(f[i], hex_bytes("39330510c9"));
    EXPECT_EQ(f[7], hex_bytes("393305550e"));
    // Frame 8 carries chunk 0. The second byte is bits 8 to 15 of the offset, so it steps by 4 per
    // chunk and repeats after 64 chunks: chunk 63 is at 0xFC00, chunk 64 at 0x10000, chunk 245 at
    // 0x3D400.
    EXPECT_EQ(f[8].left(3), hex_bytes("570000"));
    EXPECT_EQ(f[9].left(3), hex_bytes("570400"));  // chunk 1
    EXPECT_EQ(f[8 + 63].left(3), hex_bytes("57fc00"));
    EXPECT_EQ(f[8 + 64].left(3), hex_bytes("570000"));  // chunk 64 wraps
    EXPECT_EQ(f.last().left(3), hex_bytes("57d400"));   // chunk 245
    EXPECT_EQ(f[10].mid(3, 1024), QByteArray(1024, '\0'));
    EXPECT_TRUE(checksum_valid(f[9], FW_CHECKSUM_BASE));
    // Every attempt pauses before reading its answer.
    EXPECT_EQ(b.delays.size(), size_t(f.size()));
    EXPECT_EQ(b.delays.front(), 0.05);
}

TEST(Bootloader, EachStepFailsWithItsMessage) {
    {
        Link silent;
        silent.radio->faults().silent = true;
        silent.open();
        EXPECT_EQ(error_of([&] { silent.uart.probe_bootloader(); }),
                  "LinkError: Bootloader did not respond after 50 attempts");
        EXPECT_EQ(silent.radio->frame_count(), 0);
    }
    {
        Link normal;  // a radio in normal mode ignores handshake frames
        normal.open();
        EXPECT_EQ(error_of([&] { normal.uart.command_handshake(); }), "LinkError: Handshake step 1/3 failed");
        EXPECT_EQ(normal.radio->frame_count(), 0);
    }
    {
        Bootloader b;  // no handshake yet: the erase is refused every time
        b.open();
        EXPECT_EQ(error_of([&] { b.uart.command_trigger_erase(); }),
                  "LinkError: Erase trigger failed after 10 retries");
        EXPECT_EQ(b.radio->frame_count(), 10);
        // The third argument is the number of tries, which adds three refused frames to the ten
        // from the erase.
        EXPECT_EQ(error_of([&] { b.uart.command_write_firmware(0x400, QByteArray(1024, 'x'), 3); }),
                  "LinkError: Firmware write failed at offset 0x000400 after 3 retries");
        EXPECT_EQ(error_of([&] { b.uart.command_write_firmware(0, QByteArray(1000, 'x')); }),
                  "LinkValueError: Data must be exactly 1024 bytes, got 1000");
        EXPECT_EQ(b.radio->frame_count(), 13);  // the bad length sent nothing
    }
    {
        Bootloader b;  // the handshake runs out on its second step
        // With one try per step, frame 1 passes step 1 and the refusal of frame 2 ends the
        // handshake at step 2.
        b.radio->faults().refuse_frame = 2;
        b.open();
        EXPECT_EQ(error_of([&] { b.uart.command_handshake(1); }), "LinkError: Handshake step 2/3 failed");
    }
}

TEST(Bootloader, PortErrorsOnlyCostTheAttempt) {
    Bootloader b;
    // fail_read belongs to the port, which exists once open() has returned it; the radio's own
    // faults can be set earlier.
    b.open().fail_read = true;
    EXPECT_EQ(error_of([&] { b.uart.probe_bootloader(4); }), "LinkError: Bootloader did not respond after 4 attempts");
    b.last_port->fail_read = false;
    EXPECT_TRUE(b.uart.probe_bootloader());
}

// A port whose device is gone is not tried again: each step's first attempt ends it.
TEST(Bootloader, AVanishedPortIsNotRetried) {
    Bootloader b;
    b.radio->faults().drop_after = 1;
    b.open();
    EXPECT_TRUE(b.uart.probe_bootloader());  // answered, then the device goes
    int attempts = 0;
    try {
        b.uart.command_write_firmware(0, QByteArray(1024, 'x'));
    } catch (const PortGoneError& e) {
        // The probe's own pause is taken off, leaving the pauses made by the write.
        attempts = int(b.delays.size()) - 1;
        EXPECT_EQ(e.message(), "Device disconnected");
    }
    EXPECT_EQ(attempts, 0);  // the write never got as far as waiting for an answer
    EXPECT_THROW(b.uart.probe_bootloader(), PortGoneError);
    // Still the first probe's single pause: neither the write nor the second probe reached one.
    EXPECT_EQ(b.delays.size(), 1u);
}

TEST(FirmwareFile, Validation) {
    QTemporaryDir dir;
    struct Case {
        QString name;
        qsizetype size;  // -1: no file
        bool valid;
        QString message;
    };
    const Case cases[] = {
        {"missing.bin", -1, false, "File does not exist"},
        {"empty.bin", 0, false, "File is empty"},
        {"small.bin", 100, true, {}},
        {"exact.bin", 251904, true, {}},
        {"large.bin", 251905, false, "File is too large (251905 bytes). Maximum allowed is 251904 bytes (246 KB)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString path = c.size < 0 ? dir.filePath(c.name) : write_file(dir, c.name, QByteArray(c.size, 'f'));
        const FirmwareValidation v = validate_firmware_file(path);
        EXPECT_EQ(v.valid, c.valid);
        EXPECT_EQ(v.message.value_or(QString()), c.message);
        // An oversized file still reports its real size; a missing or empty one reports 0.
        EXPECT_EQ(v.file_size, c.valid || c.size > 251904 ? c.size : 0);
        if (!c.valid) {
            // prepare_firmware_data refuses the same files and puts the validation message into
            // its exception.
            EXPECT_EQ(error_of([&] { prepare_firmware_data(path); }),
                      "LinkValueError: Invalid firmware file: " + c.message);
        }
    }
    // A path that exists but is a directory gets the same answer as a missing file.
    EXPECT_EQ(validate_firmware_file(dir.path()).message.value_or(QString()), "File does not exist");
}
