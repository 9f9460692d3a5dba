/*
 * Finds what stands at a route node and describes the turn the route makes there. The roads come
 * either from identifiers the caller gives, loaded from the main data base, or from a tile of
 * roads cached in the router, which neighbouring nodes share and which is reloaded when the node
 * leaves the tile or the profile changes. Each road through the node is cut into arcs, and the
 * arcs whose next point lies on the incoming or outgoing path become the route's own. Arcs that no
 * road supplied are made up from the paths, so AnalyseJunction gets both, and its counts then fill
 * the Turn.
 */
#include "routing/junctions/JunctionDiscovery.h"

#include "foundation/core/Angles.h"
#include "foundation/core/Result.h"
#include "foundation/core/ScopeGuard.h"
#include "foundation/core/String.h"
#include "geometry/ops/ClipRegion.h"
#include "geometry/shapes/Path.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/objects/FeatureTypes.h"
#include "mapdata/objects/MapObject.h"
#include "mapdata/routes/Turn.h"
#include "routing/junctions/JunctionInfo.h"
#include "routing/junctions/PathEndAngles.h"
#include "routing/profiles/CompiledRouteProfile.h"
#include "routing/profiles/ExtendedRoadType.h"
#include "routing/router/Router.h"

#include <numbers>
#include <optional>
#include <string_view>
#include <utility>

