/*
 * Finds the cheapest path between two route points with an A* search over road nodes and the turns
 * between them, then hands that path out as route segments or as a traffic contour. CreateRoute
 * prepares the graph: each point's road nodes are split at the matched position and a route-point
 * node is joined to the pieces by turns. SearchStep then settles nodes until the end is found, and
 * the predecessors are walked back into m_routeNodes, which MakeRoute and MatchTrafficRoute read,
 * so CreateRoute must have succeeded first. Temporary nodes, labels and turns sit at the ends of
 * the same vectors as the graph's own, and ResetSearch cuts them off again. A label has the same
 * index as its node, so the two vectors must grow and shrink together.
 */
#include "foundation/core/Angles.h"
#include "foundation/core/Result.h"
#include "geometry/ops/PathQueries.h"
#include "geometry/shapes/Point.h"
#include "mapdata/addresses/AddressAtPoint.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/objects/MapObject.h"
#include "mapdata/routes/Route.h"
#include "mapdata/routes/RoutePoint.h"
#include "mapdata/routes/Turn.h"
#include "routers/astar/ArcBearings.h"
#include "routers/turnexpanded/TurnExpandedRouter.h"
#include "routing/junctions/FoundRoad.h"
#include "routing/junctions/JunctionDiscovery.h"
#include "routing/junctions/JunctionInfo.h"
#include "routing/profiles/CompiledRouteProfile.h"
#include "routing/profiles/DynamicRoutingInfo.h"
#include "routing/route/RouteAssembly.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace ZandrivelCore::TurnExpanded {

namespace {

// Doubles as the "no match" score: FindRoadNodes accepts a road only when its distance is below
// this value.
constexpr double KNoDistance = std::numeric_limits<double>::max();
// Metres on the ground of a degree of latitude: the heuristic's scale.
constexpr double KMetresPerDegree = 111319.49079327357;
// Route-point legs shorter than this many metres are left out of a route.
constexpr uint32_t KShortestLeg = 10;
// A point this close to its road starts on the road.
constexpr double KOnRoadMetres = 10;
// Equals the default of TNodeMatch::A and B, so a direction that was not matched compares equal to
// it.
constexpr uint32_t KNoNode = UINT32_MAX;

[[noreturn]] void NoRoadNear(bool isStart) { throw Result(isStart ? Result::NoRoadNearStart : Result::NoRoadNearEnd); }

// The point of the contour at a fractional index, rounded to map units;
// indices are clamped to the contour.
OutlinePoint PointAtIndex(const ContourView& contour, double index) {
    // Interpolates between the two neighbouring points. With x = 100 at point 2 and x = 180 at
    // point 3, index 2.25 gives 100 + 80 * 0.25 = 120.
    const size_t count = contour.PointCount();
    if (count == 0)
        throw Result(Result::Corrupt);
    // Clamping keeps At(whole) inside the contour: with 5 points an index of 7.3 becomes 4 and
    // yields the last point.
    index = std::clamp(index, 0.0, double(count - 1));
    const auto whole = size_t(std::floor(index));
    const double fraction = index - double(whole);
    const OutlinePoint a = contour.At(whole);
    // A whole index returns the vertex unrounded, and at the last vertex this also avoids reading
    // the point after it.
    if (fraction == 0 || whole + 1 >= count)
        return OutlinePoint(a.x, a.y);
    const OutlinePoint b = contour.At(whole + 1);
    return OutlinePoint(RoundHalfAway(a.x + (double(b.x) - a.x) * fraction),
                        RoundHalfAway(a.y + (double(b.y) - a.y) * fraction));
}

// The absolute difference of two angles brought into 0..pi.
double AngleBetween(double a, double b) { return std::fabs(std::remainder(a - b, KTwoPi)); }

// A zero vector stands for a point without a heading.
bool HasHeading(const RoutePoint& point) { return point.HeadingVector.x != 0 || point.HeadingVector.y != 0; }

// Returns the fractional index of the place on the path nearest to the point; the segment number
// is written only when asked for.
double NearestIndexOn(const Contour& path, const Point& at, int64_t* segment) {
    PointToContour nearest;
    path.DistanceFromPoint({double(at.x), double(at.y)}, &nearest, ClosedContourAs::Line);
    if (segment)
        *segment = nearest.segment;
    return nearest.position;
}

} // namespace

// Undoes what the last search did to the nodes and turns and makes its labels stale. PrepareSearch
// relies on this running before new temporaries are added, because the counts below say how much
// to cut from the ends.
void CTurnExpandedRouter::ResetSearch() {
    m_startNode = KNoNode;
    m_endNode = KNoNode;
    m_heap.clear();
    m_routeNodes.clear();
    // Labels of an older generation count as unreached, so they need no clearing between searches.
    ++m_generation;
    m_found = false;
    m_settledCount = 0;
    std::vector<CRoadNode>& nodes = *m_nodes;
    // Goes from the newest copy to the oldest. When start and end lie on the same node it is split
    // twice, and the second copy already holds the shortened node; restoring the first copy last
    // brings back the full one. This must happen before the vector is cut, since the end may have
    // split a piece made for the start, whose index lies among the temporaries.
    for (auto saved = m_savedNodes.rbegin(); saved != m_savedNodes.rend(); ++saved)
        nodes[saved->first] = std::move(saved->second);
    m_savedNodes.clear();
    nodes.resize(nodes.size() - m_temporaryNodes);
    m_labels.resize(m_labels.size() - m_temporaryNodes);
    m_turns.resize(m_turns.size() - m_temporaryTurns);
    m_temporaryNodes = 0;
    m_temporaryTurns = 0;
    m_splitPoints.clear();
}

