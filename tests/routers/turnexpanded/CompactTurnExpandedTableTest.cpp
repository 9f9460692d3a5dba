// Map table 18 laid out by hand: its header forms, the sizes of the read
// graph, and tables that do not hold together.

#include "foundation/core/Result.h"
#include "mapdata/routes/RoutePoint.h"
#include "routers/turnexpanded/CompactTurnExpandedRouter.h"
#include "support/RoutingMapSupport.h"
#include "support/zrm1/Zrm1CompactWriter.h"
#include "support/zrm1/Zrm1TestSupport.h"
#include "support/zrm1/Zrm1TownMap.h"
#include "support/zrm1/Zrm1TurnExpandedWriter.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

using TurnExpanded::CTurnExpandedCompactRouter;

constexpr uint16_t KCompactTable = 18;

void AppendCompactTestVarint(Testing::Bytes& bytes, uint64_t value) {
    while (value >= 0x80) {
        bytes.push_back(uint8_t(value | 0x80));
        value >>= 7;
    }
    bytes.push_back(uint8_t(value));
}

// A graph of one piece and its two nodes, each turning into the other, in a
// table whose parts a case may replace.
struct TCompactTableParts {
    uint32_t headerLength = 8;
    uint32_t version = 0;
    std::optional<uint64_t> nodeCount;
    uint64_t turnTarget = 1;
    uint64_t turnCount = 1;
    uint32_t roadType = 0;
    uint32_t reverseIndex = 1;
    uint64_t typeCount = 2;
    size_t extraNodes = 0;
};

Testing::Bytes CompactTable(const TCompactTableParts& parts) {
    Testing::Bytes bytes;
    Testing::AppendBigEndian(bytes, parts.headerLength, 4);
    Testing::AppendBigEndian(bytes, parts.version, 4);
    // The skipped bytes: a "_route" layer offset past the table, so that there is none.
    for (uint32_t i = 4; i < parts.headerLength; ++i)
        bytes.push_back(0xFF);
    const uint64_t nodes = 2 + parts.extraNodes;
    AppendCompactTestVarint(bytes, parts.nodeCount.value_or(nodes));
    for (uint64_t j = 0; j < nodes; ++j) {
        AppendCompactTestVarint(bytes, 64);
        AppendCompactTestVarint(bytes, 0);
        if (j % 2 == 0) {
            AppendCompactTestVarint(bytes, 10);
            AppendCompactTestVarint(bytes, parts.roadType);
            AppendCompactTestVarint(bytes, 1000 + j);
        }
        AppendCompactTestVarint(bytes, parts.turnCount);
        for (uint64_t t = 0; t < std::min<uint64_t>(parts.turnCount, 4); ++t) {
            AppendCompactTestVarint(bytes, 0);
            AppendCompactTestVarint(bytes, j == 0 ? parts.turnTarget : 0);
            bytes.push_back(0x01);
        }
    }
    AppendCompactTestVarint(bytes, parts.typeCount);
    for (uint64_t i = 0; i < std::min<uint64_t>(parts.typeCount, 4); ++i) {
        Router::TExtendedRoadType type;
        type.ExtraValue = i == 0 ? parts.reverseIndex : 0;
        Testing::AppendZrm1RoadType(bytes, type, 8, 3, true);
    }
    return bytes;
}

struct TCompactMap {
    Testing::Bytes file;
    std::shared_ptr<CMapDataBaseArray> mapData;
};

std::unique_ptr<TCompactMap> CompactMapWith(const Testing::Bytes& table) {
    Testing::Zrm1Spec spec = Testing::SmallZrm1Spec();
    spec.extraTables.emplace_back(KCompactTable, table);
    auto map = std::make_unique<TCompactMap>();
    map->file = Testing::WriteZrm1(spec).bytes;
    map->mapData = std::make_shared<CMapDataBaseArray>();
    map->mapData->push_back(Testing::OpenZrm1(map->file));
    return map;
}

uint32_t CompactTableCodeOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const Result& result) {
        return result.Code();
    }
    return Result::Success;
}

// The node count follows the L - 4 skipped bytes, 12 bytes after the table's
// start for L = 8; an odd count still sizes the pieces to N / 2 + 1.
TEST(CompactTurnExpandedTable, TheGraphIsReadAfterTheSkippedHeaderBytes) {
    const struct {
        const char* name;
        uint32_t headerLength;
        size_t extraNodes;
        size_t pieces;
        size_t turns;
    } cases[] = {
        {"L = 8", 8, 0, 2, 2},
        {"L = 20", 20, 0, 2, 2},
        {"odd node count", 8, 1, 2, 3},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        TCompactTableParts parts;
        parts.headerLength = each.headerLength;
        parts.extraNodes = each.extraNodes;
        const Testing::Bytes table = CompactTable(parts);
        if (each.headerLength == 8) {
            EXPECT_EQ(table[12], 2 + each.extraNodes);
        }
        const auto map = CompactMapWith(table);
        const CTurnExpandedCompactRouter router(Testing::MapOverDataBases(map->mapData), map->mapData);
        const TurnExpanded::TCompactGraph& graph = router.Graph();
        EXPECT_EQ(graph.NodeCount(), 2 + each.extraNodes);
        EXPECT_EQ(graph.Nodes.size(), 4 + each.extraNodes);
        EXPECT_EQ(graph.Pieces.size(), each.pieces);
        ASSERT_EQ(graph.Turns.size(), each.turns);
        EXPECT_EQ(graph.Nodes[graph.NodeCount()].FirstTurn, each.turns);
        EXPECT_EQ(graph.Turns[0].To, 1u);
        EXPECT_EQ(graph.Turns[0].TurnClass, 0x01);
        EXPECT_EQ(graph.Pieces[0].Length, 10u);
        EXPECT_EQ(graph.Pieces[0].ObjectId, map->file.size() - table.size() + 1000);
        EXPECT_EQ(graph.NodeRoadType(1), 1u);
        EXPECT_EQ(graph.RoadTypes->size(), 2u);
    }
}

