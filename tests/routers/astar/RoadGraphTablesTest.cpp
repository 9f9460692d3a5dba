// The road graph read from router tables 10 and 12 against the graph built
// from the same file's roads, the stored forms the reader must honour, and
// hostile tables.

#include "datasources/zrm1/Type1MapDataBase.h"
#include "foundation/core/Result.h"
#include "geometry/ops/ClipRegion.h"
#include "mapdata/objects/MapObject.h"
#include "mapdata/routes/RouteProfile.h"
#include "routers/astar/ArcBearings.h"
#include "routers/astar/RoadGraph.h"
#include "routers/astar/RoadGraphTestSupport.h"
#include "support/GoteborgRoadMap.h"
#include "support/SyntheticTown.h"
#include "support/zrm1/Zrm1RoadGraphWriter.h"
#include "support/zrm1/Zrm1TestSupport.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <tuple>
#include <utility>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

using AStar::CArc;
using AStar::CGraph;
using Testing::Bytes;
using Testing::RouteWord;

// The numbers under which the two tables are stored; they also key the extra tables of a file
// specification and the table starts that the writer reports.
constexpr uint16_t KNodesAndArcs = 10;
constexpr uint16_t KRouterData = 12;

// An arc as it runs from its lower-numbered node, where a table stores it.
struct TCanonicalArc {
    uint64_t objectId;
    // The index in the road's contour of the arc's first point. It doesn't change with the
    // direction in which the arc is held.
    uint32_t firstPoint;
    uint32_t pointCount;
    // Node numbers, that is, positions in the graph's node array. They are equal for an arc that
    // returns to its own node.
    uint32_t lower;
    uint32_t higher;
    uint32_t length;
    // Both bearings are those of the run from the lower node to the higher, whichever way the
    // graph holds the arc.
    float startBearing;
    float endBearing;
    std::vector<uint32_t> restrictions;
    // The type itself and not its index, so that two graphs may number their types differently and
    // still compare equal.
    Router::TExtendedRoadType type;

    // Serves both for sorting and for matching arcs of two graphs. The tuple holds references, so
    // it must not outlive the arc.
    auto Key() const { return std::tie(objectId, firstPoint, lower, higher); }
};

// Puts every arc into one direction and one order, so graphs that hold the same arcs turned round
// or in another sequence give equal lists.
std::vector<TCanonicalArc> CanonicalArcs(const CGraph& graph) {
    std::vector<TCanonicalArc> arcs;
    for (const CArc& arc : graph.Arcs) {
        // Nodes lie in one contiguous array, so the distance from its first element is the node's
        // number.
        const auto start = uint32_t(arc.Start - graph.Nodes.data());
        const auto end = uint32_t(arc.End - graph.Nodes.data());
        const bool reversed = start > end;
        // ExtraValue of a road type is the index of the type for the opposite direction, which a
        // reversed arc needs.
        const uint32_t type = reversed ? graph.RoadTypes->at(arc.RoadType).ExtraValue : arc.RoadType;
        // Turning an arc round swaps its bearings and turns each: the new start bearing is the old
        // end bearing turned, and the new end bearing the old start bearing turned.
        arcs.push_back({arc.ObjectId, arc.FirstPoint, arc.PointCount, std::min(start, end), std::max(start, end),
                        arc.Length, reversed ? AStar::TurnedBearing(arc.EndBearing) : arc.StartBearing,
                        reversed ? AStar::TurnedBearing(arc.StartBearing) : arc.EndBearing,
                        Testing::RestrictionsOf(graph, arc), graph.RoadTypes->at(type)});
    }
    std::sort(arcs.begin(), arcs.end(), [](const auto& a, const auto& b) { return a.Key() < b.Key(); });
    return arcs;
}

// Types offer an order, so equality is taken as neither coming before the other.
bool SameType(const Router::TExtendedRoadType& a, const Router::TExtendedRoadType& b) { return !(a < b) && !(b < a); }

