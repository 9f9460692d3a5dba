// Labels and icons placed by the label pass of a map drawn from an in-memory
// map at one pixel a metre, seen through a label handler.

#include "foundation/core/Result.h"
#include "geometry/shapes/Outline.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "graphics/context/Engine.h"
#include "graphics/context/LabelHandler.h"
#include "graphics/icons/TextIcon.h"
#include "mapdata/db/MapDataBaseSpec.h"
#include "mapdata/db/MemoryMapDataBase.h"
#include "mapdata/objects/FeatureInfo.h"
#include "rendering/dataset/FrameworkEngine.h"
#include "rendering/dataset/FrameworkMapDataSet.h"
#include "rendering/draw/MapDrawParam.h"
#include "rendering/style/MapStyle.h"
#include "rendering/style/StyleSheetData.h"
#include "rendering/view/Map.h"
#include "support/MapViewTestSupport.h"
#include "support/TextTestSupport.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;

namespace {

constexpr int32_t KSmallWidth = 300;
constexpr int32_t KSmallHeight = 200;
// Map units from the centre to the display's left and right edges: 150 m over 150 pixels.
constexpr int32_t KHalfWidth = 4800;

// One label the handler received: where, and its pixels as colour words row by row.
struct TCollected {
    Rect rect;
    std::vector<uint32_t> pixels;
    int32_t width = 0;
    int32_t height = 0;

    // The pixels drawn at all.
    int Ink() const {
        int ink = 0;
        for (const uint32_t pixel : pixels)
            ink += (pixel >> 24) != 0 ? 1 : 0;
        return ink;
    }
};

class CLabelCollector final : public MLabelHandler {
public:
    void HandleLabel(const Bitmap& bitmap, const Rect& rect) override {
        TCollected label;
        label.rect = rect;
        label.width = bitmap.Width();
        label.height = bitmap.Height();
        const auto reader = bitmap.PixelReader();
        for (int32_t y = 0; y < bitmap.Height(); ++y) {
            for (int32_t x = 0; x < bitmap.Width(); ++x)
                label.pixels.push_back(reader(bitmap, uint32_t(x), uint32_t(y)).Word());
        }
        labels.push_back(std::move(label));
    }

    std::vector<TCollected> labels;
};

bool Overlap(const Rect& a, const Rect& b) {
    return a.minX < b.maxX && b.minX < a.maxX && a.minY < b.maxY && b.minY < a.maxY;
}

// A solid square icon of the size, in an inline svg.
std::string SquareIcon(int size, const std::string& attributes = "") {
    const std::string s = std::to_string(size);
    return "<icon " + attributes + "><svg width='" + s + "' height='" + s + "' viewBox='0 0 " + s + " " + s +
           "'><rect width='" + s + "' height='" + s + "' fill='#FF0000'/></svg></icon>";
}

// A solid bar icon, its top left at the object.
std::string BarIcon(int width, int height) {
    const std::string w = std::to_string(width), h = std::to_string(height);
    return "<icon hotSpotX='0' hotSpotY='0'><svg width='" + w + "' height='" + h + "' viewBox='0 0 " + w + " " + h +
           "'><rect width='" + w + "' height='" + h + "' fill='#0000FF'/></svg></icon>";
}

const char* const KLabelFont = "font-family='DejaVu Sans' font-size='12'";

class MapLabelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const int32_t halfHeight = KHalfWidth * KSmallHeight / KSmallWidth;
        m_engine = TextTest::EngineWith({TextTest::KDejaVuSans});
        m_map = std::make_unique<CMap>(Testing::MakeMapDataSet(Testing::UnitScaleProjection(),
                                                               Rect(-KHalfWidth, -halfHeight, KHalfWidth, halfHeight),
                                                               m_engine, &m_dataBase),
                                       KSmallWidth, KSmallHeight);
        m_map->SetResolution(1);
    }

    void SetSheet(const std::string& layers) {
        const std::string sheet =
            "<ZandrivelStyleSheet background='white' border='white' labelFormat='name'><layer name='land'/>" + layers +
            "</ZandrivelStyleSheet>";
        CMap::StyleSheetList list{std::make_shared<StyleSheetData>(sheet.data(), sheet.size())};
        m_map->SetStyleSheets(&list, nullptr, nullptr, nullptr);
    }

    // The map point shown at the display pixel.
    OutlinePoint At(double x, double y) const { return Testing::MapPointAt(*m_map, x, y); }
    void Add(MapObjectType type, const char* layer, const std::vector<std::pair<double, double>>& pixels,
             const std::u16string& name, uint32_t featureWord = FeatureInfo::KDefaultWord) {
        Contour contour;
        for (const auto& [x, y] : pixels)
            contour.AppendPoint(At(x, y));
        contour.SetClosed(type == MapObjectType::Polygon);
        Outline outline;
        outline.AppendContour() = std::move(contour);
        const std::u16string attributes = name.empty() ? u"" : std::u16string(u"\0name=", 6) + name;
        m_dataBase->AddObject(type, String(layer), outline, String(attributes.data(), attributes.size()),
                              FeatureInfo::FromWord(featureWord));
    }
    void AddPoint(const char* layer, double x, double y, const std::u16string& name = u"") {
        Add(MapObjectType::Point, layer, {{x, y}}, name);
    }

    // Draws with labels, handing them to a collector; the drawn frame stays in m_frame.
    std::vector<TCollected> Labels() {
        CLabelCollector collector;
        m_map->LabelTestContext().SetLabelHandler(&collector);
        m_frame = std::make_unique<C32BitColorBitmapGraphicsContext>(m_map->Engine(), KSmallWidth, KSmallHeight);
        m_map->Draw(*m_frame, std::make_shared<CMapDrawParam>());
        m_map->LabelTestContext().SetLabelHandler(nullptr);
        return std::move(collector.labels);
    }

    std::shared_ptr<CEngine> m_engine;
    CMemoryMapDataBase* m_dataBase = nullptr;
    std::unique_ptr<CMap> m_map;
    std::unique_ptr<C32BitColorBitmapGraphicsContext> m_frame;
};

} // namespace

