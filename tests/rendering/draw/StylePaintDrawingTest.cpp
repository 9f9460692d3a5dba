// What style-sheet icons and paint servers put on the frame when a map is
// drawn: icons at their hot spots (inline, by reference, as text and as line
// symbols), hachures, patterns and a height ramp with stops in feet.

#include "geometry/shapes/Outline.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "graphics/context/Engine.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/db/MapDataBaseSpec.h"
#include "mapdata/db/MapDataContext.h"
#include "mapdata/db/MemoryMapDataBase.h"
#include "mapdata/objects/BasicMapObject.h"
#include "mapdata/objects/FeatureInfo.h"
#include "rendering/dataset/FrameworkEngine.h"
#include "rendering/dataset/FrameworkMapDataSet.h"
#include "rendering/draw/MapDrawParam.h"
#include "rendering/style/MapStyle.h"
#include "rendering/style/StyleSheetData.h"
#include "rendering/view/Map.h"
#include "support/MapViewTestSupport.h"
#include "support/TextTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;

namespace {

constexpr int32_t KPaintSize = 100;
// Map units from the centre to an edge: 50 m over 50 pixels.
constexpr int32_t KPaintHalfSide = 1600;
constexpr uint32_t KPaintWhite = 0xFFFFFFFF;
constexpr uint32_t KPaintRed = 0xFF0000FF;

// A 4 x 4 svg: red, or with only its top left quarter red when quarter is set.
std::string RedSquareSvg(bool quarter = false) {
    return std::string("<svg width='4' height='4' viewBox='0 0 4 4'><rect width='") + (quarter ? "2" : "4") +
           "' height='" + (quarter ? "2" : "4") + "' fill='#FF0000'/></svg>";
}

std::string Sheet(const std::string& body) {
    return "<ZandrivelStyleSheet background='white' border='white'>" + body + "</ZandrivelStyleSheet>";
}

class StylePaintDrawingTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_map = std::make_unique<CMap>(
            Testing::MakeMapDataSet(Testing::UnitScaleProjection(),
                                    Rect(-KPaintHalfSide, -KPaintHalfSide, KPaintHalfSide, KPaintHalfSide),
                                    TextTest::EngineWith({TextTest::KDejaVuSans}), &m_dataBase),
            KPaintSize, KPaintSize);
        m_map->SetResolution(1);
    }

    void SetSheet(const std::string& sheet) {
        CMap::StyleSheetList list{std::make_shared<StyleSheetData>(sheet.data(), sheet.size())};
        m_map->SetStyleSheets(&list, nullptr, nullptr, nullptr);
    }
    OutlinePoint At(double x, double y) const { return Testing::MapPointAt(*m_map, x, y); }
    void Add(MapObjectType type, const char* layer, const std::vector<std::pair<double, double>>& pixels) {
        Contour contour;
        for (const auto& [x, y] : pixels)
            contour.AppendPoint(At(x, y));
        contour.SetClosed(type == MapObjectType::Polygon);
        Outline outline;
        outline.AppendContour() = std::move(contour);
        m_dataBase->AddObject(type, String(layer), outline, String(), FeatureInfo());
    }
    void AddSquare(const char* layer, double x0, double y0, double x1, double y1) {
        Add(MapObjectType::Polygon, layer, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
    }
    // The frame's pixels as colour words, red low.
    std::vector<uint32_t> Draw() {
        C32BitColorBitmapGraphicsContext target(m_map->Engine(), KPaintSize, KPaintSize);
        m_map->Draw(target, std::make_shared<CMapDrawParam>());
        const Bitmap& bitmap = *target.GetBitmap();
        std::vector<uint32_t> pixels;
        for (int32_t y = 0; y < KPaintSize; ++y) {
            for (int32_t x = 0; x < KPaintSize; ++x)
                pixels.push_back(bitmap.PixelReader()(bitmap, uint32_t(x), uint32_t(y)).Word());
        }
        return pixels;
    }
    static uint32_t PixelAt(const std::vector<uint32_t>& frame, int32_t x, int32_t y) {
        return frame[size_t(y) * KPaintSize + size_t(x)];
    }
    // The box of the pixels that are not white.
    static Rect Ink(const std::vector<uint32_t>& frame) {
        Rect box;
        for (int32_t y = 0; y < KPaintSize; ++y) {
            for (int32_t x = 0; x < KPaintSize; ++x) {
                if (PixelAt(frame, x, y) != KPaintWhite)
                    box.Combine(Rect(x, y, x + 1, y + 1));
            }
        }
        return box;
    }

    CMemoryMapDataBase* m_dataBase = nullptr;
    std::unique_ptr<CMap> m_map;
};

} // namespace

