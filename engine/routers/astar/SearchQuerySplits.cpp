/*
 * Joins route points to the road graph for one query. AttachToArc decides whether an end of the
 * arc will do, or whether the arc has to be split and a connector added; SplitArc and AddConnector
 * then build the temporary nodes and arcs. Each change is kept as a record in m_splits, which owns
 * the node, the arcs and their path, while the query's lists refer to them by address.
 * RemoveSplits takes all of it back, after which numbering starts again at the graph's node count.
 */
#include "foundation/core/Result.h"
#include "geometry/ops/Segment.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/objects/BasicMapObject.h"
#include "mapdata/objects/MapObject.h"
#include "mapdata/routes/RoutePoint.h"
#include "routers/astar/SearchQuery.h"
#include "routing/profiles/DynamicRoutingInfo.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ZandrivelCore::AStar {

namespace {

// Metres of map-unit distance: 32 map units a projected metre.
double MetresBetween(const Point& a, const Point& b) { return std::hypot(double(b.x) - a.x, double(b.y) - a.y) / 32; }

bool HasHeading(const RoutePoint& point) { return point.HeadingVector.x != 0 || point.HeadingVector.y != 0; }

// The absolute difference of two angles brought into [0, pi].
double AbsoluteAngleDifference(double a, double b) { return std::fabs(std::remainder(a - b, 2 * std::numbers::pi)); }

constexpr Router::TravelDirection KDirections[] = {Router::TravelDirection::Forward, Router::TravelDirection::Backward};

} // namespace

const CNode* CSearchQuery::SplitArc(const CArc& arc, const Point& splitPoint, const CompiledRouteProfile& profile) {
    if (arc.PointCount < 2)
        throw Result(Result::InvalidArgument);
    // The record lives on the heap because the lists keep the addresses of its arcs and node; they
    // stay valid when m_splits grows.
    auto split = std::make_unique<CArcSplit>();
    split->Replaced = &arc;
    split->NewNode = NewNode(splitPoint);
    MapObjectPointer road = LoadMapObject(arc);

    Contour& path = split->Path;
    path = Geometry(arc);
    std::vector<OutlinePoint>& points = path.Points();
    // The path has to run from the arc's start to its end, as the first half is cut from its front
    // and the second from its back.
    if (Point(points.front()) != arc.Start->Position || points.front().type != OutlinePoint::OnCurve)
        std::reverse(points.begin(), points.end());
    PointToContour nearest;
    path.DistanceFromPoint({double(splitPoint.x), double(splitPoint.y)}, &nearest, ClosedContourAs::Line);
    const auto last = uint32_t(points.size()) - 1;
    const auto segment = uint32_t(std::clamp<int64_t>(nearest.segment, 0, last - 1));
    // A split at an inner point of the road splits there: a copy of the point
    // beside it would repeat the first point of a route that starts there.
    uint32_t at = segment + 1;
    // The bounds admit inner points only, so points at - 1 and at + 1 exist and both halves keep
    // at least two points.
    if (segment > 0 && Point(points[segment]) == splitPoint)
        at = segment;
    else if (segment + 1 < last && Point(points[segment + 1]) == splitPoint)
        at = segment + 1;
    else
        points.insert(points.begin() + std::ptrdiff_t(at), OutlinePoint(splitPoint));
    // With four points and a split inside segment 1, the new point goes in at index 2 of now five.
    // The first half takes points 0 to 2, the second 2 to 4, and both contain the split point.
    m_splitPoints.push_back({points[at - 1], points[at], points[at + 1]});
    if (road) {
        // The copy holds the arc's path with the split point, not the whole road. The point
        // numbers of the halves therefore fit it when FindNearestArc looks for a later route
        // point.
        split->RoadCopy = std::make_unique<CBasicMapObject>(road->LayerName(), MapObjectType::Line,
                                                            arc.DataBase->GetProjection(), road->Identifier(), 0);
        split->RoadCopy->AppendContour(Contour(path));
        split->RoadCopyDataBase = arc.DataBase;
    }

    for (CArc* half : {&split->First, &split->Second}) {
        half->DataBase = arc.DataBase;
        half->ObjectId = arc.ObjectId;
        half->RoadType = arc.RoadType;
        half->RestrictionList = arc.RestrictionList;
    }
    split->First.Start = arc.Start;
    split->First.End = split->NewNode.get();
    split->First.SetFromPath(path, 0, at + 1, m_graph->LookBackSquared);
    split->Second.Start = split->NewNode.get();
    split->Second.End = arc.End;
    split->Second.SetFromPath(path, at, uint32_t(points.size()) - at, m_graph->LookBackSquared);
    split->HasSecond = true;
    Attach(split->First);
    Attach(split->Second);
    // Both halves run the same way as the arc, so its dynamic data carries over with the direction
    // unchanged.
    for (const CArc* half : {&split->First, &split->Second})
        for (Router::TravelDirection direction : KDirections)
            profile.ApplyDynamicData({&arc, direction}, {half, direction});

    const CNode* node = split->NewNode.get();
    // This changes the query's lists alone; the arc itself lives on in the graph or in an earlier
    // split and may still be read by the caller.
    Detach(arc);
    m_splits.push_back(std::move(split));
    return node;
}