TEST_F(MapLabelsTest, APointLabelGoesRightOfItsPoint) {
    SetSheet(std::string("<layer name='town'><label ") + KLabelFont + "/></layer>");
    AddPoint("town", 100, 100, u"Alingsås");
    const auto labels = Labels();
    ASSERT_EQ(labels.size(), 1u);
    const Rect& rect = labels[0].rect;
    // The rectangle holds the glyphs' antialiased edges and a pixel of glow room.
    EXPECT_GE(rect.minX, 98);
    EXPECT_LE(rect.minX, 104);
    EXPECT_GT(rect.Width(), 40);
    EXPECT_LT(rect.minY, 100);
    EXPECT_GT(rect.maxY, 100);
    EXPECT_GT(labels[0].Ink(), 50);
}

TEST_F(MapLabelsTest, ALabelThatCollidesAtTheRightGoesLeft) {
    // The bar comes first in the label list (an earlier layer) and blocks the right of the point.
    SetSheet("<layer name='bar'>" + BarIcon(4, 60) + "</layer><layer name='town'><label " + KLabelFont + "/></layer>");
    AddPoint("bar", 110, 70);
    AddPoint("town", 100, 100, u"Alingsås");
    const auto labels = Labels();
    ASSERT_EQ(labels.size(), 2u) << "the bar and the label";
    const Rect& label = labels[1].rect;
    EXPECT_LE(label.maxX, 101);
    EXPECT_LT(label.minY, 100);
    EXPECT_GT(label.maxY, 100);
    EXPECT_FALSE(Overlap(label, labels[0].rect));
}

TEST_F(MapLabelsTest, WhenAllEightRowsCollideTheAbbreviatedTextIsTried) {
    // Bars 40 and 46 pixels from the point, wider than a space, so that
    // the whole name fits in no row and its abbreviation ("Intl Ind Ave",
    // about 70 pixels) only above or below it.
    SetSheet("<layer name='bar'>" + BarIcon(8, 80) + "</layer><layer name='street'><label " + KLabelFont +
             "/></layer>");
    AddPoint("bar", 150 - 48, 60);
    AddPoint("bar", 150 + 46, 60);
    AddPoint("street", 150, 100, u"International Industrial Avenue");
    const auto labels = Labels();
    ASSERT_EQ(labels.size(), 3u);
    const Rect& label = labels[2].rect;
    EXPECT_GT(label.minX, 110);
    EXPECT_LT(label.maxX, 196);
    EXPECT_TRUE(label.maxY <= 101 || label.minY >= 99) << "above or below the point, glow room aside";
    EXPECT_LT(label.Width(), 90) << "abbreviated";
}

