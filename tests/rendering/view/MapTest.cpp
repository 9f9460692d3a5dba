#include "rendering/view/Map.h"

#include "foundation/core/Result.h"
#include "geometry/projection/Projection.h"
#include "geometry/projection/ProjectionBuilders.h"
#include "geometry/shapes/MapGeometry.h"
#include "geometry/shapes/Outline.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "graphics/context/Engine.h"
#include "graphics/context/PerspectiveGraphicsContext.h"
#include "graphics/context/PerspectiveView.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/db/MapMetaData.h"
#include "rendering/dataset/FrameworkMapDataSet.h"
#include "rendering/labels/LabelTestContexts.h"
#include "rendering/notices/NoticeManager.h"
#include "support/MapViewTestSupport.h"

#include <cmath>
#include <vector>

#include <proj.h>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using ZandrivelCore::Testing::MakeTestMap;
using ZandrivelCore::Testing::UnitScaleProjection;

namespace {

// A side of 100 km in map units.
constexpr int32_t KHalfSide = 50000 * 32;

std::unique_ptr<CMap> UnitScaleMap(int32_t width = 400, int32_t height = 300) {
    return MakeTestMap(UnitScaleProjection(), KHalfSide, width, height);
}

MapGeometry PointGeometry(double x, double y, CoordType type) {
    MapGeometry geometry;
    geometry.coordType = type;
    geometry.contours.push_back({{x, y, 0}});
    return geometry;
}

// Where the map point is shown, in pixels.
Point2<double> Shown(const CMap& map, const Point2<double>& mapUnits) {
    return map.ConvertPoint(mapUnits, CoordType::MapUnits, CoordType::DisplayPixels, nullptr);
}

// The map point shown at the display centre.
Point2<double> AtCentre(const CMap& map) {
    return map.ConvertPoint({map.DisplayWidth() * 0.5, map.DisplayHeight() * 0.5}, CoordType::DisplayPixels,
                            CoordType::MapUnits, nullptr);
}

uint32_t CodeOf(const std::function<void()>& operation) { return ResultOf(operation); }

// A stand-in for a tilted view: display points move by (10, 20) pixels, and
// points from x = 1000 on cannot be shown.
class TShiftingPerspective final : public GraphicsContext {
public:
    TShiftingPerspective() : GraphicsContext(nullptr, Rect(0, 0, 400, 300), nullptr) {}
    uint32_t DrawBitmap(const Bitmap&, const Point&) override { return 0; }
    uint32_t FillPath(const MPath&) override { return 0; }
    uint32_t DrawTexture(const Texture&, const Point2<double>&, const AffineTransform&) override { return 0; }
    void Clear() override {}
    bool NoClipToBounds() const override { return true; }
    uint32_t TransformPoint(Point2<double>& point, int) override {
        if (point.x >= 1000)
            return Result::NotFound;
        point.x += 10;
        point.y += 20;
        return 0;
    }
    void InverseTransformPoint(Point2<double>& point, int) override {
        point.x -= 10;
        point.y -= 20;
    }
};

} // namespace

// -- Construction --

TEST(Map, NewMapWithoutSizeKeepsTheFlippedIdentityView) {
    auto map = UnitScaleMap(0, -5);
    EXPECT_EQ(map->DisplayWidth(), 0);
    EXPECT_EQ(map->DisplayHeight(), 0);
    EXPECT_EQ(map->View().Forward(), AffineTransform(1, 0, 0, -1, 0, 0));
    // 32 map units span 32/64 pixel: 0.5 pixel per metre at 0.5 points per pixel.
    EXPECT_EQ(map->Scale(), std::round(1000 / 0.5 / (0.5 * 0.35277777777777775)));
    EXPECT_EQ(map->ScaleDenominator(), 11000);
}

TEST(Map, NewMapHasItsDefaults) {
    auto map = UnitScaleMap();
    EXPECT_EQ(map->Resolution(), 0.5);
    EXPECT_EQ(map->MinimumScale(), 100);
    EXPECT_EQ(map->MaximumScale(), 1000000000);
    EXPECT_EQ(map->StyleScale(), 0);
    ASSERT_EQ(map->StyleSheets().size(), 1u);
    EXPECT_EQ(map->StyleSheets()[0], nullptr);
    EXPECT_TRUE(map->Variables().Entries().empty());
    EXPECT_TRUE(map->CurrentBlendStyles()->empty());
    EXPECT_FALSE(map->NightMode());
    EXPECT_EQ(map->CompiledStyle(), nullptr);
    EXPECT_EQ(map->Locale().Length(), 0u);
    EXPECT_EQ(map->LocalizedNameKey().Length(), 0u);
    EXPECT_EQ(map->RotationVector(), Point2<double>(0, 1));
    EXPECT_EQ(map->Rotation(), 0);
    const double third = 1 / std::sqrt(3.0);
    EXPECT_NEAR(map->FirstLightDirection().x, -third, 1e-15);
    EXPECT_NEAR(map->FirstLightDirection().y, third, 1e-15);
    EXPECT_NEAR(map->FirstLightDirection().z, third, 1e-15);
    const double length = std::sqrt(1 + 0.25 * 0.25);
    EXPECT_NEAR(map->SecondLightDirection().y, 0.25 / length, 1e-15);
    EXPECT_NEAR(map->SecondLightDirection().z, 1 / length, 1e-15);
    EXPECT_EQ(map->Engine(), map->DataSet()->Engine()->Engine());
    EXPECT_NE(map->NoticeManager(), nullptr);
}

