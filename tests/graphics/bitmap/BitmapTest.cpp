/*
 * Checks how a bitmap stores, moves, cuts, blurs, reads and reduces its pixels, by comparing the
 * raw bytes or colour words that come out with values worked out by hand. Many tests run a table
 * of named cases, with the name put in the trace so that a failure tells which row broke. Small
 * helpers build a bitmap from literal bytes and hand its storage back as a vector, padding
 * included. The tests share no state and can run in whatever order. Much of what they pin down is
 * edge behaviour: clipped rectangles, missing palettes, empty bitmaps and sizes close to the
 * 32-bit limits.
 */
#include "graphics/bitmap/Bitmap.h"

#include "geometry/shapes/Rect.h"

#include <climits>
#include <cstring>
#include <new>
#include <set>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;

namespace {

// The byte list has to fill the storage exactly, row padding included. The size check is an
// EXPECT, so the copy still runs after a mismatch; a case with too many bytes would write past the
// pixels.
Bitmap MakeBitmap(BitmapType type, int32_t width, int32_t height, const std::vector<uint8_t>& bytes,
                  uint32_t rowBytes = 0) {
    Bitmap bitmap(type, width, height, rowBytes);
    EXPECT_EQ(bytes.size(), bitmap.StorageBytes());
    std::memcpy(bitmap.Pixels(), bytes.data(), bytes.size());
    return bitmap;
}

std::vector<uint8_t> PixelBytes(const Bitmap& bitmap) {
    // Takes whole rows with their padding, so a comparison also fixes the row size and what the
    // padding holds.
    return std::vector<uint8_t>(bitmap.Pixels(), bitmap.Pixels() + bitmap.StorageBytes());
}

// Writes the order the 32-bit type has in memory: alpha first, then blue, green and red. The
// colour is stored as given, with no multiplication by alpha.
void SetColor32(Bitmap& bitmap, int32_t x, int32_t y, Color color) {
    uint8_t* pixel = bitmap.Row(y) + 4 * x;
    pixel[0] = uint8_t(color.Alpha());
    pixel[1] = uint8_t(color.Blue());
    pixel[2] = uint8_t(color.Green());
    pixel[3] = uint8_t(color.Red());
}

} // namespace

