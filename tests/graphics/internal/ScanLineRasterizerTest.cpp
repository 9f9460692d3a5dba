#include <ft2build.h>

#include <gtest/gtest.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "graphics/internal/ScanLineRasterizer.h"
#include "support/RasterTestSupport.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

// A rasterizer over its own block of the given size.
struct TRasterizerWithPool {
    explicit TRasterizerWithPool(size_t bytes) : pool(bytes / 8 + 1), rasterizer(pool.data(), bytes) {}
    std::vector<uint64_t> pool;
    CScanLineRasterizer rasterizer;
};

CoverageMap Render(const MPath& path, const Rect& clip, size_t poolBytes = 65536) {
    TRasterizerWithPool r(poolBytes);
    TCoverageRaster raster(clip);
    r.rasterizer.Render(path, raster);
    return raster.coverage;
}

const Rect KWideClip(0, 0, 1000, 1000);

TEST(ScanLineRasterizer, Coverage) {
    struct Case {
        const char* name;
        Outline path;
        Rect clip;
        CoverageMap expected;
    };
    std::vector<Case> cases;
    cases.push_back({"pixel square", MakeOutline({PixelSquare(10, 10, 11, 11)}), KWideClip, {{{10, 10}, 255}}});
    cases.push_back({"left half of a pixel",
                     MakeOutline({MakeContour({640, 640, 672, 640, 672, 704, 640, 704})}),
                     KWideClip,
                     {{{10, 10}, 128}}});
    cases.push_back({"anticlockwise square",
                     MakeOutline({MakeContour({640, 640, 640, 704, 704, 704, 704, 640})}),
                     KWideClip,
                     {{{10, 10}, 255}}});
    cases.push_back({"overlap of the same orientation stays full",
                     MakeOutline({PixelSquare(0, 0, 2, 1), PixelSquare(1, 0, 3, 1)}),
                     KWideClip,
                     {{{0, 0}, 255}, {{1, 0}, 255}, {{2, 0}, 255}}});
    cases.push_back({"inner square of opposite orientation is a hole",
                     MakeOutline({PixelSquare(0, 0, 3, 3), MakeContour({64, 64, 64, 128, 128, 128, 128, 64})}),
                     KWideClip,
                     {{{0, 0}, 255},
                      {{1, 0}, 255},
                      {{2, 0}, 255},
                      {{0, 1}, 255},
                      {{2, 1}, 255},
                      {{0, 2}, 255},
                      {{1, 2}, 255},
                      {{2, 2}, 255}}});
    cases.push_back({"no contours", Outline(), KWideClip, {}});
    cases.push_back({"single point", MakeOutline({MakeContour({640, 640})}), KWideClip, {}});
    // Without its closing edge the rows the open contour spans are filled to the
    // right edge of the cell box (one pixel right of the path).
    cases.push_back({"open contour",
                     MakeOutline({MakeContour({64, 0, 64, 128, 128, 128}, false)}),
                     KWideClip,
                     {{{1, 0}, 255}, {{2, 0}, 255}, {{1, 1}, 255}, {{2, 1}, 255}}});
    cases.push_back({"larger than the clip",
                     MakeOutline({PixelSquare(0, 0, 10, 10)}),
                     Rect(2, 3, 4, 5),
                     {{{2, 3}, 255}, {{3, 3}, 255}, {{2, 4}, 255}, {{3, 4}, 255}}});
    cases.push_back({"outside the clip", MakeOutline({PixelSquare(0, 0, 10, 10)}), Rect(20, 20, 30, 30), {}});
    // A clip cut by a disjoint rectangle has its minimum above its maximum; it
    // used to give a box without width and a division by zero.
    cases.push_back({"inverted clip", MakeOutline({PixelSquare(0, 0, 100, 10)}), Rect(11, 0, 10, 10), {}});
    // A triangle through a pixel's diagonal covers half of it.
    cases.push_back({"diagonal half", MakeOutline({MakeContour({0, 0, 64, 0, 64, 64})}), KWideClip, {{{0, 0}, 128}}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Render(c.path, c.clip), c.expected);
    }
}

// A star with many points large enough for several bands and sparse cells.
Outline BigStar(int points, double cx, double cy, double outer, double inner) {
    Contour contour;
    for (int i = 0; i < 2 * points; i++) {
        const double r = (i % 2) ? inner : outer;
        const double a = M_PI * i / points;
        contour.Points().push_back(OutlinePoint(int32_t(std::lround((cx + r * std::cos(a)) * 64)),
                                                int32_t(std::lround((cy + r * std::sin(a)) * 64))));
    }
    contour.SetClosed(true);
    return MakeOutline({std::move(contour)});
}

