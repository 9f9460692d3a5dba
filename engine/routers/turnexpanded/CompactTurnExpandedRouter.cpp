/*
 * Finds the cheapest route between two points, or the area within a cost limit, on a graph whose
 * nodes are single directions of road pieces and whose edges are turns. Each point is matched to a
 * piece and joined to it through a connector node of that search alone. CreateRoute settles nodes
 * in A* order and keeps its finished context in m_context, from which MakeRoute, MatchTrafficRoute
 * and RouteNodes read the result. RangeOutline uses the same relaxation without an estimate, in a
 * context of its own, and gathers the stretches it reaches.
 */
#include "routers/turnexpanded/CompactTurnExpandedRouter.h"

#include "foundation/core/Angles.h"
#include "foundation/core/Result.h"
#include "geometry/ops/ClipRegion.h"
#include "geometry/ops/PathQueries.h"
#include "geometry/shapes/Contour.h"
#include "geometry/shapes/Outline.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/db/MapMetaData.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/objects/MapObject.h"
#include "mapdata/routes/Route.h"
#include "mapdata/routes/RoutePoint.h"
#include "mapdata/routes/Turn.h"
#include "routing/junctions/JunctionDiscovery.h"
#include "routing/junctions/JunctionInfo.h"
#include "routing/profiles/CompiledRouteProfile.h"
#include "routing/profiles/DynamicRoutingInfo.h"
#include "routing/range/RangeOutline.h"
#include "routing/route/RouteAssembly.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ZandrivelCore::TurnExpanded {

namespace {

constexpr char KCompactRouteLayer[] = "_route";
// A point this many metres from its road or more joins it at a right angle.
constexpr double KCompactOnRoadMetres = 10;
// Connector legs shorter than this many metres are left out of a route.
constexpr double KCompactShortestLeg = 10;
// A plain road: the connectors' road type, which the data gives no class.
constexpr uint16_t KConnectorFeatureType = 22;
// Metres. Push multiplies the angle between two positions by it to get the distance left.
constexpr double KCompactEarthRadius = 6378137.0;
// Stands for a node not yet inserted as well as for one already popped; Predecessors tells the two
// apart.
constexpr int32_t KNotInHeap = -1;
constexpr int32_t KNoPredecessor = -1;
constexpr uint32_t KCompactMaxCost = 0xFFFFFFFF;
constexpr uint32_t KFerryTypeA = 14;
constexpr uint32_t KFerryTypeB = 15;

// The sum is formed in 64 bits and held at the maximum, so a large cost cannot wrap round to a
// cheap one: 0xFFFFFFF0 + 0x20 gives 0xFFFFFFFF, not 0x10.
uint32_t SaturatedSum(uint64_t a, uint64_t b) noexcept { return uint32_t(std::min<uint64_t>(a + b, KCompactMaxCost)); }

// The profile's arc key is a pointer, so the node number itself is carried in one. It points at
// nothing and must not be dereferenced; ArcInRegion turns it back into a number. Node 0 becomes
// the null key, which also stands for no particular arc.
const void* ArcOfNode(uint32_t node) noexcept { return reinterpret_cast<const void*>(uintptr_t(node)); }

OutlinePoint RoundedPoint(double x, double y) { return OutlinePoint(RoundHalfAway(x), RoundHalfAway(y)); }

// The point of the contour at a fractional point index, rounded to map units.
OutlinePoint CompactPointAtIndex(const ContourView& contour, double index) {
    // Index 2.25 between point 2 at (0, 0) and point 3 at (100, 40) gives (25, 10). The contour
    // needs at least one point, or count - 1 wraps.
    const size_t count = contour.PointCount();
    // PrepareSearch marks the far end with an index of UINT32_MAX, which comes down to the last
    // point here.
    index = std::clamp(index, 0.0, double(count - 1));
    const auto whole = size_t(std::floor(index));
    const double part = index - double(whole);
    const OutlinePoint a = contour.At(whole);
    // A whole index returns the stored point unchanged, and the last point has no successor to
    // interpolate towards.
    if (part == 0 || whole + 1 >= count)
        return OutlinePoint(a.x, a.y);
    const OutlinePoint b = contour.At(whole + 1);
    return RoundedPoint(a.x + (double(b.x) - a.x) * part, a.y + (double(b.y) - a.y) * part);
}

// The angle in degrees brought into 0..180.
double DegreesApart(double a, double b) { return std::fabs(std::remainder(a - b, 360.0)); }

} // namespace

// The state of one search. For every node but the start connector, Predecessors and HeapPositions
// together give its stage: without a predecessor it is unreached, with one and a heap position it
// is open, with one and no position it is settled.
struct CTurnExpandedCompactRouter::TSearchContext {
    TPieceMatch StartMatch;
    TPieceMatch EndMatch;
    bool HasEnd = false;
    uint32_t StartConnector = 0;
    uint32_t EndConnector = 0;
    // Where the end lies behind the start on the start's own piece node, the
    // search settles that node at the start and could never enter it again
    // to reach the end: a route coming back round enters this copy of it
    // instead, which ends at the end.
    uint32_t EndCopy = 0;
    // UINT32_MAX while no such node exists. Turn targets are below the node count, so the
    // comparison in Relax then matches nothing and the end copy stays unreached.
    uint32_t BehindNode = UINT32_MAX;
    uint32_t EndConnectorCost = 0;
    Point StartPosition;
    Point EndPosition;
    double TargetLongitude = 0;
    double TargetLatitude = 0;
    uint32_t RouteCost = 0;
    bool Done = false;
    // Each node's index in Heap, which lets LowerKey find an item without a scan.
    std::vector<int32_t> HeapPositions;
    // Key << 32 | node.
    std::vector<uint64_t> Heap;
    std::vector<int32_t> Predecessors;
    // The cost from the start through the end of the node, its own cost included but without the
    // estimate that the heap key adds.
    std::vector<uint32_t> Costs;
    // Nodes of the restricted areas around the route's ends.
    std::vector<uint8_t> RestrictedMarks;
    std::vector<uint32_t> RouteNodes;
    uint32_t VehicleMask = 0;
    bool OneWay = false;
    bool RangeMode = false;
    // The highest cost a range may reach; read in range mode only.
    uint32_t Limit = 0;
    Outline Collected;

