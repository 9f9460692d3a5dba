/*
 * Answers one route query on a contraction hierarchy. Query ties both route points to the
 * hierarchy, searches from both ends until no cheaper meeting is possible, and unpacks the
 * shortcuts of the best path into m_pieces; MakeRoute later turns those pieces into route
 * segments. A route point inside a road replaces the road's arc by virtual halves and connectors
 * with small fixed identifiers, and the replaced arc is excluded for the rest of the query. Search
 * records point at one another, so they must stay in place until ResetSearch clears the maps along
 * with all that refers to them.
 */
#include "foundation/core/Result.h"
#include "geometry/ops/ClipRegion.h"
#include "geometry/ops/Segment.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/objects/MapObject.h"
#include "mapdata/routes/Route.h"
#include "mapdata/routes/Turn.h"
#include "routers/hierarchy/ContractionHierarchyRouterForProfile.h"
#include "routing/junctions/JunctionDiscovery.h"
#include "routing/junctions/JunctionInfo.h"
#include "routing/junctions/PathEndAngles.h"
#include "routing/route/RouteAssembly.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>

#include <queue>

namespace ZandrivelCore::Router {

namespace {

constexpr uint64_t KChNoMeeting = 0xFFFFFFFFFFFFFFFF;
// A route point this close to a node of its road starts or ends there.
constexpr double KChNodeSnapMetres = 5;
// Within this distance the heading counts and the connector has no length.
constexpr double KChNearRoadMetres = 10;
// The half side of the square searched first for the nearest road.
constexpr double KChFirstSnapMetres = 10;
// Shortcuts nest; a table whose shortcuts unpack into more pieces than this,
// or nest deeper, contains itself somewhere.
constexpr size_t KChMaxUnpackSteps = 1000000;
constexpr size_t KChMaxNesting = 10000;

// An angle of 3π/2 becomes -π/2; both π and -π are left as they are.
double ChWrapAngle(double angle) {
    while (angle > std::numbers::pi)
        angle -= 2 * std::numbers::pi;
    while (angle < -std::numbers::pi)
        angle += 2 * std::numbers::pi;
    return angle;
}

bool ChAtPoint(const OutlinePoint& point, const Point& position) {
    return point.x == position.x && point.y == position.y && point.type == OutlinePoint::OnCurve;
}

double ChMetresBetween(const Point& a, const Point& b) {
    return std::hypot(double(a.x) - double(b.x), double(a.y) - double(b.y)) / 32;
}

// An empty contour counts as having no length too.
bool ChHasNoLength(const Contour& contour) {
    const auto& points = contour.Points();
    return std::all_of(points.begin(), points.end(),
                       [&](const OutlinePoint& point) { return point.x == points[0].x && point.y == points[0].y; });
}

// The arc a road-layer object stands for: its word, or its "_p" text when the word is 0.
uint64_t ChArcOfObject(const MapObject& object) {
    const uint32_t word = object.GetFeatureInfo().Word();
    if (word != 0)
        return word;
    const std::string text = String(object.StringAttribute(String("_p"))).ToUtf8();
    uint64_t identifier = 0;
    // The whole text has to be a decimal number: "12x" or an empty text gives 0, which stands for
    // no arc.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), identifier);
    return error == std::errc() && end == text.data() + text.size() ? identifier : 0;
}

} // namespace

// Counts records, not nodes: a node reached over several restricted arcs has a record for each of
// them.
size_t CContractionHierarchyRouterForProfile::SettledNodes() const {
    size_t settled = 0;
    for (const TSearchMap* map : {&m_forward, &m_backward})
        for (size_t i = 0; i < map->Size(); ++i)
            settled += map->At(i).Settled;
    return settled;
}

void CContractionHierarchyRouterForProfile::ResetSearch() {
    m_forward.clear();
    m_backward.clear();
    m_pieces.clear();
    m_startRecord = nullptr;
    m_endRecord = nullptr;
    // These pointers refer to records of the maps just cleared and must not outlive them.
    m_meetingForward = m_meetingBackward = nullptr;
    m_nodeRequests = m_nodeReads = m_arcRequests = m_arcReads = 0;
    m_excluded = {0, 0};
    for (auto& arc : m_virtualArcs)
        arc.reset();
    // FindNearestArc takes an empty virtual contour for an unused one, so leftovers of the last
    // query would be matched as roads.
    for (Contour& contour : m_virtualContours)
        contour.Points().clear();
    for (auto& node : m_virtualNodes)
        node.reset();
    m_splits.clear();
    m_pendingArcs.clear();
    m_lastRoadReference = 0;
}

void CContractionHierarchyRouterForProfile::CreateRoute(const RoutePoint& start, const RoutePoint& end,
                                                        LegAttachment attachment, uint64_t* cost,
                                                        RouteStatistics* statistics) {
    if (attachment == LegAttachment::Nodes)
        throw Result(Result::Unimplemented);
    // The pieces stay in place afterwards for MakeRoute, until the next query resets them. If the
    // query throws, the statistics are not written.
    Query(start, end, cost);
    if (statistics) {
        *statistics = RouteStatistics();
        statistics->NodeRequests = m_nodeRequests;
        statistics->NodeReads = m_nodeReads;
        statistics->ArcRequests = m_arcRequests;
        statistics->ArcReads = m_arcReads;
    }
}

void CContractionHierarchyRouterForProfile::Query(const RoutePoint& start, const RoutePoint& end, uint64_t* cost) {
    ResetSearch();
    // The start comes first, so that the end can fall on one of the start's halves when both lie
    // on the same road.
    m_startRecord = SnapEndPoint(start, true);
    m_endRecord = SnapEndPoint(end, false);
    const bool met = BidirectionalSearch();
    // Written before the throw, so a caller that catches NotConnected finds the marker and not an
    // old cost.
    if (cost)
        *cost = KChNoMeeting;
    if (!met)
        throw Result(Result::NotConnected);
    // Widened before adding, as the sum of two 32-bit costs may not fit 32 bits.
    if (cost)
        *cost = uint64_t(m_meetingForward->Cost) + m_meetingBackward->Cost;
    UnpackPath(*m_meetingForward, *m_meetingBackward);
}

double CContractionHierarchyRouterForProfile::ContourMetres(const Contour& contour) const {
    return std::round(PathLengthInMetres(*m_first, &contour));
}

CContractionHierarchyRouterForProfile::TNearestObject
CContractionHierarchyRouterForProfile::NearestRoadObject(const RoutePoint& point, int32_t reach) {
    const Rect area(point.Position.x - reach, point.Position.y - reach, point.Position.x + reach,
                    point.Position.y + reach);
    const String layer(m_roadLayer);
    TNearestObject nearest;
    std::vector<MapObjectPointer> objects;
    for (const ChDataBaseEntry& entry : m_entries) {
        objects.clear();
        entry.DataBase->FindInLayerWithFunction(layer, ClipRegion(area), objects, nullptr);
        // Counts objects before they are filtered. FindNearestArc uses it to tell an empty square
        // from one whose objects do not qualify.
        nearest.found += objects.size();
        for (MapObjectPointer& object : objects) {
            uint64_t arc = ChArcOfObject(*object);
            // With several maps the map number goes above the arc's own bits: for a shift of 40,
            // arc 7 of map 2 becomes 2 * 2^40 + 7. An arc of 0 is left alone, so it still means
            // none.
            if (arc != 0 && m_bitCount != 0)
                arc |= uint64_t(entry.MapNumber) << m_shift;
            if (arc == 0 || arc == m_excluded[0] || arc == m_excluded[1] || object->ContourCount() == 0)
                continue;
            // Among equal distances the later object wins.
            const double d = point.DistanceToRoad(*object, nullptr, nullptr);
            // The second test keeps out a road without a score, whose distance would equal the
            // starting value.
            if (d <= nearest.distance && d < std::numeric_limits<double>::max()) {
                nearest.distance = d;
                nearest.arc = arc;
                nearest.object = std::move(object);
            }
        }
    }
    return nearest;
}

CContractionHierarchyRouterForProfile::TNearestArc
CContractionHierarchyRouterForProfile::FindNearestArc(const RoutePoint& point, bool isStart) {
    const uint32_t notFound = isStart ? Result::NoRoadNearStart : Result::NoRoadNearEnd;
    LocationMatchParam match = point.MatchParam;
    match.Normalize();
    const int32_t r = int32_t(match.MaxRoadDistance * 32);
    // Most route points lie near a road, so a small square is searched
    // first: reading every road of the whole square costs more than the rest
    // of the query. Its answer stands when no road outside it can score as
    // low. The map's tree keeps each record in a node that holds its box, so
    // the small square meets its objects in the order the whole one does, and
    // among equal distances the same one wins.
    const int32_t nearReach = std::min(r, int32_t(KChFirstSnapMetres * 32));
    TNearestObject nearest;
    if (nearReach < r) {
        nearest = NearestRoadObject(point, nearReach);
        const double reachMetres = double(nearReach) / 32;
        // For a reach of 10 m the bound is 9.9 m, or 0.4 m if a heading may count: a road just
        // outside could then score as low as 0.5 m.
        const bool headingMayHelp =
            (point.HeadingVector.x != 0 || point.HeadingVector.y != 0) && match.LocationAccuracy >= reachMetres;
        // A road outside lies at least reachMetres away; a matching heading
        // takes 95 % off its score. The margins keep rounding out of it.
        const double bound = reachMetres * (headingMayHelp ? 0.04 : 0.99);
        // Resetting the answer also sets its count back to 0, which is what starts the search of
        // the whole square below.
        if (nearest.arc == 0 || !(nearest.distance < bound))
            nearest = TNearestObject();
    }
    if (nearest.found == 0)
        nearest = NearestRoadObject(point, r);
    if (nearest.found == 0)
        throw Result(notFound);
    uint64_t best = nearest.arc;
    double bestDistance = nearest.distance;
    const MapObject* bestObject = nearest.object.get();
    // Virtual arcs are in no map layer and are compared here. When the end is matched, these are
    // the start's halves and connectors.
    for (uint64_t i = 1; i <= KLastVirtualArc; ++i) {
        if (m_virtualContours[i].Points().empty() || i == m_excluded[0] || i == m_excluded[1])
            continue;
        const double d = point.DistanceToRoad(m_virtualContours[i], nullptr, nullptr);
        // The strict comparison prefers a map road to a virtual arc at the same distance, and a
        // half to the connectors numbered after it.
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
            bestObject = nullptr;
        }
    }
    // Objects were found, but none had a usable arc and a score.
    if (best == 0)
        throw Result(notFound);
    TNearestArc nearestArc{GetArc(best, ChLookup::Required), Contour()};
    if (!nearestArc.arc)
        throw Result(Result::NotConnected);
    // A null bestObject means that a virtual arc won, whose geometry is kept under its identifier.
    nearestArc.geometry = bestObject ? Contour(bestObject->Contour(0)) : m_virtualContours[best];
    return nearestArc;
}

