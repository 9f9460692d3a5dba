#pragma once

#include <cstddef>
#include <cstdint>

namespace ZandrivelCore {

// One tile of the web-Mercator pyramid: x grows eastward and y southward from
// the north-west corner, each from 0 to 2^zoom - 1.
struct TileKey {
    int32_t zoom = 0;
    int32_t x = 0;
    int32_t y = 0;

    friend bool operator==(const TileKey&, const TileKey&) = default;
};

// H(zoom) ^ H(x) << 1 ^ H(y) << 2, H being the 64-bit FNV-1a hash of a
// number's four bytes, least significant first.
struct TileKeyHash {
    static constexpr uint64_t Fnv1a(int32_t value) noexcept {
        uint64_t hash = 0xCBF29CE484222325ull;
        for (int shift = 0; shift < 32; shift += 8) {
            hash ^= (uint32_t(value) >> shift) & 0xFFu;
            hash *= 0x100000001B3ull;
        }
        return hash;
    }
    size_t operator()(const TileKey& key) const noexcept {
        return size_t(Fnv1a(key.zoom) ^ Fnv1a(key.x) << 1 ^ Fnv1a(key.y) << 2);
    }
};

} // namespace ZandrivelCore