TEST_F(StylePaintDrawingTest, PointIconsSitWithTheirHotSpotOnThePoint) {
    const struct Case {
        const char* name;
        std::string sheet;
        Rect ink;
    } cases[] = {
        {"inline, centred by default",
         Sheet("<layer name='land'/><layer name='poi'><icon>" + RedSquareSvg() + "</icon></layer>"),
         Rect(48, 48, 52, 52)},
        {"inline, hot spot at the top left",
         Sheet("<layer name='land'/><layer name='poi'><icon hotSpotX='0' hotSpotY='0'>" + RedSquareSvg() +
               "</icon></layer>"),
         Rect(50, 50, 54, 54)},
        {"by reference",
         Sheet("<icon id='square' hotSpotX='100%' hotSpotY='100%'>" + RedSquareSvg() +
               "</icon><layer name='land'/><layer name='poi'><icon ref='square'/></layer>"),
         Rect(46, 46, 50, 50)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        SetSheet(c.sheet);
        Add(MapObjectType::Point, "poi", {{50, 50}});
        const auto frame = Draw();
        const Rect ink = Ink(frame);
        EXPECT_EQ(ink.minX, c.ink.minX);
        EXPECT_EQ(ink.minY, c.ink.minY);
        EXPECT_EQ(ink.maxX, c.ink.maxX);
        EXPECT_EQ(ink.maxY, c.ink.maxY);
        EXPECT_EQ(PixelAt(frame, (c.ink.minX + c.ink.maxX) / 2, (c.ink.minY + c.ink.maxY) / 2), KPaintRed);
    }
}

TEST_F(StylePaintDrawingTest, TextIconsAreCentredOnThePoint) {
    SetSheet(Sheet("<layer name='land'/><layer name='poi'><icon text='P' font-family='DejaVu Sans' font-size='20' "
                   "color='#0000FF'/></layer>"));
    Add(MapObjectType::Point, "poi", {{50, 50}});
    const auto frame = Draw();
    const Rect ink = Ink(frame);
    EXPECT_NEAR((ink.minX + ink.maxX) / 2.0, 50, 2);
    EXPECT_NEAR((ink.minY + ink.maxY) / 2.0, 50, 2);
    EXPECT_GT(ink.Height(), 10);
    int blue = 0;
    for (const uint32_t pixel : frame)
        blue += pixel == 0xFFFF0000u ? 1 : 0;
    EXPECT_GT(blue, 10);
}

TEST_F(StylePaintDrawingTest, LineSymbolsRepeatAlongTheLine) {
    // Below the symbol's default maxScale of 10000.
    m_map->SetScale(5000);
    SetSheet(Sheet("<layer name='land'/><layer name='rail'><line width='1' fill='#000000'/>"
                   "<repeatedSymbol width='4' gap='5120' fill='#FF0000'><icon>" +
                   RedSquareSvg() + "</icon></repeatedSymbol></layer>"));
    Add(MapObjectType::Line, "rail", {{0, 50}, {100, 50}});
    const auto frame = Draw();
    // Every 5120 / 1024 widths of 4 pixels, tinted with the symbol's fill.
    int symbols = 0;
    bool inside = false;
    for (int32_t x = 0; x < KPaintSize; ++x) {
        // The red icon tinted with the symbol's red fill.
        const uint32_t pixel = PixelAt(frame, x, 48);
        const bool red = (pixel & 0xFF) == 0xFF && (pixel >> 8 & 0xFF) < 0x80;
        symbols += red && !inside ? 1 : 0;
        inside = red;
        EXPECT_EQ(PixelAt(frame, x, 40), KPaintWhite) << x;
    }
    EXPECT_GE(symbols, 3);
}

// Fixed fault (here and for patterns and ramps): a paint server becomes a
// style's fill leaving its colour, whose alpha (0 in a layer without a
// fill colour) the context takes as the server's opacity, so it drew nothing.
TEST_F(StylePaintDrawingTest, HachuresAtTheirAngles) {
    const struct Case {
        const char* name;
        const char* angle;
        // Lines run down the display (each row the same) or across it (each column the same).
        bool columns;
    } cases[] = {
        {"90 degrees: lines across", "90", false},
        {"400 is held to 360: lines down", "400", true},
    };
    // Within a little: the lines are antialiased.
    const auto near = [](uint32_t a, uint32_t b) {
        for (int shift = 0; shift < 32; shift += 8) {
            if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > 0x10)
                return false;
        }
        return true;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        SetSheet(Sheet(std::string("<layer name='land'/><layer name='park'><hachure angle='") + c.angle +
                       "' width='1' interval='4' color='#FF0000'/></layer>"));
        AddSquare("park", 10, 10, 90, 90);
        const auto frame = Draw();
        int line = 0, gap = 0, disagree = 0;
        for (int32_t y = 20; y < 80; ++y) {
            for (int32_t x = 20; x < 80; ++x) {
                const uint32_t pixel = PixelAt(frame, x, y);
                // Red over white: green falls with the line's coverage.
                line += (pixel >> 8 & 0xFF) < 0xC0 ? 1 : 0;
                gap += pixel == KPaintWhite ? 1 : 0;
                const uint32_t along = c.columns ? PixelAt(frame, x, y + 1) : PixelAt(frame, x + 1, y);
                disagree += near(along, pixel) ? 0 : 1;
            }
        }
        EXPECT_GT(line, 400);
        EXPECT_GT(gap, 400);
        EXPECT_EQ(disagree, 0);
        // Across the lines the pattern repeats every 4 pixels.
        for (int32_t i = 20; i < 76; ++i) {
            const uint32_t a = c.columns ? PixelAt(frame, i, 50) : PixelAt(frame, 50, i);
            const uint32_t b = c.columns ? PixelAt(frame, i + 4, 50) : PixelAt(frame, 50, i + 4);
            EXPECT_TRUE(near(a, b)) << i;
        }
    }
}