CContractionHierarchyRouterForProfile::TSearchNode*
CContractionHierarchyRouterForProfile::SnapEndPoint(const RoutePoint& point, bool isStart) {
    TSearchMap& map = isStart ? m_forward : m_backward;
    // The root record has cost 0 and no predecessor, which is where UnpackPath ends a chain.
    const auto recordOf = [&](const std::shared_ptr<const TNode>& node) {
        const TSearchKey key{node->Id, 0};
        TSearchNode* record = map.Find(key);
        if (!record)
            return &map.Add(key, TSearchNode{node, 0, 0, false, nullptr, nullptr});
        *record = TSearchNode{node, 0, 0, false, nullptr, nullptr};
        return record;
    };
    const TNearestArc nearest = FindNearestArc(point, isStart);
    const TArc& x = *nearest.arc;
    std::vector<OutlinePoint> g = nearest.geometry.Points();
    if (g.size() < 2)
        throw Result(isStart ? Result::NoRoadNearStart : Result::NoRoadNearEnd);
    const std::shared_ptr<const TNode> nodeA = GetNode(x.NodeA, ChLookup::Optional);
    const std::shared_ptr<const TNode> nodeB = GetNode(x.NodeB, ChLookup::Optional);
    const bool hasHeading = point.HeadingVector.x != 0 || point.HeadingVector.y != 0;
    // Without a heading a node within 5 m serves directly: nothing is split or excluded, and no
    // virtual arcs are made.
    if (!hasHeading) {
        for (const auto& node : {nodeA, nodeB})
            if (node && ChMetresBetween(node->Position, point.Position) <= KChNodeSnapMetres)
                return recordOf(node);
    }
    // A mismatch at either known end means that the geometry runs from node B to node A. A node
    // that could not be read takes no part in the test.
    const bool againstGeometry =
        (nodeA && !ChAtPoint(g.front(), nodeA->Position)) || (nodeB && !ChAtPoint(g.back(), nodeB->Position));
    const uint64_t firstNode = againstGeometry ? x.NodeB : x.NodeA;
    const uint64_t lastNode = againstGeometry ? x.NodeA : x.NodeB;
    // From here on the halves stand for this arc. Relax and the matching of the other route point
    // skip it.
    m_excluded[isStart ? 0 : 1] = x.Id;

    size_t h = 1;
    double bestSquared = std::numeric_limits<double>::max();
    double nearX = 0, nearY = 0;
    for (size_t i = 1; i < g.size(); ++i) {
        double nx = 0, ny = 0;
        const double d = DistanceSquaredToSegment(g[i - 1].x, g[i - 1].y, g[i].x, g[i].y, point.Position.x,
                                                  point.Position.y, &nx, &ny);
        // Segment h joins points h - 1 and h; the first of equally near segments is kept.
        if (d < bestSquared) {
            bestSquared = d;
            h = i;
            nearX = nx;
            nearY = ny;
        }
    }
    const OutlinePoint w(RoundHalfAway(nearX), RoundHalfAway(nearY));
    const double dx = double(g[h].x) - g[h - 1].x, dy = double(g[h].y) - g[h - 1].y;
    // The insertion moves the old point h to h + 1, so dx and dy had to be taken before it. The
    // split point now has a neighbour on both sides.
    g.insert(g.begin() + std::ptrdiff_t(h), w);
    m_splits.push_back({g[h - 1], w, g[h + 1]});

    // The start uses nodes 4 to 6 and arcs 5 to 8, the end nodes 1 to 3 and arcs 1 to 4, so the
    // two sets never collide. Node m is the route point; m + 1 and m + 2 both lie at the split
    // point, one for each half.
    const uint64_t k = isStart ? 4 : 0, m = isStart ? 4 : 1;
    auto makeNode = [&](uint64_t id, const Point& position, std::vector<uint64_t> arcs) {
        auto node = std::make_shared<TNode>();
        node->Id = id;
        node->Position = position;
        node->Arcs = std::move(arcs);
        m_virtualNodes[id] = node;
        return node;
    };
    // Each of these nodes lists just the half leading away from it, and the real nodes do not list
    // the halves. Both searches thus run outward from their route point. If the end splits a half
    // of the start, the backward search climbs to the start's split node and meets the forward one
    // there.
    makeNode(m + 1, w, {k + 1});
    makeNode(m + 2, w, {k + 2});
    // With three points and h = 2 the first half gets points 0 to 2 of the extended geometry and
    // the second points 2 and 3, the split point being in both.
    m_virtualContours[k + 1].Points().assign(g.begin(), g.begin() + std::ptrdiff_t(h) + 1);
    m_virtualContours[k + 2].Points().assign(g.begin() + std::ptrdiff_t(h), g.end());

    // The halves run along the geometry; X's one-way direction names its own
    // node order, so it turns round with them when the geometry runs from B to A.
    uint32_t halfWord = x.FeatureInfo;
    if (againstGeometry && FeatureInfo::FromWord(halfWord).HasRouteFlags(FeatureInfo::KOneWay))
        halfWord ^= FeatureInfo::KOneWayBackward;
    for (uint64_t half : {k + 1, k + 2}) {
        // Starting from a copy of the arc keeps its restrictions on both halves.
        auto arc = std::make_shared<TArc>(x);
        arc->Id = half;
        arc->NodeA = half == k + 1 ? firstNode : m + 2;
        arc->NodeB = half == k + 1 ? m + 1 : lastNode;
        arc->FeatureInfo = halfWord;
        arc->Length = uint32_t(ContourMetres(m_virtualContours[half]));
        arc->Cost = PlainArcCost(halfWord, arc->Length, false);
        m_virtualArcs[half] = arc;
    }

    const double distance = ChMetresBetween(w, point.Position);
    const bool useHeading = hasHeading && distance <= KChNearRoadMetres;
    // Under 10 m the route begins or ends on the road itself; farther away the connector reaches
    // to the route point.
    Point y = distance < KChNearRoadMetres ? Point(w) : point.Position;
    if (useHeading) {
        // A heading within 45 degrees of the segment follows it, one of 135 degrees or more runs
        // against it, and one in between is kept as given.
        const double e = std::abs(
            ChWrapAngle(std::atan2(double(point.HeadingVector.y), double(point.HeadingVector.x)) - std::atan2(dy, dx)));
        double vx = point.HeadingVector.x, vy = point.HeadingVector.y;
        if (e <= std::numbers::pi / 4) {
            vx = dx;
            vy = dy;
        } else if (e >= 3 * std::numbers::pi / 4) {
            vx = -dx;
            vy = -dy;
        }
        double length = std::hypot(vx, vy);
        if (length == 0)
            length = 1;
        // The virtual position lies one metre before the split point for a start and one metre
        // beyond it for an end, as seen in the direction of travel.
        const double sign = isStart ? -1 : 1;
        y = Point(RoundHalfAway(w.x + sign * 32 / length * vx), RoundHalfAway(w.y + sign * 32 / length * vy));
    }
    makeNode(m, y, {k + 3, k + 4});
    for (uint64_t connector : {k + 3, k + 4})
        m_virtualContours[connector].Points() = {OutlinePoint(y), w};

    uint32_t connectorCost[2] = {0, 0};
    if (useHeading) {
        // Measured on the halves as travelled away from the split point.
        const auto& arriving = m_virtualContours[k + 3].Points();
        // Needs the connector while it still has its metre of length; the points are drawn
        // together further down.
        const float arrival = GetOutlinePointEndAngles(arriving, RunDirection::Forward, KEndAngleLookBack).end;
        const float leaving[2] = {
            GetOutlinePointEndAngles(m_virtualContours[k + 1].Points(), RunDirection::Backward, KEndAngleLookBack)
                .start,
            GetOutlinePointEndAngles(m_virtualContours[k + 2].Points(), RunDirection::Forward, KEndAngleLookBack)
                .start};
        // For a start heading east on a road running east, the connector arrives at angle 0. The
        // second half leaves at 0 and is free, while the first leaves at π and costs a U-turn. A
        // negative U-turn cost counts as 0, which keeps the arc costs from wrapping round.
        for (size_t i = 0; i < 2; ++i)
            if (std::abs(ChWrapAngle(double(leaving[i]) - arrival)) >= 3 * std::numbers::pi / 4)
                connectorCost[i] = uint32_t(std::max(Compiled().UTurnCost, 0));
    }
    // Both points now coincide, so the connector gets length 0 and MakeRoute can recognize it and
    // leave it out.
    if (distance < KChNearRoadMetres)
        for (uint64_t connector : {k + 3, k + 4})
            m_virtualContours[connector].Points().front() = w;

    // A connector must be passable in both directions, whatever the road allows; the one-way rule
    // is applied on the halves.
    uint32_t connectorWord = x.FeatureInfo;
    if (FeatureInfo::FromWord(connectorWord).IsRoute())
        connectorWord &= ~(FeatureInfo::KOneWay | FeatureInfo::KOneWayBackward | FeatureInfo::KDriveOnLeft);
    for (uint64_t i = 0; i < 2; ++i) {
        const uint64_t id = k + 3 + i;
        auto arc = std::make_shared<TArc>();
        arc->Id = id;
        arc->NodeA = m;
        arc->NodeB = m + 1 + i;
        arc->FeatureInfo = connectorWord;
        arc->Length = uint32_t(ContourMetres(m_virtualContours[id]));
        // The length of a long connector shows in the route but not here: its cost is 0 apart from
        // a possible U-turn.
        arc->Cost = connectorCost[i];
        m_virtualArcs[id] = arc;
    }
    return recordOf(m_virtualNodes[m]);
}