void CSearchQuery::RemoveSplits(const CompiledRouteProfile& profile) {
    // The profile's entries are keyed by arc address, so they have to go before m_splits frees the
    // arcs. Otherwise a later arc at the same address could pick them up.
    for (const std::unique_ptr<CArcSplit>& record : m_splits)
        for (Router::TravelDirection direction : KDirections) {
            EraseObjectEntries(profile, {&record->First, direction});
            if (record->HasSecond)
                EraseObjectEntries(profile, {&record->Second, direction});
        }
    // The flags are cleared while m_changedLists still tells which nodes carry them.
    for (const auto& [index, list] : m_changedLists)
        m_states[index].Flags &= uint8_t(~KListChanged);
    m_changedLists.clear();
    m_ownNodes.clear();
    m_ownLists.clear();
    // Drops the states of the own nodes, so that the next NewNode again matches index and state.
    m_states.resize(m_graphNodes);
    m_splits.clear();
    m_splitPoints.clear();
}

const CNode* CSearchQuery::AttachToArc(const RoutePoint& point, const NearestArcResult& nearest,
                                       const CompiledRouteProfile& profile, AttachMode mode, PointRole role,
                                       bool* approachMade) {
    const CArc& arc = *nearest.Arc;
    const double toStart = MetresBetween(point.Position, arc.Start->Position);
    const double toEnd = MetresBetween(point.Position, arc.End->Position);
    // At equal distances the end node is taken.
    const CNode* nearer = toStart < toEnd ? arc.Start : arc.End;
    // These returns leave approachMade untouched. A heading prevents the shortcut to an end within
    // 5 m, since the direction along the road still has to be considered.
    if (mode == AttachMode::NearerEndOnly || (!HasHeading(point) && (toStart <= 5 || toEnd <= 5)))
        return nearer;
    if (approachMade)
        *approachMade = false;

    const std::vector<OutlinePoint>& path = nearest.Path.Points();
    if (nearest.Segment == 0 || nearest.Segment >= path.size())
        throw Result(Result::InvalidArgument);
    const OutlinePoint p0 = path[size_t(nearest.Segment) - 1];
    const OutlinePoint p1 = path[size_t(nearest.Segment)];
    double nearestX = 0;
    double nearestY = 0;
    const double squared =
        DistanceSquaredToSegment(p0.x, p0.y, p1.x, p1.y, point.Position.x, point.Position.y, &nearestX, &nearestY);
    // Rounded to whole map units before the comparison below, so a position that rounds onto an
    // end uses that end instead of splitting off a half without length.
    const Point roadPoint(RoundHalfAway(nearestX), RoundHalfAway(nearestY));
    const double metres = std::sqrt(squared) / 32;
    const CNode* node = roadPoint == arc.Start->Position ? arc.Start
                        : roadPoint == arc.End->Position ? arc.End
                                                         : SplitArc(arc, roadPoint, profile);

    const std::vector<Router::TExtendedRoadType>& types = *m_graph->RoadTypes;
    // A road type outside the table counts as having no features, and so as not one-way.
    const uint32_t word = arc.RoadType < types.size() ? types[arc.RoadType].FeatureInfo : 0;
    const bool oneWay = FeatureInfo::FromWord(word).IsRoute() && (word & FeatureInfo::KOneWay);
    // An approach needs a start with a heading, within 10 m of a road that is not one-way. At 12 m
    // the connector is added as well, but it begins at the route point and ignores the heading.
    const bool approach = role == PointRole::Start && HasHeading(point) && metres <= 10 && !oneWay;
    if (metres <= 10 && !approach)
        return node;
    if (approach && approachMade)
        *approachMade = true;
    return AddConnector(point, nearest, node, roadPoint, role, approach);
}