    // The search's own nodes are numbered after the graph's closing node N, which holds the turn
    // total. With 10 graph nodes, 0 to 9 are roads, 10 is that closing node, 11 and 12 are the
    // connectors, 13 is the end copy, and the arrays have 14 entries.
    explicit TSearchContext(uint32_t graphNodes) {
        StartConnector = graphNodes + 1;
        EndConnector = graphNodes + 2;
        EndCopy = graphNodes + 3;
        const size_t count = size_t(graphNodes) + 4;
        HeapPositions.assign(count, KNotInHeap);
        Predecessors.assign(count, KNoPredecessor);
        Costs.assign(count, 0);
        RestrictedMarks.assign(count, 0);
        Heap.reserve(1024);
    }

    // The graph node a search node stands for.
    uint32_t GraphNode(uint32_t node) const noexcept { return node == EndCopy ? BehindNode : node; }

    // With the key in the high half and the node in the low half, an item is one 64-bit value; the
    // sifting compares keys alone, so equal keys have no set order.
    static uint32_t KeyOf(uint64_t item) noexcept { return uint32_t(item >> 32); }
    static uint32_t NodeOf(uint64_t item) noexcept { return uint32_t(item); }

    // Items that move within the heap must go through here, or HeapPositions no longer tells where
    // a node is and LowerKey changes another node's item.
    void Place(size_t index, uint64_t item) {
        Heap[index] = item;
        HeapPositions[NodeOf(item)] = int32_t(index);
    }

    // The heap has four children per item: the children of index 1 are 5 to 8, and (5 - 1) / 4 and
    // (8 - 1) / 4 both lead back to 1. Parents move down into the gap and the item is written
    // once, at its final place.
    void SiftUp(size_t index) {
        const uint64_t item = Heap[index];
        while (index > 0) {
            const size_t parent = (index - 1) / 4;
            if (KeyOf(item) >= KeyOf(Heap[parent]))
                break;
            Place(index, Heap[parent]);
            index = parent;
        }
        Place(index, item);
    }

    void SiftDown(size_t index) {
        const uint64_t item = Heap[index];
        for (;;) {
            // 0 can mean "no child found", since the root is nobody's child.
            size_t best = 0;
            for (size_t child = 4 * index + 1; child <= 4 * index + 4 && child < Heap.size(); ++child)
                if (best == 0 || KeyOf(Heap[child]) < KeyOf(Heap[best]))
                    best = child;
            if (best == 0 || KeyOf(Heap[best]) >= KeyOf(item))
                break;
            Place(index, Heap[best]);
            index = best;
        }
        Place(index, item);
    }

    // The node must not be in the heap already, as a second item would share its one position
    // entry. The position is set by the last Place in SiftUp.
    void Insert(uint32_t node, uint32_t key) {
        Heap.push_back(uint64_t(key) << 32 | node);
        SiftUp(Heap.size() - 1);
    }

    // The first item's node and key.
    std::pair<uint32_t, uint32_t> Pop() {
        // The heap must not be empty. With a single item, first and last are the same; the heap is
        // then empty after pop_back and nothing is placed again, so the node stays marked as out
        // of the heap.
        const uint64_t first = Heap.front();
        const uint64_t last = Heap.back();
        Heap.pop_back();
        HeapPositions[NodeOf(first)] = KNotInHeap;
        if (!Heap.empty()) {
            Place(0, last);
            SiftDown(0);
        }
        return {NodeOf(first), KeyOf(first)};
    }

    // The node must be in the heap and the key no higher than its present one, because the item is
    // only moved towards the root.
    void LowerKey(uint32_t node, uint32_t key) {
        const auto index = size_t(HeapPositions[node]);
        Heap[index] = uint64_t(key) << 32 | node;
        SiftUp(index);
    }
};

// Throws Result::Unimplemented for a map without a main data base, with the legacy point format or
// without the compact table. The profile is compiled last, when the graph's road types and the
// cross-traffic flag that the overrides below return are already set.
CTurnExpandedCompactRouter::CTurnExpandedCompactRouter(std::shared_ptr<CMap> map,
                                                       std::shared_ptr<const CMapDataBaseArray> mapData)
    : Router::CRouter(std::move(map), std::move(mapData)) {
    m_main = MainDataBase();
    if (!m_main || m_main->LegacyPointFormat())
        throw Result(Result::Unimplemented);
    InputStream* stream = m_main->TableStream(RouteTableKind::CompactTurnExpanded);
    if (!stream)
        throw Result(Result::Unimplemented);
    m_graph = ReadCompactGraph(*stream, m_main->TableRange(RouteTableKind::CompactTurnExpanded), *m_main);
    m_connectorType.FeatureInfo = FeatureInfo(KConnectorFeatureType).Word();
    m_crossTraffic = m_main->RouteDataFlag();
    CompileProfile();
}

CTurnExpandedCompactRouter::~CTurnExpandedCompactRouter() = default;

RouterType CTurnExpandedCompactRouter::Type() const { return RouterType::TurnExpandedAStar; }
bool CTurnExpandedCompactRouter::AcceptsAnyProfile() const { return true; }
bool CTurnExpandedCompactRouter::HasArcRegionTest() const { return true; }
bool CTurnExpandedCompactRouter::UsesCrossTrafficTurnTime() const { return m_crossTraffic; }

std::shared_ptr<const std::vector<Router::TExtendedRoadType>> CTurnExpandedCompactRouter::RoadTypes() const {
    return m_graph.RoadTypes;
}

// Afterwards RouteNodes is empty and MakeRoute and MatchTrafficRoute throw Result::NoRoute until
// CreateRoute succeeds again.
void CTurnExpandedCompactRouter::ResetSearch() { m_context.reset(); }

// The end copy is given as the graph node it stands for, which may therefore appear twice. The
// connectors keep their numbers beyond the graph, so callers must not use each entry as an index
// into the graph's nodes.
std::vector<uint32_t> CTurnExpandedCompactRouter::RouteNodes() const {
    if (!m_context)
        return {};
    std::vector<uint32_t> nodes;
    for (uint32_t node : m_context->RouteNodes)
        nodes.push_back(m_context->GraphNode(node));
    return nodes;
}

