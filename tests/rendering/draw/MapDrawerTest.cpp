/*
 * Draws small hand-built scenes through the map drawer and checks the resulting pixels, the order
 * of the drawing operations, or both. In the usual scene a test compiles a bare style sheet,
 * changes the compiled style in place, adds objects given in display pixels to an in-memory data
 * base, and draws into a bitmap target that logs operations before passing them on to the real
 * bitmap context. The style has to be changed after the sheet is compiled and before the draw. The
 * extrusion tests instead build a drawer directly and read the queue of walls and roofs it fills.
 * Small icon and data base classes record placements or supply image objects where a scene needs
 * them.
 */
#include "rendering/draw/internal/MapDrawer.h"

#include "foundation/core/Result.h"
#include "geometry/shapes/Outline.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "graphics/context/Engine.h"
#include "graphics/icons/Icon.h"
#include "graphics/paint/DashArray.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/db/MapDataBaseSpec.h"
#include "mapdata/db/MapDataContext.h"
#include "mapdata/db/MemoryMapDataBase.h"
#include "mapdata/objects/BasicMapObject.h"
#include "mapdata/objects/FeatureInfo.h"
#include "rendering/dataset/FrameworkEngine.h"
#include "rendering/dataset/FrameworkMapDataSet.h"
#include "rendering/draw/MapDrawParam.h"
#include "rendering/style/DrawingStyle.h"
#include "rendering/style/LayerStyle.h"
#include "rendering/style/MapStyle.h"
#include "rendering/style/StyleSheetData.h"
#include "rendering/view/Map.h"
#include "support/MapViewTestSupport.h"
#include "support/OutlineTestSupport.h"

#include <algorithm>
#include <array>
#include <limits>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using ZandrivelCore::Testing::MakeContour;

namespace {

// The map display and the drawing targets share this side, so the coordinates a test gives to Add
// can be probed unchanged with PixelAt.
constexpr int32_t KSize = 100;
// Map units a side of the view shows: 100 m over 100 pixels.
constexpr int32_t KHalfSide = 1600;

// Colour words hold alpha in the top byte, then blue, green and red in the lowest, so 0xFF0000FF
// is opaque red and 0xFFFF0000 opaque blue.
constexpr uint32_t KRed = 0xFF0000FF;
// This is the colour that the attribute value "lime" gives in the tests below.
constexpr uint32_t KGreen = 0xFF00FF00;
constexpr uint32_t KBlue = 0xFFFF0000;
constexpr uint32_t KWhite = 0xFFFFFFFF;
constexpr uint32_t KBlack = 0xFF000000;
constexpr uint32_t KYellow = 0xFF00FFFF;
constexpr uint32_t KBackground = 0xFF808080;

// One drawing operation as the target saw it.
struct TOperation {
    enum Kind {
        Fill,
        Stroke,
        Rectangle,
        Clear,
        // A bitmap of the target's width in 32-bit colour: the label bitmap.
        LabelBitmap
    } kind;
    // Stays 0 for a clear and for the label bitmap, which have no paint of their own.
    uint32_t color = 0;
    // The stroke's width in pixels; 0 for the operations that are not strokes.
    double width = 0;
    bool dashed = false;
    // Of a fill, 1/64 pixel; of the label bitmap, the pixels composited.
    Rect bounds;
};

// A bitmap target that notes each fill and stroke with its colour, and can
// raise the engine's interrupt flag at a given fill.
class CRecordingContext final : public C32BitColorBitmapGraphicsContext {
public:
    CRecordingContext(std::shared_ptr<CEngine> engine, int32_t width, int32_t height)
        : C32BitColorBitmapGraphicsContext(std::move(engine), width, height) {}

    // Notes the fill and then performs it. The interrupt flag is raised before the base class
    // fills, so the fill that triggers it still reaches the bitmap.
    uint32_t FillPath(const MPath& path) override {
        // Fills that arrive while a stroke is being drawn belong to that stroke; noting them would
        // make one stroke look like several operations and upset the fill count.
        if (!inStroke) {
            operations.push_back({TOperation::Fill, GetPaint().color.Word(), 0, false, path.BoundingBox()});
            if (++fills == interruptAtFill)
                Engine()->SetInterrupt();
        }
        return C32BitColorBitmapGraphicsContext::FillPath(path);
    }
    uint32_t StrokePath(const MPath& path, const AffineTransform* transform, bool clip) override {
        // Noted before the base class draws, so the position in the list is the order in which the
        // drawer issued its calls.
        operations.push_back({TOperation::Stroke, GetPaint().color.Word(), GetStrokeParam().width,
                              GetStrokeParam().dashArray != nullptr, Rect()});
        // Set only around the base call, so that the next fill issued by the drawer is counted
        // again.
        inStroke = true;
        const uint32_t result = C32BitColorBitmapGraphicsContext::StrokePath(path, transform, clip);
        inStroke = false;
        return result;
    }
    uint32_t FillRect(const Rect& rect) override {
        operations.push_back({TOperation::Rectangle, GetPaint().color.Word(), 0, false, rect});
        return C32BitColorBitmapGraphicsContext::FillRect(rect);
    }
    uint32_t DrawBitmapParts(const Bitmap& bitmap, const Point& topLeft, std::span<const Rect> parts) override {
        // The type and width together pick out the label bitmap; other bitmaps are drawn but not
        // noted.
        if (bitmap.Type() == BitmapType::Color32 && bitmap.Width() == Bounds().Width()) {
            // Starting from the empty box, the union stays empty when there are no parts, which is
            // how the label pass test sees that nothing was composited.
            Rect covered = Rect::EmptyBox();
            for (const Rect& part : parts)
                covered.Combine(part);
            operations.push_back({TOperation::LabelBitmap, 0, 0, false, covered});
        }
        return C32BitColorBitmapGraphicsContext::DrawBitmapParts(bitmap, topLeft, parts);
    }
    uint32_t DrawTexture(const Texture& texture, const Point2<double>& position,
                         const AffineTransform& transform) override {
        // Taken before the base class draws, so it is the mode the drawer had set for this
        // texture.
        textureDrawModes.push_back(DrawMode());
        return C32BitColorBitmapGraphicsContext::DrawTexture(texture, position, transform);
    }
    void Clear() override {
        operations.push_back({TOperation::Clear, 0, 0, false, Rect()});
        C32BitColorBitmapGraphicsContext::Clear();
    }