TEST(BitmapTest, RowBytesCoverTheWidth) {
    struct Case {
        const char* name;
        BitmapType type;
        int32_t width;
        uint32_t requested;
        uint32_t expected;
    };
    // Without a request a row is as long as its pixels need, rounded up to whole bytes and no
    // further: 9 one-bit columns take 2 bytes, five 24-bit pixels 15. A larger request is kept (12
    // for a need of 8), a smaller one is raised (3 becomes 8), and a negative width counts as
    // zero.
    const Case cases[] = {
        {"mono width 9", BitmapType::Mono1, 9, 0, 2},
        {"24-bit width 5", BitmapType::Color24, 5, 0, 15},
        {"16-bit alpha width 3", BitmapType::Alpha16, 3, 0, 6},
        {"32-bit width 2 padded", BitmapType::Color32, 2, 12, 12},
        {"request below minimum", BitmapType::Color32, 2, 3, 8},
        {"negative width", BitmapType::Alpha8, -4, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap bitmap(c.type, c.width, 3, c.requested);
        EXPECT_EQ(c.expected, bitmap.RowBytes());
        EXPECT_EQ(size_t(c.expected) * 3, bitmap.StorageBytes());
        // New storage must be zeroed, padding too; later tests set one byte and rely on the rest
        // being 0.
        for (uint8_t byte : PixelBytes(bitmap))
            EXPECT_EQ(0, byte);
    }
}

TEST(BitmapTest, SizesBeyondFourGigabytesAreRefused) {
    // One row of 2^30 pixels of 4 bytes is already 2^32 bytes, so 32-bit arithmetic would wrap to
    // 0 and allocate far too little.
    EXPECT_THROW(Bitmap(BitmapType::Color32, 0x40000000, 0x40000000), std::bad_alloc);
    // The row size fits 32 bits here, and it is the multiplication by two rows that goes beyond
    // them.
    EXPECT_THROW(Bitmap(BitmapType::Alpha8, 16, 2, 0xFFFFFFFF), std::bad_alloc);
}

TEST(BitmapTest, MoveLeavesTypeAndPalette) {
    auto palette = Palette::Create({Color(0), Color(0xFF0000FF)});
    Bitmap source(BitmapType::Palette8, 4, 2, 0, palette);
    Bitmap moved(std::move(source));
    EXPECT_EQ(4, moved.Width());
    EXPECT_EQ(8u, moved.StorageBytes());
    EXPECT_EQ(palette, moved.Palette());
    // The state after a move is part of the contract and is read on purpose: size, row bytes and
    // pixels are gone, while type and palette stay behind. The palette is shared, so source and
    // target point to the same one.
    EXPECT_EQ(0, source.Width());
    EXPECT_EQ(0u, source.RowBytes());
    EXPECT_EQ(nullptr, source.Pixels());
    EXPECT_EQ(BitmapType::Palette8, source.Type());
    EXPECT_EQ(palette, source.Palette());

    Bitmap assigned;
    // Move assignment must empty its source in the same way as move construction.
    assigned = std::move(moved);
    EXPECT_EQ(2, assigned.Height());
    EXPECT_EQ(0, moved.Height());
}

TEST(BitmapTest, CropClipsTheRectangle) {
    Bitmap bitmap = MakeBitmap(BitmapType::Alpha8, 4, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    struct Case {
        const char* name;
        Rect request;
        Rect clipped;
        std::vector<uint8_t> bytes;
    };
    // The bytes count up from 1 in rows of four, so the expected values can be read off: columns 1
    // to 2 of rows 1 to 2 hold 6, 7 and 10, 11. Maximum edges are exclusive.
    const Case cases[] = {
        {"whole", Rect(0, 0, 4, 3), Rect(0, 0, 4, 3), PixelBytes(bitmap)},
        {"beyond", Rect(-5, -5, 40, 30), Rect(0, 0, 4, 3), PixelBytes(bitmap)},
        {"inner", Rect(1, 1, 3, 3), Rect(1, 1, 3, 3), {6, 7, 10, 11}},
        {"overhanging corner", Rect(3, 2, 9, 9), Rect(3, 2, 4, 3), {12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Crop writes the clipped rectangle back into its argument, so it gets a copy and the case
        // keeps its request.
        Rect rect = c.request;
        Bitmap cropped = bitmap.Crop(rect);
        EXPECT_EQ(c.clipped, rect);
        EXPECT_EQ(rect.maxX - rect.minX, cropped.Width());
        EXPECT_EQ(c.bytes, PixelBytes(cropped));
    }
    // No overlap is not an error: the result is an empty bitmap that still carries the source's
    // type.
    Rect outside(10, 10, 20, 20);
    Bitmap empty = bitmap.Crop(outside);
    EXPECT_TRUE(empty.Empty());
    EXPECT_EQ(BitmapType::Alpha8, empty.Type());
    EXPECT_EQ(0u, empty.StorageBytes());
}

TEST(BitmapTest, CropOfMonoStartsAtTheByteOfTheFirstColumn) {
    Bitmap mono = MakeBitmap(BitmapType::Mono1, 16, 2, {0xAB, 0xCD, 0x12, 0x34});
    // Columns 4 to 11 touch bytes 0 and 1 of the row, and both are copied without shifting any
    // bits. The crop is 8 columns wide yet has 2 row bytes, and its column 0 is the source's
    // column 0, not column 4.
    Rect rect(4, 1, 12, 2);
    Bitmap cropped = mono.Crop(rect);
    EXPECT_EQ(8, cropped.Width());
    EXPECT_EQ(2u, cropped.RowBytes());
    EXPECT_EQ((std::vector<uint8_t>{0x12, 0x34}), PixelBytes(cropped));
}

TEST(BitmapTest, TrimKeepsTheNonZeroBytes) {
    Bitmap bitmap(BitmapType::Color32, 6, 5);
    // Byte 13 of the row belongs to pixel 13 / 4 = 3. Its alpha stays 0, which shows that trimming
    // looks for non-zero bytes and not for visible pixels.
    bitmap.Row(2)[3 * 4 + 1] = 0x7F; // blue of pixel (3, 2)
    Rect kept;
    Bitmap trimmed = bitmap.Trimmed(TrimAllEdges, kept);
    EXPECT_EQ(Rect(3, 2, 4, 3), kept);
    EXPECT_EQ(1, trimmed.Width());
    EXPECT_EQ(1, trimmed.Height());
    EXPECT_EQ((std::vector<uint8_t>{0, 0x7F, 0, 0}), PixelBytes(trimmed));

    // Edges that are not asked for stay at the bitmap's own: right 6 and bottom 5. Three columns
    // remain, hence 12 row bytes.
    Bitmap leftAndTop = bitmap.Trimmed(TrimLeft | TrimTop, kept);
    EXPECT_EQ(Rect(3, 2, 6, 5), kept);
    EXPECT_EQ(3, leftAndTop.Width());
    EXPECT_EQ(3, leftAndTop.Height());
    EXPECT_EQ(12u, leftAndTop.RowBytes());

    Bitmap blank(BitmapType::Alpha8, 4, 4);
    // A bitmap of zeros trims to nothing even when a single edge is asked for.
    EXPECT_TRUE(blank.Trimmed(TrimAllEdges, kept).Empty());
    EXPECT_TRUE(blank.Trimmed(TrimRight, kept).Empty());
}

TEST(BitmapTest, TrimRoundingUpToWholePixelsStaysInsideTheRow) {
    // 24-bit pixels in 16 row bytes: a byte in the padding rounds up past the row.
    Bitmap bitmap(BitmapType::Color24, 5, 2, 16);
    // Five pixels use bytes 0 to 14, so byte 15 is padding. It counts as part of column 15 / 3 =
    // 5, which makes the kept right edge 6, beyond the width of 5.
    bitmap.Row(1)[15] = 9;
    Rect kept;
    Bitmap trimmed = bitmap.Trimmed(TrimAllEdges, kept);
    EXPECT_EQ(Rect(5, 1, 6, 2), kept);
    // Column 5 would need bytes 15 to 17, but the row ends after byte 15, and this is the last row
    // of the storage. The copy must stop there and leave the other two bytes 0.
    EXPECT_EQ((std::vector<uint8_t>{9, 0, 0}), PixelBytes(trimmed));
}

TEST(BitmapTest, TrimOfAMonoRowReachingColumnTwoToTheThirtyFirst) {
    // 2^28 row bytes hold 2^31 one-bit columns, one past the 32-bit range.
    Bitmap bitmap(BitmapType::Mono1, 8, 1, uint32_t(1) << 28);
    // The last byte holds columns 2^31 - 8 to 2^31 - 1, and the value 1 sets the last of them.
    bitmap.Row(0)[bitmap.RowBytes() - 1] = 1;
    Rect kept;
    Bitmap trimmed = bitmap.Trimmed(TrimLeft | TrimRight, kept);
    // The left edge 2^31 - 8 equals INT32_MAX - 7. The right edge would be 2^31, which does not
    // fit, so it is held at INT32_MAX and the width is 7 instead of 8. The byte itself is still
    // copied whole.
    EXPECT_EQ(Rect(INT32_MAX - 7, 0, INT32_MAX, 1), kept);
    EXPECT_EQ(7, trimmed.Width());
    EXPECT_EQ((std::vector<uint8_t>{1}), PixelBytes(trimmed));
}

TEST(BitmapTest, PixelReaderOfEachType) {
    auto palette = Palette::Create({Color(0), Color(0x80402010)});
    struct Case {
        const char* name;
        BitmapType type;
        std::vector<uint8_t> bytes; // one pixel
        uint32_t expected;
    };
    // Words hold alpha in the top byte, then blue, green and red. The 16-bit colour bytes 0x08,
    // 0x84 form 0x8408, low byte first: red 16, green 32, blue 8. Widened to 8 bits by repeating
    // their top bits they become 0x84, 0x82 and 0x42. Mask types give black with the mask value as
    // alpha; 16-bit alpha 1 is too small to reach 1 in 8 bits.
    const Case cases[] = {
        {"mono set", BitmapType::Mono1, {0x80}, 0xFF000000},
        {"mono clear", BitmapType::Mono1, {0x7F}, 0},
        {"alpha 8", BitmapType::Alpha8, {0x9A}, 0x9A000000},
        {"alpha 16", BitmapType::Alpha16, {0xFF, 0xFF}, 0xFF000000},
        {"alpha 16 below 257", BitmapType::Alpha16, {0x01, 0x00}, 0},
        {"5-6-5 white", BitmapType::Color16, {0xFF, 0xFF}, 0xFFFFFFFF},
        {"5-6-5 red 16 green 32 blue 8", BitmapType::Color16, {0x08, 0x84}, 0xFF428284},
        {"24-bit", BitmapType::Color24, {0x30, 0x20, 0x10}, 0xFF302010},
        {"32-bit", BitmapType::Color32, {0x80, 0x30, 0x20, 0x10}, 0x80302010},
        {"palette entry", BitmapType::Palette8, {1}, 0x80402010},
        {"palette index beyond", BitmapType::Palette8, {2}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap bitmap = MakeBitmap(c.type, 1, 1, c.bytes);
        if (c.type == BitmapType::Palette8)
            bitmap.SetPalette(palette);
        EXPECT_EQ(c.expected, bitmap.PixelReader()(bitmap, 0, 0).Word());
    }
    // An indexed bitmap without a palette reads as transparent instead of following a null
    // pointer.
    Bitmap noPalette = MakeBitmap(BitmapType::Palette8, 1, 1, {1});
    EXPECT_EQ(0u, noPalette.PixelReader()(noPalette, 0, 0).Word());
    // An empty bitmap has no size to wrap by, so its reader must give 0 before it divides by the
    // width or height.
    Bitmap empty;
    EXPECT_EQ(0u, empty.PixelReader()(empty, 3, 3).Word());
}

TEST(BitmapTest, PixelReaderWraps) {
    Bitmap bitmap(BitmapType::Alpha8, 4, 4);
    bitmap.Row(2)[1] = 77;
    PixelReadFunction read = bitmap.PixelReader();
    // Coordinates are taken modulo the size, 5 to 1 and 6 to 2, so a bitmap can be read as a
    // repeating pattern.
    EXPECT_EQ(read(bitmap, 1, 2), read(bitmap, 5, 6));
    EXPECT_EQ(77u, read(bitmap, 5, 6).Alpha());
}

TEST(BitmapTest, ExpandPaletteToRgba) {
    auto palette = Palette::Create({Color(0), Color(0xFF0000FF), Color(0x80402010)});
    // Index 9 lies beyond the three entries and must expand to four zero bytes, like the
    // transparent entry 0.
    Bitmap bitmap = MakeBitmap(BitmapType::Palette8, 4, 1, {1, 2, 0, 9});
    bitmap.SetPalette(palette);
    Bitmap expanded = bitmap.ExpandPaletteToRgba();
    EXPECT_EQ(BitmapType::Color32, expanded.Type());
    EXPECT_EQ(nullptr, expanded.Palette());
    EXPECT_EQ(16u, expanded.RowBytes());
    EXPECT_EQ((std::vector<uint8_t>{0xFF, 0, 0, 0xFF, 0x80, 0x40, 0x20, 0x10, 0, 0, 0, 0, 0, 0, 0, 0}),
              PixelBytes(expanded));

    // The palette decides, not the type: an 8-bit mask with a palette is expanded as well, and one
    // without keeps its type.
    Bitmap alphaWithPalette = MakeBitmap(BitmapType::Alpha8, 1, 1, {1});
    alphaWithPalette.SetPalette(palette);
    EXPECT_EQ(BitmapType::Color32, alphaWithPalette.ExpandPaletteToRgba().Type());
    Bitmap plain = MakeBitmap(BitmapType::Alpha8, 1, 1, {1});
    EXPECT_EQ(BitmapType::Alpha8, plain.ExpandPaletteToRgba().Type());
}

TEST(BitmapTest, BlurWeights) {
    struct Case {
        const char* name;
        BlurKernel kernel;
        double radius;
        std::vector<uint8_t> weights;
    };
    // A box of radius 1.5 has three full weights and two halves: 255 / 4 gives 63, and the ends
    // share the rest, (255 - 189) / 2 = 33. Radii below a half act as a half, giving 64, 127, 64.
    // Truncation may leave the sum under 255, as with 65 weights of 3. The box stops at radius 32,
    // the gaussian at 4, and the gaussian uses whole radii, so 2.7 counts as 3.
    const Case cases[] = {
        {"box 1.0", BlurKernel::Box, 1.0, {85, 85, 85}},
        {"box 0.3", BlurKernel::Box, 0.3, {64, 127, 64}},
        {"box 0", BlurKernel::Box, 0, {64, 127, 64}},
        {"box 1.5", BlurKernel::Box, 1.5, {33, 63, 63, 63, 33}},
        {"box 2.5", BlurKernel::Box, 2.5, {22, 42, 42, 42, 42, 42, 22}},
        {"box 2 whole", BlurKernel::Box, 2, {51, 51, 51, 51, 51}},
        {"box 100 limited", BlurKernel::Box, 100, std::vector<uint8_t>(65, 3)},
        {"gaussian 1", BlurKernel::Gaussian, 1, {3, 249, 3}},
        {"gaussian 0.2", BlurKernel::Gaussian, 0.2, {3, 249, 3}},
        {"gaussian 2", BlurKernel::Gaussian, 2, {2, 50, 151, 50, 2}},
        {"gaussian 3", BlurKernel::Gaussian, 2.7, {1, 14, 62, 101, 62, 14, 1}},
        {"gaussian 9 limited", BlurKernel::Gaussian, 9, {1, 6, 25, 58, 75, 58, 25, 6, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.weights, Bitmap::BlurWeights(c.kernel, c.radius));
    }
}

TEST(BitmapTest, BlurOfOnePixel) {
    // The result grows by the kernel's radius on each side, from 1 to 3 pixels. Each pass divides
    // by 256: 255 x 85 / 256 gives 84, and 84 x 85 / 256 gives 27.
    Bitmap dot = MakeBitmap(BitmapType::Alpha8, 1, 1, {255});
    Bitmap blurred = dot.Blur(BlurKernel::Box, 1.0);
    EXPECT_EQ(3, blurred.Width());
    EXPECT_EQ(3, blurred.Height());
    // 84 after the horizontal pass, 27 after the vertical one, 6 x 27 after contrast.
    EXPECT_EQ(std::vector<uint8_t>(9, 162), PixelBytes(blurred));

    // Nine weights reach four pixels to each side, so 1 + 2 x 4 = 9.
    Bitmap wide = dot.Blur(BlurKernel::Gaussian, 4);
    EXPECT_EQ(9, wide.Width());
    EXPECT_EQ(9, wide.Height());
}

TEST(BitmapTest, BlurKeepsTheInsideOfAUniformArea) {
    Bitmap square(BitmapType::Alpha8, 20, 20);
    std::memset(square.Pixels(), 255, square.StorageBytes());
    Bitmap blurred = square.Blur(BlurKernel::Box, 1.0);
    ASSERT_EQ(22, blurred.Width());
    // Products are summed before the division: 255 x 255 / 256 gives 254. Dividing each of the
    // three products first would give 3 x 84 = 252.
    EXPECT_EQ(255, blurred.Row(10)[10]); // 254, then 253, then raised by contrast
    // The corner sees one source pixel diagonally: 84, then 27, then 162.
    EXPECT_EQ(162, blurred.Row(0)[0]);
}

TEST(BitmapTest, BlurOnlyBlursPlainMasks) {
    Bitmap colour(BitmapType::Color32, 2, 2);
    // Colour bitmaps, and masks with a palette, come back at their own size because no blur and no
    // growth takes place.
    EXPECT_EQ(2, colour.Blur(BlurKernel::Box, 3).Width());
    Bitmap withPalette(BitmapType::Alpha8, 2, 2, 0, Palette::Create({Color(0)}));
    EXPECT_EQ(2, withPalette.Blur(BlurKernel::Box, 3).Width());
}

TEST(BitmapTest, BlurOfAMaskWithoutRowsNearTheWidthLimitIsEmpty) {
    // A record without rows may give any width up to the 32-bit limit; growing
    // it by the kernel was refused as exhausted memory, and now nothing grows.
    Bitmap flat(BitmapType::Alpha8, INT32_MAX - 1, 0);
    Bitmap blurred = flat.Blur(BlurKernel::Box, 1.0);
    EXPECT_TRUE(blurred.Empty());
    EXPECT_EQ(0, blurred.Width());
    EXPECT_EQ(0u, blurred.StorageBytes());
}

TEST(BitmapTest, QuantizeKeepsUpTo255ColoursExactly) {
    Bitmap bitmap(BitmapType::Color32, 16, 16);
    // The first channel differs for each i, so these are 255 different colours. With index 0 kept
    // for transparent pixels they fill the 256 entries exactly.
    for (int i = 0; i < 255; ++i)
        SetColor32(bitmap, i % 16, i / 16, Color::FromChannels(uint32_t(i), uint32_t(255 - i), uint32_t(i / 2)));
    SetColor32(bitmap, 15, 15, Color(0x00123456)); // alpha 0: index 0 whatever the colour
    Bitmap quantized = bitmap.Quantize();
    ASSERT_EQ(BitmapType::Palette8, quantized.Type());
    EXPECT_EQ(16u, quantized.RowBytes());
    ASSERT_EQ(256u, quantized.Palette()->Size());
    EXPECT_EQ(0u, quantized.Palette()->Entry(0).Word());
    EXPECT_EQ(0, quantized.Row(15)[15]);
    PixelReadFunction original = bitmap.PixelReader();
    PixelReadFunction indexed = quantized.PixelReader();
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 16; ++x) {
            // This pixel has alpha 0 and became index 0, so its stored colour is lost and cannot
            // compare equal.
            if (x == 15 && y == 15)
                continue;
            EXPECT_EQ(original(bitmap, x, y), indexed(quantized, x, y)) << x << "," << y;
        }
    }
}

TEST(BitmapTest, QuantizeFallsBackToTheColourTree) {
    Bitmap bitmap(BitmapType::Color24, 16, 16, 0);
    // Blue runs through 0 to 255, which makes 256 different colours, one more than can be kept
    // exactly, so similar ones have to share an entry.
    for (int i = 0; i < 256; ++i) {
        uint8_t* pixel = bitmap.Row(i / 16) + 3 * (i % 16);
        pixel[0] = uint8_t(i);       // blue
        pixel[1] = uint8_t(255 - i); // green
        pixel[2] = uint8_t(i * 7);   // red
    }
    Bitmap quantized = bitmap.Quantize();
    const Palette& palette = *quantized.Palette();
    ASSERT_LE(palette.Size(), 256u);
    EXPECT_EQ(0u, palette.Entry(0).Word());
    PixelReadFunction original = bitmap.PixelReader();
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 16; ++x) {
            // The index is read straight from the row, since the pixel reader would turn one
            // beyond the palette into plain transparency and hide it.
            uint8_t index = quantized.Row(int32_t(y))[x];
            ASSERT_GT(index, 0) << "an opaque pixel never turns transparent";
            ASSERT_LT(index, palette.Size());
            Color expected = original(bitmap, x, y);
            Color actual = palette.Entry(index);
            EXPECT_EQ(255u, actual.Alpha());
            // Leaves stop at level 5 or above, so the top two bits of each channel agree.
            EXPECT_EQ(expected.Red() >> 6, actual.Red() >> 6);
            EXPECT_EQ(expected.Green() >> 6, actual.Green() >> 6);
            EXPECT_EQ(expected.Blue() >> 6, actual.Blue() >> 6);
        }
    }
}

TEST(BitmapTest, QuantizeOfATransparentBitmap) {
    Bitmap clear(BitmapType::Color32, 5, 3);
    Bitmap quantized = clear.Quantize();
    // With no opaque pixel the palette shrinks to the transparent entry alone.
    ASSERT_EQ(1u, quantized.Palette()->Size());
    EXPECT_EQ(0u, quantized.Palette()->Entry(0).Word());
    EXPECT_EQ(std::vector<uint8_t>(15, 0), PixelBytes(quantized));

    // A mask has no colours to reduce and keeps its type.
    Bitmap mask(BitmapType::Alpha8, 2, 2);
    EXPECT_EQ(BitmapType::Alpha8, mask.Quantize().Type());
}

TEST(BitmapTest, CropAndTrimOfEveryType) {
    struct Case {
        const char* name;
        BitmapType type;
        Rect trimmed; // the kept area when pixel (9, 2) alone is set
    };
    // One-bit rows are trimmed in whole bytes, so column 9 keeps columns 8 to 15. The other types
    // keep exactly one pixel.
    const Case cases[] = {
        {"mono", BitmapType::Mono1, Rect(8, 2, 16, 3)},       {"alpha 8", BitmapType::Alpha8, Rect(9, 2, 10, 3)},
        {"alpha 16", BitmapType::Alpha16, Rect(9, 2, 10, 3)}, {"5-6-5", BitmapType::Color16, Rect(9, 2, 10, 3)},
        {"24-bit", BitmapType::Color24, Rect(9, 2, 10, 3)},   {"32-bit", BitmapType::Color32, Rect(9, 2, 10, 3)},
        {"palette", BitmapType::Palette8, Rect(9, 2, 10, 3)},
    };
    // With 256 entries, whatever byte the fill pattern produces is a valid index.
    auto palette = Palette::Create(std::vector<Color>(256, Color(0xFF102030)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap bitmap(c.type, 16, 4, 0, c.type == BitmapType::Palette8 ? palette : nullptr);
        for (size_t i = 0; i < bitmap.StorageBytes(); ++i)
            bitmap.Pixels()[i] = uint8_t(i * 13 + 5);
        PixelReadFunction read = bitmap.PixelReader();

        // The left edge is a multiple of 8, so the one-bit crop starts on a byte boundary and its
        // columns line up with the source without an offset.
        Rect area(8, 1, 12, 3);
        Bitmap cropped = bitmap.Crop(area);
        ASSERT_EQ(4, cropped.Width());
        ASSERT_EQ(2, cropped.Height());
        for (uint32_t y = 0; y < 2; ++y) {
            for (uint32_t x = 0; x < 4; ++x)
                EXPECT_EQ(read(bitmap, 8 + x, 1 + y), cropped.PixelReader()(cropped, x, y)) << x << "," << y;
        }

        Bitmap single(c.type, 16, 4, 0, bitmap.Palette());
        // The first byte of pixel 9: 9 x 24 / 8 = 27 for 24-bit, and 9 / 8 = 1 for one-bit, where
        // 0x40 is the second bit from the left, column 9.
        size_t firstByte = size_t(9) * BitsPerPixel(c.type) / 8;
        single.Row(2)[firstByte] = c.type == BitmapType::Mono1 ? 0x40 : 0x81;
        Rect kept;
        Bitmap trimmed = single.Trimmed(TrimAllEdges, kept);
        EXPECT_EQ(c.trimmed, kept);
        EXPECT_EQ(c.type, trimmed.Type());
        // The pixel is found again relative to the kept area: column 9 - 8 = 1 for one-bit, column
        // 0 for the others.
        EXPECT_EQ(single.PixelReader()(single, 9, 2), trimmed.PixelReader()(trimmed, uint32_t(9 - kept.minX), 0));
    }
}