// Counts are checked against the bytes left before anything is sized, and a
// turn or road type pointing outside its table is refused, as is a header of
// another form.
TEST(CompactTurnExpandedTable, ATableThatDoesNotHoldTogetherIsRefused) {
    const auto with = [](std::function<void(TCompactTableParts&)> change) {
        TCompactTableParts parts;
        change(parts);
        return CompactTable(parts);
    };
    Testing::Bytes longHeader = CompactTable({});
    longHeader[0] = 0x7F;
    const struct {
        const char* name;
        Testing::Bytes table;
        uint32_t code;
    } cases[] = {
        {"L below 8", with([](auto& p) { p.headerLength = 7; }), Result::UnknownDataFormat},
        {"V not 0", with([](auto& p) { p.version = 1; }), Result::UnknownDataFormat},
        {"L beyond the table", longHeader, Result::Corrupt},
        {"node count beyond the bytes", with([](auto& p) { p.nodeCount = uint64_t(1) << 40; }), Result::Corrupt},
        {"turn count beyond the bytes", with([](auto& p) { p.turnCount = uint64_t(1) << 40; }), Result::Corrupt},
        {"turn target at the node count", with([](auto& p) { p.turnTarget = 2; }), Result::Corrupt},
        {"turn target beyond 32 bits", with([](auto& p) { p.turnTarget = uint64_t(1) << 32; }),
         Result::FixedPointOverflow},
        {"road type at the type count", with([](auto& p) { p.roadType = 2; }), Result::Corrupt},
        {"reverse index at the type count", with([](auto& p) { p.reverseIndex = 2; }), Result::Corrupt},
        {"type count beyond the bytes", with([](auto& p) { p.typeCount = uint64_t(1) << 40; }), Result::Corrupt},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const auto map = CompactMapWith(each.table);
        EXPECT_EQ(CompactTableCodeOf(
                      [&] { CTurnExpandedCompactRouter(Testing::MapOverDataBases(map->mapData), map->mapData); }),
                  each.code);
    }
    // The map's own reader takes the first 12 bytes for the "_route" layer.
    for (size_t cut : {size_t(13), size_t(20), CompactTable({}).size() - 1}) {
        SCOPED_TRACE(testing::Message() << "cut at " << cut);
        Testing::Bytes table = CompactTable({});
        table.resize(cut);
        const auto map = CompactMapWith(table);
        EXPECT_NE(CompactTableCodeOf(
                      [&] { CTurnExpandedCompactRouter(Testing::MapOverDataBases(map->mapData), map->mapData); }),
                  Result::Success);
    }
}

TEST(CompactTurnExpandedTable, AMapWithoutTheTableMakesNoRouter) {
    auto mapData = std::make_shared<CMapDataBaseArray>();
    const Testing::Bytes file = Testing::WriteZrm1(Testing::SmallZrm1Spec()).bytes;
    mapData->push_back(Testing::OpenZrm1(file));
    EXPECT_EQ(CompactTableCodeOf([&] { CTurnExpandedCompactRouter(Testing::MapOverDataBases(mapData), mapData); }),
              Result::Unimplemented);
}

// A "_route" object whose offset no piece holds: matching a point near it
// finds no piece.
TEST(CompactTurnExpandedTable, ARouteObjectWithoutAPieceIsCorrupt) {
    Testing::Zrm1Spec spec = Testing::Zrm1TownSpec();
    const Testing::Zrm1File file = Testing::WriteZrm1WithCompactTable(spec);
    const size_t tableStart = file.tableStarts.at(KCompactTable);
    Testing::Bytes table(file.bytes.begin() + std::ptrdiff_t(tableStart), file.bytes.end());
    // The first piece's offset follows the node count, its two coordinates,
    // its length and its road type; one more keeps the pieces in order but
    // makes the offset no object's.
    const uint32_t headerLength =
        uint32_t(table[0]) << 24 | uint32_t(table[1]) << 16 | uint32_t(table[2]) << 8 | uint32_t(table[3]);
    size_t at = headerLength + 4;
    for (int skipped = 0; skipped < 5; ++skipped) {
        while (table.at(at) & 0x80)
            ++at;
        ++at;
    }
    const uint8_t low = table.at(at) & 0x7F;
    ASSERT_LT(low, 0x7F);
    table[at] = uint8_t((table[at] & 0x80) | (low + 1));
    spec.extraTables.emplace_back(KCompactTable, table);
    const Testing::Bytes brokenFile = Testing::WriteZrm1(spec).bytes;
    auto mapData = std::make_shared<CMapDataBaseArray>();
    mapData->push_back(Testing::OpenZrm1(brokenFile));
    const CTurnExpandedCompactRouter router(Testing::MapOverDataBases(mapData), mapData);
    // Where travel against the first piece ends: its first point.
    RoutePoint point;
    point.Position = Point(router.Graph().Nodes[1].x, router.Graph().Nodes[1].y);
    EXPECT_EQ(CompactTableCodeOf([&] { router.MatchRoutePoint(point, TurnExpanded::ConnectorEnd::Start); }),
              Result::Corrupt);
}

} // namespace
} // namespace ZandrivelCore
