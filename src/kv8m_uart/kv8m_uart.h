#pragma once
// The serial link to the radio: normal-mode frames (connect test, close,
// 1 KiB block reads, region writes, address book and message frames) and the
// bootloader frames of a firmware update. Everything blocks on the calling
// thread; one object belongs to the one worker thread that created it.
#include "kv8m_codeplug/errors.h"
#include "kv8m_codeplug/flash_map.h"
#include "kv8m_uart/frames.h"
#include "kv8m_uart/serial_port.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace kv8m {

// An I/O failure of the link that is not a port failure ("Failed to open port",
// a bootloader step that ran out of attempts).
class LinkError : public Error {
public:
    using Error::Error;
};

// A caller handed the link a value it cannot use (a firmware chunk of the wrong size).
class LinkValueError : public Error {
public:
    using Error::Error;
};

inline constexpr int DEFAULT_BAUDRATE = 115200;
inline constexpr int HIGH_SPEED_BAUDRATE = 256000;

// Bootloader retry policy.
inline constexpr int PROBE_MAX_ATTEMPTS = 50;
inline constexpr int HANDSHAKE_MAX_RETRIES = 10;
inline constexpr int HANDSHAKE_STEPS = 3;
inline constexpr int ERASE_TRIGGER_MAX_RETRIES = 10;
inline constexpr int WRITE_MAX_RETRIES = 100;
inline constexpr double RETRY_DELAY = 0.05;  // seconds between a frame and reading its answer

// What to check when the radio answered nothing at all. A radio started holding PTT
// runs its bootloader, which need not answer a normal-mode request either.
QString no_answer_advice();

class KV8MUART {
public:
    using PortFactory = std::function<std::unique_ptr<SerialPort>()>;
    using ProgressCallback = std::function<void(int current, int total)>;
    using DelayFunction = std::function<void(double seconds)>;
    using BlockCallback = std::function<void(qint64 bytes)>;

    struct FallbackResult {
        bool success = false;
        int baudrate = 0;
        QString message;
    };
    // Why the last command_write_addressbook failed, for the caller's own words.
    struct AddressBookFailure {
        enum Kind { NONE, WRITE_ERROR, READ_ERROR, TIMEOUT, CAPACITY_MISMATCH, CAPACITY_FULL, REFUSED };
        Kind kind = NONE;
        int frame = 0;   // the frame that failed, from 0
        int frames = 0;  // frames in the upload
        std::uint8_t answer = 0;
        QString error;
    };
    using StepCallback = std::function<void(const QString& text)>;
    // Why the last command_write_spi (and so write_spi_region) stopped, and where.
    struct WriteFailure {
        enum Kind { NONE, TIMEOUT, REFUSED, PORT_ERROR };
        Kind kind = NONE;
        int frame = 0;  // the frame that failed, from 0 (as many were acknowledged before it)
        std::uint8_t answer = 0;
        QString error;
    };
    // Hears each probe attempt as it starts (attempt from 1).
    using AttemptCallback = std::function<void(int attempt, int max_attempts)>;

    // The real serial port (QSerialPort), created on the thread that calls `open`.
    KV8MUART();
    // Any port, e.g. the virtual radio in tests; the factory runs on each `open`.
    explicit KV8MUART(PortFactory factory);
    ~KV8MUART();
    KV8MUART(const KV8MUART&) = delete;
    KV8MUART& operator=(const KV8MUART&) = delete;

    double read_timeout = 10.0;  // seconds
    double write_timeout = 2.0;  // seconds
    int actual_baudrate = 0;

    // The open port, or null.
    SerialPort* port() const { return _port.get(); }
    // Replaces the pause of the bootloader attempts (tests skip it).
    void set_delay_function(DelayFunction delay) { _delay = std::move(delay); }
    // Hears the data bytes of each block the radio answered: a block read
    // (command_read_spi) or a region frame written and acknowledged (command_write_spi).
    void set_block_callback(BlockCallback callback) { _on_block = std::move(callback); }