// A search prices an arc and aims from its far node through the copies in
// the node's entry, so they must follow what a graph changes after listing
// its arcs: road types derived from the roads, restriction lists that the
// restrictions' processing adds or empties. Gives the count of entries with
// restrictions.
size_t ExpectEntriesCopyTheirArcs(const CGraph& graph) {
    const std::vector<Router::TExtendedRoadType>& types = *graph.RoadTypes;
    size_t restricted = 0;
    for (const RouteProfileType type : {RouteProfileType::Car, RouteProfileType::Cycle}) {
        const CompiledRouteProfile profile = CompileRouteProfile(RouteProfile(type), nullptr, graph.RoadTypes);
        // Starts again for each profile, so the result counts each entry once and not once per
        // profile.
        restricted = 0;
        for (const AStar::CNode& node : graph.Nodes)
            for (const AStar::TAdjacent& entry : graph.ArcsOf(node).Entries()) {
                const CArc& arc = *entry.Arc;
                const AStar::CNode& head = graph.Nodes.at(entry.Head);
                // A forward entry belongs to the arc's start node and leads to its end; otherwise
                // the roles are swapped. An arc between two different nodes thus has an entry at
                // each of them.
                EXPECT_EQ(&head, entry.Forward ? arc.End : arc.Start);
                EXPECT_EQ(&node, entry.Forward ? arc.Start : arc.End);
                EXPECT_EQ(entry.Length, arc.Length);
                // The entry holds the type for travel away from this node, so a backward entry
                // takes the opposite type from ExtraValue.
                EXPECT_EQ(entry.OrientedType, entry.Forward ? arc.RoadType : types.at(arc.RoadType).ExtraValue);
                EXPECT_EQ(entry.Restricted, arc.RestrictionList != 0);
                EXPECT_EQ(entry.HeadLongitude, head.Longitude);
                EXPECT_EQ(entry.HeadLatitude, head.Latitude);
                restricted += entry.Restricted ? 1 : 0;
                for (const RestrictedRoads roads : {RestrictedRoads::Reject, RestrictedRoads::Allow}) {
                    // Both sums start at 5 and not at 0, so a function that overwrote the cost
                    // instead of adding to it would be noticed.
                    uint32_t expected = 5;
                    uint32_t cost = 5;
                    // The arc's cost is worked out from the arc and the node it is left from, the
                    // entry's from its copies alone. They must agree with restricted roads
                    // rejected and with them allowed.
                    graph.AddArcCost(expected, profile, arc, &node, roads);
                    graph.AddEntryCost(cost, profile, entry, roads);
                    EXPECT_EQ(cost, expected);
                }
            }
    }
    return restricted;
}

// Nodes in order with their positions, degrees and signals; arcs with their
// ends, lengths, bearings (turned in single precision where the table
// stores an arc reversed), restriction lists and road types.
void ExpectSameGraph(const CGraph& read, const CGraph& built) {
    // Fatal if it fails, since the loop below indexes both node arrays by the same number.
    ASSERT_EQ(read.Nodes.size(), built.Nodes.size());
    // Checks the entries of each graph against its own arcs, then that both graphs have equally
    // many restricted entries.
    EXPECT_EQ(ExpectEntriesCopyTheirArcs(read), ExpectEntriesCopyTheirArcs(built));
    for (size_t i = 0; i < read.Nodes.size(); ++i) {
        SCOPED_TRACE("node " + std::to_string(i));
        EXPECT_EQ(read.Nodes[i].Position, built.Nodes[i].Position);
        EXPECT_EQ(read.Nodes[i].Longitude, built.Nodes[i].Longitude);
        EXPECT_EQ(read.Nodes[i].Latitude, built.Nodes[i].Latitude);
        EXPECT_EQ(read.Nodes[i].Flags, built.Nodes[i].Flags);
        // Only the number of arcs at a node is compared, not their order. The arcs themselves are
        // compared below in canonical form.
        EXPECT_EQ(read.ArcsOf(read.Nodes[i]).Size(), built.ArcsOf(built.Nodes[i]).Size());
    }
    const std::vector<TCanonicalArc> readArcs = CanonicalArcs(read);
    const std::vector<TCanonicalArc> builtArcs = CanonicalArcs(built);
    ASSERT_EQ(readArcs.size(), builtArcs.size());
    for (size_t i = 0; i < readArcs.size(); ++i) {
        const TCanonicalArc& r = readArcs[i];
        const TCanonicalArc& b = builtArcs[i];
        SCOPED_TRACE("arc of road " + std::to_string(b.objectId) + " from point " + std::to_string(b.firstPoint));
        EXPECT_EQ(r.Key(), b.Key());
        EXPECT_EQ(r.pointCount, b.pointCount);
        EXPECT_EQ(r.length, b.length);
        // Compared to within a few units in the last place, because turning a bearing in single
        // precision can round it.
        EXPECT_FLOAT_EQ(r.startBearing, b.startBearing);
        EXPECT_FLOAT_EQ(r.endBearing, b.endBearing);
        EXPECT_EQ(r.restrictions, b.restrictions);
        EXPECT_TRUE(SameType(r.type, b.type));
    }
    EXPECT_EQ(read.NextRestrictionId, built.NextRestrictionId);
    EXPECT_EQ(read.HasHeights, built.HasHeights);
    // The arcs read must be in ascending order of road, and several arcs of one road may follow
    // each other. Starting at 1 also covers a graph with no arcs.
    for (size_t i = 1; i < read.Arcs.size(); ++i)
        EXPECT_LE(read.Arcs[i - 1].ObjectId, read.Arcs[i].ObjectId);
}

