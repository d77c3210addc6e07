/*
 * Turns the bytes a host sends into the answers a KV-8M would give. Bytes gather in an input
 * buffer until `_frame_length` finds a whole frame; `_handle` then counts and records it, applies
 * the faults set for that count, and passes it to the normal-mode or the bootloader handler.
 * Region writes go through `write_flash`, which marks the flash as changed, and the close frame or
 * a simulated drop saves it to the attached file. The bootloader keeps an order: enough answered
 * handshakes, then the erase, then firmware chunks in sequence.
 */
#include "sim/virtual_radio.h"

#include "kv8m_codeplug/flash_map.h"
#include "kv8m_codeplug/utils.h"
#include "kv8m_uart/frames.h"
#include "kv8m_uart/kv8m_uart.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>

namespace kv8m {
namespace {

// This code and the next arrive in byte 3 of a CMD_HANDSHAKE frame; that byte alone tells a
// handshake step from an erase.
constexpr std::uint8_t HANDSHAKE_CODE = 0x10;
constexpr std::uint8_t ERASE_CODE = 0x55;
constexpr int FIRMWARE_CHUNKS = FIRMWARE_SIZE / FIRMWARE_CHUNK_SIZE;
// Has to equal the zone region's address in the region table: `_handle_normal` compares the two to
// decide whether a write retires a B marker.
constexpr std::uint32_t ZONES_ADDRESS = 0x1C000;
constexpr int ZONE_PAGES = 32;

// Bytes 1 and 2 hold the number high byte first: 0x01 0x02 gives 258. The casts to unsigned keep a
// byte of 0x80 or more from turning the result negative.
int frame_number(const QByteArray& frame) { return (std::uint8_t(frame[1]) << 8) | std::uint8_t(frame[2]); }

}  // namespace

// Both memories start at full size and filled with 0xFF, as erased flash reads. The bounds checks
// and copies below count on these lengths staying as they are.
VirtualRadio::VirtualRadio() : _flash(SPI_FLASH_SIZE, char(0xFF)), _firmware(FIRMWARE_SIZE, char(0xFF)) {}

bool VirtualRadio::hears_line_rate() const {
    if (_line_baud == 0 || _line_baud == DEFAULT_BAUDRATE) return true;
    return _line_baud == HIGH_SPEED_BAUDRATE && _high_speed;
}

// Bytes past the end of the flash are cut off, and an address outside it writes nothing, so
// callers need no bounds check of their own. A change made through here is what makes
// `save_if_dirty` write the file.
void VirtualRadio::write_flash(qint64 address, QByteArrayView bytes) {
    if (address < 0 || address >= _flash.size()) return;
    const qsizetype n = std::min<qsizetype>(bytes.size(), _flash.size() - address);
    std::copy_n(bytes.data(), n, _flash.data() + address);
    _dirty = true;
}

void VirtualRadio::load_codeplug_image(const QByteArray& image) {
    for (const QString& name : codeplug_regions()) {
        const SpiRegion* region = find_spi_region(name);
        const std::optional<ImageArea> area = region_image_area(name);
        // A region that does not fit whole in the image is skipped and its flash stays as it was,
        // so a short image still loads the regions it does hold.
        if (!region || !area || area->offset + area->length > image.size()) continue;
        write_flash(region->address, QByteArrayView(image.constData() + area->offset, area->length));
    }
}

// An existing file replaces the flash contents; a missing one is created from them.
bool VirtualRadio::attach_flash_file(const QString& path, QString* error) {
    QFile file(path);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            if (error) *error = file.errorString();
            return false;
        }
        // Reading stops at the flash size, so a longer file loses its tail and the padding count
        // below cannot go negative.
        QByteArray data = file.read(SPI_FLASH_SIZE);
        data.append(SPI_FLASH_SIZE - data.size(), char(0xFF));
        _flash = data;
        _flash_file = path;
        // The flash now matches the file apart from any padding, so a short file is not rewritten
        // until something changes.
        _dirty = false;
        return true;
    }
    _flash_file = path;
    _dirty = true;  // create it with the current contents
    return save_if_dirty(error);
}