// A restriction value holds its group above the low three bits. With 40 (group 5, role from) on
// the first arc and 42 (group 5, role to) on the second, the turn is forbidden. Had the first arc
// 44 instead, its mandatory bit would make the loop pass it over.
bool CContractionHierarchyRouterForProfile::TurnForbidden(const TArc& before, const TArc& after) const {
    if (!before.Restrictions || !after.Restrictions)
        return false;
    constexpr int32_t KMandatory = 4, KRole = 3, KTo = 2, KFrom = 0;
    for (int32_t g : *before.Restrictions) {
        if ((g & KMandatory) || (g & KRole) == KTo)
            continue;
        for (int32_t h : *after.Restrictions)
            if ((h & KRole) != KFrom && (uint32_t(h) >> 3) == (uint32_t(g) >> 3))
                return true;
    }
    return false;
}

void CContractionHierarchyRouterForProfile::Relax(TSearchNode& record, Direction direction,
                                                  std::vector<THeapEntry>& heap) {
    const TArc* arrival = record.Arrival.get();
    TSearchMap& map = MapOf(direction);
    const uint64_t x = record.Node->Id;
    for (uint64_t id : record.Node->Arcs) {
        if (id == m_excluded[0] || id == m_excluded[1])
            continue;
        const std::shared_ptr<const TArc>& arc = LendArc(id, ChLookup::Optional);
        if (!arc || arc->Cost == KNoPassage)
            continue;
        const uint64_t y = arc->NodeA == x ? arc->NodeB : arc->NodeA;
        const FeatureInfo word = FeatureInfo::FromWord(arc->FeatureInfo);
        if (word.HasRouteFlags(FeatureInfo::KOneWay)) {
            // The backward search walks arcs against the direction of travel. A one-way arc from
            // node 10 to node 20 is therefore taken forward at node 10 and backward at node 20.
            const uint64_t from = direction == Direction::Forward ? x : y;
            const uint64_t allowedFrom = word.HasRouteFlags(FeatureInfo::KOneWayBackward) ? arc->NodeB : arc->NodeA;
            if (from != allowedFrom)
                continue;
        }
        // The arc nearer the start has to come first in the test, and in the backward search that
        // is the new one.
        if (arrival &&
            (direction == Direction::Forward ? TurnForbidden(*arrival, *arc) : TurnForbidden(*arc, *arrival)))
            continue;
        // Whether a later turn is allowed depends on the arc of arrival when that arc has
        // restrictions. Such arrivals get a record of their own, while the others share the record
        // with arrival 0.
        const TSearchKey key{y, arc->Restrictions ? id : 0};
        TSearchNode* target = map.Find(key);
        if (!target) {
            std::shared_ptr<const TNode> node = GetNode(y, ChLookup::Optional);
            if (!node)
                continue;
            target = &map.Add(key, TSearchNode{std::move(node), 0, 0, false, nullptr, nullptr});
            // Lets SettledCostInOtherDirection find these records by node, without knowing the
            // arrival arc.
            if (key.Arrival != 0)
                map.Restricted[y].push_back(target);
        } else if (target->Settled) {
            continue;
        }
        // Added in 64 bits, so that a sum beyond the 32-bit range is dropped as impassable instead
        // of wrapping round to a small cost.
        const uint64_t c = uint64_t(record.Cost) + arc->Cost;
        if (c >= KNoPassage)
            continue;
        TSearchNode& reached = *target;
        // A new record has cost 0 but no predecessor yet, so the first arrival has to be let in by
        // that mark. The root also lacks one, but it is settled before anything is relaxed.
        if (reached.Predecessor == 0 || c < reached.Cost) {
            reached.Cost = uint32_t(c);
            reached.Predecessor = id;
            reached.Previous = &record;
            reached.Arrival = arc;
            // An older entry of the record stays in the heap. Its key no longer equals the cost,
            // and the search drops it when it reaches the top.
            heap.push_back({reached.Cost, &reached});
            std::push_heap(heap.begin(), heap.end(), std::greater<THeapEntry>());
        }
    }
}