TEST(ScanLineRasterizer, BandSplittingGivesTheUnsplitResult) {
    // A wide star (sparse bands that split) and a tall narrow one (1,100 rows:
    // two bands of the standard pool, the second taking the rest).
    const Outline shapes[] = {BigStar(41, 400.3, 560.7, 390.2, 120.9),
                              MakeOutline({MakeContour({10 * 64 + 5, 3 * 64, 60 * 64 + 17, 540 * 64 + 9, 30 * 64,
                                                        1100 * 64, 11 * 64, 700 * 64 + 40})})};
    const Rect clip(0, 0, 1300, 1200);
    for (const Outline& shape : shapes) {
        // 64 MB holds the whole box as one grid: the unsplit reference.
        const CoverageMap reference = Render(shape, clip, size_t(64) << 20);
        ASSERT_GT(reference.size(), 20000u);
        for (size_t bytes : {size_t(65536), size_t(8192), size_t(2048)}) {
            SCOPED_TRACE(bytes);
            EXPECT_EQ(Render(shape, clip, bytes), reference);
        }
    }
}

// A raster that gives up at its first span, as a drawing interrupted half-way does.
class TThrowingRaster final : public MRaster {
public:
    struct TStop {};
    explicit TThrowingRaster(const Rect& clip) : m_clip(clip) {}
    void DrawSpans(int32_t, int32_t, const RasterSpan*) override { throw TStop(); }
    const Rect& ClipRect() const override { return m_clip; }

private:
    Rect m_clip;
};

TEST(ScanLineRasterizer, ReusedBlockGivesFreshResults) {
    // One rasterizer keeps its block from path to path: each result must be
    // what a fresh block gives, whatever the earlier paths left in it. The
    // paths alternate between grids of other widths and heights, sparse
    // cells that overwrite the block, and renders stopped half-way.
    struct Step {
        const char* name;
        Outline path;
        bool stopped;
    };
    std::vector<Step> steps;
    steps.push_back(
        {"wide grid", MakeOutline({MakeContour({5, 7, 40 * 64 + 3, 2 * 64, 39 * 64, 30 * 64 + 9})}), false});
    steps.push_back(
        {"narrow tall grid", MakeOutline({MakeContour({2 * 64, 0, 5 * 64 + 20, 60 * 64, 64, 61 * 64})}), false});
    steps.push_back({"stopped grid", MakeOutline({MakeContour({0, 0, 50 * 64, 3 * 64, 20 * 64, 40 * 64})}), true});
    steps.push_back({"thin diagonal", MakeOutline({MakeContour({64, 64, 70 * 64, 60 * 64, 69 * 64, 61 * 64})}), false});
    steps.push_back({"sparse star", BigStar(13, 300.3, 250.7, 240.2, 90.9), false});
    steps.push_back({"small after sparse", MakeOutline({PixelSquare(3, 4, 9, 8)}), false});
    steps.push_back({"stopped sparse", BigStar(9, 280.5, 260.5, 250, 100), true});
    steps.push_back(
        {"grid after stopped sparse", MakeOutline({MakeContour({0, 0, 80 * 64, 10, 40 * 64, 90 * 64})}), false});
    steps.push_back({"diagonal half", MakeOutline({MakeContour({0, 0, 64, 0, 64, 64})}), false});
    const Rect clip(0, 0, 600, 600);
    TRasterizerWithPool reused(65536);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.stopped) {
            TThrowingRaster raster(clip);
            EXPECT_THROW(reused.rasterizer.Render(step.path, raster), TThrowingRaster::TStop);
            continue;
        }
        TCoverageRaster raster(clip);
        reused.rasterizer.Render(step.path, raster);
        const CoverageMap fresh = Render(step.path, clip);
        ASSERT_FALSE(fresh.empty());
        EXPECT_EQ(raster.coverage, fresh);
    }
}

TEST(ScanLineRasterizer, RowThatCannotFitThrowsCellOverflow) {
    // 64 bytes hold 4 cells; a row of many separate edges needs more.
    Contour comb;
    for (int i = 0; i < 20; i++) {
        comb.Points().push_back(OutlinePoint(i * 128, 0));
        comb.Points().push_back(OutlinePoint(i * 128 + 64, 32));
    }
    comb.Points().push_back(OutlinePoint(20 * 128, 64));
    comb.SetClosed(true);
    const Outline path = MakeOutline({std::move(comb)});
    TRasterizerWithPool r(64);
    TCoverageRaster raster(KWideClip);
    EXPECT_THROW(r.rasterizer.Render(path, raster), CScanLineRasterizer::TCellOverflow);
}

