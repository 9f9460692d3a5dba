#include "foundation/core/Result.h"
#include "geometry/shapes/Contour.h"
#include "geometry/shapes/Outline.h"
#include "graphics/context/LabelGraphicsContext.h"
#include "graphics/icons/Icon.h"
#include "mapdata/db/MemoryMapDataBase.h"
#include "mapdata/objects/MapObject.h"
#include "rendering/draw/MapDrawParam.h"
#include "rendering/style/DrawingStyle.h"
#include "rendering/style/LayerStyle.h"
#include "rendering/style/MapStyle.h"
#include "rendering/style/StyleSheetData.h"
#include "rendering/view/Map.h"
#include "support/MapViewTestSupport.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using ZandrivelCore::Testing::MakeTestMap;
using ZandrivelCore::Testing::UnitScaleProjection;

namespace {

constexpr int32_t KHitHalfSide = 50000 * 32;
// The display centre, where the tests click.
constexpr int32_t KX = 200;
constexpr int32_t KY = 150;

// A square icon of the side (pixels) about its hot spot that tests the label
// bitmap where it would lie.
class CHitSquareIcon final : public CIcon {
public:
    explicit CHitSquareIcon(int32_t side) : m_side(side) {}
    void Draw(GraphicsContext&, const Point&, Color) override {}
    int32_t TestOverlap(CLabelGraphicsContext& labelContext, const Point& point, bool clip) override {
        const Rect bounds = Bounds();
        return labelContext.TestRectOccupied(
            Rect(point.x + bounds.minX, point.y + bounds.minY, point.x + bounds.maxX, point.y + bounds.maxY), clip, 1);
    }
    Rect Bounds() override { return {-m_side / 2, -m_side / 2, m_side - m_side / 2, m_side - m_side / 2}; }
    uint32_t DrawPlaced(const TIconDrawParam&, const AffineTransform&, const Point2<double>&, const Point2<double>&,
                        uint32_t) override {
        return 0;
    }
    double StartOffset() override { return 0; }

private:
    int32_t m_side;
};

// A stand-in for a tilted view: what lies at a flat display pixel is shown
// 30 pixels further right; flat points from x = 350 on cannot be shown.
class TShiftingHitPerspective final : public GraphicsContext {
public:
    TShiftingHitPerspective() : GraphicsContext(nullptr, Rect(0, 0, 400, 300), nullptr) {}
    uint32_t DrawBitmap(const Bitmap&, const Point&) override { return 0; }
    uint32_t FillPath(const MPath&) override { return 0; }
    uint32_t DrawTexture(const Texture&, const Point2<double>&, const AffineTransform&) override { return 0; }
    void Clear() override {}
    bool NoClipToBounds() const override { return true; }
    uint32_t TransformPoint(Point2<double>& point, int fractionalBits) override {
        const double unit = double(1 << fractionalBits);
        if (point.x >= 350 * unit)
            return Result::NotFound;
        point.x += KShift * unit;
        return 0;
    }
    void InverseTransformPoint(Point2<double>& point, int fractionalBits) override {
        point.x -= KShift * double(1 << fractionalBits);
    }

    static constexpr int32_t KShift = 30;
};

// A 400 x 300 view at 1:10000 centred on the origin, styled with one layer per name.
class MapHitTest : public ::testing::Test {
protected:
    void SetUp() override {
        map = MakeTestMap(UnitScaleProjection(), KHitHalfSide, 400, 300);
        map->SetViewCentre({0, 0}, CoordType::MapUnits, {0, 0}, ExtentClamp::None, nullptr);
        map->SetScale(10000);
        std::string sheet = "<ZandrivelStyleSheet>";
        for (const char* layer : {"road", "wide", "area", "icon", "bare", "hidden-icon", "spot"})
            sheet += std::string("<layer name='") + layer + "'/>";
        sheet += "</ZandrivelStyleSheet>";
        const CMap::StyleSheetList sheets{std::make_shared<StyleSheetData>(sheet.data(), sheet.size())};
        map->SetStyleSheets(&sheets, nullptr, nullptr, nullptr);
        dataBase = dynamic_cast<CMemoryMapDataBase*>(map->MainDataBase().get());
        ASSERT_NE(dataBase, nullptr);
    }

    // The drawing style of a layer in the compiled style; the style compiler
    // does not yet read line and icon elements, so tests set the records. The
    // map keeps this style as long as no setting changes.
    TDrawingStyle& DrawingStyle(size_t layer) {
        auto& style = const_cast<CMapStyle&>(*map->Style());
        return style.layers[layer]->styles[0].style;
    }

    // Records that a layer's drawing reaches the pixels beyond its geometry, as the compiler would.
    void WidenExtent(size_t layer, double pixels) {
        TDrawingStyle& drawing = DrawingStyle(layer);
        drawing.extent = std::max(drawing.extent, pixels);
        auto& style = const_cast<CMapStyle&>(*map->Style());
        style.layers[layer]->extent = std::max(style.layers[layer]->extent, drawing.extent);
        style.extentInPixels = std::max(style.extentInPixels, int32_t(std::ceil(drawing.extent)));
    }