// The outputs are zeroed before anything can throw, so after a failed search they do not hold
// values of an earlier one.
void CTurnExpandedRouter::CreateRoute(const RoutePoint& start, const RoutePoint& end, Router::LegAttachment attachment,
                                      uint64_t* cost, RouteStatistics* statistics) {
    if (cost)
        *cost = 0;
    if (statistics)
        *statistics = RouteStatistics();
    PrepareSearch(start, end, attachment);
    m_found = false;
    // The work is done in the condition: a step returns false once the end is settled or the heap
    // has run empty, and m_found tells the two apart.
    while (SearchStep()) {
    }
    if (!m_found)
        throw Result(Result::NotConnected);
    // Walks backwards: a label names the turn that reached its node, and that turn's From is the
    // node before. The result is therefore end first and is reversed below.
    for (uint32_t node = m_endNode;;) {
        m_routeNodes.push_back(node);
        if (node == m_startNode)
            break;
        const uint32_t turn = m_labels[node].Predecessor;
        // Catches a node without a predecessor, whose turn is UINT32_MAX, before it is used as an
        // index.
        if (turn >= m_turns.size())
            throw Result(Result::General);
        node = m_turns[turn].From;
    }
    std::reverse(m_routeNodes.begin(), m_routeNodes.end());
    // A label's cost is the cost of arriving at the node's start, so the end node's own cost is
    // not part of it.
    if (cost)
        *cost = m_labels[m_endNode].Cost;
}

// The order matters: the old search is removed first so that costs are refreshed on the whole
// graph, the start is added before the end so that the end can match pieces split off for the
// start, and costs are computed again once the lengths and turns are final.
void CTurnExpandedRouter::PrepareSearch(const RoutePoint& start, const RoutePoint& end,
                                        Router::LegAttachment attachment) {
    ResetSearch();
    RefreshCosts();
    const bool legs = attachment == Router::LegAttachment::Nodes;
    m_startNode = AddRoutePointNode(start, attachment, true, !legs);
    m_endNode = AddRoutePointNode(end, attachment, false, !legs);
    BringCostsUpToDate();
    const std::vector<CRoadNode>& nodes = *m_nodes;
    const CRoadNode& target = nodes[m_endNode];
    m_targetLongitude = target.StartLongitude;
    m_targetLatitude = target.StartLatitude;
    // Of the two ends, the latitude farther from the equator gives the smaller cosine, so that
    // east-west distances are rather underestimated than overestimated. For ends at 50 and 60
    // degrees the factor is cos 60 = 0.5 and not cos 50 = 0.64.
    const double latitude =
        std::max(std::fabs(double(target.StartLatitude)), std::fabs(double(nodes[m_startNode].StartLatitude)));
    m_cosineFactor = std::cos(latitude * KRadiansPerDegree);
    // The area state passed here has no effect: without a predecessor NextAreaState looks at the
    // node's own flag.
    Open(m_startNode, UINT32_MAX, 0, 0);
}

// Prices what the splitting changed: temporary nodes, shortened graph nodes and temporary turns.
// New turns carry cost 0 until this has run, so the search must not start before it.
void CTurnExpandedRouter::BringCostsUpToDate() {
    RefreshCosts();
    std::vector<CRoadNode>& nodes = *m_nodes;
    const CompiledRouteProfile& profile = Compiled();
    for (size_t i = nodes.size() - m_temporaryNodes; i < nodes.size(); ++i) {
        // SetCost also sets the restricted flag. Route-point nodes, known by their id 0, must keep
        // the flag given by AddRoutePointNode, while pieces of roads take the one that follows
        // from their road type.
        const uint8_t restricted = nodes[i].Restricted;
        nodes[i].SetCost(profile, *m_roadTypes);
        if (nodes[i].Id == 0)
            nodes[i].Restricted = restricted;
    }
    // The saved indices are those of the split nodes, whose shorter length needs a new cost; the
    // copies themselves stay untouched for ResetSearch.
    for (const auto& saved : m_savedNodes)
        nodes[saved.first].SetCost(profile, *m_roadTypes);
    for (size_t i = m_turns.size() - m_temporaryTurns; i < m_turns.size(); ++i) {
        const TTurnCostAndTime costAndTime = TurnCostAndTime(m_turns[i].TurnClass, profile);
        m_turns[i].TurnCost = costAndTime.cost;
        m_turns[i].TurnTime = int32_t(costAndTime.seconds);
    }
}