    // Reads through the bitmap's own pixel reader. The coordinates must lie inside the target.
    Color PixelAt(int32_t x, int32_t y) const {
        // GetBitmap cannot be called on a const context, hence the cast; the bitmap is only read
        // here.
        const Bitmap& bitmap = *const_cast<CRecordingContext*>(this)->GetBitmap();
        return bitmap.PixelReader()(bitmap, uint32_t(x), uint32_t(y));
    }
    // The indices of the operations of the kind and colour.
    std::vector<size_t> Find(TOperation::Kind kind, uint32_t color) const {
        // The indices come out in ascending order, so the first one found is the earliest
        // operation, and indices of different colours can be compared to tell which was drawn
        // first.
        std::vector<size_t> found;
        for (size_t i = 0; i < operations.size(); ++i) {
            if (operations[i].kind == kind && operations[i].color == color)
                found.push_back(i);
        }
        return found;
    }

    std::vector<TOperation> operations;
    std::vector<uint32_t> textureDrawModes;
    // Counts the fills noted, leaving out those made inside a stroke.
    int fills = 0;
    // Compared with the count after it is raised, so 1 means the first fill; -1 is not reached by
    // a count that starts from 0 and goes up.
    int interruptAtFill = -1;
    bool inStroke = false;
};

// A scene over an in-memory map of 100 x 100 pixels at one pixel a metre:
// objects are given in display pixels.
class MapDrawerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Builds a new map over an empty data base. Besides the test framework, the one-way arrow
        // test calls this between its cases to drop the objects of the case before.
        m_map = std::make_unique<CMap>(Testing::MakeMapDataSet(Testing::UnitScaleProjection(),
                                                               Rect(-KHalfSide, -KHalfSide, KHalfSide, KHalfSide),
                                                               nullptr, &m_dataBase),
                                       KSize, KSize);
    }

    // Compiles a sheet of the layers (after "land") and gives the compiled
    // style to change. The background is grey and opaque, the border clear.
    CMapStyle& SetLayers(const std::vector<std::string>& names) {
        // "land" takes layer index 0, so the first name given becomes layer 1, the second layer 2,
        // and so on. The tests index the style's layers and set the split index by this count.
        std::string sheet = "<ZandrivelStyleSheet><layer name='land'/>";
        for (const std::string& name : names)
            sheet += "<layer name='" + name + "'/>";
        sheet += "</ZandrivelStyleSheet>";
        CMap::StyleSheetList list{std::make_shared<StyleSheetData>(sheet.data(), sheet.size())};
        // Compiling replaces the map's style, so a test takes a new reference from each call and
        // sets its drawing styles again.
        m_map->SetStyleSheets(&list, nullptr, nullptr, nullptr);
        // Tests set drawing styles directly on the compiled style the map holds.
        auto& style = const_cast<CMapStyle&>(*m_map->Style());
        // A visible border colour would win over the background, so it has to be clear for the
        // grey to show.
        style.borderPaint = Paint{Color(0), nullptr};
        style.backgroundPaint = Paint{Color(KBackground), nullptr};
        return style;
    }
    // The layer index counts from "land" at 0. Only the first style of the layer is reached, which
    // suffices for sheets whose layers are empty elements.
    TDrawingStyle& StyleOf(CMapStyle& style, size_t layer) { return style.layers[layer]->styles[0].style; }

    // The map point shown at the display pixel.
    OutlinePoint At(double x, double y) const { return Testing::MapPointAt(*m_map, x, y); }
    // Stores one object of a single contour. The pixels are turned into map units by the view as
    // it stands at the time of the call, so a later change of view would move the object on the
    // display.
    void Add(MapObjectType type, const char* layer, std::initializer_list<std::pair<double, double>> pixels,
             uint32_t featureWord = FeatureInfo::KDefaultWord, const std::u16string& attributes = u"") {
        Contour contour;
        for (const auto& [x, y] : pixels)
            contour.AppendPoint(At(x, y));
        // Only polygons are closed; a line keeps its two ends, where the end symbols are placed.
        contour.SetClosed(type == MapObjectType::Polygon);
        Outline outline;
        outline.AppendContour() = std::move(contour);
        // The attributes are passed with their length because they contain zero characters, at
        // which a plain terminated string would end.
        m_dataBase->AddObject(type, String(layer), outline, String(attributes.data(), attributes.size()),
                              FeatureInfo::FromWord(featureWord));
    }
    // The corners run from (x0, y0) along the top edge, then down and back, so x0 < x1 and y0 < y1
    // give a clockwise ring on the display.
    void AddSquare(const char* layer, double x0, double y0, double x1, double y1,
                   uint32_t featureWord = FeatureInfo::KDefaultWord, const std::u16string& attributes = u"") {
        Add(MapObjectType::Polygon, layer, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, featureWord, attributes);
    }

    // Draws the current scene into a new recorder, so the operations and counts of one draw do not
    // mix with those of another.
    std::unique_ptr<CRecordingContext> Draw(std::shared_ptr<CMapDrawParam> param = std::make_shared<CMapDrawParam>(),
                                            bool labels = false) {
        auto target = std::make_unique<CRecordingContext>(m_map->Engine(), KSize, KSize);
        // Overwrites whatever the caller had set in the parameter: labels are chosen by the second
        // argument and are off unless asked for.
        param->drawLabels = labels;
        m_map->Draw(*target, param);
        return target;
    }

    // Not owned by the fixture. It is filled in by SetUp together with m_map and is the data base
    // that Add writes to.
    CMemoryMapDataBase* m_dataBase = nullptr;
    std::unique_ptr<CMap> m_map;
};

// The feature-info word of a route of the status at the level, with extra bits.
uint32_t RouteWord(RouteStatus status, int32_t level = 0, uint32_t bits = 0) {
    // The level takes bits 2 to 5 as a four-bit two's complement number, with bit 5 as its sign,
    // so it must lie between -8 and 7. Level 1 gives 1 << 2 = 4, and level -2 gives 14 << 2 =
    // 0x38, which already has the sign bit 0x20.
    return uint32_t(status) | uint32_t(level & 15) << 2 | (level < 0 ? 0x20 : 0) | 1u << 6 | bits;
}

