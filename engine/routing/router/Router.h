#pragma once

#include "foundation/core/String.h"
#include "geometry/shapes/CoordType.h"
#include "geometry/shapes/Point.h"
#include "geometry/shapes/Rect.h"
#include "mapdata/db/MapDataBaseArray.h"
#include "mapdata/routes/RoutePoint.h"
#include "mapdata/routes/RouteProfile.h"
#include "routing/junctions/FoundRoad.h"
#include "routing/profiles/CompiledRouteProfile.h"
#include "routing/profiles/DynamicRoutingInfo.h"
#include "routing/profiles/ExtendedRoadType.h"
#include "routing/router/RouteStatistics.h"
#include "routing/router/RouterType.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ZandrivelCore {

class CMap;
class MContour;
class MWritableContour;
class MapObject;
class Outline;
class Projection;
class Route;

namespace Router {

struct TExtendedRoadType;

// Whether a leg's ends attach to graph nodes instead of the nearest point of a road.
enum class LegAttachment {
    NearestPoint,
    Nodes,
};

// A road's class and form of way as traffic location references give them.
struct LocationReference {
    // 0 (most important) to 7.
    uint8_t RoadClass = 7;
    // 1 motorway, 2 multiple carriageway, 3 single carriageway, 4 roundabout, 6 slip road.
    uint8_t FormOfWay = 3;

    bool operator==(const LocationReference&) const = default;
};

// What a matched traffic route is checked against.
struct TrafficRouteCheck {
    LocationReference roadClass;
    uint32_t lengthMetres = 0;
};

// One cell of a table of travel times and distances.
struct RouteCostCell {
    double seconds = 0;
    double metres = 0;
};

// What junction discovery loads around route nodes, kept between its calls.
struct TJunctionCache {
    // The roads of the tile, in the order the data bases list them; each is
    // decoded and put through the profile's road filter when first needed.
    std::vector<TTileRoad> roads;
    // The box of each road, in the same order, kept apart so that the test
    // at every node runs over a compact list: the listed box until the road
    // is decoded, then the road's own, and a box that meets nothing once the
    // road is left out.
    std::vector<Rect> boxes;
    // The route types the tile's roads were listed for.
    uint32_t routeTypes = 0;
    // The junctions and traffic signals of the tile.
    std::vector<TJunctionObject> objects;
    // The tile; empty before the first load.
    Rect area;
    // The compiled profile the roads were filtered with.
    int32_t profileId = 0;

    TJunctionCache();
    ~TJunctionCache();
};

class CRouter;

// Makes the router that computes reachable areas for a router kind without
// a graph of its own: over the map and the data bases, from their roads within
// the area.
using TRangeRouterMaker = std::function<std::unique_ptr<CRouter>(
    const std::shared_ptr<CMap>& map, const std::shared_ptr<const CMapDataBaseArray>& mapData, const Rect& area)>;

// The base of every router kind: the profile in its source and compiled form,
// the locale for road names, the dynamic data, and the defaults of the
// optional operations. Not thread-safe: its owner calls it under one lock.
class CRouter {
public:
    // The shared map of the route manager (null for routers that need none) and
    // the data bases of it to route on, the first the main one.
    CRouter(std::shared_ptr<CMap> map, std::shared_ptr<const CMapDataBaseArray> mapData);
    virtual ~CRouter();
    CRouter(const CRouter&) = delete;
    CRouter& operator=(const CRouter&) = delete;

    // -- Operations of every kind --

    // The router's kind.
    virtual RouterType Type() const = 0;
    // Searches a path from start to end and keeps it for MakeRoute, writing
    // its cost when asked; throws Result::NoRoadNearStart, Result::NoRoadNearEnd
    // or Result::NotConnected.
    virtual void CreateRoute(const RoutePoint& start, const RoutePoint& end, LegAttachment attachment, uint64_t* cost,
                             RouteStatistics* statistics) = 0;
    // Appends the path of the last search to the route as segments.
    virtual void MakeRoute(Route& route) = 0;
    // Turns the last path into points checked against a location reference.
    virtual void MatchTrafficRoute(MWritableContour& contour, std::vector<TArcKey>* arcs,
                                   const TrafficRouteCheck* check) = 0;
    // Drops the state of the last search.
    virtual void ResetSearch() = 0;
    // True when any profile may be copied into the router.
    virtual bool AcceptsAnyProfile() const = 0;
    // True for the kinds that answer ArcInRegion themselves.
    virtual bool HasArcRegionTest() const = 0;
    // False when the map data gives crossing traffic no time of its own.
    virtual bool UsesCrossTrafficTurnTime() const = 0;

    // -- Optional operations, with their defaults --