// Matches the point to a road, splits both directions of travel at the chosen place and adds a
// node that leaves into the pieces after the split and is entered from the pieces before it.
// Returns the index of the new node.
uint32_t CTurnExpandedRouter::AddRoutePointNode(const RoutePoint& point, Router::LegAttachment attachment, bool isStart,
                                                bool matchStreet) {
    const TNodeMatch match = FindRoadNodes(point, isStart, matchStreet);
    const bool legs = attachment == Router::LegAttachment::Nodes;
    Point at = point.Position;
    if (legs) {
        // With route-point legs the road is joined at an end of the matched piece instead of at
        // the nearest position: the start of A or of B, whichever is closer to the point, B on a
        // tie.
        const Point a = (*m_nodes)[match.A].Start;
        at = a;
        if (match.B != KNoNode) {
            const Point b = (*m_nodes)[match.B].Start;
            const double toA = std::hypot(double(a.x) - point.Position.x, double(a.y) - point.Position.y);
            const double toB = std::hypot(double(b.x) - point.Position.x, double(b.y) - point.Position.y);
            if (toB <= toA)
                at = b;
        }
    }
    const uint32_t a = SplitNode(match.A, at);
    const uint32_t b = match.B != KNoNode ? SplitNode(match.B, at) : KNoNode;

    std::vector<CRoadNode>& nodes = *m_nodes;
    Point position = at;
    double distance = match.DistanceMetres;
    // A point within 10 m of its road is moved onto the split position, so its leg has no distance
    // of its own. Farther points keep their position and the matched distance.
    if (!legs && distance < KOnRoadMetres) {
        position = nodes[a].Start;
        if (HasHeading(point)) {
            const std::vector<OutlinePoint>& path = match.Path.Points();
            // Keeps next and next - 1 inside a path of two or more points, also when the nearest
            // segment is the last one.
            const auto next = size_t(std::clamp<int64_t>(match.Segment + 1, 1, int64_t(path.size()) - 1));
            double road = std::atan2(double(path[next].y) - path[next - 1].y, double(path[next].x) - path[next - 1].x);
            const double heading = std::atan2(double(point.HeadingVector.y), double(point.HeadingVector.x));
            // Snaps the heading to the road's line. A heading 10 degrees off the road takes the
            // road's direction, one 170 degrees off takes the opposite direction, and one 90
            // degrees off is kept as it is.
            const double difference = AngleBetween(road, heading);
            double direction = heading;
            if (difference <= KPi / 4)
                direction = road;
            else if (difference >= 3 * KPi / 4)
                direction = road + KPi;
            // Sets the node 32 map units, one metre, back against the direction. Its short path to
            // the split then has a bearing along the heading, from which SetTurnClassFromGeometry
            // can tell the two directions of the road apart.
            position = Point(RoundHalfAway(position.x - std::cos(direction) * 32),
                             RoundHalfAway(position.y - std::sin(direction) * 32));
            distance = 1;
        }
    }

    CRoadNode routePoint;
    routePoint.Start = position;
    const Point2<double> degrees = m_dataBases.front()->MapUnitsToDegrees({double(position.x), double(position.y)});
    routePoint.StartLongitude = float(degrees.x);
    routePoint.StartLatitude = float(degrees.y);
    // At least 1, so a distance of 0.3 m, which rounds to 0, still gives a length of 1.
    // UsedRouteNodes drops a leg this short from the route.
    routePoint.Length = uint32_t(std::max(1, RoundHalfAway(distance)));
    routePoint.SetCost(Compiled(), *m_roadTypes);
    // Set after SetCost, which writes the flag too. It starts the search in area state 0 when this
    // is the start, and lets the end be entered from the restricted area around it.
    routePoint.Restricted = 1;
    const auto r = uint32_t(nodes.size());
    nodes.push_back(std::move(routePoint));
    m_labels.emplace_back();
    ++m_temporaryNodes;

    // After the split, a and b are the pieces beyond the point, while match.A and match.B are
    // shortened to the pieces before it. A road with a single matched direction yields two turns
    // instead of four.
    for (const auto& [from, to] : {std::pair{r, a}, std::pair{r, b}, std::pair{match.A, r}, std::pair{match.B, r}}) {
        if (from == KNoNode || to == KNoNode)
            continue;
        TTurnArc turn;
        turn.From = from;
        turn.To = to;
        // Listed first: the path of a route-point node runs to its first turn's node.
        const uint32_t added = AddTemporaryTurn(turn);
        // Must follow AddTemporaryTurn: the path of the route-point node is taken from its first
        // turn, and NodeContour throws for such a node without turns.
        SetTurnClassFromGeometry(m_turns[added]);
    }
    return r;
}

// Keeps the turn vector, the count of temporary turns and the node's own list in step. The turn
// list of a graph node is put back only through m_savedNodes, so turn.From must be a temporary
// node or one that SplitNode has saved.
uint32_t CTurnExpandedRouter::AddTemporaryTurn(const TTurnArc& turn) {
    const auto index = uint32_t(m_turns.size());
    m_turns.push_back(turn);
    ++m_temporaryTurns;
    (*m_nodes)[turn.From].Turns.Append(index);
    return index;
}