// The level is or-ed into the default word in the same four bits as for a route: level 3 adds 0x0C
// and level -3 adds 13 << 2 = 0x34.
uint32_t LevelWord(int32_t level) { return FeatureInfo::KDefaultWord | uint32_t(level & 15) << 2; }

// The width is that of the whole line with its casing, and the border width is taken off on both
// sides: 8 and 2 leave an interior of 4. A border colour of 0 is fully transparent.
TLineStyle Line(uint32_t fill, uint32_t border, double width, double borderWidth) {
    TLineStyle line;
    line.fill = Paint{Color(fill), nullptr};
    line.border = Paint{Color(border), nullptr};
    line.width = width;
    line.borderWidth = borderWidth;
    return line;
}

} // namespace

// Three squares of one style differ only in their attributes, so each probe tells whether a colour
// came from the style or from the object. The fourth square has a border moved inwards.
TEST_F(MapDrawerTest, PolygonsTakeTheirColourAttributesAndInsetBorders) {
    CMapStyle& style = SetLayers({"area", "ring"});
    TDrawingStyle& area = StyleOf(style, 1);
    area.fill = Paint{Color(KBlue), nullptr};
    area.border = Paint{Color(KBlack), nullptr};
    area.borderWidth = 2;
    TDrawingStyle& ring = StyleOf(style, 2);
    ring.fill = Paint{Color(KWhite), nullptr};
    ring.border = Paint{Color(KRed), nullptr};
    ring.borderWidth = 4;
    // The negative offset moves the 4-pixel border inwards from the ring's left edge at x = 20, so
    // it covers about 20 to 24: x = 22 is red, 25 is already white and 18 is untouched background.
    ring.borderOffset = -2;
    AddSquare("area", 10, 10, 30, 30);
    // The count is needed because the text begins with a zero character: 1 for it and 11 for
    // "_color=lime" make 12.
    AddSquare("area", 40, 10, 60, 30, FeatureInfo::KDefaultWord, std::u16string(u"\0_color=lime", 12));
    // Two attributes, each led by a zero character: 1 + 7 for the empty "_color=" and 1 + 20 for
    // "_border_color=yellow" make 29.
    AddSquare("area", 70, 10, 90, 30, FeatureInfo::KDefaultWord,
              std::u16string(u"\0_color=\0_border_color=yellow", 29));
    AddSquare("ring", 20, 50, 80, 90);

    const auto target = Draw();
    struct TProbe {
        const char* name;
        int32_t x, y;
        uint32_t color;
    } probes[] = {
        {"style fill", 20, 20, KBlue},
        {"style border", 10, 20, KBlack},
        {"fill from _color", 50, 20, KGreen},
        {"empty _color keeps the style's fill", 80, 20, KBlue},
        {"border from _border_color", 70, 20, KYellow},
        {"inset border just inside the edge", 22, 70, KRed},
        {"inset border ends inside the ring", 25, 70, KWhite},
        {"inset border leaves the outside alone", 18, 70, KBackground},
        {"background", 5, 95, KBackground},
    };
    for (const TProbe& probe : probes) {
        SCOPED_TRACE(probe.name);
        EXPECT_EQ(target->PixelAt(probe.x, probe.y).Word(), probe.color);
    }
    // The inset border is a fill of the ring, never a stroke.
    EXPECT_TRUE(target->Find(TOperation::Stroke, KRed).empty());
    // Together with the check above, this shows that the whole border was made by one fill.
    EXPECT_EQ(target->Find(TOperation::Fill, KRed).size(), 1u);
}

// Layers that share a group number have all their casings drawn before the first interior, so
// crossing roads join without a casing line across them.
TEST_F(MapDrawerTest, EveryBorderOfADrawingGroupGoesBeforeAnyInterior) {
    CMapStyle& style = SetLayers({"motorway", "trunk", "path", "dashed"});
    style.layers[1]->group = 7;
    style.layers[2]->group = 7;
    // Centred on y = 20, the motorway covers 16 to 24, of which 18 to 22 is red. At y = 17 its
    // black casing would show if the trunk's interior were not drawn over it.
    StyleOf(style, 1).line = Line(KRed, KBlack, 8, 2);
    StyleOf(style, 2).line = Line(KYellow, KBlue, 6, 1);
    // Below 2 pixels a line has no casing.
    StyleOf(style, 3).line = Line(KGreen, KWhite, 1.5, 0.5);
    StyleOf(style, 4).line = Line(KWhite, KBlack, 5, 1);
    // Set after Line, which returns a whole new line style without dashes and would discard the
    // array.
    StyleOf(style, 4).line.dashArray = std::make_shared<DashArray>(String("4 4"));
    Add(MapObjectType::Line, "motorway", {{10, 20}, {90, 20}});
    Add(MapObjectType::Line, "trunk", {{50, 5}, {50, 95}});
    Add(MapObjectType::Line, "path", {{10, 60}, {90, 60}});
    Add(MapObjectType::Line, "dashed", {{10, 80}, {90, 80}});

    const auto target = Draw();
    // Two lines have a black casing. The motorway's layer comes first, so its stroke is index 0
    // and the dashed line's is index 1.
    const auto casings = target->Find(TOperation::Stroke, KBlack);
    const auto trunkCasing = target->Find(TOperation::Stroke, KBlue);
    const auto motorway = target->Find(TOperation::Stroke, KRed);
    const auto trunk = target->Find(TOperation::Stroke, KYellow);
    ASSERT_EQ(casings.size(), 2u);
    ASSERT_EQ(trunkCasing.size(), 1u);
    ASSERT_EQ(motorway.size(), 1u);
    ASSERT_EQ(trunk.size(), 1u);
    EXPECT_LT(casings[0], motorway[0]);
    EXPECT_LT(trunkCasing[0], motorway[0]);
    // 8 pixels less a casing of 2 on either side.
    EXPECT_EQ(target->operations[motorway[0]].width, 4);
    // Where the trunk crosses the motorway its interior covers the motorway's casing.
    EXPECT_EQ(target->PixelAt(50, 17).Word(), KYellow);

    // White is the thin line's casing colour and the dashed line's interior.
    const auto white = target->Find(TOperation::Stroke, KWhite);
    // Without this the loop below would pass on an empty list, and white.front() would have no
    // element to return.
    ASSERT_FALSE(white.empty());
    // The dashed line's interior is 5 - 2 * 1 = 3 wide. A casing on the thin line would be white
    // as well, but not 3 wide.
    for (size_t index : white)
        EXPECT_EQ(target->operations[index].width, 3) << "no casing on the thin line";
    // The casing is stroked solid at the full width of 5, and the dashes belong to the interior
    // drawn over it.
    const TOperation& dashedCasing = target->operations[casings[1]];
    EXPECT_FALSE(dashedCasing.dashed);
    EXPECT_EQ(dashedCasing.width, 5);
    EXPECT_LT(casings[1], white.front());
    EXPECT_TRUE(target->operations[white.front()].dashed);
}

