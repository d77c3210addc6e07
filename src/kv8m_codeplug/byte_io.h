#pragma once
#include <QByteArray>
#include <cstdint>

// Little-endian access to the fixed-size records of the codeplug image. The
// callers check that the record lies inside the image before they read it.
namespace kv8m {

inline uint8_t read_u8(const char* p, int offset) { return static_cast<uint8_t>(p[offset]); }

inline uint16_t read_u16(const char* p, int offset) {
    return static_cast<uint16_t>(read_u8(p, offset) | (read_u8(p, offset + 1) << 8));
}

inline uint32_t read_u32(const char* p, int offset) {
    return uint32_t(read_u16(p, offset)) | (uint32_t(read_u16(p, offset + 2)) << 16);
}

inline void write_u8(char* p, int offset, uint8_t v) { p[offset] = static_cast<char>(v); }

inline void write_u16(char* p, int offset, uint16_t v) {
    write_u8(p, offset, uint8_t(v & 0xFF));
    write_u8(p, offset + 1, uint8_t(v >> 8));
}

inline void write_u32(char* p, int offset, uint32_t v) {
    write_u16(p, offset, uint16_t(v & 0xFFFF));
    write_u16(p, offset + 2, uint16_t(v >> 16));
}

// (byte >> shift) & mask
inline int bits(uint8_t byte, int shift, int mask) { return (byte >> shift) & mask; }

}  // namespace kv8m
