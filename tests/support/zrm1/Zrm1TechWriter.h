#pragma once

#include "support/zrm1/Zrm1Bytes.h"
#include "support/zrm1/Zrm1Contractor.h"
#include "support/zrm1/Zrm1Writer.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ZandrivelCore {
class RouteProfile;
namespace TurnExpanded {
class CTurnExpandedRouter;
}
} // namespace ZandrivelCore

namespace ZandrivelCore::Testing {

// Turn-expanded contraction-hierarchy tables 15 and 17 of turn graphs, laid
// out as the map compiler stores them: a header, then per profile a record
// with its node, arc and search-space records and the "_route" layer of its
// roads.

inline constexpr uint16_t KZrm1TechTable = 15;
inline constexpr uint16_t KZrm1TiledTechTable = 17;

// A road in one direction of travel.
struct Zrm1TechNode {
    size_t road = 0;
    // Runs against the road's points.
    bool reversed = false;
    uint32_t cost = 0;
    bool restricted = false;
    // What travelling all of it takes, for the search spaces.
    uint32_t seconds = 0;
    uint32_t metres = 0;
};

struct Zrm1TechRoad {
    std::vector<Zrm1Point> points;
    uint32_t featureInfo = 0;
    // Replaces the "_p" text made of the road's nodes; an empty text leaves it out.
    std::optional<std::string> nodeText;
    // Further attributes, each "key=value".
    std::vector<std::string> attributes;
};

// An allowed turn from the end of one node into the start of another.
struct Zrm1TechTurn {
    size_t from = 0;
    size_t to = 0;
    uint32_t cost = 0;
    uint32_t seconds = 0;
};

struct Zrm1TechGraph {
    std::vector<Zrm1TechRoad> roads;
    std::vector<Zrm1TechNode> nodes;
    std::vector<Zrm1TechTurn> turns;
};

struct Zrm1TechProfileSpec {
    std::string profileXml;
    Zrm1TechGraph graph;
    // Restricted nodes always go below all others without shortcuts, so
    // that no shortcut passes one between open roads.
    Zrm1ChOrder order;
};

// Whether a profile's road layer holds the roads it may travel in neither
// direction: a compiled map leaves them out, so that no end point lies on a
// road no route can leave by.
enum class Zrm1TechClosedRoads {
    InLayer,
    LeftOut,
};

struct Zrm1TechTableSpec {
    uint16_t table = KZrm1TechTable;
    // The file's position width, 4 or 5.
    size_t width = 4;
    // 0 to 2 store the profile count as a varint and no search spaces.
    uint32_t version = 4;
    // Bytes after the fields of a version 3 or 4 header.
    size_t headerPadding = 0;
    bool searchSpaces = false;
    // Table 17 only.
    uint32_t group = 0;
    uint16_t mapNumber = 0;
    // The extent the road layer's tree covers: the map's.
    Zrm1Box extent = {0, 0, 0, 0};
    Zrm1TechClosedRoads closedRoads = Zrm1TechClosedRoads::InLayer;
    std::vector<Zrm1TechProfileSpec> profiles;
};

// A laid-out table and where its records went: per profile the record's
// start and the identifiers (with the map number of table 17) of its nodes
// and arcs, the plain arcs (the turns) first.
struct Zrm1TechTable {
    Bytes bytes;
    std::vector<size_t> bases;
    std::vector<std::vector<uint64_t>> nodeIds;
    std::vector<std::vector<uint64_t>> arcIds;
    std::vector<Zrm1ChHierarchy> hierarchies;
};

Zrm1TechTable EncodeZrm1TechTable(const Zrm1TechTableSpec& spec);

// The turn graph of a router built at run time, priced by its compiled
// profile: one road per piece of road between junctions, two nodes each.
Zrm1TechGraph Zrm1TechGraphOfRouter(const TurnExpanded::CTurnExpandedRouter& router);

// A map with a table 15 of the turn graph of its own roads under each
// profile, each road layer without the roads closed to its profile; the
// table comes last, so the roads' ids are the positions of
// their records.
struct Zrm1TechMap {
    Zrm1File file;
    Zrm1TechTable table;
    std::vector<Zrm1TechGraph> graphs;
};
struct Zrm1TechMapOptions {
    uint32_t version = 4;
    bool searchSpaces = true;
    Zrm1ChOrder order;
};
Zrm1TechMap WriteZrm1WithTech(Zrm1Spec spec, const std::vector<std::string>& profileXml,
                              const Zrm1TechMapOptions& options = {});

} // namespace ZandrivelCore::Testing