TEST_F(MapLabelsTest, DuplicateLabelsInOneGridCellAreSuppressed) {
    const struct Case {
        const char* name;
        const char* duplicate;
        size_t labels;
    } cases[] = {
        {"duplicate 100", "duplicate='100'", 1},
        {"duplicate 0", "", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        SetSheet(std::string("<layer name='town'><label ") + KLabelFont + " " + c.duplicate + "/></layer>");
        // Every row around either point lies in grid cell (2, 1).
        AddPoint("town", 150, 60, u"Lerum");
        AddPoint("town", 150, 70, u"Lerum");
        EXPECT_EQ(Labels().size(), c.labels);
    }
}

TEST_F(MapLabelsTest, AnIconThatNeedsALabelIsDrawnOnlyWithIt) {
    const struct Case {
        const char* name;
        const char* needsLabel;
        size_t bitmaps;
    } cases[] = {
        {"needs its label", "needsLabel='yes'", 2},
        {"drawn alone", "", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // Two walls leave only the icon's own 6 pixels free: no row holds the label.
        SetSheet("<layer name='wall'>" + BarIcon(200, 61) + "</layer><layer name='poi'>" + SquareIcon(6, c.needsLabel) +
                 "<label " + KLabelFont + " abbreviate='no' wrap='no'/></layer>");
        AddPoint("wall", 50, 40);
        AddPoint("wall", 50, 107);
        AddPoint("poi", 150, 104, u"Nordstan");
        const auto labels = Labels();
        EXPECT_EQ(labels.size(), c.bitmaps);
    }
}

TEST_F(MapLabelsTest, LineLabelsNeedRoomAlongTheLine) {
    const struct Case {
        const char* name;
        double length;
        size_t labels;
    } cases[] = {
        {"a 12-pixel line is too short for a 40-pixel text", 12, 0},
        {"a 200-pixel line takes it in its middle", 200, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        SetSheet(std::string("<layer name='road'><line width='4' fill='black'/><label ") + KLabelFont +
                 " abbreviate='no'/></layer>");
        Add(MapObjectType::Line, "road", {{50, 100}, {50 + c.length, 100}}, u"Vasagatan");
        const auto labels = Labels();
        ASSERT_EQ(labels.size(), c.labels);
        if (c.labels == 0)
            continue;
        const Rect& rect = labels[0].rect;
        EXPECT_GT(rect.Width(), 40);
        EXPECT_NEAR((rect.minX + rect.maxX) / 2.0, 150, 3);
        EXPECT_LT(rect.minY, 100);
        EXPECT_GT(rect.maxY, 100);
    }
}

// A road drawn from right to left carries its label backwards, so that it
// reads the same as on the road drawn the other way; also along a bend.
TEST_F(MapLabelsTest, LabelsAlongRoadsReadUpright) {
    const struct Case {
        const char* name;
        std::vector<std::pair<double, double>> forward;
    } cases[] = {
        {"straight", {{40, 100}, {260, 100}}},
        {"curved", {{30, 140}, {80, 110}, {130, 95}, {170, 95}, {220, 110}, {270, 140}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TCollected> seen[2];
        for (int reversed = 0; reversed < 2; ++reversed) {
            SetUp();
            SetSheet(std::string("<layer name='road'><line width='2' fill='black'/><label ") + KLabelFont +
                     "/></layer>");
            auto points = c.forward;
            if (reversed)
                std::reverse(points.begin(), points.end());
            Add(MapObjectType::Line, "road", points, u"Kungsportsavenyn");
            seen[reversed] = Labels();
            ASSERT_EQ(seen[reversed].size(), 1u);
        }
        const TCollected& a = seen[0][0];
        const TCollected& b = seen[1][0];
        EXPECT_NEAR(a.rect.minX, b.rect.minX, 1);
        EXPECT_NEAR(a.rect.minY, b.rect.minY, 1);
        EXPECT_NEAR(a.Ink(), b.Ink(), a.Ink() / 10);
        // Upright text has more ink in its upper half (capitals, ascenders) than in its lower.
        for (const TCollected* label : {&a, &b}) {
            int upper = 0, lower = 0;
            const int32_t middle = label->height / 2;
            for (int32_t y = 0; y < label->height; ++y) {
                for (int32_t x = 0; x < label->width; ++x) {
                    if ((label->pixels[size_t(y) * size_t(label->width) + size_t(x)] >> 24) >= 0x80)
                        (y < middle ? upper : lower) += 1;
                }
            }
            EXPECT_GT(upper, lower);
        }
    }
}

TEST_F(MapLabelsTest, SmallPolygonsGetNoLabel) {
    const struct Case {
        const char* name;
        double width, height;
        size_t labels;
    } cases[] = {
        {"15 x 18 is below the minimum size 20", 15, 18, 0},
        {"120 x 60 takes its label inside", 120, 60, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        SetSheet(std::string("<layer name='park'><shape fill='green'/><label ") + KLabelFont + "/></layer>");
        const double x0 = 150 - c.width / 2, y0 = 100 - c.height / 2;
        Add(MapObjectType::Polygon, "park",
            {{x0, y0}, {x0 + c.width, y0}, {x0 + c.width, y0 + c.height}, {x0, y0 + c.height}}, u"Slottsskogen");
        const auto labels = Labels();
        ASSERT_EQ(labels.size(), c.labels);
        if (c.labels == 1) {
            EXPECT_GE(labels[0].rect.minX, x0 - 3);
            EXPECT_LE(labels[0].rect.maxX, x0 + c.width + 3);
        }
    }
}

TEST_F(MapLabelsTest, APolygonThatAllowsNoOtherLabelsKeepsLaterLabelsOff) {
    const struct Case {
        const char* name;
        const char* allow;
        bool overlaps;
    } cases[] = {
        {"allowOtherLabels off", "allowOtherLabels='no'", false},
        {"allowed", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // The polygon's name is too long for it, so it places no label; the
        // town just below it comes later in the label list, and its first
        // row reaches up into the polygon.
        SetSheet(std::string("<layer name='lake'><shape fill='blue'/><label ") + KLabelFont + " " + c.allow +
                 " abbreviate='no' wrap='no'/></layer><layer name='town'><label " + KLabelFont + "/></layer>");
        Add(MapObjectType::Polygon, "lake", {{120, 80}, {180, 80}, {180, 120}, {120, 120}},
            u"The Lake Of Very Long Names Indeed");
        AddPoint("town", 150, 125, u"Mölndal");
        const auto labels = Labels();
        ASSERT_EQ(labels.size(), 1u);
        EXPECT_EQ(Overlap(labels[0].rect, Rect(120, 80, 180, 120)), c.overlaps);
    }
}

TEST_F(MapLabelsTest, GlowWidensWhatTheHandlerReceives) {
    std::vector<TCollected> seen[2];
    for (int glow = 0; glow < 2; ++glow) {
        SetUp();
        SetSheet(std::string("<layer name='town'><label ") + KLabelFont +
                 (glow ? " glow='white' glowWidth='3'" : " glowWidth='0'") + "/></layer>");
        AddPoint("town", 100, 100, u"Kungälv");
        seen[glow] = Labels();
        ASSERT_EQ(seen[glow].size(), 1u);
    }
    EXPECT_EQ(seen[1][0].rect.Width(), seen[0][0].rect.Width() + 6);
    EXPECT_EQ(seen[1][0].rect.Height(), seen[0][0].rect.Height() + 6);
}

// Each label drawn into the frame lies inside the rectangle the handler was
// given for it; the frame drawn without handler shows the labels, and
// outside their rectangles equals the frame drawn without labels.
TEST_F(MapLabelsTest, TheFrameShowsTheLabelsTheHandlerCollects) {
    SetSheet(std::string("<layer name='road'><line width='3' fill='#808080'/><label ") + KLabelFont +
             "/></layer><layer name='town'><label " + KLabelFont + "/></layer>");
    Add(MapObjectType::Line, "road", {{20, 150}, {280, 150}}, u"Vasagatan");
    AddPoint("town", 100, 60, u"Alingsås");
    const auto labels = Labels();
    ASSERT_EQ(labels.size(), 2u);

    C32BitColorBitmapGraphicsContext withLabels(m_map->Engine(), KSmallWidth, KSmallHeight);
    m_map->Draw(withLabels, std::make_shared<CMapDrawParam>());
    auto bare = std::make_shared<CMapDrawParam>();
    bare->drawLabels = false;
    C32BitColorBitmapGraphicsContext without(m_map->Engine(), KSmallWidth, KSmallHeight);
    m_map->Draw(without, bare);
    const Bitmap& a = *withLabels.GetBitmap();
    const Bitmap& b = *without.GetBitmap();
    int changedInside = 0;
    for (int32_t y = 0; y < KSmallHeight; ++y) {
        for (int32_t x = 0; x < KSmallWidth; ++x) {
            const bool same = a.PixelReader()(a, uint32_t(x), uint32_t(y)).Word() ==
                              b.PixelReader()(b, uint32_t(x), uint32_t(y)).Word();
            bool inside = false;
            for (const TCollected& label : labels)
                inside = inside ||
                         (x >= label.rect.minX && x < label.rect.maxX && y >= label.rect.minY && y < label.rect.maxY);
            if (!inside)
                EXPECT_TRUE(same) << x << "," << y;
            else if (!same)
                ++changedInside;
        }
    }
    EXPECT_GT(changedInside, 100);
}

// Fixed fault: the label bitmap was blended into the frame, which tints it
// with the frame's last drawing colour, so every label came out in the
// colour of the last road drawn.
TEST_F(MapLabelsTest, LabelsKeepTheirColourInTheFrame) {
    SetSheet(std::string("<layer name='road'><line width='3' fill='#00FF00'/></layer><layer name='town'><label ") +
             KLabelFont + " color='#FF0000'/></layer>");
    Add(MapObjectType::Line, "road", {{20, 150}, {280, 150}}, u"");
    AddPoint("town", 100, 60, u"Alingsås");
    C32BitColorBitmapGraphicsContext frame(m_map->Engine(), KSmallWidth, KSmallHeight);
    m_map->Draw(frame, std::make_shared<CMapDrawParam>());
    const Bitmap& bitmap = *frame.GetBitmap();
    int red = 0, green = 0;
    for (int32_t y = 40; y < 80; ++y) {
        for (int32_t x = 100; x < 200; ++x) {
            const Color pixel = bitmap.PixelReader()(bitmap, uint32_t(x), uint32_t(y));
            red += pixel.Red() > 0xC0 && pixel.Green() < 0x40 ? 1 : 0;
            green += pixel.Green() > 0xC0 && pixel.Red() < 0x40 ? 1 : 0;
        }
    }
    EXPECT_GT(red, 30);
    EXPECT_EQ(green, 0);
}

// With the position "icon" the label sits at the icon's label point and the
// icon is placed together with it.
TEST_F(MapLabelsTest, AnIconLabelGoesWithItsIcon) {
    SetSheet("<layer name='poi'>" + SquareIcon(8, "labelX='8' labelY='4'") + "<label " + KLabelFont +
             " position='icon'/></layer>");
    AddPoint("poi", 100, 100, u"Nordstan");
    const auto labels = Labels();
    ASSERT_EQ(labels.size(), 2u) << "the icon and its label";
    // The icon's label point is its right edge's middle, (104, 100) on the display.
    const Rect& icon = labels[0].rect;
    const Rect& label = labels[1].rect;
    EXPECT_EQ(icon.minX, 96);
    EXPECT_EQ(icon.minY, 96);
    EXPECT_NEAR((label.minX + label.maxX) / 2.0, 104, 2);
    EXPECT_LT(label.minY, 100);
    EXPECT_GT(label.maxY, 100);
}

// Fixed fault: a text icon placed with its label (the position "icon") was
// drawn, and then its glyphs, queued after the label's own, were drawn again
// with the label: darker, and the label handler received them as part of the
// label.
TEST_F(MapLabelsTest, ATextIconWithItsLabelIsDrawnOnce) {
    SetSheet(std::string("<layer name='poi'><icon text='E6' ") + KLabelFont + " text-color='#008000'/><label " +
             KLabelFont + " color='#FF0000' glowWidth='0' position='icon' iconLabelOffsetY='30'/></layer>");
    AddPoint("poi", 100, 80, u"Nordstan");
    const auto labels = Labels();
    ASSERT_EQ(labels.size(), 2u) << "the icon and its label";
    const TCollected& icon = labels[0];
    const TCollected& label = labels[1];
    EXPECT_FALSE(Overlap(icon.rect, label.rect)) << "the label holds only its own text";
    EXPECT_GT(label.rect.minY, 95);

    // Drawn without the handler, the icon is in the frame as it was handed
    // over: once, in its colour.
    C32BitColorBitmapGraphicsContext drawn(m_map->Engine(), KSmallWidth, KSmallHeight);
    m_map->Draw(drawn, std::make_shared<CMapDrawParam>());
    const Bitmap& frame = *drawn.GetBitmap();
    int partial = 0, darker = 0;
    for (int32_t y = 0; y < icon.height; ++y) {
        for (int32_t x = 0; x < icon.width; ++x) {
            // Green over white: the frame's red is the white the icon's alpha leaves.
            const uint32_t alpha = icon.pixels[size_t(y) * size_t(icon.width) + size_t(x)] >> 24;
            const Color pixel = frame.PixelReader()(frame, uint32_t(icon.rect.minX + x), uint32_t(icon.rect.minY + y));
            darker += std::abs(int(pixel.Red()) - (255 - int(alpha))) > 2 ? 1 : 0;
            partial += alpha > 0x20 && alpha < 0xE0 ? 1 : 0;
        }
    }
    EXPECT_GT(partial, 10);
    EXPECT_EQ(darker, 0);
}

// Fixed fault: a text icon showing an object's text was the style's own icon
// with its text changed, so that drawing wrote into the compiled style that
// every thread drawing with it reads.
TEST_F(MapLabelsTest, AnObjectsTextIconLeavesTheStylesIconAsCompiled) {
    SetSheet(std::string("<layer name='poi'><icon text='E6' textAttrib='name' ") + KLabelFont +
             " text-color='#008000'/></layer>");
    AddPoint("poi", 100, 80, u"Nordstan");
    const auto labels = Labels();
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_GT(labels[0].rect.Width(), 40) << "the object's text, wider than the icon's own";
    const std::shared_ptr<const CMapStyle> style = m_map->Style();
    ASSERT_EQ(style->icons.size(), 1u);
    const auto* icon = dynamic_cast<const CTextIcon*>(style->icons[0].get());
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->CurrentText(), String("E6"));
}

// Fixed fault: a label in a text box was drawn by its box and then again from
// the glyphs its test had queued, so that its edges came out darker than the
// label the handler received.
TEST_F(MapLabelsTest, ABoxedLabelIsDrawnOnce) {
    SetSheet(std::string("<layer name='town'><label ") + KLabelFont + " glowWidth='0'/></layer>");
    AddPoint("town", 100, 100, u"Lilla\nBommen");
    const auto labels = Labels();
    ASSERT_EQ(labels.size(), 1u);
    const TCollected& label = labels[0];
    EXPECT_GT(label.rect.Height(), 20) << "two lines";
    C32BitColorBitmapGraphicsContext frame(m_map->Engine(), KSmallWidth, KSmallHeight);
    m_map->Draw(frame, std::make_shared<CMapDrawParam>());
    const Bitmap& drawn = *frame.GetBitmap();
    int partial = 0, darker = 0;
    for (int32_t y = 0; y < label.height; ++y) {
        for (int32_t x = 0; x < label.width; ++x) {
            // Black text over white: the frame's grey is the white the label's alpha leaves.
            const uint32_t alpha = label.pixels[size_t(y) * size_t(label.width) + size_t(x)] >> 24;
            const Color pixel =
                drawn.PixelReader()(drawn, uint32_t(label.rect.minX + x), uint32_t(label.rect.minY + y));
            darker += std::abs(int(pixel.Green()) - (255 - int(alpha))) > 2 ? 1 : 0;
            partial += alpha > 0x20 && alpha < 0xE0 ? 1 : 0;
        }
    }
    EXPECT_GT(partial, 20);
    EXPECT_EQ(darker, 0);
}

namespace {

// A target whose perspective moves every point 20 pixels to the right.
class CShiftingContext final : public C32BitColorBitmapGraphicsContext {
public:
    using C32BitColorBitmapGraphicsContext::C32BitColorBitmapGraphicsContext;
    using C32BitColorBitmapGraphicsContext::TransformPoint;

    uint32_t TransformPoint(Point2<double>& point, int fractionalBits) override {
        if (m_on)
            point.x += fractionalBits == 6 ? 20 * 64 : 20;
        return 0;
    }
    bool EnablePerspective(bool enable) override {
        const bool was = m_on;
        m_on = enable;
        return was;
    }

private:
    bool m_on = true;
};

} // namespace

// In perspective the labels of points, lines and polygons are placed where
// the target shows their objects.
TEST_F(MapLabelsTest, LabelsFollowThePerspective) {
    SetSheet(std::string("<layer name='park'><shape fill='green'/><label ") + KLabelFont +
             "/></layer><layer name='road'><line width='2' fill='black'/><label " + KLabelFont +
             "/></layer><layer name='town'><label " + KLabelFont + "/></layer>");
    Add(MapObjectType::Polygon, "park", {{20, 20}, {140, 20}, {140, 70}, {20, 70}}, u"Slottsskogen");
    Add(MapObjectType::Line, "road", {{20, 150}, {240, 150}}, u"Vasagatan");
    AddPoint("town", 200, 60, u"Alingsås");
    const auto flat = Labels();
    ASSERT_EQ(flat.size(), 3u);

    CLabelCollector collector;
    m_map->LabelTestContext().SetLabelHandler(&collector);
    CShiftingContext tilted(m_map->Engine(), KSmallWidth, KSmallHeight);
    m_map->Draw(tilted, std::make_shared<CMapDrawParam>());
    m_map->LabelTestContext().SetLabelHandler(nullptr);
    ASSERT_EQ(collector.labels.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(collector.labels[i].rect.minX, flat[i].rect.minX + 20);
        EXPECT_EQ(collector.labels[i].rect.minY, flat[i].rect.minY);
        EXPECT_EQ(collector.labels[i].rect.Width(), flat[i].rect.Width());
    }
}

// On a map turned by 90 degrees a point label runs down the display, along
// the map's turned reading direction.
TEST_F(MapLabelsTest, LabelsTurnWithTheMap) {
    SetSheet(std::string("<layer name='town'><label ") + KLabelFont + "/></layer>");
    AddPoint("town", 150, 40, u"Alingsås");
    const auto upright = Labels();
    ASSERT_EQ(upright.size(), 1u);
    EXPECT_GT(upright[0].rect.Width(), upright[0].rect.Height());

    m_map->SetRotationVector(1, 0);
    const auto turned = Labels();
    ASSERT_EQ(turned.size(), 1u);
    const Rect& rect = turned[0].rect;
    EXPECT_GT(rect.Height(), rect.Width());
    EXPECT_NEAR(double(rect.Height()), double(upright[0].rect.Width()), 2);
    // The first row is still "after the point" along the reading direction: below it.
    EXPECT_GE(rect.minY, 38);
    EXPECT_LT(rect.minX, 150);
    EXPECT_GT(rect.maxX, 150);
}

// A label and an extra label on one line: the first from its start, the second from its end.
TEST_F(MapLabelsTest, AnExtraLabelGoesToTheOtherEndOfTheLine) {
    SetSheet(std::string("<layer name='road'><line width='2' fill='black'/><label ") + KLabelFont + "/><extraLabel " +
             KLabelFont + " labelFormat='ref'/></layer>");
    const std::u16string attributes = u"Vasagatan";
    Contour contour;
    contour.AppendPoint(At(20, 100));
    contour.AppendPoint(At(280, 100));
    Outline outline;
    outline.AppendContour() = std::move(contour);
    const std::u16string text = std::u16string(u"\0name=Vasagatan\0ref=E6", 23);
    m_dataBase->AddObject(MapObjectType::Line, String("road"), outline, String(text.data(), text.size()),
                          FeatureInfo::FromWord(FeatureInfo::KDefaultWord));
    const auto labels = Labels();
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_LE(labels[0].rect.minX, 22) << "from the start";
    EXPECT_GE(labels[1].rect.maxX, 278) << "from the end";
    EXPECT_LT(labels[1].rect.Width(), labels[0].rect.Width()) << "the ref is shorter";
}

TEST_F(MapLabelsTest, PointerTrianglesPushTheLabelOut) {
    std::vector<TCollected> seen[2];
    for (int triangle = 0; triangle < 2; ++triangle) {
        SetUp();
        SetSheet(std::string("<layer name='town'><label ") + KLabelFont +
                 (triangle ? " triangleColor='red' triangleSize='6'" : "") + "/></layer>");
        AddPoint("town", 100, 100, u"Alingsås");
        seen[triangle] = Labels();
    }
    ASSERT_EQ(seen[0].size(), 1u);
    ASSERT_EQ(seen[1].size(), 2u) << "the triangle, then the text";
    const Rect& tip = seen[1][0].rect;
    const Rect& text = seen[1][1].rect;
    EXPECT_LE(tip.minX, 101) << "the tip at the point";
    EXPECT_EQ(text.minX, seen[0][0].rect.minX + 6) << "the text beyond it";
    bool red = false;
    for (const uint32_t pixel : seen[1][0].pixels)
        red = red || pixel == 0xFF0000FFu;
    EXPECT_TRUE(red);
}

// A letter-spaced label reserves the band its glyphs run in, gaps included:
// a dot in a gap between two letters is refused, one above the band is not.
TEST_F(MapLabelsTest, LetterSpacedLabelsReserveTheirBand) {
    const std::string sheet = std::string("<layer name='road'><line width='2' fill='black'/><label ") + KLabelFont +
                              " letter-spacing='6'/></layer><layer name='dot'>" + SquareIcon(2) + "</layer>";
    SetSheet(sheet);
    Add(MapObjectType::Line, "road", {{20, 100}, {280, 100}}, u"Vasagatan");
    const auto alone = Labels();
    ASSERT_EQ(alone.size(), 1u);
    // Three columns of the label without ink, away from its ends.
    const TCollected& label = alone[0];
    int32_t gap = -1;
    for (int32_t x = 8; x + 3 < label.width - 8 && gap < 0; ++x) {
        bool empty = true;
        for (int32_t dx = 0; dx < 3 && empty; ++dx) {
            for (int32_t y = 0; y < label.height && empty; ++y)
                empty = label.pixels[size_t(y) * size_t(label.width) + size_t(x + dx)] >> 24 == 0;
        }
        if (empty)
            gap = label.rect.minX + x + 1;
    }
    ASSERT_GE(gap, 0) << "the spaced letters leave gaps";

    const struct Case {
        const char* name;
        double y;
        size_t bitmaps;
    } cases[] = {
        {"in the band between two letters", 100, 1},
        {"above the band", double(label.rect.minY) - 6, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        SetSheet(sheet);
        Add(MapObjectType::Line, "road", {{20, 100}, {280, 100}}, u"Vasagatan");
        AddPoint("dot", gap, c.y);
        EXPECT_EQ(Labels().size(), c.bitmaps);
    }
}

TEST_F(MapLabelsTest, CentralPathLabelsFollowThePolygon) {
    SetSheet(std::string("<layer name='lake'><shape fill='blue'/><label ") + KLabelFont +
             " position='centralpath'/></layer>");
    // A long band leaning down to the right.
    Add(MapObjectType::Polygon, "lake", {{20, 40}, {60, 30}, {280, 140}, {240, 170}}, u"Delsjön");
    const auto labels = Labels();
    ASSERT_EQ(labels.size(), 1u);
    const Rect& rect = labels[0].rect;
    EXPECT_GT(rect.minX, 20);
    EXPECT_LT(rect.maxX, 280);
    EXPECT_GT(rect.Height(), 20) << "turned along the band";
}

// With once="yes" a polygon is labelled only where its reference point "_c" is in view.
TEST_F(MapLabelsTest, OnceLabelsNeedTheirReferencePointInView) {
    const struct Case {
        const char* name;
        // The reference point in display pixels.
        double x, y;
        size_t labels;
    } cases[] = {
        {"the point in view", 150, 100, 1},
        {"the point beyond the display", 450, 100, 0},
        {"no point", -1, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        SetSheet(std::string("<layer name='park'><shape fill='green'/><label ") + KLabelFont + " once='yes'/></layer>");
        Contour contour;
        for (const auto& [x, y] : std::vector<std::pair<double, double>>{{40, 40}, {500, 40}, {500, 160}, {40, 160}})
            contour.AppendPoint(At(x, y));
        contour.SetClosed(true);
        Outline outline;
        outline.AppendContour() = std::move(contour);
        std::u16string attributes = std::u16string(u"\0name=Slottsskogen", 18);
        if (c.x >= 0) {
            const OutlinePoint reference = At(c.x, c.y);
            const std::string text = std::to_string(reference.x) + "," + std::to_string(reference.y);
            attributes += std::u16string(u"\0_c=", 4) + std::u16string(text.begin(), text.end());
        }
        m_dataBase->AddObject(MapObjectType::Polygon, String("park"), outline,
                              String(attributes.data(), attributes.size()),
                              FeatureInfo::FromWord(FeatureInfo::KDefaultWord));
        EXPECT_EQ(Labels().size(), c.labels);
    }
}