// Among the layers before the split index the level decides first and the layer order second; the
// layers from the split index on are drawn afterwards whatever their level.
TEST_F(MapDrawerTest, HigherLevelsGoOverLowerAcrossLayersUpToTheSplitIndex) {
    CMapStyle& style = SetLayers({"first", "second", "third"});
    StyleOf(style, 1).fill = Paint{Color(KRed), nullptr};
    StyleOf(style, 2).fill = Paint{Color(KBlue), nullptr};
    StyleOf(style, 3).fill = Paint{Color(KGreen), nullptr};
    AddSquare("first", 10, 10, 60, 60, LevelWord(1));
    AddSquare("second", 30, 30, 80, 80, LevelWord(0));
    // Split at the third layer: it goes after every level of the layers before.
    AddSquare("third", 50, 50, 90, 90, LevelWord(-2));
    // Counted with "land" at 0, index 3 is "third". Its level of -2 would otherwise put it beneath
    // both other squares.
    style.splitIndex = 3;

    const auto target = Draw();
    // Both "first" and "second" cover this point. The later layer loses because its level is 0
    // against 1.
    EXPECT_EQ(target->PixelAt(40, 40).Word(), KRed);
    // All three squares overlap here, and the one with the lowest level shows.
    EXPECT_EQ(target->PixelAt(55, 55).Word(), KGreen);
    EXPECT_EQ(target->PixelAt(70, 70).Word(), KGreen);
    EXPECT_EQ(target->PixelAt(35, 75).Word(), KBlue);
}

// Both lines run from left to right, so the drive-on-left bit is the only difference between them,
// and the highlight has to move from 5 pixels below the line to 5 pixels above it.
TEST_F(MapDrawerTest, HighlightsChangeSidesOnDriveOnLeftRoutes) {
    CMapStyle& style = SetLayers({"road"});
    TLineStyle& line = StyleOf(style, 1).line;
    line = Line(KWhite, 0, 2, 0);
    auto highlight = std::make_shared<THighlightStyle>();
    highlight->line = Line(KRed, 0, 2, 0);
    highlight->distance = 5;
    // Set after the assignment of the whole line style, which would have cleared it.
    line.highlights = highlight;
    Add(MapObjectType::Line, "road", {{10, 20}, {90, 20}}, RouteWord(RouteStatus::Route));
    Add(MapObjectType::Line, "road", {{10, 60}, {90, 60}}, RouteWord(RouteStatus::Route, 0, FeatureInfo::KDriveOnLeft));

    const auto target = Draw();
    // Travelling right on the display, the right-hand side is below.
    EXPECT_EQ(target->PixelAt(50, 25).Word(), KRed);
    EXPECT_NE(target->PixelAt(50, 15).Word(), KRed);
    EXPECT_EQ(target->PixelAt(50, 55).Word(), KRed);
    EXPECT_NE(target->PixelAt(50, 65).Word(), KRed);
    // The highlight is drawn beside the line and leaves the line's own colour in place.
    EXPECT_EQ(target->PixelAt(50, 20).Word(), KWhite);
}

// The upright bridge is 10 wide around x = 50, so its sides lie near x = 45 and 55. The level
// bridge at y = 50 would have its sides near y = 45 and 55, both crossing that surface. The short
// one at y = 85 starts at x = 60 and stays clear of it.
TEST_F(MapDrawerTest, BridgeSidesAreHiddenUnderAnEarlierCrossingBridge) {
    CMapStyle& style = SetLayers({"first", "second"});
    for (const size_t layer : {size_t(1), size_t(2)}) {
        TDrawingStyle& drawing = StyleOf(style, layer);
        drawing.line = Line(KWhite, 0, 6, 0);
        drawing.bridge.line = drawing.line;
        drawing.bridge.width = 10;
        drawing.bridge.borderWidth = 2;
        // A colour for each layer tells whose side a pixel belongs to: red for the earlier bridge,
        // blue for the later two.
        drawing.bridge.border = Paint{Color(layer == 1 ? KRed : KBlue), nullptr};
    }
    Add(MapObjectType::Line, "first", {{50, 5}, {50, 95}}, RouteWord(RouteStatus::Bridge, 1));
    Add(MapObjectType::Line, "second", {{5, 50}, {95, 50}}, RouteWord(RouteStatus::Bridge, 1));
    Add(MapObjectType::Line, "second", {{60, 85}, {95, 85}}, RouteWord(RouteStatus::Bridge, 1));

    const auto target = Draw();
    EXPECT_EQ(target->PixelAt(45, 20).Word(), KRed);
    EXPECT_EQ(target->PixelAt(55, 20).Word(), KRed);
    // A side that would cross the earlier bridge's surface is left out whole.
    EXPECT_NE(target->PixelAt(20, 45).Word(), KBlue);
    EXPECT_NE(target->PixelAt(20, 55).Word(), KBlue);
    // This bridge is in the same layer as the hidden one, so the sides are left out for a single
    // bridge and not for the whole layer.
    EXPECT_EQ(target->PixelAt(80, 80).Word(), KBlue);
    EXPECT_EQ(target->PixelAt(80, 90).Word(), KBlue);
}

