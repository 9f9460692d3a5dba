#include "graphics/icons/IconsAlongPath.h"

#include "geometry/shapes/Outline.h"
#include "geometry/transform/AffineTransform.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "graphics/context/Engine.h"
#include "support/RasterTestSupport.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

// An icon that records where it is placed.
class CRecordingIcon final : public CIcon {
public:
    struct TPlacement {
        Point2<double> position;
        double angle;
        Point2<double> start;
        Point2<double> end;
        TIconDrawParam param;
    };

    explicit CRecordingIcon(double startOffset = 0, Rect bounds = Rect(-1, -1, 1, 1))
        : m_startOffset(startOffset), m_bounds(bounds) {}

    void Draw(GraphicsContext&, const Point&, Color) override {}
    int32_t TestOverlap(CLabelGraphicsContext&, const Point&, bool) override { return 0; }
    Rect Bounds() override { return m_bounds; }
    uint32_t DrawPlaced(const TIconDrawParam& param, const AffineTransform& transform, const Point2<double>& start,
                        const Point2<double>& end, uint32_t placing) override {
        EXPECT_EQ(placing, uint32_t(IconTest | IconDraw));
        placements.push_back(TPlacement{Point2<double>(transform.tx, transform.ty),
                                        std::atan2(transform.b, transform.a), start, end, param});
        return 0;
    }
    double StartOffset() override { return m_startOffset; }

    std::vector<TPlacement> placements;

private:
    double m_startOffset;
    Rect m_bounds;
};

struct TIconTarget {
    TIconTarget() : context(std::make_shared<CEngine>(), 200, 100) {}
    C32BitColorBitmapGraphicsContext context;
};

// An open line through pixel positions.
Contour Line(std::initializer_list<Point> pixels) {
    Contour contour;
    for (const Point& p : pixels)
        contour.Points().push_back(OutlinePoint(p.x * 64, p.y * 64));
    return contour;
}

TEST(DrawIconsAlongPath, IntervalsRunOnAcrossContours) {
    TIconTarget target;
    CRecordingIcon icon;
    // 12 pixels, then a second contour of 30 pixels.
    const Outline path = MakeOutline({Line({{10, 10}, {22, 10}}), Line({{10, 50}, {10, 80}})});
    DrawIconsAlongPath(icon, target.context, nullptr, path, false, 0, 10, Color(0));
    // 5 and 15 pixels along: 5 on the first contour, 15 - 12 = 3 and then 13 and 23 on the second.
    const std::vector<Point2<double>> expected = {
        {15 * 64, 10 * 64}, {10 * 64, 53 * 64}, {10 * 64, 63 * 64}, {10 * 64, 73 * 64}};
    ASSERT_EQ(icon.placements.size(), expected.size());
    for (size_t i = 0; i < expected.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(icon.placements[i].position.x, expected[i].x, 1e-9);
        EXPECT_NEAR(icon.placements[i].position.y, expected[i].y, 1e-9);
    }
    EXPECT_NEAR(icon.placements[0].angle, 0, 1e-12);
    EXPECT_NEAR(icon.placements[1].angle, std::numbers::pi / 2, 1e-12);
    EXPECT_EQ(icon.placements[0].start, Point2<double>(10 * 64, 10 * 64));
    EXPECT_EQ(icon.placements[0].end, Point2<double>(22 * 64, 10 * 64));
    const TIconDrawParam& param = icon.placements[0].param;
    EXPECT_EQ(param.context, &target.context);
    EXPECT_EQ(param.clip, target.context.Bounds());
    EXPECT_FALSE(param.label);
    EXPECT_FALSE(param.outside);
    EXPECT_FALSE(param.flat);
}

TEST(DrawIconsAlongPath, ReversedIconsTurnAroundAndStartBeforeThePath) {
    struct Case {
        const char* name;
        bool reverse;
        double x;
        double angle;
    };
    // A start offset of -4 pixels: the first distance is 256 units, or -256
    // reversed, which lies 4 pixels beyond the start when walked backwards.
    const Case cases[] = {
        {"forward", false, 20 * 64 + 256, 0},
        {"reversed", true, 20 * 64 - 256, std::numbers::pi},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TIconTarget target;
        CRecordingIcon icon(-4);
        DrawIconsAlongPath(icon, target.context, nullptr, Line({{20, 10}, {60, 10}}), c.reverse, 0, 0, Color(0));
        ASSERT_EQ(icon.placements.size(), 1u);
        EXPECT_NEAR(icon.placements[0].position.x, c.x, 1e-9);
        EXPECT_NEAR(std::fabs(icon.placements[0].angle), c.angle, 1e-12);
        EXPECT_EQ(icon.placements[0].start, Point2<double>(c.reverse ? 60 * 64 : 20 * 64, 10 * 64));
    }
}