// Works in two stages: the best road near the point is chosen by score, then the nodes of that
// road whose point range holds the nearest position are looked up. Throws the start or end error
// when a stage finds nothing.
CTurnExpandedRouter::TNodeMatch CTurnExpandedRouter::FindRoadNodes(const RoutePoint& point, bool isStart,
                                                                   bool matchStreet) const {
    RoutePoint matched = point;
    matched.MatchParam.Normalize();
    // Map units run at 32 to the metre, so a maximum distance of 50 m searches 1600 units to each
    // side of the point.
    const auto reach = int32_t(matched.MatchParam.MaxRoadDistance * 32);
    const Rect area(point.Position.x - reach, point.Position.y - reach, point.Position.x + reach,
                    point.Position.y + reach);
    TFoundRoadList roads;
    ForEachMapObjectInDataBases(*MapData(), roads, area, &Compiled(), {RestrictedRoads::Allow, Ferries::Reject},
                                nullptr);
    if (roads.empty())
        NoRoadNear(isStart);

    auto best = [&](const MString* street) {
        const TFoundRoad* winner = nullptr;
        double bestDistance = KNoDistance;
        for (const TFoundRoad& found : roads) {
            const double d = matched.DistanceToRoad(*found.road, found.road.get(), street);
            // On equal scores the later road wins. If no road scores below KNoDistance, the winner
            // stays null and the point counts as having no road.
            if (d <= bestDistance && d < KNoDistance) {
                bestDistance = d;
                winner = &found;
            }
        }
        return std::pair{winner, bestDistance};
    };
    std::pair<const TFoundRoad*, double> chosen = best(nullptr);
    // The street moves only scores of roads beyond the location accuracy, to
    // half their distance at best, so a winner within half the accuracy
    // stays; building the address is the dearest part of matching.
    if (matchStreet && chosen.second > matched.MatchParam.LocationAccuracy / 2) {
        const String street = AddressAtMapPoint(*MapData(), {double(point.Position.x), double(point.Position.y)},
                                                nullptr, nullptr, AddressCompleteness::BuildingAndStreet)
                                  .street;
        if (!street.Empty())
            chosen = best(&street);
    }
    const TFoundRoad* winner = chosen.first;
    if (!winner || !winner->dataBase)
        NoRoadNear(isStart);

    const uint64_t id = winner->road->Identifier();
    const MapObjectPointer road = winner->dataBase->LoadObjectById(id);
    if (!road || road->ContourCount() == 0)
        NoRoadNear(isStart);
    TNodeMatch match;
    match.Path = Contour(road->Contour(0));
    PointToContour nearest;
    // The distance comes in map units; dividing by 32 gives metres.
    match.DistanceMetres = match.Path.DistanceFromPoint({double(point.Position.x), double(point.Position.y)}, &nearest,
                                                        ClosedContourAs::Line) /
                           32;
    match.Segment = nearest.segment;
    match.Position = nearest.position;
    const double t = nearest.position;

    const std::vector<CRoadNode>& nodes = *m_nodes;
    const size_t graphNodes = nodes.size() - m_temporaryNodes;
    // Both bounds are inclusive, so a position exactly on the border of two pieces fits the nodes
    // of both; take keeps the first two. The data base is compared as well as the object id.
    auto holds = [&](const CRoadNode& node) {
        return node.ObjectId == id && node.DataBase == winner->dataBase && node.FirstPoint <= t && t <= node.LastPoint;
    };
    auto take = [&](uint32_t index) {
        if (match.A == KNoNode)
            match.A = index;
        else if (match.B == KNoNode)
            match.B = index;
    };
    // The binary search relies on the graph's nodes being sorted by object id. Splitting keeps a
    // node's index and object id, so that order survives it.
    const auto first = std::lower_bound(nodes.begin(), nodes.begin() + std::ptrdiff_t(graphNodes), id,
                                        [](const CRoadNode& node, uint64_t value) { return node.ObjectId < value; });
    for (auto node = first; node != nodes.begin() + std::ptrdiff_t(graphNodes) && node->ObjectId == id; ++node)
        if (holds(*node) && match.B == KNoNode)
            take(uint32_t(node - nodes.begin()));
    // Temporary nodes are not in id order and are scanned one by one. If the start split a road of
    // range 0..5 at 2, an end at 3 finds the backward graph node, now 2..5, above, but the forward
    // piece 2..5 only here.
    for (size_t i = graphNodes; i < nodes.size() && match.B == KNoNode; ++i)
        if (holds(nodes[i]))
            take(uint32_t(i));
    if (match.A == KNoNode)
        NoRoadNear(isStart);
    return match;
}

