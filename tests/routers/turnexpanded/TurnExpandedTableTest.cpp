// Map table 13: the graph written by the test writer and read back, and
// tables that do not hold together.

#include "foundation/core/Result.h"
#include "mapdata/routes/Route.h"
#include "mapdata/routes/RoutePoint.h"
#include "routers/manager/RouteManager.h"
#include "routers/manager/RouterFactory.h"
#include "routers/turnexpanded/TurnExpandedRouter.h"
#include "support/RoutingMapSupport.h"
#include "support/SyntheticTown.h"
#include "support/zrm1/Zrm1RoadGraphWriter.h"
#include "support/zrm1/Zrm1TestSupport.h"
#include "support/zrm1/Zrm1TownMap.h"
#include "support/zrm1/Zrm1TurnExpandedWriter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

using TurnExpanded::CRoadNode;
using TurnExpanded::CTurnExpandedRouter;
using TurnExpanded::StoredTable;
using TurnExpanded::TTurnArc;

// Tables reach the writer as pairs of id and bytes, so this id decides whether the router finds
// its graph in the map or has none to read.
constexpr uint16_t KTurnTableId = 13;

std::shared_ptr<CMapDataBaseArray> TurnTableMapOf(const Testing::Bytes& file) {
    auto mapData = std::make_shared<CMapDataBaseArray>();
    mapData->push_back(Testing::OpenZrm1(file));
    return mapData;
}

RoutePoint TablePointAt(const Point& position) {
    RoutePoint point;
    point.Position = position;
    return point;
}

// Gives the code of a thrown Result, or Success when the call returns. Other exceptions are not
// caught here: an allocation failure while a table is read would escape and fail the test instead
// of passing for a refusal.
uint32_t TableCodeOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const Result& result) {
        return result.Code();
    }
    return Result::Success;
}

// Writes seven bits to a byte, lowest first, with the high bit set on every byte but the last. 10
// stays one byte; 2048 becomes 0x80 0x10, because its low seven bits are zero and 16 is left after
// the shift. Zero still writes one byte.
void AppendTableVarint(Testing::Bytes& bytes, uint64_t value) {
    while (value >= 0x80) {
        bytes.push_back(uint8_t(value | 0x80));
        value >>= 7;
    }
    bytes.push_back(uint8_t(value));
}

// The town written once with table 13 made from its roads. A map reads the
// bytes it is opened on, which must outlive it.
class TurnExpandedTableTest : public testing::Test {
protected:
    // The tests only read this file, so one writing serves the whole suite. It is held by pointer
    // so that it can be made before the first test and freed after the last; a map opened on its
    // bytes must be gone by then.
    static void SetUpTestSuite() {
        s_file = new Testing::Zrm1File(Testing::WriteZrm1WithTurnExpandedTable(Testing::Zrm1TownSpec()));
    }
    static void TearDownTestSuite() {
        delete s_file;
        s_file = nullptr;
    }

    // The town with the given table 13 in place of the written one.
    static Testing::Bytes TownWithTable(const Testing::Bytes& table) {
        Testing::Zrm1Spec spec = Testing::Zrm1TownSpec();
        spec.extraTables.emplace_back(KTurnTableId, table);
        return Testing::WriteZrm1(spec).bytes;
    }

    // Only the router's construction is tried, since that is where a stored table is read and
    // refused. The bytes are kept in a local outside the lambda so that they outlive the map and
    // the router, which both end inside it.
    static uint32_t CodeOfTable(const Testing::Bytes& table) {
        const Testing::Bytes file = TownWithTable(table);
        return TableCodeOf([&] {
            Testing::MakeRouterOver<CTurnExpandedRouter>(TurnTableMapOf(file), nullptr, StoredTable::Use,
                                                         TurnExpanded::TRouterLog());
        });
    }

    static Testing::Zrm1File* s_file;
};

Testing::Zrm1File* TurnExpandedTableTest::s_file = nullptr;

