#pragma once

#include <cstdint>
#include <limits>

namespace ZandrivelCore {

// One built tile of the GPU map: grid column, row and zoom, the kind (1 for
// the objects of the writable data bases, 0 for the read-only ones) and the
// style generation it is wanted for.
struct TileKey {
    // The zoom of the request that stops the tile workers.
    static constexpr int32_t KStopZoom = std::numeric_limits<int32_t>::min();
    // The generation of a tile whose map data changed: it matches no key.
    static constexpr int32_t KStaleGeneration = 0;

    int32_t x = 0;
    int32_t y = 0;
    int32_t zoom = 0;
    int32_t kind = 0;
    int32_t generation = 0;

    friend bool operator==(const TileKey&, const TileKey&) = default;

    // The request that stops the workers.
    static constexpr TileKey Stop() noexcept { return TileKey{0, 0, KStopZoom, 0, 0}; }
    // True for any key of the stop zoom.
    constexpr bool IsStop() const noexcept { return zoom == KStopZoom; }
    // True when the keys name the same square and kind, whatever the generation.
    constexpr bool SameSquare(const TileKey& other) const noexcept {
        return x == other.x && y == other.y && zoom == other.zoom && kind == other.kind;
    }
};

// Generations compared as unsigned, so that a wrapped generation counts as newer.
constexpr bool GenerationLess(int32_t a, int32_t b) noexcept { return uint32_t(a) < uint32_t(b); }

// The order of the tile workers' in-progress set: zoom, x, y, kind, then the
// generation as unsigned.
struct TTileKeyOrder {
    constexpr bool operator()(const TileKey& a, const TileKey& b) const noexcept {
        if (a.zoom != b.zoom)
            return a.zoom < b.zoom;
        if (a.x != b.x)
            return a.x < b.x;
        if (a.y != b.y)
            return a.y < b.y;
        if (a.kind != b.kind)
            return a.kind < b.kind;
        return GenerationLess(a.generation, b.generation);
    }
};

} // namespace ZandrivelCore