// Having nothing to save, or no file attached, counts as success. After a failure the dirty flag
// stays set, so the next call tries again.
bool VirtualRadio::save_if_dirty(QString* error) {
    if (!_dirty || _flash_file.isEmpty()) return true;
    // QSaveFile writes to a temporary file and replaces the target at commit, so a failed save
    // leaves the previous file whole.
    QSaveFile file(_flash_file);
    if (!file.open(QIODevice::WriteOnly) || file.write(_flash) != _flash.size() || !file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    _dirty = false;
    return true;
}

void VirtualRadio::place_settings_block(int bank, const QByteArray& block, bool marker) {
    const std::uint32_t live = bank == 1 ? SETTINGS_BANK1_ADDR : SETTINGS_BANK0_ADDR;
    const std::uint32_t other = bank == 1 ? SETTINGS_BANK0_ADDR : SETTINGS_BANK1_ADDR;
    // Cut or padded to exactly 4096 bytes, so nothing of an earlier block shows through and the
    // marker below lands in the last four bytes, 4092 to 4095.
    QByteArray data = block.left(4096);
    data.append(4096 - data.size(), char(0xFF));
    if (marker) data.replace(4092, 4, "QMRB", 4);
    write_flash(other, QByteArray(4096, char(0xFF)));
    write_flash(live, data);
}

void VirtualRadio::set_zone_page(int page, bool b_copy, const QByteArray& data, ZoneMarker marker) {
    if (page < 0 || page >= ZONE_PAGES) return;
    const qint64 address = ZONES_ADDRESS + qint64(page) * ZONE_PAGE_SIZE + (b_copy ? ZONE_AB_BANK_OFFSET : 0);
    // Data shorter than a page leaves the rest of the page as it was. The marker is written
    // afterwards, so it wins wherever the data reaches its place.
    write_flash(address, QByteArrayView(data).first(std::min<qsizetype>(data.size(), ZONE_PAGE_SIZE)));
    QByteArray mark(8, char(0xFF));
    if (marker == ZoneMarker::Full) mark = QByteArray(reinterpret_cast<const char*>(ZONE_AB_MARKER.data()), 8);
    // The length is given because the marker starts with zero bytes; without it the text would end
    // at the first one and the marker would be empty.
    if (marker == ZoneMarker::Partial) mark = QByteArray("\x00\x00\x00\x05QMRB", 8);
    write_flash(address + ZONE_AB_MARKER_OFFSET, mark);
}

void VirtualRadio::copy_zone_pages_to_b(bool with_markers) {
    for (int k = 0; k < ZONE_PAGES; ++k) {
        const qint64 a = ZONES_ADDRESS + qint64(k) * ZONE_PAGE_SIZE;
        const QByteArray page = _flash.mid(a, ZONE_PAGE_SIZE);
        // Writing the page back over itself changes no data; the call is there to stamp the A
        // marker. Without markers, copy A is left untouched.
        if (with_markers) set_zone_page(k, false, page, ZoneMarker::Full);
        set_zone_page(k, true, page, with_markers ? ZoneMarker::Full : ZoneMarker::Erased);
    }
}

// How many bytes make the frame that starts with `first`; 1 for a byte that
// starts no frame (the radio skips it, the bootloader answers it with 0xFF).
qsizetype VirtualRadio::_frame_length(std::uint8_t first) const {
    if (_mode == Mode::Bootloader) {
        if (first == CMD_HANDSHAKE) return BOOTLOADER_FRAME_SIZE;
        if (first == CMD_WRITE_FW) return FRAME_SIZE;
        return 1;
    }
    if (first == CMD_CONNECT) return NOTIFY_FRAME_SIZE;
    if (first == CMD_READ_SPI) return READ_REQUEST_SIZE;
    if (first == CMD_ADDRESSBOOK || find_spi_region(first)) return FRAME_SIZE;
    return 1;
}

// A frame may arrive in pieces: an incomplete one waits in `_in` for the next call. Several frames
// in one call are handled in order and their answers joined.
QByteArray VirtualRadio::feed(QByteArrayView bytes) {
    QByteArray out;
    if (_dropped || _faults.silent) return out;
    // At a rate it does not listen at, the radio sees only noise.
    if (!hears_line_rate()) {
        // Drops a half-received frame too, so its start cannot join up with bytes that come after
        // the rate is right again.
        _in.clear();
        return out;
    }
    _in.append(bytes);
    qsizetype pos = 0;
    // Tested for every frame, because the frame just handled may have been the one that drops the
    // port; what follows it is then thrown away.
    while (pos < _in.size() && !_dropped) {
        const qsizetype need = _frame_length(std::uint8_t(_in[pos]));
        if (_in.size() - pos < need) break;
        const QByteArray frame = _in.mid(pos, need);
        pos += need;
        out += _handle(frame);
    }
    _in.remove(0, pos);
    if (_dropped) _in.clear();
    return out;
}

QByteArray VirtualRadio::_handle(const QByteArray& frame) {
    // A single byte counts as a frame when it is the bootloader's 0xFF probe. Other single bytes
    // leave before the count, so noise does not shift which frame `refuse_frame` or `drop_after`
    // hits.
    const bool stray = frame.size() == 1 && !(_mode == Mode::Bootloader && std::uint8_t(frame[0]) == RESP_ERROR);
    if (stray) return _mode == Mode::Bootloader ? QByteArray(1, char(RESP_ERROR)) : QByteArray();

    ++_frame_count;
    if (_record) _frames.append(frame);
    QByteArray answer;
    // A refused frame is counted and recorded but does not reach its handler, so nothing is
    // stored. The count is at least 1 here, so a setting of 0 matches no frame.
    if (_faults.refuse_frame == _frame_count) {
        const bool is_read = _mode == Mode::Normal && std::uint8_t(frame[0]) == CMD_READ_SPI;
        // The refusal keeps the shape the host waits for: a full-length answer to a block read,
        // silence after a close, which has no answer anyway, and one byte otherwise.
        if (is_read)
            answer = _read_answer(0, true);
        else if (frame != close_frame())
            answer = QByteArray(1, char(NAK));
    } else {
        answer = _mode == Mode::Bootloader ? _handle_bootloader(frame) : _handle_normal(frame);
    }
    // The answer to this last frame still goes out. The flash is saved now because a dropped radio
    // will not hear the close that would have saved it.
    if (_faults.drop_after > 0 && _frame_count >= _faults.drop_after) {
        _dropped = true;
        save_if_dirty();
    }
    return answer;
}

// The caller must have checked that `block` lies inside the flash, as the copy below does no
// check. A refusal carries zeros in place of data.
QByteArray VirtualRadio::_read_answer(int block, bool refuse) {
    QByteArray answer(FRAME_SIZE, '\0');
    if (refuse) {
        answer[0] = char(READ_REFUSED);
    } else {
        int status = _faults.read_status;
        // Stops at 0xFE because 0xFF in this byte means a refusal.
        if (_faults.random_read_status) status = std::uniform_int_distribution<int>(0, 0xFE)(_rng);
        answer[0] = char(status);
        int number = block;
        switch (_faults.read_number) {
            case RadioFaults::ReadNumber::ECHO: break;
            case RadioFaults::ReadNumber::CONSTANT: number = _faults.read_number_value; break;
            // Swaps the two bytes: block 0x0102 is reported as 0x0201.
            case RadioFaults::ReadNumber::SWAPPED: number = ((block & 0xFF) << 8) | ((block >> 8) & 0xFF); break;
            case RadioFaults::ReadNumber::RANDOM: number = std::uniform_int_distribution<int>(0, 0xFFFF)(_rng); break;
        }
        if (_faults.no_echo) number = 0;
        answer[1] = char((number >> 8) & 0xFF);
        answer[2] = char(number & 0xFF);
        std::copy_n(_flash.constData() + qint64(block) * SPI_BLOCK_SIZE, SPI_BLOCK_SIZE,
                    answer.data() + FRAME_DATA_OFFSET);
    }
    // Sealed last, so the checksum covers whatever status and number the faults put in; those
    // answers still pass a checksum test.
    seal_frame(answer);
    return answer;
}

QByteArray VirtualRadio::_handle_normal(const QByteArray& frame) {
    const QByteArray ack(1, char(ANSWER_ACK));
    const QByteArray nak(1, char(NAK));
    const std::uint8_t first = std::uint8_t(frame[0]);

    if (first == CMD_CONNECT) {
        // Connect and close are compared byte for byte with the expected frames, so a damaged one
        // gets a NAK.
        if (frame == notify_frame()) {
            _session = true;
            return ack;
        }
        if (frame == close_frame()) {
            _session = false;
            save_if_dirty();
            return {};
        }
        return nak;
    }

    if (first == CMD_READ_SPI) {
        const int block = frame_number(frame);
        // Refused reads leave before `_read_count` goes up, so `corrupt_read` and `misplaced_read`
        // count served reads. Asked for the last block, a misplaced read serves that same block,
        // as none follows.
        if (!checksum_valid(frame) || block >= int(SPI_BLOCK_COUNT)) return _read_answer(0, true);
        ++_read_count;
        // A misplaced answer: the next block, under its own number and with a valid checksum.
        const int served = _faults.misplaced_read == _read_count ? std::min(block + 1, int(SPI_BLOCK_COUNT) - 1)
                                                                 : block;
        QByteArray answer = _read_answer(served, false);
        if (_faults.corrupt_read == _read_count) answer[FRAME_SIZE - 1] = char(~std::uint8_t(answer[FRAME_SIZE - 1]));
        return answer;
    }

    if (!checksum_valid(frame)) return nak;
    if (first == CMD_ADDRESSBOOK) return _addressbook_frame(frame);

    const SpiRegion* region = find_spi_region(first);
    const qint64 offset = qint64(frame_number(frame)) * FRAME_DATA_SIZE;
    // The frame number counts data-sized steps from the region's start. One that starts at or past
    // the end is refused; one that runs over it is stored up to the end.
    if (!region || offset >= region->size) return nak;
    const qsizetype n = std::min<qint64>(FRAME_DATA_SIZE, region->size - offset);
    write_flash(region->address + offset, QByteArrayView(frame).sliced(FRAME_DATA_OFFSET, n));
    // What the host sends becomes the live copy: the radio retires the marker of the
    // other configuration bank, or of the written zone page's B twin.
    if (region->address == SETTINGS_BANK0_ADDR) {
        write_flash(BANK1_MAGIC_OFFSET, QByteArray(4, char(0xFF)));
    } else if (region->address == ZONES_ADDRESS) {
        // The integer division drops the position inside the page, leaving the address where the
        // page starts.
        const qint64 page = ZONES_ADDRESS + offset / ZONE_PAGE_SIZE * ZONE_PAGE_SIZE;
        write_flash(page + ZONE_AB_BANK_OFFSET + ZONE_AB_MARKER_OFFSET, QByteArray(8, char(0xFF)));
        // Done after every frame's data, so a later frame that covers the marker's place does not
        // leave the page unmarked.
        if (_faults.mark_written_pages)
            write_flash(page + ZONE_AB_MARKER_OFFSET,
                        QByteArray(reinterpret_cast<const char*>(ZONE_AB_MARKER.data()), 8));
    }
    ++_write_count;
    if (_faults.corrupt_write == _write_count) {
        // A radio that stores a changed byte without a word: only reading back finds it.
        const qint64 at = region->address + offset + n / 2;
        // Inverts every bit of the middle byte, so the stored value is sure to differ: 0x0F
        // becomes 0xF0.
        _flash[at] = char(~std::uint8_t(_flash[at]));
    }
    return ack;
}

// Gathers an upload in `_ab_staging` and replaces the finished book when the announced length is
// reached, so a broken upload leaves the previous book in place.
QByteArray VirtualRadio::_addressbook_frame(const QByteArray& frame) {
    if (_ab_mismatch) return QByteArray(1, char(ADDRESSBOOK_CAPACITY_MISMATCH));
    const int n = frame_number(frame);
    // Judged by where the frame's data starts, so a frame that begins below the capacity is taken
    // even if it ends above it.
    if (qint64(n) * FRAME_DATA_SIZE >= _ab_capacity) return QByteArray(1, char(ADDRESSBOOK_CAPACITY_FULL));
    const QByteArrayView data = QByteArrayView(frame).sliced(FRAME_DATA_OFFSET, FRAME_DATA_SIZE);
    if (n == 0) {
        // Frame 0 starts a new upload with its 4-byte big-endian total length.
        _ab_total = (qint64(std::uint8_t(data[0])) << 24) | (std::uint8_t(data[1]) << 16) |
                    (std::uint8_t(data[2]) << 8) | std::uint8_t(data[3]);
        // The total includes its own four bytes: 00 00 00 48 announces 72 bytes, of which 68 are
        // contacts. Anything below 4 could not hold the prefix.
        if (_ab_total < 4) return QByteArray(1, char(NAK));
        _ab_staging.clear();
        _ab_next = 0;
    } else if (n != _ab_next) {
        return QByteArray(1, char(NAK));
    }
    _ab_staging.append(data);
    ++_ab_next;
    if (_ab_staging.size() >= _ab_total) {
        // Skips the prefix and cuts off whatever pads the last frame.
        _addressbook = _ab_staging.mid(4, _ab_total - 4);
        _ab_staging.clear();
        ++_ab_uploads;
    }
    return QByteArray(1, char(ANSWER_ACK));
}

QByteArray VirtualRadio::_handle_bootloader(const QByteArray& frame) {
    const QByteArray ack(1, char(RESP_ACK));
    const QByteArray error(1, char(RESP_ERROR));
    const std::uint8_t first = std::uint8_t(frame[0]);

    // Has to come before the checksum test and the read of byte 3, as a probe is one byte long.
    if (frame.size() == 1) return error;  // the probe: answered with the same 0xFF
    if (!checksum_valid(frame, FW_CHECKSUM_BASE)) return error;

    if (first == CMD_HANDSHAKE) {
        const std::uint8_t code = std::uint8_t(frame[3]);
        if (code == HANDSHAKE_CODE) {
            ++_hs_attempts;
            // Attempts 1, 3 and 5 go unanswered, 2 and 4 are acknowledged. Unanswered ones do not
            // count towards the steps the erase asks for.
            if (_faults.flaky_handshake && _hs_attempts % 2 == 1) return {};
            ++_hs_done;
            return ack;
        }
        if (code == ERASE_CODE) {
            if (_hs_done < HANDSHAKE_STEPS) return error;
            _firmware.fill(char(0xFF));
            _erased = true;
            // After an erase the chunks start again from the first.
            _fw_next = 0;
            return ack;
        }
        return error;
    }

    // Firmware chunk: the offset field holds the low 16 bits of the byte offset,
    // so the bootloader places chunks by their order and checks the field.
    if (!_erased) return error;
    // Past 64 KiB the field wraps: an offset of 0x12000 would travel as 0x2000. That is why the
    // position comes from `_fw_next` and the field merely confirms it.
    const int field = frame_number(frame);
    int chunk = -1;
    if (_fw_next < FIRMWARE_CHUNKS && field == ((_fw_next * FIRMWARE_CHUNK_SIZE) & 0xFFFF))
        chunk = _fw_next++;
    else if (_fw_next > 0 && field == (((_fw_next - 1) * FIRMWARE_CHUNK_SIZE) & 0xFFFF))
        chunk = _fw_next - 1;  // a resend of the chunk just written
    // A chunk sent ahead of its turn, or one older than the last written, is refused and
    // `_fw_next` stays, so the host can go on with the right one.
    if (chunk < 0) return error;
    std::copy_n(frame.constData() + FRAME_DATA_OFFSET, FIRMWARE_CHUNK_SIZE,
                _firmware.data() + qint64(chunk) * FIRMWARE_CHUNK_SIZE);
    return ack;
}

}  // namespace kv8m
