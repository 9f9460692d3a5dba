// Terrain heights in the road graph: peak and dip nodes, arc gradients, and
// the stored tables of a graph with gradients.

#include "datasources/zrm1/Type1MapDataBase.h"
#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "mapdata/objects/FeatureInfo.h"
#include "routers/astar/RoadGraph.h"
#include "routers/astar/RoadGraphTestSupport.h"
#include "support/zrm1/Zrm1RoadGraphWriter.h"
#include "support/zrm1/Zrm1TerrainMap.h"
#include "support/zrm1/Zrm1TestSupport.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

using AStar::CArc;
using AStar::CGraph;
using Testing::Bytes;
using Testing::RouteWord;

constexpr uint32_t KGradientBits = 7u << 23;

uint32_t WithGradient(uint32_t word, Gradient gradient) { return (word & ~KGradientBits) | uint32_t(gradient) << 23; }

TEST(RoadGraphHeights, SetGradientClassesRoutesOnly) {
    const uint32_t road = RouteWord(FeatureType::ResidentialRoad);
    const uint32_t building = FeatureInfo(FeatureType::FromLetters("bui")).Word() | 5u << 23;
    const struct {
        const char* name;
        uint32_t word;
        int32_t start;
        int32_t end;
        uint32_t expected;
    } cases[] = {
        {"a steep climb", road, 0, 100, WithGradient(road, Gradient::Up3)},
        {"a gentle descent", road, 100, 80, WithGradient(road, Gradient::Down1)},
        {"level", road, 40, 40, road},
        {"a class already set is replaced", WithGradient(road, Gradient::Down3), 0, 30,
         WithGradient(road, Gradient::Up1)},
        {"an unknown start height is 0", WithGradient(road, Gradient::Up3), -32768, 30, road},
        {"an unknown end height is 0", WithGradient(road, Gradient::Down2), 30, -32768, road},
        {"a word that is no route stays", building, 0, 100, building},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CArc arc;
        arc.Length = 1000;
        arc.RoadType = c.word;
        arc.SetGradient(c.start, c.end);
        EXPECT_EQ(arc.RoadType, c.expected);
    }
}

// A map file in spherical Mercator (32 map units a metre at the equator)
// with roads and one terrain tile 4 km square about the origin, 8 x 8 cells
// of 500 m. Heights change along x only, node column c at x = -64000 +
// 16000 c: 0, 5, 20, 50, 30, 30, 10, 25 metres.
constexpr int16_t KColumnHeights[8] = {0, 5, 20, 50, 30, 30, 10, 25};

int32_t ColumnX(int32_t column) { return -64000 + 16000 * column; }

Testing::Zrm1Spec HillSpec(uint32_t flags) {
    Testing::Zrm1Spec spec = Testing::SmallZrm1Spec();
    spec.flags = flags;
    spec.extent = {-100000, -100000, 100000, 100000};
    auto road = [](std::vector<Testing::Zrm1Point> points, uint32_t word) {
        Testing::Zrm1ObjectSpec object = Testing::Zrm1ObjectSpec::Shape(1, std::move(points));
        object.featureInfo = word;
        return object;
    };
    const uint32_t residential = RouteWord(FeatureType::ResidentialRoad);
    std::vector<Testing::Zrm1Point> over;
    for (int32_t c = 1; c <= 7; ++c)
        over.push_back({ColumnX(c), 0});
    // The second road comes from beyond the tile, where there is no height;
    // its word claims a steep descent that no height supports.
    const std::vector<Testing::Zrm1ObjectSpec> roads = {
        road(over, residential),
        road({{-96000, 32000}, {-80000, 32000}, {ColumnX(1), 32000}}, WithGradient(residential, Gradient::Down3)),
    };
    std::vector<Testing::Zrm1TreeObject> entries;
    for (const Testing::Zrm1ObjectSpec& object : roads)
        entries.push_back({Testing::Zrm1ReadBox(object), Testing::EncodeZrm1Object(object)});
    std::vector<int16_t> heights;
    for (int32_t r = 0; r < 8; ++r)
        heights.insert(heights.end(), std::begin(KColumnHeights), std::end(KColumnHeights));
    Testing::Zrm1ObjectSpec tile;
    tile.type = 3;
    tile.box = Testing::Zrm1Box{-64000, -64000, 64000, 64000};
    tile.arrayBlock = Testing::EncodeZrm1Array(Testing::Zrm1HeightGrid(8, 8, heights));
    const std::vector<Testing::Zrm1TreeObject> terrain = {{*tile.box, Testing::EncodeZrm1Object(tile)}};
    spec.layers = std::vector<Testing::Zrm1LayerSpec>{
        {"road", std::nullopt, {}, Testing::BuildZrm1Tree(entries, spec.extent, {true, 12, 1})},
        {Testing::KZrm1TerrainLayer, std::nullopt, {}, Testing::BuildZrm1Tree(terrain, spec.extent, {true, 12, 1})},
    };
    Testing::Zrm1LevelTableSpec levels;
    levels.first = {{0, 2}, {0, 0}};
    spec.levels = levels;
    spec.palettes.reset();
    spec.strings.reset();
    return spec;
}