// The pairs of the round trip: across the town, along one-way streets, into
// the roundabout and onto the dual carriageway.
const struct {
    const char* name;
    Point from;
    Point to;
} KTownPairs[] = {
    {"west end to park", Testing::Town::KMainWestEnd, Testing::Town::KParkSouthEnd},
    {"chapel to station", Testing::Town::KChapelEastEnd, Testing::Town::KStationSouthEnd},
    {"mill to south road", Testing::Town::KMillMiddle, Testing::Town::KSouthRoadEnd},
    {"north road to west end", Testing::Town::KNorthRoadEnd, Testing::Town::KMainWestEnd},
};

// Built from the roads, written and read back: the same nodes, turns, routes
// and costs.
TEST_F(TurnExpandedTableTest, TheTableGivesTheGraphItWasWrittenFrom) {
    const auto mapData = TurnTableMapOf(s_file->bytes);
    // Both routers stand on the same map object, so object ids and DataBase fields can be compared
    // directly. This one ignores table 13 and builds from the roads; the other must read the
    // table.
    CTurnExpandedRouter built(Testing::MapOverDataBases(mapData), mapData, nullptr, StoredTable::Ignore, {});
    std::unique_ptr<CTurnExpandedRouter> stored;
    // Construction goes through TableCodeOf so that a refused table shows its code. The assertion
    // has to stop the test here, because the pointer stays null after a throw and is dereferenced
    // next.
    ASSERT_EQ(TableCodeOf([&] {
                  stored = std::make_unique<CTurnExpandedRouter>(Testing::MapOverDataBases(mapData), mapData, nullptr,
                                                                 StoredTable::Use, TurnExpanded::TRouterLog());
              }),
              Result::Success);
    CTurnExpandedRouter& read = *stored;
    // The sizes must agree before the loop indexes both lists by one counter. The lower bound on
    // the next line keeps two empty graphs from passing as equal.
    ASSERT_EQ(read.Nodes().size(), built.Nodes().size());
    ASSERT_GT(built.Nodes().size(), 20u);
    for (size_t i = 0; i < built.Nodes().size(); ++i) {
        SCOPED_TRACE(i);
        const CRoadNode& a = built.Nodes()[i];
        const CRoadNode& b = read.Nodes()[i];
        EXPECT_EQ(b.Id, a.Id);
        EXPECT_EQ(b.Start, a.Start);
        EXPECT_EQ(b.StartLongitude, a.StartLongitude);
        EXPECT_EQ(b.Length, a.Length);
        EXPECT_EQ(b.RoadType, a.RoadType);
        EXPECT_EQ(b.ObjectId, a.ObjectId);
        EXPECT_EQ(b.DataBase, a.DataBase);
        EXPECT_EQ(b.FirstPoint, a.FirstPoint);
        EXPECT_EQ(b.LastPoint, a.LastPoint);
        ASSERT_EQ(b.Turns.Size(), a.Turns.Size());
        // Turns are looked up through each node's own index list, so the order of the turns within
        // a node has to match, while their places in the two routers' Turns() may differ. TurnCost
        // is not compared here; the routes below compare the costs.
        for (size_t t = 0; t < a.Turns.Size(); ++t) {
            const TTurnArc& x = built.Turns()[a.Turns[t]];
            const TTurnArc& y = read.Turns()[b.Turns[t]];
            EXPECT_EQ(y.From, x.From);
            EXPECT_EQ(y.To, x.To);
            EXPECT_EQ(y.Flags, x.Flags);
            EXPECT_EQ(y.TurnClass, x.TurnClass);
        }
    }
    // A node names its road type by position in this list, so equal RoadType numbers mean the same
    // road only if both lists also have the same order.
    ASSERT_EQ(read.RoadTypes()->size(), built.RoadTypes()->size());
    for (size_t i = 0; i < built.RoadTypes()->size(); ++i)
        EXPECT_EQ((*read.RoadTypes())[i].FeatureInfo, (*built.RoadTypes())[i].FeatureInfo);

    // The same two routers serve all the pairs without a reset in between, so the later pairs also
    // show that earlier searches leave both in step. RouteNodes holds node indices, which can be
    // compared because the node lists were found equal above.
    for (const auto& pair : KTownPairs) {
        SCOPED_TRACE(pair.name);
        uint64_t builtCost = 0;
        uint64_t readCost = 0;
        built.CreateRoute(TablePointAt(pair.from), TablePointAt(pair.to), Router::LegAttachment::NearestPoint,
                          &builtCost, nullptr);
        read.CreateRoute(TablePointAt(pair.from), TablePointAt(pair.to), Router::LegAttachment::NearestPoint, &readCost,
                         nullptr);
        EXPECT_EQ(readCost, builtCost);
        EXPECT_EQ(read.RouteNodes(), built.RouteNodes());
        const std::unique_ptr<Route> a = built.CreateRouteObject();
        const std::unique_ptr<Route> b = read.CreateRouteObject();
        EXPECT_EQ(b->Segments.size(), a->Segments.size());
        EXPECT_EQ(b->Distance, a->Distance);
        EXPECT_EQ(b->Time, a->Time);
    }
}