// Cuts the node in two at the place nearest to the point. The node keeps its index and the part
// from its start to the split, so turns leading into it stay valid; a new node takes the rest and
// the turns that left the original. Returns the new node's index.
uint32_t CTurnExpandedRouter::SplitNode(uint32_t index, const Point& at) {
    std::vector<CRoadNode>& nodes = *m_nodes;
    // A copy, because the node is changed below and adding a node may move the vector's elements.
    const CRoadNode original = nodes[index];
    const MapObjectPointer road = original.DataBase ? original.DataBase->LoadObjectById(original.ObjectId) : nullptr;
    if (!road || road->ContourCount() == 0)
        throw Result(Result::Corrupt);
    const ContourView whole = road->Contour(0);
    const Contour wholePath(whole);
    double t = NearestIndexOn(wholePath, at, nullptr);
    // The nearest place on the whole road may lie outside this node's range; the split must not.
    t = std::clamp(t, double(original.FirstPoint), double(original.LastPoint));
    // Both parts take this same float as their border, so their ranges meet exactly and a later
    // match finds no gap between them.
    const auto tf = float(t);
    // The direction of travel is not stored: a node starting at its FirstPoint runs with the
    // contour, one starting at its LastPoint runs against it.
    const bool forward = Point(PointAtIndex(whole, original.FirstPoint)) == original.Start;
    m_savedNodes.emplace_back(index, original);

    const OutlinePoint split = PointAtIndex(whole, tf);
    const auto below = size_t(std::floor(tf));
    const size_t last = whole.PointCount() - 1;
    const bool atVertex = double(below) == double(tf);
    // Records the split with the contour points on either side of it, for the junction analysis in
    // MakeRoute. A split at 3.4 has neighbours 3 and 4; one exactly at 3 has 2 and 4. At the ends
    // of the contour the end point is its own neighbour.
    m_splitPoints.push_back({PointAtIndex(whole, double(atVertex && below > 0 ? below - 1 : below)), split,
                             PointAtIndex(whole, double(std::min(below + 1, last)))});

    Contour firstPart;
    // The first part lies before the split in the direction of travel. For a node of range 1..6
    // split at 3.5 it is 1..3.5 when forward and 3.5..6 when backward.
    const float partFrom = forward ? original.FirstPoint : tf;
    const float partTo = forward ? tf : original.LastPoint;
    firstPart.AppendPoint(PointAtIndex(whole, partFrom));
    // Stops short of partTo, which is appended on its own afterwards. For 1..3.5 the path is 1, 2,
    // 3, 3.5.
    for (auto i = size_t(std::floor(partFrom)) + 1; double(i) < partTo; ++i)
        firstPart.AppendPoint(PointAtIndex(whole, double(i)));
    firstPart.AppendPoint(PointAtIndex(whole, partTo));
    const auto h = uint32_t(PathLengthInMetres(*original.DataBase, &firstPart));

    CRoadNode piece;
    piece.Id = original.Id;
    piece.RoadType = original.RoadType;
    piece.DataBase = original.DataBase;
    piece.ObjectId = original.ObjectId;
    piece.Start = Point(split);
    const Point2<double> degrees = original.DataBase->MapUnitsToDegrees({double(split.x), double(split.y)});
    piece.StartLongitude = float(degrees.x);
    piece.StartLatitude = float(degrees.y);
    // Taken as the remainder, so that the two lengths add up to the original: 120 m with a first
    // part of 45 m leaves 75 m. If the measured part is the longer one, 0 keeps the subtraction
    // from wrapping around.
    piece.Length = original.Length > h ? original.Length - h : 0;
    piece.FirstPoint = forward ? tf : original.FirstPoint;
    piece.LastPoint = forward ? original.LastPoint : tf;
    const auto s = uint32_t(nodes.size());
    nodes.push_back(std::move(piece));
    m_labels.emplace_back();
    ++m_temporaryNodes;
    // The turns are copied and not moved, so the originals are still in place when ResetSearch
    // restores the node. The copies carry the same target and class.
    for (size_t i = 0; i < original.Turns.Size(); ++i) {
        TTurnArc copy = m_turns[original.Turns[i]];
        copy.From = s;
        AddTemporaryTurn(copy);
    }

    // Looked up only now, since the push_back above may have moved the nodes.
    CRoadNode& shortened = nodes[index];
    shortened.Length = h;
    shortened.FirstPoint = partFrom;
    shortened.LastPoint = partTo;
    // From here on the shortened node leads into the second piece through the onward turn;
    // AddRoutePointNode adds the turn to the route point afterwards.
    shortened.Turns.Clear();
    TTurnArc onward;
    onward.From = index;
    onward.To = s;
    const Router::TExtendedRoadType* type =
        original.RoadType < m_roadTypes->size() ? &(*m_roadTypes)[original.RoadType] : nullptr;
    // The onward turn stays on the same road, so it takes the against-one-way flag from the road
    // type itself.
    if (type && FeatureInfo::FromWord(type->FeatureInfo).IsRoute() && (type->FeatureInfo & TTurnArc::KAgainstOneWay))
        onward.Flags = TTurnArc::KAgainstOneWay;
    AddTemporaryTurn(onward);
    return s;
}

// Classifies the turn by the angle between the bearing at the end of one path and that at the
// start of the other: 168.75 degrees or more gives class 2, less than 67.5 gives class 1, and
// between them, or for a path of fewer than two points, class 0. An angle of 90 degrees is thus
// class 0.
void CTurnExpandedRouter::SetTurnClassFromGeometry(TTurnArc& turn) const {
    const std::vector<CRoadNode>& nodes = *m_nodes;
    const Contour from = TravelPath(nodes[turn.From], nullptr);
    const Contour to = TravelPath(nodes[turn.To], nullptr);
    turn.TurnClass = 0;
    if (from.Points().size() < 2 || to.Points().size() < 2)
        return;
    const float arriving = AStar::ArcEndBearings(from, 0, from.Points().size(), m_lookBackSquared).End;
    const float leaving = AStar::ArcEndBearings(to, 0, to.Points().size(), m_lookBackSquared).Start;
    const double h = AngleBetween(leaving, arriving);
    if (h >= 2.945243112740431)
        turn.TurnClass = 0x02;
    else if (h < 1.1780972450961724)
        turn.TurnClass = 0x01;
}