// With no objects in the scene, the operations are just the optional clear followed by the
// optional background rectangle, and each case states which of the two it expects.
TEST_F(MapDrawerTest, BackgroundAndClearRules) {
    struct TCase {
        const char* name;
        uint32_t border, background;
        bool clearFirst;
        bool clears;
        // The colour of the expected rectangle, where 0 means that no rectangle is expected.
        uint32_t filled;
    } cases[] = {
        {"opaque background fills without a clear", 0, KBackground, true, false, KBackground},
        {"a visible border colour wins", KBlue, KBackground, true, false, KBlue},
        {"a clear background only clears", 0, 0, true, true, 0},
        {"a translucent background clears first", 0, 0x80FFFFFF, true, true, 0x80FFFFFF},
        {"clear first off", 0, 0, false, false, 0},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.name);
        CMapStyle& style = SetLayers({});
        style.borderPaint = Paint{Color(test.border), nullptr};
        style.backgroundPaint = Paint{Color(test.background), nullptr};
        auto param = std::make_shared<CMapDrawParam>();
        param->clearFirst = test.clearFirst;
        const auto target = Draw(param);
        // Index of the next operation to check; it moves past the clear in the cases that have
        // one.
        size_t next = 0;
        if (test.clears) {
            EXPECT_EQ(target->operations[next].kind, TOperation::Clear);
            ++next;
        }
        const bool fills = test.filled != 0;
        // Fails in both directions, when an expected rectangle is missing and when an operation
        // follows that should not. It is an assertion because the lines below index the list.
        ASSERT_EQ(target->operations.size() > next, fills);
        if (fills) {
            EXPECT_EQ(target->operations[next].kind, TOperation::Rectangle);
            EXPECT_EQ(target->operations[next].color, test.filled);
        }
    }
}

TEST_F(MapDrawerTest, TheInterruptFlagStopsThePassAndKeepsWhatWasDrawn) {
    CMapStyle& style = SetLayers({"area"});
    StyleOf(style, 1).fill = Paint{Color(KRed), nullptr};
    AddSquare("area", 10, 10, 30, 30);
    AddSquare("area", 60, 60, 80, 80);
    // The draw is made by hand, since the fixture's Draw creates its own target and leaves no
    // chance to set the fill at which to interrupt.
    auto target = std::make_unique<CRecordingContext>(m_map->Engine(), KSize, KSize);
    target->interruptAtFill = 1;
    // A flag left from an earlier pass does not stop this one.
    m_map->Engine()->SetInterrupt();
    auto param = std::make_shared<CMapDrawParam>();
    param->drawLabels = false;
    try {
        m_map->Draw(*target, param);
        // Reached only if Draw returns normally instead of throwing its result.
        ADD_FAILURE() << "not interrupted";
    } catch (const Result& result) {
        EXPECT_EQ(result.Code(), Result::Interrupted);
    }
    // The second square must not even be started: the flag is raised during the first fill and has
    // to be seen before the next one.
    EXPECT_EQ(target->fills, 1);
    const bool first = target->PixelAt(20, 20).Word() == KRed;
    const bool second = target->PixelAt(70, 70).Word() == KRed;
    // Which square comes first is left open; exactly one of them must be there.
    EXPECT_TRUE(first != second) << "one polygon drawn, then the pass stopped";
}

// Two equal buildings side by side have front walls with the same sort key, so the order of the
// queued parts can be read from the heights of the fills.
TEST_F(MapDrawerTest, FlatBuildingsInterleaveWallsAndDrawEachRoofAfterItsWalls) {
    CMapStyle& style = SetLayers({"building"});
    TDrawingStyle& building = StyleOf(style, 1);
    building.fill = Paint{Color(KBlue), nullptr};
    building.extrude = true;
    AddSquare("building", 20, 40, 40, 60, FeatureInfo::KDefaultWord, std::u16string(u"\0_t=10", 6));
    AddSquare("building", 60, 40, 80, 60, FeatureInfo::KDefaultWord, std::u16string(u"\0_t=10", 6));
    // Flat: no height drawn without the 3-D switch.
    const auto flat = Draw();
    EXPECT_EQ(flat->PixelAt(30, 38).Word(), KBackground);

    auto param = std::make_shared<CMapDrawParam>();
    param->buildings3D = true;
    // The same scene drawn again, with the 3-D switch as the only change.
    const auto raised = Draw(param);
    // The oblique light lifts the roof up the display by a quarter of the height.
    EXPECT_NE(raised->PixelAt(30, 38).Word(), KBackground);
    std::vector<size_t> fills;
    for (size_t i = 0; i < raised->operations.size(); ++i) {
        if (raised->operations[i].kind == TOperation::Fill)
            fills.push_back(i);
    }
    // Per building one front wall 10 x 0.2425 pixels high (the oblique light's
    // y) and a roof 20 pixels high: both walls (their keys are the same)
    // before either roof.
    ASSERT_GE(fills.size(), 4u);
    std::vector<int32_t> heights;
    // Only the last four fills are compared, so any that come before the walls and roofs do not
    // matter.
    for (size_t i = fills.size() - 4; i < fills.size(); ++i) {
        const Rect& bounds = raised->operations[fills[i]].bounds;
        // Rounds from 1/64 pixel to the nearest pixel. A wall of 2.425 pixels is about 155 units,
        // and (155 + 32) / 64 gives 2; a roof of 1280 units gives 20.
        heights.push_back((bounds.maxY - bounds.minY + 32) / 64);
    }
    EXPECT_EQ(heights, (std::vector<int32_t>{2, 2, 20, 20}));
}

