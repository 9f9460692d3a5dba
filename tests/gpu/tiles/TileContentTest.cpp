#include "api/framework/Framework.h"
#include "foundation/core/Result.h"
#include "gpu/drawdata/DrawGroup.h"
#include "gpu/drawdata/VectorTileContent.h"
#include "gpu/tiles/BuildTileContent.h"
#include "graphics/paint/DashArray.h"
#include "graphics/paint/Gradient.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/db/TileCoord.h"
#include "mapdata/objects/BasicMapObject.h"
#include "rendering/draw/MapStore.h"
#include "rendering/style/DrawingStyle.h"
#include "rendering/style/LayerStyle.h"
#include "rendering/style/MapStyle.h"
#include "rendering/style/StyleSheetContext.h"
#include "rendering/view/Map.h"
#include "rendering/view/internal/CreateMapStyle.h"
#include "support/SampleMapParam.h"

#include <map>
#include <memory>
#include <set>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

// The standard sheet compiled for a zoom of the tile grid.
std::shared_ptr<CMapStyle> TileContentStyle(const Framework& framework, int32_t zoom) {
    TStyleSheetContext context = StyleSheetContextOf(*framework.Map());
    context.SetScale(TileGridScaleFromZoom(zoom, 1));
    return std::make_shared<CMapStyle>(context, nullptr);
}

// The Göteborg tile holding the middle of the sample view.
TVectorTileContent::TKey TileContentKey(const Framework& framework, int32_t zoom) {
    const Point2<double> centre = framework.MapDataBaseArray()->front()->DegreesToMapUnits(KSampleViewCentreDegrees);
    const TileCoord tile(centre, zoom);
    TVectorTileContent::TKey key;
    key.x = tile.x;
    key.y = tile.y;
    key.zoom = zoom;
    return key;
}

uint32_t TileContentGroupNumber(const TVectorObjectGroup& group) { return group.key >> 24; }

// A style of plain layers, each with three object styles.
std::shared_ptr<CMapStyle> TileContentPlainStyle(const Framework& framework, size_t layerCount) {
    auto style = TileContentStyle(framework, 14);
    style->layers.clear();
    for (size_t i = 0; i < layerCount; i++) {
        auto layer = std::make_shared<CLayerStyle>();
        layer->styles.push_back(layer->styles.front());
        layer->styles.push_back(layer->styles.front());
        layer->group = int32_t(i);
        style->layers.push_back(layer);
    }
    return style;
}

// One level holding one list of a style layer, with three object styles.
CMapStore::TLevel TileContentLevel(int32_t level, uint64_t styleLayerIndex) {
    CMapStore::TLevel result;
    result.level = level;
    auto list = std::make_unique<CMapStore::TLayerGroup>();
    list->level = level;
    list->styleLayerIndex = styleLayerIndex;
    list->conditionCount = 3;
    list->objects.resize(12);
    result.groups.push_back(std::move(list));
    return result;
}

MapObjectPointer TileContentObject(MapObjectType type, std::u16string_view attributes = u"", uint32_t word = 0,
                                   int64_t mark = 0) {
    auto object = std::make_unique<CBasicMapObject>(std::make_shared<const String>("x"), type, nullptr, 0, mark);
    object->SetStringAttributes(String(attributes));
    object->SetFeatureInfo(FeatureInfo::FromWord(word));
    Contour& contour = object->AppendContour();
    contour.AppendPoint(OutlinePoint(0, 0));
    contour.AppendPoint(OutlinePoint(640, 0));
    return object;
}

} // namespace