TEST(Map, NewMapShowsTheWholeExtentAtAScaleOfAtLeast500) {
    struct Case {
        const char* name;
        int32_t halfSide;
    } cases[] = {{"100 km fills the display", KHalfSide}, {"20 m stops at 1:500", 320}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto map = MakeTestMap(UnitScaleProjection(), c.halfSide, 400, 300);
        EXPECT_GE(map->Scale(), 500);
        const Point2<double> low = Shown(*map, {double(-c.halfSide), double(-c.halfSide)});
        const Point2<double> high = Shown(*map, {double(c.halfSide), double(c.halfSide)});
        EXPECT_GE(std::min(low.x, high.x), -1e-6);
        EXPECT_LE(std::max(low.x, high.x), 400 + 1e-6);
        EXPECT_GE(std::min(low.y, high.y), -1e-6);
        EXPECT_LE(std::max(low.y, high.y), 300 + 1e-6);
        // North up: the high corner is shown above and to the right.
        EXPECT_GT(high.x, low.x);
        EXPECT_LT(high.y, low.y);
        EXPECT_NEAR(AtCentre(*map).x, 0, 1e-6);
        EXPECT_NEAR(AtCentre(*map).y, 0, 1e-6);
    }
    auto large = MakeTestMap(UnitScaleProjection(), KHalfSide, 400, 300);
    // The height is the tighter side: 100 km in 300 pixels.
    EXPECT_NEAR(Shown(*large, {0, double(-KHalfSide)}).y - Shown(*large, {0, double(KHalfSide)}).y, 300, 0.01);
    auto small = MakeTestMap(UnitScaleProjection(), 320, 400, 300);
    EXPECT_EQ(small->Scale(), 500);
}

TEST(Map, NewMapOverAnEmptyMapShowsItsOrigin) {
    MapDataBaseSpec spec;
    spec.projection = UnitScaleProjection();
    auto set = std::make_shared<FrameworkMapDataSet>(std::make_shared<FrameworkEngine>(),
                                                     std::make_unique<CMemoryMapDataBase>(spec));
    CMap map(set, 400, 300);
    EXPECT_GE(map.Scale(), 500);
    EXPECT_TRUE(std::isfinite(AtCentre(map).x));
    EXPECT_TRUE(std::isfinite(AtCentre(map).y));
    EXPECT_EQ(map.MapDataBaseArray()->size(), 2u);
}

TEST(Map, RefusesAMissingDataSetOrMainMap) {
    EXPECT_EQ(CodeOf([] { CMap map(nullptr, 10, 10); }), uint32_t(Result::InvalidArgument));
    // An empty set, as a copy starts, has no main map to convert through.
    auto empty = std::make_shared<FrameworkMapDataSet>(std::make_shared<FrameworkEngine>());
    EXPECT_EQ(CodeOf([&] { CMap map(empty, 10, 10); }), uint32_t(Result::InvalidArgument));
}

TEST(Map, CopiesShareTheNoticeManager) {
    auto map = UnitScaleMap();
    auto copy = UnitScaleMap();
    EXPECT_NE(copy->NoticeManager(), map->NoticeManager());
    copy->CopyNoticeManager(*map);
    EXPECT_EQ(copy->NoticeManager(), map->NoticeManager());
}

TEST(Map, RotationVectorIsAUnitVector) {
    auto map = UnitScaleMap();
    map->SetRotationVector(3, 4);
    EXPECT_EQ(map->RotationVector(), Point2<double>(0.6, 0.8));
    map->SetRotationVector(0, 0);
    EXPECT_EQ(map->RotationVector(), Point2<double>(0, 1));
}

TEST(Map, LocaleSetsTheLocalizedNameKey) {
    auto map = UnitScaleMap();
    map->SetLocale(String("en"));
    EXPECT_TRUE(map->LocalizedNameKey().Equals("name:en"));
    map->SetLocale(String());
    EXPECT_EQ(map->LocalizedNameKey().Length(), 0u);
}