namespace {

// A perspective target that projects points unchanged but cannot project any
// whose x lies beyond a limit, as if behind the eye.
class CFailingPerspectiveContext final : public C32BitColorBitmapGraphicsContext {
public:
    CFailingPerspectiveContext(std::shared_ptr<CEngine> engine, double limit)
        : C32BitColorBitmapGraphicsContext(std::move(engine), KSize, KSize), m_limit(limit) {}
    bool NoClipToBounds() const override { return true; }
    // A point beyond the limit is refused and left as it was. Otherwise y moves up by the height
    // before z is replaced by its reciprocal depth, so the order of the two lines matters: a z of
    // 3 lowers y by 3 and becomes 0.25.
    uint32_t TransformPoint3D(Point3& point) override {
        if (point.x > m_limit)
            return Result::ProjectionOverflow;
        point.y -= point.z;
        point.z = 1.0 / (1 + point.z);
        return Result::Success;
    }

private:
    // Compared with x in pixels: with a limit of 50, the corners at 60 in the test below fail
    // while those at 10, 20 and 30 project.
    double m_limit;
};

} // namespace

// A shape that fails halfway must take back the walls it has already queued and leave earlier
// parts alone. A second shape that projects entirely shows that the drawer still works afterwards.
TEST_F(MapDrawerTest, AnExtrudedShapeAbandonedInPerspectiveLeavesNoWall) {
    SetLayers({"building"});
    CFailingPerspectiveContext target(m_map->Engine(), 50);
    CMapDrawer drawer(*m_map, &target, std::make_shared<CMapDrawParam>(), MapDrawerMode::Drawing);
    // A part with a recognisable key, queued beforehand, so that clearing the whole queue would be
    // noticed as well as leaving a wall behind.
    drawer.QueueExtrusionPart(5, 0, Outline());

    // Walls along the left of the shape project; the right side does not.
    Outline shape;
    shape.AppendContour() =
        MakeContour({{20 * 64, 20 * 64}, {20 * 64, 40 * 64}, {60 * 64, 40 * 64}, {60 * 64, 20 * 64}}, true);
    EXPECT_FALSE(drawer.DrawExtrudedShape(shape, 20, 0));
    ASSERT_EQ(drawer.ExtrusionQueue().size(), 1u);
    EXPECT_EQ(drawer.ExtrusionQueue()[0].key, 5);

    Outline near;
    near.AppendContour() =
        MakeContour({{10 * 64, 20 * 64}, {10 * 64, 40 * 64}, {30 * 64, 40 * 64}, {30 * 64, 20 * 64}}, true);
    EXPECT_TRUE(drawer.DrawExtrudedShape(near, 20, 0));
    // More than two means the marker part, at least one wall and the roof.
    EXPECT_GT(drawer.ExtrusionQueue().size(), 2u);
}

// A footprint stored clockwise, or a courtyard wound as its outer contour,
// raises the same walls as one stored the usual way: the walls that face the
// viewer, not those behind, whose outer side would be turned away.
TEST_F(MapDrawerTest, ExtrudedWallsFaceTheViewerWhicheverWayTheContoursRun) {
    SetLayers({"building"});
    C32BitColorBitmapGraphicsContext flat(m_map->Engine(), KSize, KSize);
    // The points start at the top left and go down first, so the plain order is anticlockwise on
    // the display; reversing it gives the clockwise ring.
    const auto square = [](int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool reversed) {
        std::vector<Point> points = {{x0 * 64, y0 * 64}, {x0 * 64, y1 * 64}, {x1 * 64, y1 * 64}, {x1 * 64, y0 * 64}};
        if (reversed)
            std::reverse(points.begin(), points.end());
        Contour contour;
        for (const Point& point : points)
            contour.AppendPoint(OutlinePoint(point.x, point.y));
        contour.SetClosed(true);
        return contour;
    };
    // Each queued wall as its key, shade and box; the roof last.
    const auto walls = [&](std::initializer_list<Contour> contours) {
        Outline shape;
        for (const Contour& contour : contours)
            shape.AppendContour() = contour;
        // A new drawer for each shape starts with an empty queue. Nothing is painted: the queue is
        // read right after the shape is added.
        CMapDrawer drawer(*m_map, &flat, std::make_shared<CMapDrawParam>(), MapDrawerMode::Drawing);
        EXPECT_TRUE(drawer.DrawExtrudedShape(shape, 20, 0));
        std::vector<std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t, int32_t>> parts;
        for (const CMapDrawer::TExtrusionPart& part : drawer.ExtrusionQueue()) {
            const Rect box = part.outline.BoundingBox();
            parts.emplace_back(part.key, part.shade, box.minX, box.minY, box.maxX, box.maxY);
        }
        // Reversing a contour changes the order in which its walls are queued, so they are sorted
        // before comparing. The roof stays last and outside the sort, and an empty list is not
        // stepped back from.
        std::sort(parts.begin(), parts.end() - (parts.empty() ? 0 : 1));
        return parts;
    };
    const auto usual = walls({square(20, 20, 60, 60, false)});
    // At least one wall and the roof; otherwise the comparisons below could agree on too little.
    EXPECT_GE(usual.size(), 2u);
    EXPECT_EQ(walls({square(20, 20, 60, 60, true)}), usual);
    const auto courtyard = walls({square(20, 20, 60, 60, false), square(30, 30, 50, 50, true)});
    // The courtyard brings walls of its own, so the hole is not simply ignored.
    EXPECT_GT(courtyard.size(), usual.size());
    // Here both contours run clockwise, and in the next line both run anticlockwise. Either way
    // the result has to match the pair that runs in opposite directions.
    EXPECT_EQ(walls({square(20, 20, 60, 60, true), square(30, 30, 50, 50, true)}), courtyard);
    EXPECT_EQ(walls({square(20, 20, 60, 60, false), square(30, 30, 50, 50, false)}), courtyard);
}

