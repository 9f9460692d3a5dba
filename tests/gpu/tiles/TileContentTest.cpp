#include "api/framework/Framework.h"
#include "foundation/core/Result.h"
#include "geometry/transform/AffineTransform.h"
#include "geometry/transform/Transform3D.h"
#include "geometry/transform/ViewTransform.h"
#include "gpu/GlTestContext.h"
#include "gpu/backend/OpenGLESVectorTileHelper.h"
#include "gpu/drawdata/DrawGroup.h"
#include "gpu/drawdata/TileDrawData.h"
#include "gpu/drawdata/VectorTileContent.h"
#include "gpu/tiles/BuildTileContent.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "graphics/context/Engine.h"
#include "graphics/paint/DashArray.h"
#include "graphics/paint/Gradient.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/db/MapDataContext.h"
#include "mapdata/db/TileCoord.h"
#include "mapdata/objects/BasicMapObject.h"
#include "rendering/draw/MapDrawParam.h"
#include "rendering/draw/MapStore.h"
#include "rendering/style/DrawingStyle.h"
#include "rendering/style/LayerStyle.h"
#include "rendering/style/MapStyle.h"
#include "rendering/view/Map.h"
#include "support/GoldenImage.h"
#include "support/SampleMapParam.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <QOpenGLFunctions>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