Contour CTurnExpandedRouter::NodeContour(const CRoadNode& node, const MapObject* road) const {
    Contour path;
    if (node.ObjectId == 0) {
        if (node.Turns.Size() == 0)
            throw Result(Result::Corrupt);
        path.AppendPoint(OutlinePoint(node.Start.x, node.Start.y));
        const Point next = (*m_nodes)[m_turns[node.Turns[0]].To].Start;
        // Added straight to the vector, so the path has its second point even when it coincides
        // with the first.
        path.Points().push_back(OutlinePoint(next.x, next.y));
        return path;
    }
    // Owns the road when the caller passed none; it must outlive the contour view taken below.
    MapObjectPointer loaded;
    if (!road) {
        loaded = node.DataBase ? node.DataBase->LoadObjectById(node.ObjectId) : nullptr;
        road = loaded.get();
    }
    if (!road || road->ContourCount() == 0)
        throw Result(Result::Corrupt);
    const ContourView whole = road->Contour(0);
    if (double(node.LastPoint) > double(whole.PointCount()) - 1 || node.FirstPoint < 0)
        throw Result(Result::Corrupt);
    std::vector<OutlinePoint>& points = path.Points();
    // Collects the fractional ends and the whole points strictly between them: a range of 1.5..4
    // gives 1.5, 2, 3, 4. An empty range, as left by a split at a node's end, gives a single
    // point.
    points.push_back(PointAtIndex(whole, node.FirstPoint));
    for (auto i = size_t(std::floor(node.FirstPoint)) + 1; double(i) < node.LastPoint; ++i)
        points.push_back(PointAtIndex(whole, double(i)));
    if (node.LastPoint > node.FirstPoint)
        points.push_back(PointAtIndex(whole, node.LastPoint));
    return path;
}

Contour CTurnExpandedRouter::TravelPath(const CRoadNode& node, const MapObject* road) const {
    Contour path = NodeContour(node, road);
    std::vector<OutlinePoint>& points = path.Points();
    // NodeContour runs in increasing point order, so a path that does not begin at the node's
    // start belongs to a node travelled against the contour. A route-point node's path begins at
    // its start and is left alone.
    if (!points.empty() && Point(points.front()) != node.Start)
        std::reverse(points.begin(), points.end());
    return path;
}

// Even states are restricted areas and odd ones the open network, so the state goes up by one when
// the node's flag does not fit the parity. From 0, an unrestricted node gives 1; from 1, a
// restricted node gives 2. SearchStep does not leave state 2 for an unrestricted node, so 3 does
// not arise in that search.
uint8_t CTurnExpandedRouter::NextAreaState(uint32_t node, uint32_t predecessor, uint8_t fromState) const {
    const uint8_t restricted = (*m_nodes)[node].Restricted;
    if (predecessor == UINT32_MAX)
        return restricted ? 0 : 1;
    const bool even = fromState % 2 == 0;
    return uint8_t((fromState + (even != (restricted != 0) ? 1 : 0)) & 3);
}

