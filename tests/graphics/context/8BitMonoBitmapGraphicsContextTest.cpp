/*
 * Checks a graphics context whose bitmap holds one grey byte per pixel by drawing into tiny
 * contexts and comparing whole rows of bytes. Drawing moves each byte from its present value
 * toward a target grey level, by a strength made of coverage and alpha, so results depend on what
 * the row held before. The tests therefore build a fresh context or clear it before each
 * independent check, then set colour, paint or clip before drawing. The expected bytes are exact
 * integer results, so a change in rounding or in the order of the shifts shows up here.
 */
#include "graphics/context/8BitMonoBitmapGraphicsContext.h"

#include "foundation/core/Result.h"
#include "geometry/transform/AffineTransform.h"
#include "graphics/bitmap/Texture.h"
#include "graphics/context/Engine.h"
#include "graphics/paint/PaintServer.h"
#include "support/RasterTestSupport.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

// Every call makes its own engine, so no engine state passes from one test or table case to the
// next.
std::unique_ptr<C8BitMonoBitmapGraphicsContext> MakeMonoContext(int32_t width, int32_t height) {
    return std::make_unique<C8BitMonoBitmapGraphicsContext>(std::make_shared<CEngine>(), width, height);
}

// Copies Width() bytes, which equals the pixel count only because the context's bitmap is Alpha8.
// The caller must pass a y inside the bitmap, as nothing is checked here.
std::vector<uint8_t> Row(GraphicsContext& context, int32_t y) {
    const Bitmap& bitmap = *context.GetBitmap();
    return std::vector<uint8_t>(bitmap.Row(y), bitmap.Row(y) + bitmap.Width());
}

// A paint server of one premultiplied colour.
class TSolidMonoServer final : public PaintServer {
public:
    explicit TSolidMonoServer(Color color) : m_color(color) {}
    Color ColorAt(int32_t, int32_t) const override { return m_color; }
    // With no pattern bitmap to offer, ColorAt is the only source of colour this server has.
    std::shared_ptr<const Bitmap> PatternBitmap() const override { return nullptr; }
    std::shared_ptr<PaintServer> CopyBlended(Color) const override { return nullptr; }

private:
    Color m_color;
};

// A width of 0 is raised to 1 while the height of 5 stays as asked. The row size of 1 byte also
// shows that rows carry no padding at this width.
TEST(C8BitMonoBitmapGraphicsContext, EachSideIsAtLeastOnePixelAndCleared) {
    auto context = MakeMonoContext(0, 5);
    EXPECT_EQ(context->Bounds(), Rect(0, 0, 1, 5));
    const Bitmap& bitmap = *context->GetBitmap();
    EXPECT_EQ(bitmap.Type(), BitmapType::Alpha8);
    EXPECT_EQ(bitmap.Width(), 1);
    EXPECT_EQ(bitmap.Height(), 5);
    EXPECT_EQ(bitmap.RowBytes(), 1u);
    for (int32_t y = 0; y < 5; y++)
        EXPECT_EQ(Row(*context, y), std::vector<uint8_t>{0});
}