const CNode* CSearchQuery::AddConnector(const RoutePoint& point, const NearestArcResult& nearest, const CNode* node,
                                        const Point& roadPoint, PointRole role, bool approach) {
    Point farPoint = point.Position;
    if (approach) {
        const OutlinePoint p0 = nearest.Path.Points()[size_t(nearest.Segment) - 1];
        const OutlinePoint p1 = nearest.Path.Points()[size_t(nearest.Segment)];
        const double heading = std::atan2(double(point.HeadingVector.y), double(point.HeadingVector.x));
        const double along = std::atan2(double(p1.y) - p0.y, double(p1.x) - p0.x);
        // On a segment running east, a heading 30 degrees off is turned to east and one 170
        // degrees off to west. One at 90 degrees fits neither way and is kept.
        const double difference = AbsoluteAngleDifference(heading, along);
        Point2<double> direction(point.HeadingVector.x, point.HeadingVector.y);
        if (difference <= std::numbers::pi / 4)
            direction = {double(p1.x) - p0.x, double(p1.y) - p0.y};
        else if (difference >= 3 * std::numbers::pi / 4)
            direction = {double(p0.x) - p1.x, double(p0.y) - p1.y};
        // For a road position of (1000, 500) and a direction of (320, 0) the length is 320 and the
        // far point (968, 500). A direction without length would divide by zero; with 1 the far
        // point falls on the road position.
        double length = std::hypot(direction.x, direction.y);
        if (length == 0)
            length = 1;
        // One metre behind the road position along the direction of travel.
        farPoint = Point(RoundHalfAway(roadPoint.x - direction.x * 32 / length),
                         RoundHalfAway(roadPoint.y - direction.y * 32 / length));
    }
    auto split = std::make_unique<CArcSplit>();
    split->NewNode = NewNode(farPoint);
    split->Path.Points() = {OutlinePoint(farPoint), OutlinePoint(roadPoint)};
    // Neither a replaced arc nor a road copy is set, so FindNearestArc does not score the
    // connector as a road. HasSecond is not set either, and RemoveSplits erases entries for this
    // one arc.
    CArc& connector = split->First;
    connector.DataBase = nearest.Arc->DataBase;
    connector.RoadType = nearest.Arc->RoadType;
    // The arc runs in the direction of travel: from the route point to the road for the start,
    // from the road to the route point otherwise.
    connector.Start = role == PointRole::Start ? split->NewNode.get() : node;
    connector.End = role == PointRole::Start ? node : split->NewNode.get();
    connector.SetFromPath(split->Path, 0, 2, m_graph->LookBackSquared);
    Attach(connector);
    const CNode* farNode = split->NewNode.get();
    m_splits.push_back(std::move(split));
    return farNode;
}

} // namespace ZandrivelCore::AStar
