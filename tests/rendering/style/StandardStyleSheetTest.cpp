// The standard style sheet that ships with the viewer: it compiles at every
// scale and in every mode the viewer offers, and it draws the Goteborg road
// fixture readably at street scale.

#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "mapdata/objects/FeatureInfo.h"
#include "rendering/dataset/FrameworkEngine.h"
#include "rendering/dataset/FrameworkMapDataSet.h"
#include "rendering/draw/MapDrawParam.h"
#include "rendering/style/DrawingStyle.h"
#include "rendering/style/MapStyle.h"
#include "rendering/style/StyleSheetData.h"
#include "rendering/view/Map.h"
#include "rendering/view/internal/CreateMapStyle.h"
#include "support/GoldenImage.h"
#include "support/GoteborgRoadMap.h"
#include "support/zrm1/Zrm1RoadMap.h"
#include "support/zrm1/Zrm1TestSupport.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

constexpr int32_t KSheetViewWidth = 1024;
constexpr int32_t KSheetViewHeight = 768;
constexpr double KStreetScale = 5000;

std::string StandardSheetText() {
    std::ifstream in(ZC_SOURCE_DIR "/resources/style/standard.zrstyle", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The fixture's ways as the road-map writer reads them.
std::vector<Zrm1RoadWay> FixtureWays() {
    std::vector<Zrm1RoadWay> ways;
    for (GoteborgFixtureWay& way : GoteborgFixtureWays())
        ways.push_back(std::move(way.road));
    return ways;
}

CMap::StyleSheetList StandardSheets() {
    const std::string text = StandardSheetText();
    return {std::make_shared<StyleSheetData>(text.data(), text.size())};
}

// The fixture written to a map file and read back, in a 1024 by 768 view at
// street scale centred on the fixture, styled by the standard sheet.
std::unique_ptr<CMap> GoteborgView() {
    static const Zrm1Spec spec = GoteborgRoadMapSpec();
    // The map reads its objects from these bytes for as long as it lives.
    static const Zrm1File file = WriteZrm1(spec);
    auto map = std::make_unique<CMap>(
        std::make_shared<FrameworkMapDataSet>(std::make_shared<FrameworkEngine>(), OpenZrm1(file.bytes)),
        KSheetViewWidth, KSheetViewHeight);
    const CMap::StyleSheetList sheets = StandardSheets();
    map->SetStyleSheets(&sheets, nullptr, nullptr, nullptr);
    map->SetScale(KStreetScale);
    const Point2<double> centre((double(spec.extent[0]) + spec.extent[2]) / 2,
                                (double(spec.extent[1]) + spec.extent[3]) / 2);
    map->SetViewCentre(centre, CoordType::MapUnits, Point2<double>(0, 0), ExtentClamp::None, nullptr);
    return map;
}

TRgbaImage DrawView(CMap& map) {
    C32BitColorBitmapGraphicsContext target(map.Engine(), KSheetViewWidth, KSheetViewHeight);
    auto param = std::make_shared<CMapDrawParam>();
    // Labels are placed by a later pass; the probes look at the lines alone.
    param->drawLabels = false;
    map.Draw(target, param);
    return ToRgba(*target.GetBitmap());
}

// The pixel as a colour word, alpha high and red low.
uint32_t PixelAt(const TRgbaImage& image, const Point2<double>& display) {
    const size_t offset = 4 * (size_t(std::lround(display.y)) * size_t(image.width) + size_t(std::lround(display.x)));
    return Color::FromChannels(image.rgba[offset], image.rgba[offset + 1], image.rgba[offset + 2],
                               image.rgba[offset + 3])
        .Word();
}

bool Inside(const Point2<double>& display, double margin) {
    return display.x >= margin && display.y >= margin && display.x < KSheetViewWidth - margin &&
           display.y < KSheetViewHeight - margin;
}

// The distance in map units from the point to the nearest segment of any way.
double DistanceToRoads(const std::vector<Zrm1RoadWay>& ways, const Point2<double>& point) {
    double best = std::numeric_limits<double>::max();
    for (const Zrm1RoadWay& way : ways) {
        for (size_t i = 0; i + 1 < way.points.size(); ++i) {
            const double ax = way.points[i].x, ay = way.points[i].y;
            const double dx = way.points[i + 1].x - ax, dy = way.points[i + 1].y - ay;
            const double length = dx * dx + dy * dy;
            double t = length > 0 ? ((point.x - ax) * dx + (point.y - ay) * dy) / length : 0;
            t = std::clamp(t, 0.0, 1.0);
            best = std::min(best, std::hypot(point.x - (ax + t * dx), point.y - (ay + t * dy)));
        }
    }
    return best;
}

bool HasTag(const Zrm1RoadWay& way, const char* key) { return !Zrm1TagValue(way.tags, key).empty(); }

} // namespace

TEST(StandardStyleSheet, CompilesAtEveryScaleAndInEveryMode) {
    const double scales[] = {1000, 5000, 10000, 25000, 100000, 1000000};
    const struct {
        const char* name;
        bool debug, night, monochrome;
    } modes[] = {
        {"day", false, false, false},       {"day with DEBUG", true, false, false},
        {"night", false, true, false},      {"night with DEBUG", true, true, false},
        {"monochrome", false, false, true}, {"monochrome with DEBUG", true, false, true},
    };
    for (const auto& mode : modes) {
        auto map = GoteborgView();
        map->SetNightMode(mode.night);
        map->SetMonochrome(mode.monochrome);
        map->SetStyleSheetVariable(String("DEBUG"), String(mode.debug ? "1" : ""));
        for (const double scale : scales) {
            for (const StyleValidation validation : {StyleValidation::None, StyleValidation::AllSections}) {
                SCOPED_TRACE(std::string(mode.name) + " at 1:" + std::to_string(int(scale)) +
                             (validation == StyleValidation::None ? " plain" : " validating"));
                std::shared_ptr<const CMapStyle> style;
                EXPECT_EQ(ResultOf([&] { style = CreateMapStyle(*map, nullptr, scale, 0, nullptr, validation); }),
                          uint32_t(Result::Success));
                if (!style)
                    continue;
                // Every road layer is styled wherever the network is shown at all.
                bool major = false;
                for (const auto& layer : style->layers)
                    major = major || layer->name.ToUtf8() == "road/major";
                EXPECT_TRUE(major);
            }
        }
    }
}

TEST(StandardStyleSheet, DebugMarksRoadCentreLinesOnlyWhileDebugIsSet) {
    auto map = GoteborgView();
    const Zrm1RoadWay street{"Storgatan", {{"highway", "residential"}}, {{0, 0}, {32 * 100, 0}}};
    const std::string attributes = Zrm1RoadAttributes(street);
    const auto centreLine = [&] {
        const TDrawingStyle* drawing = map->Style()->FindStyle(
            nullptr, String(attributes.data(), attributes.size()), MapObjectType::Line, String("road/minor"),
            FeatureInfo::FromWord(Zrm1RoadFeatureInfo(street.tags)), String(street.name));
        return drawing && drawing->line.highlights && drawing->line.highlights->centreLine;
    };
    EXPECT_FALSE(centreLine());
    map->SetStyleSheetVariable(String("DEBUG"), String("1"));
    EXPECT_TRUE(centreLine());
    map->SetStyleSheetVariable(String("DEBUG"), String(""));
    EXPECT_FALSE(centreLine());
}

TEST(StandardStyleSheet, DrawsTheGoteborgRoadsAtStreetScale) {
    auto map = GoteborgView();
    const TRgbaImage image = DrawView(*map);
    EXPECT_EQ(WritePngFile(ZC_BINARY_DIR "/standard-style-goteborg.png", image), "");
    const std::shared_ptr<const CMapStyle> style = map->Style();

    // Probes: the middle of the longest segment of plain ways (no bridge, no
    // tunnel, no arrow on them) that lie well inside the view. The colour
    // expected is the fill the compiled style gives that very object.
    const std::vector<Zrm1RoadWay> ways = FixtureWays();
    size_t probed = 0, matched = 0;
    for (const Zrm1RoadWay& way : ways) {
        if (HasTag(way, "bridge") || HasTag(way, "tunnel") || HasTag(way, "oneway") || way.points.size() < 2)
            continue;
        const std::optional<size_t> layer = Zrm1RoadLayer(Zrm1TagValue(way.tags, "highway"));
        if (!layer || *layer == 3)
            continue; // Paths are dashed: their middle may fall in a gap.
        size_t longest = 0;
        double longestLength = -1;
        for (size_t i = 0; i + 1 < way.points.size(); ++i) {
            const double length = std::hypot(double(way.points[i + 1].x) - way.points[i].x,
                                             double(way.points[i + 1].y) - way.points[i].y);
            if (length > longestLength) {
                longestLength = length;
                longest = i;
            }
        }
        // Short segments are mostly junction stubs, covered by crossing roads.
        if (longestLength < 32 * 40)
            continue;
        const Point2<double> middle((double(way.points[longest].x) + way.points[longest + 1].x) / 2,
                                    (double(way.points[longest].y) + way.points[longest + 1].y) / 2);
        const Point2<double> display =
            map->ConvertPoint(middle, CoordType::MapUnits, CoordType::DisplayPixels, nullptr);
        if (!Inside(display, 8))
            continue;
        const std::string attributes = Zrm1RoadAttributes(way);
        const TDrawingStyle* drawing = style->FindStyle(
            nullptr, String(attributes.data(), attributes.size()), MapObjectType::Line, String(KZrm1RoadLayers[*layer]),
            FeatureInfo::FromWord(Zrm1RoadFeatureInfo(way.tags)), String(way.name));
        ASSERT_NE(drawing, nullptr) << way.name;
        ++probed;
        const uint32_t drawn = PixelAt(image, display);
        if (drawn == drawing->line.fill.color.Word())
            ++matched;
        else
            ADD_FAILURE() << way.name << " at (" << display.x << ", " << display.y << ") is " << std::hex << drawn
                          << ", its fill is " << drawing->line.fill.color.Word();
    }
    EXPECT_GE(probed, 20u);
    EXPECT_EQ(matched, probed);

    // Far from every road the land shows. The view is filled with the border
    // paint, which the sheet makes the land colour as well.
    EXPECT_EQ(style->borderPaint.color.Word(), style->backgroundPaint.color.Word());
    size_t land = 0;
    for (int32_t y = 12; y < KSheetViewHeight; y += 24) {
        for (int32_t x = 12; x < KSheetViewWidth; x += 24) {
            const Point2<double> display(x, y);
            const Point2<double> mapPoint =
                map->ConvertPoint(display, CoordType::DisplayPixels, CoordType::MapUnits, nullptr);
            if (DistanceToRoads(ways, mapPoint) < 32 * 25)
                continue;
            ++land;
            EXPECT_EQ(PixelAt(image, display), style->backgroundPaint.color.Word()) << "at (" << x << ", " << y << ")";
        }
    }
    EXPECT_GT(land, 50u);
}

// At city scale true widths would be hairlines: the pixel minimums keep the
// network visible.
TEST(StandardStyleSheet, DrawsTheGoteborgRoadsAtCityScale) {
    auto map = GoteborgView();
    map->SetScale(25000);
    const TRgbaImage image = DrawView(*map);
    EXPECT_EQ(WritePngFile(ZC_BINARY_DIR "/standard-style-goteborg-city.png", image), "");
    const uint32_t land = map->Style()->backgroundPaint.color.Word();
    size_t road = 0;
    for (int32_t y = 0; y < KSheetViewHeight; ++y)
        for (int32_t x = 0; x < KSheetViewWidth; ++x)
            road += PixelAt(image, Point2<double>(x, y)) != land;
    // The network fills a small part of the view at this scale.
    EXPECT_GT(road, size_t(KSheetViewWidth * KSheetViewHeight / 100));
}

TEST(StandardStyleSheet, DebugLayersChangeTheDrawnMap) {
    auto map = GoteborgView();
    const TRgbaImage plain = DrawView(*map);
    map->SetStyleSheetVariable(String("DEBUG"), String("1"));
    const TRgbaImage debug = DrawView(*map);
    EXPECT_EQ(WritePngFile(ZC_BINARY_DIR "/standard-style-goteborg-debug.png", debug), "");
    const TImageComparison comparison = CompareImages(debug, plain, 0);
    EXPECT_GT(comparison.differingPixels, 1000);
}