TEST(DrawIconsAlongPath, ASingleIconSitsOnTheFirstSegmentEvenBeyondIt) {
    TIconTarget target;
    // A start offset of -10 pixels on a segment of 4 pixels.
    CRecordingIcon icon(-10);
    DrawIconsAlongPath(icon, target.context, nullptr, Line({{20, 20}, {20, 24}, {60, 24}}), false, 0, 0, Color(0));
    ASSERT_EQ(icon.placements.size(), 1u);
    EXPECT_NEAR(icon.placements[0].position.x, 20 * 64, 1e-9);
    EXPECT_NEAR(icon.placements[0].position.y, 30 * 64, 1e-9);
    EXPECT_NEAR(icon.placements[0].angle, std::numbers::pi / 2, 1e-12);
    // A positive start offset counts as none; reversed, the icon still sits
    // at the start, turned around.
    CRecordingIcon ahead(7);
    DrawIconsAlongPath(ahead, target.context, nullptr, Line({{20, 20}, {60, 20}}), true, 0, 0, Color(0));
    ASSERT_EQ(ahead.placements.size(), 1u);
    EXPECT_NEAR(ahead.placements[0].position.x, 20 * 64, 1e-9);
    EXPECT_NEAR(std::fabs(ahead.placements[0].angle), std::numbers::pi, 1e-12);
    // Nothing to place on a path of one point.
    CRecordingIcon none;
    DrawIconsAlongPath(none, target.context, nullptr, Line({{20, 20}}), false, 0, 10, Color(0));
    DrawIconsAlongPath(none, target.context, nullptr, Line({{20, 20}}), false, 0, 0, Color(0));
    EXPECT_TRUE(none.placements.empty());
}

// Fixed fault: a tiny positive interval never moved the walk on (1e-300) or
// took a billion steps per segment (1e-6); below 1/64 pixel it counts as none.
TEST(DrawIconsAlongPath, IntervalsBelowOneDrawingUnitGiveASingleIcon) {
    const double intervals[] = {1e-300, 1e-6, 1.0 / 65, 0, -5, std::nan("")};
    for (const double interval : intervals) {
        SCOPED_TRACE(interval);
        TIconTarget target;
        CRecordingIcon icon;
        const auto started = std::chrono::steady_clock::now();
        DrawIconsAlongPath(icon, target.context, nullptr, Line({{10, 10}, {190, 10}, {190, 90}}), false, 0, interval,
                           Color(0));
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
        ASSERT_EQ(icon.placements.size(), 1u);
        EXPECT_NEAR(icon.placements[0].position.x, 10 * 64, 1e-9);
    }
    // One drawing unit is an interval: an icon every unit.
    TIconTarget target;
    CRecordingIcon icon;
    DrawIconsAlongPath(icon, target.context, nullptr, Line({{10, 10}, {20, 10}}), false, 0, 1.0 / 64, Color(0));
    EXPECT_EQ(icon.placements.size(), 640u);
}

TEST(DrawIconsAlongPath, IconsFarOutsideAreSkippedUntested) {
    TIconTarget target;
    // Radius bound 1.42 times 10, rounded up: 15 pixels.
    CRecordingIcon icon(0, Rect(-10, -10, 10, 10));
    DrawIconsAlongPath(icon, target.context, nullptr, Line({{-40, 50}, {240, 50}}), false, 0, 10, Color(0));
    // The path is clipped to the context first, then the box of radius 15 lets through what the clip kept.
    ASSERT_FALSE(icon.placements.empty());
    for (const auto& placement : icon.placements) {
        EXPECT_GE(placement.position.x, -15 * 64);
        EXPECT_LE(placement.position.x, 215 * 64);
    }
    // A single icon extrapolated beyond the radius is not placed.
    CRecordingIcon far(-100);
    DrawIconsAlongPath(far, target.context, nullptr, Line({{150, 50}, {160, 50}}), false, 0, 0, Color(0));
    EXPECT_TRUE(far.placements.empty());
}

TEST(DrawIconsAlongPath, FlagsGiveLabelsAndOutsideIcons) {
    struct Case {
        const char* name;
        uint32_t flags;
        bool label;
        bool outside;
    };
    const Case cases[] = {
        {"none", 0, false, false},
        {"label", IconPathLabel, true, false},
        {"outside", IconPathOutside, false, true},
        {"outside is ignored for labels", IconPathLabel | IconPathOutside, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TIconTarget target;
        C32BitColorBitmapGraphicsContext labels(std::make_shared<CEngine>(), 200, 100);
        CRecordingIcon icon;
        DrawIconsAlongPath(icon, target.context, &labels, Line({{10, 10}, {30, 10}}), false, c.flags, 0,
                           Color(0x80FF0000));
        ASSERT_EQ(icon.placements.size(), 1u);
        const TIconDrawParam& param = icon.placements[0].param;
        EXPECT_EQ(param.label, c.label);
        EXPECT_EQ(param.outside, c.outside);
        EXPECT_EQ(param.labelContext, &labels);
        EXPECT_EQ(param.color, Color(0x80FF0000));
    }
}

} // namespace