    // Gives a layer's lines the width.
    void SetLineWidth(size_t layer, double width) {
        TDrawingStyle& drawing = DrawingStyle(layer);
        drawing.line.width = width;
        drawing.line.extent = width / 2;
        WidenExtent(layer, width / 2);
    }

    // Gives a layer's points a square icon of the side that may or may not overlap.
    void SetIcon(size_t layer, int32_t side, bool canOverlap) {
        TDrawingStyle& drawing = DrawingStyle(layer);
        drawing.icon = std::make_shared<CHitSquareIcon>(side);
        drawing.iconCanOverlap = canOverlap;
        WidenExtent(layer, side * M_SQRT1_2);
    }

    // The map point shown at the display pixel.
    OutlinePoint At(double x, double y) const {
        const Point2<double> point = map->View().DisplayToMap({x, y});
        return OutlinePoint(RoundHalfAway(point.x), RoundHalfAway(point.y));
    }

    Contour Shape(std::initializer_list<Point2<double>> pixels, bool closed) const {
        Contour contour;
        for (const Point2<double>& pixel : pixels)
            contour.AppendPoint(At(pixel.x, pixel.y));
        contour.SetClosed(closed);
        return contour;
    }

    uint64_t Add(MapObjectType type, const char* layer, const MPath& geometry, const char* label = "") {
        return dataBase->AddObject(type, String(layer), geometry, String(label), FeatureInfo());
    }

    std::vector<uint64_t> Find(int32_t radius, uint64_t maxCount = 100, Point pixel = {KX, KY}) {
        const MapObjectList found = map->FindInDisplay(pixel, radius, maxCount, nullptr, nullptr);
        std::vector<uint64_t> identifiers;
        for (const auto& object : found)
            identifiers.push_back(object->Identifier());
        return identifiers;
    }

    std::unique_ptr<CMap> map;
    CMemoryMapDataBase* dataBase = nullptr;
};

} // namespace

TEST_F(MapHitTest, TheRadiusIsHeldTo1To32767Pixels) {
    const uint64_t centre = Add(MapObjectType::Point, "spot", Shape({{KX, KY}}, false), "centre");
    const uint64_t near = Add(MapObjectType::Point, "spot", Shape({{KX + 3, KY}}, false), "near");
    const uint64_t corner = Add(MapObjectType::Point, "spot", Shape({{2, 2}}, false), "corner");
    struct Case {
        const char* name;
        int32_t radius;
        std::vector<uint64_t> expected;
    } cases[] = {
        {"radius 0 tests with 1 pixel", 0, {centre}},
        {"a negative radius tests with 1 pixel", -20, {centre}},
        {"radius 5 reaches 3 pixels away", 5, {centre, near}},
        {"radius 100000 tests with 32767, the whole display", 100000, {centre, near, corner}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint64_t> found = Find(c.radius);
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, c.expected);
    }
}

TEST_F(MapHitTest, ALineIsFoundWhereItIsDrawnWithItsWidth) {
    SetLineWidth(0, 2);
    SetLineWidth(1, 10);
    // 8 and 9 pixels below the click: the wide one reaches 5 pixels towards
    // it, the thin one 1.
    const uint64_t wide = Add(MapObjectType::Line, "wide", Shape({{KX - 50, KY + 8}, {KX + 50, KY + 8}}, false));
    const uint64_t thin = Add(MapObjectType::Line, "road", Shape({{KX - 50, KY + 9}, {KX + 50, KY + 9}}, false));
    struct Case {
        const char* name;
        int32_t radius;
        std::vector<uint64_t> expected;
    } cases[] = {
        {"beyond the half width plus the radius", 1, {}},
        {"within the half width plus the radius", 5, {wide}},
        {"the thin line's drawing within the radius", 9, {wide, thin}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint64_t> found = Find(c.radius);
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, c.expected);
    }
}

TEST_F(MapHitTest, EachContourOfAPolygonIsTestedAsAFilledShape) {
    // Squares about the click: the outer one 100 pixels wide, the hole 40.
    Outline holed;
    holed.AppendContour() =
        Shape({{KX - 50, KY - 50}, {KX + 50, KY - 50}, {KX + 50, KY + 50}, {KX - 50, KY + 50}}, true);
    holed.AppendContour() =
        Shape({{KX - 20, KY - 20}, {KX - 20, KY + 20}, {KX + 20, KY + 20}, {KX + 20, KY - 20}}, true);
    const uint64_t inHole = Add(MapObjectType::Polygon, "area", holed, "disc in the hole");

    // The outer contour covers the click; the hole lies 30 pixels away from it.
    Outline missedHole;
    missedHole.AppendContour() =
        Shape({{KX - 10, KY - 10}, {KX + 60, KY - 10}, {KX + 60, KY + 60}, {KX - 10, KY + 60}}, true);
    missedHole.AppendContour() =
        Shape({{KX + 30, KY + 30}, {KX + 30, KY + 50}, {KX + 50, KY + 50}, {KX + 50, KY + 30}}, true);
    const uint64_t laterMissed = Add(MapObjectType::Polygon, "area", missedHole, "later contour missed");

    Add(MapObjectType::Polygon, "area",
        Shape({{KX + 20, KY - 100}, {KX + 60, KY - 100}, {KX + 60, KY - 60}, {KX + 20, KY - 60}}, true), "away");

    std::vector<uint64_t> found = Find(3);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<uint64_t>{inHole, laterMissed}));
}