TEST_F(MapDrawerTest, ARoofStaysAfterItsWallsAtTheLastDrawingRow) {
    SetLayers({"building"});
    // The front wall's key is its lower edge, the last row a drawing unit can name.
    constexpr int32_t KLastRow = std::numeric_limits<int32_t>::max();
    // The square is laid out upwards from the last row, so that none of its coordinates overflows.
    Outline shape;
    shape.AppendContour() = MakeContour(
        {{20 * 64, KLastRow - 20 * 64}, {20 * 64, KLastRow}, {40 * 64, KLastRow}, {40 * 64, KLastRow - 20 * 64}}, true);
    C32BitColorBitmapGraphicsContext flat(m_map->Engine(), KSize, KSize);
    CMapDrawer drawer(*m_map, &flat, std::make_shared<CMapDrawParam>(), MapDrawerMode::Drawing);
    ASSERT_TRUE(drawer.DrawExtrudedShape(shape, 20, 0));
    const std::vector<CMapDrawer::TExtrusionPart>& queue = drawer.ExtrusionQueue();
    ASSERT_GE(queue.size(), 2u);
    int32_t largestWallKey = std::numeric_limits<int32_t>::min();
    // Stops one short of the end to leave out the roof. Written as i + 1 < size, it does not wrap
    // around for an empty queue.
    for (size_t i = 0; i + 1 < queue.size(); ++i)
        largestWallKey = std::max(largestWallKey, queue[i].key);
    EXPECT_EQ(largestWallKey, KLastRow);
    // No 32-bit key is larger than the wall's, so the roof can at best tie with it and has to rely
    // on having been queued later.
    EXPECT_EQ(queue.back().key, KLastRow) << "the roof, queued last, sorts after its walls";
}

namespace {

// An arrow that notes the direction of every placement along the x axis.
class CArrowIcon final : public CIcon {
public:
    void Draw(GraphicsContext&, const Point&, Color) override {}
    int32_t TestOverlap(CLabelGraphicsContext&, const Point&, bool) override { return 0; }
    Rect Bounds() override { return {-2, -2, 2, 2}; }
    // Compares only the x coordinates of the two ends, which is enough for the horizontal road of
    // the test; a placement with equal x would count as backwards.
    uint32_t DrawPlaced(const TIconDrawParam&, const AffineTransform&, const Point2<double>& start,
                        const Point2<double>& end, uint32_t) override {
        (end.x > start.x ? forwards : backwards)++;
        return 0;
    }
    double StartOffset() override { return 0; }

    int forwards = 0;
    int backwards = 0;
};

// A symbol that notes where it was placed and its turn.
class CPlacedIcon final : public CIcon {
public:
    void Draw(GraphicsContext&, const Point&, Color) override {}
    int32_t TestOverlap(CLabelGraphicsContext&, const Point&, bool) override { return 0; }
    Rect Bounds() override { return {-2, -2, 2, 2}; }
    uint32_t DrawPlaced(const TIconDrawParam&, const AffineTransform& transform, const Point2<double>&,
                        const Point2<double>&, uint32_t) override {
        // The translation is in 1/64 pixel and is stored in pixels. Without scaling, a and b are
        // the cosine and sine of the turn.
        placed.push_back({transform.tx / 64, transform.ty / 64, transform.a, transform.b});
        return 0;
    }
    double StartOffset() override { return 0; }

    // Pixel position, then cosine and sine of the turn.
    std::vector<std::array<double, 4>> placed;
};

} // namespace

TEST_F(MapDrawerTest, OneWayArrowsFollowTheDirectionOfTravel) {
    struct TCase {
        const char* name;
        uint32_t bits;
        uint32_t symbolFlags;
        int forwards, backwards;
    } cases[] = {
        {"two-way road: no arrows", 0, OneWayArrow, 0, 0},
        {"one-way road: along the line", FeatureInfo::KOneWay, OneWayArrow, 1, 0},
        {"one-way backward: against the line", FeatureInfo::KOneWay | FeatureInfo::KOneWayBackward, OneWayArrow, 0, 1},
        {"a symbol not only for one-way roads", 0, 0, 1, 0},
        {"a symbol placed with the labels", FeatureInfo::KOneWay, OneWayArrow | SymbolInLabelPass, 0, 0},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.name);
        // Starts each case with a new map and data base; otherwise the roads of earlier cases
        // would be drawn again and add their arrows.
        SetUp();
        CMapStyle& style = SetLayers({"road"});
        auto arrow = std::make_shared<CArrowIcon>();
        TLineStyle& line = StyleOf(style, 1).line;
        line = Line(KWhite, 0, 4, 0);
        line.symbol = arrow;
        line.symbolFlags = test.symbolFlags;
        Add(MapObjectType::Line, "road", {{10, 50}, {90, 50}}, RouteWord(RouteStatus::Route, 0, test.bits));
        // Labels are off in this draw, so a symbol meant for the label pass is not placed at all.
        Draw();
        EXPECT_EQ(arrow->forwards, test.forwards);
        EXPECT_EQ(arrow->backwards, test.backwards);
    }
}

// The squares share the area from 30 to 60, and the probe at 45 is inside it. Levels 3 and -3
// favour the earlier layer, so the later one can show there only if the stratum keeps their levels
// apart.
TEST_F(MapDrawerTest, AStratumDrawsItsObjectsBeforeTheLayersAfterIt) {
    CMapStyle& style = SetLayers({"below", "above"});
    StyleOf(style, 1).fill = Paint{Color(KRed), nullptr};
    StyleOf(style, 2).fill = Paint{Color(KBlue), nullptr};
    AddSquare("below", 10, 10, 60, 60, LevelWord(3));
    AddSquare("above", 30, 30, 80, 80, LevelWord(-3));
    // Without a stratum the higher level wins.
    EXPECT_EQ(Draw()->PixelAt(45, 45).Word(), KRed);
    // The map holds the same compiled style that is changed here, so the second draw sees the
    // stratum without a new sheet.
    style.layers[1]->type = LayerStyleType::StratumEnd;
    EXPECT_EQ(Draw()->PixelAt(45, 45).Word(), KBlue);
}

TEST_F(MapDrawerTest, EndSymbolsSitAtTheEndsTurnedAlongTheirSegments) {
    CMapStyle& style = SetLayers({"road"});
    auto start = std::make_shared<CPlacedIcon>();
    auto end = std::make_shared<CPlacedIcon>();
    TLineStyle& line = StyleOf(style, 1).line;
    line = Line(KWhite, 0, 4, 0);
    line.startSymbol = start;
    line.endSymbol = end;
    // A right angle gives the two ends different directions, so a symbol turned along the wrong
    // segment would be noticed.
    Add(MapObjectType::Line, "road", {{10, 50}, {50, 50}, {50, 90}});
    Draw();
    ASSERT_EQ(start->placed.size(), 1u);
    ASSERT_EQ(end->placed.size(), 1u);
    EXPECT_NEAR(start->placed[0][0], 10, 0.1);
    EXPECT_NEAR(start->placed[0][1], 50, 0.1);
    EXPECT_NEAR(start->placed[0][2], 1, 1e-9) << "along the first segment, to the right";
    EXPECT_NEAR(end->placed[0][0], 50, 0.1);
    EXPECT_NEAR(end->placed[0][1], 90, 0.1);
    // The display's y grows downwards, so a segment running down has a sine of 1.
    EXPECT_NEAR(end->placed[0][3], 1, 1e-9) << "along the last segment, down the display";
}