// The standard sheet compiled for a zoom of the tile grid: a fresh compile
// that the map lets go of at once, so that a test may change it.
std::shared_ptr<CMapStyle> TileContentStyle(const Framework& framework, int32_t zoom) {
    CMap& map = *framework.Map();
    map.DropStyle();
    map.SetStyleScale(TileGridScaleFromZoom(zoom, 1));
    auto style = std::const_pointer_cast<CMapStyle>(map.Style());
    map.DropStyle();
    return style;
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

// A data base over the whole grid whose reading fails.
class CTileContentFailingDataBase final : public CMapDataBase {
public:
    CTileContentFailingDataBase() {
        const auto half = int32_t(TileCoord::KGridHalfSide);
        SetExtent(Rect(-half, -half, half, half));
    }
    void LoadObjects(MapObjectCallback, const std::vector<TLayerRequest>&, const LayerNameSet*,
                     std::shared_ptr<StackAllocatorBase>) override {
        throw Result(Result::Corrupt);
    }
    std::unique_ptr<CMapDataContext> CreateContext() override { return nullptr; }
};

// Shows the tile's square of the map, north up, on a square display of the
// size, with the style of the tile's zoom.
void TileContentShowSquare(CMap& map, const TVectorTileContent::TKey& key, int32_t size) {
    const RectFP rect = TileCoord(key.x, key.y, key.zoom).MapRect();
    const double s = size * 64 / (rect.maxX - rect.minX);
    ViewTransform view;
    view.SetForward(AffineTransform(s, 0, 0, -s, -s * rect.minX, s * rect.maxY));
    map.SetViewTransform(view);
    map.SetStyleScale(TileGridScaleFromZoom(key.zoom, 1));
}

// The bitmap path's reference for a tile: its square of the map as
// TileContentShowSquare shows it.
TRgbaImage TileContentBitmapSquare(CMap& map, const TVectorTileContent::TKey& key,
                                   const std::shared_ptr<CMapDrawParam>& param, int32_t size) {
    TileContentShowSquare(map, key, size);
    C32BitColorBitmapGraphicsContext target(std::make_shared<CEngine>(), size, size);
    map.Draw(target, param);
    return ToRgba(*target.GetBitmap());
}

// The tile drawn on the GPU over the whole framebuffer: groups in key order,
// each run of one layer group and level in two passes, as the back end does.
TRgbaImage TileContentGpuSquare(TGlTestContext& gl, const COpenGLESVectorTileHelper& helper,
                                const TVectorTileContent& content, Color background) {
    QOpenGLFunctions& f = gl.Gl();
    std::unique_ptr<CTileDrawData> tile = helper.CreateTileDrawData(content);
    EXPECT_TRUE(tile->Upload());
    tile->tileMatrix = Transform3D(AffineTransform(1.0 / 16384, 0, 0, 1.0 / 16384, 0, 0));
    gl.BindFramebuffer();
    f.glViewport(0, 0, gl.Width(), gl.Height());
    f.glClearColor(float(background.Red()) / 255, float(background.Green()) / 255, float(background.Blue()) / 255, 1);
    f.glClear(GL_COLOR_BUFFER_BIT);
    f.glEnable(GL_BLEND);
    f.glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    std::vector<CDrawGroup*> groups;
    for (const auto& group : tile->DrawGroups())
        groups.push_back(group.get());
    std::stable_sort(groups.begin(), groups.end(),
                     [](const CDrawGroup* a, const CDrawGroup* b) { return a->key < b->key; });
    for (size_t first = 0; first < groups.size();) {
        size_t end = first + 1;
        while (end < groups.size() && groups[end]->layerGroup == groups[first]->layerGroup &&
               DrawKeyLevel(groups[end]->key) == DrawKeyLevel(groups[first]->key))
            end++;
        for (size_t i = first; i < end; i++)
            groups[i]->Draw();
        for (size_t i = first; i < end; i++)
            groups[i]->DrawSecondPass();
        first = end;
    }
    return gl.ReadPixels();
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
    {
        SCOPED_TRACE("a failing data base fails the tile, and the next one builds");
        auto failing = std::make_shared<CMapDataBaseArray>(*dataBases);
        failing->push_back(std::make_shared<CTileContentFailingDataBase>());
        try {
            BuildTileContent(failing, 0, key, style);
            ADD_FAILURE() << "built";
        } catch (const Result& result) {
            EXPECT_EQ(result.Code(), uint32_t(Result::Corrupt));
        }
        EXPECT_FALSE(BuildTileContent(dataBases, 0, key, style).groups.empty());
    }
}

TEST(GpuTileContent, GoteborgRoadsDrawAsTheBitmapPathDrawsThem) {
    constexpr int32_t size = 512;
    TGlTestContext gl(GlApi::Es2, size, size);
    ASSERT_TRUE(gl.Ready());
    const COpenGLESVectorTileHelper helper(gl.Context());
    uint32_t code = 0;
    std::unique_ptr<Framework> framework = Framework::New(SampleMapParam(size, size), code);
    ASSERT_TRUE(framework) << code;
    CMap& map = *framework->Map();
    // The scan converter colours an edge pixel by the share of its area inside
    // the stroke, the shader by the distance of its centre from the centre
    // line: the two differ by up to a third of full scale on single edge
    // pixels of thin roads, and by more only where several edges meet in one
    // pixel (junctions, dash ends). The shares allow about twice the pixels
    // past the tolerance that these make; a picture one pixel off has over
    // five times as many.
    constexpr int KRoadChannelTolerance = 32;
    struct TCase {
        int32_t zoom;
        double share;
    };
    // The tiles east of the middle: the nearer ones have bridges. The one of
    // zoom 13 holds only two road objects, that of zoom 14 hundreds.
    const TCase cases[] = {{13, 0.00004}, {14, 0.004}};
    for (const TCase& testCase : cases) {
        const int32_t zoom = testCase.zoom;
        SCOPED_TRACE(zoom);
        const std::shared_ptr<CMapStyle> style = TileContentStyle(*framework, zoom);
        TVectorTileContent::TKey key = TileContentKey(*framework, zoom);
        key.x += 1;
        TVectorTileContent content = BuildTileContent(framework->MapDataBaseArray(), 0, key, style);

        // Only lines have landed on the GPU: both sides draw the layers whose
        // groups are all lines. No one-way arrows at these scales, and no
        // bridge or tunnel in these tiles.
        std::set<uint32_t> lineLayers, otherLayers;
        for (const TVectorObjectGroup& group : content.groups) {
            const uint32_t layer = DrawKeyLayer(group.key);
            (group.kind == VectorObjectGroupKind::Line ? lineLayers : otherLayers).insert(layer);
            EXPECT_EQ(group.repeatedSymbol, nullptr);
            if (group.kind != VectorObjectGroupKind::Line)
                continue;
            for (uint32_t i = group.first; i < group.end; i++) {
                const uint32_t status = (*group.objects)[i]->GetFeatureInfo().Word() & 3;
                EXPECT_TRUE(status != 1 && status != 2) << "a bridge or tunnel";
            }
        }
        auto param = std::make_shared<CMapDrawParam>();
        param->drawLabels = false;
        for (size_t layer = 0; layer < style->layers.size(); layer++)
            if (!lineLayers.contains(uint32_t(layer)) || otherLayers.contains(uint32_t(layer)))
                param->disabledLayers.insert(style->layers[layer]->name);
        std::erase_if(content.groups, [&](const TVectorObjectGroup& group) {
            return param->disabledLayers.contains(style->layers[DrawKeyLayer(group.key)]->name);
        });
        ASSERT_FALSE(content.groups.empty());

        const TRgbaImage reference = TileContentBitmapSquare(map, key, param, size);
        const TRgbaImage actual = TileContentGpuSquare(gl, helper, content, style->backgroundPaint.color);
        const std::string name = "GoteborgRoadsZoom" + std::to_string(zoom);
        ExpectImageNear(actual, reference, name, KRoadChannelTolerance, testCase.share);
        EXPECT_FALSE(ImagesNear(actual, ShiftedRightByOnePixel(reference), KRoadChannelTolerance, testCase.share))
            << "the tolerance lets a picture one pixel off pass";
    }
}

// The standard sheet places one-way arrows with the labels, which the GPU
// tiles leave to the label layer, so its tiles carry no arrows. A variant of
// the compiled sheet draws them as the line's repeated symbol instead, on
// both paths, the rest of the sheet unchanged; the tile is one of zoom 17
// with one-way streets and no bridge or tunnel.
TEST(GpuTileContent, GoteborgOneWayArrowsDrawAsTheBitmapPathDrawsThem) {
    constexpr int32_t size = 512, zoom = 17;
    TGlTestContext gl(GlApi::Es2, size, size);
    ASSERT_TRUE(gl.Ready());
    const COpenGLESVectorTileHelper helper(gl.Context());
    uint32_t code = 0;
    std::unique_ptr<Framework> framework = Framework::New(SampleMapParam(size, size), code);
    ASSERT_TRUE(framework) << code;
    CMap& map = *framework->Map();
    // One tile east and two south of the middle: 44 one-way roads, no bridge.
    TVectorTileContent::TKey key = TileContentKey(*framework, zoom);
    key.x += 1;
    key.y += 2;
    // The map keeps this compile while the view stays, so its drawing uses the variant too.
    TileContentShowSquare(map, key, size);
    map.DropStyle();
    const auto style = std::const_pointer_cast<CMapStyle>(map.Style());
    size_t arrowStyles = 0;
    for (const auto& layer : style->layers)
        for (TConditionalStyle& entry : layer->styles)
            if (entry.style.line.symbol && (entry.style.line.symbolFlags & OneWayArrow)) {
                entry.style.line.symbolFlags &= ~uint32_t(SymbolInLabelPass);
                arrowStyles++;
            }
    ASSERT_GT(arrowStyles, 0u);

    TVectorTileContent content = BuildTileContent(framework->MapDataBaseArray(), 0, key, style);
    size_t arrowRoads = 0;
    std::set<uint32_t> lineLayers, otherLayers;
    for (const TVectorObjectGroup& group : content.groups) {
        const uint32_t layer = DrawKeyLayer(group.key);
        (group.kind == VectorObjectGroupKind::Line ? lineLayers : otherLayers).insert(layer);
        if (group.kind != VectorObjectGroupKind::Line)
            continue;
        arrowRoads += group.repeatedSymbol ? group.end - group.first : 0;
        for (uint32_t i = group.first; i < group.end; i++) {
            const uint32_t status = (*group.objects)[i]->GetFeatureInfo().Word() & 3;
            EXPECT_TRUE(status != 1 && status != 2) << "a bridge or tunnel";
        }
    }
    EXPECT_GT(arrowRoads, 20u);
    // As for the roads: both sides draw the layers whose groups are all lines.
    auto param = std::make_shared<CMapDrawParam>();
    param->drawLabels = false;
    for (size_t layer = 0; layer < style->layers.size(); layer++)
        if (!lineLayers.contains(uint32_t(layer)) || otherLayers.contains(uint32_t(layer)))
            param->disabledLayers.insert(style->layers[layer]->name);
    std::erase_if(content.groups, [&](const TVectorObjectGroup& group) {
        return param->disabledLayers.contains(style->layers[DrawKeyLayer(group.key)]->name);
    });
    const TRgbaImage reference = TileContentBitmapSquare(map, key, param, size);
    ASSERT_EQ(map.CompiledStyle(), style) << "the bitmap path drew another compile";
    const TRgbaImage actual = TileContentGpuSquare(gl, helper, content, style->backgroundPaint.color);
    // The roads' tolerance; the share allows the pixels past it that the
    // dashed footways' ends and the busy junction make (0.0044), and the
    // arrows' own edge pixels. A picture one pixel off has eight times as many.
    constexpr int KArrowChannelTolerance = 32;
    constexpr double KArrowShare = 0.006;
    ExpectImageNear(actual, reference, "GoteborgOneWayArrowsZoom17", KArrowChannelTolerance, KArrowShare);
    EXPECT_FALSE(ImagesNear(actual, ShiftedRightByOnePixel(reference), KArrowChannelTolerance, KArrowShare))
        << "the tolerance lets a picture one pixel off pass";
}