TEST_F(MapHitTest, APointWithAnOverlappingIconIsFoundWhereTheIconCovers) {
    SetIcon(3, 20, true);
    SetIcon(5, 20, false);
    // Each 6 pixels right of the click, within the icon's half side of 10.
    const uint64_t icon = Add(MapObjectType::Point, "icon", Shape({{KX + 6, KY}}, false), "icon");
    Add(MapObjectType::Point, "bare", Shape({{KX + 6, KY}}, false), "bare point");
    Add(MapObjectType::Point, "hidden-icon", Shape({{KX + 6, KY}}, false), "icon that may not overlap");
    const uint64_t onDisc = Add(MapObjectType::Point, "bare", Shape({{KX, KY}}, false), "bare point on the disc");

    std::vector<uint64_t> found = Find(1);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<uint64_t>{icon, onDisc}));
}

TEST_F(MapHitTest, AtMostTheMaximumCountInTheOrderOffered) {
    std::vector<uint64_t> added;
    for (const char* label : {"first", "second", "third", "fourth", "fifth"})
        added.push_back(Add(MapObjectType::Point, "spot", Shape({{KX, KY}}, false), label));
    const std::vector<uint64_t> all = Find(2, 5);
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(Find(2, 2), (std::vector<uint64_t>{all[0], all[1]}));
    EXPECT_TRUE(Find(2, 0).empty());
}

TEST_F(MapHitTest, PiecesOfOneFeatureMeetingEndToEndComeBackMerged) {
    SetLineWidth(0, 4);
    Add(MapObjectType::Line, "road", Shape({{KX - 60, KY}, {KX, KY}}, false), "Main Street");
    Add(MapObjectType::Line, "road", Shape({{KX, KY}, {KX + 60, KY}}, false), "Main Street");
    const uint64_t other =
        Add(MapObjectType::Line, "road", Shape({{KX, KY - 60}, {KX, KY + 60}}, false), "Cross Street");

    const MapObjectList found = map->FindInDisplay({KX, KY}, 3, 100, nullptr, nullptr);
    ASSERT_EQ(found.size(), 2u);
    const MapObject* merged = found[0]->Identifier() == other ? found[1].get() : found[0].get();
    const MapObject* cross = found[0]->Identifier() == other ? found[0].get() : found[1].get();
    EXPECT_EQ(merged->StringAttribute(Text(u"_merged")).ToUtf8(), "2");
    ASSERT_EQ(merged->ContourCount(), 1u);
    EXPECT_EQ(merged->Contour(0).PointCount(), 3u);
    EXPECT_EQ(cross->Identifier(), other);
}

TEST_F(MapHitTest, ADisabledLayerIsNotSearched) {
    Add(MapObjectType::Point, "spot", Shape({{KX, KY}}, false), "spot");
    auto param = std::make_shared<CMapDrawParam>();
    param->disabledLayers.insert(String("spot"));
    EXPECT_TRUE(map->FindInDisplay({KX, KY}, 2, 100, param, nullptr).empty());
    EXPECT_EQ(map->FindInDisplay({KX, KY}, 2, 100, nullptr, nullptr).size(), 1u);
}

TEST(MapHitTestEmpty, AViewWithoutAreaFindsNothing) {
    auto map = MakeTestMap(UnitScaleProjection(), KHitHalfSide, 0, 300);
    EXPECT_TRUE(map->FindInDisplay({0, 0}, 5, 100, nullptr, nullptr).empty());
}

TEST_F(MapHitTest, ThroughAPerspectiveObjectsAreFoundWhereTheViewShowsThem) {
    SetLineWidth(0, 4);
    constexpr int32_t KShift = TShiftingHitPerspective::KShift;
    // Shown at the click, though on the flat view they lie 30 pixels left of it.
    const uint64_t point = Add(MapObjectType::Point, "spot", Shape({{KX - KShift, KY}}, false), "shifted point");
    const uint64_t line =
        Add(MapObjectType::Line, "road", Shape({{KX - KShift - 40, KY}, {KX - KShift + 10, KY}}, false), "line");
    // At the click on the flat view, so shown 30 pixels right of it.
    Add(MapObjectType::Point, "spot", Shape({{KX, KY}}, false), "flat point");

    TShiftingHitPerspective perspective;
    std::vector<uint64_t> identifiers;
    for (const auto& object : map->FindInDisplay({KX, KY}, 3, 100, nullptr, &perspective))
        identifiers.push_back(object->Identifier());
    std::sort(identifiers.begin(), identifiers.end());
    EXPECT_EQ(identifiers, (std::vector<uint64_t>{point, line}));
}