// Takes the objects in a square around the point, finds each one's piece by object id and keeps
// the nearest that can be used in both directions. It then works out where on that piece the point
// falls, as a fractional point index and as a fraction of the length, and how the connector meets
// the road. Throws NoRoadNearStart or NoRoadNearEnd when no piece qualifies.
TPieceMatch CTurnExpandedCompactRouter::MatchRoutePoint(const RoutePoint& point, ConnectorEnd end) const {
    RoutePoint matched = point;
    matched.MatchParam.Normalize();
    // Map units, by the same factor of 32 that ArcInRegion applies to metres: a distance of 100
    // searches 3200 units to each side.
    const auto reach = int32_t(matched.MatchParam.MaxRoadDistance * 32);
    const Point at = point.Position;
    const Rect area(at.x - reach, at.y - reach, at.x + reach, at.y + reach);
    std::vector<MapObjectPointer> objects;
    m_main->FindInLayerWithFunction(String(KCompactRouteLayer), ClipRegion(area), objects, nullptr);

    const std::vector<Router::TExtendedRoadType>& types = *m_graph.RoadTypes;
    const CompiledRouteProfile& profile = Compiled();
    // Ferries are refused here although the profile may allow them, so a route can use a ferry on
    // its way but not begin or end on one. A type index outside the table counts as unusable.
    const auto usable = [&](uint32_t typeIndex) {
        if (typeIndex >= types.size())
            return false;
        const uint32_t word = types[typeIndex].FeatureInfo;
        const uint32_t roadType = (word >> 6) & 31;
        if (roadType == KFerryTypeA || roadType == KFerryTypeB)
            return false;
        const size_t entry = types[typeIndex].RoadTypeIndex();
        return entry < profile.CostTable.size() && profile.CostTable[entry].TimeCost != KForbiddenCost;
    };
    // The record at N / 2 is left out: with an even node count it is a spare that stays zero, and
    // its id of 0 at the end would break the ascending order that lower_bound needs.
    const auto piecesEnd = m_graph.Pieces.begin() + std::ptrdiff_t(m_graph.NodeCount() / 2);
    double best = std::numeric_limits<double>::max();
    const MapObject* winner = nullptr;
    uint32_t winnerPiece = 0;
    RoadMatch winnerMatch;
    for (const MapObjectPointer& object : objects) {
        const uint64_t id = object->Identifier();
        const auto piece =
            std::lower_bound(m_graph.Pieces.begin(), piecesEnd, id,
                             [](const TRoadPiece& each, uint64_t value) { return each.ObjectId < value; });
        // An object of the layer without a piece means that the map and the table do not belong
        // together, so the search stops instead of passing over the road.
        if (piece == piecesEnd || piece->ObjectId != id)
            throw Result(Result::Corrupt);
        if (!usable(piece->RoadType) || !usable(m_graph.NodeRoadType(2 * uint32_t(piece - m_graph.Pieces.begin()) + 1)))
            continue;
        RoadMatch roadMatch;
        const double d = matched.DistanceToRoad(*object, object.get(), nullptr, &roadMatch);
        // Of equally near roads the last one found wins. The second test is needed because best
        // starts at the same maximum, and a distance of that size must not count as a match.
        if (d <= best && d < std::numeric_limits<double>::max()) {
            best = d;
            winner = object.get();
            winnerPiece = uint32_t(piece - m_graph.Pieces.begin());
            winnerMatch = roadMatch;
        }
    }
    if (!winner)
        throw Result(end == ConnectorEnd::Start ? Result::NoRoadNearStart : Result::NoRoadNearEnd);

    TPieceMatch match;
    // The even node, which runs along the object's points; adding 1 gives the opposite direction.
    match.Node = 2 * winnerPiece;
    match.Side = winnerMatch.PointOnLeft;
    const Contour path(winner->Contour(0));
    PointToContour nearest;
    // The nearest point is looked up again on the first contour to get its point index and its
    // distance along the path, from which the fraction follows.
    path.DistanceFromPoint(winnerMatch.NearestPoint, &nearest, ClosedContourAs::Line);
    match.PointIndex = nearest.position;
    match.NearestX = nearest.nearest.x;
    match.NearestY = nearest.nearest.y;
    const double whole = path.Length();
    // A position at the far end lies at 1, not at 0.
    match.Fraction = whole > 0 ? std::clamp(nearest.along / whole, 0.0, 1.0) : 0;
    Contour leg;
    leg.AppendPoint(OutlinePoint(at.x, at.y));
    leg.AppendPoint(RoundedPoint(match.NearestX, match.NearestY));
    // Whole metres, so a leg of 9.6 metres counts as 10 and already joins at a right angle below.
    match.Distance = double(RoundHalfAway(PathLengthInMetres(*m_main, &leg)));

    const Projection& projection = *m_main->GetProjection();
    match.RoadBearing =
        Router::GeodesicAzimuth(projection, match.NearestX, match.NearestY, match.NearestX + winnerMatch.TravelVector.x,
                                match.NearestY + winnerMatch.TravelVector.y, CoordType::MapUnits);
    // Far from the road the connector itself sets the direction. Close to it the leg is too short
    // for that, so the caller's heading is compared with the road: a road bearing of 350 and a
    // heading of 10 are 20 degrees apart. Without a heading, Bearing and Angle keep their initial
    // values.
    if (match.Distance >= KCompactOnRoadMetres) {
        match.Bearing =
            Router::GeodesicAzimuth(projection, at.x, at.y, match.NearestX, match.NearestY, CoordType::MapUnits);
        match.Angle = 90;
    } else if (point.HeadingVector.x != 0 || point.HeadingVector.y != 0) {
        match.Bearing = Router::GeodesicAzimuth(projection, at.x, at.y, double(at.x) + point.HeadingVector.x,
                                                double(at.y) + point.HeadingVector.y, CoordType::MapUnits);
        match.Angle = DegreesApart(match.RoadBearing, match.Bearing);
    }
    return match;
}