CContractionHierarchyRouterForProfile::TMeeting
CContractionHierarchyRouterForProfile::SettledCostInOtherDirection(const TSearchNode& record, Direction direction) {
    // Looks for the cheapest settled record of the same node on the other side, first the shared
    // one and then those with restricted arrivals.
    TSearchMap& other = MapOf(direction == Direction::Forward ? Direction::Backward : Direction::Forward);
    const uint64_t x = record.Node->Id;
    TMeeting best;
    const auto consider = [&](TSearchNode& there) {
        if (!there.Settled || there.Cost >= best.Cost)
            return;
        // The turn at the meeting node was tested by neither search and is checked here. A root
        // has no arrival and so no turn.
        if (record.Arrival && there.Arrival) {
            const TArc& before = direction == Direction::Forward ? *record.Arrival : *there.Arrival;
            const TArc& after = direction == Direction::Forward ? *there.Arrival : *record.Arrival;
            if (TurnForbidden(before, after))
                return;
        }
        best = {there.Cost, &there};
    };
    if (TSearchNode* found = other.Find(TSearchKey{x, 0}))
        consider(*found);
    if (const auto found = other.Restricted.find(x); found != other.Restricted.end())
        for (TSearchNode* there : found->second)
            consider(*there);
    return best;
}

bool CContractionHierarchyRouterForProfile::BidirectionalSearch() {
    // Works on the member vectors, whose memory is then reused from query to query.
    std::vector<THeapEntry>(&heaps)[2] = m_heaps;
    for (std::vector<THeapEntry>& heap : heaps)
        heap.clear();
    heaps[0].push_back({0, m_startRecord});
    heaps[1].push_back({0, m_endRecord});
    bool active[2] = {true, true};
    uint64_t best = KChNoMeeting;
    const Direction directions[2] = {Direction::Forward, Direction::Backward};
    for (;;) {
        if (heaps[0].empty() && heaps[1].empty())
            break;
        uint32_t keys[2] = {KNoPassage, KNoPassage};
        TSearchNode* tops[2] = {nullptr, nullptr};
        for (size_t i = 0; i < 2; ++i) {
            if (!active[i])
                continue;
            std::vector<THeapEntry>& heap = heaps[i];
            // Skips entries replaced by a cheaper one and records already settled, so that the top
            // key is the true cost of its record.
            while (!heap.empty() && (heap.front().key != heap.front().record->Cost || heap.front().record->Settled)) {
                std::pop_heap(heap.begin(), heap.end(), std::greater<THeapEntry>());
                heap.pop_back();
            }
            if (!heap.empty()) {
                keys[i] = heap.front().key;
                tops[i] = heap.front().record;
            }
            // Costs do not fall along a path, so nothing this side has left can beat the meeting
            // found. Each side runs until its own key reaches best: as the searches climb the
            // hierarchy, stopping at the first meeting could miss a cheaper one.
            if (keys[i] >= best) {
                active[i] = false;
                keys[i] = KNoPassage;
                tops[i] = nullptr;
            }
        }
        if (!active[0] && !active[1])
            break;
        // The side with the lower key moves; on equal keys the backward one does.
        const size_t settle = keys[0] < keys[1] ? 0 : 1;
        if (tops[settle]) {
            std::vector<THeapEntry>& heap = heaps[settle];
            std::pop_heap(heap.begin(), heap.end(), std::greater<THeapEntry>());
            heap.pop_back();
            TSearchNode& record = *tops[settle];
            record.Settled = true;
            if (record.Cost != KNoPassage)
                Relax(record, directions[settle], heap);
        } else if (!tops[1 - settle]) {
            break;
        }
        for (size_t i = 0; i < 2; ++i) {
            if (!tops[i])
                continue;
            // Both tops are tested, including the one just settled. A forward key of 30 against a
            // settled backward cost of 50 gives a best of 80. If both route points share a node,
            // the roots meet at 0 in the first round.
            const TMeeting s = SettledCostInOtherDirection(*tops[i], directions[i]);
            if (s.Cost != KNoPassage && uint64_t(keys[i]) + s.Cost < best) {
                best = uint64_t(keys[i]) + s.Cost;
                m_meetingForward = i == 0 ? tops[i] : s.Other;
                m_meetingBackward = i == 0 ? s.Other : tops[i];
            }
        }
    }
    return m_meetingForward != nullptr;
}