class GoteborgRoadGraph : public ::testing::Test {
protected:
    // The two files are written once for the whole suite, and the tests only read them. The second
    // argument false leaves the road types out of the stored tables.
    static void SetUpTestSuite() {
        s_withTypes = new Testing::Zrm1File(Testing::WriteZrm1WithRoadGraph(Testing::GoteborgRoadMapSpec()));
        s_withoutTypes = new Testing::Zrm1File(Testing::WriteZrm1WithRoadGraph(Testing::GoteborgRoadMapSpec(), false));
    }
    static void TearDownTestSuite() {
        delete s_withTypes;
        delete s_withoutTypes;
    }
    // Plain pointers, made and deleted by the suite's set-up and tear-down, so they are valid only
    // while its tests run.
    static Testing::Zrm1File* s_withTypes;
    static Testing::Zrm1File* s_withoutTypes;
};

Testing::Zrm1File* GoteborgRoadGraph::s_withTypes = nullptr;
Testing::Zrm1File* GoteborgRoadGraph::s_withoutTypes = nullptr;

TEST_F(GoteborgRoadGraph, TheStoredGraphIsTheGraphOfTheRoads) {
    const auto built = Testing::GraphOfZrm1(s_withTypes->bytes, AStar::StoredGraph::Ignore);
    // Guards the comparison below, which two empty graphs would also pass.
    EXPECT_GT(built->Nodes.size(), 1000u);
    EXPECT_GT(built->Arcs.size(), 1000u);
    const auto read = Testing::GraphOfZrm1(s_withTypes->bytes, AStar::StoredGraph::Use);
    // A graph read from the tables leaves Area empty, while one built from roads fills it. This
    // shows that the tables were really used.
    EXPECT_EQ(read->Area, Rect());
    ExpectSameGraph(*read, *built);
}

// The reader has to derive the types from the roads, and they must come out the same as those of
// the graph built from them.
TEST_F(GoteborgRoadGraph, WithoutStoredRoadTypesTheRoadsGiveThem) {
    const auto built = Testing::GraphOfZrm1(s_withoutTypes->bytes, AStar::StoredGraph::Ignore);
    const auto read = Testing::GraphOfZrm1(s_withoutTypes->bytes, AStar::StoredGraph::Use);
    ExpectSameGraph(*read, *built);
}

TEST_F(GoteborgRoadGraph, TheTurnExpandedRouterAlwaysBuildsFromRoads) {
    auto mapData = std::make_shared<CMapDataBaseArray>();
    mapData->push_back(Testing::OpenZrm1(s_withTypes->bytes));
    CGraph graph;
    // Asks for the stored graph, but for turn-expanded use. The filled Area shows that the roads
    // were used in spite of the request.
    AStar::BuildRoadGraph(graph, mapData, AStar::StoredGraph::Use, AStar::GraphUse::TurnExpanded, std::nullopt,
                          nullptr);
    EXPECT_NE(graph.Area, Rect());
}

// Tables written by hand: a small map's file with the given router tables.
Bytes FileWithTables(const Bytes& nodesAndArcs, const std::optional<Bytes>& routerData, uint8_t pointFormat = 8) {
    Testing::Zrm1Spec spec = Testing::SmallZrm1Spec();
    // The format governs how the reader scales the node coordinates: 2 is whole units, to be
    // multiplied by 32, and with 8 they are taken as they stand.
    spec.pointFormat = pointFormat;
    spec.extraTables.emplace_back(KNodesAndArcs, nodesAndArcs);
    if (routerData)
        spec.extraTables.emplace_back(KRouterData, *routerData);
    return Testing::WriteZrm1(spec).bytes;
}

