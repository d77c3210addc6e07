/*
 * Speaks the radio's serial protocol: it opens the port, reads and writes flash blocks, and drives
 * the bootloader. Nearly all traffic is one frame sent, then one answer awaited before the next
 * frame goes out. Normal-mode commands send through _send() and leave the cause of a failure in
 * members such as _last_read, _write_failure and _addressbook_failure, which each new command of
 * that kind resets. Bootloader commands go through _attempt(), which can be repeated, and throw
 * once their attempts are used up. The port has to be open before any command, and close() forgets
 * what was learned about the radio behind it.
 */
#include "kv8m_uart/kv8m_uart.h"

#include "kv8m_codeplug/diag.h"
#include "kv8m_uart/qserial_port.h"
#include "kv8m_uart/short_wakeups.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>
#include <algorithm>

namespace kv8m {
namespace {

QString hex(qint64 value, int width) { return QStringLiteral("%1").arg(value, width, 16, QChar(u'0')).toUpper(); }

// Works from the right so that the positions still to come do not shift: 1234567 becomes 1234,567
// and then 1,234,567. The loop stops before position 0, so 123 gets no leading comma, and the sign
// is put on last so that it is not counted as a digit.
QString commas(qint64 n) {
    QString digits = QString::number(n < 0 ? -n : n);
    for (int i = int(digits.size()) - 3; i > 0; i -= 3) digits.insert(i, u',');
    return n < 0 ? u'-' + digits : digits;
}

void put_u16(QByteArray& frame, int pos, int value) {
    frame[pos] = char((value >> 8) & 0xFF);
    frame[pos + 1] = char(value & 0xFF);
}

// Negative times become 0. Adding 0.5 before the cut to int rounds to the nearest millisecond:
// 0.0296 s gives 30, not 29.
int ms(double seconds) { return int(std::max(0.0, seconds) * 1000.0 + 0.5); }

}  // namespace

// The link's own exception types carry their text as a QString, so they are asked first; what() is
// the way out for any other exception and is taken as UTF-8.
QString error_text(const std::exception& e) {
    if (auto* p = dynamic_cast<const SerialPortError*>(&e)) return p->message();
    if (auto* p = dynamic_cast<const Error*>(&e)) return p->message();
    return QString::fromUtf8(e.what());
}

KV8MUART::KV8MUART() : KV8MUART(PortFactory([] { return std::unique_ptr<SerialPort>(new QtSerialPort); })) {}

// The factory runs once per open(), so a second try at another baud rate starts with a new port
// object. The delay is a replaceable function used between sending and reading in _attempt().
KV8MUART::KV8MUART(PortFactory factory)
    : _factory(std::move(factory)), _delay([](double s) { QThread::msleep(ulong(ms(s))); }) {}

// An exception that leaves a destructor ends the program, so a port that fails to close is let go
// silently here.
KV8MUART::~KV8MUART() {
    try {
        close();
    } catch (...) {
    }
}

SerialPort& KV8MUART::_open_port() {
    if (!_port || !_port->is_open()) throw SerialPortError(QStringLiteral("Port is not open"));
    return *_port;
}

// Throws when no port is open. The flush pushes the frame out before the caller starts to wait for
// its answer; otherwise part of the read timeout could pass with the frame still buffered.
void KV8MUART::_send(const QByteArray& frame) {
    SerialPort& p = _open_port();
    p.write(frame);
    p.flush();
}

void KV8MUART::open(const QString& port_name, int baudrate) {
    // A port left open would otherwise stay open behind the new one.
    close();
    std::unique_ptr<SerialPort> port = _factory();
    port->open(port_name, baudrate, ms(read_timeout), ms(write_timeout));
    if (!port->is_open()) throw LinkError(QStringLiteral("Failed to open port %1").arg(port_name));
    // Bytes already waiting belong to no frame of ours (a modem probe's leftovers,
    // an answer to a session before): taken for the first answer, they would spoil it.
    port->reset_input_buffer();
    // The port is taken over only after it has been opened and emptied. If an earlier step throws,
    // the local pointer destroys it and _port stays null, so later commands report a port that is
    // not open.
    _port = std::move(port);
    actual_baudrate = baudrate;
}

KV8MUART::FallbackResult KV8MUART::open_with_fallback(const QString& port_name, int baudrate,
                                                      const StepCallback& on_step) {
    // The result always says how it ended; link and port errors are turned into its message rather
    // than thrown. On every failure the port is closed again, so a caller finds it open only when
    // the first field is true.
    try {
        open(port_name, baudrate);
        if (command_notify()) return {true, baudrate, QStringLiteral("Connected at %1 baud").arg(baudrate)};
        close();
        // Only a rate above the default gets a second try: 256000 falls back to 115200, while a
        // failed test at 115200 is final. An exception from the first open() or from sending the
        // test goes to the outer handler and skips the fallback.
        if (baudrate > DEFAULT_BAUDRATE) {
            diag_line(QStringLiteral("Connection failed at %1 baud, trying 115200...").arg(baudrate));
            diag_line(QStringLiteral("Note: High-speed mode (256000) requires holding # during radio boot"));
            if (on_step)
                on_step(
                    _notify_answered
                        ? QStringLiteral("The radio refused the connect test at %1 baud, trying 115200").arg(baudrate)
                        : QStringLiteral("No answer at %1 baud, trying 115200").arg(baudrate));
            // A handler of its own, so that an error during the second try is reported as a
            // fallback error and not as a failure to open the port at the requested rate.
            try {
                open(port_name, DEFAULT_BAUDRATE);
                if (command_notify())
                    return {true, DEFAULT_BAUDRATE,
                            QStringLiteral("Fallback: Connected at 115200 baud (requested %1 failed)").arg(baudrate)};
                close();
                return {false, 0, QStringLiteral("Connection failed at both %1 and 115200 baud").arg(baudrate)};
            } catch (const std::exception& e) {
                close();
                return {false, 0, QStringLiteral("Fallback connection error: %1").arg(error_text(e))};
            }
        }
        return {false, 0, QStringLiteral("Connection test failed at %1 baud").arg(baudrate)};
    } catch (const std::exception& e) {
        close();
        return {false, 0, QStringLiteral("Error opening port: %1").arg(error_text(e))};
    }
}

void KV8MUART::close() {
    _echoes_block_numbers = false;  // the next port may lead to another radio
    _echoed_block = -1;
    if (!_port) return;
    // The port is moved out before it is closed, so _port is already null if closing throws, and a
    // second close() does nothing.
    std::unique_ptr<SerialPort> port = std::move(_port);
    if (port->is_open()) port->close();
}

bool KV8MUART::command_notify() {
    _notify_answered = false;
    _send(notify_frame());  // a port error here propagates
    try {
        const QByteArray answer = _open_port().read(1);
        // Any byte counts as an answer, even a wrong one. open_with_fallback() uses this to tell a
        // radio that refused the test from one that stayed silent.
        _notify_answered = !answer.isEmpty();
        if (answer.isEmpty()) {
            diag_line(QStringLiteral("Timeout waiting for notify response"));
            return false;
        }
        if (std::uint8_t(answer[0]) != ANSWER_ACK) {
            diag_line(QStringLiteral("Unexpected notify response: 0x%1").arg(hex(std::uint8_t(answer[0]), 2)));
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        diag_line(QStringLiteral("Error in command_notify: %1").arg(error_text(e)));
        return false;
    }
}

// Only sends the closing frame: no answer is awaited and the port stays open until close(). A
// failure is logged and returned as false, so it cannot hide the result of the work done before
// it.
bool KV8MUART::command_close() {
    try {
        _send(close_frame());
        return true;
    } catch (const std::exception& e) {
        diag_line(QStringLiteral("Error closing connection: %1").arg(error_text(e)));
        return false;
    }
}

// `offset` is a block number, not a byte address: block 5 begins at byte 5120. An accepted answer
// has 1028 bytes, of which the 1024 after the first three are returned and the last is the
// checksum. When nothing is returned, _last_read holds the kind of failure, which
// is_bootloader_mode() relies on, and _read_problem holds its wording. Port errors are thrown
// instead.
std::optional<QByteArray> KV8MUART::command_read_spi(int offset) {
    _last_read = ReadOutcome::OK;
    _read_problem.clear();
    _send(read_request(offset));
    SerialPort& p = _open_port();
    QByteArray answer;
    answer.reserve(FRAME_SIZE);
    while (answer.size() < FRAME_SIZE) {
        // Ask for the whole missing rest each time, not byte by byte.
        const QByteArray chunk = p.read(FRAME_SIZE - answer.size());
        // An empty chunk means the read timed out. The first byte then decides: five 0xFF bytes
        // followed by silence count as a refusal (NO_DATA), five bytes that begin with anything
        // else as NOT_UNDERSTOOD.
        if (chunk.isEmpty()) {
            diag_line(QStringLiteral("Timeout reading SPI block at offset 0x%1").arg(hex(offset, 4)));
            // Part of a data answer and then silence: the radio said something else.
            _last_read = answer.isEmpty()                          ? ReadOutcome::NO_ANSWER
                         : std::uint8_t(answer[0]) != READ_REFUSED ? ReadOutcome::NOT_UNDERSTOOD
                                                                   : ReadOutcome::NO_DATA;
            _read_problem =
                answer.isEmpty()
                    ? QStringLiteral("no answer came")
                    : QStringLiteral("the answer stopped after %1 of its %2 bytes").arg(answer.size()).arg(FRAME_SIZE);
            return std::nullopt;
        }
        answer += chunk;
    }
    // Has to come before the checksum test. A refusal made of 1028 bytes of 0xFF would fail that
    // test, because 1027 of them add up to 0xFD modulo 256, and would be reported as a damaged
    // answer.
    if (std::uint8_t(answer[0]) == READ_REFUSED) {
        _last_read = ReadOutcome::NO_DATA;
        _read_problem = QStringLiteral("the radio refused it");
        return std::nullopt;
    }
    if (!checksum_valid(answer)) {
        diag_line(QStringLiteral("Checksum error reading SPI block at 0x%1").arg(hex(offset, 4)));
        _last_read = ReadOutcome::NOT_UNDERSTOOD;
        _read_problem = QStringLiteral("the answer was damaged (wrong checksum)");
        return std::nullopt;
    }
    // Byte 0 is any value but the refusal, and bytes 1 and 2 are the radio's own
    // business. A radio that has answered two reads in a row of two different blocks
    // other than 0 with their own numbers there has shown that it echoes block
    // numbers: from then on, while the port stays open, a well-formed answer about
    // another block must not stand in for the one asked for. One match proves
    // nothing: a radio that always sends the same number (0, or any other) matches
    // the block of that number, and one that sends the bytes the other way round
    // matches blocks like 0x0101.
    const int block = (std::uint8_t(answer[1]) << 8) | std::uint8_t(answer[2]);
    // The request carries only the low 16 bits of the block number, so only those can be compared
    // with the answer.
    const int asked = offset & 0xFFFF;
    // Reads of blocks 5 and 6, each answered with its own number, set the flag at the second one.
    // Reading 5 twice does not, and a mismatch in between starts the count again. Reads of block 0
    // neither help nor reset it.
    if (!_echoes_block_numbers && asked != 0) {
        if (block != asked) {
            _echoed_block = -1;
        } else {
            if (_echoed_block >= 0 && _echoed_block != asked) _echoes_block_numbers = true;
            _echoed_block = asked;
        }
    }
    if (_echoes_block_numbers && block != asked) {
        diag_line(QStringLiteral("Wrong answer reading SPI block at 0x%1: command 0x%2, block 0x%3")
                      .arg(hex(offset, 4), hex(std::uint8_t(answer[0]), 2), hex(block, 4)));
        _last_read = ReadOutcome::NOT_UNDERSTOOD;
        _read_problem = QStringLiteral("the answer was about block 0x%1").arg(hex(block, 4));
        return std::nullopt;
    }
    // Reached only by an answer that passed every test, so failed reads add nothing to the bytes
    // reported.
    if (_on_block) _on_block(FRAME_DATA_SIZE);
    return answer.mid(FRAME_DATA_OFFSET, FRAME_DATA_SIZE);
}

// Sends `size` bytes of `data`, from `start` on, as frames numbered from 0, each acknowledged
// before the next. A size of 2500 makes frames 0, 1 and 2 with 1024, 1024 and 452 bytes. Nothing
// is sent again: the first failure ends the write, and the frames before it are already in the
// radio.
bool KV8MUART::command_write_spi(const QByteArray& data, std::uint8_t region, qsizetype start, qsizetype size) {
    // One buffer for all frames: a short last chunk keeps the tail of the frame before.
    QByteArray frame(FRAME_SIZE, '\0');
    frame[0] = char(region);
    _write_failure = {};
    for (qsizetype i = 0; i < size; i += FRAME_DATA_SIZE) {
        const int index = int(i / FRAME_DATA_SIZE);
        put_u16(frame, 1, index);
        const qsizetype n = std::min<qsizetype>(FRAME_DATA_SIZE, size - i);
        const qsizetype from = start + i;
        // `size` may reach past the end of `data`; only bytes that exist are copied. With 1500
        // bytes of data and a size of 2048, the second frame takes 476 new bytes and keeps the
        // rest from the first.
        const qsizetype avail = std::clamp<qsizetype>(data.size() - from, 0, n);
        std::copy_n(data.constData() + from, avail, frame.data() + FRAME_DATA_OFFSET);
        // The checksum covers the region, the index and the data, so it has to be stored after all
        // of them are in place.
        seal_frame(frame);
        try {
            _send(frame);  // a port error here propagates
        } catch (const SerialPortError& e) {
            // A port error while sending is thrown, but one while waiting for the answer returns
            // false. Both leave PORT_ERROR and the frame index here, so a caller that handles both
            // ways out can still tell how far the write got.
            _write_failure = {WriteFailure::PORT_ERROR, index, 0, e.message()};
            throw;
        }
        try {
            const QByteArray answer = _open_port().read(1);
            if (answer.isEmpty()) {
                diag_line(QStringLiteral("Timeout waiting for write ACK at offset %1").arg(i));
                _write_failure = {WriteFailure::TIMEOUT, index, 0, QString()};
                return false;
            }
            if (std::uint8_t(answer[0]) != ANSWER_ACK) {
                diag_line(QStringLiteral("Unexpected write response: 0x%1").arg(hex(std::uint8_t(answer[0]), 2)));
                _write_failure = {WriteFailure::REFUSED, index, std::uint8_t(answer[0]), QString()};
                return false;
            }
        } catch (const std::exception& e) {
            diag_line(QStringLiteral("Error writing SPI: %1").arg(error_text(e)));
            _write_failure = {WriteFailure::PORT_ERROR, index, 0, error_text(e)};
            return false;
        }
        // Counts `n`, not the full 1024 bytes sent, so that the reports of a complete write add up
        // to exactly `size`.
        if (_on_block) _on_block(n);
    }
    return true;
}

QString no_answer_advice() {
    return QStringLiteral("No answer from the radio: check the cable, the port and that the radio is switched on "
                          "normally (not holding PTT, which starts its bootloader).");
}

bool KV8MUART::is_bootloader_mode() {
    // Block 0 serves as the probe: a good block proves normal mode, and only a refusal goes on to
    // mean the bootloader. A port error passes through to the caller.
    if (command_read_spi(0)) return false;
    // A bootloader answers the request with refusal bytes. Silence is another
    // matter, and so is an answer that is there but wrong: taking either for the
    // bootloader would send the user off to the wrong fix.
    if (_last_read == ReadOutcome::NO_ANSWER) throw LinkError(no_answer_advice());
    if (_last_read == ReadOutcome::NOT_UNDERSTOOD)
        throw LinkError(QStringLiteral("The radio's answers were not understood (reading block 0 gave a damaged or "
                                       "wrong answer). Check the cable, the port and the baud rate."));
    // Drop what the bootloader may have sent in answer to the read request.
    SerialPort& p = _open_port();
    // At most eight bytes are dropped, so a line that keeps sending cannot hold the loop. Bytes
    // left waiting could be taken for the answer to a later command.
    for (int i = 0; i < 8; ++i) {
        if (p.bytes_waiting() <= 0) break;
        p.read(1);
    }
    return true;
}

namespace {

// Writes bytes whole to a file, or throws.
void save_whole(const QString& path, const QByteArray& bytes) {
    // QSaveFile writes to a temporary file and puts it in place at commit(), so a failure at any
    // step leaves a file already at this path as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw LinkError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}

}  // namespace

bool KV8MUART::read_spi_dump(const QString& output_file, const ProgressCallback& progress_callback) {
    diag_line(QStringLiteral("Reading SPI flash..."));
    // The file is replaced only by a complete dump: an earlier good dump at the same
    // path survives a failed one, whose blocks go to "{file}.partial" instead.
    // Opening it now finds an unwritable place before minutes of reading.
    QSaveFile file(output_file);
    if (!file.open(QIODevice::WriteOnly))
        throw LinkError(QStringLiteral("Cannot write %1: %2").arg(output_file, file.errorString()));
    const int total = int(SPI_BLOCK_COUNT);
    QByteArray dump;
    dump.reserve(SPI_FLASH_SIZE);
    const QString partial = output_file + QStringLiteral(".partial");
    // Writes nothing when no block was read. Its own write error is only logged, so that the
    // failure that stopped the dump is still the one the caller learns about.
    auto keep_partial = [&] {
        if (dump.isEmpty()) return;
        try {
            save_whole(partial, dump);
            diag_line(QStringLiteral("The blocks read so far are in %1").arg(partial));
        } catch (const LinkError& e) {
            diag_line(e.message());
        }
    };
    for (int i = 0; i < total; ++i) {
        diag_text(QStringLiteral("\rReading SPI flash: %1%").arg(double(i) / total * 100.0, 0, 'f', 1));
        if (progress_callback) progress_callback(i, total);
        std::optional<QByteArray> block;
        try {
            block = command_read_spi(i);
        } catch (...) {
            keep_partial();
            throw;
        }
        if (!block) {
            // The line ends the percent shown in place, if there is one.
            diag_line((diag_in_place() ? QStringLiteral("\n") : QString()) +
                      QStringLiteral("Failed to read SPI flash at 0x%1").arg(hex(i, 4)));
            keep_partial();
            return false;
        }
        dump += *block;
    }
    // The target is replaced only by this commit. The early exits above destroy `file` without it,
    // which throws the temporary file away.
    if (file.write(dump) != dump.size() || !file.commit())
        throw LinkError(QStringLiteral("Cannot write %1: %2").arg(output_file, file.errorString()));
    // Where the percent is shown in place, the carriage return goes back to the start of the line
    // and the spaces cover what is left of the longer percent text.
    diag_line(diag_in_place() ? QStringLiteral("\rReading complete") + QString(30, u' ')
                              : QStringLiteral("Reading complete"));
    if (progress_callback) progress_callback(total, total);
    return true;
}

// Reads the whole blocks that cover the range and cuts the range out of them. Address 1500 with
// size 1000 gives first block 1, skip 476 and count 2, so blocks 1 and 2 are read and 1000 bytes
// from position 476 are returned. One failed block gives up the whole range; no partial data is
// returned.
std::optional<QByteArray> KV8MUART::read_spi_region(qint64 address, qint64 size) {
    const qint64 first = address / FRAME_DATA_SIZE;
    const qint64 skip = address % FRAME_DATA_SIZE;
    const qint64 count = (skip + size + FRAME_DATA_SIZE - 1) / FRAME_DATA_SIZE;
    QByteArray joined;
    joined.reserve(count * FRAME_DATA_SIZE);
    for (qint64 b = first; b < first + count; ++b) {
        const std::optional<QByteArray> block = command_read_spi(int(b));
        if (!block) {
            diag_line(QStringLiteral("\nFailed to read SPI block at 0x%1").arg(hex(b, 4)));
            return std::nullopt;
        }
        joined += *block;
    }
    return joined.mid(skip, size);
}

bool KV8MUART::write_spi_region(const QByteArray& data, const QString& region_name) {
    const SpiRegion* region = find_spi_region(region_name);
    if (!region) {
        diag_line(QStringLiteral("Unknown region: %1").arg(region_name));
        return false;
    }
    if (data.size() > qsizetype(region->size)) {
        diag_line(QStringLiteral("Data too large for region %1: %2 > %3")
                      .arg(region_name)
                      .arg(data.size())
                      .arg(region->size));
        return false;
    }
    diag_line(QStringLiteral("Writing %1 bytes to %2...").arg(data.size()).arg(region_name));
    // Only the bytes given are sent, so the region's blocks after the last frame are not
    // addressed. Empty data sends no frame and counts as success.
    return command_write_spi(data, region->region_id, 0, data.size());
}

// Sends the address book as one numbered stream and stops at the first frame that is not
// acknowledged, leaving the reason in _addressbook_failure. Data past the limit is not sent.
bool KV8MUART::command_write_addressbook(const QByteArray& data, const ProgressCallback& progress_callback) {
    const qsizetype length = std::min<qsizetype>(data.size(), ADDRESSBOOK_MAX_DATA);
    // The length prefix counts its own four bytes. 3000 bytes of data make a total of 3004 in 3
    // frames, the last with 956 payload bytes and 68 of filler. Empty data still makes one frame.
    // The largest total, 28 MiB, is 28672 frames, so the 16-bit frame number does not overflow.
    const qsizetype total = length + 4;
    const int frames = int((total + FRAME_DATA_SIZE - 1) / FRAME_DATA_SIZE);
    _addressbook_failure = {};
    // Records the failure and returns false, so that every error exit below is a single return and
    // none can leave without a reason.
    auto fail = [&](AddressBookFailure::Kind kind, int b, std::uint8_t answer = 0, const QString& error = {}) {
        _addressbook_failure = {kind, b, frames, answer, error};
        return false;
    };
    diag_line(QStringLiteral("Writing %1 bytes (%2 blocks) to address book...").arg(commas(data.size())).arg(frames));

    // The payload is the 4-byte big-endian total followed by the data; frames are
    // cut from it on the fly rather than copying up to 28 MiB.
    char prefix[4] = {char((total >> 24) & 0xFF), char((total >> 16) & 0xFF), char((total >> 8) & 0xFF),
                      char(total & 0xFF)};
    auto payload_at = [&](qsizetype pos) -> char { return pos < 4 ? prefix[pos] : data[pos - 4]; };

    // The radio's turn is the only wait: each frame is built while the previous
    // one's answer is awaited, sent as soon as that answer is in, and the progress
    // of the frame just answered is reported while the next one is on the line.
    auto build = [&](QByteArray& frame, int b) {
        put_u16(frame, 1, b);
        const qsizetype base = qsizetype(b) * FRAME_DATA_SIZE;
        char* out = frame.data() + FRAME_DATA_OFFSET;
        // A frame filled entirely with data is copied in one go, shifted by the prefix: frame 1
        // begins at payload byte 1024, which is data byte 1020. Frame 0 holds the prefix, and a
        // short last frame needs 0xFF after its end, so these are put together byte by byte.
        if (base >= 4 && base + FRAME_DATA_SIZE <= total) {
            std::copy_n(data.constData() + (base - 4), FRAME_DATA_SIZE, out);
        } else {
            for (int k = 0; k < FRAME_DATA_SIZE; ++k) out[k] = base + k < total ? payload_at(base + k) : char(0xFF);
        }
        seal_frame(frame);
    };
    const ShortWakeups short_wakeups;
    // Frame b lives in buffer b % 2, so building the next frame does not touch the one just sent.
    // The command byte is set once; build() rewrites all the others, so nothing of an older frame
    // is left in a reused buffer.
    QByteArray built[2] = {QByteArray(FRAME_SIZE, '\0'), QByteArray(FRAME_SIZE, '\0')};
    for (QByteArray& frame : built) frame[0] = char(CMD_ADDRESSBOOK);
    if (frames > 0) build(built[0], 0);
    for (int b = 0; b < frames; ++b) {
        try {
            _send(built[b % 2]);
        } catch (const std::exception& e) {
            if (b > 0 && progress_callback) progress_callback(b, frames);  // the frames answered count
            diag_line(QStringLiteral("\nError writing block %1: %2").arg(b).arg(error_text(e)));
            return fail(AddressBookFailure::WRITE_ERROR, b, 0, error_text(e));
        }
        // Reports b, not b + 1: frame b has been sent but not yet answered, and only frames 0 to b
        // - 1 are known to be in the radio.
        if (b > 0 && progress_callback) progress_callback(b, frames);
        if (b + 1 < frames) build(built[(b + 1) % 2], b + 1);
        QByteArray answer;
        try {
            answer = _open_port().read(1);
        } catch (const std::exception& e) {
            diag_line(QStringLiteral("\nError reading response at block %1: %2").arg(b).arg(error_text(e)));
            return fail(AddressBookFailure::READ_ERROR, b, 0, error_text(e));
        }
        if (answer.isEmpty()) {
            diag_line(QStringLiteral("\nTimeout waiting for ACK at block %1").arg(b));
            return fail(AddressBookFailure::TIMEOUT, b);
        }
        const std::uint8_t a = std::uint8_t(answer[0]);
        if (a == ANSWER_ACK) continue;
        if (a == ADDRESSBOOK_CAPACITY_MISMATCH) {
            diag_line(QStringLiteral("\nFlash IC capacity mismatch!"));
            return fail(AddressBookFailure::CAPACITY_MISMATCH, b, a);
        }
        if (a == ADDRESSBOOK_CAPACITY_FULL) {
            diag_line(QStringLiteral("\nFlash IC capacity limit reached!"));
            return fail(AddressBookFailure::CAPACITY_FULL, b, a);
        }
        diag_line(QStringLiteral("\nUnexpected response: 0x%1").arg(hex(a, 2)));
        return fail(AddressBookFailure::REFUSED, b, a);
    }
    // The loop reports a frame's answer only when the next one is sent, so the last frame needs
    // this report of its own.
    if (frames > 0 && progress_callback) progress_callback(frames, frames);
    diag_line(QStringLiteral("\nAddress book write complete!"));
    return true;
}

std::optional<QByteArray> KV8MUART::read_messages(const QString& region_name,
                                                  const ProgressCallback& progress_callback) {
    const MessageRegion* region = find_message_region(region_name);
    if (!region) {
        diag_line(QStringLiteral("Unknown message region: %1").arg(region_name));
        return std::nullopt;
    }
    diag_line(QStringLiteral("Reading %1 messages from 0x%2...").arg(region_name, hex(region->address, 6)));
    const int count = int((region->size + FRAME_DATA_SIZE - 1) / FRAME_DATA_SIZE);
    // Reading begins at the start of this block, without the skip that read_spi_region() does, so
    // the region's address has to be a multiple of 1024.
    const int first = int(region->address / FRAME_DATA_SIZE);
    QByteArray out;
    out.reserve(qsizetype(count) * FRAME_DATA_SIZE);
    for (int i = 0; i < count; ++i) {
        if (progress_callback) progress_callback(i, count);
        const std::optional<QByteArray> block = command_read_spi(first + i);
        if (!block) {
            diag_line(QStringLiteral("\nFailed to read message block at 0x%1")
                          .arg(hex(qint64(first + i) * FRAME_DATA_SIZE, 6)));
            return std::nullopt;
        }
        out += *block;
    }
    if (progress_callback) progress_callback(count, count);
    // The last block may reach past the region: a region of 1500 bytes takes 2 blocks, and 1500 of
    // the 2048 bytes read are returned.
    return out.left(region->size);
}

bool KV8MUART::write_messages(const QString& region_name, const QByteArray& data,
                              const ProgressCallback& progress_callback) {
    const MessageRegion* region = find_message_region(region_name);
    if (!region) {
        diag_line(QStringLiteral("Unknown message region: %1").arg(region_name));
        return false;
    }
    if (data.size() > qsizetype(region->size)) {
        diag_line(QStringLiteral("Data too large for region %1: %2 > %3")
                      .arg(region_name)
                      .arg(data.size())
                      .arg(region->size));
        return false;
    }
    diag_line(
        QStringLiteral("Writing %1 bytes to %2 at 0x%3...").arg(data.size()).arg(region_name, hex(region->address, 6)));
    _write_failure = {};
    // The whole region is written, not just the data given: whatever follows the data becomes
    // 0xFF. Shorter data thus overwrites the old messages behind it, and empty data fills the
    // entire region with 0xFF.
    QByteArray image = data;
    image.append(qsizetype(region->size) - data.size(), char(0xFF));
    const int count = int((region->size + FRAME_DATA_SIZE - 1) / FRAME_DATA_SIZE);
    QByteArray frame(FRAME_SIZE, '\0');
    frame[0] = char(MESSAGE_REGION_ID);
    for (int i = 0; i < count; ++i) {
        if (progress_callback) progress_callback(i, count);
        // Unlike in command_write_spi(), a port error while sending does not leave this method:
        // both handlers record it with the block number and return false.
        try {
            put_u16(frame, 1, i);
            std::copy_n(image.constData() + qsizetype(i) * FRAME_DATA_SIZE, FRAME_DATA_SIZE,
                        frame.data() + FRAME_DATA_OFFSET);
            seal_frame(frame);
            _send(frame);
            const QByteArray answer = _open_port().read(1);
            if (answer.isEmpty()) {
                diag_line(QStringLiteral("\nTimeout waiting for write ACK at block %1").arg(i));
                _write_failure = {WriteFailure::TIMEOUT, i, 0, QString()};
                return false;
            }
            if (std::uint8_t(answer[0]) != ANSWER_ACK) {
                diag_line(QStringLiteral("\nUnexpected write response: 0x%1 at block %2")
                              .arg(hex(std::uint8_t(answer[0]), 2))
                              .arg(i));
                _write_failure = {WriteFailure::REFUSED, i, std::uint8_t(answer[0]), QString()};
                return false;
            }
        } catch (const SerialPortError& e) {
            diag_line(QStringLiteral("\nError writing message block %1: %2").arg(i).arg(error_text(e)));
            _write_failure = {WriteFailure::PORT_ERROR, i, 0, e.message()};
            return false;
        } catch (const std::exception& e) {
            diag_line(QStringLiteral("\nError writing message block %1: %2").arg(i).arg(error_text(e)));
            _write_failure = {WriteFailure::PORT_ERROR, i, 0, error_text(e)};
            return false;
        }
    }
    if (progress_callback) progress_callback(count, count);
    diag_line(QStringLiteral("\n%1 write complete!").arg(region_name));
    return true;
}

// --- bootloader ---------------------------------------------------------------

bool KV8MUART::_attempt(const QByteArray& frame, std::uint8_t expected) {
    // One try of a bootloader command: send the frame, pause, and compare a single byte with the
    // expected one. Silence and a wrong byte both give false, which lets the callers simply loop.
    try {
        SerialPort& p = _open_port();
        // An answer that came too late for the attempt before would otherwise be taken for the
        // answer to this one.
        p.reset_input_buffer();
        p.write(frame);
        p.flush();
        if (_delay) _delay(RETRY_DELAY);
        const QByteArray answer = p.read(1);
        return answer.size() == 1 && std::uint8_t(answer[0]) == expected;
    } catch (const PortGoneError&) {
        throw;  // no later attempt can reach a device that is gone
    } catch (const SerialPortError&) {
        // A port failure only costs this attempt.
        return false;
    }
}

// The bootloader shows itself by answering the 0xFF probe with 0xFF, so here the error byte is the
// sign of success. The result is true or an exception, never false. The callback gets attempt
// numbers from 1, before each attempt.
bool KV8MUART::probe_bootloader(int max_attempts, const AttemptCallback& on_attempt) {
    const QByteArray probe = probe_frame();
    for (int i = 0; i < max_attempts; ++i) {
        if (on_attempt) on_attempt(i + 1, max_attempts);
        if (_attempt(probe, RESP_ERROR)) return true;
    }
    throw LinkError(QStringLiteral("Bootloader did not respond after %1 attempts").arg(max_attempts));
}

// The same frame has to be acknowledged HANDSHAKE_STEPS times. Each step has its own `max_retries`
// attempts, and a step that uses them up ends the handshake with an exception.
bool KV8MUART::command_handshake(int max_retries) {
    const QByteArray frame = handshake_frame();
    for (int step = 1; step <= HANDSHAKE_STEPS; ++step) {
        bool done = false;
        for (int i = 0; i < max_retries && !done; ++i) done = _attempt(frame, RESP_ACK);
        if (!done) throw LinkError(QStringLiteral("Handshake step %1/%2 failed").arg(step).arg(HANDSHAKE_STEPS));
    }
    return true;
}

// Each retry sends the whole request again, so when only the ACK was lost the radio gets the erase
// request more than once.
bool KV8MUART::command_trigger_erase(int max_retries) {
    const QByteArray frame = erase_frame();
    for (int i = 0; i < max_retries; ++i)
        if (_attempt(frame, RESP_ACK)) return true;
    throw LinkError(QStringLiteral("Erase trigger failed after %1 retries").arg(max_retries));
}

// Offset 0x10400 is sent as 0x0400, just like offset 0x0400, so a frame alone does not tell the
// two apart. A chunk shorter than 1024 bytes leaves zeros after it. The checksum starts from the
// bootloader's base, not from 0 as in normal mode.
QByteArray firmware_frame(int offset, const QByteArray& chunk) {
    QByteArray frame(FRAME_SIZE, '\0');
    frame[0] = char(CMD_WRITE_FW);
    // The low 16 bits of the byte offset, not a KiB index.
    put_u16(frame, 1, offset & 0xFFFF);
    std::copy_n(chunk.constData(), std::min<qsizetype>(chunk.size(), FIRMWARE_CHUNK_SIZE),
                frame.data() + FRAME_DATA_OFFSET);
    seal_frame(frame, FW_CHECKSUM_BASE);
    return frame;
}

bool KV8MUART::command_write_firmware(int offset, const QByteArray& data, int max_retries) {
    // A wrong chunk size is the caller's mistake, so it gets its own exception type and is refused
    // before anything is sent; firmware_frame() itself would fill a short chunk with zeros or cut
    // a long one.
    if (data.size() != FIRMWARE_CHUNK_SIZE)
        throw LinkValueError(
            QStringLiteral("Data must be exactly %1 bytes, got %2").arg(FIRMWARE_CHUNK_SIZE).arg(data.size()));
    const QByteArray frame = firmware_frame(offset, data);
    for (int i = 0; i < max_retries; ++i)
        if (_attempt(frame, RESP_ACK)) return true;
    throw LinkError(
        QStringLiteral("Firmware write failed at offset 0x%1 after %2 retries").arg(hex(offset, 6)).arg(max_retries));
}

// --- firmware files -----------------------------------------------------------

FirmwareValidation validate_firmware_file(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) return {false, QStringLiteral("File does not exist"), 0};
    const qint64 size = info.size();
    if (size == 0) return {false, QStringLiteral("File is empty"), 0};
    if (size > FIRMWARE_SIZE)
        return {false,
                QStringLiteral("File is too large (%1 bytes). Maximum allowed is %2 bytes (%3 KB)")
                    .arg(size)
                    .arg(FIRMWARE_SIZE)
                    .arg(FIRMWARE_SIZE / 1024),
                size};
    // The tests above look only at the file's metadata. Reading one byte shows that its contents
    // can be reached as well, for instance that permissions allow it.
    QFile file(path);
    char byte = 0;
    if (!file.open(QIODevice::ReadOnly) || file.read(&byte, 1) != 1)
        return {false, QStringLiteral("Cannot read file: %1").arg(file.errorString()), size};
    return {true, std::nullopt, size};
}

QByteArray prepare_firmware_data(const QString& path) {
    const FirmwareValidation v = validate_firmware_file(path);
    if (!v.valid) throw LinkValueError(QStringLiteral("Invalid firmware file: %1").arg(v.message.value_or(QString())));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw LinkValueError(QStringLiteral("Invalid firmware file: Cannot read file: %1").arg(file.errorString()));
    QByteArray image = file.readAll();
    // The file may have grown since it was checked; never send more than the image holds.
    if (image.size() > FIRMWARE_SIZE)
        throw LinkValueError(
            QStringLiteral("Invalid firmware file: File is too large (%1 bytes). Maximum allowed is %2 bytes (%3 KB)")
                .arg(image.size())
                .arg(FIRMWARE_SIZE)
                .arg(FIRMWARE_SIZE / 1024));
    // The result is always 251904 bytes, which is 246 chunks of 1024, the exact size
    // command_write_firmware() demands. A file of 200000 bytes gets 51904 zeros.
    image.append(FIRMWARE_SIZE - image.size(), '\0');
    return image;
}

}  // namespace kv8m