// -- Scale --

TEST(Map, RoundedScaleHasTwoSignificantDigitsAbove100) {
    struct Case {
        const char* name;
        double scale;
        double rounded;
    } cases[] = {
        {"100 stays", 100, 100},
        {"101 becomes 100", 101, 100},
        {"155 becomes 160", 155, 160},
        {"999 becomes 1000", 999, 1000},
        {"1000 stays", 1000, 1000},
        {"1001 becomes 1000", 1001, 1000},
        {"12345 becomes 12000", 12345, 12000},
        {"125000 becomes 130000", 125000, 130000},
    };
    auto map = UnitScaleMap();
    map->SetViewCentre({0, 0}, CoordType::MapUnits, {0, 0}, ExtentClamp::None, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        map->SetScale(c.scale);
        EXPECT_EQ(map->Scale(), c.scale);
        EXPECT_EQ(map->ScaleDenominator(), c.rounded);
    }
}

TEST(Map, ResolutionIsHeldTo1Over256To256) {
    auto map = UnitScaleMap();
    map->SetScale(10000);
    map->SetResolution(0.25);
    EXPECT_EQ(map->Scale(), 20000);
    map->SetResolution(0);
    EXPECT_EQ(map->Resolution(), 1.0 / 256);
    map->SetResolution(1000);
    EXPECT_EQ(map->Resolution(), 256);
}

