/*
 * Answers a route request between two points with a search from both ends over a graph whose nodes
 * are roads in one direction of travel and whose arcs join them, some arcs being shortcuts.
 * CreateRoute clears the old state, snaps both ends, releases the restricted areas around them,
 * prices the case of both ends on one road, searches, and unpacks the winning arcs into m_path.
 * MakeRoute later turns m_path and the two end points into route segments, so it needs a
 * CreateRoute that succeeded. The end points, the two search maps and the meeting records are
 * members these steps share.
 */
#include "foundation/core/Angles.h"
#include "foundation/core/Result.h"
#include "geometry/ops/ClipRegion.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/objects/MapObject.h"
#include "mapdata/routes/Route.h"
#include "mapdata/routes/Turn.h"
#include "rendering/view/Map.h"
#include "routers/tech/TechRouterForProfile.h"
#include "routing/junctions/JunctionDiscovery.h"
#include "routing/junctions/JunctionInfo.h"
#include "routing/route/RouteAssembly.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>

namespace ZandrivelCore::Router {

namespace {

// Within this distance of its road a route point needs no connection leg and
// its heading counts.
constexpr double KTechNearRoadMetres = 10;
// Half the side of the square searched for roads before the whole reach.
constexpr double KTechFirstSnapMetres = 10;
// A heading at least this far from a direction of travel turns round first.
constexpr double KTechUTurnAngle = 3 * KPi / 4;
// Road types of the connection legs in the cost and in the route.
constexpr uint16_t KTechServiceRoad = 12;
constexpr uint16_t KTechUnclassifiedRoad = 9;
// Shortcuts nest; a table whose shortcuts unpack into more steps than this
// contains itself somewhere.
constexpr size_t KTechMaxUnpackSteps = 4000000;

// Brings an angle into the range from -pi to pi, so that its absolute value is the smaller turn
// between two directions: 350 degrees becomes -10 and counts as 10.
double TechWrapAngle(double angle) {
    angle = std::remainder(angle, KTwoPi);
    return angle;
}

// Sums of costs stop at KNoPassage, which nothing may pass.
uint64_t TechSaturated(uint64_t value) { return std::min<uint64_t>(value, KNoPassage); }

Point TechRounded(const Point2<double>& point) { return Point(RoundHalfAway(point.x), RoundHalfAway(point.y)); }

Contour TechTwoPoints(const Point& a, const Point& b) {
    Contour path;
    path.Points() = {OutlinePoint(a), OutlinePoint(b)};
    return path;
}

} // namespace

// Measures in the projection of the map's main data base, or of m_first without a map or main data
// base. Snapping and searching therefore need no map, while MakeRoute insists on one.
double CTECHRouterForProfile::RoadMetres(const MContour& contour) const {
    CMapDataBase* main = Map() ? Map()->MainDataBase().get() : nullptr;
    return PathLengthInMetres(main ? *main : *m_first, &contour);
}

// The meeting pointers address records inside the two search maps, so they must go whenever the
// maps are cleared. With m_queried false, MakeRoute adds nothing until the next successful
// CreateRoute.
void CTECHRouterForProfile::ResetSearch() {
    m_forward.clear();
    m_backward.clear();
    m_path.clear();
    m_startPoint = TEndPoint();
    m_endPoint = TEndPoint();
    m_queried = false;
    m_singleNode = false;
    m_released.clear();
    m_meetingForward = m_meetingBackward = nullptr;
    m_nodeRequests = m_nodeReads = m_arcRequests = m_arcReads = 0;
}

// Looks through the data bases in the order of m_entries within a square of the given half side in
// map units. The count in found includes objects without a contour, so it can be above 0 while no
// road is returned.
CTECHRouterForProfile::TRoadMatch CTECHRouterForProfile::NearestRouteLayerRoad(const RoutePoint& point, int32_t reach,
                                                                               size_t& found) {
    const Rect area(point.Position.x - reach, point.Position.y - reach, point.Position.x + reach,
                    point.Position.y + reach);
    const String layer(m_roadLayer);
    TRoadMatch best;
    best.Distance = std::numeric_limits<double>::max();
    found = 0;
    std::vector<MapObjectPointer> objects;
    for (const TechDataBaseEntry& entry : m_entries) {
        objects.clear();
        entry.DataBase->FindInLayerWithFunction(layer, ClipRegion(area), objects, nullptr);
        found += objects.size();
        for (MapObjectPointer& object : objects) {
            if (object->ContourCount() == 0)
                continue;
            // Older tables store road types that decide which way a road may be travelled.
            NormaliseFeatureInfo(*object);
            // Among equal distances the later object wins.
            const double d = point.DistanceToRoad(*object, nullptr, nullptr);
            // A distance of the largest double marks a road the point cannot use. The first test
            // is needed because best starts at that same value and the second accepts equality.
            if (d < std::numeric_limits<double>::max() && d <= best.Distance) {
                best.Distance = d;
                best.Road = std::move(object);
                best.MapNumber = entry.MapNumber;
            }
        }
    }
    return best;
}

CTECHRouterForProfile::TRoadMatch CTECHRouterForProfile::FindRouteLayerRoad(const RoutePoint& point, bool isStart) {
    // The end that is being snapped decides which of the two failures the caller sees.
    const uint32_t notFound = isStart ? Result::NoRoadNearStart : Result::NoRoadNearEnd;
    LocationMatchParam match = point.MatchParam;
    match.Normalize();
    const auto reach = int32_t(match.MaxRoadDistance * 32);
    // Most route points lie near a road, and reading every road of the whole
    // square costs more than the search: a small square goes first. Its
    // answer stands when no road outside it can score as low. The map's tree
    // keeps each record in a node that holds its box, so the small square
    // meets its objects in the order the whole one does, and among equal
    // distances the same one wins.
    const int32_t nearReach = std::min(reach, int32_t(KTechFirstSnapMetres * 32));
    size_t found = 0;
    TRoadMatch best;
    if (nearReach < reach) {
        best = NearestRouteLayerRoad(point, nearReach, found);
        const double reachMetres = double(nearReach) / 32;
        // The score can fall below the plain distance only when there is a heading and the
        // location accuracy reaches as far as the small square.
        const bool headingMayHelp =
            (point.HeadingVector.x != 0 || point.HeadingVector.y != 0) && match.LocationAccuracy >= reachMetres;
        // A road outside lies at least reachMetres away; a matching heading
        // takes 95 % off its score. The margins keep rounding out of it.
        const double bound = reachMetres * (headingMayHelp ? 0.04 : 0.99);
        // With a reach of 10 metres the answer must score below 9.9, or below 0.4 if a heading may
        // help, since a road just outside could then score 10 * 0.05 = 0.5. Setting found to 0
        // sends the search on to the whole square.
        if (!best.Road || !(best.Distance < bound))
            found = 0;
    }
    if (found == 0)
        best = NearestRouteLayerRoad(point, reach, found);
    if (found == 0 || !best.Road)
        throw Result(notFound);
    // The road's attribute names its two nodes, one for each direction of travel, and 0 stands for
    // a direction without a node.
    auto [first, second] = ParseTechRoadNodes(String(best.Road->StringAttribute(String("_p"))).ToUtf8());
    // With several maps the map's number goes into the high bits, which keeps equal node numbers
    // of different maps apart. A 0 must stay 0, or a missing direction would look like a real
    // node.
    if (m_bitCount != 0) {
        const uint64_t high = uint64_t(best.MapNumber) << m_shift;
        first = first != 0 ? first | high : 0;
        second = second != 0 ? second | high : 0;
    }
    best.First = first;
    best.Second = second;
    const Contour road(best.Road->Contour(0));
    PointToContour details;
    road.DistanceFromPoint({double(point.Position.x), double(point.Position.y)}, &details, ClosedContourAs::Line);
    best.Nearest = details.nearest;
    best.Position = details.position;
    best.Segment = details.segment;
    return best;
}

// Fills one end with its place on the road, its connection cost and the partial cost of each
// direction. The end is reset after the road has been found, so values left by an earlier request
// cannot mix in.
void CTECHRouterForProfile::SnapEndPoint(const RoutePoint& point, bool isStart) {
    TEndPoint& end = isStart ? m_startPoint : m_endPoint;
    const TRoadMatch match = FindRouteLayerRoad(point, isStart);
    end = TEndPoint();
    end.RoutePosition = {double(point.Position.x), double(point.Position.y)};
    end.Nearest = match.Nearest;
    const Contour road(match.Road->Contour(0));
    const double length = RoadMetres(road);
    // Positions count along the contour's points with fractions between them, so the share has to
    // come from measured lengths: points may be spaced unevenly.
    const double section = match.Position <= 0 ? 0 : RoadMetres(road.SectionBetween(0, match.Position));
    end.Fraction = length > 0 ? std::clamp(section / length, 0.0, 1.0) : 0;

    const double t = RoadMetres(TechTwoPoints(point.Position, TechRounded(match.Nearest)));
    // Beyond 10 metres the leg to the road is priced as a road of its own. Nearer than that it
    // costs nothing, and Nearest becomes the point itself, which is how MakeRoute knows to draw no
    // leg.
    if (t > KTechNearRoadMetres) {
        TExtendedRoadType service;
        service.FeatureInfo = FeatureInfo(KTechServiceRoad).Word();
        end.ConnectionCost = Compiled().ArcCost(nullptr, service, uint32_t(RoundHalfAway(t)), RestrictedRoads::Allow,
                                                TravelDirection::Forward);
    } else {
        end.ConnectionCost = 0;
        end.Nearest = end.RoutePosition;
    }
    end.First = match.First;
    end.Second = match.Second;

    double angles[2] = {0, 0};
    // The segment check makes sure that both of its points exist before its direction is taken.
    // Without a usable heading both turn costs keep the 0 of the reset.
    const bool useHeading = (point.HeadingVector.x != 0 || point.HeadingVector.y != 0) && t <= KTechNearRoadMetres &&
                            match.Segment >= 0 && size_t(match.Segment) + 1 < road.PointCount();
    if (useHeading) {
        const OutlinePoint a = road.Point(size_t(match.Segment)), b = road.Point(size_t(match.Segment) + 1);
        const double direction = std::atan2(double(b.y) - a.y, double(b.x) - a.x);
        const double heading = std::atan2(double(point.HeadingVector.y), double(point.HeadingVector.x));
        // The first angle is against travel along the road's points, the second against travel the
        // other way. For a road at 0 degrees and a heading of 170 they are 170 and 10, so only the
        // first passes the 135 degree limit and pays for a turn.
        angles[0] = std::abs(TechWrapAngle(direction - heading));
        angles[1] = std::abs(TechWrapAngle(direction + KPi - heading));
    }
    const uint32_t uTurn = uint32_t(std::max(Compiled().UTurnCost, 0));
    if (useHeading) {
        end.FirstUTurnCost = angles[0] >= KTechUTurnAngle ? uTurn : 0;
        end.SecondUTurnCost = angles[1] >= KTechUTurnAngle ? uTurn : 0;
    }
    // Prices the stretch of the node's road that the route really uses. At a share of 0.3 and a
    // node cost of 1000 a start pays 700 and an end 300; for a reversed node the two swap.
    // Connection and turn costs come on top, and a missing or impassable node gives KNoPassage,
    // which Seed refuses.
    const auto partial = [&](uint64_t candidate, uint32_t uTurnCost) -> uint64_t {
        if (candidate == 0)
            return KNoPassage;
        const std::shared_ptr<const TNode> node = GetNode(candidate, TechLookup::Required);
        if (node->Cost == KNoPassage || end.ConnectionCost == KNoPassage)
            return KNoPassage;
        // The part of the road between the point and the node's end (start)
        // or between the node's beginning and the point (end).
        double covered = isStart ? 1 - end.Fraction : end.Fraction;
        if (node->Reversed())
            covered = 1 - covered;
        const uint64_t cost = uint64_t(RoundHalfAway(double(node->Cost) * covered)) + end.ConnectionCost + uTurnCost;
        return TechSaturated(cost);
    };
    end.FirstCost = partial(end.First, end.FirstUTurnCost);
    end.SecondCost = partial(end.Second, end.SecondUTurnCost);
}

// Spreads from the node along arcs in both directions for as long as the nodes are restricted, so
// the whole connected area opens up and not just the road at the end point. Nodes already in
// m_released are skipped, which also ends the walk on cycles.
void CTECHRouterForProfile::ReleaseRestrictedArea(uint64_t identifier) {
    if (identifier == 0)
        return;
    std::vector<uint64_t> stack{identifier};
    while (!stack.empty()) {
        const uint64_t at = stack.back();
        stack.pop_back();
        const std::shared_ptr<const TNode> node = GetNode(at, TechLookup::Required);
        if (!node->Restricted() || IsReleased(at))
            continue;
        m_released.insert(at);
        for (uint64_t arc : node->InArcs)
            stack.push_back(GetArc(arc, TechLookup::Required)->Source);
        for (uint64_t arc : node->OutArcs)
            stack.push_back(GetArc(arc, TechLookup::Required)->Target);
    }
}

// Prices a trip that stays on one road, which the search leaves out. Returns UINT64_MAX when there
// is none, and writes road only when it finds one.
uint64_t CTECHRouterForProfile::CheckSameNode(uint64_t& road) {
    uint64_t best = UINT64_MAX;
    // A heading against the road's direction turns round on the one road too.
    const struct {
        uint64_t from, to;
        uint64_t uTurns;
    } pairs[2] = {
        {m_startPoint.First, m_endPoint.First, uint64_t(m_startPoint.FirstUTurnCost) + m_endPoint.FirstUTurnCost},
        {m_startPoint.Second, m_endPoint.Second, uint64_t(m_startPoint.SecondUTurnCost) + m_endPoint.SecondUTurnCost}};
    for (const auto& [from, to, uTurns] : pairs) {
        if (from == 0 || from != to)
            continue;
        const std::shared_ptr<const TNode> node = GetNode(from, TechLookup::Required);
        if (node->Cost == KNoPassage || m_startPoint.ConnectionCost == KNoPassage ||
            m_endPoint.ConnectionCost == KNoPassage)
            continue;
        double a = m_startPoint.Fraction, b = m_endPoint.Fraction;
        // Shares are measured along the road's points, so a reversed node needs them mirrored
        // before they are compared. Shares of 0.2 and 0.7 on a node costing 1000 give 500;
        // reversed they become 0.8 and 0.3, the end lies behind the start, and the pair is
        // skipped.
        if (node->Reversed()) {
            a = 1 - a;
            b = 1 - b;
        }
        if (a > b)
            continue;
        const uint64_t cost = uint64_t(m_endPoint.ConnectionCost) + m_startPoint.ConnectionCost + uTurns +
                              uint64_t(RoundHalfAway((b - a) * double(node->Cost)));
        if (cost < KNoPassage && cost < best) {
            best = cost;
            road = from;
        }
    }
    return best;
}

void CTECHRouterForProfile::CreateRoute(const RoutePoint& start, const RoutePoint& end, LegAttachment, uint64_t* cost,
                                        RouteStatistics* statistics) {
    // The statistics are zeroed first and filled last, so a request that throws leaves them at 0.
    if (statistics)
        *statistics = RouteStatistics();
    ResetSearch();
    SnapEndPoint(start, true);
    SnapEndPoint(end, false);
    // Both directions of both ends are released before the search starts, as it may have to leave
    // one restricted area and enter another.
    for (uint64_t candidate : {m_startPoint.First, m_startPoint.Second, m_endPoint.First, m_endPoint.Second})
        ReleaseRestrictedArea(candidate);
    uint64_t sameRoad = 0;
    const uint64_t sameNode = CheckSameNode(sameRoad);
    int64_t searched = -1;
    const bool met = BidirectionalSearch(searched);
    // The trip on one road must be strictly cheaper than the search's route; on a tie the searched
    // route is kept. It also answers alone when the search met nothing.
    if (sameNode != UINT64_MAX && (!met || sameNode < uint64_t(searched))) {
        m_path = {GetNode(sameRoad, TechLookup::Required)};
        m_singleNode = true;
        if (cost)
            *cost = sameNode;
    } else {
        // A failed request reports UINT64_MAX as its cost before it throws, and m_queried stays
        // false.
        if (!met) {
            if (cost)
                *cost = UINT64_MAX;
            throw Result(Result::NotConnected);
        }
        if (cost)
            *cost = uint64_t(searched);
        UnpackPath();
    }
    m_queried = true;
    if (statistics) {
        statistics->NodeRequests = m_nodeRequests;
        statistics->NodeReads = m_nodeReads;
        statistics->ArcRequests = m_arcRequests;
        statistics->ArcReads = m_arcReads;
    }
}

// Puts one direction of an end into its search as a root. If both directions share a node the
// cheaper one stays, and the dearer heap entry is dropped later because its key no longer matches
// the record.
void CTECHRouterForProfile::Seed(Direction direction, uint64_t candidate, uint64_t partial,
                                 std::vector<THeapEntry>& heap) {
    if (candidate == 0 || partial >= KNoPassage)
        return;
    std::shared_ptr<const TNode> node = GetNode(candidate, TechLookup::Required);
    if (node->Cost == KNoPassage || !Usable(*node))
        return;
    // Forward costs run to where a node is entered: the start road's partial
    // cost stands in for its whole cost.
    const int64_t cost = direction == Direction::Forward ? int64_t(partial) - int64_t(node->Cost) : int64_t(partial);
    TSearchMap& map = MapOf(direction);
    TSearchNode* record = map.Find(candidate);
    if (record && record->Cost <= cost)
        return;
    TSearchNode seeded{std::move(node), cost, 0, false, true};
    if (record)
        *record = std::move(seeded);
    else
        record = &map.Add(candidate, std::move(seeded));
    heap.push_back({cost, record});
    std::push_heap(heap.begin(), heap.end(), std::greater<THeapEntry>());
}

// Expects a record just taken from the heap, whose cost is final. It offers a new cost to the
// neighbours, along outgoing arcs in the forward search and incoming ones in the backward search.
void CTECHRouterForProfile::SettleNode(TSearchNode& record, Direction direction, std::vector<THeapEntry>& heap) {
    record.Settled = true;
    TSearchMap& map = MapOf(direction);
    const TNode& node = *record.Node;
    const bool forward = direction == Direction::Forward;
    for (uint64_t id : forward ? node.OutArcs : node.InArcs) {
        const TArc* arc = ArcFor(id, TechLookup::Optional);
        if (!arc)
            continue;
        const uint64_t next = forward ? arc->Target : arc->Source;
        TSearchNode* found = map.Find(next);
        if (!found) {
            std::shared_ptr<const TNode> neighbour = GetNode(next, TechLookup::Optional);
            if (!neighbour || neighbour->Cost == KNoPassage || !Usable(*neighbour))
                continue;
            // No predecessor and no root mark together mean that the record has no cost yet, so
            // the 0 here is not taken for a real one.
            found = &map.Add(next, TSearchNode{std::move(neighbour), 0, 0, false, false});
        }
        TSearchNode& reached = *found;
        if (reached.Settled)
            continue;
        // Each road's own cost is counted where the path passes all of it:
        // forward when it is left, backward when it is entered.
        const uint64_t step = uint64_t(arc->Cost) + (forward ? node.Cost : reached.Node->Cost);
        // The step is capped before it is added, so the signed sum cannot overflow; the next test
        // then drops steps and totals that reach KNoPassage.
        const int64_t cost = record.Cost + int64_t(TechSaturated(step));
        if (step >= KNoPassage || cost >= int64_t(KNoPassage))
            continue;
        const bool fresh = reached.Predecessor == 0 && !reached.Terminal;
        // A root reached more cheaply through the graph stops being one, because its chain now
        // goes on through the new predecessor. The older heap entry stays and is discarded when it
        // surfaces.
        if (fresh || cost < reached.Cost) {
            reached.Cost = cost;
            reached.Predecessor = id;
            reached.Terminal = false;
            // Heap entries point at records, so the search map has to keep its records in place
            // while it grows.
            heap.push_back({cost, &reached});
            std::push_heap(heap.begin(), heap.end(), std::greater<THeapEntry>());
        }
    }
}

// Settles nodes from both sides and keeps the cheapest node settled by both. Returns false without
// a meeting, and best is then the largest int64_t.
bool CTECHRouterForProfile::BidirectionalSearch(int64_t& best) {
    std::vector<THeapEntry> heaps[2];
    Seed(Direction::Forward, m_startPoint.First, m_startPoint.FirstCost, heaps[0]);
    Seed(Direction::Forward, m_startPoint.Second, m_startPoint.SecondCost, heaps[0]);
    Seed(Direction::Backward, m_endPoint.First, m_endPoint.FirstCost, heaps[1]);
    Seed(Direction::Backward, m_endPoint.Second, m_endPoint.SecondCost, heaps[1]);
    // Forward costs may start below 0 (a partial start road is cheaper than
    // the whole); backward ones never do. This bounds what a forward cost can
    // add to a backward one.
    int64_t lowestForward = 0;
    for (size_t i = 0; i < m_forward.Size(); ++i)
        lowestForward = std::min(lowestForward, m_forward.At(i).Cost);
    constexpr int64_t KUnmet = std::numeric_limits<int64_t>::max();
    best = KUnmet;
    bool active[2] = {true, true};
    const Direction directions[2] = {Direction::Forward, Direction::Backward};
    while (!heaps[0].empty() || !heaps[1].empty()) {
        int64_t keys[2] = {KUnmet, KUnmet};
        TSearchNode* tops[2] = {nullptr, nullptr};
        for (size_t i = 0; i < 2; ++i) {
            std::vector<THeapEntry>& heap = heaps[i];
            // Costs are not lowered inside the heap; a better cost is pushed as a new entry.
            // Entries whose key differs from the record's cost, or whose record is settled, are
            // leftovers and must go before the front is trusted as the smallest.
            while (!heap.empty() && (heap.front().key != heap.front().record->Cost || heap.front().record->Settled)) {
                std::pop_heap(heap.begin(), heap.end(), std::greater<THeapEntry>());
                heap.pop_back();
            }
            if (!active[i] || heap.empty())
                continue;
            // With a best of 110 and a lowest forward cost of -25, a backward key of 130 gives 105
            // and may still improve the route, while 135 gives 110 and stops that side. Without
            // the correction the backward side would stop too early.
            const int64_t bound = heap.front().key + (i == 1 ? lowestForward : 0);
            if (best != KUnmet && bound >= best) {
                active[i] = false;
                continue;
            }
            keys[i] = heap.front().key;
            tops[i] = heap.front().record;
        }
        if (!tops[0] && !tops[1])
            break;
        // The smaller key goes first, and the backward side on a tie or when the forward side has
        // nothing left.
        const size_t side = tops[0] && (!tops[1] || keys[0] < keys[1]) ? 0 : 1;
        // The entry must leave the heap before SettleNode pushes new ones, or another entry could
        // be at the front and be removed in its place.
        std::pop_heap(heaps[side].begin(), heaps[side].end(), std::greater<THeapEntry>());
        heaps[side].pop_back();
        TSearchNode& record = *tops[side];
        SettleNode(record, directions[side], heaps[side]);
        // A node counts as a meeting once its second side settles it, when both costs are final.
        TSearchNode* there = MapOf(directions[1 - side]).Find(record.Node->Id);
        if (!there || !there->Settled)
            continue;
        // A road that is both ends' first road without anything between is
        // the same-road case, which is tested on its own.
        if (record.Terminal && there->Terminal)
            continue;
        // The forward cost stops where the road is entered and the backward cost includes the
        // road, so nothing is counted twice. Entering the end road at 80 with 30 of it to travel
        // gives 110.
        const int64_t total = record.Cost + there->Cost;
        if (total < best && total < int64_t(KNoPassage)) {
            best = total;
            m_meetingForward = side == 0 ? &record : there;
            m_meetingBackward = side == 0 ? there : &record;
        }
    }
    return m_meetingForward != nullptr;
}

// Joins the arcs from both sides of the meeting node and unpacks them into m_path. A chain that
// loses its record leaves m_path empty, and MakeRoute then adds nothing.
void CTECHRouterForProfile::UnpackPath() {
    m_path.clear();
    if (!m_meetingForward || !m_meetingBackward)
        return;
    std::vector<uint64_t> arcs;
    // Each chain follows predecessors back to its search's root; a chain
    // longer than its map has records would be a loop.
    const auto chain = [&](TSearchMap& map, const TSearchNode* record, bool forward) {
        std::vector<uint64_t> found;
        while (record->Predecessor != 0) {
            if (found.size() > map.Size())
                throw Result(Result::Corrupt);
            found.push_back(record->Predecessor);
            const std::shared_ptr<const TArc> arc = GetArc(record->Predecessor, TechLookup::Required);
            record = map.Find(forward ? arc->Source : arc->Target);
            if (!record)
                return std::vector<uint64_t>();
        }
        return found;
    };
    arcs = chain(m_forward, m_meetingForward, true);
    // The forward chain was gathered from the meeting node back to the start and has to be turned
    // round. The backward one already runs from the meeting node to the end.
    std::reverse(arcs.begin(), arcs.end());
    const std::vector<uint64_t> backward = chain(m_backward, m_meetingBackward, false);
    if ((m_meetingForward->Predecessor != 0 && arcs.empty()) ||
        (m_meetingBackward->Predecessor != 0 && backward.empty()))
        return;
    arcs.insert(arcs.end(), backward.begin(), backward.end());
    if (arcs.empty()) {
        m_path.push_back(m_meetingForward->Node);
        return;
    }
    for (uint64_t arc : arcs)
        UnpackArc(arc);
}

// Replaces shortcuts by their two halves until plain arcs remain, using a stack of its own so that
// deep nesting does not turn into deep recursion.
void CTECHRouterForProfile::UnpackArc(uint64_t identifier) {
    std::vector<uint64_t> pending{identifier};
    size_t steps = 0;
    while (!pending.empty()) {
        if (++steps > KTechMaxUnpackSteps)
            throw Result(Result::Corrupt);
        const TArc* arc = ArcFor(pending.back(), TechLookup::Required);
        pending.pop_back();
        if (arc->IsShortcut()) {
            // Pushed in reverse, so that the first half comes off the stack first.
            pending.push_back(arc->SecondChild);
            pending.push_back(arc->FirstChild);
            continue;
        }
        // Consecutive arcs share a node, so the source is added just once for the whole path: arcs
        // from A to B and from B to C give A, B, C.
        if (m_path.empty())
            m_path.push_back(GetNode(arc->Source, TechLookup::Required));
        m_path.push_back(GetNode(arc->Target, TechLookup::Required));
    }
}

// Appends the request as one section: a leg to the road if needed, the roads of m_path cut to the
// two end points, and a leg from the road if needed.
void CTECHRouterForProfile::MakeRoute(Route& route) {
    if (m_path.empty() || !m_queried)
        return;
    if (!Map())
        throw Result(Result::General);
    // The section number follows that of the route's last segment, whose path also serves as the
    // way into the first junction.
    int32_t section = 0;
    Contour previous;
    if (!route.Segments.empty()) {
        section = route.Segments.back()->Section + 1;
        previous = Contour(route.Segments.back()->Path);
    }
    const auto connection = [&](const Contour& path, const Contour* before, uint32_t cost) {
        Turn turn;
        JunctionInfo info;
        if (before)
            AnalyseJunctionTurn(*this, turn, info, Point(path.Points().front()), before, path);
        TArcSegment segment;
        segment.Path = &path;
        segment.FeatureInfo = FeatureInfo(KTechServiceRoad).Word();
        segment.Distance = RoadMetres(path);
        segment.TravelTime = double(cost) / 569;
        segment.Section = section;
        AddSegmentToRoute(route, info, segment);
    };
    const Point startPoint = TechRounded(m_startPoint.RoutePosition), startNearest = TechRounded(m_startPoint.Nearest);
    if (startPoint != startNearest) {
        const Contour path = TechTwoPoints(startPoint, startNearest);
        connection(path, nullptr, m_startPoint.ConnectionCost);
        previous = path;
    }
    for (size_t i = 0; i < m_path.size(); ++i) {
        const TNode& node = *m_path[i];
        const MapObjectPointer road = LoadRoadObject(node.ObjectReference);
        Contour geometry(road->Contour(0));
        // The points are put in travel order first, because the positions of the cuts below and
        // the turn at the junction are taken from this order.
        if (node.Reversed())
            std::reverse(geometry.Points().begin(), geometry.Points().end());
        const bool first = m_singleNode || i == 0, last = m_singleNode || i + 1 == m_path.size();
        if (first || last) {
            double from = 0, to = double(geometry.PointCount() - 1);
            PointToContour details;
            if (first) {
                geometry.DistanceFromPoint(m_startPoint.Nearest, &details, ClosedContourAs::Line);
                from = details.position;
            }
            if (last) {
                geometry.DistanceFromPoint(m_endPoint.Nearest, &details, ClosedContourAs::Line);
                to = details.position;
            }
            // Taking the larger position keeps the section from running backwards when the end
            // projects before the start; it then has no length and is skipped below.
            geometry = geometry.SectionBetween(from, std::max(from, to));
        }
        const double metres = RoadMetres(geometry);
        // A road cut down to nothing, as when the start lies at its far end, adds no segment, and
        // previous keeps the last path that had a length.
        if (metres <= 0)
            continue;
        Turn turn;
        JunctionInfo info;
        const MapObject* found = nullptr;
        TJunctionTurnOptions options;
        // The junction analysis hands back the outgoing road through this pointer. Names,
        // reference and destination come from it, and stay empty if it remains null.
        options.outgoingRoad = &found;
        AnalyseJunctionTurn(*this, turn, info, Point(geometry.Points().front()),
                            previous.Points().empty() ? nullptr : &previous, geometry, options);
        TArcSegment segment;
        segment.JunctionName = turn.JunctionName;
        segment.JunctionRef = turn.JunctionRef;
        segment.Path = &geometry;
        TExtendedRoadType type;
        type.FeatureInfo = FeatureInfo(KTechUnclassifiedRoad).Word();
        if (found) {
            segment.Name = String(found->StringAttributeForLanguage(String(), Locale().c_str()));
            segment.Ref = String(found->StringAttribute(String("ref")));
            segment.Destination = String(found->StringAttribute(String("_d")));
            type = TExtendedRoadType::FromMapObject(*found);
        }
        // The type word comes from the road of the path itself, even where the other properties
        // come from the road found at the junction.
        type.FeatureInfo = road->GetFeatureInfo().Word();
        segment.FeatureInfo = type.FeatureInfo;
        segment.Distance = metres;
        const double seconds = Compiled().ArcTime(nullptr, type, std::round(metres), TravelDirection::Forward);
        segment.TravelTime = seconds;
        segment.Section = section;
        AddSegmentToRoute(route, info, segment);
        previous = geometry;
    }
    // The points are compared after rounding, as the leg is drawn in whole map units and would
    // otherwise join a point to itself.
    const Point endPoint = TechRounded(m_endPoint.RoutePosition), endNearest = TechRounded(m_endPoint.Nearest);
    if (endPoint != endNearest)
        connection(TechTwoPoints(endNearest, endPoint), previous.Points().empty() ? nullptr : &previous,
                   m_endPoint.ConnectionCost);
}

} // namespace ZandrivelCore::Router