// True when the road type is marked as restricted, or when the dynamic data closes this one node
// although its type is passable. The second case is found by pricing one metre with the node's key
// and again without a key. Node 0 is left out of it because its key is null and both prices would
// be the same.
bool CTurnExpandedCompactRouter::NodeRestricted(uint32_t node) const {
    const CompiledRouteProfile& profile = Compiled();
    const uint32_t type = m_graph.NodeRoadType(node);
    if (type < profile.RoadTypeCosts.size() && profile.RoadTypeCosts[type].Restricted)
        return true;
    if (node == 0 || !profile.DynamicData || type >= m_graph.RoadTypes->size())
        return false;
    // Closed or restricted by the dynamic data where the type itself is open.
    const Router::TExtendedRoadType& roadType = (*m_graph.RoadTypes)[type];
    return profile.ArcCost(ArcOfNode(node), roadType, 1, RestrictedRoads::Reject, Router::TravelDirection::Forward) ==
               KNoPassage &&
           profile.ArcCost(nullptr, roadType, 1, RestrictedRoads::Reject, Router::TravelDirection::Forward) !=
               KNoPassage;
}

// Floods outwards from the given node through connected restricted nodes. NodeCost lets the search
// use marked nodes, so a route can leave or enter the restricted area its end lies in, while other
// restricted roads stay closed. If the given node is not restricted, nothing is marked.
void CTurnExpandedCompactRouter::MarkRestrictedArea(TSearchContext& context, uint32_t start) const {
    std::vector<uint32_t> stack{start};
    while (!stack.empty()) {
        const uint32_t node = stack.back();
        stack.pop_back();
        // The mark is what ends the loop: nodes can be stacked many times, and a marked one is not
        // expanded again.
        if (context.RestrictedMarks[node] || !NodeRestricted(node))
            continue;
        context.RestrictedMarks[node] = 1;
        for (uint32_t t = m_graph.TurnsBegin(node); t < m_graph.TurnsEnd(node); ++t) {
            const uint32_t to = m_graph.Turns[t].To;
            stack.push_back(to);
            // The other direction of the same piece: 6 gives 7, and 7 gives 6.
            stack.push_back(to ^ 1);
        }
    }
}

// The metres travelled on a node, cut where the route starts or ends on its piece. With a length
// of 200, the start at 0.25 and the end at 0.75, the even node gives 100; the odd one runs from
// 0.75 with the end behind it at 0.25, so it goes on to the piece's end and gives 50. Connectors
// have no piece and must not be passed.
uint32_t CTurnExpandedCompactRouter::NodeLength(const TSearchContext& context, uint32_t node) const {
    // The copy is entered at the beginning of its direction and ends at the end point, whatever
    // the start's position on the piece.
    if (node == context.EndCopy) {
        const uint32_t behind = context.BehindNode;
        const double to = behind % 2 == 0 ? context.EndMatch.Fraction : 1 - context.EndMatch.Fraction;
        return uint32_t(double(m_graph.Pieces[behind / 2].Length) * to);
    }
    const uint32_t length = m_graph.Pieces[node / 2].Length;
    const uint32_t piece = node & ~1u;
    const bool onStart = piece == context.StartMatch.Node;
    const bool onEnd = context.HasEnd && piece == context.EndMatch.Node;
    if (!onStart && !onEnd)
        return length;
    double from = 0;
    if (onStart)
        from = node == piece ? context.StartMatch.Fraction : 1 - context.StartMatch.Fraction;
    double to = 1;
    if (onEnd)
        to = node == piece ? context.EndMatch.Fraction : 1 - context.EndMatch.Fraction;
    return uint32_t(double(length) * ((from > to ? 1 : to) - from));
}

// The end copy is priced under the key, road type and mark of the node it stands for, but with its
// own length. A road type outside the table counts as no passage.
uint32_t CTurnExpandedCompactRouter::NodeCost(const TSearchContext& context, uint32_t node) const {
    if (node == context.EndConnector)
        return context.EndConnectorCost;
    const uint32_t graphNode = context.GraphNode(node);
    const uint32_t type = m_graph.NodeRoadType(graphNode);
    if (type >= m_graph.RoadTypes->size())
        return KNoPassage;
    return Compiled().ArcCost(graphNode != 0 ? ArcOfNode(graphNode) : nullptr, (*m_graph.RoadTypes)[type],
                              NodeLength(context, node),
                              context.RestrictedMarks[graphNode] ? RestrictedRoads::Allow : RestrictedRoads::Reject,
                              Router::TravelDirection::Forward);
}

// Describes the meeting of a connector and the road as a junction, so that the profile can price
// it like any other turn. At the start the connector leads in and the road out; at the end it is
// the other way round. StartFromConnector uses the resulting cost, SearchStep the turn class.
JunctionInfo CTurnExpandedCompactRouter::ConnectorJunction(const TPieceMatch& match, ConnectorEnd end,
                                                           Router::TravelDirection direction) const {
    const bool forward = direction == Router::TravelDirection::Forward;
    JunctionInfo info;
    const uint32_t type = m_graph.NodeRoadType(match.Node + (forward ? 0 : 1));
    const uint32_t road =
        type < m_graph.RoadTypes->size() ? (*m_graph.RoadTypes)[type].FeatureInfo : FeatureInfo::KDefaultWord;
    const uint32_t connector = m_connectorType.FeatureInfo;
    info.InFeatureInfo = end == ConnectorEnd::Start ? connector : road;
    info.OutFeatureInfo = end == ConnectorEnd::Start ? road : connector;
    const FeatureInfo roadInfo = FeatureInfo::FromWord(road);
    if (!roadInfo.HasRouteFlags(FeatureInfo::KOneWay))
        info.Choices = 2;
    const bool leftHand = roadInfo.HasRouteFlags(FeatureInfo::KDriveOnLeft);
    const bool side = match.Side != 0;
    // Holds when the point lies on the side of the road that traffic keeps to in the direction
    // travelled: with driving on the right, Side 0 going forward or Side 1 going backward.
    if (roadInfo.GetFeatureType() > 8 && (leftHand ? forward == side : forward != side))
        info.PriorityRoads = 1;
    double degrees = 90;
    // Near the road the measured angle applies, and travel the other way sees its supplement: 30
    // degrees forward are 150 backward. A negative angle means that no heading is known and counts
    // as straight on.
    if (match.Distance < KCompactOnRoadMetres)
        degrees = match.Angle < 0 ? 0 : (forward ? match.Angle : 180 - match.Angle);
    info.TurnAngle = degrees * KRadiansPerDegree;
    info.SetTurnCost(Compiled());
    return info;
}

