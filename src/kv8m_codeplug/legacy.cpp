#include "kv8m_codeplug/legacy.h"

#include "kv8m_codeplug/byte_io.h"
#include "kv8m_codeplug/codecs.h"
#include "kv8m_codeplug/diag.h"
#include "kv8m_codeplug/errors.h"
#include "kv8m_codeplug/record_layout.h"
#include "kv8m_codeplug/tones.h"

namespace kv8m {
namespace {
constexpr uint32_t ERASED_U32 = 0xFFFFFFFF;
constexpr uint16_t NO_CONTACT = 0xFFFF;
}  // namespace

std::optional<ParsedChannel> parse_channel_legacy(const QByteArray& data, int index) {
    namespace m = legacy_channel_map;
    if (index < 0 || index >= MAX_CHANNELS || OFFSET_CHANNELS + qint64(index + 1) * m::SIZE > data.size())
        return std::nullopt;
    const char* rec = data.constData() + OFFSET_CHANNELS + index * m::SIZE;
    const uint8_t mode = read_u8(rec, m::MODE);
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

        ParsedChannel out{Channel::make(std::move(fields))};
        Channel& ch = out.channel;
        if (ch.is_digital()) {
            ch.use_radio_id = read_u8(rec, m::ID_SELECT) == 0;
            ch.dmr_time_slot = read_u8(rec, m::TIME_SLOT);
            ch.dmr_color_code = read_u8(rec, m::COLOR_CODE);
            ch.dmr_mode = read_u8(rec, m::DMR_MODE);
            ch.dmr_monitor = read_u8(rec, m::MONITOR);
            ch.dmr_busy_lock = read_u8(rec, m::DMR_BUSY_LOCK);
            ch.tot = read_u8(rec, m::TOT);
            ch.alarm = read_u8(rec, m::ALARM);
            out.group_list_number = read_u16(rec, m::GROUP_LIST);
            const uint16_t contact = read_u16(rec, m::CONTACT);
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
            ch.ana_busy_lock = read_u8(rec, m::ANA_BUSY_LOCK);
            ch.tot_analog = read_u8(rec, m::TOT_ANALOG) & m::TOT_ANALOG_MASK;
            const uint8_t tail_scramble = read_u8(rec, m::TAIL_SCRAMBLE);
            ch.tail_tone = bits(tail_scramble, m::TAIL_TONE_SHIFT, m::TAIL_TONE_MASK);
            ch.scramble = bits(tail_scramble, m::SCRAMBLE_SHIFT, m::SCRAMBLE_MASK);
            ch.mute_code = read_u32(rec, m::MUTE_CODE);
        }
        return out;
    } catch (const std::exception& e) {
        const QString reason = dynamic_cast<const Error*>(&e) ? static_cast<const Error&>(e).message()
                                                              : QString::fromLocal8Bit(e.what());
        diag_line(QStringLiteral("Warning: Error parsing legacy channel %1: %2").arg(index).arg(reason));
        return std::nullopt;
    }
}

}  // namespace kv8m