std::unique_ptr<CGraph> GraphOf(const Bytes& file, AStar::StoredGraph stored) {
    auto mapData = std::make_shared<CMapDataBaseArray>();
    mapData->push_back(Testing::OpenZrm1(file));
    auto graph = std::make_unique<CGraph>();
    AStar::BuildRoadGraph(*graph, mapData, stored, AStar::GraphUse::AStar, std::nullopt, nullptr);
    return graph;
}

// The feature-info word of the arc's road type, for travel from its start.
uint32_t WordOf(const CGraph& graph, const CArc& arc) { return graph.RoadTypes->at(arc.RoadType).FeatureInfo; }

const CArc* ArcBetween(const CGraph& graph, const Point& a, const Point& b) {
    for (const CArc& arc : graph.Arcs)
        if ((arc.Start->Position == a && arc.End->Position == b) ||
            (arc.Start->Position == b && arc.End->Position == a))
            return &arc;
    return nullptr;
}

TEST(RoadGraphHeights, PeaksAndDipsBecomeNodesAndArcsGetGradients) {
    const auto graph = GraphOf(Testing::WriteZrm1(HillSpec(0)).bytes, AStar::StoredGraph::Ignore);
    EXPECT_TRUE(graph->HasHeights);
    const struct {
        const char* name;
        int32_t column;
        bool node;
    } points[] = {
        {"the road's start", 1, true},
        {"on the way up", 2, false},
        {"the peak, above both neighbours", 3, true},
        {"below the peak, level with the next", 4, false},
        {"level with the one before", 5, false},
        {"the dip, below both neighbours", 6, true},
        {"the road's end", 7, true},
    };
    for (const auto& p : points) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(Testing::NodeAt(*graph, Point(ColumnX(p.column), 0)) != nullptr, p.node);
    }
    const uint32_t residential = RouteWord(FeatureType::ResidentialRoad);
    const struct {
        const char* name;
        int32_t from;
        int32_t to;
        Gradient gradient;
    } arcs[] = {
        {"5 m to 50 m over 1 km", 1, 3, Gradient::Up2},
        {"50 m to 10 m over 1.5 km", 3, 6, Gradient::Down1},
        {"10 m to 25 m over 500 m", 6, 7, Gradient::Up1},
    };
    for (const auto& a : arcs) {
        SCOPED_TRACE(a.name);
        const CArc* arc = ArcBetween(*graph, Point(ColumnX(a.from), 0), Point(ColumnX(a.to), 0));
        ASSERT_NE(arc, nullptr);
        EXPECT_EQ(arc->Start->Position, Point(ColumnX(a.from), 0));
        EXPECT_EQ(WordOf(*graph, *arc), WithGradient(residential, a.gradient));
    }
    // The road from beyond the tile: one end height unknown, so no gradient,
    // whatever its word said.
    const CArc* outside = ArcBetween(*graph, Point(-96000, 32000), Point(ColumnX(1), 32000));
    ASSERT_NE(outside, nullptr);
    EXPECT_EQ(WordOf(*graph, *outside), residential);
    EXPECT_EQ(graph->Arcs.size(), 4u);
}

