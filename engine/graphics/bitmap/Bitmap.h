#pragma once

#include "graphics/bitmap/Palette.h"
#include "graphics/paint/Color.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace ZandrivelCore {

class InputStream;
class MPath;
class OutputStream;
struct Rect;
class Bitmap;

// Pixel type codes: bits 0-5 give the bits per pixel, 64 marks colour, 128 palette.
enum class BitmapType : uint32_t {
    Mono1 = 1,      // bit 7 of each byte is the leftmost pixel
    Alpha8 = 8,     // one byte of alpha or coverage
    Alpha16 = 16,   // 16-bit alpha, most significant byte first
    Color16 = 80,   // 5-6-5 red, green, blue, least significant byte first
    Color24 = 88,   // blue, green, red
    Color32 = 96,   // alpha, blue, green, red: the Color word most significant byte first
    Palette8 = 136, // palette index
};

// Bits per pixel of a type code.
constexpr uint32_t BitsPerPixel(BitmapType type) noexcept { return uint32_t(type) & 0x3F; }

// True for the seven type codes above.
bool IsKnownBitmapType(uint32_t code) noexcept;

// Reads one pixel as a Color; column and row wrap, so readers tile the bitmap.
using PixelReadFunction = Color (*)(const Bitmap& bitmap, uint32_t column, uint32_t row);

enum class BlurKernel {
    Box,
    Gaussian
};

// Edges that Bitmap::Trimmed may cut; combine with |.
enum TrimEdges : uint32_t {
    TrimLeft = 1,
    TrimRight = 2,
    TrimTop = 4,
    TrimBottom = 8,
    TrimAllEdges = 15,
};

// A raster image of one pixel type, rows top to bottom. A value with move
// semantics; copies are explicit (Clone).
class Bitmap {
public:
    // Largest pixel storage of a stored bitmap record; larger records are refused.
    static constexpr uint64_t MaxRecordPixelBytes = uint64_t(1) << 28;

    // The empty bitmap: type 8, no pixels, no palette.
    Bitmap() noexcept = default;
    // A cleared bitmap; row bytes are at least the minimum for the width. Throws
    // std::bad_alloc when the storage would exceed 4 GB.
    Bitmap(BitmapType type, int32_t width, int32_t height, uint32_t rowBytes = 0,
           std::shared_ptr<Palette> palette = nullptr);
    // Takes the other's pixels; the other keeps its type and palette but no pixels.
    Bitmap(Bitmap&& other) noexcept;
    Bitmap& operator=(Bitmap&& other) noexcept;
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;
    ~Bitmap() = default;

    // Smallest row bytes of a width in a type (a negative width counts as 0).
    static uint64_t MinimumRowBytes(BitmapType type, int64_t width) noexcept;

    BitmapType Type() const noexcept { return m_type; }
    uint32_t BitsPerPixel() const noexcept { return ZandrivelCore::BitsPerPixel(m_type); }
    int32_t Width() const noexcept { return m_width; }
    int32_t Height() const noexcept { return m_height; }
    uint32_t RowBytes() const noexcept { return m_rowBytes; }
    // True when the bitmap holds no pixels: width or height 0. Such a bitmap may
    // still carry up to 2^31 - 1 rows or row padding from its record, so every
    // operation that walks pixels asks this first and walks nothing.
    bool Empty() const noexcept { return m_width <= 0 || m_height <= 0; }
    // The first byte of the rows; null for a bitmap without storage.
    uint8_t* Pixels() noexcept { return m_storage.empty() ? nullptr : m_storage.data(); }
    const uint8_t* Pixels() const noexcept { return m_storage.empty() ? nullptr : m_storage.data(); }
    // The first byte of one row (0 <= row < height).
    uint8_t* Row(int32_t row) noexcept { return Pixels() + size_t(row) * m_rowBytes; }
    const uint8_t* Row(int32_t row) const noexcept { return Pixels() + size_t(row) * m_rowBytes; }
    // Row bytes times height.
    size_t StorageBytes() const noexcept { return m_storage.size(); }
    const std::shared_ptr<ZandrivelCore::Palette>& Palette() const noexcept { return m_palette; }
    void SetPalette(std::shared_ptr<ZandrivelCore::Palette> palette) noexcept { m_palette = std::move(palette); }

    // A copy with its own pixels and the shared palette.
    Bitmap Clone() const;
    // The part inside the rectangle, which is clipped in place to the bitmap.
    Bitmap Crop(Rect& rect) const;
    // Without the all-zero margins on the chosen edges; keptRect receives the kept
    // area in pixels of this bitmap (left, top, right, bottom).
    Bitmap Trimmed(uint32_t edges, Rect& keptRect) const;
    // Fills the path (1/64 pixel) into a type-8 bitmap at full strength with the
    // colour's grey level: covered pixels take it, partly covered ones move toward
    // it by their coverage. Returns Result::Success; throws Result::InvalidArgument for
    // another type and Result::General when a row holds more edges than the
    // fill's own cell block.
    uint32_t FillPathMono(const MPath& path, Color color);
    // The part under the path's bounding box (1/64 pixel), rounded outward to
    // whole pixels and limited to the bitmap; a type-8 bitmap keeps only the
    // bytes under the path, 0 elsewhere. pixelRect receives the pixel rectangle;
    // it has no area when the box misses the bitmap (zeros for type 8).
    Bitmap MaskFromPath(const MPath& path, Rect& pixelRect) const;
    // A type-96 copy of an 8-bit palette bitmap (0 x 0 when it is empty); others
    // are cloned.
    Bitmap ExpandPaletteToRgba() const;
    // A blurred, contrast-raised copy of a type-8 mask, larger by the kernel
    // radius on every side; an empty mask gives the empty bitmap, others are cloned.
    Bitmap Blur(BlurKernel kernel, double radius) const;
    // The byte weights (2r + 1 of them) that Blur uses for a kernel and radius.
    static std::vector<uint8_t> BlurWeights(BlurKernel kernel, double radius);
    // A type-136 copy of a 24- or 32-bit colour bitmap with at most 256 colours
    // (0 x 0 with the transparent entry alone when it is empty); others are cloned.
    Bitmap Quantize() const;
    // The reader of one pixel of this bitmap's type.
    PixelReadFunction PixelReader() const noexcept;

    // Writes the bitmap record; returns Result::Success or the failure's code.
    uint32_t Serialize(OutputStream& stream) const noexcept;
    // Reads a bitmap record; on failure sets code and gives the empty bitmap.
    static Bitmap Read(InputStream& stream, uint32_t& code) noexcept;

private:
    Bitmap CropBytes(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const;
    static Bitmap ReadRecord(InputStream& stream);

    std::shared_ptr<ZandrivelCore::Palette> m_palette;
    int32_t m_width = 0;
    int32_t m_height = 0;
    uint32_t m_rowBytes = 0;
    BitmapType m_type = BitmapType::Alpha8;
    std::vector<uint8_t> m_storage;
};

} // namespace ZandrivelCore