TEST_F(TurnExpandedTableTest, TablesThatDoNotHoldTogetherAreRefused) {
    using Testing::Bytes;
    // One node of road type 0 with the turns given, one road type, no texts.
    auto oneNode = [](std::vector<uint32_t> turnTargets, uint32_t roadType, uint64_t roadTypes) {
        // The version byte comes first, then the node count. The values written after them up to
        // the turn count are small enough to take one byte each, and the cut to nine bytes below
        // relies on that.
        Bytes bytes{0, 1};
        for (int i = 0; i < 2; ++i)
            AppendTableVarint(bytes, 0);
        AppendTableVarint(bytes, 10);
        AppendTableVarint(bytes, roadType);
        AppendTableVarint(bytes, 1);
        AppendTableVarint(bytes, 0);
        AppendTableVarint(bytes, 1);
        AppendTableVarint(bytes, turnTargets.size());
        // Targets are node indices from zero. With one node, target 0 is a turn from the node to
        // itself and is accepted, while target 1 is the first index past the end.
        for (uint32_t target : turnTargets) {
            AppendTableVarint(bytes, 0);
            AppendTableVarint(bytes, target);
            bytes.push_back(0);
        }
        AppendTableVarint(bytes, roadTypes);
        for (uint64_t i = 0; i < roadTypes; ++i) {
            AppendTableVarint(bytes, 2048);
            bytes.insert(bytes.end(), 29, 0);
        }
        return bytes;
    };
    // A count of 2^60 takes nine bytes and has nothing behind it. The reader has to answer with
    // Corrupt; trying to make room for that many entries would end in an exception that is not a
    // Result.
    Bytes huge{0};
    AppendTableVarint(huge, uint64_t(1) << 60);
    Bytes hugeTurns = oneNode({}, 0, 1);
    // Nine bytes are the version, the node count and the seven one-byte values after it: 0, 1, 0,
    // 0, 10, 0, 1, 0, 1. The cut drops the turn count and all that follows, so the huge value
    // lands in the turn count's place. A field added before the count in oneNode must change this
    // number too.
    hugeTurns.resize(9);
    AppendTableVarint(hugeTurns, uint64_t(1) << 60);
    // The texts follow the road types as a count, then a length and the bytes for each text. Here
    // the count promises two and the table ends; the next table has one text of three bytes. A
    // table may also end before the count, as one of the accepted cases shows.
    Bytes missingTexts = oneNode({0}, 0, 1);
    AppendTableVarint(missingTexts, 2);
    Bytes withTexts = oneNode({0}, 0, 1);
    AppendTableVarint(withTexts, 1);
    AppendTableVarint(withTexts, 3);
    withTexts.insert(withTexts.end(), {'a', 'b', 'c'});

    // The accepted tables differ from refused ones by a single value or by the end of the data, so
    // they show that a refusal comes from the fault named and not from the hand-made layout.
    const struct {
        const char* name;
        Bytes table;
        uint32_t code;
    } cases[] = {
        {"version 1", {1, 0, 0}, Result::UnsupportedVersion},
        {"2^60 nodes", huge, Result::Corrupt},
        {"2^60 turns", hugeTurns, Result::Corrupt},
        {"a turn past the nodes", oneNode({1}, 0, 1), Result::Corrupt},
        {"a road type past the types", oneNode({0}, 1, 1), Result::Corrupt},
        {"a text count without its texts", missingTexts, Result::Corrupt},
        {"no texts and no count", oneNode({0}, 0, 1), Result::Success},
        {"a text", withTexts, Result::Success},
        {"no nodes", {0, 0, 0, 0}, Result::Success},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CodeOfTable(c.table), c.code);
    }
}