TEST(Map, ScaleLimits) {
    struct Case {
        const char* name;
        double minimum, maximum;
        double expectedMinimum, expectedMaximum;
    } cases[] = {
        {"no maximum, minimum raised", 50, 0, 100, 1000000000},
        {"maximum raised to the minimum", 5000, 1000, 5000, 5000},
        {"both capped", 2e9, 3e9, 1000000000, 1000000000},
        {"negative maximum", 1000, -1, 1000, 1000000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto map = UnitScaleMap();
        const AffineTransform view = map->View().Forward();
        map->SetScaleLimits(c.minimum, c.maximum);
        EXPECT_EQ(map->MinimumScale(), c.expectedMinimum);
        EXPECT_EQ(map->MaximumScale(), c.expectedMaximum);
        EXPECT_EQ(map->View().Forward(), view);
    }
}

TEST(Map, ZoomStopsExactlyAtTheScaleLimits) {
    auto map = UnitScaleMap();
    map->SetScaleLimits(1000, 50000);
    map->SetScale(10000);
    map->ZoomAndRotate(0, 2, 200, 150);
    EXPECT_EQ(map->Scale(), 5000);
    map->ZoomAndRotate(0, 1000, 200, 150);
    EXPECT_EQ(map->Scale(), 1000);
    map->ZoomAndRotate(0, 1e-6, 200, 150);
    EXPECT_EQ(map->Scale(), 50000);
    map->SetScale(0);
    EXPECT_EQ(map->Scale(), 1000);
}

TEST(Map, ZoomByZeroOrNegativeFactorOnlyRotates) {
    for (double factor : {0.0, -2.0, 1e-7}) {
        SCOPED_TRACE(factor);
        auto map = UnitScaleMap();
        map->SetScale(10000);
        map->ZoomAndRotate(0.5, factor, 200, 150);
        EXPECT_EQ(map->Scale(), 10000);
        EXPECT_NEAR(map->View().Forward().RotationAngle(), 0.5, 1e-12);
    }
}

TEST(Map, ZoomKeepsTheDisplayPoint) {
    auto map = UnitScaleMap();
    const Point2<double> under = map->ConvertPoint({100, 50}, CoordType::DisplayPixels, CoordType::MapUnits, nullptr);
    map->ZoomAndRotate(0.3, 2.5, 100, 50);
    const Point2<double> shown = Shown(*map, under);
    EXPECT_NEAR(shown.x, 100, 1e-6);
    EXPECT_NEAR(shown.y, 50, 1e-6);
}

TEST(Map, SetScaleWithANegativeDenominatorChangesNothing) {
    auto map = UnitScaleMap();
    map->SetScale(10000);
    map->SetScale(-5);
    EXPECT_EQ(map->Scale(), 10000);
}

TEST(Map, Rotation) {
    struct Case {
        const char* name;
        double set;
        double expected;
    } cases[] = {{"-90 is 270", -90, 270}, {"30", 30, 30}, {"360 is 0", 360, 0}, {"450 is 90", 450, 90}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto map = UnitScaleMap();
        const double scale = map->Scale();
        const Point2<double> centre = AtCentre(*map);
        map->SetRotation(c.set);
        EXPECT_NEAR(std::fmod(map->Rotation() + 1e-9, 360), c.expected, 1e-6);
        EXPECT_EQ(map->Scale(), scale);
        EXPECT_NEAR(AtCentre(*map).x, centre.x, 1e-6);
        EXPECT_NEAR(AtCentre(*map).y, centre.y, 1e-6);
    }
}

// The rounded scale corrects the scale by the projection's scale factor at the
// display centre. PROJ's own factors are the reference: the x and y grid
// lengths of a metre are the parallel and meridian scales times the cosine of
// the meridian convergence.
TEST(Map, RoundedScaleOfAUtmMapUsesTheScaleFactorAtTheCentre) {
    std::shared_ptr<const Projection> utm = MakeUtmProjection({32, true, 0});
    PJ_CONTEXT* context = proj_context_create();
    PJ* conversion = proj_create(context, "+proj=utm +zone=32 +ellps=WGS84");
    ASSERT_NE(conversion, nullptr);
    struct Case {
        const char* name;
        Point2<double> centre;
        double scale;
    } cases[] = {
        // 124960 / 0.9996 is just above 125000: the correction decides the rounding.
        {"central meridian at a rounding boundary", {9, 57.7}, 124960},
        {"Goteborg", {11.97, 57.7}, 40000},
        {"zone edge", {11.9, 45}, 2345},
        {"far west", {3, 70}, 75000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Point2<double> mapCentre = utm->DegreesToMapUnits(c.centre);
        const Rect extent(RoundHalfAway(mapCentre.x) - KHalfSide, RoundHalfAway(mapCentre.y) - KHalfSide,
                          RoundHalfAway(mapCentre.x) + KHalfSide, RoundHalfAway(mapCentre.y) + KHalfSide);
        CMap map(Testing::MakeMapDataSet(utm, extent), 400, 300);
        map.SetViewCentre(c.centre, CoordType::Degrees, {0, 0}, ExtentClamp::None, nullptr);
        map.SetScale(c.scale);
        const Point2<double> degrees =
            map.ConvertPoint({200, 150}, CoordType::DisplayPixels, CoordType::Degrees, nullptr);
        const PJ_FACTORS factors =
            proj_factors(conversion, proj_coord(proj_torad(degrees.x), proj_torad(degrees.y), 0, 0));
        const double convergence = std::cos(factors.meridian_convergence);
        const double factor = (factors.parallel_scale + factors.meridional_scale) * 0.5 * convergence;
        const double corrected = std::round(map.Scale() / factor);
        const double step = std::pow(10, std::ceil(std::log10(corrected)) - 2);
        EXPECT_EQ(map.ScaleDenominator(), std::round(corrected / step) * step);
        EXPECT_NEAR(map.CentreScaleFactor(), factor, 1e-7);
        if (c.scale == 124960) {
            EXPECT_EQ(map.ScaleDenominator(), 130000);
        }
    }
    proj_destroy(conversion);
    proj_context_destroy(context);
}

TEST(Map, TrueScaleIsCorrectedByTheCentreScaleFactor) {
    auto map = MakeTestMap(MakeMercatorProjection(0), KHalfSide, 400, 300);
    // At 60 degrees north the web Mercator stretches by about 2.
    map->SetViewCentre({10, 60}, CoordType::Degrees, {0, 0}, ExtentClamp::None, nullptr);
    map->SetTrueScale(10000);
    EXPECT_NEAR(map->Scale(), 10000 * map->CentreScaleFactor(), 1);
    EXPECT_NEAR(map->CentreScaleFactor(), 2, 0.01);
    EXPECT_EQ(map->ScaleDenominator(), 10000);
}

// -- View operations --

TEST(Map, PanMovesTheContentOfTheFirstPointToTheSecond) {
    auto map = UnitScaleMap();
    map->SetRotation(20);
    const Point2<double> content = map->ConvertPoint({50, 60}, CoordType::DisplayPixels, CoordType::MapUnits, nullptr);
    map->Pan(50, 60, CoordType::DisplayPixels, 300, 200, CoordType::DisplayPixels, nullptr);
    const Point2<double> shown = Shown(*map, content);
    EXPECT_NEAR(shown.x, 300, 1e-6);
    EXPECT_NEAR(shown.y, 200, 1e-6);
    // Mixed types: the map point goes to the display point.
    map->Pan(1000, 2000, CoordType::MapUnits, 10, 20, CoordType::DisplayPixels, nullptr);
    EXPECT_NEAR(Shown(*map, {1000, 2000}).x, 10, 1e-6);
    EXPECT_NEAR(Shown(*map, {1000, 2000}).y, 20, 1e-6);
}

TEST(Map, ResizeKeepsTheCentre) {
    auto map = UnitScaleMap();
    map->Pan(0, 0, CoordType::MapUnits, 150, 100, CoordType::DisplayPixels, nullptr);
    const Point2<double> centre = AtCentre(*map);
    const double scale = map->Scale();
    map->Resize(800, 100, nullptr, nullptr);
    EXPECT_EQ(map->DisplayWidth(), 800);
    EXPECT_EQ(map->DisplayHeight(), 100);
    EXPECT_NEAR(AtCentre(*map).x, centre.x, 1e-6);
    EXPECT_NEAR(AtCentre(*map).y, centre.y, 1e-6);
    EXPECT_EQ(map->Scale(), scale);
}

TEST(Map, ResizeHoldsTheCentreInsideTheMapExtent) {
    auto map = UnitScaleMap();
    map->SetViewCentre({3 * KHalfSide, 0}, CoordType::MapUnits, {0, 0}, ExtentClamp::None, nullptr);
    map->Resize(200, 200, nullptr, nullptr);
    EXPECT_NEAR(AtCentre(*map).x, KHalfSide, 1e-6);
    EXPECT_NEAR(AtCentre(*map).y, 0, 1e-6);
}

// An empty extent lies at the origin; holding the centre to it would move
// every resized view of a map without extent there.
TEST(Map, OverAnEmptyExtentResizeAndClampLeaveTheCentre) {
    MapDataBaseSpec spec;
    spec.projection = UnitScaleProjection();
    auto set = std::make_shared<FrameworkMapDataSet>(std::make_shared<FrameworkEngine>(),
                                                     std::make_unique<CMemoryMapDataBase>(spec));
    CMap map(set, 400, 300);
    ASSERT_TRUE(set->Extent().IsEmpty());
    map.SetViewCentre({5000, -7000}, CoordType::MapUnits, {0, 0}, ExtentClamp::ToMapExtent, nullptr);
    EXPECT_NEAR(AtCentre(map).x, 5000, 1e-6);
    EXPECT_NEAR(AtCentre(map).y, -7000, 1e-6);
    map.Resize(640, 480, nullptr, nullptr);
    EXPECT_NEAR(AtCentre(map).x, 5000, 1e-6);
    EXPECT_NEAR(AtCentre(map).y, -7000, 1e-6);
}

TEST(Map, ResizeToNothingGivesOnePixel) {
    auto map = UnitScaleMap();
    map->Resize(0, 0, nullptr, nullptr);
    EXPECT_EQ(map->DisplayWidth(), 1);
    EXPECT_EQ(map->DisplayHeight(), 1);
}

TEST(Map, ResizeMakesNewLabelTestContextsOnlyForANewSize) {
    auto map = UnitScaleMap();
    TLabelTestContexts* first = &map->LabelTestContexts();
    EXPECT_EQ(first->bitmap->Bounds(), Rect(0, 0, 400, 300));
    map->Resize(400, 300, nullptr, nullptr);
    EXPECT_EQ(&map->LabelTestContexts(), first);
    map->Resize(640, 480, nullptr, nullptr);
    EXPECT_EQ(map->LabelTestContext().Bounds(), Rect(0, 0, 640, 480));
}

TEST(Map, SetViewCentreWithOffsetAndClamp) {
    auto map = UnitScaleMap();
    map->SetViewCentre({1000, 2000}, CoordType::MapUnits, {0.25, -0.25}, ExtentClamp::None, nullptr);
    EXPECT_NEAR(Shown(*map, {1000, 2000}).x, 300, 1e-6);
    EXPECT_NEAR(Shown(*map, {1000, 2000}).y, 75, 1e-6);
    map->SetViewCentre({5 * KHalfSide, -5 * KHalfSide}, CoordType::MapUnits, {0, 0}, ExtentClamp::ToMapExtent, nullptr);
    EXPECT_NEAR(AtCentre(*map).x, KHalfSide, 1e-6);
    EXPECT_NEAR(AtCentre(*map).y, -KHalfSide, 1e-6);
}

// A point measures 1 x 1 pixel at 1:100000, so the view zooms in by the
// display's smaller side less the margins, as far as the limits allow, and out
// again to the given minimum.
TEST(Map, SetViewOfAPointZoomsInThenOutToTheMinimum) {
    struct Case {
        const char* name;
        int32_t width, height;
        double minimum;
        double expected;
    } cases[] = {
        {"minimum 500 is larger than the limit", 1600, 1200, 500, 500},
        {"minimum 50 stops at the limit", 1600, 1200, 50, 100},
        {"a small display zooms in by 300 - 2 x 10", 400, 300, 50, std::round(100000.0 / 280)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto map = UnitScaleMap(c.width, c.height);
        map->SetView(PointGeometry(3200, -6400, CoordType::MapUnits), 10, c.minimum, ExtentClamp::ToMapExtent, nullptr);
        EXPECT_EQ(map->Scale(), c.expected);
        EXPECT_NEAR(Shown(*map, {3200, -6400}).x, c.width * 0.5, 1e-6);
        EXPECT_NEAR(Shown(*map, {3200, -6400}).y, c.height * 0.5, 1e-6);
    }
}

TEST(Map, SetViewFitsTheGeometryInsideTheMargin) {
    auto map = UnitScaleMap();
    MapGeometry line;
    line.coordType = CoordType::MapUnits;
    line.contours.push_back({{0, 0, 0}, {32000, 0, 0}});
    map->SetView(line, 50, 0, ExtentClamp::None, nullptr);
    // 1 km measures w = 1e6 mm / (100000 x 0.5 x 0.35277777777777775 mm) pixels
    // at 1:100000; having no height, its box grows by a pixel both ways, so the
    // 300 pixels inside the margins hold w + 1 of them.
    const double w = 1e6 / (100000 * 0.5 * 0.35277777777777775);
    EXPECT_NEAR(Shown(*map, {32000, 0}).x - Shown(*map, {0, 0}).x, 300 * w / (w + 1), 0.01);
    EXPECT_NEAR(Shown(*map, {16000, 0}).x, 200, 1e-6);
    EXPECT_NEAR(Shown(*map, {16000, 0}).y, 150, 1e-6);
}

// -- Coordinates --

TEST(Map, ConversionsBetweenEveryCoordinateTypeGoBack) {
    auto map = MakeTestMap(MakeUtmProjection({32, true, 0}), KHalfSide, 400, 300);
    map->SetViewCentre({9.5, 57}, CoordType::Degrees, {0, 0}, ExtentClamp::None, nullptr);
    map->SetScale(25000);
    map->SetRotation(33);
    const Point2<double> degrees(9.52, 57.01);
    const Point2<double> mapUnits = map->MainDataBase()->GetProjection()->DegreesToMapUnits(degrees);
    struct Form {
        const char* name;
        CoordType type;
        Point2<double> point;
        double tolerance;
    } forms[] = {
        {"degrees", CoordType::Degrees, degrees, 1e-9},
        {"map units", CoordType::MapUnits, mapUnits, 1e-4},
        {"map metres", CoordType::MapMetres, {mapUnits.x / 32, mapUnits.y / 32}, 1e-5},
        {"display", CoordType::DisplayPixels, Shown(*map, mapUnits), 1e-6},
    };
    for (const Form& from : forms) {
        for (const Form& to : forms) {
            SCOPED_TRACE(std::string(from.name) + " to " + to.name);
            const Point2<double> there = map->ConvertPoint(from.point, from.type, to.type, nullptr);
            EXPECT_NEAR(there.x, to.point.x, to.tolerance);
            EXPECT_NEAR(there.y, to.point.y, to.tolerance);
            const Point2<double> back = map->ConvertPoint(there, to.type, from.type, nullptr);
            EXPECT_NEAR(back.x, from.point.x, from.tolerance);
            EXPECT_NEAR(back.y, from.point.y, from.tolerance);
        }
    }
}

TEST(Map, ConvertPointsAndStridedCoordinates) {
    auto map = UnitScaleMap();
    std::vector<double> interleaved = {0, 0, 3200, 6400, 1};
    map->ConvertPoints(interleaved.data(), interleaved.size(), CoordType::MapUnits, CoordType::MapMetres, nullptr);
    EXPECT_EQ(interleaved, (std::vector<double>{0, 0, 100, 200, 1}));
    MapGeometry::Vertex vertices[] = {{32, 64, 7}, {-32, -64, 9}};
    map->ConvertCoords(&vertices[0].x, &vertices[0].y, sizeof(MapGeometry::Vertex), 2, CoordType::MapUnits,
                       CoordType::MapMetres, nullptr);
    EXPECT_EQ(vertices[0], (MapGeometry::Vertex{1, 2, 7}));
    EXPECT_EQ(vertices[1], (MapGeometry::Vertex{-1, -2, 9}));
}

TEST(Map, OtherCoordinateTypesCountAsMapUnits) {
    auto map = UnitScaleMap();
    const auto other = CoordType(7);
    EXPECT_EQ(map->ConvertPoint({3200, 64}, other, CoordType::MapMetres, nullptr), Point2<double>(100, 2));
    EXPECT_EQ(map->ConvertPoint({3200, 64}, CoordType::MapUnits, other, nullptr), Point2<double>(3200, 64));
    EXPECT_EQ(map->ConvertPoint({100, 2}, CoordType::MapMetres, other, nullptr), Point2<double>(3200, 64));
}

TEST(Map, PerspectiveContextMovesDisplayPoints) {
    auto map = UnitScaleMap();
    TShiftingPerspective perspective;
    const Point2<double> flat = Shown(*map, {3200, 3200});
    const Point2<double> tilted =
        map->ConvertPoint({3200, 3200}, CoordType::MapUnits, CoordType::DisplayPixels, &perspective);
    EXPECT_NEAR(tilted.x, flat.x + 10, 1e-9);
    EXPECT_NEAR(tilted.y, flat.y + 20, 1e-9);
    const Point2<double> back = map->ConvertPoint(tilted, CoordType::DisplayPixels, CoordType::MapUnits, &perspective);
    EXPECT_NEAR(back.x, 3200, 1e-6);
    EXPECT_NEAR(back.y, 3200, 1e-6);
    // Display to display does nothing, even through a perspective context.
    EXPECT_EQ(map->ConvertPoint({5, 6}, CoordType::DisplayPixels, CoordType::DisplayPixels, &perspective),
              Point2<double>(5, 6));
}

TEST(Map, ConversionsThroughATiltedViewGoBack) {
    auto map = UnitScaleMap();
    C32BitColorBitmapGraphicsContext target(map->Engine(), 400, 300);
    const PerspectiveView view = Testing::TiltedNorthView();
    CPerspectiveGraphicsContext perspective(target, SetPerspectiveView(view));
    for (const Point2<double>& pixel : {Point2<double>(200, 100), Point2<double>(20, 250), Point2<double>(390, 10)}) {
        SCOPED_TRACE(testing::Message() << pixel.x << " " << pixel.y);
        const Point2<double> mapUnits =
            map->ConvertPoint(pixel, CoordType::DisplayPixels, CoordType::MapUnits, &perspective);
        const Point2<double> back =
            map->ConvertPoint(mapUnits, CoordType::MapUnits, CoordType::DisplayPixels, &perspective);
        EXPECT_NEAR(back.x, pixel.x, 1e-6);
        EXPECT_NEAR(back.y, pixel.y, 1e-6);
    }
    // Above the horizon, 150 pixels above the view's centre, no ground is shown.
    for (const Point2<double>& sky : {Point2<double>(200, -500), Point2<double>(0, -1e9), Point2<double>(200, -1)}) {
        SCOPED_TRACE(testing::Message() << sky.x << " " << sky.y);
        EXPECT_EQ(CodeOf([&] { map->ConvertPoint(sky, CoordType::DisplayPixels, CoordType::MapUnits, &perspective); }),
                  uint32_t(Result::ProjectionOverflow));
    }
    // Ground shown far below the eye's flat position lies behind the near plane.
    const Point2<double> behind =
        map->ConvertPoint({200, 1000}, CoordType::DisplayPixels, CoordType::MapUnits, nullptr);
    EXPECT_EQ(CodeOf([&] { map->ConvertPoint(behind, CoordType::MapUnits, CoordType::DisplayPixels, &perspective); }),
              uint32_t(Result::ProjectionOverflow));
}

TEST(Map, PointThePerspectiveCannotShowStopsTheConversion) {
    auto map = UnitScaleMap();
    TShiftingPerspective perspective;
    std::vector<double> points = {100, 100, 5000, 100, 200, 100};
    map->ConvertPoints(points.data(), points.size(), CoordType::DisplayPixels, CoordType::MapUnits, nullptr);
    const std::vector<double> mapUnits = points;
    EXPECT_EQ(CodeOf([&] {
                  map->ConvertPoints(points.data(), points.size(), CoordType::MapUnits, CoordType::DisplayPixels,
                                     &perspective);
              }),
              uint32_t(Result::ProjectionOverflow));
    // The point before the failing one is converted; the rest stay in map units.
    EXPECT_NEAR(points[0], 110, 1e-6);
    EXPECT_NEAR(points[1], 120, 1e-6);
    EXPECT_EQ(points[2], mapUnits[2]);
    EXPECT_EQ(points[4], mapUnits[4]);
}

TEST(Map, MapMetresNeedMapUnitsOf1Over32ProjectedUnit) {
    auto map = UnitScaleMap();
    map->MainDataBase()->SetPointFormat(PointFormat::WholeProjectedUnits);
    EXPECT_EQ(CodeOf([&] {
                  map->ConvertPoint({1, 1}, CoordType::MapUnits, CoordType::MapMetres, nullptr);
              }),
              uint32_t(Result::Unimplemented));
    EXPECT_EQ(CodeOf([&] {
                  map->ConvertPoint({1, 1}, CoordType::MapMetres, CoordType::Degrees, nullptr);
              }),
              uint32_t(Result::Unimplemented));
}

TEST(Map, GeometryToMapOutlineRoundsHalfAwayFromZero) {
    auto map = UnitScaleMap();
    MapGeometry geometry;
    geometry.coordType = CoordType::MapUnits;
    geometry.closed = true;
    geometry.contours.push_back({{2.5, -2.5, 0}, {1.4, -1.6, 1}});
    geometry.contours.push_back({});
    Outline outline = map->GeometryToMapOutline(geometry, nullptr);
    ASSERT_EQ(outline.ContourCount(), 1u);
    EXPECT_TRUE(outline.Contours()[0].IsClosed());
    EXPECT_EQ(outline.Contours()[0].Points(),
              (std::vector<OutlinePoint>{OutlinePoint(3, -3, 0), OutlinePoint(1, -2, 1)}));
    geometry.coordType = CoordType::MapMetres;
    outline = map->GeometryToMapOutline(geometry, nullptr);
    EXPECT_EQ(outline.Contours()[0].Points()[0], OutlinePoint(80, -80, 0));
    EXPECT_EQ(map->GeometryToMapOutline(MapGeometry(), nullptr).ContourCount(), 0u);
}

TEST(Map, GeometryToMapOutlineRefusesWhatNoMapUnitHolds) {
    auto map = UnitScaleMap();
    for (const MapGeometry::VertexList& points :
         {MapGeometry::VertexList{{0, 0}, {std::nan(""), 5}}, MapGeometry::VertexList{{0, 0}, {3e9, 5}}}) {
        for (const CoordType type : {CoordType::MapUnits, CoordType::MapMetres}) {
            SCOPED_TRACE(testing::Message() << points[1].x << " in type " << int(type));
            MapGeometry geometry;
            geometry.coordType = type;
            geometry.contours.push_back(points);
            EXPECT_EQ(CodeOf([&] { map->GeometryToMapOutline(geometry, nullptr); }),
                      uint32_t(Result::FixedPointOverflow));
        }
    }
}

// Display y runs down and map y up: a closed contour in pixels is reversed so
// that it turns the same way on the map; an open one keeps its order.
TEST(Map, GeometryToMapOutlineKeepsTheWindingOfDisplayContours) {
    auto map = UnitScaleMap();
    for (const bool closed : {true, false}) {
        SCOPED_TRACE(closed ? "closed" : "open");
        MapGeometry geometry(RectFP(10, 10, 50, 50), CoordType::DisplayPixels);
        geometry.closed = closed;
        const Outline outline = map->GeometryToMapOutline(geometry, nullptr);
        ASSERT_EQ(outline.ContourCount(), 1u);
        const std::vector<OutlinePoint>& points = outline.Contours()[0].Points();
        ASSERT_EQ(points.size(), 4u);
        const MapGeometry::Vertex& first = geometry.contours[0][closed ? 3 : 0];
        const Point2<double> expected =
            map->ConvertPoint({first.x, first.y}, CoordType::DisplayPixels, CoordType::MapUnits, nullptr);
        EXPECT_EQ(Point(points[0]), Point(RoundHalfAway(expected.x), RoundHalfAway(expected.y)));
        EXPECT_EQ(outline.Contours()[0].IsClosed(), closed);
    }
}

TEST(Map, DisplayBoundsInMapUnits) {
    auto map = UnitScaleMap();
    map->SetRotation(90);
    const RectFP bounds = map->DisplayBoundsInMapUnits(nullptr);
    const RectFP expected = map->View().DisplayRectToMapFP(RectFP(0, 0, 400, 300));
    EXPECT_NEAR(bounds.minX, expected.minX, 1e-6);
    EXPECT_NEAR(bounds.minY, expected.minY, 1e-6);
    EXPECT_NEAR(bounds.maxX, expected.maxX, 1e-6);
    EXPECT_NEAR(bounds.maxY, expected.maxY, 1e-6);
    // Turned by a quarter, the display's 400 pixels run along the map's y.
    EXPECT_NEAR((bounds.maxY - bounds.minY) / (bounds.maxX - bounds.minX), 400.0 / 300, 1e-9);
    TShiftingPerspective perspective;
    const RectFP shifted = map->DisplayBoundsInMapUnits(&perspective);
    const RectFP moved = map->View().DisplayRectToMapFP(RectFP(-10, -20, 390, 280));
    EXPECT_NEAR(shifted.minX, moved.minX, 1e-6);
    EXPECT_NEAR(shifted.maxY, moved.maxY, 1e-6);
}

// One degree of longitude on the equator is 111319.49079327357 m on the WGS84
// ellipsoid (2 pi a / 360 with a = 6378137).
TEST(Map, DistanceInMetresIsGeodesic) {
    auto map = UnitScaleMap();
    EXPECT_NEAR(map->DistanceInMetres(0, 0, 1, 0, CoordType::Degrees, nullptr), 111319.49079327357, 1e-6);
    const Point2<double> east = map->DegreesToMapPoint({1, 0});
    EXPECT_NEAR(map->DistanceInMetres(0, 0, east.x, east.y, CoordType::MapUnits, nullptr), 111319.49079327357, 1e-4);
}