// Enters a node reached for the first time; a node already in the heap must go through LowerKey
// instead. The key is the cost plus the great-circle distance left times the profile's lowest
// cost: cost 5000 with 1000 metres left at 3 per metre gives 8000. In range mode the key is the
// bare cost, and RangeOutline relies on that.
void CTurnExpandedCompactRouter::Push(TSearchContext& context, uint32_t node, uint32_t predecessor,
                                      uint32_t cost) const {
    uint32_t key = cost;
    if (!context.RangeMode && node != context.EndConnector) {
        double longitude = 0;
        double latitude = 0;
        const uint32_t graphNode = context.GraphNode(node);
        // Graph nodes have their degrees stored, taken where travel along them ends, which is the
        // place their cost reaches to. A connector's position has to be converted.
        if (graphNode < m_graph.NodeCount()) {
            longitude = m_graph.Nodes[graphNode].Longitude;
            latitude = m_graph.Nodes[graphNode].Latitude;
        } else {
            const Point position = node == context.StartConnector ? context.StartPosition : context.EndPosition;
            const Point2<double> degrees = m_main->MapUnitsToDegrees({double(position.x), double(position.y)});
            longitude = degrees.x;
            latitude = degrees.y;
        }
        const double lat1 = latitude * KRadiansPerDegree;
        const double lat2 = context.TargetLatitude * KRadiansPerDegree;
        const double argument =
            std::cos((longitude - context.TargetLongitude) * KRadiansPerDegree) * std::cos(lat1) * std::cos(lat2) +
            std::sin(lat1) * std::sin(lat2);
        // Rounding can lift the cosine of two almost equal positions above 1, where acos gives
        // NaN.
        const double metres = argument >= 1 ? 0 : std::acos(argument) * KCompactEarthRadius;
        key = SaturatedSum(cost, uint64_t(metres * Compiled().MinCost));
    }
    // The start connector passes UINT32_MAX, which is stored as KNoPredecessor; SearchStep stops
    // at that node before it would read the entry.
    context.Predecessors[node] = int32_t(predecessor);
    context.Costs[node] = cost;
    context.Insert(node, key);
}

// Adds the part of a node's path that lies within the limit. With a limit of 1000, a start cost of
// 800 and a node cost of 400, the path is cut with 200 out of 400.
void CTurnExpandedCompactRouter::CollectRange(TSearchContext& context, uint32_t node, uint32_t startCost,
                                              uint32_t nodeCost) const {
    // In 64 bits, since a wrapped sum would make a very dear node look fully within the limit.
    const uint64_t reached = uint64_t(startCost) + nodeCost;
    if (reached > context.Limit && startCost >= context.Limit)
        return;
    const Contour path = NodePath(context, node, nullptr);
    if (path.Points().size() < 2)
        return;
    Contour& contour = context.Collected.AppendContour();
    if (reached <= context.Limit) {
        contour = path;
        return;
    }
    // Only nodes that begin below the limit and end above it get here, so the subtraction cannot
    // wrap and nodeCost is not 0.
    contour.AppendPathPart(path, double(nodeCost), double(context.Limit - startCost));
}

// Tries to reach the turn's target from a node whose cost so far is base, and either enters the
// target, lowers its cost or leaves it alone. Both searches and both connectors pass through here,
// so this is where access, price and the end copy are decided.
void CTurnExpandedCompactRouter::Relax(TSearchContext& context, uint32_t from, uint32_t base,
                                       const TCompactTurn& turn) const {
    // Only the start connector enters the real node, at the start's position. A route that comes
    // to it from elsewhere began at the far side of the piece and can still reach the end, so it
    // gets the copy.
    const uint32_t to = turn.To == context.BehindNode && from != context.StartConnector ? context.EndCopy : turn.To;
    // The target is settled, and its cost is final.
    if (context.Predecessors[to] != KNoPredecessor && context.HeapPositions[to] == KNotInHeap)
        return;
    // The turn's flags count only for vehicles whose access mask contains the backward one-way
    // bit.
    if (context.OneWay && (context.VehicleMask & turn.Flags) != 0)
        return;
    const uint32_t nodeCost = NodeCost(context, to);
    const uint32_t turnCost = TurnCost(turn.TurnClass, Compiled());
    // Done before the cost tests, so that a node the limit cuts through still adds its reachable
    // part.
    if (context.RangeMode)
        CollectRange(context, to, SaturatedSum(base, turnCost), nodeCost);
    const uint64_t cost = uint64_t(base) + nodeCost + turnCost;
    if (cost >= KCompactMaxCost)
        return;
    if (context.Predecessors[to] == KNoPredecessor) {
        Push(context, to, from, uint32_t(cost));
        return;
    }
    if (context.RangeMode || cost >= context.Costs[to])
        return;
    const uint32_t oldCost = context.Costs[to];
    // A node's estimate does not depend on the way it was reached, so its key falls by as much as
    // its cost and the trigonometry need not be repeated: cost 700 with key 900, lowered to cost
    // 650, gives key 850.
    const uint32_t oldKey = TSearchContext::KeyOf(context.Heap[size_t(context.HeapPositions[to])]);
    context.Costs[to] = uint32_t(cost);
    context.Predecessors[to] = int32_t(from);
    const uint32_t lowered = oldKey - (oldCost - uint32_t(cost));
    if (lowered < oldKey)
        context.LowerKey(to, lowered);
}

// Prices the leg from the point to the road and tries both directions of the matched piece. The
// heap must be empty, and the match, the marks, BehindNode and the target must be set, because
// Relax reads them at once.
void CTurnExpandedCompactRouter::StartFromConnector(TSearchContext& context) const {
    const Router::TExtendedRoadType& connector = ConnectorRoadType();
    const uint32_t startCost = Compiled().ArcCost(nullptr, connector, uint32_t(context.StartMatch.Distance),
                                                  RestrictedRoads::Allow, Router::TravelDirection::Forward);
    const uint32_t forward =
        ConnectorJunction(context.StartMatch, ConnectorEnd::Start, Router::TravelDirection::Forward).Cost;
    const uint32_t backward =
        ConnectorJunction(context.StartMatch, ConnectorEnd::Start, Router::TravelDirection::Backward).Cost;
    // Pushed and popped straight away, which leaves the connector settled at cost 0 and the heap
    // empty again. The leg's cost is handed to Relax as part of the base instead.
    Push(context, context.StartConnector, UINT32_MAX, 0);
    if (context.RangeMode)
        CollectRange(context, context.StartConnector, 0, startCost);
    context.Pop();
    // Zero flags let both turns past the access test. The price of joining the road is already in
    // the base, and the turn itself carries class 0.
    Relax(context, context.StartConnector, SaturatedSum(startCost, forward), {context.StartMatch.Node, 0, 0});
    Relax(context, context.StartConnector, SaturatedSum(startCost, backward), {context.StartMatch.Node + 1, 0, 0});
}

