// The real QSerialPort implementation over pseudo-terminals: against the
// kv8m-radio-sim executable, and against a bare pty where the test controls
// exactly when bytes arrive.
#include "kv8m_codeplug/diag.h"
#include "kv8m_uart/kv8m_uart.h"
#include "kv8m_uart/qserial_port.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <pty.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace kv8m;

namespace {

// Starts the simulator and learns its terminal from the first line it prints.
class SimProcess {
public:
    // If the program can't start within 5 s, path stays empty; a test sees that as a failed
    // assertion or a failed open. Separate channels keep anything written to stderr out of
    // readLine(), so the first line read is the terminal's path.
    explicit SimProcess(const QStringList& args = {}) {
        _proc.setProgram(QStringLiteral(KV8M_SIM_PATH));
        _proc.setArguments(args);
        _proc.setProcessChannelMode(QProcess::SeparateChannels);
        _proc.start();
        if (!_proc.waitForStarted(5000)) return;
        // canReadLine() is asked first because the line may already be buffered, and
        // waitForReadyRead() would then wait for more. A partial line goes round again; a timeout
        // or the end of the process leaves the loop.
        while (!_proc.canReadLine() && _proc.waitForReadyRead(5000)) {
        }
        path = QString::fromUtf8(_proc.readLine()).trimmed();
    }
    ~SimProcess() { stop(); }
    // May be called more than once: a test stops the process to check its exit code, and the
    // destructor then finds it not running and does nothing more.
    int stop() {
        if (_proc.state() == QProcess::NotRunning) return _proc.exitCode();
        _proc.terminate();
        _proc.waitForFinished(5000);
        return _proc.exitCode();
    }
    QProcess::ExitStatus exit_status() const { return _proc.exitStatus(); }
    // The state is checked first because waitForFinished() returns false for a process that has
    // already ended.
    bool finished(int ms) { return _proc.state() == QProcess::NotRunning || _proc.waitForFinished(ms); }

    QString path;

private:
    QProcess _proc;
};

}  // namespace

TEST(RealPort, TransferOverThePseudoTerminal) {
    SimProcess sim;
    ASSERT_TRUE(sim.path.startsWith("/dev/pts/")) << sim.path.toStdString();
    KV8MUART uart;
    uart.open(sim.path);  // not in the port list; opened by its path
    EXPECT_EQ(uart.actual_baudrate, 115200);
    EXPECT_FALSE(uart.is_bootloader_mode());
    EXPECT_TRUE(uart.command_notify());
    QByteArray data(3000, '\0');
    // The period of 251 does not divide the 1024-byte block size, so blocks start differently:
    // byte 1024 holds 20 and byte 2048 holds 40. Swapped or repeated blocks would show in the
    // comparison.
    for (int i = 0; i < data.size(); ++i) data[i] = char(i % 251);
    ASSERT_TRUE(uart.write_spi_region(data, QStringLiteral("groups")));
    // The write names the region and the read gives an address, so this also checks that "groups"
    // begins at 0x07C000. 3000 bytes take two full blocks and 952 bytes of a third.
    const auto back = uart.read_spi_region(0x07C000, 3000);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, data);
    EXPECT_TRUE(uart.command_close());
    uart.close();
    // Exit code 0 together with NormalExit means the simulator handles the terminate signal
    // itself; being killed by it would count as a crash exit.
    EXPECT_EQ(sim.stop(), 0);
    EXPECT_EQ(sim.exit_status(), QProcess::NormalExit);
}

TEST(RealPort, SilentRadioTimesOut) {
    SimProcess sim({QStringLiteral("--silent")});
    KV8MUART uart;
    uart.read_timeout = 0.3;
    uart.open(sim.path);
    // Capturing starts after the open, and the whole list is compared below, so one message more,
    // fewer or in another order fails the test.
    DiagCapture diag;
    EXPECT_FALSE(uart.command_notify());
    // Not a bootloader: that answers the read request.
    EXPECT_THROW(uart.is_bootloader_mode(), LinkError);
    EXPECT_EQ(diag.lines(),
              (QStringList{"Timeout waiting for notify response", "Timeout reading SPI block at offset 0x0000"}));
    uart.close();

    // The third outcome of is_bootloader_mode(): a normal radio gives false, silence throws, and a
    // bootloader's answer gives true.
    SimProcess boot({QStringLiteral("--bootloader")});
    KV8MUART booted;
    booted.read_timeout = 0.3;
    booted.open(boot.path);
    EXPECT_TRUE(booted.is_bootloader_mode());
}

