/*
 * Draws small bitmaps and textures into a 32-bit context and compares single pixels and result
 * codes with values worked out by hand. The helpers read and write the context's memory directly,
 * so a test can preset a pixel, draw over it and see what the blending made of it. The context
 * carries the state a draw uses: colour, clip, shadow and draw mode have to be set before the call
 * they are meant for, and stay in force for later ones. A refused draw leaves by a thrown Result,
 * while a successful one returns its code.
 */
#include "foundation/core/Result.h"
#include "geometry/transform/AffineTransform.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/bitmap/Palette.h"
#include "graphics/bitmap/Texture.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "graphics/context/Engine.h"
#include "graphics/paint/PaintServer.h"

#include <array>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;

namespace {

// Pixel bytes alpha, blue, green, red.
using Bytes = std::array<uint8_t, 4>;

// Steps four bytes per pixel along the row. Neither coordinate is checked, so both must lie inside
// the context.
Bytes PixelAt(GraphicsContext& context, int32_t x, int32_t y) {
    const uint8_t* p = context.GetBitmap()->Row(y) + size_t(x) * 4;
    return Bytes{p[0], p[1], p[2], p[3]};
}

// Stores the bytes as they are, without blending, so a case can start from values that a draw must
// keep or cover.
void SetPixel(GraphicsContext& context, int32_t x, int32_t y, Bytes bytes) {
    std::copy(bytes.begin(), bytes.end(), context.GetBitmap()->Row(y) + size_t(x) * 4);
}

// The tests count on a new context holding zero bytes throughout: pixels that were not preset are
// compared with Bytes{}.
std::unique_ptr<C32BitColorBitmapGraphicsContext> MakeColourContext(int32_t width, int32_t height) {
    return std::make_unique<C32BitColorBitmapGraphicsContext>(std::make_shared<CEngine>(), width, height);
}

// A one-pixel bitmap of a type holding the given bytes.
Bitmap OnePixel(BitmapType type, std::vector<uint8_t> bytes, std::shared_ptr<Palette> palette = nullptr) {
    // Row bytes 0 leaves the row length to the bitmap. The copy below has no bound of its own, so
    // callers pass no more than one pixel's storage: 1 byte for mono, mask and palette types, 3
    // for 24-bit, 4 for 32-bit.
    Bitmap bitmap(type, 1, 1, 0, std::move(palette));
    std::copy(bytes.begin(), bytes.end(), bitmap.Row(0));
    return bitmap;
}

} // namespace

