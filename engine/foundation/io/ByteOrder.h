#pragma once

#include <cstdint>

namespace ZandrivelCore {

// Whole numbers stored in a fixed byte order, read from and written to the
// bytes at p whatever order the machine keeps them in.
constexpr uint16_t LittleEndian16(const uint8_t* p) noexcept { return uint16_t(p[0] | p[1] << 8); }

constexpr uint32_t LittleEndian32(const uint8_t* p) noexcept {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

constexpr uint32_t BigEndian32(const uint8_t* p) noexcept {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

constexpr void StoreLittleEndian32(uint8_t* p, uint32_t value) noexcept {
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
    p[2] = uint8_t(value >> 16);
    p[3] = uint8_t(value >> 24);
}

} // namespace ZandrivelCore