TEST(RealPort, HighSpeedOnlyWhenTheRadioWasStartedForIt) {
    {
        SimProcess sim;
        KV8MUART uart;
        uart.read_timeout = 0.3;
        DiagCapture diag;
        // This simulator does not answer at 256000, so the call has to come down to 115200 and
        // report the rate it ended on, not the one asked for.
        const auto r = uart.open_with_fallback(sim.path, 256000);
        EXPECT_TRUE(r.success);
        EXPECT_EQ(r.baudrate, 115200);
        EXPECT_EQ(uart.actual_baudrate, 115200);
    }
    {
        SimProcess sim({QStringLiteral("--high-speed")});
        KV8MUART uart;
        uart.read_timeout = 0.3;
        const auto r = uart.open_with_fallback(sim.path, 256000);
        EXPECT_TRUE(r.success);
        EXPECT_EQ(r.baudrate, 256000);
        // 5000 bytes need five 1024-byte frames, so the high rate is tested by a longer transfer
        // and not just by the opening exchange.
        EXPECT_TRUE(uart.command_write_addressbook(QByteArray(5000, 'a')));
    }
}

TEST(RealPort, VanishedDeviceIsAPortError) {
    // The two frames are used up by the notify and the first block read, so the next read meets a
    // vanished terminal. That must throw a port error, unlike silence, which command_notify()
    // reports as false.
    SimProcess sim({QStringLiteral("--drop-after"), QStringLiteral("2")});
    KV8MUART uart;
    uart.read_timeout = 2.0;
    uart.open(sim.path);
    EXPECT_TRUE(uart.command_notify());
    EXPECT_TRUE(uart.command_read_spi(0));
    EXPECT_THROW(uart.command_read_spi(1), SerialPortError);
    EXPECT_TRUE(sim.finished(5000));
}

TEST(RealPort, BootloaderUpdateStartsOverThePty) {
    SimProcess sim({QStringLiteral("--bootloader"), QStringLiteral("--flaky-handshake")});
    KV8MUART uart;
    uart.read_timeout = 0.3;
    // Replaces the waits with nothing, so retries against the flaky handshake cost no waiting time
    // here.
    uart.set_delay_function([](double) {});
    uart.open(sim.path);
    // The order matters: the bootloader refuses an erase before the handshake and a firmware chunk
    // before the erase.
    EXPECT_TRUE(uart.probe_bootloader());
    EXPECT_TRUE(uart.command_handshake());
    EXPECT_TRUE(uart.command_trigger_erase());
    EXPECT_TRUE(uart.command_write_firmware(0, QByteArray(1024, 'z')));
}

