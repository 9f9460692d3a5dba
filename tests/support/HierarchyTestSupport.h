#pragma once

#include "foundation/core/Result.h"
#include "mapdata/db/MapDataBaseArray.h"
#include "mapdata/db/MapMetaData.h"
#include "mapdata/routes/RouteProfile.h"
#include "routers/hierarchy/ContractionHierarchyRouter.h"
#include "support/zrm1/Zrm1HierarchyWriter.h"
#include "support/zrm1/Zrm1RoadMap.h"
#include "support/zrm1/Zrm1TestSupport.h"
#include "support/zrm1/Zrm1TownMap.h"

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace ZandrivelCore::Testing {

// Grids of roads with one-way streets, laid out as contraction-hierarchy
// tables, for the hierarchy router's tests.

// Metres between neighbouring grid nodes, and the same in map units.
inline constexpr uint32_t KChGridStep = 200;
inline constexpr int32_t KChGridUnits = int32_t(KChGridStep) * 32;

inline uint32_t ChRoadWord(const char* oneway = nullptr) {
    Zrm1Tags tags{{"highway", "residential"}};
    if (oneway)
        tags.push_back({"oneway", oneway});
    return Zrm1RoadFeatureInfo(tags);
}

// A columns x rows grid; about a quarter of the arcs one-way, half of those
// open only against their node order, and a few stored against their geometry.
inline Zrm1ChGraph ChGrid(size_t columns, size_t rows, uint32_t seed) {
    Zrm1ChGraph graph;
    for (size_t r = 0; r < rows; ++r)
        for (size_t c = 0; c < columns; ++c)
            graph.nodes.push_back({int32_t(c) * KChGridUnits, int32_t(r) * KChGridUnits});
    std::mt19937 random(seed);
    const auto add = [&](size_t a, size_t b) {
        Zrm1ChRoad road;
        road.nodeA = a;
        road.nodeB = b;
        road.length = KChGridStep;
        const uint32_t pick = random() % 8;
        road.featureInfo = pick == 0 ? ChRoadWord("yes") : pick == 1 ? ChRoadWord("-1") : ChRoadWord();
        road.points = {graph.nodes[a], graph.nodes[b]};
        if (random() % 5 == 0)
            std::swap(road.points[0], road.points[1]);
        graph.roads.push_back(road);
    };
    for (size_t r = 0; r < rows; ++r)
        for (size_t c = 0; c < columns; ++c) {
            const size_t at = r * columns + c;
            if (c + 1 < columns)
                add(at, at + 1);
            if (r + 1 < rows)
                add(at, at + columns);
        }
    return graph;
}

inline RouteProfile ChShortestProfile() {
    RouteProfile profile(RouteProfileType::Car);
    profile.Shortest = true;
    return profile;
}

// A map of no roads of its own whose only router data is the table.
inline Zrm1Spec ChEmptyMapSpec(uint8_t width, uint16_t major = 8) {
    Zrm1Spec spec = Zrm1SpecOfObjects({}, {});
    spec.positionWidth = width;
    spec.major = major;
    spec.extent = {-100000, -100000, 400000, 400000};
    return spec;
}

// The table of the graph under each profile, contracted in the order.
inline Zrm1ChTableSpec ChTableSpec(const Zrm1ChGraph& graph, const std::vector<RouteProfile>& profiles, uint16_t table,
                                   uint8_t width, const Zrm1ChOrder& order) {
    Zrm1ChTableSpec spec;
    spec.table = table;
    spec.width = width;
    spec.extent = ChEmptyMapSpec(width).extent;
    for (const RouteProfile& profile : profiles) {
        Zrm1ChProfileSpec entry;
        entry.profileXml = Zrm1ChProfileXml(profile);
        entry.graph = graph;
        entry.hierarchy = ContractZrm1Graph(graph, Zrm1ChProfileCost(profile), order);
        spec.profiles.push_back(std::move(entry));
    }
    return spec;
}

// A map file with the table, kept with the data base opened on it.
struct ChOpenMap {
    Bytes bytes;
    std::shared_ptr<CMapDataBaseArray> mapData = std::make_shared<CMapDataBaseArray>();
};

inline std::shared_ptr<ChOpenMap> ChOpen(Zrm1Spec spec, uint16_t table, const Bytes& tableBytes) {
    spec.extraTables.emplace_back(table, tableBytes);
    auto map = std::make_shared<ChOpenMap>();
    map->bytes = WriteZrm1(spec).bytes;
    map->mapData->push_back(std::shared_ptr<CMapDataBase>(OpenZrm1(map->bytes)));
    return map;
}

inline RouteTableKind ChTableKind(uint16_t table) { return RouteTableKind(table); }

// A route point at a position, without a heading.
inline RoutePoint ChPoint(const Zrm1Point& at) {
    RoutePoint point;
    point.Position = Point(at.x, at.y);
    return point;
}

} // namespace ZandrivelCore::Testing
