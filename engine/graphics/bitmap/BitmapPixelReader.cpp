/*
 * Reads single pixels of each bitmap type as a Color. PixelReader chooses the function once from
 * the type, so a caller can read many pixels without repeating the switch. The readers reduce
 * coordinates modulo the width and height and do no checks for missing pixels; the selection does
 * that for them, so a reader must be chosen again if the bitmap is moved from or assigned.
 */
#include "graphics/bitmap/Bitmap.h"

namespace ZandrivelCore {

namespace {

// The byte offset of the first byte of the wrapped pixel; the bitmap is not empty.
size_t WrappedOffset(const Bitmap& bitmap, uint32_t column, uint32_t row, uint32_t bytesPerPixel) noexcept {
    // The remainder makes the image repeat: at width 10, column 23 reads column 3. A zero width or
    // height would divide by zero here.
    uint32_t x = column % uint32_t(bitmap.Width());
    uint32_t y = row % uint32_t(bitmap.Height());
    return size_t(y) * bitmap.RowBytes() + size_t(x) * bytesPerPixel;
}

Color ReadNothing(const Bitmap&, uint32_t, uint32_t) { return Color(0); }

Color ReadMono1(const Bitmap& bitmap, uint32_t column, uint32_t row) {
    uint32_t x = column % uint32_t(bitmap.Width());
    uint32_t y = row % uint32_t(bitmap.Height());
    uint8_t byte = bitmap.Row(int32_t(y))[x / 8];
    // Column 10 lies in byte 1 and is shifted down by 5, since the leftmost pixel is the top bit.
    return Color((byte >> (7 - x % 8)) & 1 ? Color::OpaqueBlack : Color::TransparentBlack);
}

Color ReadAlpha8(const Bitmap& bitmap, uint32_t column, uint32_t row) {
    return Color(uint32_t(bitmap.Pixels()[WrappedOffset(bitmap, column, row, 1)]) << 24);
}

Color ReadAlpha16(const Bitmap& bitmap, uint32_t column, uint32_t row) {
    const uint8_t* pixel = bitmap.Pixels() + WrappedOffset(bitmap, column, row, 2);
    uint32_t value = uint32_t(pixel[0]) << 8 | pixel[1];
    // Dividing by 257 maps 0 to 65535 exactly onto 0 to 255, as 255 * 257 = 65535.
    return Color((value / 257) << 24);
}

Color ReadColor16(const Bitmap& bitmap, uint32_t column, uint32_t row) {
    const uint8_t* pixel = bitmap.Pixels() + WrappedOffset(bitmap, column, row, 2);
    uint32_t word = uint32_t(pixel[0]) | uint32_t(pixel[1]) << 8;
    uint32_t red = word >> 11;
    uint32_t green = (word >> 5) & 0x3F;
    uint32_t blue = word & 0x1F;
    // Adding the top bits back in lets full strength reach 255: red 31 gives 248 + 7, and green 63
    // gives 252 + 3.
    return Color::FromChannels(red * 8 + red / 4, green * 4 + green / 16, blue * 8 + blue / 4);
}

Color ReadColor24(const Bitmap& bitmap, uint32_t column, uint32_t row) {
    const uint8_t* pixel = bitmap.Pixels() + WrappedOffset(bitmap, column, row, 3);
    return Color::FromChannels(pixel[2], pixel[1], pixel[0]);
}

Color ReadColor32(const Bitmap& bitmap, uint32_t column, uint32_t row) {
    const uint8_t* pixel = bitmap.Pixels() + WrappedOffset(bitmap, column, row, 4);
    // The bytes are stored alpha first, so they are passed in reverse order.
    return Color::FromChannels(pixel[3], pixel[2], pixel[1], pixel[0]);
}

Color ReadPalette8(const Bitmap& bitmap, uint32_t column, uint32_t row) {
    const auto& palette = bitmap.Palette();
    // A palette type does not guarantee a palette, as the constructor accepts a null one; each
    // pixel then reads as 0.
    if (!palette)
        return Color(0);
    return palette->Entry(bitmap.Pixels()[WrappedOffset(bitmap, column, row, 1)]);
}

} // namespace

PixelReadFunction Bitmap::PixelReader() const noexcept {
    // Has to come before the switch, because the other readers divide by the size and dereference
    // the pixels.
    if (Empty() || !Pixels())
        return ReadNothing;
    switch (m_type) {
        case BitmapType::Mono1:
            return ReadMono1;
        case BitmapType::Alpha8:
            return ReadAlpha8;
        case BitmapType::Alpha16:
            return ReadAlpha16;
        case BitmapType::Color16:
            return ReadColor16;
        case BitmapType::Color24:
            return ReadColor24;
        case BitmapType::Color32:
            return ReadColor32;
        case BitmapType::Palette8:
            return ReadPalette8;
    }
    return ReadNothing;
}

} // namespace ZandrivelCore