TEST(RoadGraphHeights, WithoutTerrainNoPointIsAPeak) {
    Testing::Zrm1Spec spec = HillSpec(0);
    spec.layers->pop_back();
    spec.levels->first.pop_back();
    const auto graph = GraphOf(Testing::WriteZrm1(spec).bytes, AStar::StoredGraph::Ignore);
    EXPECT_FALSE(graph->HasHeights);
    EXPECT_EQ(Testing::NodeAt(*graph, Point(ColumnX(3), 0)), nullptr);
    EXPECT_EQ(graph->Arcs.size(), 2u);
}

// Tables 10 and 12 written from the graph, with the header's flag that the
// route data has gradients, give the graph back, gradients included.
TEST(RoadGraphHeights, TheStoredTablesKeepTheGradients) {
    const Testing::Zrm1File file = Testing::WriteZrm1WithRoadGraph(HillSpec(2));
    const auto built = GraphOf(file.bytes, AStar::StoredGraph::Ignore);
    const auto read = GraphOf(file.bytes, AStar::StoredGraph::Use);
    EXPECT_TRUE(built->HasHeights);
    EXPECT_TRUE(read->HasHeights);
    ASSERT_EQ(read->Nodes.size(), built->Nodes.size());
    for (size_t i = 0; i < read->Nodes.size(); ++i)
        EXPECT_EQ(read->Nodes[i].Position, built->Nodes[i].Position);
    using TKey = std::tuple<uint64_t, uint32_t, uint32_t>;
    auto words = [](const CGraph& graph) {
        std::map<TKey, uint32_t> result;
        for (const CArc& arc : graph.Arcs) {
            // A table stores an arc from its lower-numbered node; travel the
            // other way has the reversed type, whose gradient is turned.
            const bool reversed = arc.Start > arc.End;
            const uint32_t type = reversed ? graph.RoadTypes->at(arc.RoadType).ExtraValue : arc.RoadType;
            result[{arc.ObjectId, arc.FirstPoint, arc.PointCount}] = graph.RoadTypes->at(type).FeatureInfo;
        }
        return result;
    };
    const auto readWords = words(*read);
    EXPECT_EQ(readWords, words(*built));
    EXPECT_TRUE(std::any_of(readWords.begin(), readWords.end(),
                            [](const auto& entry) { return (entry.second & KGradientBits) != 0; }));

    // Without the flag the same tables say nothing of heights.
    const auto unflagged = GraphOf(Testing::WriteZrm1WithRoadGraph(HillSpec(0)).bytes, AStar::StoredGraph::Use);
    EXPECT_FALSE(unflagged->HasHeights);
}

// The sample map's roads with the terrain map beside it.
TEST(RoadGraphHeights, TheGoteborgGraphGetsPeaksAndDips) {
    auto open = [](const char* path) -> std::shared_ptr<CMapDataBase> {
        return std::make_shared<CType1MapDataBase>(
            InputStream::Open(InputStreamKind::MemoryMapped, nullptr, String(path), nullptr));
    };
    auto plain = std::make_shared<CMapDataBaseArray>(CMapDataBaseArray{open(ZC_SAMPLE_MAP)});
    auto withTerrain =
        std::make_shared<CMapDataBaseArray>(CMapDataBaseArray{open(ZC_SAMPLE_MAP), open(ZC_TERRAIN_MAP)});
    CGraph flat;
    AStar::BuildRoadGraph(flat, plain, AStar::StoredGraph::Ignore, AStar::GraphUse::AStar, std::nullopt, nullptr);
    CGraph hilly;
    AStar::BuildRoadGraph(hilly, withTerrain, AStar::StoredGraph::Ignore, AStar::GraphUse::AStar, std::nullopt,
                          nullptr);
    EXPECT_FALSE(flat.HasHeights);
    EXPECT_TRUE(hilly.HasHeights);
    // Every node of the flat graph is one of the hilly graph; the rest are
    // peaks and dips inside roads.
    EXPECT_GT(hilly.Nodes.size(), flat.Nodes.size() + 100);
    for (size_t i = 0; i < flat.Nodes.size(); i += 97)
        EXPECT_NE(Testing::NodeAt(hilly, flat.Nodes[i].Position), nullptr);
    size_t graded = 0;
    for (const CArc& arc : hilly.Arcs)
        graded += (hilly.RoadTypes->at(arc.RoadType).FeatureInfo & KGradientBits) != 0;
    EXPECT_GT(graded, hilly.Arcs.size() / 10);
}

} // namespace
} // namespace ZandrivelCore