namespace ZandrivelCore {

namespace {
// About 2 km in metric maps: one load of the maps serves every junction of a
// route inside it.
constexpr int32_t KTileSize = 65536;
// Clearing the low 16 bits gives the tile's origin, which works only while KTileSize is a power of
// two.
constexpr uint32_t KTileMask = ~uint32_t(KTileSize - 1);
constexpr std::u16string_view KJunctionLayer = u"amenity/minor";
// Used when roads come by identifier: the caller then supplies the signal too, so only junctions
// are searched for.
constexpr std::u16string_view KJunctionCondition = u"(@feature_type=='jct')";
constexpr std::u16string_view KJunctionOrSignalCondition = u"(@feature_type=='jct') or (@feature_type=='trf')";
constexpr uint16_t KJunctionType = FeatureType::FromLetters("jct");

// The square reaches one unit past the node on each side, so a road found with it may merely pass
// close by. AddRoadArcs still makes arcs only at points equal to the node.
Rect JunctionRect(const Point& node) noexcept {
    return Rect(Rect::HeldSum(node.x, -1), Rect::HeldSum(node.y, -1), Rect::HeldSum(node.x, 1),
                Rect::HeldSum(node.y, 1));
}

// Rounds down for negative coordinates as well, thanks to two's complement: 70000 gives 65536 and
// -1 gives -65536, so tiles left of zero are as wide as the others.
int32_t TileOrigin(int32_t coordinate) noexcept { return int32_t(uint32_t(coordinate) & KTileMask); }

Rect TileOf(const Point& node) noexcept {
    const int32_t x = TileOrigin(node.x);
    const int32_t y = TileOrigin(node.y);
    // The last tile of the 32-bit range ends at its largest value.
    const auto end = [](int32_t origin) {
        // The sum is taken in 64 bits because the last origin, 2147418112, plus 65536 is
        // 2147483648, one more than an int32_t holds.
        return int32_t(std::min<int64_t>(int64_t(origin) + KTileSize, Rect::Highest));
    };
    return Rect(x, y, end(x), end(y));
}

bool IsNode(const OutlinePoint& point, const Point& node) noexcept {
    return point == OutlinePoint(node, OutlinePoint::OnCurve);
}

// The point next to the node on a path: its second point when it starts at the
// node, else its last point but one. The path has two points or more.
OutlinePoint NextToNode(const MContour& path, const Point& node) {
    if (IsNode(path.Point(0), node))
        return path.Point(1);
    return path.Point(path.PointCount() - 2);
}

// A copy, because InsertSplitPoints adds points to it and the end-angle function reads a
// contiguous run.
std::vector<OutlinePoint> PointsOf(const MContour& contour) {
    std::vector<OutlinePoint> points;
    points.reserve(contour.PointCount());
    for (size_t i = 0; i < contour.PointCount(); ++i)
        points.push_back(contour.Point(i));
    return points;
}

// The direction in which the path leaves the node: along it when it starts
// there, else back along it from its end.
double PathAngleAtNode(const MContour& path, const Point& node) {
    const std::vector<OutlinePoint> points = PointsOf(path);
    const RunDirection direction = IsNode(points.front(), node) ? RunDirection::Forward : RunDirection::Backward;
    // A backward run is read from its last point, so start is the angle at the node in both cases
    // and points away from it, as JunctionArc requires.
    return GetOutlinePointEndAngles(points, direction, KEndAngleLookBack).start;
}

// Puts each split point between the two neighbours it names, whichever way round the road stores
// them: with points A, B, C and a split between C and B, the result is A, B, split, C. A split
// whose two points are not neighbours in this road changes nothing, so one list can serve all the
// roads at the node.
void InsertSplitPoints(std::vector<OutlinePoint>& points, const TSplitPointList& splitPoints) {
    for (const TSplitPoint& split : splitPoints) {
        for (size_t i = 0; i + 1 < points.size(); ++i) {
            const bool forward = points[i] == split.Before && points[i + 1] == split.After;
            const bool backward = points[i] == split.After && points[i + 1] == split.Before;
            if (forward || backward) {
                points.insert(points.begin() + std::ptrdiff_t(i) + 1, split.Split);
                // Each split goes in once. The list is worked in order, so a later split on the
                // same edge has to name the neighbours as they stand after this insertion.
                break;
            }
        }
    }
}

String NameOf(const MapObject& object, const std::string& locale) {
    return String(object.StringAttributeForLanguage(String(), locale.empty() ? nullptr : locale.c_str()));
}

// The name follows the locale, while the reference is read without one.
void SetJunctionTexts(Turn& turn, const MapObject& junction, const std::string& locale) {
    turn.JunctionName = NameOf(junction, locale);
    turn.JunctionRef = String(junction.StringAttribute(String("_jr")));
}

// What the node search found: the roads at the node (borrowed from the cache
// or owned by the loaded list) and whether a signal stands there.
struct TNodeRoads {
    // These point to the objects themselves, not into the loaded list, so they stay good when that
    // list grows or the struct is moved.
    std::vector<const MapObject*> roads;
    std::vector<MapObjectPointer> loaded;
    TrafficSignal signal = TrafficSignal::None;
};

TNodeRoads RoadsByIdentifier(Router::CRouter& router, Turn& turn, const Point& node,
                             const TJunctionObjects& junctionObjects) {
    // The main data base must exist; AnalyseJunctionTurn checks this before it calls.
    CMapDataBase& main = *router.MainDataBase();
    TNodeRoads found;
    for (const uint64_t identifier : junctionObjects.roadIdentifiers) {
        MapObjectPointer road;
        try {
            road = main.LoadObjectById(identifier);
        } catch (const Result& result) {
            // An identifier the data base does not know is skipped and the remaining roads still
            // count. Every other failure goes on to the caller.
            if (result.Code() != Result::NotFound)
                throw;
        }
        if (!road)
            continue;
        // The plain pointer has to be taken before the owning one is moved into the list.
        found.roads.push_back(road.get());
        found.loaded.push_back(std::move(road));
    }
    found.signal = junctionObjects.signal;
    std::vector<MapObjectPointer> junctions;
    const String condition(KJunctionCondition);
    main.FindInLayerWithFunction(String(KJunctionLayer), ClipRegion(JunctionRect(node)), junctions, &condition);
    if (!junctions.empty())
        SetJunctionTexts(turn, *junctions.front(), router.Locale());
    return found;
}

// Lists the roads of the node's tile without decoding them, where the data
// bases can, and reads the tile's junctions and signals. The tile counts as
// loaded only once all of it is: a failure leaves the cache empty, so that the
// next node loads it again rather than using part of it.
void ReloadTile(Router::CRouter& router, const Point& node) {
    Router::TJunctionCache& cache = router.JunctionCache();
    const auto empty = [&cache]() noexcept {
        cache.roads.clear();
        cache.boxes.clear();
        cache.objects.clear();
    };
    // The area goes first and is set again last. RoadsFromCache reloads whenever it is empty, so a
    // load that throws halfway is never taken for a finished tile.
    cache.area = Rect();
    empty();
    TScopeGuard leaveEmpty(empty);
    const Rect tile = TileOf(node);
    // Kept in the cache because DecodeTileRoad needs the same route types later, when it decodes a
    // road of this listing.
    cache.routeTypes = CompiledRouteProfile::FilterRouteTypes(&router.Compiled());
    std::vector<TRoadEntry> entries;
    for (const std::shared_ptr<CMapDataBase>& dataBase : *router.MapData()) {
        entries.clear();
        dataBase->ListRoads(entries, tile, cache.routeTypes);
        for (TRoadEntry& entry : entries) {
            // boxes and roads run in parallel: index i means the same road in both. The box is
            // copied before the entry is moved away.
            cache.boxes.push_back(entry.box);
            cache.roads.push_back(TTileRoad{std::move(entry), dataBase.get(), TileRoadState::Listed});
        }
    }
    std::vector<MapObjectPointer> objects;
    const String condition(KJunctionOrSignalCondition);
    router.MainDataBase()->FindInLayerWithFunction(String(KJunctionLayer), ClipRegion(tile), objects, &condition);
    for (MapObjectPointer& object : objects) {
        // The condition lets only the two feature types through, so an object that is not a
        // junction is a traffic signal.
        const bool isJunction = object->GetFeatureInfo().GetFeatureType() == KJunctionType;
        cache.objects.push_back(TJunctionObject{std::move(object), isJunction});
    }
    // Usable and Refused are verdicts of this profile's filter, so the cache holds only for this
    // profile and RoadsFromCache compares the identifier.
    cache.profileId = router.Compiled().Id;
    cache.area = tile;
    leaveEmpty.Dismiss();
}

// Decodes a listed road and puts it through the road filter, as the road
// loader and the filter would have taken it when the tile was loaded whole.
void DecodeTileRoad(Router::CRouter& router, size_t index) {
    Router::TJunctionCache& cache = router.JunctionCache();
    TTileRoad& tileRoad = cache.roads[index];
    TRoadEntry& entry = tileRoad.entry;
    // An entry may already carry its road from the listing; otherwise it is decoded with the area
    // and route types it was listed with. If decoding throws, the road stays Listed and the next
    // node that meets its box tries again.
    MapObjectPointer road =
        entry.road ? std::move(entry.road) : tileRoad.dataBase->DecodeRoad(entry, cache.area, cache.routeTypes);
    if (!road || !CompiledRouteProfile::RoadFilter(&router.Compiled(), *road,
                                                   RoadFilterOptions{RestrictedRoads::Allow, Ferries::Keep})) {
        // A refused road keeps its slot, since removing it would shift the indexes shared with
        // boxes. The state alone bars it, as RoadsFromCache takes Usable roads only.
        tileRoad.state = TileRoadState::Refused;
        cache.boxes[index] = Rect::EmptyBox();
        return;
    }
    // The road's own box replaces the listed one and is read before the road is moved into the
    // entry.
    cache.boxes[index] = road->BoundingBox();
    entry.road = std::move(road);
    tileRoad.state = TileRoadState::Usable;
}

// True when the box, edges included, meets the rectangle.
bool BoxMeets(const Rect& box, const Rect& rect) noexcept {
    return box.maxX >= rect.minX && box.minX <= rect.maxX && box.maxY >= rect.minY && box.minY <= rect.maxY;
}

bool StartsAt(const MapObject& object, const Point& node) {
    // A point object's box has both corners at the point, so comparing the lower corner is enough
    // to place it.
    const Rect box = object.BoundingBox();
    return box.minX == node.x && box.minY == node.y;
}

// The roads returned are borrowed from the cache. They must not be used after the next ReloadTile,
// which a node in another tile or a changed profile brings about.
TNodeRoads RoadsFromCache(Router::CRouter& router, Turn& turn, const Point& node) {
    Router::TJunctionCache& cache = router.JunctionCache();
    // A node belongs to the cached tile when its origin is the tile's: with the tile starting at x
    // 65536, a node at 70000 is inside and one at 131072 belongs to the next tile.
    const bool outside =
        cache.area.IsEmpty() || TileOrigin(node.x) != cache.area.minX || TileOrigin(node.y) != cache.area.minY;
    if (outside || cache.profileId != router.Compiled().Id)
        ReloadTile(router, node);
    TNodeRoads found;
    const Rect nodeRect = JunctionRect(node);
    // A tile holds hundreds of roads of which a route's nodes meet a few: a
    // road whose box (edges included) misses the node's cannot meet it, and
    // is not even decoded. A decoded road's box is its own.
    for (size_t i = 0; i < cache.boxes.size(); ++i) {
        if (!BoxMeets(cache.boxes[i], nodeRect))
            continue;
        TTileRoad& tileRoad = cache.roads[i];
        if (tileRoad.state == TileRoadState::Listed) {
            DecodeTileRoad(router, i);
            // Decoding has just replaced the box, so the test is repeated with the new one.
            if (!BoxMeets(cache.boxes[i], nodeRect))
                continue;
        }
        // Meeting boxes prove little for a long diagonal road, so the road's shape itself is
        // tested against the node's square.
        if (tileRoad.state == TileRoadState::Usable && tileRoad.entry.road->IntersectsRect(nodeRect))
            found.roads.push_back(tileRoad.entry.road.get());
    }
    bool named = false;
    for (const TJunctionObject& object : cache.objects) {
        if (!StartsAt(*object.object, node))
            continue;
        // The first junction at the node names the turn; further ones are passed over, and several
        // signals count as one.
        if (object.isJunction && !named) {
            SetJunctionTexts(turn, *object.object, router.Locale());
            named = true;
        } else if (!object.isJunction && found.signal == TrafficSignal::None) {
            found.signal = TrafficSignal::Present;
        }
    }
    return found;
}

// The arcs at the node with the ones the route runs along.
struct TNodeArcs {
    std::vector<JunctionArc> arcs;
    // Indexes rather than pointers, since the arcs may move in memory as the vector grows. Both
    // are set once AddMissingArcs has run.
    std::optional<size_t> inArc;
    std::optional<size_t> outArc;
};

Router::TExtendedRoadType ArcRoadType(const MapObject& road, bool leavingForward) {
    Router::TExtendedRoadType type = Router::TExtendedRoadType::FromMapObject(road);
    if (!FeatureInfo::FromWord(type.FeatureInfo).IsRoute())
        return type;
    // Bit 26 now tells whether leaving the node along the arc runs against the one-way direction.
    const uint32_t direction = type.FeatureInfo & FeatureInfo::KOneWayDirectionBits;
    // A one-way road carries the one-way bit alone when traffic follows its point order, and both
    // direction bits when it runs against it. For a road one-way along its points, the arc towards
    // the later point is clear and the arc towards the earlier point gets bit 26. A two-way road
    // has the bit cleared.
    const bool against =
        leavingForward ? direction == FeatureInfo::KOneWayDirectionBits : direction == FeatureInfo::KOneWay;
    type.FeatureInfo =
        against ? type.FeatureInfo | FeatureInfo::KOneWayBackward : type.FeatureInfo & ~FeatureInfo::KOneWayBackward;
    return type;
}

void AddRoadArcs(TNodeArcs& result, const MapObject*& outgoingRoad, const MapObject& road, const Point& node,
                 const TSplitPointList* splitPoints, const OutlinePoint& inNext, const OutlinePoint& outNext) {
    std::vector<OutlinePoint> points = PointsOf(road.Contour(0));
    if (splitPoints)
        InsertSplitPoints(points, *splitPoints);
    // The view is taken after the split points are in, because inserting may move the vector's
    // storage.
    const std::span<const OutlinePoint> all(points);
    const size_t last = points.size() - 1;
    const auto addArc = [&](const OutlinePoint& neighbour, Router::TExtendedRoadType type, float angle) {
        JunctionArc arc;
        arc.Angle = angle;
        arc.RoadType = type;
        result.arcs.push_back(arc);
        // The route's arcs are recognised by their neighbouring point, which is why split points
        // must be inserted first: a path that starts or ends on a split has it as its next point.
        // When the route turns back on itself, one arc can be both in-arc and out-arc.
        if (neighbour == inNext)
            result.inArc = result.arcs.size() - 1;
        if (neighbour == outNext) {
            result.outArc = result.arcs.size() - 1;
            if (!outgoingRoad)
                outgoingRoad = &road;
        }
    };
    // Every visit to the node counts. A road ending there gives one arc, a road passing through
    // gives two, and a loop that starts and ends there gives two as well. With the node at index 2
    // of five points, the arcs lead to points 1 and 3, measured over points 0 to 2 backward and 2
    // to 4 forward.
    for (size_t i = 0; i <= last; ++i) {
        if (!IsNode(points[i], node))
            continue;
        if (i > 0)
            addArc(points[i - 1], ArcRoadType(road, false),
                   GetOutlinePointEndAngles(all.first(i + 1), RunDirection::Backward, KEndAngleLookBack).start);
        if (i < last)
            addArc(points[i + 1], ArcRoadType(road, true),
                   GetOutlinePointEndAngles(all.subspan(i), RunDirection::Forward, KEndAngleLookBack).start);
    }
}

// Without a known road the out-arc counts as a plain road.
Router::TExtendedRoadType MadeUpOutType(const MapObject* outgoingRoad) {
    if (outgoingRoad)
        return Router::TExtendedRoadType::FromMapObject(*outgoingRoad);
    Router::TExtendedRoadType type;
    type.FeatureInfo = FeatureInfo(FeatureType::Road).Word();
    return type;
}

JunctionArc MadeUpArc(double angle, Router::TExtendedRoadType type) {
    JunctionArc arc;
    arc.Angle = angle;
    arc.RoadType = type;
    return arc;
}

// Makes up the arcs the roads did not give, from the paths themselves.
void AddMissingArcs(TNodeArcs& result, const MapObject* outgoingRoad, const Point& node, const MContour& incomingPath,
                    const MContour& outgoingPath) {
    Router::TExtendedRoadType unknown;
    unknown.FeatureInfo = FeatureInfo(FeatureType::UnknownRoute).Word();
    // When neither path matches a road, the arcs found are dropped as well. The analysis then sees
    // two arcs only, which makes one choice and no alternatives on either side.
    if (!result.inArc && !result.outArc) {
        result.arcs.clear();
        result.arcs.push_back(MadeUpArc(PathAngleAtNode(incomingPath, node), unknown));
        result.arcs.push_back(MadeUpArc(PathAngleAtNode(outgoingPath, node), MadeUpOutType(outgoingRoad)));
        result.inArc = 0;
        result.outArc = 1;
        return;
    }
    // Here at most one of the two is missing, and the arcs of the real roads stay in as
    // alternatives.
    if (!result.inArc) {
        result.arcs.push_back(MadeUpArc(PathAngleAtNode(incomingPath, node), unknown));
        result.inArc = result.arcs.size() - 1;
    } else if (!result.outArc) {
        result.arcs.push_back(MadeUpArc(PathAngleAtNode(outgoingPath, node), MadeUpOutType(outgoingRoad)));
        result.outArc = result.arcs.size() - 1;
    }
}

} // namespace

// Adds to the list without clearing it, and a road that two data bases deliver appears once for
// each. The data base is kept as a plain pointer, so the array's data bases must outlive the list.
void ForEachMapObjectInDataBases(const CMapDataBaseArray& dataBases, TFoundRoadList& roads, const Rect& mapRect,
                                 const CompiledRouteProfile* profile, RoadFilterOptions options,
                                 std::shared_ptr<StackAllocatorBase> queryData) {
    const uint32_t routeTypes = CompiledRouteProfile::FilterRouteTypes(profile);
    for (const std::shared_ptr<CMapDataBase>& dataBase : dataBases) {
        CMapDataBase* source = dataBase.get();
        source->LoadRoads(
            [&](MapObjectPointer road) {
                if (CompiledRouteProfile::RoadFilter(profile, *road, options))
                    roads.push_back(TFoundRoad{std::move(road), source});
                return true;
            },
            mapRect, queryData, routeTypes);
    }
}

// The fallback for when no arc led to the outgoing path's next point: a road already chosen stays,
// a single road at the node is taken without a test, and among several the first that comes within
// one unit of the next point wins. It may leave the road null.
void PickOutRoad(const MapObject*& outgoingRoad, const std::vector<const MapObject*>& roadsAtNode,
                 const MContour& outgoingPath, const OutlinePoint& nextPoint) {
    if (outgoingRoad)
        return;
    if (roadsAtNode.size() == 1) {
        outgoingRoad = roadsAtNode.front();
        return;
    }
    if (outgoingPath.PointCount() < 2)
        return;
    const Rect nearNext = JunctionRect(nextPoint);
    for (const MapObject* road : roadsAtNode) {
        if (road->IntersectsRect(nearNext)) {
            outgoingRoad = road;
            return;
        }
    }
}

void AnalyseJunctionTurn(Router::CRouter& router, Turn& turn, JunctionInfo& info, const Point& node,
                         const MContour* incomingPath, const MContour& outgoingPath,
                         const TJunctionTurnOptions& options) {
    // The reset comes before the search, which writes the junction's name and reference into the
    // turn. An early return leaves both results at their defaults.
    turn = Turn();
    info = JunctionInfo();
    const MapObject* privateRoad = nullptr;
    // Refers to the caller's pointer if one was given, else to a local one, so the code below can
    // set it without asking.
    const MapObject*& outgoingRoad = options.outgoingRoad ? *options.outgoingRoad : privateRoad;
    outgoingRoad = nullptr;
    // NextToNode and the made-up arcs need paths of at least two points.
    if (!router.MainDataBase() || (incomingPath && incomingPath->PointCount() < 2) || outgoingPath.PointCount() < 2)
        return;
    TNodeRoads found = options.junctionObjects ? RoadsByIdentifier(router, turn, node, *options.junctionObjects)
                                               : RoadsFromCache(router, turn, node);
    const OutlinePoint outNext = NextToNode(outgoingPath, node);
    // Without an incoming path, as at a departure, there is no turn to measure: only the junction
    // texts and the outgoing road are found, and info keeps its defaults.
    if (incomingPath) {
        const OutlinePoint inNext = NextToNode(*incomingPath, node);
        TNodeArcs nodeArcs;
        for (const MapObject* road : found.roads)
            if (road->ContourCount() == 1)
                AddRoadArcs(nodeArcs, outgoingRoad, *road, node, options.splitPoints, inNext, outNext);
        // Runs after the arcs, whose exact match takes precedence, and before AddMissingArcs,
        // which takes the made-up out-arc's type from this road.
        PickOutRoad(outgoingRoad, found.roads, outgoingPath, outNext);
        AddMissingArcs(nodeArcs, outgoingRoad, node, *incomingPath, outgoingPath);
        // No restriction lists are passed: the arcs built here carry no list number, so info never
        // reports a restricted turn.
        AnalyseJunction(info, router.Compiled(), nullptr, nodeArcs.arcs, *nodeArcs.inArc, *nodeArcs.outArc,
                        found.signal);
        // The arc points away from the node while the turn wants the direction of travel. Arriving
        // from the south, the arc's -pi/2 becomes pi/2, heading north.
        const double inAngle = nodeArcs.arcs[*nodeArcs.inArc].Angle;
        turn.SetFromJunction(TJunctionPassage{inAngle < 0 ? inAngle + KPi : inAngle - KPi,
                                              nodeArcs.arcs[*nodeArcs.outArc].Angle, DirectionUnit::ArcRadians,
                                              info.Choices, info.LeftAlternatives, info.RightAlternatives,
                                              info.NearParallelRoad, info.IntoLowerRankRoad});
    } else {
        PickOutRoad(outgoingRoad, found.roads, outgoingPath, outNext);
    }
    // Roads loaded by identifier die with this call.
    if (!found.loaded.empty())
        outgoingRoad = nullptr;
}

} // namespace ZandrivelCore