TEST(GpuTileContent, GroupsFollowLayerRangesKeysAndStyles) {
    using namespace std::string_view_literals;
    uint32_t code = 0;
    std::unique_ptr<Framework> framework = Framework::New(SampleMapParam(512, 512), code);
    ASSERT_TRUE(framework) << code;
    const std::shared_ptr<CMapStyle> style = TileContentStyle(*framework, 14);
    const TVectorTileContent::TKey key = TileContentKey(*framework, 14);
    const auto dataBases = framework->MapDataBaseArray();

    {
        SCOPED_TRACE("the sample tile: every list grouped once, keys matching their lists");
        const TVectorTileContent content = BuildTileContent(dataBases, 0, key, style);
        ASSERT_FALSE(content.groups.empty());
        EXPECT_EQ(content.unitsPerPixel, 64);
        // Grid north of the map's projection is a few degrees off true north here.
        EXPECT_NEAR(content.northAzimuth, 0, 5);
        EXPECT_NE(content.northAzimuth, 0);
        std::set<std::pair<const MapObjectList*, uint32_t>> starts;
        for (const TVectorObjectGroup& group : content.groups) {
            if (DrawKeyIsThreeDimensional(group.key))
                continue;
            EXPECT_TRUE(starts.emplace(group.objects, group.first).second) << "grouped twice: key " << group.key;
            EXPECT_LT(group.first, group.end);
            const CLayerStyle& layer = *style->layers[DrawKeyLayer(group.key)];
            EXPECT_EQ(group.layerGroup, layer.group);
        }
    }
    {
        SCOPED_TRACE("split index and range ends give the group numbers");
        struct TCase {
            const char* name;
            int32_t splitIndex;
            // A layer made the end of a range in the middle of a layer group, or -1.
            int32_t stratumEnd;
        };
        const TCase cases[] = {{"no split", -1, -1}, {"split 5", 5, -1}, {"a layer group cut by a range end", -1, 0}};
        for (const TCase& testCase : cases) {
            SCOPED_TRACE(testCase.name);
            const std::shared_ptr<CMapStyle> variant = TileContentStyle(*framework, 14);
            variant->splitIndex = testCase.splitIndex;
            for (auto& layer : variant->layers)
                layer->type = LayerStyleType::Ordinary;
            size_t cut = variant->layers.size();
            if (testCase.stratumEnd >= 0) {
                // The first layer that shares its group with the next and has objects in the tile.
                const TVectorTileContent plain = BuildTileContent(dataBases, 0, key, variant);
                for (const TVectorObjectGroup& group : plain.groups) {
                    const size_t layer = DrawKeyLayer(group.key);
                    if (layer + 1 < variant->layers.size() &&
                        variant->layers[layer]->group == variant->layers[layer + 1]->group) {
                        cut = layer;
                        break;
                    }
                }
                ASSERT_LT(cut, variant->layers.size());
                variant->layers[cut]->type = LayerStyleType::StratumEnd;
            }
            const TVectorTileContent content = BuildTileContent(dataBases, 0, key, variant);
            ASSERT_FALSE(content.groups.empty());
            std::set<std::pair<const MapObjectList*, uint32_t>> starts;
            bool pastCut = false;
            for (const TVectorObjectGroup& group : content.groups) {
                if (DrawKeyIsThreeDimensional(group.key))
                    continue;
                const uint32_t layer = DrawKeyLayer(group.key);
                uint32_t expected = 0;
                if (testCase.splitIndex >= 0)
                    expected = layer < uint32_t(testCase.splitIndex) ? 0 : 1;
                if (layer > cut) {
                    expected = 2;
                    pastCut = true;
                }
                EXPECT_EQ(TileContentGroupNumber(group), expected) << "layer " << layer;
                EXPECT_TRUE(starts.emplace(group.objects, group.first).second);
            }
            if (testCase.stratumEnd >= 0) {
                EXPECT_TRUE(pastCut);
            }
        }
    }
    {
        SCOPED_TRACE("\"route/vector\" gives no group");
        const TVectorTileContent plain = BuildTileContent(dataBases, 0, key, style);
        const uint32_t layer = DrawKeyLayer(plain.groups.front().key);
        const std::shared_ptr<CMapStyle> variant = TileContentStyle(*framework, 14);
        variant->layers[layer]->name = String("route/vector");
        const TVectorTileContent content = BuildTileContent(dataBases, 0, key, variant);
        for (const TVectorObjectGroup& group : content.groups)
            EXPECT_NE(DrawKeyLayer(group.key), layer);
    }

    const std::shared_ptr<CMapStyle> plainStyle = TileContentPlainStyle(*framework, 4);
    const auto groupsOf = [&](const CMapStore::TLevel& level, const std::shared_ptr<CMapStyle>& levelStyle,
                              uint32_t groupNumber = 1) {
        TVectorTileContent content;
        content.style = levelStyle;
        content.AddGroups(level, 0, level.groups.size(), groupNumber);
        return content.groups;
    };
    {
        SCOPED_TRACE("colour runs, 3-D twins and the key layout");
        TDrawingStyle& drawing = plainStyle->layers[3]->styles[2].style;
        drawing.fill.color = Color(0xFF808080);
        drawing.extrude = true;
        CMapStore::TLevel level = TileContentLevel(-1, 3);
        MapObjectList& polygons = level.groups[0]->Objects(2, MapObjectType::Polygon);
        polygons.push_back(TileContentObject(MapObjectType::Polygon));
        polygons.push_back(TileContentObject(MapObjectType::Polygon));
        polygons.push_back(TileContentObject(MapObjectType::Polygon, u"\0_color=#FF0000"sv));
        polygons.push_back(TileContentObject(MapObjectType::Polygon, u"\0_color=#FF0000\0_t=12"sv));
        polygons.push_back(TileContentObject(MapObjectType::Polygon, u"\0_t=20"sv));
        const auto groups = groupsOf(level, plainStyle);
        const uint32_t k = (1u << 24) + (7u << 20) + (3u << 10) + 2;
        struct TRun {
            uint32_t first, end, key;
            uint8_t flags;
        };
        const TRun runs[] = {
            {0, 2, k, 0}, {2, 4, k, 0}, {4, 5, k, 0}, {3, 4, k | 0xFF000000, 1}, {4, 5, k | 0xFF000000, 1}};
        ASSERT_EQ(groups.size(), std::size(runs));
        for (size_t i = 0; i < groups.size(); i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(groups[i].first, runs[i].first);
            EXPECT_EQ(groups[i].end, runs[i].end);
            EXPECT_EQ(groups[i].key, runs[i].key);
            EXPECT_EQ(groups[i].flags, runs[i].flags);
            EXPECT_EQ(groups[i].kind, VectorObjectGroupKind::Polygon);
        }
        drawing.extrude = false;
    }
    {
        SCOPED_TRACE("line runs split by route values, marks and colours");
        TDrawingStyle& drawing = plainStyle->layers[0]->styles[0].style;
        drawing.line.width = 4;
        struct TCase {
            uint32_t first;
            uint32_t second;
            bool oneRun;
        };
        const TCase cases[] = {
            {0, 0x800, true},          // no route status: the other bits do not count
            {3, 3 | 0x800, false},     // one-way
            {3, 3 | 0x1000, false},    // drive on the left
            {3, 3 | 0x4000000, false}, // backward
            {3, 3 | 0x8000, true},     // a bit that is no part of the route value
            {1, 2, false},             // bridge, tunnel
            {0, 3, true},              // status 3 has the route value of none
        };
        for (const TCase& testCase : cases) {
            SCOPED_TRACE(testing::Message() << std::hex << testCase.first << " " << testCase.second);
            CMapStore::TLevel level = TileContentLevel(0, 0);
            MapObjectList& lines = level.groups[0]->Objects(0, MapObjectType::Line);
            lines.push_back(TileContentObject(MapObjectType::Line, u"", testCase.first));
            lines.push_back(TileContentObject(MapObjectType::Line, u"", testCase.second));
            EXPECT_EQ(groupsOf(level, plainStyle).size(), testCase.oneRun ? 1u : 2u);
        }
    }
    {
        SCOPED_TRACE("widths, bridges, tunnels and highlights");
        TDrawingStyle& drawing = plainStyle->layers[1]->styles[1].style;
        drawing.line.width = 10;
        drawing.line.borderWidth = 2;
        drawing.line.fill.color = Color(0xFF00FF00);
        drawing.line.border.color = Color(0xFF000000);
        drawing.bridge.line = drawing.line;
        drawing.bridge.line.width = 3;
        drawing.tunnel.line = drawing.line;
        drawing.tunnel.line.dashArray = std::make_shared<DashArray>(DashArray{4, 2});
        auto highlight = std::make_shared<THighlightStyle>();
        highlight->next = std::make_shared<THighlightStyle>();
        highlight->next->line.width = 7;
        highlight->next->line.fill.color = Color(0xFF0000FF);
        highlight->next->line.border.color = Color(0xFFFF0000);
        drawing.line.highlights = highlight;
        CMapStore::TLevel level = TileContentLevel(1, 1);
        MapObjectList& lines = level.groups[0]->Objects(1, MapObjectType::Line);
        lines.push_back(TileContentObject(MapObjectType::Line));
        lines.push_back(TileContentObject(MapObjectType::Line, u"", 1));
        lines.push_back(TileContentObject(MapObjectType::Line, u"", 2));
        lines.push_back(TileContentObject(MapObjectType::Line, u"", 0, 0x10001));
        const auto groups = groupsOf(level, plainStyle, 0);
        ASSERT_EQ(groups.size(), 4u);
        const uint32_t k = (9u << 20) + (1u << 10) + 1;
        struct TExpected {
            const char* name;
            float width, borderWidth;
            bool dashed;
            uint32_t color, borderColor, key;
        };
        const TExpected expected[] = {
            {"width 10 with border 2", 6, 10, false, 0xFF00FF00, 0xFF000000, k},
            {"the bridge: 3 with border 2 stays", 3, 2, false, 0xFF00FF00, 0xFF000000, k},
            {"a dashed tunnel under a solid line: no border", 10, 0, true, 0xFF00FF00, 0, k},
            {"the second highlight", 7, 0, false, 0xFF0000FF, 0xFFFF0000, k + 1},
        };
        for (size_t i = 0; i < groups.size(); i++) {
            SCOPED_TRACE(expected[i].name);
            EXPECT_EQ(groups[i].width, expected[i].width);
            EXPECT_EQ(groups[i].borderWidth, expected[i].borderWidth);
            EXPECT_EQ(groups[i].dashArray != nullptr, expected[i].dashed);
            EXPECT_EQ(groups[i].color, Color(expected[i].color));
            EXPECT_EQ(groups[i].borderColor, Color(expected[i].borderColor));
            EXPECT_EQ(groups[i].key, expected[i].key);
            // Level 1 is raised: no rounded caps.
            EXPECT_EQ(groups[i].roundedCap, 0);
        }
    }
    {
        SCOPED_TRACE("\"terrain-height-feet\" clears palette entries 0 to 15");
        auto gradient = std::make_shared<CLinearGradient>(Point(0, 0), Point(1, 0));
        const GradientRange all{0, 256, Color(0xFF336699)};
        gradient->SetRanges(std::span(&all, 1));
        for (const char* name : {"terrain-height-feet", "terrain-height"}) {
            SCOPED_TRACE(name);
            plainStyle->layers[2]->name = String(name);
            plainStyle->layers[2]->styles[0].style.fill.server = gradient;
            CMapStore::TLevel level = TileContentLevel(0, 2);
            level.groups[0]->Objects(0, MapObjectType::Array).push_back(TileContentObject(MapObjectType::Array));
            const auto groups = groupsOf(level, plainStyle);
            ASSERT_EQ(groups.size(), 1u);
            ASSERT_TRUE(groups[0].palette);
            EXPECT_TRUE(groups[0].hasPalette);
            const bool cleared = std::string_view(name) == "terrain-height-feet";
            EXPECT_EQ(groups[0].palette->Entry(15), cleared ? Color(0) : Color(0xFF336699));
            EXPECT_EQ(groups[0].palette->Entry(16), Color(0xFF336699));
        }
    }
    {
        SCOPED_TRACE("key fields that would overflow fail the tile");
        struct TCase {
            const char* name;
            size_t layers;
            uint32_t groupNumber;
            bool builds;
        };
        const TCase cases[] = {
            {"1024 layers", 1024, 254, true},
            {"1025 layers, the last one with an object", 1025, 0, false},
            {"group number 255", 1024, 255, false},
        };
        for (const TCase& testCase : cases) {
            SCOPED_TRACE(testCase.name);
            const std::shared_ptr<CMapStyle> wide = TileContentPlainStyle(*framework, testCase.layers);
            CMapStore::TLevel level = TileContentLevel(0, testCase.layers - 1);
            level.groups[0]->Objects(0, MapObjectType::Line).push_back(TileContentObject(MapObjectType::Line));
            if (testCase.builds) {
                const auto groups = groupsOf(level, wide, testCase.groupNumber);
                ASSERT_EQ(groups.size(), 1u);
                EXPECT_FALSE(DrawKeyIsThreeDimensional(groups[0].key));
                EXPECT_EQ(DrawKeyLayer(groups[0].key), testCase.layers - 1);
            } else {
                try {
                    groupsOf(level, wide, testCase.groupNumber);
                    ADD_FAILURE() << "built";
                } catch (const Result& result) {
                    EXPECT_EQ(result.Code(), uint32_t(Result::General));
                }
            }
        }
        // The next tile still builds.
        EXPECT_FALSE(BuildTileContent(dataBases, 0, key, style).groups.empty());
    }
}