// Collects the bytes of a table field by field. Each writer returns the object itself, so a table
// can be written as one chain in the order the reader takes it.
class TTableBytes {
public:
    // Writes seven bits at a time, lowest first, with the high bit set on every byte but the last.
    // So 300 becomes AC 02, and 0 takes one byte.
    TTableBytes& Var(uint64_t value) {
        while (value >= 0x80) {
            bytes.push_back(uint8_t(value | 0x80));
            value >>= 7;
        }
        bytes.push_back(uint8_t(value));
        return *this;
    }
    // Folds the sign into the lowest bit so that small negative values stay short: 0, -1, 1, -2
    // become 0, 1, 2, 3. The right shift by 63 gives all ones for a negative value, which inverts
    // the bits.
    TTableBytes& Zigzag(int64_t value) { return Var(uint64_t(value) << 1 ^ uint64_t(value >> 63)); }
    // Unlike the variable-length integers, a float takes four fixed bytes, highest first.
    TTableBytes& Float(float value) {
        Testing::AppendBigEndian(bytes, std::bit_cast<uint32_t>(value), 4);
        return *this;
    }
    // An arc entry: end node, length, type, object id, first point, point
    // count, bearings and no restriction list.
    TTableBytes& Arc(uint32_t end, uint32_t length) {
        // Only the end node and length vary. The rest is fixed, with object id 77, so a test can
        // recognise the arc that it wrote.
        return Var(end)
            .Var(length)
            .Var(RouteWord(FeatureType::ResidentialRoad))
            .Var(77)
            .Var(0)
            .Var(2)
            .Float(0.5f)
            .Float(-0.5f)
            .Var(0);
    }
    // Table 12 with one default road type that every arc takes.
    static Bytes RouterData(uint32_t arcs) {
        TTableBytes data;
        // In order after the first value: the number of arcs to reserve, no signals, the marker 1
        // that must precede the road types, a count of one type, and then that type's own fields.
        data.Var(0).Var(arcs).Var(0).Var(1).Var(1).Var(RouteWord(FeatureType::ResidentialRoad)).Var(0);
        for (int i = 0; i < 7; ++i)
            data.Float(0);
        data.bytes.push_back(0);
        // One type index for each arc, all naming the single type 0. With one arc this is the last
        // byte of the table, which a case below overwrites.
        for (uint32_t i = 0; i < arcs; ++i)
            data.Var(0);
        return data.bytes;
    }

    Bytes bytes;
};

// Six nodes on a line, 32 map units apart, no restriction lists.
TTableBytes SixNodes() {
    TTableBytes table;
    table.Var(6);
    // Coordinates are signed and absolute, not steps from the node before: node 2 is stored as
    // (64, -64).
    for (int32_t i = 0; i < 6; ++i)
        table.Zigzag(i * 32).Zigzag(-i * 32);
    // The count of restriction lists. After it the reader expects, for each node, an arc count and
    // that many arc entries, which the caller adds.
    table.Var(0);
    return table;
}

// The arc between nodes 3 and 5 is stored under both, with length 100 under 3 and 555 under 5. The
// different lengths show which entry was used: the one under node 3, the lower. The other makes no
// second arc.
TEST(RoadGraphTables, AnArcIsMadeFromItsEntryUnderItsLowerNode) {
    TTableBytes table = SixNodes();
    for (uint32_t node = 0; node < 6; ++node) {
        if (node == 3)
            table.Var(1).Arc(5, 100);
        else if (node == 5)
            table.Var(1).Arc(3, 555);
        else
            table.Var(0);
    }
    // One type index is enough, as the two entries describe one arc.
    const auto graph =
        Testing::GraphOfZrm1(FileWithTables(table.bytes, TTableBytes::RouterData(1)), AStar::StoredGraph::Use);
    ASSERT_EQ(graph->Arcs.size(), 1u);
    const CArc& arc = graph->Arcs[0];
    EXPECT_EQ(arc.Start, &graph->Nodes[3]);
    EXPECT_EQ(arc.End, &graph->Nodes[5]);
    EXPECT_EQ(arc.Length, 100u);
    EXPECT_EQ(arc.ObjectId, 77u);
    // Though made from one entry, the arc is listed at both of its nodes.
    EXPECT_EQ(graph->ArcsOf(graph->Nodes[3]).Size(), 1u);
    EXPECT_EQ(graph->ArcsOf(graph->Nodes[5]).Size(), 1u);
}