TEST(ScanLineRasterizer, HugeCoordinatesStayDefined) {
    // Coordinates at the ends of the 32-bit range, curves included.
    Contour c;
    c.Points() = {OutlinePoint(INT32_MIN, INT32_MIN), OutlinePoint(INT32_MAX, INT32_MIN, OutlinePoint::CubicControl),
                  OutlinePoint(INT32_MAX, INT32_MAX, OutlinePoint::CubicControl), OutlinePoint(640, 640),
                  OutlinePoint(INT32_MIN, INT32_MAX, OutlinePoint::QuadraticControl)};
    c.SetClosed(true);
    const CoverageMap coverage = Render(MakeOutline({std::move(c)}), Rect(0, 0, 50, 50));
    EXPECT_FALSE(coverage.empty());
}

// -- Agreement with FreeType's anti-aliasing rasterizer --

struct TFreeTypeLibrary {
    TFreeTypeLibrary() { EXPECT_EQ(FT_Init_FreeType(&library), 0); }
    ~TFreeTypeLibrary() { FT_Done_FreeType(library); }
    FT_Library library = nullptr;
};

void CollectSpans(int y, int count, const FT_Span* spans, void* user) {
    auto& map = *static_cast<CoverageMap*>(user);
    // FreeType's rows count upward; our rows downward from the negated outline.
    for (int i = 0; i < count; i++) {
        for (int x = spans[i].x; x < spans[i].x + spans[i].len; x++)
            map[{x, -y - 1}] = spans[i].coverage;
    }
}

CoverageMap RenderWithFreeType(FT_Library library, const Outline& path, const Rect& clip) {
    std::vector<FT_Vector> points;
    std::vector<char> tags;
    std::vector<short> ends;
    for (const Contour& contour : path.Contours()) {
        for (const OutlinePoint& p : contour.Points()) {
            points.push_back(FT_Vector{p.x, -p.y});
            tags.push_back(p.type == OutlinePoint::OnCurve            ? FT_CURVE_TAG_ON
                           : p.type == OutlinePoint::QuadraticControl ? FT_CURVE_TAG_CONIC
                                                                      : FT_CURVE_TAG_CUBIC);
        }
        ends.push_back(short(points.size() - 1));
    }
    FT_Outline outline{};
    outline.n_contours = short(ends.size());
    outline.n_points = short(points.size());
    outline.points = points.data();
    outline.tags = tags.data();
    outline.contours = ends.data();
    outline.flags = FT_OUTLINE_NONE;

    CoverageMap map;
    FT_Raster_Params params{};
    params.source = &outline;
    params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
    params.gray_spans = CollectSpans;
    params.user = &map;
    params.clip_box = FT_BBox{clip.minX, -clip.maxY, clip.maxX, -clip.minY};
    EXPECT_EQ(FT_Outline_Render(library, &outline, &params), 0);
    return map;
}

struct TDifference {
    int largest = 0;
    double sum = 0;
    size_t pixels = 0;
    size_t overOne = 0;
};

void Compare(const CoverageMap& ours, const CoverageMap& theirs, TDifference& d) {
    CoverageMap all = ours;
    all.insert(theirs.begin(), theirs.end());
    for (const auto& [pixel, unused] : all) {
        const auto a = ours.find(pixel);
        const auto b = theirs.find(pixel);
        const int diff = std::abs((a == ours.end() ? 0 : a->second) - (b == theirs.end() ? 0 : b->second));
        d.largest = std::max(d.largest, diff);
        d.sum += diff;
        d.pixels++;
        d.overOne += diff > 1;
    }
}

// Our edge crossings are rounded down to whole 1/64 pixels while FreeType
// computes them at 1/256 pixel, so edge pixels differ by a few levels (measured
// on these shapes: largest 10, mean 0.62 over all covered pixels); interiors
// agree exactly. The bounds sit just above the measurement.
TEST(ScanLineRasterizer, RandomPolygonsAgreeWithFreeType) {
    TFreeTypeLibrary ft;
    std::mt19937 random(20261216);
    std::uniform_int_distribution<int32_t> coordinate(0, 48 * 64);
    std::uniform_int_distribution<int> sides(3, 14);
    const Rect clip(0, 0, 64, 64);
    TDifference d;
    for (int shape = 0; shape < 300; shape++) {
        std::vector<Contour> contours;
        const int count = 1 + shape % 3;
        for (int k = 0; k < count; k++) {
            Contour c;
            const int n = sides(random);
            for (int i = 0; i < n; i++)
                c.Points().push_back(OutlinePoint(coordinate(random), coordinate(random)));
            c.SetClosed(true);
            contours.push_back(std::move(c));
        }
        const Outline path = MakeOutline(std::move(contours));
        Compare(Render(path, clip), RenderWithFreeType(ft.library, path, clip), d);
    }
    std::printf("polygons: largest %d, mean %.4f, %zu of %zu pixels differ by more than 1\n", d.largest,
                d.sum / double(d.pixels), d.overOne, d.pixels);
    EXPECT_LE(d.largest, 12);
    EXPECT_LE(d.sum / double(d.pixels), 0.75);
}