    // The arc nearest the point once per direction; none by default.
    virtual std::vector<TArcKey> NearestArcs(const Point& point);
    // The number of profiles stored with the route data; 0 by default.
    virtual size_t BuiltInProfileCount() const;
    // The stored profile at the index, null past the end.
    virtual const RouteProfile* BuiltInProfile(size_t index) const;
    // Makes a stored profile current; Result::Unimplemented by default.
    virtual void SetBuiltInProfile(int32_t index);
    // The stored profile in use; 0 by default.
    virtual int32_t BuiltInProfileIndex() const;
    // The road types of the router's graph, or null.
    virtual std::shared_ptr<const std::vector<TExtendedRoadType>> RoadTypes() const;
    // True when the arc lies in the restriction's region; false by default.
    virtual bool ArcInRegion(const void* arc, const SpeedRestriction& restriction) const;
    // The outline of the area reachable from the start within the limit in
    // cost units (metres under a shortest profile). The base computes it with
    // a range router over a square around the start just large enough for
    // the fastest speed of the range profile, kept while later requests fit
    // in its area; Result::Unimplemented without a range-router maker.
    virtual void RangeOutline(Outline& outline, const Point& start, uint32_t limit);
    // Travel times and distances from each from-position to each to-position,
    // row by row; Result::Unimplemented by default.
    virtual std::vector<RouteCostCell> RouteCostTable(const std::vector<Point>& from, const std::vector<Point>& to,
                                                      const LocationMatchParam& toMatch);
    // True when every point's nearest road is in one road network, with one
    // group number per point when asked; Result::Unimplemented by default.
    virtual bool RoutePointsConnected(const std::vector<RoutePoint>& points, std::vector<int32_t>* groups);
    // The map-unit extent of the road graph; all zero by default.
    virtual Rect GraphExtent() const;

    // -- Common operations --

    // Compiles the profile, first giving crossing traffic the ordinary turn
    // time where the data has none of its own (the stored profile keeps that).
    void CompileProfile();
    // A new route for the profile and the main data base's projection, filled
    // by MakeRoute; when that throws, nothing is left behind.
    std::unique_ptr<Route> CreateRouteObject();
    // The geodesic length in metres of the open line through the map-unit
    // points; 0 without a contour or with fewer than two points.
    static double PathLengthInMetres(const CMapDataBase& dataBase, const MContour* contour);

    // -- Members --

    RouteProfile& Profile() noexcept { return m_profile; }
    const RouteProfile& Profile() const noexcept { return m_profile; }
    const CompiledRouteProfile& Compiled() const noexcept { return m_compiled; }
    // UTF-8 language code for road names; empty for the default.
    const std::string& Locale() const noexcept { return m_locale; }
    void SetLocale(std::string locale) { m_locale = std::move(locale); }
    const std::shared_ptr<CDynamicRoutingInfo>& DynamicInfo() const noexcept { return m_dynamicInfo; }
    // The shared map the router was made for; null for routers that need none.
    const std::shared_ptr<CMap>& Map() const noexcept { return m_map; }
    // The data bases routed on; the first is the main one.
    const std::shared_ptr<const CMapDataBaseArray>& MapData() const noexcept { return m_mapData; }
    // The main data base, or null without any.
    CMapDataBase* MainDataBase() const noexcept;
    TJunctionCache& JunctionCache() noexcept { return m_junctionCache; }
    // The maker of the base's range router.
    void SetRangeRouterMaker(TRangeRouterMaker maker) { m_rangeRouterMaker = std::move(maker); }
    // The profile the base computes reachable areas with in place of its own:
    // the profile in use with the range rules applied, which a router that
    // takes only stored profiles cannot hold itself.
    void SetRangeProfile(const RouteProfile& profile) { m_rangeProfile = profile; }

protected:
    std::unique_ptr<CRouter>& RangeRouter() noexcept { return m_rangeRouter; }
    // The area the range router was made for.
    const Rect& RangeArea() const noexcept { return m_rangeArea; }

private:
    std::shared_ptr<CMap> m_map;
    std::shared_ptr<const CMapDataBaseArray> m_mapData;
    RouteProfile m_profile{RouteProfileType::Car};
    CompiledRouteProfile m_compiled;
    std::string m_locale;
    std::shared_ptr<CDynamicRoutingInfo> m_dynamicInfo;
    bool m_useDynamicInfo = true;
    std::unique_ptr<CRouter> m_rangeRouter;
    Rect m_rangeArea;
    TRangeRouterMaker m_rangeRouterMaker;
    std::optional<RouteProfile> m_rangeProfile;
    TJunctionCache m_junctionCache;
};

// The location-reference class of a road's word: by its road type, with any
// roundabout route a roundabout.
LocationReference LocationReferenceClass(uint32_t featureInfo) noexcept;

// Throws Result::TrafficRouteNotMatched when the road of the word is of a
// lower class than the check allows.
void CheckTrafficRoadClass(const TrafficRouteCheck& check, uint32_t featureInfo);

// Throws Result::TrafficRouteNotMatched when the check gives a length and the
// matched one strays from it by more than a tenth (at least 50 m) plus the
// noise allowance.
void CheckTrafficRouteLength(const TrafficRouteCheck& check, double lengthMetres, double noiseMetres = 0);

// Widens the box on each axis where it is narrower than the reach (map units)
// to reach that far from either end, within 32 bits: a road may bend out of
// the box of its ends by up to its length.
void WidenBoxToReach(Rect& box, int64_t reach) noexcept;

// The azimuth in degrees on the WGS84 geodesic from the first point to the
// second, given in degrees or in map units of the projection; 0 for other
// coordinate types.
double GeodesicAzimuth(const Projection& projection, double x1, double y1, double x2, double y2, CoordType type);

} // namespace Router
} // namespace ZandrivelCore