TEST(RoadGraphTables, WholeUnitPointsAreMultipliedBy32) {
    TTableBytes table;
    // Two nodes at (1, -2) and (1000, 0), no restriction lists, and no arcs under either node.
    table.Var(2).Zigzag(1).Zigzag(-2).Zigzag(1000).Zigzag(0).Var(0).Var(0).Var(0);
    const auto graph =
        Testing::GraphOfZrm1(FileWithTables(table.bytes, TTableBytes::RouterData(0), 2), AStar::StoredGraph::Use);
    ASSERT_EQ(graph->Nodes.size(), 2u);
    EXPECT_EQ(graph->Nodes[0].Position, Point(32, -64));
    EXPECT_EQ(graph->Nodes[1].Position, Point(32000, 0));
    // The same table in a file of the other point format: nothing is multiplied, so the first node
    // stays at (1, -2).
    const auto plain =
        Testing::GraphOfZrm1(FileWithTables(table.bytes, TTableBytes::RouterData(0)), AStar::StoredGraph::Use);
    EXPECT_EQ(plain->Nodes[0].Position, Point(1, -2));
}

// Each row one checked value of a hand-written table; every one is Result::Corrupt.
TEST(RoadGraphTables, ValuesOutOfRangeAreCorrupt) {
    // Writes just the count and the positions. Each row adds the rest: the number of restriction
    // lists, then the arcs of node 0 and of node 1.
    auto twoNodes = [](int64_t x) {
        TTableBytes table;
        table.Var(2).Zigzag(x).Zigzag(0).Zigzag(0).Zigzag(0);
        return table;
    };
    struct TCase {
        const char* name;
        Bytes nodesAndArcs;
        Bytes routerData;
        uint8_t pointFormat;
    };
    // Each row sits at or past a limit. In the first, 2^26 * 32 = 2^31, one more than a signed
    // 32-bit coordinate can hold. In the second, end node 2 is named where only 0 and 1 exist.
    // Counts such as 1000000 nodes must be refused because the table has too few bytes for them.
    const std::vector<TCase> cases = {
        {"a whole-unit coordinate overflowing when multiplied by 32",
         twoNodes(int64_t(1) << 26).Var(0).Var(0).Var(0).bytes, TTableBytes::RouterData(0), 2},
        {"an end node at the node count", twoNodes(0).Var(0).Var(1).Arc(2, 10).Var(0).bytes, TTableBytes::RouterData(1),
         8},
        {"a restriction list beyond the lists",
         [&] {
             // The arc is complete except that it names list 1 while the table declares no lists.
             // 0 would mean that it has none.
             TTableBytes t = twoNodes(0);
             t.Var(0).Var(1).Var(1).Var(10).Var(0).Var(1).Var(0).Var(2).Float(0).Float(0).Var(1).Var(0);
             return t.bytes;
         }(),
         TTableBytes::RouterData(1), 8},
        {"a node count beyond the table", TTableBytes().Var(1000000).Zigzag(0).Zigzag(0).bytes,
         TTableBytes::RouterData(0), 8},
        {"an arc count beyond the table", twoNodes(0).Var(0).Var(100000).bytes, TTableBytes::RouterData(0), 8},
        {"a signal at the node count", twoNodes(0).Var(0).Var(0).Var(0).bytes,
         TTableBytes().Var(0).Var(0).Var(2).Var(1).Var(0).bytes, 8},
        {"a signal delta reaching 2^32 when added",
         [&] {
             // The signals are 5 and then a step of 2^32 - 1. In 32 bits that sum wraps to a small
             // number, which would pass as one of 600 nodes, so only a check of the overflow
             // itself can refuse it.
             TTableBytes t;
             t.Var(600);
             for (int i = 0; i < 600; ++i)
                 t.Zigzag(i).Zigzag(0);
             t.Var(0);
             for (int i = 0; i < 600; ++i)
                 t.Var(0);
             return t.bytes;
         }(),
         TTableBytes().Var(0).Var(0).Var(2).Var(5).Var(0xFFFFFFFF).bytes, 8},
        {"a zero marker before the road types", twoNodes(0).Var(0).Var(0).Var(0).bytes,
         TTableBytes().Var(0).Var(0).Var(0).Var(0).Var(0).bytes, 8},
        {"a road-type count beyond the table", twoNodes(0).Var(0).Var(0).Var(0).bytes,
         TTableBytes().Var(0).Var(0).Var(0).Var(1).Var(1000).bytes, 8},
        {"a road-type index at the type count", twoNodes(0).Var(0).Var(1).Arc(1, 10).Var(0).bytes,
         [] {
             Bytes data = TTableBytes::RouterData(1);
             // The last byte is the type index of the only arc. With one type in the table, 0 is
             // the only valid index.
             data.back() = 1;
             return data;
         }(),
         8},
        {"an arc count to reserve beyond the table", twoNodes(0).Var(0).Var(0).Var(0).bytes,
         TTableBytes().Var(0).Var(100000).Var(0).bytes, 8},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole file is read each time, so the result is the one a caller opening such a map
        // would get.
        EXPECT_EQ(ResultOf([&] {
                      Testing::GraphOfZrm1(FileWithTables(c.nodesAndArcs, c.routerData, c.pointFormat),
                                           AStar::StoredGraph::Use);
                  }),
                  Result::Corrupt);
    }
}

