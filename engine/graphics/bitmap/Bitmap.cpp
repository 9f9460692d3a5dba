/*
 * Creates, moves, copies and byte-crops bitmap storage, and expands 8-bit palette images to 32-bit
 * colour. The sizing constructor fixes the row length and clears the pixels; cropping and
 * expansion build their results through it and then fill them row by row. Copies, crops and moves
 * share the palette by pointer, so only the pixel bytes are duplicated or handed over.
 */
#include "graphics/bitmap/Bitmap.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace ZandrivelCore {

namespace {

// Storage beyond the 32-bit range that the record and row fields describe is
// refused as exhausted memory rather than wrapped, so that a size never
// silently shrinks below what the rows address.
constexpr uint64_t MaxStorageBytes = uint64_t(1) << 32;

uint64_t CeilDiv(uint64_t value, uint64_t divisor) noexcept { return (value + divisor - 1) / divisor; }

} // namespace

bool IsKnownBitmapType(uint32_t code) noexcept {
    // The enum has a fixed 32-bit underlying type, so casting an arbitrary code is well defined;
    // 72, for example, matches no case and gives false.
    switch (BitmapType(code)) {
        case BitmapType::Mono1:
        case BitmapType::Alpha8:
        case BitmapType::Alpha16:
        case BitmapType::Color16:
        case BitmapType::Color24:
        case BitmapType::Color32:
        case BitmapType::Palette8:
            return true;
    }
    return false;
}

uint64_t Bitmap::MinimumRowBytes(BitmapType type, int64_t width) noexcept {
    if (width <= 0)
        return 0;
    // Widening before the multiplication keeps large widths from overflowing. Ten mono pixels need
    // 10 bits and so 2 bytes.
    return CeilDiv(uint64_t(width) * ZandrivelCore::BitsPerPixel(type), 8);
}

Bitmap::Bitmap(BitmapType type, int32_t width, int32_t height, uint32_t rowBytes,
               std::shared_ptr<ZandrivelCore::Palette> palette)
    : m_palette(std::move(palette)), m_width(std::max(width, 0)), m_height(std::max(height, 0)), m_type(type) {
    uint64_t row = std::max<uint64_t>(rowBytes, MinimumRowBytes(type, m_width));
    uint64_t rows = uint64_t(m_height);
    // The row is tested on its own because it must fit the 32-bit field. Both factors then lie
    // below 2^32, so their product cannot wrap in 64 bits.
    if (row > UINT32_MAX || row * rows > MaxStorageBytes)
        throw std::bad_alloc();
    m_rowBytes = uint32_t(row);
    m_storage.assign(size_t(row * rows), 0);
}

Bitmap::Bitmap(Bitmap&& other) noexcept
    : m_palette(other.m_palette), m_width(other.m_width), m_height(other.m_height), m_rowBytes(other.m_rowBytes),
      m_type(other.m_type), m_storage(std::move(other.m_storage)) {
    // The size is zeroed along with the storage, so Empty() holds for the source and pixel walks
    // skip it instead of addressing rows that are gone.
    other.m_storage.clear();
    other.m_width = other.m_height = 0;
    other.m_rowBytes = 0;
}

Bitmap& Bitmap::operator=(Bitmap&& other) noexcept {
    if (this == &other)
        return *this;
    m_storage = std::move(other.m_storage);
    // Copied rather than moved, since the source has to keep its palette.
    m_palette = other.m_palette;
    m_width = other.m_width;
    m_height = other.m_height;
    m_rowBytes = other.m_rowBytes;
    m_type = other.m_type;
    other.m_storage.clear();
    other.m_width = other.m_height = 0;
    other.m_rowBytes = 0;
    return *this;
}

Bitmap Bitmap::Clone() const {
    Bitmap copy;
    copy.m_palette = m_palette;
    copy.m_width = m_width;
    copy.m_height = m_height;
    copy.m_rowBytes = m_rowBytes;
    copy.m_type = m_type;
    copy.m_storage = m_storage;
    return copy;
}

Bitmap Bitmap::CropBytes(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const {
    uint32_t bits = BitsPerPixel();
    // The rectangle must already be clipped and not empty. In a 24-bit bitmap, columns 2 to 5
    // start at byte 6 and end at byte 15, giving rows of 9 bytes.
    uint64_t firstByte = uint64_t(x0) * bits / 8;
    uint64_t rowBytes = CeilDiv(uint64_t(x1) * bits, 8) - firstByte;
    Bitmap result(m_type, x1 - x0, y1 - y0, uint32_t(rowBytes), m_palette);
    for (int32_t y = y0; y < y1; ++y)
        std::memcpy(result.Row(y - y0), Row(y) + firstByte, size_t(rowBytes));
    return result;
}

Bitmap Bitmap::ExpandPaletteToRgba() const {
    // The test is on the bit count, not the type, so an Alpha8 bitmap that carries a palette is
    // expanded too.
    if (!m_palette || BitsPerPixel() != 8)
        return Clone();
    if (Empty())
        return Bitmap(BitmapType::Color32, 0, 0);
    Bitmap result(BitmapType::Color32, m_width, m_height);
    const ZandrivelCore::Palette& palette = *m_palette;
    for (int32_t y = 0; y < m_height; ++y) {
        const uint8_t* source = Row(y);
        uint8_t* target = result.Row(y);
        for (int32_t x = 0; x < m_width; ++x) {
            uint32_t word = palette.Entry(source[x]).Word();
            // Shifting writes the word most significant byte first whatever the machine's byte
            // order: 0x80102030 is stored as 80 10 20 30.
            target[4 * x] = uint8_t(word >> 24);
            target[4 * x + 1] = uint8_t(word >> 16);
            target[4 * x + 2] = uint8_t(word >> 8);
            target[4 * x + 3] = uint8_t(word);
        }
    }
    return result;
}

} // namespace ZandrivelCore