void CTurnExpandedCompactRouter::PrepareSearch(TSearchContext& context, const RoutePoint& start, const RoutePoint& end,
                                               Router::LegAttachment attachment) const {
    const CompiledRouteProfile& profile = Compiled();
    context.VehicleMask = profile.Vehicle.AccessFlags;
    context.OneWay = (context.VehicleMask & FeatureInfo::KOneWayBackward) != 0;
    context.StartMatch = MatchRoutePoint(start, ConnectorEnd::Start);
    context.EndMatch = MatchRoutePoint(end, ConnectorEnd::End);
    context.HasEnd = true;
    context.StartPosition = start.Position;
    context.EndPosition = end.Position;
    // Here the route runs between piece ends, not from the exact positions: fraction 0.4 moves to
    // 0, and 0.5 to 1. Distance 0 and angle -1 then give a connector without length that joins
    // straight on.
    if (attachment == Router::LegAttachment::Nodes) {
        for (auto [match, position] : {std::pair{&context.StartMatch, &context.StartPosition},
                                       std::pair{&context.EndMatch, &context.EndPosition}}) {
            match->Fraction = match->Fraction < 0.5 ? 0 : 1;
            // Held to the contour's last point where the path is cut.
            match->PointIndex = match->Fraction == 0 ? 0 : double(UINT32_MAX);
            // A node's coordinates are where its travel ends, so the piece's beginning is found on
            // the odd node and its far end on the even one.
            const TCompactNode& node = m_graph.Nodes[match->Node + (match->Fraction == 0 ? 1 : 0)];
            match->NearestX = node.x;
            match->NearestY = node.y;
            match->Distance = 0;
            match->Angle = -1;
            *position = Point(node.x, node.y);
        }
    }
    // Taken after the ends may have moved, so that the estimate aims at the position the route
    // really ends at.
    const Point2<double> target =
        m_main->MapUnitsToDegrees({double(context.EndPosition.x), double(context.EndPosition.y)});
    context.TargetLongitude = target.x;
    context.TargetLatitude = target.y;
    // With the start at 0.75 and the end at 0.25 the even node has the end behind it; with the two
    // exchanged it is the odd node. Equal fractions need no copy, as the route then ends where it
    // starts.
    if (context.StartMatch.Node == context.EndMatch.Node && context.StartMatch.Fraction != context.EndMatch.Fraction)
        context.BehindNode =
            context.StartMatch.Node + (context.StartMatch.Fraction > context.EndMatch.Fraction ? 0 : 1);
    MarkRestrictedArea(context, context.StartMatch.Node);
    MarkRestrictedArea(context, context.EndMatch.Node);
    context.RestrictedMarks[context.StartConnector] = 1;
    context.RestrictedMarks[context.EndConnector] = 1;
    // The same for every way into the end connector, so it is computed once and NodeCost just
    // returns it.
    context.EndConnectorCost = profile.ArcCost(nullptr, ConnectorRoadType(), uint32_t(context.EndMatch.Distance),
                                               RestrictedRoads::Allow, Router::TravelDirection::Forward);
    StartFromConnector(context);
}

// Settles one node and returns whether the search goes on. Throws Result::NotConnected when the
// heap runs empty before the end connector is reached.
bool CTurnExpandedCompactRouter::SearchStep(TSearchContext& context) const {
    if (context.Done)
        return false;
    if (context.Heap.empty())
        throw Result(Result::NotConnected);
    const uint32_t node = context.Pop().first;
    // The route is final only when the end connector is popped, not when it is first reached,
    // since a cheaper way in may still be open until then.
    if (node == context.EndConnector) {
        context.RouteCost = context.Costs[node];
        std::vector<uint32_t> nodes;
        for (uint32_t at = node;;) {
            nodes.push_back(at);
            if (at == context.StartConnector)
                break;
            const int32_t before = context.Predecessors[at];
            // A chain that breaks off before the start connector, or that is longer than the
            // number of nodes and so must contain a loop, is reported instead of followed.
            if (before < 0 || nodes.size() > context.Predecessors.size())
                throw Result(Result::Corrupt);
            at = uint32_t(before);
        }
        context.RouteNodes.assign(nodes.rbegin(), nodes.rend());
        context.Done = true;
        return false;
    }
    const uint32_t cost = context.Costs[node];
    if (cost == KCompactMaxCost)
        return true;
    const uint32_t graphNode = context.GraphNode(node);
    const uint32_t piece = graphNode & ~1u;
    // The start's own node with the end behind it leads on round; its copy ends.
    if (piece == context.EndMatch.Node && node != context.BehindNode) {
        const bool forward = graphNode == piece;
        const JunctionInfo junction =
            ConnectorJunction(context.EndMatch, ConnectorEnd::End,
                              forward ? Router::TravelDirection::Forward : Router::TravelDirection::Backward);
        Relax(context, node, cost, {context.EndConnector, 0, junction.TurnClass()});
        return true;
    }
    for (uint32_t t = m_graph.TurnsBegin(node); t < m_graph.TurnsEnd(node); ++t)
        Relax(context, node, cost, m_graph.Turns[t]);
    return true;
}