// A geometry's point range must lie inside its road's contour.
TEST(RoadGraphTables, AnArcBeyondItsRoadsPointsIsCorrupt) {
    Testing::TRoadNetwork network;
    network.Road({{0, 0}, {1600, 0}, {3200, 0}}, RouteWord(FeatureType::ResidentialRoad));
    const auto graph = network.Build();
    // A copy, because the graph is const. It still refers to the same road of three points.
    CArc arc = graph->Arcs.at(0);
    EXPECT_EQ(arc.Geometry().PointCount(), 3u);
    // Points 1 to 3 are asked for, but the last point is 2: the count is unchanged, and the range
    // only starts too late.
    arc.FirstPoint = 1;
    EXPECT_EQ(ResultOf([&] { arc.Geometry(); }), Result::Corrupt);
    // Put back so that the count alone is wrong in the second check: 0 + 4 is more than the three
    // points.
    arc.FirstPoint = 0;
    arc.PointCount = 4;
    EXPECT_EQ(ResultOf([&] { arc.Geometry(); }), Result::Corrupt);
}

// A map file of road and minor-amenity objects, over the small map's
// projection (spherical Mercator) and extent, its road layer marked as
// holding roads.
Testing::Zrm1Spec SpecOfObjects(const std::vector<Testing::Zrm1ObjectSpec>& roads,
                                const std::vector<Testing::Zrm1ObjectSpec>& minors) {
    Testing::Zrm1Spec spec = Testing::SmallZrm1Spec();
    spec.extent = {-100000, -100000, 100000, 100000};
    // Encodes each object and gives it to the tree with its box. Both layers use the same extent
    // and tree settings.
    auto tree = [&](const std::vector<Testing::Zrm1ObjectSpec>& objects) {
        std::vector<Testing::Zrm1TreeObject> entries;
        for (const Testing::Zrm1ObjectSpec& object : objects)
            entries.push_back({Testing::Zrm1ReadBox(object), Testing::EncodeZrm1Object(object)});
        return Testing::BuildZrm1Tree(entries, spec.extent, {true, 12, 1});
    };
    spec.layers = std::vector<Testing::Zrm1LayerSpec>{
        {"road", std::nullopt, {}, tree(roads)},
        {"amenity/minor", std::nullopt, {}, tree(minors)},
    };
    Testing::Zrm1LevelTableSpec levels;
    levels.first = {{0, 2}, {0, 0}};
    spec.levels = levels;
    spec.palettes.reset();
    spec.strings.reset();
    return spec;
}

