/*
 * Turns one channel record of the older layout into a ParsedChannel. The slot number picks the
 * record, and its mode byte decides whether it holds a channel and which group of fields is read.
 * Name, frequencies, mode, power and scan go through Channel::make, which can throw; the mode's
 * own fields are set on the result afterwards. An exception on the way ends in a warning line and
 * an absent result, so a damaged record does not stop a caller that walks the slots.
 */
#include "kv8m_codeplug/legacy.h"

#include "kv8m_codeplug/byte_io.h"
#include "kv8m_codeplug/codecs.h"
#include "kv8m_codeplug/diag.h"
#include "kv8m_codeplug/errors.h"
#include "kv8m_codeplug/record_layout.h"
#include "kv8m_codeplug/tones.h"

namespace kv8m {
namespace {
// A frequency field left with all bits set reads as 0, since the raw value would not stand for a
// real frequency.
constexpr uint32_t ERASED_U32 = 0xFFFFFFFF;
constexpr uint16_t NO_CONTACT = 0xFFFF;
}  // namespace

std::optional<ParsedChannel> parse_channel_legacy(const QByteArray& data, int index, QString* failure) {
    namespace m = legacy_channel_map;
    // The whole record must lie inside the image, so the end of the slot (index + 1) is compared,
    // in 64 bits, before any pointer is formed.
    if (index < 0 || index >= MAX_CHANNELS || OFFSET_CHANNELS + qint64(index + 1) * m::SIZE > data.size())
        return std::nullopt;
    const char* rec = data.constData() + OFFSET_CHANNELS + index * m::SIZE;
    const uint8_t mode = read_u8(rec, m::MODE);
    // An unknown mode code counts as an unused slot: no warning is written and `failure` stays as
    // it was.
    if (mode > CHANNEL_MODE_ANALOG) return std::nullopt;
    try {
        const auto freq = [&](int offset) -> qint64 {
            const uint32_t raw = read_u32(rec, offset);
            return raw == ERASED_U32 ? 0 : raw;
        };
        Channel fields;
        fields.position = index + 1;
        fields.name = decode_fixed_text(rec + m::NAME, m::NAME_SIZE);
        fields.rx_freq = freq(m::RX_FREQ);
        fields.tx_freq = freq(m::TX_FREQ);
        fields.mode = mode == CHANNEL_MODE_ANALOG ? ChannelMode::ANALOG : ChannelMode::DIGITAL;
        fields.power = read_u8(rec, m::POWER) == POWER_HIGH ? PowerLevel::HIGH : PowerLevel::LOW;
        fields.scan = read_u8(rec, m::SCAN) == SCAN_ADD ? ScanMode::ADD : ScanMode::REMOVE;

        // Channel::make sees only the fields set above. What is assigned through `ch` below skips
        // its checks, so the colour code, for example, keeps its range through the mask.
        ParsedChannel out{Channel::make(std::move(fields))};
        Channel& ch = out.channel;
        // This layout keeps whole bytes where the fields hold a few bits. A damaged
        // byte is masked to what the field holds, as writing it would do, and said.
        const auto masked = [&](int offset, int mask, const char* field) {
            const uint8_t raw = read_u8(rec, offset);
            const int value = raw & mask;
            // With a mask of 3, a raw 6 becomes 2 and is reported, while a raw 2 passes silently.
            if (value != raw)
                diag_line(QStringLiteral("Warning: legacy channel %1: %2 %3 is out of range (0-%4), read as %5")
                              .arg(index)
                              .arg(QLatin1String(field))
                              .arg(raw)
                              .arg(mask)
                              .arg(value));
            return value;
        };
        // Only the fields of the record's own mode are read; those of the other mode keep the
        // defaults of Channel.
        if (ch.is_digital()) {
            ch.use_radio_id = read_u8(rec, m::ID_SELECT) == 0;
            ch.dmr_time_slot = masked(m::TIME_SLOT, m::TIME_SLOT_MASK, "time slot");
            ch.dmr_color_code = masked(m::COLOR_CODE, m::COLOR_CODE_MASK, "colour code");
            ch.dmr_mode = masked(m::DMR_MODE, m::DMR_MODE_MASK, "DMR mode");
            ch.dmr_monitor = masked(m::MONITOR, m::MONITOR_MASK, "monitor");
            ch.dmr_busy_lock = masked(m::DMR_BUSY_LOCK, m::DMR_BUSY_LOCK_MASK, "busy lock");
            ch.tot = masked(m::TOT, m::TOT_MASK, "time-out");
            ch.alarm = masked(m::ALARM, m::ALARM_MASK, "alarm");
            out.group_list_number = read_u16(rec, m::GROUP_LIST);
            const uint16_t contact = read_u16(rec, m::CONTACT);
            // Stored contacts count from 0 and contact_number from 1, which frees 0 for "none":
            // raw 0 gives 1, raw 4 gives 5, raw 0xFFFF gives 0.
            out.contact_number = contact == NO_CONTACT ? 0 : contact + 1;
            out.encrypt_number = read_u16(rec, m::ENCRYPT);
            ch.dmr_id = decode_bcd(rec + m::DMR_ID);
        } else {
            namespace cur = channel_map;  // the options byte has the current layout's bits
            const uint8_t options = read_u8(rec, m::ANALOG_OPTIONS);
            ch.ctdcs_select = bits(options, cur::CTDCS_SELECT_SHIFT, cur::CTDCS_SELECT_MASK);
            ch.analog_modulation = analog_modulation_from_options(options);
            ch.bandwidth = bits(options, cur::BANDWIDTH_SHIFT, cur::BANDWIDTH_MASK);
            ch.rx_ctcss = decode_subaudio(read_u16(rec, m::RX_CTCSS));
            ch.tx_ctcss = decode_subaudio(read_u16(rec, m::TX_CTCSS));
            ch.ana_busy_lock = masked(m::ANA_BUSY_LOCK, m::ANA_BUSY_LOCK_MASK, "busy lock");
            ch.tot_analog = read_u8(rec, m::TOT_ANALOG) & m::TOT_ANALOG_MASK;
            const uint8_t tail_scramble = read_u8(rec, m::TAIL_SCRAMBLE);
            const int tail = bits(tail_scramble, m::TAIL_TONE_SHIFT, m::TAIL_TONE_MASK);
            // The record's tail tone bits are masked a second time to the width of the channel
            // field, and the comparison below tells whether that lost anything.
            ch.tail_tone = tail & m::TAIL_TONE_FIELD_MASK;
            if (ch.tail_tone != tail)
                diag_line(QStringLiteral("Warning: legacy channel %1: tail tone %2 is out of range (0-%3), read as %4")
                              .arg(index)
                              .arg(tail)
                              .arg(m::TAIL_TONE_FIELD_MASK)
                              .arg(ch.tail_tone));
            ch.scramble = bits(tail_scramble, m::SCRAMBLE_SHIFT, m::SCRAMBLE_MASK);
            ch.mute_code = read_u32(rec, m::MUTE_CODE);
        }
        return out;
    } catch (const std::exception& e) {
        const QString reason = dynamic_cast<const Error*>(&e) ? static_cast<const Error&>(e).message()
                                                              : QString::fromLocal8Bit(e.what());
        diag_line(QStringLiteral("Warning: Error parsing legacy channel %1: %2").arg(index).arg(reason));
        // Written only here, so a caller that passes an empty string can tell a broken record from
        // an unused slot.
        if (failure) *failure = reason;
        return std::nullopt;
    }
}

}  // namespace kv8m