void CContractionHierarchyRouterForProfile::UnpackPath(TSearchNode& forward, TSearchNode& backward) {
    std::vector<std::shared_ptr<const TArc>> path;
    // Each chain follows predecessors back to its search's root; a chain
    // longer than its map has records would be a loop.
    const auto chain = [&](const TSearchMap& map, const TSearchNode* record) {
        std::vector<std::shared_ptr<const TArc>> arcs;
        for (; record && record->Predecessor != 0; record = record->Previous) {
            if (arcs.size() > map.Size())
                throw Result(Result::Corrupt);
            // Arrival is the arc named by Predecessor, kept so that it need not be read again.
            arcs.push_back(record->Arrival);
        }
        return arcs;
    };
    // The forward chain comes out from the meeting back to the start and is turned round. The
    // backward chain already runs from the meeting to the end.
    path = chain(m_forward, &forward);
    std::reverse(path.begin(), path.end());
    for (auto& arc : chain(m_backward, &backward))
        path.push_back(std::move(arc));
    // An arc does not tell which way it is travelled, so the node reached is carried from arc to
    // arc.
    uint64_t x = m_startRecord->Node->Id;
    for (const auto& arc : path) {
        UnpackArc(x, arc);
        x = arc->NodeA == x ? arc->NodeB : arc->NodeA;
    }
}