// The synthetic town's objects as records of a map file.
Testing::Zrm1Spec TownSpec() {
    const std::shared_ptr<CMemoryMapDataBase> town = Testing::Town::MakeSyntheticTown();
    std::vector<Testing::Zrm1ObjectSpec> roads;
    std::vector<Testing::Zrm1ObjectSpec> minors;
    town->LoadObjectsInAllLayers(
        ClipRegion(town->Extent()),
        [&](MapObjectPointer object) {
            std::vector<Testing::Zrm1Point> points;
            // Only the first contour is carried over, so an object is taken to have one.
            const ContourView contour = object->Contour(0);
            for (size_t i = 0; i < contour.PointCount(); ++i)
                points.push_back({contour.At(i).x, contour.At(i).y});
            // Lines become shapes in the road layer. Anything else is reduced to its first point
            // and goes to the minor amenities, where the signals are.
            const bool line = object->ObjectType() == MapObjectType::Line;
            Testing::Zrm1ObjectSpec spec = line ? Testing::Zrm1ObjectSpec::Shape(1, points)
                                                : Testing::Zrm1ObjectSpec::Point(points[0].x, points[0].y);
            // The whole feature word is kept, so route bits such as one-way reach the file along
            // with the type.
            spec.featureInfo = object->GetFeatureInfo().Word();
            spec.attributes = String(object->StringAttributes()).ToUtf8();
            (line ? roads : minors).push_back(spec);
            return true;
        },
        nullptr);
    return SpecOfObjects(roads, minors);
}

// A small network in a map file: a crossroads with a signal and a
// restriction, a one-way motorway and its link, a closed loop.
Testing::Zrm1Spec SmallNetworkSpec() {
    using Testing::Zrm1ObjectSpec;
    auto road = [](std::vector<Testing::Zrm1Point> points, uint32_t word, std::string attributes = "") {
        Zrm1ObjectSpec object = Zrm1ObjectSpec::Shape(1, std::move(points));
        object.featureInfo = word;
        object.attributes = attributes;
        return object;
    };
    const uint32_t residential = RouteWord(FeatureType::ResidentialRoad);
    const uint32_t motorway = RouteWord(FeatureType::Motorway, FeatureInfo::KOneWay);
    const uint32_t link = RouteWord(FeatureType::MotorwayLink, FeatureInfo::KOneWay);
    // "_R" holding (5 << 3 | 4): units 1 and 'Y'.
    const std::string positive = std::string("a") + '\0' + "_R=\x01Y";
    // The first two roads share their middle point (3200, 0), the crossroads. The motorway ends at
    // (0, 0), where its link and the first road begin. The last road leaves (6400, 0) and comes
    // back to it, which gives an arc with the same node at both ends.
    std::vector<Zrm1ObjectSpec> roads = {
        road({{0, 0}, {3200, 0}, {6400, 0}}, residential, positive),
        road({{3200, -3200}, {3200, 0}, {3200, 3200}}, residential),
        road({{-32000, 0}, {0, 0}}, motorway),
        road({{0, 0}, {-32000, 16000}}, link),
        road({{6400, 0}, {9600, 0}, {9600, 3200}, {6400, 0}}, residential),
    };
    // Placed exactly on the crossroads, as the signal must end up as a flag on that node.
    Zrm1ObjectSpec signal = Zrm1ObjectSpec::Point(3200, 0);
    signal.featureInfo = FeatureInfo(FeatureType::FromLetters("trf")).Word();
    return SpecOfObjects(roads, {signal});
}

TEST(RoadGraphTables, TheSmallNetworkRoundTrips) {
    const Testing::Zrm1File file = Testing::WriteZrm1WithRoadGraph(SmallNetworkSpec());
    const auto built = Testing::GraphOfZrm1(file.bytes, AStar::StoredGraph::Ignore);
    // There are five roads, so more than five arcs means that the crossroads did cut roads apart.
    ASSERT_GT(built->Arcs.size(), 5u);
    // With this and the next check, the comparison below is known to cover restriction lists and
    // signals and not just plain arcs.
    EXPECT_FALSE(built->RestrictionLists.empty());
    EXPECT_TRUE(std::any_of(built->Nodes.begin(), built->Nodes.end(),
                            [](const AStar::CNode& node) { return node.Flags & AStar::CNode::KTrafficSignals; }));
    const auto read = Testing::GraphOfZrm1(file.bytes, AStar::StoredGraph::Use);
    ExpectSameGraph(*read, *built);
}