// Results are premultiplied by alpha: a mask value of 128 in opaque red gives {128, 0, 0, 128},
// not a red of 255. A 32-bit source is taken as premultiplied already, so a colour alpha of 128
// halves all four bytes, 200, 100, 50, 20 to 100, 50, 25, 10. Palette entries are not
// premultiplied: 0x80FF0000 is drawn as {128, 128, 0, 0}.
TEST(BitmapDrawing, EachTypeOnOnePixel) {
    // Entry 0 is opaque green on purpose: when index 0 draws nothing, the index must be the reason
    // and not a transparent entry. Entry 3 covers the other way to draw nothing, an alpha of 0.
    const auto palette = Palette::Create({Color(0xFF00FF00), Color(0xFF0000FF), Color(0x80FF0000), Color(0)});
    const struct {
        const char* name;
        Bitmap bitmap;
        // For mono and mask types this is the paint; for 24-bit and 32-bit only its alpha has an
        // effect. The case "palette entry 1" sets it to 0 and still expects an opaque pixel, so
        // palette drawing ignores it.
        uint32_t color;
        // Nonzero in the cases that must leave the pixel alone, where a draw that cleared it would
        // otherwise go unnoticed.
        Bytes before;
        Bytes after;
    } cases[] = {
        {"mono set bit, opaque red", OnePixel(BitmapType::Mono1, {0x80}), 0xFF0000FF, {}, {255, 0, 0, 255}},
        {"mono clear bit", OnePixel(BitmapType::Mono1, {0x7F}), 0xFF0000FF, {9, 9, 9, 9}, {9, 9, 9, 9}},
        {"mono at half alpha", OnePixel(BitmapType::Mono1, {0x80}), 0x800000FF, {}, {128, 0, 0, 128}},
        {"mask 128 in opaque red", OnePixel(BitmapType::Alpha8, {128}), 0xFF0000FF, {}, {128, 0, 0, 128}},
        {"mask 255 at half alpha", OnePixel(BitmapType::Alpha8, {255}), 0x800000FF, {}, {128, 0, 0, 128}},
        {"mask 0 leaves", OnePixel(BitmapType::Alpha8, {0}), 0xFF0000FF, {7, 7, 7, 7}, {7, 7, 7, 7}},
        {"24-bit copies", OnePixel(BitmapType::Color24, {10, 20, 30}), 0xFF000000, {1, 1, 1, 1}, {255, 10, 20, 30}},
        {"24-bit at half alpha", OnePixel(BitmapType::Color24, {255, 0, 0}), 0x80000000, {}, {128, 128, 0, 0}},
        {"32-bit copies", OnePixel(BitmapType::Color32, {255, 1, 2, 3}), 0xFF000000, {}, {255, 1, 2, 3}},
        {"32-bit at alpha 128 halves",
         OnePixel(BitmapType::Color32, {200, 100, 50, 20}),
         0x80000000,
         {},
         {100, 50, 25, 10}},
        {"32-bit transparent leaves",
         OnePixel(BitmapType::Color32, {0, 9, 9, 9}),
         0xFF000000,
         {5, 5, 5, 5},
         {5, 5, 5, 5}},
        {"palette entry 1", OnePixel(BitmapType::Palette8, {1}, palette), 0x00000000, {}, {255, 0, 0, 255}},
        {"palette index 0 never draws", OnePixel(BitmapType::Palette8, {0}, palette), 0xFF000000, {}, {}},
        {"palette half-transparent entry",
         OnePixel(BitmapType::Palette8, {2}, palette),
         0xFF000000,
         {},
         {128, 128, 0, 0}},
        {"palette transparent entry",
         OnePixel(BitmapType::Palette8, {3}, palette),
         0xFF000000,
         {4, 4, 4, 4},
         {4, 4, 4, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto context = MakeColourContext(3, 3);
        SetPixel(*context, 1, 1, c.before);
        context->SetColor(Color(c.color));
        EXPECT_EQ(context->DrawBitmap(c.bitmap, Point(1, 1)), Result::Success);
        EXPECT_EQ(PixelAt(*context, 1, 1), c.after);
        // The bitmap is one pixel at (1, 1), so its neighbour must still be zero.
        EXPECT_EQ(PixelAt(*context, 0, 0), Bytes{});
    }
}

// The lambdas given to ResultOf drop the return value of DrawBitmap, so an expected code can reach
// it only as a thrown Result. The same context goes on drawing after each refusal.
TEST(BitmapDrawing, Refusals) {
    auto context = MakeColourContext(4, 4);
    // Four entries allow the indices 0 to 3, which puts the 5 below out of range.
    const auto four = Palette::Create(std::vector<Color>(4, Color(0xFFFFFFFF)));
    EXPECT_EQ(ResultOf([&] { context->DrawBitmap(OnePixel(BitmapType::Palette8, {5}, four), Point(0, 0)); }),
              Result::Corrupt);
    EXPECT_EQ(ResultOf([&] { context->DrawBitmap(OnePixel(BitmapType::Palette8, {1}), Point(0, 0)); }),
              Result::NoPalette);
    EXPECT_EQ(ResultOf([&] { context->DrawBitmap(Bitmap(BitmapType::Alpha16, 1, 1), Point(0, 0)); }),
              Result::Unimplemented);
    // Wholly outside the clip: nothing, and no failure even near the integer limits.
    context->SetClip(Rect(0, 0, 2, 2));
    Bitmap mask(BitmapType::Alpha8, 2, 2);
    // One fill covers both rows because they follow each other without padding, 2 bytes each.
    std::fill(mask.Row(0), mask.Row(0) + 4, 255);
    // The clip's maximum is exclusive: a mask starting at x = 2 only touches a clip that ends at
    // 2.
    EXPECT_EQ(context->DrawBitmap(mask, Point(2, 0)), Result::Success);
    // Adding the mask's width of 2 to this origin goes 1 past Rect::Highest, so the far edge must
    // not be computed in a way that wraps back into the clip.
    EXPECT_EQ(context->DrawBitmap(mask, Point(Rect::Highest - 1, Rect::Highest - 1)), Result::Success);
    // Covers (1, 1) to (2, 2), of which the clip admits (1, 1) alone.
    EXPECT_EQ(context->DrawBitmap(mask, Point(1, 1)), Result::Success);
    EXPECT_EQ(PixelAt(*context, 1, 1)[0], 255);
    EXPECT_EQ(PixelAt(*context, 2, 2)[0], 0);
    EXPECT_EQ(PixelAt(*context, 2, 0)[0], 0);
}

// The tint fills in what a channel lacks up to the pixel's alpha. Black at alpha 128 therefore
// gains a red of 128, and white has no room left. Multiplying by the colour would do the reverse,
// keeping black and turning white red.
TEST(BitmapDrawing, TintingKeepsWhiteAndColoursBlack) {
    const struct {
        const char* name;
        std::vector<uint8_t> source;
        Bytes after;
    } cases[] = {
        {"black becomes red", {255, 0, 0, 0}, {255, 0, 0, 255}},
        {"white stays white", {255, 255, 255, 255}, {255, 255, 255, 255}},
        {"transparent leaves", {0, 0, 0, 0}, {}},
        {"half-transparent black", {128, 0, 0, 0}, {128, 0, 0, 128}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto context = MakeColourContext(1, 1);
        context->SetColor(Color(0xFF0000FF));
        EXPECT_EQ(context->DrawBitmapBlended(OnePixel(BitmapType::Color32, c.source), Point(0, 0)), Result::Success);
        EXPECT_EQ(PixelAt(*context, 0, 0), c.after);
    }
}

// The mask covers pixels 5 to 8 on both axes. Moved by 3 the shadow's core is 8 to 11, and the
// radius of 2 widens it to 6 to 13. So (6, 6) lies under both, (10, 10) under the shadow alone,
// (13, 13) on its last faint pixel, and (15, 15) and (4, 4) outside.
TEST(BitmapDrawing, ShadowLiesUnderTheMaskOffsetByItsRadius) {
    auto context = MakeColourContext(20, 20);
    context->SetColor(Color(0xFF0000FF));
    context->SetShadow(Color(0xFF00FF00), 2, Point2<double>{3, 3});
    Bitmap mask(BitmapType::Alpha8, 4, 4);
    std::fill(mask.Row(0), mask.Row(0) + 16, 255);
    context->DrawBitmap(mask, Point(5, 5));
    // The glyph keeps its colour; the shadow is green, centred 3 pixels right
    // of and below the glyph, and reaches 2 pixels beyond the mask's edge there.
    EXPECT_EQ(PixelAt(*context, 6, 6), (Bytes{255, 0, 0, 255}));
    EXPECT_EQ(PixelAt(*context, 10, 10)[2], 255);
    EXPECT_EQ(PixelAt(*context, 10, 10)[3], 0);
    EXPECT_NE(PixelAt(*context, 13, 13)[0], 0);
    EXPECT_EQ(PixelAt(*context, 15, 15)[0], 0);
    EXPECT_EQ(PixelAt(*context, 4, 4)[0], 0);
    // Bitmaps of other types and masks with a lower alpha get no shadow.
    auto plain = MakeColourContext(20, 20);
    // Only the alpha, 128 instead of 255, differs from the first context. The mask itself ends at
    // 8, so any alpha at (10, 10) could come only from a shadow.
    plain->SetColor(Color(0x800000FF));
    plain->SetShadow(Color(0xFF00FF00), 2, Point2<double>{3, 3});
    plain->DrawBitmap(mask, Point(5, 5));
    EXPECT_EQ(PixelAt(*plain, 10, 10)[0], 0);
}

// Each destination pixel is mapped back through the inverse transform, from its whole coordinate
// and not its centre. At scale 2, pixel 1 reads source 0.5, where 127.5 is cut to 127, and pixel 2
// reads source 1 exactly.
TEST(BitmapDrawing, TexturesSampleByScale) {
    // A two-pixel mask 0, 255; the destination is preset to opaque black so
    // that the key (draw mode 0) does not protect it.
    auto mask = std::make_shared<Bitmap>(BitmapType::Alpha8, 2, 1);
    mask->Row(0)[0] = 0;
    mask->Row(0)[1] = 255;
    const BitmapTexture texture(mask);
    const struct {
        const char* name;
        AffineTransform transform;
        int32_t x;
        uint8_t red;
    } cases[] = {
        // Scaled 2 x 1: pixel 1 maps to source 0.5, half way between 0 and 255.
        {"enlarged: bilinear", AffineTransform(2, 0, 0, 1, 0, 0), 1, 127},
        {"enlarged: at a source pixel", AffineTransform(2, 0, 0, 1, 0, 0), 2, 255},
        {"same size: nearest", AffineTransform(), 1, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto context = MakeColourContext(4, 1);
        for (int x = 0; x < 4; x++)
            SetPixel(*context, x, 0, {255, 0, 0, 0});
        context->SetColor(Color(0xFF0000FF));
        EXPECT_EQ(context->DrawTexture(texture, Point2<double>{0, 0}, c.transform), Result::Success);
        EXPECT_EQ(PixelAt(*context, c.x, 0)[3], c.red);
        EXPECT_EQ(PixelAt(*context, 0, 0)[3], 0);
    }
    // Reduced by half: every destination pixel takes the nearest source pixel.
    auto big = std::make_shared<Bitmap>(BitmapType::Alpha8, 4, 4);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            big->Row(y)[x] = uint8_t(x % 2 ? 255 : 0);
    auto context = MakeColourContext(2, 2);
    context->SetColor(Color(0xFF0000FF));
    // The context is still all zero, so a key with alpha 255 does not match it and the pixels may
    // be drawn. Otherwise the zeros checked below would prove nothing about the sampling.
    context->SetDrawMode(0xFF000000);
    // Destination 0 and 1 map to source 0 and 2, both even columns holding 0. Averaging with the
    // odd columns of 255 would leave some alpha.
    context->DrawTexture(BitmapTexture(big), Point2<double>{0, 0}, AffineTransform(0.5, 0, 0, 0.5, 0, 0));
    EXPECT_EQ(PixelAt(*context, 0, 0)[0], 0);
    EXPECT_EQ(PixelAt(*context, 1, 1)[0], 0);
}

TEST(BitmapDrawing, TextureKeyAndFailures) {
    auto mask = std::make_shared<Bitmap>(BitmapType::Alpha8, 2, 2);
    std::fill(mask->Row(0), mask->Row(0) + 4, 255);
    auto context = MakeColourContext(4, 4);
    context->SetColor(Color(0xFF0000FF));
    // Draw mode 0: free pixels are the key and stay untouched.
    EXPECT_EQ(context->DrawTexture(BitmapTexture(mask), Point2<double>{1, 1}, AffineTransform()), Result::Success);
    EXPECT_EQ(PixelAt(*context, 1, 1), Bytes{});
    EXPECT_EQ(ResultOf([&] {
                  // The determinant is 1 * 4 - 2 * 2 = 0, so there is no way back from destination
                  // to source.
                  context->DrawTexture(BitmapTexture(mask), Point2<double>{0, 0}, AffineTransform(1, 2, 2, 4, 0, 0));
              }),
              Result::NoInverse);
    // A texture without a bitmap counts as nothing to draw, not as an error.
    EXPECT_EQ(context->DrawTexture(BitmapTexture(nullptr), Point2<double>{0, 0}, AffineTransform()), Result::Success);
    auto rgb = std::make_shared<Bitmap>(BitmapType::Color24, 2, 2);
    EXPECT_EQ(ResultOf([&] {
                  context->DrawTexture(BitmapTexture(rgb), Point2<double>{0, 0}, AffineTransform());
              }),
              Result::Unimplemented);
    // A palette texture: index 0 leaves, others draw their entries; an index
    // beyond the palette is refused.
    auto indexed =
        std::make_shared<Bitmap>(BitmapType::Palette8, 2, 1, 0, Palette::Create({Color(0), Color(0xFF00FF00)}));
    // Pixel 0 keeps the index 0 of a new bitmap.
    indexed->Row(0)[1] = 1;
    // Free pixels no longer match the key, so the untouched pixel at (0, 3) is due to index 0
    // alone.
    context->SetDrawMode(0x01020304);
    EXPECT_EQ(context->DrawTexture(BitmapTexture(indexed), Point2<double>{0, 3}, AffineTransform()), Result::Success);
    EXPECT_EQ(PixelAt(*context, 0, 3), Bytes{});
    EXPECT_EQ(PixelAt(*context, 1, 3), (Bytes{255, 0, 255, 0}));
    // The palette has two entries, so 7 is out of range. The bitmap is shared, and the texture
    // made below sees the change.
    indexed->Row(0)[1] = 7;
    EXPECT_EQ(ResultOf([&] {
                  context->DrawTexture(BitmapTexture(indexed), Point2<double>{0, 3}, AffineTransform());
              }),
              Result::Corrupt);
}