// The last range ends with a label pass, and a label layer end or a stratum end adds one each. In
// the last case passes end after "a", after "b" and after "c", which makes 3.
TEST_F(MapDrawerTest, EachLabelPassEndsByDrawingTheLabelBitmapOnlyWhenLabelsAreDrawn) {
    struct TCase {
        const char* name;
        bool labels;
        bool labelLayer;
        bool stratum;
        size_t drawn;
    } cases[] = {
        {"labels off: never drawn", false, true, true, 0},
        {"one range, one pass", true, false, false, 1},
        {"a label layer ends a pass", true, true, false, 2},
        {"a stratum ends a range and its pass", true, false, true, 2},
        {"both", true, true, true, 3},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.name);
        // Compiled anew for every case, so the layer types set by the case before do not carry
        // over.
        CMapStyle& style = SetLayers({"a", "b", "c"});
        if (test.labelLayer)
            style.layers[1]->type = LayerStyleType::LabelLayerEnd;
        if (test.stratum)
            style.layers[2]->type = LayerStyleType::StratumEnd;
        StyleOf(style, 3).fill = Paint{Color(KRed), nullptr};
        const auto target = Draw(std::make_shared<CMapDrawParam>(), test.labels);
        size_t drawn = 0;
        for (const TOperation& operation : target->operations) {
            if (operation.kind != TOperation::LabelBitmap)
                continue;
            drawn++;
            // The scene has no objects and so no labels, yet the call itself is still made and
            // counted.
            EXPECT_TRUE(operation.bounds.IsEmpty()) << "no label, so no pixel of the label bitmap is composited";
        }
        EXPECT_EQ(drawn, test.drawn);
    }
}

namespace {

// A data base handing out array objects of the given layers, each filed under its style layer.
class CArrayDataBase final : public CMapDataBase {
public:
    CArrayDataBase() {
        SetExtent(Rect(-KHalfSide, -KHalfSide, KHalfSide, KHalfSide));
        SetProjection(Testing::UnitScaleProjection());
        SetPointFormat(PointFormat(KMapUnitPointFormat));
    }
    void LoadObjects(MapObjectCallback callback, const std::vector<TLayerRequest>&, const LayerNameSet*,
                     std::shared_ptr<StackAllocatorBase>) override {
        for (size_t i = 0; i < layers.size(); ++i) {
            // The position plus one serves twice, as the object's number and as its style layer,
            // since "land" holds index 0.
            auto object = NewArrayMapObject(std::make_shared<const String>(layers[i]), GetProjection(), i + 1,
                                            MapObject::PackIndices(0, int32_t(i) + 1));
            object->SetArrayData(Bitmap(BitmapType::Alpha8, 4, 4));
            // Scales the 4 x 4 array by 320 and shifts it by -640, so it spans -640 to 640 map
            // units both ways, well inside the extent of 1600 on either side.
            object->SetArrayTransform(AffineTransform(320, 0, 0, 320, -640, -640));
            callback(std::move(object));
        }
    }
    std::unique_ptr<CMapDataContext> CreateContext() override { return nullptr; }

    std::vector<String> layers;
};

} // namespace

TEST_F(MapDrawerTest, ImageTexturesAreDrawnInDrawModeZero) {
    auto dataBase = std::make_unique<CArrayDataBase>();
    // Filled in before the data base is moved into the data set, after which this pointer is
    // empty.
    dataBase->layers = {String("image/aerial"), String("relief")};
    // Replaces the fixture's map but not m_dataBase, so Add and AddSquare must not be used in this
    // test.
    m_map = std::make_unique<CMap>(
        std::make_shared<FrameworkMapDataSet>(std::make_shared<FrameworkEngine>(), std::move(dataBase)), KSize, KSize);
    SetLayers({"image/aerial", "relief"});
    const auto target = Draw();
    // The aerial image is drawn in mode 0 and the relief after it in the mode the target otherwise
    // has, which equals the background colour; the mode is therefore put back between the two.
    EXPECT_EQ(target->textureDrawModes, (std::vector<uint32_t>{0, KBackground}));
    EXPECT_EQ(target->DrawMode(), KBackground);
}

TEST_F(MapDrawerTest, LinesTakeTheirColourAttributes) {
    CMapStyle& style = SetLayers({"road"});
    // Each line covers 4 pixels on either side of its middle, the outer 2 of them casing, so the
    // probes 4 pixels above the middle hit the casing.
    StyleOf(style, 1).line = Line(KWhite, KBlack, 8, 2);
    Add(MapObjectType::Line, "road", {{10, 20}, {90, 20}});
    // The length counts both leading zero characters: 1 + 11 for "_color=lime" and 1 + 17 for
    // "_border_color=red" make 30.
    Add(MapObjectType::Line, "road", {{10, 50}, {90, 50}}, FeatureInfo::KDefaultWord,
        std::u16string(u"\0_color=lime\0_border_color=red", 30));
    const auto target = Draw();
    EXPECT_EQ(target->PixelAt(50, 20).Word(), KWhite);
    EXPECT_EQ(target->PixelAt(50, 16).Word(), KBlack);
    EXPECT_EQ(target->PixelAt(50, 50).Word(), KGreen);
    EXPECT_EQ(target->PixelAt(50, 46).Word(), KRed);
    // The style's paints come back for the lines after.
    EXPECT_EQ(target->Find(TOperation::Stroke, KBlack).size(), 1u);
    // One black and one white stroke in all: the line with attributes uses neither of the style's
    // colours.
    EXPECT_EQ(target->Find(TOperation::Stroke, KWhite).size(), 1u);
}