// A table of no nodes makes a router on which every route fails to find roads.
TEST_F(TurnExpandedTableTest, ATableOfNoNodesFindsNoRoads) {
    // Declared before the map and the router, so it is destroyed after them.
    const Testing::Bytes file = TownWithTable({0, 0, 0, 0});
    const std::shared_ptr<CMapDataBaseArray> mapData = TurnTableMapOf(file);
    CTurnExpandedRouter router(Testing::MapOverDataBases(mapData), mapData, nullptr, StoredTable::Use, {});
    EXPECT_TRUE(router.Nodes().empty());
    // Neither point has a road, but the start is the one reported.
    EXPECT_EQ(TableCodeOf([&] {
                  router.CreateRoute(TablePointAt(Testing::Town::KMainWestEnd),
                                     TablePointAt(Testing::Town::KParkSouthEnd), Router::LegAttachment::NearestPoint,
                                     nullptr, nullptr);
              }),
              Result::NoRoadNearStart);
}

RouteJob TableJobThrough(const Point& from, const Point& to, RouterType) {
    RouteJob job;
    job.Points = {TablePointAt(from), TablePointAt(to)};
    return job;
}

// The route manager makes this router for types 2 and 0 on a map with table
// 13; a map with tables 10 and 13 joins list 10 only and gets A*.
TEST_F(TurnExpandedTableTest, TheManagerMakesTheRouterForTable13) {
    // Table 13 has to be made from a router, and the router needs a map first. So the town is
    // written with an empty table 13, a router that ignores the table is built on it, and its
    // encoded graph replaces the empty bytes in the same entry. The block ends that router and its
    // map before the final writing adds the road graph.
    Testing::Zrm1Spec both = Testing::Zrm1TownSpec();
    both.extraTables.emplace_back(KTurnTableId, Testing::Bytes());
    {
        const Testing::Bytes firstFile = Testing::WriteZrm1(both).bytes;
        const auto first = TurnTableMapOf(firstFile);
        const CTurnExpandedRouter router(Testing::MapOverDataBases(first), first, nullptr, StoredTable::Ignore, {});
        both.extraTables.back().second = Testing::EncodeZrm1TurnExpandedTable(router, both.major, both.minor);
    }
    const Testing::Bytes withAStar = Testing::WriteZrm1WithRoadGraph(both).bytes;
    // The cases point at the file bytes without copying them; both files outlive the managers made
    // in the loop.
    const struct {
        const char* name;
        const Testing::Bytes* file;
        RouterType requested;
        RouterType made;
    } cases[] = {
        {"table 13, type 2", &s_file->bytes, RouterType::TurnExpandedAStar, RouterType::TurnExpandedAStar},
        {"table 13, type 0", &s_file->bytes, RouterType::Default, RouterType::TurnExpandedAStar},
        {"tables 10 and 13, type 2", &withAStar, RouterType::TurnExpandedAStar, RouterType::StandardAStar},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CRouteManager manager(Testing::MapOverDataBases(TurnTableMapOf(*c.file)), c.requested, MakeRouter);
        const std::unique_ptr<Route> route = manager.CreateRoute(
            TableJobThrough(Testing::Town::KMainWestEnd, Testing::Town::KParkSouthEnd, c.requested), nullptr);
        ASSERT_TRUE(route);
        // The type made is checked apart from the type requested, since the manager may choose
        // another. The distance bound then shows that the chosen router really crossed the town
        // and did not return an empty route.
        EXPECT_EQ(manager.ActualType(), c.made);
        EXPECT_GT(route->Distance, 900);
    }
}

} // namespace
} // namespace ZandrivelCore
