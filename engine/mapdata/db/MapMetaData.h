#pragma once

#include "geometry/shapes/Rect.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ZandrivelCore {

// How the coordinates of a map file are stored.
enum class PointFormat : uint32_t {
    // Whole projected units, multiplied by 32 into map units as they are read.
    WholeProjectedUnits = 2,
    // Map units: 1/32 projected unit.
    MapUnits = 8,
};

// The kind of the router table stored with a map: the id of its table. Any
// other value, 65535 above all, means there is none.
enum class RouteTableKind : uint16_t {
    AStar = 10,
    ContractionHierarchy = 11,
    TurnExpanded = 13,
    StandAloneContractionHierarchy = 14,
    TurnExpandedContractionHierarchy = 15,
    TiledContractionHierarchy = 16,
    TiledTurnExpandedContractionHierarchy = 17,
    CompactTurnExpanded = 18,
    None = 65535,
};

// What a map data base tells about itself: filled from a map file or from the
// reply of an online map service, and handed out as a copy the caller owns.
struct MapMetaData {
    uint16_t fileVersionMajor = 0;
    uint16_t fileVersionMinor = 0;
    // Major 0 means the creating program is unknown.
    uint16_t creatorVersionMajor = 0;
    uint16_t creatorVersionMinor = 0;
    uint32_t creatorBuild = 0;
    std::string dataSetName;
    std::string copyright;
    // A descriptive name of the projection, empty when none is known.
    std::string projectionName;
    // The PROJ definition text of the map's projection.
    std::string projectionParameters;
    // In layer order.
    std::vector<std::string> layerNames;
    PointFormat pointFormat = PointFormat::MapUnits;
    // In the file's own coordinate units (see the point format).
    Rect extent;
    // Minimum longitude, minimum latitude, maximum longitude, maximum latitude;
    // all 0 when the source gives none.
    RectFP extentInDegrees;
    RouteTableKind routeTableKind = RouteTableKind::None;
    bool routeDataHasGradients = false;
    // Flags of the stored route data: A is handed to the routers, B and C are
    // only carried (map files never set B).
    bool flagA = false;
    bool flagB = false;
    bool flagC = false;

    friend bool operator==(const MapMetaData&, const MapMetaData&) = default;
};

} // namespace ZandrivelCore
