#pragma once
// Builds codeplug images byte by byte for tests: an erased image of either size and
// layout, plus writers for single records that return the record's bytes so a test
// can poke further fields with the offsets of record_layout.h.
#include "kv8m_codeplug/byte_io.h"
#include "kv8m_codeplug/codecs.h"
#include "kv8m_codeplug/constants.h"
#include "kv8m_codeplug/record_layout.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstring>

namespace kv8m::test {

class ImageBuilder {
public:
    explicit ImageBuilder(bool current_layout = true, int size = TOTAL_SIZE) : data(size, char(EMPTY_BYTE)) {
        if (current_layout) std::memcpy(data.data() + OFFSET_CFG + BETA41_MAGIC_OFFSET, BETA41_MAGIC, 4);
    }

    QByteArray data;

    char* at(int offset) { return data.data() + offset; }
    char* channel(int slot) { return at(OFFSET_CHANNELS + slot * CHANNEL_SIZE); }
    char* contact(int slot) { return at(OFFSET_CONTACTS + slot * CONTACT_SIZE); }
    char* group_list(int slot, int record_size = GROUP_LIST_SIZE) { return at(OFFSET_GROUPLISTS + slot * record_size); }
    char* zone(int slot) { return at(OFFSET_ZONES + slot * ZONE_SIZE); }
    char* key(int slot) { return at(OFFSET_ENCRYPT + slot * ENCRYPT_KEY_SIZE); }

    static void text(char* rec, int offset, const QString& s, int width) { write_fixed_text(rec + offset, s, width); }
    static void bytes(char* rec, int offset, const QByteArray& b) {
        std::memcpy(rec + offset, b.constData(), size_t(b.size()));
    }

    // Current-layout channel: flags 0 (digital, own radio ID), every other byte 0 except
    // the erased reserved pair, no contact (0xFFFF) and the given frequencies and name.
    char* put_channel(int slot, const QString& name, uint32_t rx, uint32_t tx, bool analog = false) {
        namespace m = channel_map;
        char* r = channel(slot);
        std::memset(r, 0, m::SIZE);
        write_u8(r, m::FLAGS, analog ? uint8_t(1u << m::ANALOG_SHIFT) : 0);
        write_u32(r, m::RX_FREQ, rx);
        write_u32(r, m::TX_FREQ, tx);
        write_u16(r, m::CONTACT, 0xFFFF);
        write_u16(r, m::RESERVED, 0xFFFF);
        text(r, m::NAME, name, m::NAME_SIZE);
        return r;
    }

    // Legacy-layout channel: all zeros (digital fields: radio ID, no references but the
    // contact 0xFFFF) with the given mode byte, frequencies and name.
    char* put_legacy_channel(int slot, uint8_t mode, const QString& name, uint32_t rx, uint32_t tx) {
        namespace m = legacy_channel_map;
        char* r = channel(slot);
        std::memset(r, 0, m::SIZE);
        write_u8(r, m::MODE, mode);
        write_u32(r, m::RX_FREQ, rx);
        write_u32(r, m::TX_FREQ, tx);
        if (mode == CHANNEL_MODE_DIGITAL) write_u16(r, m::CONTACT, 0xFFFF);
        text(r, m::NAME, name, m::NAME_SIZE);
        return r;
    }

    char* put_contact(int slot, uint8_t type, uint32_t dmr_id, const QString& name) {
        namespace m = contact_map;
        char* r = contact(slot);
        write_u8(r, m::RESERVED_0, 0);
        write_u8(r, m::TYPE, type);
        encode_bcd(dmr_id, r + m::DMR_ID);
        text(r, m::NAME, name, m::NAME_SIZE);
        return r;
    }

    // Group list of either geometry; `contact_slots` fill the first references, the rest stay 0xFFFF.
    char* put_group_list(int slot, const QString& name, const QList<uint16_t>& contact_slots,
                         int record_size = GROUP_LIST_SIZE) {
        namespace m = group_list_map;
        char* r = group_list(slot, record_size);
        std::memset(r, 0xFF, size_t(record_size));
        write_u8(r, m::RESERVED_0, 0);
        write_u8(r, m::IN_USE, m::IN_USE_MARK);
        text(r, m::NAME, name, m::NAME_SIZE);
        for (qsizetype i = 0; i < contact_slots.size(); ++i) write_u16(r, m::CONTACTS + 2 * int(i), contact_slots[i]);
        return r;
    }

    // Zone with count = number of references unless given; scan bitmap erased (all in scan).
    char* put_zone(int slot, const QString& name, const QList<uint16_t>& channel_slots, int count = -1,
                   uint8_t cur_a = 0, uint8_t cur_b = 0) {
        namespace m = zone_map;
        char* r = zone(slot);
        std::memset(r, 0xFF, m::SIZE);
        write_u16(r, m::COUNT, uint16_t(count < 0 ? channel_slots.size() : count));
        write_u8(r, m::CUR_CH_A, cur_a);
        write_u8(r, m::CUR_CH_B, cur_b);
        text(r, m::NAME, name, m::NAME_SIZE);
        for (qsizetype i = 0; i < channel_slots.size(); ++i) write_u16(r, m::CHANNELS + 2 * int(i), channel_slots[i]);
        return r;
    }

    char* put_key(int slot, uint8_t type, const QString& alias, const QByteArray& value_bytes) {
        namespace m = key_map;
        char* r = key(slot);
        std::memset(r, 0xFF, m::SIZE);
        write_u8(r, m::NUMBER, uint8_t(slot + 1));
        write_u8(r, m::TYPE, type);
        text(r, m::ALIAS, alias, m::ALIAS_SIZE);
        bytes(r, m::VALUE, value_bytes.left(m::VALUE_SIZE));
        return r;
    }
};

}  // namespace kv8m::test
