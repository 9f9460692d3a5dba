#pragma once

#include "support/zrm1/Zrm1Bytes.h"
#include "support/zrm1/Zrm1Contractor.h"
#include "support/zrm1/Zrm1Writer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ZandrivelCore {
class CMapDataBase;
class RouteProfile;
} // namespace ZandrivelCore

namespace ZandrivelCore::Testing {

// Contraction-hierarchy tables 11, 14 and 16 of contracted graphs, laid out
// as the map compiler stores them: per profile a record with its header,
// restriction lists, node and arc records and the "_route" layer of its plain
// arcs.

inline constexpr uint16_t KZrm1HierarchyTable = 11;
inline constexpr uint16_t KZrm1StandAloneHierarchyTable = 14;
inline constexpr uint16_t KZrm1TiledHierarchyTable = 16;

// How a road-layer object names its arc.
enum class Zrm1ChArcNaming {
    // The object's feature-info word is the arc's identifier.
    FeatureInfo,
    // The word is 0 and the attribute "_p" holds the identifier.
    Attribute,
};

struct Zrm1ChProfileSpec {
    std::string profileXml;
    // 0 to 3 are read; from 2 on records link to the next.
    uint32_t version = 2;
    Zrm1ChGraph graph;
    Zrm1ChHierarchy hierarchy;
    Zrm1ChArcNaming naming = Zrm1ChArcNaming::FeatureInfo;
};

struct Zrm1ChTableSpec {
    uint16_t table = KZrm1HierarchyTable;
    // The file's position width, 4 or 5.
    size_t width = 4;
    // Table 16 only.
    uint32_t group = 0;
    uint16_t mapNumber = 0;
    // The extent the road layer's tree covers: the map's.
    Zrm1Box extent = {0, 0, 0, 0};
    std::vector<Zrm1ChProfileSpec> profiles;
};

// A laid-out table and where its records went.
struct Zrm1ChTable {
    Bytes bytes;
    // Per profile: the record's start in the table, and the identifiers of
    // its nodes and arcs (with the map number of table 16 in the high bits).
    std::vector<size_t> bases;
    std::vector<std::vector<uint64_t>> nodeIds;
    std::vector<std::vector<uint64_t>> arcIds;
};

Zrm1ChTable EncodeZrm1HierarchyTable(const Zrm1ChTableSpec& spec);

// The cost of a plain arc under a stored profile, as the routers price it: a
// one-way arc open only against its direction is priced for that way.
Zrm1ChCost Zrm1ChProfileCost(const RouteProfile& profile);

// The profile as the route-profile XML a record stores.
std::string Zrm1ChProfileXml(const RouteProfile& profile);

// The road graph of a map's roads, the arcs between junctions as the A*
// router builds them, with their road objects' ids and point runs and the
// restriction codes of the roads' turn restrictions.
Zrm1ChGraph Zrm1ChGraphOfMap(const std::shared_ptr<CMapDataBase>& dataBase);

// A map with a contraction-hierarchy table of its own roads for each
// profile (those the profile may use), contracted in the order given; the
// table comes last, so the roads' ids are the positions of their records.
struct Zrm1ChMap {
    Zrm1File file;
    Zrm1ChTable table;
    std::vector<Zrm1ChHierarchy> hierarchies;
    Zrm1ChGraph graph;
};
Zrm1ChMap WriteZrm1WithHierarchy(Zrm1Spec spec, const std::vector<std::string>& profileXml, const Zrm1ChOrder& order);

} // namespace ZandrivelCore::Testing