// The rows fit byte += ((level - byte) * strength + 255) >> 8. For red the half covered column
// gives (76 * 128 + 255) >> 8 = 38. At alpha 128 its strength falls to 64: the first fill gives
// 64, and the second adds ((255 - 64) * 64 + 255) >> 8 = 48, making 112.
TEST(C8BitMonoBitmapGraphicsContext, FillsMoveBytesTowardTheGreyLevel) {
    struct Case {
        const char* name;
        Color color;
        int fills;
        std::vector<uint8_t> row;
    };
    // Columns 0 and 1 wholly, column 2 half covered, column 3 not at all.
    const Case cases[] = {
        {"opaque white gives the coverage", Color(Color::OpaqueWhite), 1, {255, 255, 128, 0}},
        {"opaque red has the grey level 77 * 255 >> 8", Color::FromChannels(255, 0, 0), 1, {76, 76, 38, 0}},
        {"alpha 128 moves half way", Color::FromChannels(255, 255, 255, 128), 1, {128, 128, 64, 0}},
        {"a second fill at alpha 128 moves half of the rest",
         Color::FromChannels(255, 255, 255, 128),
         2,
         {192, 192, 112, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto context = MakeMonoContext(4, 1);
        context->SetColor(c.color);
        // Contour coordinates count 64 to a pixel, so 160 ends the shape at 2.5 pixels and 64
        // makes it one row high.
        for (int i = 0; i < c.fills; i++)
            EXPECT_EQ(context->FillPath(MakeContour({0, 0, 160, 0, 160, 64, 0, 64})), Result::Success);
        EXPECT_EQ(Row(*context, 0), c.row);
    }
}

TEST(C8BitMonoBitmapGraphicsContext, BlackMovesDownAsWhiteMovesUp) {
    auto context = MakeMonoContext(4, 1);
    context->SetColor(Color(Color::OpaqueWhite));
    // Brings the row to 255 first, since black on a cleared row would change nothing.
    context->FillRect(Rect(0, 0, 4, 1));
    context->SetColor(Color(Color::OpaqueBlack));
    context->FillPath(MakeContour({0, 0, 160, 0, 160, 64, 0, 64}));
    // 255 + ((0 - 255) * 128 + 255 >> 8) with the shift arithmetic: 255 - 127.
    EXPECT_EQ(Row(*context, 0), (std::vector<uint8_t>{0, 0, 128, 255}));
}

// The server's alpha acts as strength on a level that is already premultiplied, so a covered byte
// becomes (128 * 128 + 255) >> 8 = 64, not 128. Half coverage cuts the strength to 64 and gives
// 32.
TEST(C8BitMonoBitmapGraphicsContext, PaintServersGiveTargetAndStrength) {
    auto context = MakeMonoContext(4, 1);
    Paint paint;
    // Premultiplied white at alpha 128: grey level (77 + 150 + 29) * 128 >> 8 = 128.
    paint.server = std::make_shared<TSolidMonoServer>(Color::FromChannels(128, 128, 128, 128));
    paint.color = Color(0); // the drawing alpha is not used with a server
    context->SetPaint(paint);
    context->FillPath(MakeContour({0, 0, 160, 0, 160, 64, 0, 64}));
    EXPECT_EQ(Row(*context, 0), (std::vector<uint8_t>{64, 64, 32, 0}));
    // Column 3 was left at 0 by the path, so this shows that FillRect takes its colour from the
    // server just as FillPath does.
    context->FillRect(Rect(3, 0, 4, 1));
    EXPECT_EQ(Row(*context, 0)[3], 64);
}

TEST(C8BitMonoBitmapGraphicsContext, FillRectKeepsToTheClip) {
    auto context = MakeMonoContext(4, 2);
    context->SetColor(Color(Color::OpaqueWhite));
    // Right and bottom edges are exclusive: the clip admits columns 1 and 2 of row 0 only, however
    // far the rectangle reaches beyond the bitmap.
    context->SetClip(Rect(1, 0, 3, 1));
    EXPECT_EQ(context->FillRect(Rect(-5, -5, 10, 10)), Result::Success);
    EXPECT_EQ(Row(*context, 0), (std::vector<uint8_t>{0, 255, 255, 0}));
    EXPECT_EQ(Row(*context, 1), (std::vector<uint8_t>{0, 0, 0, 0}));
    context->Clear();
    EXPECT_EQ(Row(*context, 0), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(C8BitMonoBitmapGraphicsContext, DrawsMonoAndAlphaBitmapsAsCoverage) {
    Bitmap mono(BitmapType::Mono1, 3, 1);
    // The highest bit is the leftmost pixel: 0xA0 is 1010 0000.
    mono.Row(0)[0] = 0xA0; // pixels 0 and 2 set
    Bitmap alpha(BitmapType::Alpha8, 3, 1);
    alpha.Row(0)[0] = 255;
    alpha.Row(0)[1] = 128;
    alpha.Row(0)[2] = 0;
    struct Case {
        const char* name;
        const Bitmap* bitmap;
        Color color;
        Point at;
        std::vector<uint8_t> row;
    };
    // The point is where the bitmap's left top pixel lands. At x = -1 the first byte is cut off
    // and column 0 takes the second, 128. In the last case x is the largest int32_t, so adding the
    // bitmap's width in 32 bits would overflow; clipping has to cope with that and still return
    // Success.
    const Case cases[] = {
        {"set bits take the level", &mono, Color(Color::OpaqueWhite), Point(1, 0), {0, 255, 0, 255, 0}},
        {"set bits move by the alpha",
         &mono,
         Color::FromChannels(255, 255, 255, 128),
         Point(0, 0),
         {128, 0, 128, 0, 0}},
        {"bytes give the strength", &alpha, Color(Color::OpaqueWhite), Point(0, 0), {255, 128, 0, 0, 0}},
        {"bytes times the alpha", &alpha, Color::FromChannels(255, 255, 255, 128), Point(2, 0), {0, 0, 128, 64, 0}},
        {"cut to the clip on the left", &alpha, Color(Color::OpaqueWhite), Point(-1, 0), {128, 0, 0, 0, 0}},
        {"cut to the clip on the right", &mono, Color(Color::OpaqueWhite), Point(4, 0), {0, 0, 0, 0, 255}},
        {"wholly outside", &mono, Color(Color::OpaqueWhite), Point(2147483647, 0), {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto context = MakeMonoContext(5, 1);
        context->SetColor(c.color);
        EXPECT_EQ(context->DrawBitmap(*c.bitmap, c.at), Result::Success);
        EXPECT_EQ(Row(*context, 0), c.row);
        // Without this the blended draw would start from the first result, and a byte of 128 at
        // alpha 128 would go on to 192.
        context->Clear();
        EXPECT_EQ(context->DrawBitmapBlended(*c.bitmap, c.at), Result::Success);
        EXPECT_EQ(Row(*context, 0), c.row);
    }
}

TEST(C8BitMonoBitmapGraphicsContext, OtherBitmapTypesAndTexturesAreUnimplemented) {
    auto context = MakeMonoContext(4, 4);
    for (BitmapType type :
         {BitmapType::Alpha16, BitmapType::Color16, BitmapType::Color24, BitmapType::Color32, BitmapType::Palette8}) {
        SCOPED_TRACE(uint32_t(type));
        const Bitmap bitmap(type, 2, 2);
        // The lambda discards DrawBitmap's return value, so the Unimplemented result has to reach
        // ResultOf by another way than a returned Result.
        EXPECT_EQ(ResultOf([&] { context->DrawBitmap(bitmap, Point(0, 0)); }), Result::Unimplemented);
    }
    const BitmapTexture texture(std::make_shared<Bitmap>(BitmapType::Alpha8, 2, 2));
    EXPECT_EQ(ResultOf([&] { context->DrawTexture(texture, Point2<double>(0, 0), AffineTransform()); }),
              Result::Unimplemented);
}

TEST(C8BitMonoBitmapGraphicsContext, ShadowsHaveNoEffect) {
    auto context = MakeMonoContext(4, 1);
    context->SetShadow(Color(Color::OpaqueWhite), 3, Point2<double>(1, 1));
    // The three variables start with values unlike the expected ones, so the checks pass only if
    // GetShadow really writes to each.
    Color color(Color::OpaqueWhite);
    double radius = -1;
    Point2<double> offset(5, 5);
    context->GetShadow(color, radius, offset);
    EXPECT_EQ(color, Color(0));
    EXPECT_EQ(radius, 0);
    EXPECT_EQ(offset, Point2<double>(0, 0));
    context->SetColor(Color(Color::OpaqueWhite));
    // Fills just column 0, leaving the other columns free to reveal any blurred shadow.
    context->FillRect(Rect(0, 0, 1, 1));
    EXPECT_EQ(Row(*context, 0), (std::vector<uint8_t>{255, 0, 0, 0}));
}

// The grey level and alpha are read after UpdateDrawState, which derives them from the colour set
// before it. The other change bits must stay set, so that work still pending for them is not lost.
TEST(C8BitMonoBitmapGraphicsContext, UpdateDrawStateClearsOnlyThePaintBit) {
    auto context = MakeMonoContext(2, 2);
    context->SetColor(Color::FromChannels(0, 255, 0, 200));
    context->UpdateDrawState();
    EXPECT_EQ(context->DrawGrey(), 149); // 150 * 255 >> 8
    EXPECT_EQ(context->DrawAlpha(), 200);
    EXPECT_EQ(context->ChangeMask(), 0xFFFFFFFFu & ~uint32_t(GraphicsContext::PaintChanged));
}

} // namespace