// Does the same as for the small network with a map of many feature types, and also reads a file
// without stored road types, whose graph must still equal the one built from roads.
TEST(RoadGraphTables, TheTownRoundTrips) {
    const Testing::Zrm1File file = Testing::WriteZrm1WithRoadGraph(TownSpec());
    const auto built = Testing::GraphOfZrm1(file.bytes, AStar::StoredGraph::Ignore);
    // Keeps the round trip from passing on a nearly empty graph.
    ASSERT_GT(built->Arcs.size(), 20u);
    // The signal at the crossroads, and sharp turns at the motorway exit.
    EXPECT_TRUE(std::any_of(built->Nodes.begin(), built->Nodes.end(),
                            [](const AStar::CNode& node) { return node.Flags & AStar::CNode::KTrafficSignals; }));
    EXPECT_FALSE(built->RestrictionLists.empty());
    const auto read = Testing::GraphOfZrm1(file.bytes, AStar::StoredGraph::Use);
    ExpectSameGraph(*read, *built);
    const auto derived =
        Testing::GraphOfZrm1(Testing::WriteZrm1WithRoadGraph(TownSpec(), false).bytes, AStar::StoredGraph::Use);
    ExpectSameGraph(*derived, *built);
}

// Reading a table cut anywhere, or with any one byte set to 0xFF, gives a
// graph or a Result, never a crash or a hang: over the town's tables.
TEST(RoadGraphTables, HostileTablesGiveAResult) {
    Testing::Zrm1Spec spec = TownSpec();
    const Testing::Zrm1File file = Testing::WriteZrm1WithRoadGraph(spec);
    // Table 10 is taken to run up to the start of table 12, and table 12 to the end of the file.
    // This relies on the writer putting the two next to each other and last.
    const Bytes nodesAndArcs(file.bytes.begin() + std::ptrdiff_t(file.tableStarts.at(KNodesAndArcs)),
                             file.bytes.begin() + std::ptrdiff_t(file.tableStarts.at(KRouterData)));
    const Bytes routerData(file.bytes.begin() + std::ptrdiff_t(file.tableStarts.at(KRouterData)), file.bytes.end());
    auto readResult = [](const Bytes& bytes) {
        return ResultOf([&] { Testing::GraphOfZrm1(bytes, AStar::StoredGraph::Use); });
    };
    // Success is allowed, because a changed byte may leave a readable table, for instance within a
    // bearing. Any result outside these four fails the test.
    auto sound = [](uint32_t result) {
        return result == Result::Success || result == Result::Corrupt || result == Result::EndOfData ||
               result == Result::NotFound;
    };
    // Every length from an empty table up to one byte short of the full one.
    for (size_t cut = 0; cut < nodesAndArcs.size(); ++cut) {
        SCOPED_TRACE("table 10 cut at " + std::to_string(cut));
        // The file is written anew around the shortened table, so the cut falls within the table
        // and the other one stays whole.
        Testing::Zrm1Spec cutSpec = spec;
        cutSpec.extraTables = {{KNodesAndArcs, Bytes(nodesAndArcs.begin(), nodesAndArcs.begin() + std::ptrdiff_t(cut))},
                               {KRouterData, routerData}};
        const uint32_t result = readResult(Testing::WriteZrm1(cutSpec).bytes);
        EXPECT_TRUE(sound(result)) << result;
    }
    // The same for table 12, now with table 10 complete.
    for (size_t cut = 0; cut < routerData.size(); ++cut) {
        SCOPED_TRACE("table 12 cut at " + std::to_string(cut));
        Testing::Zrm1Spec cutSpec = spec;
        cutSpec.extraTables = {{KNodesAndArcs, nodesAndArcs},
                               {KRouterData, Bytes(routerData.begin(), routerData.begin() + std::ptrdiff_t(cut))}};
        const uint32_t result = readResult(Testing::WriteZrm1(cutSpec).bytes);
        EXPECT_TRUE(sound(result)) << result;
    }
    // Goes on to the end of the file and so covers both tables.
    for (size_t at = file.tableStarts.at(KNodesAndArcs); at < file.bytes.size(); ++at) {
        SCOPED_TRACE("0xFF at " + std::to_string(at));
        // Starts from the intact file each time, so exactly one byte is set in each trial.
        Bytes bytes = file.bytes;
        bytes[at] = 0xFF;
        const uint32_t result = readResult(bytes);
        EXPECT_TRUE(sound(result)) << result;
    }
}

} // namespace
} // namespace ZandrivelCore