// The context becomes m_context only after the search has succeeded. When matching or searching
// throws, the earlier route is already gone, the cost is 0 and MakeRoute reports Result::NoRoute.
void CTurnExpandedCompactRouter::CreateRoute(const RoutePoint& start, const RoutePoint& end,
                                             Router::LegAttachment attachment, uint64_t* cost,
                                             RouteStatistics* statistics) {
    if (cost)
        *cost = 0;
    if (statistics)
        *statistics = RouteStatistics();
    m_context.reset();
    auto context = std::make_unique<TSearchContext>(m_graph.NodeCount());
    PrepareSearch(*context, start, end, attachment);
    while (SearchStep(*context)) {
    }
    if (cost)
        *cost = context->RouteCost;
    m_context = std::move(context);
}

// Gives the travelled part of a node's road in the order of travel. It is cut in the object's own
// point order with from before to, and turned round at the end for odd nodes. If splits is given,
// cuts that fall between two stored points are added to it.
Contour CTurnExpandedCompactRouter::NodePath(const TSearchContext& context, uint32_t node,
                                             TSplitPointList* splits) const {
    Contour path;
    if (node == context.StartConnector || node == context.EndConnector) {
        const bool start = node == context.StartConnector;
        const TPieceMatch& match = start ? context.StartMatch : context.EndMatch;
        const OutlinePoint nearest = RoundedPoint(match.NearestX, match.NearestY);
        const Point position = start ? context.StartPosition : context.EndPosition;
        const OutlinePoint connector(position.x, position.y);
        path.AppendPoint(start ? connector : nearest);
        path.Points().push_back(start ? nearest : connector);
        return path;
    }
    const uint32_t graphNode = context.GraphNode(node);
    const MapObjectPointer road = m_main->LoadObjectById(m_graph.Pieces[graphNode / 2].ObjectId);
    // Throws Result::Corrupt for a piece whose object is missing or has too few points to form a
    // path.
    if (!road || road->ContourCount() == 0 || road->Contour(0).PointCount() < 2)
        throw Result(Result::Corrupt);
    const ContourView whole = road->Contour(0);
    const double last = double(whole.PointCount() - 1);
    const uint32_t piece = graphNode & ~1u;
    const bool forward = graphNode == piece;
    // The end copy is entered from the piece's beginning.
    const bool onStart = piece == context.StartMatch.Node && node != context.EndCopy;
    const bool onEnd = context.HasEnd && piece == context.EndMatch.Node;
    const double startIndex = std::clamp(context.StartMatch.PointIndex, 0.0, last);
    const double endIndex = onEnd ? std::clamp(context.EndMatch.PointIndex, 0.0, last) : 0;
    double from = 0;
    double to = last;
    // With the last point at 10, the start at 7 and the end at 3, the even node gives 7 to 10, its
    // end copy 0 to 3 and the odd node 3 to 7. These must be the same cases as in NodeLength, or
    // the drawn path and its stated length differ.
    if (forward) {
        if (onStart)
            from = startIndex;
        if (onEnd && (!onStart || endIndex >= startIndex))
            to = endIndex;
    } else {
        if (onStart)
            to = startIndex;
        if (onEnd && (!onStart || endIndex <= startIndex))
            from = endIndex;
    }
    if (from > to)
        from = to;
    std::vector<OutlinePoint>& points = path.Points();
    points.push_back(CompactPointAtIndex(whole, from));
    // Takes the stored points strictly between the cuts: from 1.5 to 4 adds 2 and 3, and the ends
    // are added separately.
    for (auto i = size_t(std::floor(from)) + 1; double(i) < to; ++i)
        points.push_back(whole.At(i));
    points.push_back(CompactPointAtIndex(whole, to));
    // A cut at 1.5 is recorded with points 1 and 2 around it, so that the junction analysis in
    // MakeRoute can relate the new point to the stored road. A cut on a stored point needs no
    // record.
    if (splits) {
        for (double cut : {from, to}) {
            const double below = std::floor(cut);
            if (below == cut)
                continue;
            splits->push_back({OutlinePoint(whole.At(size_t(below)).x, whole.At(size_t(below)).y),
                               CompactPointAtIndex(whole, cut),
                               OutlinePoint(whole.At(size_t(below) + 1).x, whole.At(size_t(below) + 1).y)});
        }
    }
    if (!forward)
        std::reverse(points.begin(), points.end());
    return path;
}

// Appends the last search's route to the given one. A route that already has segments gets a new
// section number, and its path serves as the way into the first turn, so the legs of a longer
// route must be made in order.
void CTurnExpandedCompactRouter::MakeRoute(Route& route) {
    if (!m_context)
        throw Result(Result::NoRoute);
    const TSearchContext& context = *m_context;
    int32_t section = 0;
    Contour previous;
    if (!route.Segments.empty()) {
        section = route.Segments.back()->Section + 1;
        previous = Contour(route.Path);
    }
    const std::vector<Router::TExtendedRoadType>& types = *m_graph.RoadTypes;
    const CompiledRouteProfile& profile = Compiled();
    TSplitPointList splits;
    for (uint32_t node : context.RouteNodes) {
        Contour path = NodePath(context, node, &splits);
        const bool connector = node == context.StartConnector || node == context.EndConnector;
        const uint32_t graphNode = context.GraphNode(node);
        double distance = 0;
        if (connector) {
            distance = PathLengthInMetres(*m_main, &path);
            // A skipped leg leaves previous as it was, so the next turn is judged from the last
            // path actually added.
            if (distance < KCompactShortestLeg)
                continue;
        } else {
            distance = NodeLength(context, node);
        }
        Turn turn;
        JunctionInfo info;
        TJunctionTurnOptions options;
        options.splitPoints = splits.empty() ? nullptr : &splits;
        AnalyseJunctionTurn(*this, turn, info, Point(path.Points().front()),
                            previous.Points().empty() ? nullptr : &previous, path, options);
        // The connector's index lies outside any table, which selects the connector road type on
        // the next line.
        const uint32_t typeIndex = connector ? UINT32_MAX : m_graph.NodeRoadType(graphNode);
        const Router::TExtendedRoadType& type = typeIndex < types.size() ? types[typeIndex] : ConnectorRoadType();
        const double seconds = profile.ArcTime(connector ? nullptr : ArcOfNode(graphNode), type,
                                               double(RoundHalfAway(distance)), Router::TravelDirection::Forward);
        TArcSegment segment;
        segment.JunctionName = turn.JunctionName;
        segment.JunctionRef = turn.JunctionRef;
        segment.Path = &path;
        if (!connector) {
            const MapObjectPointer road = m_main->LoadObjectById(m_graph.Pieces[graphNode / 2].ObjectId);
            if (road) {
                segment.Name = String(road->StringAttributeForLanguage(String(), Locale().c_str()));
                segment.Ref = String(road->StringAttribute(String("ref")));
                segment.Destination = String(road->StringAttribute(String("_d")));
            }
        }
        segment.FeatureInfo = type.FeatureInfo;
        segment.Distance = distance;
        // A time that is negative or stands for no passage is stored as 0, so that it does not
        // spoil the route's total.
        segment.TravelTime = seconds > 0 && seconds < KNoPassageTime ? seconds : 0;
        segment.Section = section;
        // The segment holds only a pointer to path, so it has to be added before path is moved
        // into previous.
        AddSegmentToRoute(route, info, segment);
        previous = std::move(path);
    }
}

