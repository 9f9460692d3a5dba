#include <ft2build.h>

#include <gtest/gtest.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "graphics/internal/ScanLineRasterizer.h"
#include "support/RasterTestSupport.h"
#include "support/TypedContourCases.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace ZandrivelCore {
namespace {

using Testing::CoverageMap;
using Testing::Describe;
using Testing::Spelled;
using Testing::TCoverageRaster;
using Testing::TypedContourCase;
using Testing::TypedContourCases;
using Testing::Walk;

CoverageMap Render(const MPath& path) {
    std::vector<uint64_t> pool(65536 / 8);
    CScanLineRasterizer rasterizer(pool.data(), 65536);
    TCoverageRaster raster(Rect(-64, -64, 64, 64));
    rasterizer.Render(path, raster);
    return raster.coverage;
}

// The scan converter walks its own cells, so its coverage of a row equals its
// coverage of the row's walk spelled out exactly, not within a tolerance: a
// different decoding moves an edge by at least 1/64 pixel, which changes the
// coverage of the pixels along it.
TEST(TypedContourRaster, ScanConverterFollowsTheWalk) {
    for (const TypedContourCase& c : TypedContourCases()) {
        SCOPED_TRACE(c.name);
        const Contour spelled = Spelled(Walk(c.View()), c.contour.IsClosed());
        EXPECT_EQ(Render(c.contour), Render(spelled));
    }
}

// FreeType's decomposer as the outside reading of the same points. It always
// adds a closing line, also one of no length, which the walker leaves out.
struct TFreeTypeWalk {
    std::string text;
    FT_Vector current{};

    void Add(char kind, std::initializer_list<const FT_Vector*> points) {
        if (!text.empty())
            text += ' ';
        text += kind;
        for (const FT_Vector* p : points)
            text += ' ' + std::to_string(p->x) + ',' + std::to_string(p->y);
        current = **(points.end() - 1);
    }
    static int MoveTo(const FT_Vector* to, void* user) {
        static_cast<TFreeTypeWalk*>(user)->Add('M', {to});
        return 0;
    }
    static int LineTo(const FT_Vector* to, void* user) {
        auto& walk = *static_cast<TFreeTypeWalk*>(user);
        if (to->x != walk.current.x || to->y != walk.current.y)
            walk.Add('L', {to});
        return 0;
    }
    static int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
        static_cast<TFreeTypeWalk*>(user)->Add('Q', {control, to});
        return 0;
    }
    static int CubicTo(const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to, void* user) {
        static_cast<TFreeTypeWalk*>(user)->Add('C', {control1, control2, to});
        return 0;
    }
};

std::string DecomposeWithFreeType(const Contour& contour) {
    std::vector<FT_Vector> points;
    std::vector<char> tags;
    for (const OutlinePoint& p : contour.Points()) {
        points.push_back(FT_Vector{p.x, p.y});
        tags.push_back(p.type == OutlinePoint::OnCurve            ? FT_CURVE_TAG_ON
                       : p.type == OutlinePoint::QuadraticControl ? FT_CURVE_TAG_CONIC
                                                                  : FT_CURVE_TAG_CUBIC);
    }
    short end = short(points.size() - 1);
    FT_Outline outline{};
    outline.n_contours = 1;
    outline.n_points = short(points.size());
    outline.points = points.data();
    outline.tags = tags.data();
    outline.contours = &end;
    const FT_Outline_Funcs funcs{
        TFreeTypeWalk::MoveTo, TFreeTypeWalk::LineTo, TFreeTypeWalk::ConicTo, TFreeTypeWalk::CubicTo, 0, 0};
    TFreeTypeWalk walk;
    EXPECT_EQ(FT_Outline_Decompose(&outline, &funcs, &walk), 0);
    return walk.text;
}

TEST(TypedContourRaster, WalkerReadsWellFormedContoursAsFreeTypeDoes) {
    size_t compared = 0;
    for (const TypedContourCase& c : TypedContourCases()) {
        if (!c.freeTypeReadsAlike)
            continue;
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Describe(Walk(c.View())), DecomposeWithFreeType(c.contour));
        ++compared;
    }
    EXPECT_GE(compared, 5u);
}

} // namespace
} // namespace ZandrivelCore