    void open(const QString& port_name, int baudrate = DEFAULT_BAUDRATE);
    // `on_step` hears each fallback step as it is taken ("No answer at 256000
    // baud, trying 115200").
    FallbackResult open_with_fallback(const QString& port_name, int baudrate = DEFAULT_BAUDRATE,
                                      const StepCallback& on_step = {});
    void close();

    bool command_notify();
    // Whether the last connect test got any answer at all (accepted or refused).
    bool notify_answered() const { return _notify_answered; }
    bool command_close();
    std::optional<QByteArray> command_read_spi(int offset);
    // Why the last command_read_spi gave nothing ("the radio refused it"), or an
    // empty text when it gave a block.
    const QString& last_read_problem() const { return _read_problem; }
    bool command_write_spi(const QByteArray& data, std::uint8_t region, qsizetype start, qsizetype size);
    // True when block 0 is refused (the bootloader answers the request, but with no
    // data). Throws LinkError when no byte at all came back (the radio is off, or not
    // on this port), and when an answer came but was not understood (damaged, cut
    // short, or about another block on a radio that echoes block numbers).
    bool is_bootloader_mode();
    bool read_spi_dump(const QString& output_file, const ProgressCallback& progress_callback = {});
    std::optional<QByteArray> read_spi_region(qint64 address, qint64 size);
    bool write_spi_region(const QByteArray& data, const QString& region_name);
    const WriteFailure& last_write_failure() const { return _write_failure; }
    bool command_write_addressbook(const QByteArray& data, const ProgressCallback& progress_callback = {});
    const AddressBookFailure& last_addressbook_failure() const { return _addressbook_failure; }
    std::optional<QByteArray> read_messages(const QString& region_name, const ProgressCallback& progress_callback = {});
    bool write_messages(const QString& region_name, const QByteArray& data,
                        const ProgressCallback& progress_callback = {});

    // Bootloader: each returns true or throws LinkError / LinkValueError. A port
    // that is gone (PortGoneError) is not tried again: the error propagates.
    bool probe_bootloader(int max_attempts = PROBE_MAX_ATTEMPTS, const AttemptCallback& on_attempt = {});
    bool command_handshake(int max_retries = HANDSHAKE_MAX_RETRIES);
    bool command_trigger_erase(int max_retries = ERASE_TRIGGER_MAX_RETRIES);
    bool command_write_firmware(int offset, const QByteArray& data, int max_retries = WRITE_MAX_RETRIES);

private:
    // How the last block read ended: a refusal (as from a bootloader) differs from
    // an answer that arrived but was damaged or about something else, and both from
    // no byte at all (a radio that is off or not connected).
    enum class ReadOutcome { OK, NO_DATA, NOT_UNDERSTOOD, NO_ANSWER };

    SerialPort& _open_port();
    void _send(const QByteArray& frame);
    bool _attempt(const QByteArray& frame, std::uint8_t expected);

    PortFactory _factory;
    std::unique_ptr<SerialPort> _port;
    DelayFunction _delay;
    BlockCallback _on_block;
    AddressBookFailure _addressbook_failure;
    WriteFailure _write_failure;
    bool _notify_answered = false;  // the last connect test got an answer (refused or not)
    ReadOutcome _last_read = ReadOutcome::OK;
    // The radio has answered two reads in a row of different blocks other than 0
    // with their numbers in bytes 1 and 2 since the port was opened.
    bool _echoes_block_numbers = false;
    // Until then: the block of the last data answer (not of block 0) when it carried
    // its own number, else -1.
    int _echoed_block = -1;
    QString _read_problem;
};

// Firmware files: a raw image of at most FIRMWARE_SIZE bytes.
struct FirmwareValidation {
    bool valid = false;
    std::optional<QString> message;
    qint64 file_size = 0;
};

FirmwareValidation validate_firmware_file(const QString& path);
// The image padded with 0x00 to FIRMWARE_SIZE; throws LinkValueError when invalid.
QByteArray prepare_firmware_data(const QString& path);

// The bootloader's 1,028-byte write frame for the chunk at `offset` bytes.
QByteArray firmware_frame(int offset, const QByteArray& chunk);

// The message text of any exception the link may meet.
QString error_text(const std::exception& e);

}  // namespace kv8m
