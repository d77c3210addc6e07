#pragma once
// Byte layout of the frames spoken with the radio, in normal mode and with its
// bootloader. Shared by the link and by the virtual radio.
#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>

namespace kv8m {

// Normal mode.
inline constexpr int FRAME_SIZE = 1028;  // read answers and every 1 KiB write frame
inline constexpr int FRAME_DATA_OFFSET = 3;
inline constexpr int FRAME_DATA_SIZE = 1024;
inline constexpr std::uint8_t CMD_CONNECT = 0x34;
inline constexpr std::uint8_t CMD_READ_SPI = 0x52;
inline constexpr std::uint8_t CMD_ADDRESSBOOK = 0xA4;
inline constexpr std::uint8_t MESSAGE_REGION_ID = 0x97;  // `default_sms`
inline constexpr std::uint8_t ANSWER_ACK = 0x06;
inline constexpr std::uint8_t READ_REFUSED = 0xFF;
inline constexpr std::uint8_t ADDRESSBOOK_CAPACITY_MISMATCH = 0xA4;
inline constexpr std::uint8_t ADDRESSBOOK_CAPACITY_FULL = 0x4A;
inline constexpr int NOTIFY_FRAME_SIZE = 5;
inline constexpr int READ_REQUEST_SIZE = 4;
// The payload (4-byte length + data) never exceeds 28 MiB.
inline constexpr qsizetype ADDRESSBOOK_MAX_DATA = 29360124;

// Bootloader.
inline constexpr int FIRMWARE_SIZE = 251904;  // 246 KiB
inline constexpr int FIRMWARE_CHUNK_SIZE = 1024;
inline constexpr std::uint8_t FW_CHECKSUM_BASE = 0x48;
inline constexpr std::uint8_t CMD_HANDSHAKE = 0x39;
inline constexpr std::uint8_t CMD_WRITE_FW = 0x57;
inline constexpr std::uint8_t RESP_ACK = 0x06;
inline constexpr std::uint8_t RESP_ERROR = 0xFF;
inline constexpr int BOOTLOADER_FRAME_SIZE = 5;

// Sum of all bytes, modulo 256, started at `base`.
inline std::uint8_t sum8(QByteArrayView bytes, std::uint8_t base = 0) {
    unsigned s = base;
    for (char c : bytes) s += std::uint8_t(c);
    return std::uint8_t(s);
}

// Normal-mode rule: the last byte is the sum of the others.
inline bool checksum_valid(QByteArrayView frame, std::uint8_t base = 0) {
    if (frame.isEmpty()) return false;
    return sum8(frame.first(frame.size() - 1), base) == std::uint8_t(frame.back());
}

// Stores the checksum of all bytes but the last into the last byte.
inline void seal_frame(QByteArray& frame, std::uint8_t base = 0) {
    frame[frame.size() - 1] = char(sum8(QByteArrayView(frame).first(frame.size() - 1), base));
}

inline QByteArray notify_frame() { return QByteArray("\x34\x00\x00\x10\x44", 5); }
inline QByteArray close_frame() { return QByteArray("\x34\x52\x05\xEE\x79", 5); }

inline QByteArray read_request(int block) {
    QByteArray f(READ_REQUEST_SIZE, '\0');
    f[0] = char(CMD_READ_SPI);
    f[1] = char((block >> 8) & 0xFF);
    f[2] = char(block & 0xFF);
    seal_frame(f);
    return f;
}

inline QByteArray handshake_frame() {
    QByteArray f("\x39\x33\x05\x10\x00", 5);
    seal_frame(f, FW_CHECKSUM_BASE);
    return f;
}

inline QByteArray erase_frame() {
    QByteArray f("\x39\x33\x05\x55\x00", 5);
    seal_frame(f, FW_CHECKSUM_BASE);
    return f;
}

inline QByteArray probe_frame() { return QByteArray(1, char(RESP_ERROR)); }

}  // namespace kv8m
