// The host side of the serial protocol: a radio that answers with the fuzzer's
// bytes. The input is a program: each step takes one byte choosing a link
// operation (and its arguments), and every read of the link takes the next
// bytes of the same input as the radio's answer. Nothing a radio says may crash
// the link or make it hang; failures are false or empty results and errors.
#include "fuzz_common.h"

#include "kv8m_uart/kv8m_uart.h"

#include <QStringList>
#include <memory>

using namespace kv8m;

namespace {

// A port whose incoming bytes are the rest of the fuzzer's input.
class ScriptedPort : public SerialPort {
public:
    explicit ScriptedPort(fuzz::Bytes& in) : _in(in) {}
    void open(const QString&, int, int, int) override { _open = true; }
    void close() override { _open = false; }
    bool is_open() const override { return _open; }
    void write(const QByteArray&) override {}
    void flush() override {}
    QByteArray read(qsizetype n) override {
        // The length of each delivery is also the radio's choice.
        const size_t chunk = std::min<size_t>(size_t(std::max<qsizetype>(n, 0)), _in.u8() % 2 ? 1 : size_t(n));
        return _in.take(chunk);
    }
    qsizetype bytes_waiting() override { return qsizetype(std::min<size_t>(_in.left(), 1)); }
    void reset_input_buffer() override {}

private:
    fuzz::Bytes& _in;
    bool _open = false;
};

const QStringList REGIONS_OF_MESSAGES = {"presets", "drafts", "inbox", "outbox"};
const QStringList SPI_REGION_NAMES = {"dtmf_names", "default_sms", "main_settings", "fm_settings"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    fuzz::quiet();
    fuzz::Bytes in(data, size);
    KV8MUART link([&in] { return std::make_unique<ScriptedPort>(in); });
    link.set_delay_function([](double) {});
    link.open(QStringLiteral("fuzz"));
    for (int step = 0; step < 8 && !in.empty(); ++step) {
        try {
            switch (in.u8() % 12) {
                case 0: link.command_notify(); break;
                case 1: link.command_read_spi(in.u16() % 4096); break;
                case 2: link.is_bootloader_mode(); break;
                case 3: {
                    const qint64 address = qint64(in.u16()) * 64;
                    link.read_spi_region(address, in.u8() * 16 + 1);
                    break;
                }
                case 4: link.read_messages(REGIONS_OF_MESSAGES[in.u8() % 4]); break;
                case 5: link.write_spi_region(QByteArray(in.u8() * 8, 'x'), SPI_REGION_NAMES[in.u8() % 4]); break;
                case 6: link.command_write_addressbook(QByteArray(in.u8() * 16, 'a')); break;
                case 7: link.write_messages(QStringLiteral("presets"), QByteArray(in.u8() * 16, 'm')); break;
                case 8: link.probe_bootloader(in.u8() % 4 + 1); break;
                case 9: link.command_handshake(in.u8() % 4 + 1); break;
                case 10:
                    link.command_write_firmware(in.u16() * 1024, QByteArray(FIRMWARE_CHUNK_SIZE, 'f'), in.u8() % 4 + 1);
                    break;
                case 11: link.command_close(); break;
            }
        } catch (const Error&) {
            // refusals of the link (LinkError) and of a value: reported, not a crash
        } catch (const SerialPortError&) {
        }
    }
    link.close();
    return 0;
}