void CContractionHierarchyRouterForProfile::UnpackArc(uint64_t from, const std::shared_ptr<const TArc>& arc) {
    // A stack of its own in place of recursion, so deep nesting uses no call stack and both limits
    // can be checked at one place.
    std::vector<TPendingArc>& pending = m_pendingArcs;
    pending.clear();
    pending.push_back({from, arc, 0});
    size_t steps = 0;
    while (!pending.empty()) {
        // Taken out by value, since the pushes below may move the vector's elements.
        TPendingArc top = std::move(pending.back());
        pending.pop_back();
        if (++steps > KChMaxUnpackSteps || top.depth > KChMaxNesting)
            throw Result(Result::Corrupt);
        if (!top.arc->IsShortcut()) {
            MakeRoutePiece(top.arc, top.from);
            continue;
        }
        const std::shared_ptr<const TArc> s1 = GetArc(top.arc->FirstSubArc, ChLookup::Required);
        const std::shared_ptr<const TArc> s2 = GetArc(top.arc->SecondSubArc, ChLookup::Required);
        if (!s1 || !s2)
            throw Result(Result::Corrupt);
        const size_t depth = top.depth + 1;
        // Pushed in reverse, so that the first part comes off the stack first.
        const auto push = [&](const std::shared_ptr<const TArc>& first, const std::shared_ptr<const TArc>& second,
                              uint64_t middle) {
            pending.push_back({middle, second, depth});
            pending.push_back({top.from, first, depth});
        };
        // The part touching the entry node goes first. A shortcut of 3 to 5 and 5 to 9 entered at
        // 9 matches the second part's node B, so that part is unpacked from 9 and then the first
        // from 5.
        if (top.from == s1->NodeA)
            push(s1, s2, s1->NodeB);
        else if (top.from == s1->NodeB)
            push(s1, s2, s1->NodeA);
        else if (top.from == s2->NodeA)
            push(s2, s1, s2->NodeB);
        else if (top.from == s2->NodeB)
            push(s2, s1, s2->NodeA);
    }
}

