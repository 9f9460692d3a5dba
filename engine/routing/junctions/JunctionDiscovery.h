#pragma once

#include "geometry/shapes/Point.h"
#include "geometry/shapes/Rect.h"
#include "mapdata/db/MapDataBaseArray.h"
#include "routing/junctions/FoundRoad.h"
#include "routing/junctions/JunctionAnalysis.h"
#include "routing/router/SplitPoint.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ZandrivelCore {

class CompiledRouteProfile;
class MContour;
class MapObject;
class StackAllocatorBase;
struct JunctionInfo;
struct RoadFilterOptions;
struct Turn;

namespace Router {
class CRouter;
}

// The roads at a node as a turn-expanded router knows them, by identifier in
// the main data base, with whether a signal stands there.
struct TJunctionObjects {
    std::vector<uint64_t> roadIdentifiers;
    TrafficSignal signal = TrafficSignal::None;
};

// What AnalyseJunctionTurn may be given beside the node and paths.
struct TJunctionTurnOptions {
    // Receives the outgoing road when it is still null. The road belongs to
    // the router's junction cache and stays valid until the cache next
    // reloads; with junctionObjects the roads are freed at the end of the
    // call, so the place is left null then.
    const MapObject** outgoingRoad = nullptr;
    // Cut points inserted into the roads, so that a route point in the middle
    // of a road makes a node there.
    const TSplitPointList* splitPoints = nullptr;
    // The roads at the node given by identifier instead of the tile cache.
    const TJunctionObjects* junctionObjects = nullptr;
};

// Appends every road the data bases deliver for the rectangle (through their
// road loader, in data-base order) that passes the profile's road filter,
// each with its data base.
void ForEachMapObjectInDataBases(const CMapDataBaseArray& dataBases, TFoundRoadList& roads, const Rect& mapRect,
                                 const CompiledRouteProfile* profile, RoadFilterOptions options,
                                 std::shared_ptr<StackAllocatorBase> queryData);

// Describes the junction at the node where the route passes from the incoming
// path (null for the first arc of a route) to the outgoing one: finds the
// roads through the node and its junction object and signal, turns the roads
// into arcs, marks the arcs the paths run along (making up those it cannot
// find), and fills the junction record and the turn. Both are reset first and
// left so when the router has no maps or a path has fewer than two points;
// for the first arc only the junction texts and the outgoing road are set.
// Uses the router's tile cache unless junction objects are given. Failures of
// the maps pass out as Result.
void AnalyseJunctionTurn(Router::CRouter& router, Turn& turn, JunctionInfo& info, const Point& node,
                         const MContour* incomingPath, const MContour& outgoingPath,
                         const TJunctionTurnOptions& options = {});

// Puts the outgoing road into an empty receiving place: the only road at the
// node, or else the first one passing within a unit of the point next to the
// node on the outgoing path.
void PickOutRoad(const MapObject*& outgoingRoad, const std::vector<const MapObject*>& roadsAtNode,
                 const MContour& outgoingPath, const OutlinePoint& nextPoint);

} // namespace ZandrivelCore