// Glyph outlines of a TrueType font at a size where the curves span many
// pixels, decomposed by FreeType into explicit segments; with cubic set every
// quadratic is raised to the cubic of the same curve.
struct TGlyphBuilder {
    Outline outline;
    bool cubic = false;
    FT_Vector last{};

    OutlinePoint Map(const FT_Vector* v, int32_t type) const {
        return OutlinePoint(int32_t(v->x) + 320, 6400 - int32_t(v->y), type);
    }
    static int MoveTo(const FT_Vector* to, void* user) {
        auto& b = *static_cast<TGlyphBuilder*>(user);
        Contour& c = b.outline.AppendContour();
        c.SetClosed(true);
        c.Points().push_back(b.Map(to, OutlinePoint::OnCurve));
        b.last = *to;
        return 0;
    }
    static int LineTo(const FT_Vector* to, void* user) {
        auto& b = *static_cast<TGlyphBuilder*>(user);
        b.outline.Contours().back().Points().push_back(b.Map(to, OutlinePoint::OnCurve));
        b.last = *to;
        return 0;
    }
    static int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
        auto& b = *static_cast<TGlyphBuilder*>(user);
        auto& points = b.outline.Contours().back().Points();
        if (b.cubic) {
            const FT_Vector c1{b.last.x + 2 * (control->x - b.last.x) / 3, b.last.y + 2 * (control->y - b.last.y) / 3};
            const FT_Vector c2{to->x + 2 * (control->x - to->x) / 3, to->y + 2 * (control->y - to->y) / 3};
            points.push_back(b.Map(&c1, OutlinePoint::CubicControl));
            points.push_back(b.Map(&c2, OutlinePoint::CubicControl));
        } else {
            points.push_back(b.Map(control, OutlinePoint::QuadraticControl));
        }
        points.push_back(b.Map(to, OutlinePoint::OnCurve));
        b.last = *to;
        return 0;
    }
    static int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
        auto& b = *static_cast<TGlyphBuilder*>(user);
        auto& points = b.outline.Contours().back().Points();
        points.push_back(b.Map(c1, OutlinePoint::CubicControl));
        points.push_back(b.Map(c2, OutlinePoint::CubicControl));
        points.push_back(b.Map(to, OutlinePoint::OnCurve));
        b.last = *to;
        return 0;
    }
};

std::vector<Outline> GlyphOutlines(FT_Library library, bool cubic) {
    FT_Face face = nullptr;
    const std::string file = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
    EXPECT_EQ(FT_New_Face(library, file.c_str(), 0, &face), 0);
    std::vector<Outline> outlines;
    if (!face)
        return outlines;
    FT_Set_Pixel_Sizes(face, 0, 90);
    const FT_Outline_Funcs funcs{
        TGlyphBuilder::MoveTo, TGlyphBuilder::LineTo, TGlyphBuilder::ConicTo, TGlyphBuilder::CubicTo, 0, 0};
    for (const char* c = "@gQ&8Swa%eOsBR"; *c; c++) {
        EXPECT_EQ(FT_Load_Char(face, FT_ULong(*c), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
        TGlyphBuilder builder;
        builder.cubic = cubic;
        EXPECT_EQ(FT_Outline_Decompose(&face->glyph->outline, &funcs, &builder), 0);
        outlines.push_back(std::move(builder.outline));
    }
    FT_Done_Face(face);
    return outlines;
}

// Curves are cut into lines more coarsely than FreeType does (a quadratic
// within half a pixel of its chord is one line), so pixels along strongly bent
// curves differ most. Measured: quadratic largest 60, mean 2.32; cubic largest
// 131, mean 5.91. The bounds sit just above the measurement.
TEST(ScanLineRasterizer, GlyphCurvesAgreeWithFreeType) {
    TFreeTypeLibrary ft;
    const Rect clip(0, 0, 120, 120);
    for (bool cubic : {false, true}) {
        SCOPED_TRACE(cubic ? "cubic" : "quadratic");
        TDifference d;
        for (const Outline& glyph : GlyphOutlines(ft.library, cubic))
            Compare(Render(glyph, clip), RenderWithFreeType(ft.library, glyph, clip), d);
        ASSERT_GT(d.pixels, 10000u);
        const double mean = d.sum / double(d.pixels);
        std::printf("%s: largest %d, mean %.4f over %zu pixels\n", cubic ? "cubic" : "quadratic", d.largest, mean,
                    d.pixels);
        EXPECT_LE(d.largest, cubic ? 140 : 70);
        EXPECT_LE(mean, cubic ? 6.5 : 2.6);
    }
}

} // namespace
