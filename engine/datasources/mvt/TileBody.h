#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ZandrivelCore::Mvt {

// The most bytes a tile may inflate to: far above any real tile, far below
// what a few kilobytes of hostile deflate data can expand to.
inline constexpr size_t KMaxTileBytes = size_t(32) << 20;

// What the bytes of a tile body are, by their first bytes.
enum class TileBodyKind : uint8_t {
    // A decoded tile (it starts with its layers field), or bytes that are
    // neither of the two below: handed to the decoder as they are.
    Plain,
    // A gzip member (1F 8B).
    Gzip,
    // A zlib stream (a deflate header whose check bits hold).
    Zlib,
};

// Tile servers often send compressed tiles without declaring it; the client
// has already undone a declared encoding, so a tile is inflated once at most.
TileBodyKind RecogniseTileBody(std::string_view body) noexcept;

// The tile's own bytes: a gzip or zlib body inflated once, any other as it is.
// Throws Result::General when compressed bytes do not inflate whole (a
// preset dictionary, broken or cut data) or inflate to more than the cap.
std::string TileBytesOfBody(std::string body, size_t maxBytes = KMaxTileBytes);

} // namespace ZandrivelCore::Mvt