void CContractionHierarchyRouterForProfile::MakeRoutePiece(const std::shared_ptr<const TArc>& arc, uint64_t from) {
    // From is the node where travel enters the arc; MakeRoute needs it for the direction.
    TRoutePiece piece{arc, GetNode(from, ChLookup::Required), ArcGeometry(*arc)};
    if (!piece.From)
        throw Result(Result::NotConnected);
    auto& points = piece.Geometry.Points();
    // Stored geometry may run either way; here it is brought into the direction of travel, so that
    // neighbouring pieces join end to start.
    if (!points.empty() && !ChAtPoint(points.front(), piece.From->Position))
        std::reverse(points.begin(), points.end());
    m_pieces.push_back(std::move(piece));
}

void CContractionHierarchyRouterForProfile::MakeRoute(Route& route) {
    if (m_pieces.empty() || !m_startRecord)
        return;
    int32_t section = 0;
    Contour previous;
    // A leg appended to an existing route gets the next section number, and its first turn is
    // measured against the path of the last segment.
    if (!route.Segments.empty()) {
        section = route.Segments.back()->Section + 1;
        previous = Contour(route.Segments.back()->Path);
    }
    size_t first = 0, last = m_pieces.size();
    // Drops the connector of a start near the road: of connector, half, connector only the half is
    // left.
    if (ChHasNoLength(m_pieces.front().Geometry))
        ++first;
    // At least one piece has to remain, so the last is dropped only when two or more are left.
    if (last - first >= 2 && ChHasNoLength(m_pieces.back().Geometry))
        --last;
    for (size_t i = first; i < last; ++i) {
        const TRoutePiece& piece = m_pieces[i];
        Turn turn;
        JunctionInfo info;
        const MapObject* found = nullptr;
        TJunctionTurnOptions options;
        // The junction analysis reports the road leaving the junction here. It may stay null, and
        // the segment then goes without names.
        options.outgoingRoad = &found;
        options.splitPoints = m_splits.empty() ? nullptr : &m_splits;
        const OutlinePoint start = piece.Geometry.Points().empty() ? OutlinePoint() : piece.Geometry.Points().front();
        AnalyseJunctionTurn(*this, turn, info, start, previous.Points().empty() ? nullptr : &previous, piece.Geometry,
                            options);
        TArcSegment segment;
        segment.JunctionName = turn.JunctionName;
        segment.JunctionRef = turn.JunctionRef;
        // Points into m_pieces, whose elements do not move during this loop.
        segment.Path = &piece.Geometry;
        if (found) {
            segment.Name = String(found->StringAttributeForLanguage(String(), Locale().c_str()));
            segment.Ref = String(found->StringAttribute(String("ref")));
            segment.Destination = String(found->StringAttribute(String("_d")));
            segment.FeatureInfo = found->GetFeatureInfo().Word();
        }
        TExtendedRoadType type;
        type.FeatureInfo = piece.Arc->FeatureInfo;
        // Decides which direction's speed ArcTime uses: forward when the piece is entered at the
        // arc's node A.
        const TravelDirection direction =
            piece.Arc->NodeA == piece.From->Id ? TravelDirection::Forward : TravelDirection::Backward;
        segment.Distance = piece.Arc->Length;
        // Rounding to whole metres can leave a short piece with length 0, which then takes no
        // time.
        segment.TravelTime =
            piece.Arc->Length == 0 ? 0 : Compiled().ArcTime(nullptr, type, piece.Arc->Length, direction);
        segment.Section = section;
        AddSegmentToRoute(route, info, segment);
        // The next turn is measured against this piece, so pieces have to be handled in the order
        // of travel.
        previous = piece.Geometry;
    }
}

} // namespace ZandrivelCore::Router
