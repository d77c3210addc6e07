#pragma once
// A KV-8M as the host sees it over its serial line: 4 MiB of serial flash, the
// normal-mode frames (connect, close, block read, region write, address book),
// the bootloader (probe, handshake, erase, firmware frames), the line-rate rule
// and switches that make it misbehave on purpose.
//
// It is a byte-stream state machine: feed() takes whatever bytes arrived and
// returns the answer bytes, so one radio serves the in-process port and the pty.
#include "kv8m_uart/frames.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <cstdint>
#include <random>

namespace kv8m {

struct RadioFaults {
    bool silent = false;           // hears everything, answers nothing
    int refuse_frame = 0;          // refuse the Nth frame (from 1; 0 = never)
    int corrupt_read = 0;          // spoil the checksum of the Nth block read answer (from 1)
    int corrupt_write = 0;         // store the Nth written block (from 1) with one byte flipped, and still ack it
    int drop_after = 0;            // the port vanishes once N frames were answered (0 = never)
    bool flaky_handshake = false;  // answer the handshake only on every second attempt

    // Ways a radio may differ from this one within the protocol.
    int read_status = CMD_READ_SPI;   // byte 0 of block read answers (never 0xFF, the refusal)
    bool random_read_status = false;  // byte 0 drawn afresh for each answer (never 0xFF)
    bool no_echo = false;             // bytes 1 and 2 of read answers are 0x0000, not the block number
    // Bytes 1 and 2 of read answers otherwise (no_echo wins).
    enum class ReadNumber { ECHO, CONSTANT, SWAPPED, RANDOM };
    ReadNumber read_number = ReadNumber::ECHO;
    int read_number_value = 0;        // CONSTANT: the number every answer carries
    int misplaced_read = 0;           // block read answer N (from 1) carries the next block, with its number
    bool mark_written_pages = false;  // a zone page written gets the full page marker, beside retiring its B twin's
};

class VirtualRadio {
public:
    enum class Mode { Normal, Bootloader };
    enum class ZoneMarker {
        Erased,   // marker bytes all 0xFF
        Full,     // FF FF FF FF "QMRB"
        Partial,  // 00 00 00 05 "QMRB": ends in the layout marker, not the full one
    };

    static constexpr std::uint8_t NAK = 0x15;  // this radio's answer to a frame it refuses
    static constexpr qint64 DEFAULT_ADDRESSBOOK_CAPACITY = 29360128;

    VirtualRadio();

    // --- set-up ---
    void set_mode(Mode mode) { _mode = mode; }
    Mode mode() const { return _mode; }
    // Started with # held: also hears 256,000 baud.
    void set_high_speed(bool on) { _high_speed = on; }
    bool high_speed() const { return _high_speed; }
    RadioFaults& faults() { return _faults; }
    // Seeds what the radio draws at random (the random read status).
    void set_seed(std::uint32_t seed) { _rng.seed(seed); }
    const RadioFaults& faults() const { return _faults; }
    // Answers are paced at the line rate by the transport when this is on.
    void set_pacing(bool on) { _pacing = on; }
    bool pacing() const { return _pacing; }

    // The rate the host set on the line (0 = unknown, taken as 115,200).
    void set_line_baud(int baud) { _line_baud = baud; }
    int line_baud() const { return _line_baud; }
    // 115,200 always; 256,000 only when started in high-speed mode; silent otherwise.
    bool hears_line_rate() const;

    // --- flash ---
    QByteArray& flash() { return _flash; }
    const QByteArray& flash() const { return _flash; }
    void write_flash(qint64 address, QByteArrayView bytes);
    // Puts a 275,712-byte codeplug image into the flash, each codeplug region at
    // its flash address (the configuration block into bank 0), as the radio keeps it.
    void load_codeplug_image(const QByteArray& image);
    // Loads the file (when it exists; a short file is padded with 0xFF) and keeps
    // the flash saved there, whole, after changes.
    bool attach_flash_file(const QString& path, QString* error = nullptr);
    bool flash_dirty() const { return _dirty; }
    bool save_if_dirty(QString* error = nullptr);

    // Layouts of the ZELK firmware's double copies.
    // Puts a 4 KiB configuration block into bank 0 or 1 (stamping "QMRB" at its end
    // when `marker`) and erases the other bank.
    void place_settings_block(int bank, const QByteArray& block, bool marker);
    // Writes zone page `page` (0 to 31) of copy A or B, then its 8-byte marker.
    void set_zone_page(int page, bool b_copy, const QByteArray& data, ZoneMarker marker);
    // Copies every A page to its B twin, with the full marker on both or with
    // the B markers erased.
    void copy_zone_pages_to_b(bool with_markers);

    // --- address book ---
    void set_addressbook_capacity(qint64 bytes) { _ab_capacity = bytes; }
    void set_flash_chip_mismatch(bool on) { _ab_mismatch = on; }
    // The data of the last complete upload (without its length prefix).
    const QByteArray& addressbook() const { return _addressbook; }
    int addressbook_uploads() const { return _ab_uploads; }

    // --- firmware ---
    const QByteArray& firmware() const { return _firmware; }
    int firmware_chunks_written() const { return _fw_next; }
    int handshakes_answered() const { return _hs_done; }
    bool erased() const { return _erased; }

    // --- protocol ---
    QByteArray feed(QByteArrayView bytes);
    bool dropped() const { return _dropped; }
    bool session_open() const { return _session; }
    int frame_count() const { return _frame_count; }
    // Every complete frame heard, in order (switch off for huge transfers).
    const QList<QByteArray>& frames() const { return _frames; }
    void set_record_frames(bool on) { _record = on; }
    void clear_frames() { _frames.clear(); }

private:
    qsizetype _frame_length(std::uint8_t first) const;
    QByteArray _handle(const QByteArray& frame);
    QByteArray _handle_normal(const QByteArray& frame);
    QByteArray _handle_bootloader(const QByteArray& frame);
    QByteArray _read_answer(int block, bool refuse);
    QByteArray _addressbook_frame(const QByteArray& frame);

    Mode _mode = Mode::Normal;
    bool _high_speed = false;
    bool _pacing = false;
    int _line_baud = 0;
    RadioFaults _faults;
    std::mt19937 _rng{1};

    QByteArray _flash;
    QString _flash_file;
    bool _dirty = false;

    QByteArray _in;
    bool _dropped = false;
    bool _session = false;
    int _frame_count = 0;
    int _read_count = 0;
    int _write_count = 0;
    QList<QByteArray> _frames;
    bool _record = true;

    qint64 _ab_capacity = DEFAULT_ADDRESSBOOK_CAPACITY;
    bool _ab_mismatch = false;
    QByteArray _ab_staging;
    qint64 _ab_total = 0;
    int _ab_next = 0;
    QByteArray _addressbook;
    int _ab_uploads = 0;

    QByteArray _firmware;
    int _hs_attempts = 0;
    int _hs_done = 0;
    bool _erased = false;
    int _fw_next = 0;
};

}  // namespace kv8m