// A bare pty: the test decides when bytes arrive.
class BarePty : public ::testing::Test {
protected:
    // The test keeps the master as the radio's end, while the port under test opens the slave by
    // name. The fixture's own slave descriptor stays open too, so closing the port does not hang
    // up the terminal.
    void SetUp() override {
        char name[256] = {};
        ASSERT_EQ(::openpty(&_master, &_slave, name, nullptr, nullptr), 0);
        // Raw mode is needed because a terminal by default holds input until a newline and echoes
        // it: "abc" would never reach the reader.
        termios t{};
        ::tcgetattr(_slave, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(_slave, TCSANOW, &t);
        _path = QString::fromLatin1(name);
    }
    void TearDown() override {
        ::close(_master);
        ::close(_slave);
    }
    // The length comes from strlen, so a zero byte can't be sent this way.
    void send(const char* bytes) { ASSERT_EQ(::write(_master, bytes, strlen(bytes)), ssize_t(strlen(bytes))); }

    // TearDown runs even when SetUp fails; close(-1) then just returns an error.
    int _master = -1;
    int _slave = -1;
    QString _path;
};

TEST_F(BarePty, ReadWaitsForAllBytesAcrossChunks) {
    QtSerialPort port;
    port.open(_path, 115200, 5000, 2000);
    send("abc");
    // Already buffered bytes are taken without waiting.
    EXPECT_EQ(port.read(2), "ab");
    EXPECT_EQ(port.bytes_waiting(), 1);
    // The rest arrives in two pieces; one read call collects both.
    std::thread writer([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        send("defg");
    });
    // The "c" left from the first read is joined by four bytes sent 100 ms later, well inside the
    // 5000 ms read timeout.
    EXPECT_EQ(port.read(5), "cdefg");
    // The thread uses the fixture's descriptor, so it must end before TearDown closes it;
    // destroying an unjoined std::thread would also end the program.
    writer.join();
}

TEST_F(BarePty, ReadReturnsWhatArrivedWhenTheTimeOutPasses) {
    QtSerialPort port;
    port.open(_path, 115200, 200, 2000);
    send("xy");
    // A timeout is not an error: the read gives back the 2 of 10 bytes that came, or an empty
    // array if none did.
    EXPECT_EQ(port.read(10), "xy");
    EXPECT_EQ(port.read(1), "");
    // Nothing has read these bytes yet, so the reset has to drop what still waits in the terminal.
    send("zz");
    port.reset_input_buffer();
    EXPECT_EQ(port.read(1), "");
    port.write("hello");
    char buf[8] = {};
    EXPECT_EQ(::read(_master, buf, sizeof buf), 5);
    port.close();
    // A closed port throws, so it can't be mistaken for a timeout's empty result.
    EXPECT_THROW(port.read(1), SerialPortError);
}

TEST(RealPortOpen, MissingDeviceIsAPortError) {
    KV8MUART uart;
    EXPECT_THROW(uart.open(QStringLiteral("/dev/pts/no-such-terminal")), SerialPortError);
    // The same failure comes back as a result here instead of an exception, with the reason in its
    // message.
    const auto r = uart.open_with_fallback(QStringLiteral("/dev/pts/no-such-terminal"));
    EXPECT_FALSE(r.success);
    EXPECT_TRUE(r.message.startsWith("Error opening port: could not open port /dev/pts/no-such-terminal"))
        << r.message.toStdString();
}

TEST_F(BarePty, WriteTimesOutWhenNobodyTakesTheBytes) {
    QtSerialPort port;
    port.open(_path, 115200, 200, 200);
    // Nobody reads the other end: the terminal fills up and the write cannot finish.
    try {
        // 4 << 20 is 4,194,304 bytes, far more than a pseudo-terminal buffers.
        port.write(QByteArray(4 << 20, 'w'));
        FAIL() << "the write did not time out";
    } catch (const SerialPortError& e) {
        EXPECT_EQ(e.message(), "Write timeout");
    }
}

// A port held by another program says so; one the user may not use says how to
// fix that (the tests run as any user, so the permission case is checked by its rule).
TEST_F(BarePty, PortInUseOrNotPermittedSaysWhatToDo) {
    // The fixture already has this terminal open, yet the first open succeeds: it is the holder's
    // claim that blocks the second port, and closing the holder lifts it.
    QtSerialPort holder;
    holder.open(_path, 115200, 200, 200);
    QtSerialPort second;
    try {
        second.open(_path, 115200, 200, 200);
        FAIL() << "a port in use was opened twice";
    } catch (const SerialPortError& e) {
        EXPECT_EQ(e.message(), "could not open port " + _path +
                                   ": it is in use by another program. Close that program and try again.");
    }
    holder.close();
    EXPECT_NO_THROW(second.open(_path, 115200, 200, 200));

    // With the first flag set, the second tells the two refusals apart: false means not permitted,
    // true means in use.
    EXPECT_EQ(port_open_problem(true, false), PortOpenProblem::NOT_PERMITTED);
    EXPECT_EQ(port_open_problem(true, true), PortOpenProblem::IN_USE);
    EXPECT_EQ(port_open_problem(false, false), PortOpenProblem::OTHER);
    // For a known problem the advice replaces the system's text; for OTHER that text is passed on
    // unchanged.
    EXPECT_EQ(port_open_failure_text("/dev/ttyUSB0", "Permission denied", PortOpenProblem::NOT_PERMITTED),
              "could not open port /dev/ttyUSB0: permission denied. On Linux, add your user to the dialout group "
              "(sudo usermod -aG dialout $USER), then log out and log in again.");
    EXPECT_EQ(port_open_failure_text("COM7", "No such file or directory", PortOpenProblem::OTHER),
              "could not open port COM7: No such file or directory");
}
