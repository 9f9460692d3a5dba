#include "gpu/groups/TextureImages.h"

#include "graphics/bitmap/Bitmap.h"
#include "graphics/bitmap/Palette.h"

#include <array>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;

namespace {

using TexelBytes = std::array<uint8_t, 4>;

TexelBytes TextureTexel(const Bitmap& texture, int32_t column, int32_t row) {
    const uint8_t* pixel = texture.Row(row) + column * 4;
    return {pixel[0], pixel[1], pixel[2], pixel[3]};
}

TEST(TextureImages, ImagesCroppedAtTheTileEdgeKeepTheColumnsAndRowsInside) {
    // A 100 × 50 image over 4000 × 2000 units reaching 1000 units past the
    // left edge and 500 past the top: a quarter of the columns and rows go.
    const TTileImagePlace cropped = PlaceImageInTile(Rect(-17384, -16884, -13384, -14884), 100, 50);
    ASSERT_FALSE(cropped.empty);
    EXPECT_EQ(cropped.pixels, Rect(25, 13, 100, 50));
    EXPECT_EQ(cropped.x0, -16384);
    EXPECT_EQ(cropped.y0, -16384);
    EXPECT_EQ(cropped.x1, -13384);
    EXPECT_EQ(cropped.y1, -14884);
    // Inside the tile nothing is cut.
    EXPECT_EQ(PlaceImageInTile(Rect(0, 0, 800, 400), 100, 50).pixels, Rect(0, 0, 100, 50));
    // A sliver that rounds to no column is skipped, as is one wholly outside
    // and one without extent.
    EXPECT_TRUE(PlaceImageInTile(Rect(16000, 0, 17000, 400), 1, 50).empty);
    EXPECT_TRUE(PlaceImageInTile(Rect(20000, 0, 30000, 400), 100, 50).empty);
    EXPECT_TRUE(PlaceImageInTile(Rect(0, 0, 0, 400), 100, 50).empty);
}

TEST(TextureImages, TransparentPaletteEntriesCopyAnOpaqueNeighbourOrBecomeZero) {
    // Entry 0 transparent (with colour bytes that must not survive), 1 opaque
    // red, 2 half-transparent blue.
    auto palette = Palette::Create({Color(0x00123456), Color(0xFF0000FF), Color(0x80FF0000)});
    Bitmap image(BitmapType::Palette8, 3, 3, 0, palette);
    const uint8_t indices[3][3] = {{0, 1, 0}, {0, 0, 0}, {2, 0, 0}};
    for (int32_t row = 0; row < 3; row++)
        for (int32_t column = 0; column < 3; column++)
            image.Row(row)[column] = indices[row][column];
    const Bitmap texture = OpaqueColourTexture(image);
    ASSERT_EQ(texture.Type(), BitmapType::Color32);
    const TexelBytes red = {255, 0, 0, 255}, blue = {0, 0, 255, 255}, none = {0, 0, 0, 0};
    const struct {
        int32_t column, row;
        TexelBytes expected;
        const char* name;
    } cases[] = {
        {1, 0, red, "opaque"},
        {0, 0, red, "right neighbour opaque"},
        {2, 0, none, "no neighbour with alpha (the 0x00123456 bytes must not remain)"},
        {1, 1, none, "transparent all round"},
        {0, 1, blue, "pixel below has alpha"},
        {0, 2, blue, "half-transparent becomes opaque"},
        {1, 2, none, "left neighbour does not count"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextureTexel(texture, c.column, c.row), c.expected);
    }
}

TEST(TextureImages, PatternsTakeTheFillAlphaAndClearTransparentPixels) {
    Bitmap pattern(BitmapType::Color32, 2, 1);
    // Engine order alpha, blue, green, red: opaque (r 200, g 100, b 51), then
    // a transparent pixel whose colour bytes must not reach the texture.
    const uint8_t pixels[8] = {255, 51, 100, 200, 0, 9, 8, 7};
    std::copy(pixels, pixels + 8, pattern.Row(0));
    const struct {
        uint32_t alpha;
        TexelBytes first;
    } cases[] = {{255, {200, 100, 51, 255}}, {128, {100, 50, 26, 128}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alpha);
        const Bitmap texture = PatternTexture(pattern, c.alpha);
        EXPECT_EQ(TextureTexel(texture, 0, 0), c.first);
        EXPECT_EQ(TextureTexel(texture, 1, 0), (TexelBytes{0, 0, 0, 0}));
    }
    // An 8-bit image coloured through a table reads its bytes as indices.
    Bitmap heights(BitmapType::Alpha8, 1, 1, 0, Palette::Create({Color(0), Color(0xFF0A141E)}));
    heights.Row(0)[0] = 1;
    EXPECT_EQ(TextureTexel(OpaqueColourTexture(heights), 0, 0), (TexelBytes{0x1E, 0x14, 0x0A, 255}));
    // A palette pattern goes through its palette first.
    Bitmap indexed(BitmapType::Palette8, 1, 1, 0, Palette::Create({Color(0xFF336699)}));
    indexed.Row(0)[0] = 0;
    EXPECT_EQ(TextureTexel(PatternTexture(indexed, 255), 0, 0), (TexelBytes{0x99, 0x66, 0x33, 255}));
}

} // namespace