TEST_F(StylePaintDrawingTest, PatternsRepeatTheirIcon) {
    SetSheet(Sheet("<icon id='tile'>" + RedSquareSvg(true) +
                   "</icon><layer name='land'/><layer name='park'><pattern icon='tile'/></layer>"));
    AddSquare("park", 10, 10, 90, 90);
    const auto frame = Draw();
    int red = 0;
    for (int32_t y = 20; y < 76; ++y) {
        for (int32_t x = 20; x < 76; ++x) {
            EXPECT_EQ(PixelAt(frame, x, y), PixelAt(frame, x + 4, y));
            EXPECT_EQ(PixelAt(frame, x, y), PixelAt(frame, x, y + 4));
            red += PixelAt(frame, x, y) == KPaintRed ? 1 : 0;
        }
    }
    // A quarter of the tile is red.
    EXPECT_EQ(red, 56 * 56 / 4);
    EXPECT_EQ(PixelAt(frame, 5, 5), KPaintWhite) << "outside the polygon";
}

namespace {

// A map data base of one terrain array: a 4 x 1 bitmap of height classes,
// low over the left half of the view and high over the right.
class CTerrainDataBase final : public CMapDataBase {
public:
    CTerrainDataBase() {
        SetExtent(Rect(-KPaintHalfSide, -KPaintHalfSide, KPaintHalfSide, KPaintHalfSide));
        SetProjection(Testing::UnitScaleProjection());
        SetPointFormat(PointFormat(KMapUnitPointFormat));
    }
    void LoadObjects(MapObjectCallback callback, const std::vector<TLayerRequest>&, const LayerNameSet*,
                     std::shared_ptr<StackAllocatorBase>) override {
        auto object = NewArrayMapObject(std::make_shared<const String>(u"terrain"), GetProjection(), 1,
                                        MapObject::PackIndices(0, 0));
        Bitmap heights(BitmapType::Alpha8, 4, 1);
        // Classes 15 (0 feet) and 195 (18100 feet).
        const uint8_t classes[4] = {15, 15, 195, 195};
        std::copy(std::begin(classes), std::end(classes), heights.Row(0));
        object->SetArrayData(std::move(heights));
        object->SetArrayTransform(
            AffineTransform(KPaintHalfSide / 2, 0, 0, 2 * KPaintHalfSide, -KPaintHalfSide, -KPaintHalfSide));
        callback(std::move(object));
    }
    std::unique_ptr<CMapDataContext> CreateContext() override { return nullptr; }
};

} // namespace

TEST_F(StylePaintDrawingTest, HeightRampsColourTerrainByFeet) {
    m_map = std::make_unique<CMap>(std::make_shared<FrameworkMapDataSet>(std::make_shared<FrameworkEngine>(),
                                                                         std::make_unique<CTerrainDataBase>()),
                                   KPaintSize, KPaintSize);
    // Terrain is drawn only over what is not the background colour: the
    // view is filled with the (white) border paint.
    SetSheet("<ZandrivelStyleSheet background='yellow' border='white'><layer name='terrain'><rampGradient id='ramp'>"
             "<stop offset='0ft-height' stop-color='#FF0000'/>"
             "<stop offset='18100ft-height' stop-color='#0000FF'/></rampGradient></layer></ZandrivelStyleSheet>");
    const auto frame = Draw();
    // Away from the middle, where the classes are interpolated.
    EXPECT_EQ(PixelAt(frame, 15, 50), KPaintRed) << "0 feet";
    const uint32_t high = PixelAt(frame, 85, 50);
    EXPECT_EQ(high >> 16 & 0xFF, 0xFFu) << "18100 feet is blue";
    EXPECT_LE(high & 0xFF, 1u);
}