// Writes the node's label and puts it on the heap. The caller has already checked that the node is
// unreached or that the new cost is lower; this method does not compare.
void CTurnExpandedRouter::Open(uint32_t node, uint32_t predecessor, uint32_t cost, uint8_t fromState) {
    const CRoadNode& road = (*m_nodes)[node];
    // The heuristic is the straight-line distance to the target in metres times the profile's
    // MinCost. Longitude is scaled by the cosine set in PrepareSearch.
    const double dx = (double(road.StartLongitude) - m_targetLongitude) * m_cosineFactor;
    const double dy = double(road.StartLatitude) - m_targetLatitude;
    const auto heuristic = uint64_t(std::sqrt(dx * dx + dy * dy) * KMetresPerDegree * Compiled().MinCost);
    const uint64_t key = uint64_t(cost) + heuristic;
    CRoadNodeLabel& label = m_labels[node];
    const bool reached = label.Generation == m_generation;
    if (reached) {
        // A lower cost keeps the heuristic part of the key.
        const uint64_t lowered = uint64_t(label.Key) - label.Cost + cost;
        label.Key = uint32_t(std::min<uint64_t>(lowered, 0xFFFFFFFE));
    } else {
        // A key that does not fit leaves the label untouched, and the node still counts as
        // unreached in this search.
        if (key > 0xFFFFFFFE)
            return;
        label.Key = uint32_t(key);
        label.Flags = 0;
    }
    label.Generation = m_generation;
    label.Flags = uint8_t((label.Flags & ~CRoadNodeLabel::KSettled) | CRoadNodeLabel::KReached);
    label.AreaState = NextAreaState(node, predecessor, fromState);
    label.Predecessor = predecessor;
    label.Cost = cost;
    // An older entry of the node stays in the heap. It is recognised later by its key, which no
    // longer equals the label's.
    m_heap.emplace_back(node, label.Key);
    std::push_heap(m_heap.begin(), m_heap.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
}

// Settles the open node with the lowest key and opens the nodes its turns lead to. Returns false
// when the search is over.
bool CTurnExpandedRouter::SearchStep() {
    if (m_found)
        return false;
    ++m_settledCount;
    const auto later = [](const auto& a, const auto& b) { return a.second > b.second; };
    uint32_t node = KNoNode;
    while (!m_heap.empty()) {
        std::pop_heap(m_heap.begin(), m_heap.end(), later);
        const auto [index, key] = m_heap.back();
        m_heap.pop_back();
        const CRoadNodeLabel& label = m_labels[index];
        // Skips entries left behind when a node was reopened at a lower cost or has been settled
        // already.
        if (!(label.Flags & CRoadNodeLabel::KSettled) && label.Key == key) {
            node = index;
            break;
        }
    }
    if (node == KNoNode)
        return false;
    CRoadNodeLabel& settled = m_labels[node];
    settled.Flags |= CRoadNodeLabel::KSettled;
    // The end counts as found when it is settled and not when first reached, since a cheaper way
    // to it might still be on the heap.
    if (node == m_endNode) {
        m_found = true;
        return false;
    }
    const CRoadNode& road = (*m_nodes)[node];
    // The cost up to the node's end. It is capped at 0xFFFFFFFF, which is above the limit tested
    // below, so a capped node opens nothing.
    const uint64_t through = std::min<uint64_t>(uint64_t(road.Cost) + settled.Cost, 0xFFFFFFFF);
    for (size_t i = 0; i < road.Turns.Size(); ++i) {
        const uint32_t turnIndex = road.Turns[i];
        const TTurnArc& turn = m_turns[turnIndex];
        if (turn.TurnCost == KForbiddenTurn)
            continue;
        const CRoadNodeLabel& next = m_labels[turn.To];
        const bool ofThisSearch = next.Generation == m_generation;
        if (ofThisSearch && (next.Flags & CRoadNodeLabel::KSettled))
            continue;
        // Having entered the restricted area around the end, a path may not return to the open
        // network. This prevents restricted roads from serving as a shortcut in mid-route.
        if (settled.AreaState == 2 && !(*m_nodes)[turn.To].Restricted)
            continue;
        const uint64_t g = through + turn.TurnCost;
        if (g > 0xFFFFFFFE)
            continue;
        if (!ofThisSearch || g < next.Cost)
            Open(turn.To, turnIndex, uint32_t(g), settled.AreaState);
    }
    return true;
}

std::vector<uint32_t> CTurnExpandedRouter::UsedRouteNodes() const {
    std::vector<uint32_t> used;
    const std::vector<CRoadNode>& nodes = *m_nodes;
    for (size_t i = 0; i < m_routeNodes.size(); ++i) {
        // Only the first and last node can be dropped: a route-point leg of 9 m goes, one of 10 m
        // stays, and a short piece of road in the middle is kept.
        const bool end = i == 0 || i + 1 == m_routeNodes.size();
        if (end && nodes[m_routeNodes[i]].Length < KShortestLeg)
            continue;
        used.push_back(m_routeNodes[i]);
    }
    return used;
}

void CTurnExpandedRouter::MakeRoute(Route& route) {
    if (m_routeNodes.empty())
        return;
    const std::vector<CRoadNode>& nodes = *m_nodes;
    const std::vector<Router::TExtendedRoadType>& types = *m_roadTypes;
    int32_t section = 0;
    Contour previous;
    // When the route already holds earlier legs, this one gets the next section number, and its
    // first junction is analysed against the path so far.
    if (!route.Segments.empty()) {
        section = route.Segments.back()->Section + 1;
        previous = Contour(route.Path);
    }
    // Differs from the 0 of route-point nodes, so the first node goes through the lookup whatever
    // its kind. Consecutive nodes with the same object id then share one loaded road and its
    // names.
    uint64_t loadedId = UINT64_MAX;
    MapObjectPointer road;
    String name;
    String ref;
    String destination;
    uint32_t previousNode = KNoNode;
    for (uint32_t index : UsedRouteNodes()) {
        const CRoadNode& node = nodes[index];
        if (node.ObjectId != loadedId) {
            loadedId = node.ObjectId;
            road = node.ObjectId != 0 && node.DataBase ? node.DataBase->LoadObjectById(node.ObjectId) : nullptr;
            name = road ? String(road->StringAttributeForLanguage(String(), Locale().c_str())) : String();
            ref = road ? String(road->StringAttribute(String("ref"))) : String();
            destination = road ? String(road->StringAttribute(String("_d"))) : String();
        }
        Contour path = NodeContour(node, node.ObjectId != 0 ? road.get() : nullptr);
        std::vector<OutlinePoint>& points = path.Points();
        const bool fits = !points.empty() && Point(points.front()) == node.Start &&
                          (previous.Points().empty() || Point(previous.Points().back()) == node.Start);
        if (!fits)
            std::reverse(points.begin(), points.end());

        TJunctionObjects objects;
        if (previousNode != KNoNode) {
            const CRoadNode& before = nodes[previousNode];
            // Collects the roads meeting at the junction, the one just left and those its turns
            // lead to, without repeating an id.
            auto add = [&](uint64_t id) {
                if (std::find(objects.roadIdentifiers.begin(), objects.roadIdentifiers.end(), id) ==
                    objects.roadIdentifiers.end())
                    objects.roadIdentifiers.push_back(id);
            };
            add(before.ObjectId);
            for (size_t i = 0; i < before.Turns.Size(); ++i)
                add(nodes[m_turns[before.Turns[i]].To].ObjectId);
            // The signal is read from the class of the first turn only.
            if (before.Turns.Size() > 0 && (m_turns[before.Turns[0]].TurnClass & 0x08))
                objects.signal = TrafficSignal::Present;
        }
        Turn turn;
        JunctionInfo info;
        TJunctionTurnOptions options;
        options.splitPoints = m_splitPoints.empty() ? nullptr : &m_splitPoints;
        options.junctionObjects = &objects;
        // Runs before the segment is filled, because the junction's name and ref come out of the
        // turn it analyses.
        AnalyseJunctionTurn(*this, turn, info, node.Start, previous.Points().empty() ? nullptr : &previous, path,
                            options);
        TArcSegment segment;
        segment.JunctionName = turn.JunctionName;
        segment.JunctionRef = turn.JunctionRef;
        // Points at the local path, so the segment must be added to the route before the path is
        // moved into previous.
        segment.Path = &path;
        segment.Name = name;
        segment.Ref = ref;
        segment.Destination = destination;
        segment.FeatureInfo =
            node.RoadType < types.size() ? types[node.RoadType].FeatureInfo : FeatureInfo::KDefaultWord;
        segment.Distance = node.Length;
        segment.TravelTime = node.Time;
        segment.Section = section;
        AddSegmentToRoute(route, info, segment);
        previous = std::move(path);
        previousNode = index;
    }
}

void CTurnExpandedRouter::MatchTrafficRoute(MWritableContour& contour, std::vector<Router::TArcKey>* arcs,
                                            const Router::TrafficRouteCheck* check) {
    const std::vector<CRoadNode>& nodes = *m_nodes;
    const std::vector<Router::TExtendedRoadType>& types = *m_roadTypes;
    CMapDataBase* main = MainDataBase();
    double length = 0;
    for (uint32_t index : UsedRouteNodes()) {
        const CRoadNode& node = nodes[index];
        const Contour path = TravelPath(node, nullptr);
        // Without a check neither the road classes nor the length are examined, and the contour
        // and arcs are simply filled.
        if (check) {
            const uint32_t word =
                node.RoadType < types.size() ? types[node.RoadType].FeatureInfo : FeatureInfo::KDefaultWord;
            Router::CheckTrafficRoadClass(*check, word);
            if (main)
                length += PathLengthInMetres(*main, &path);
        }
        for (const OutlinePoint& point : path.Points())
            contour.AppendPoint(point);
        // Route-point nodes have id 0 and no arc to report. For the others the id itself travels
        // in the pointer field; it must not be dereferenced.
        if (arcs && node.Id != 0)
            arcs->push_back({reinterpret_cast<const void*>(uintptr_t(node.Id)), Router::TravelDirection::Forward});
    }
    // Comes after the loop because it needs the total, so contour and arcs are already filled when
    // the length does not fit.
    if (check)
        Router::CheckTrafficRouteLength(*check, length);
}

std::vector<Router::TArcKey> CTurnExpandedRouter::NearestArcs(const Point& point) {
    RoutePoint routePoint;
    routePoint.Position = point;
    // Matches as a start without looking up the street, so a point with no road throws
    // Result::NoRoadNearStart.
    const TNodeMatch match = FindRoadNodes(routePoint, true, false);
    std::vector<Router::TArcKey> keys;
    const size_t count = m_nodes->size();
    // An unmatched direction holds UINT32_MAX, which fails this test and is left out.
    if (match.A < count)
        keys.push_back(
            {reinterpret_cast<const void*>(uintptr_t((*m_nodes)[match.A].Id)), Router::TravelDirection::Forward});
    if (match.B < count)
        keys.push_back(
            {reinterpret_cast<const void*>(uintptr_t((*m_nodes)[match.B].Id)), Router::TravelDirection::Backward});
    return keys;
}

bool CTurnExpandedRouter::ArcInRegion(const void* arc, const Router::SpeedRestriction& restriction) const {
    // The pointer carries a node id, which is the index plus 1: id 8 is node 7. An id of 0 or
    // beyond the nodes is in no region.
    const auto id = uintptr_t(arc);
    if (id == 0 || id > m_nodes->size())
        return false;
    return NodeInRegion((*m_nodes)[id - 1], restriction);
}

bool CTurnExpandedRouter::NodeInRegion(const CRoadNode& node, const Router::SpeedRestriction& restriction) const {
    Rect box = Rect::EmptyBox();
    box.Combine(node.Start);
    if (node.Turns.Size() > 0)
        box.Combine((*m_nodes)[m_turns[node.Turns[0]].To].Start);
    if (node.DataBase && node.DataBase->GetProjection()) {
        // A node's far end is not in its box: widen it by the node's length
        // where it is narrower than that.
        Router::WidenBoxToReach(box, int64_t(node.Length) * 32);
    }
    // The box test comes first because the exact test builds the node's contour, for which its
    // road has to be loaded.
    if (!box.Intersects(restriction.RegionBounds))
        return false;
    return PathDistance(restriction.Region, NodeContour(node)) <= 0;
}

} // namespace ZandrivelCore::TurnExpanded