// Appends the last route's points to the contour and, if asked, collects the arc keys of its
// roads. Given a check, it tests the class of each road on the way and the total length,
// connectors included, at the end.
void CTurnExpandedCompactRouter::MatchTrafficRoute(MWritableContour& contour, std::vector<Router::TArcKey>* arcs,
                                                   const Router::TrafficRouteCheck* check) {
    if (!m_context)
        throw Result(Result::NoRoute);
    const TSearchContext& context = *m_context;
    const std::vector<Router::TExtendedRoadType>& types = *m_graph.RoadTypes;
    double length = 0;
    for (uint32_t node : context.RouteNodes) {
        const Contour path = NodePath(context, node, nullptr);
        const bool connector = node == context.StartConnector || node == context.EndConnector;
        const uint32_t graphNode = context.GraphNode(node);
        if (check) {
            // The connectors have no class of their own in the data; only their length counts.
            if (!connector) {
                const uint32_t type = m_graph.NodeRoadType(graphNode);
                const uint32_t word = type < types.size() ? types[type].FeatureInfo : FeatureInfo::KDefaultWord;
                Router::CheckTrafficRoadClass(*check, word);
            }
            length += PathLengthInMetres(*m_main, &path);
        }
        for (const OutlinePoint& point : path.Points())
            contour.AppendPoint(point);
        // An odd node is itself the opposite direction, so forward is right for both kinds. The
        // end copy gives the key of the node it stands for.
        if (arcs && !connector)
            arcs->push_back({ArcOfNode(graphNode), Router::TravelDirection::Forward});
    }
    if (check)
        Router::CheckTrafficRouteLength(*check, length);
}

// Both directions of the piece nearest to the point. It throws Result::NoRoadNearStart when there
// is none, so the list is not returned empty.
std::vector<Router::TArcKey> CTurnExpandedCompactRouter::NearestArcs(const Point& point) {
    RoutePoint routePoint;
    routePoint.Position = point;
    const TPieceMatch match = MatchRoutePoint(routePoint, ConnectorEnd::Start);
    return {{ArcOfNode(match.Node), Router::TravelDirection::Forward},
            {ArcOfNode(match.Node + 1), Router::TravelDirection::Backward}};
}

// Tells whether a node's road touches the restriction's region. The cheap tests on the two end
// points come first, and the object is loaded only when they do not settle the matter.
bool CTurnExpandedCompactRouter::ArcInRegion(const void* arc, const Router::SpeedRestriction& restriction) const {
    const auto node = uintptr_t(arc);
    if (node >= m_graph.NodeCount())
        return false;
    const TCompactNode& a = m_graph.Nodes[node];
    const TCompactNode& b = m_graph.Nodes[node ^ 1];
    Rect box = Rect::EmptyBox();
    box.Combine(Point(a.x, a.y));
    // With an odd node count the last node's partner is the closing node, whose zero coordinates
    // would stretch the box to the origin.
    if ((node ^ 1) < m_graph.NodeCount())
        box.Combine(Point(b.x, b.y));
    const auto inside = [&](int32_t x, int32_t y) {
        const Rect& bounds = restriction.RegionBounds;
        return x >= bounds.minX && x < bounds.maxX && y >= bounds.minY && y < bounds.maxY;
    };
    if (inside(box.minX, box.minY) || inside(box.maxX, box.maxY))
        return true;
    // The piece may bend out of the box of its ends: widen it by its length.
    Router::WidenBoxToReach(box, int64_t(m_graph.Pieces[node / 2].Length) * 32);
    if (!box.Intersects(restriction.RegionBounds))
        return false;
    const MapObjectPointer road = m_main->LoadObjectById(m_graph.Pieces[node / 2].ObjectId);
    if (!road || road->ContourCount() == 0)
        return false;
    // The exact test, on the road's real shape; a distance of 0 means that it touches the region
    // or lies in it.
    return PathDistance(restriction.Region, Contour(road->Contour(0))) <= 0;
}

// Gathers the stretches that can be reached within the limit and builds the outline from them. The
// context is local, so a route kept from CreateRoute stays available. HasEnd stays false and
// BehindNode unset, so pieces are cut at the start only.
void CTurnExpandedCompactRouter::RangeOutline(Outline& outline, const Point& start, uint32_t limit) {
    TSearchContext context(m_graph.NodeCount());
    context.RangeMode = true;
    context.Limit = limit;
    context.VehicleMask = Compiled().Vehicle.AccessFlags;
    context.OneWay = (context.VehicleMask & FeatureInfo::KOneWayBackward) != 0;
    RoutePoint point;
    point.Position = start;
    context.StartMatch = MatchRoutePoint(point, ConnectorEnd::Start);
    context.StartPosition = start;
    MarkRestrictedArea(context, context.StartMatch.Node);
    context.RestrictedMarks[context.StartConnector] = 1;
    StartFromConnector(context);
    while (!context.Heap.empty()) {
        const auto [node, key] = context.Pop();
        // The key is the plain cost in range mode. A node that already ends at or beyond the limit
        // was collected when it was reached, and nothing after it can lie within.
        if (key >= limit)
            continue;
        for (uint32_t t = m_graph.TurnsBegin(node); t < m_graph.TurnsEnd(node); ++t)
            Relax(context, node, key, m_graph.Turns[t]);
    }
    outline = BuildRangeOutline(context.Collected);
}

} // namespace ZandrivelCore::TurnExpanded
