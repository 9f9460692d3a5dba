/*
 * Finds least-cost routes, reachable ranges and cost tables over a road graph, keeping node states
 * and the heap in one CSearchQuery that the searches share. A search begins with ResetSearch,
 * whose new generation makes older node states stale; restriction regions are then marked before
 * restricted areas, and both before the start is pushed. CreateRoute repeats Step, which is guided
 * by a heuristic and charges turns, and leaves the path that MakeRoute and MatchTrafficRoute read.
 * RangeSearch and PlainSearch spread by arc cost alone, without turns. Because this state is
 * shared, a router can run one search at a time.
 */
#include "routers/astar/AStarRouter.h"

#include "foundation/core/Result.h"
#include "geometry/ops/PathQueries.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/objects/MapObject.h"
#include "mapdata/routes/Route.h"
#include "mapdata/routes/Turn.h"
#include "routing/junctions/JunctionAnalysis.h"
#include "routing/junctions/JunctionDiscovery.h"
#include "routing/junctions/JunctionInfo.h"
#include "routing/profiles/DynamicRoutingInfo.h"
#include "routing/range/RangeOutline.h"
#include "routing/route/RouteAssembly.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>

namespace ZandrivelCore::AStar {

namespace {

constexpr uint8_t KSettled = CSearchQuery::KSettled;
// Tells of a node's arcs and not of a search, so it outlives a generation: where a stale state is
// taken over, the flags are masked with this one and the rest are dropped.
constexpr uint8_t KListChanged = CSearchQuery::KListChanged;
constexpr uint8_t KRestrictedArea = CSearchQuery::KRestrictedArea;
// Set by RouteCostTable on the nodes it wants reached; PlainSearch answers with KTargetReached and
// counts them down.
constexpr uint8_t KTarget = CSearchQuery::KTarget;
constexpr uint8_t KTargetReached = CSearchQuery::KTargetReached;

// The heuristic's scale, metres per degree of latitude; kept as it is so that
// searches over stored graphs agree with those of other builds.
constexpr double KMetresPerDegree = 111319.49079327357;
constexpr double KRadiansPerDegree = 0.017453292519943295;
// The bearing turn for arcs entered at their end node; single precision, as
// the bearings are.
constexpr double KPi = 3.1415927;
// The geodesic sum of a path exactly at a bound of the traffic-route check
// comes out a few ulps beyond it (250 m as 250.00000000000003), which must
// not fail the match.
constexpr double KLengthNoise = 1e-6;
// A word for a piece of road without an object.
constexpr uint32_t KNoRoadWord = 2048;
// Kept turn costs: no entries for the node yet, and a passage not yet analysed.
constexpr uint32_t KNoTurnCosts = 0xFFFFFFFF;
constexpr uint32_t KTurnNotAnalysed = 0xFFFFFFFE;
// Junctions of more arcs keep no turn costs, as their tables would grow
// with the square of the count.
constexpr size_t KMostArcsKept = 16;
// No node: the heap ran out.
constexpr uint32_t KNoNode = UINT32_MAX;

// The operands are 64 bits wide so that two large costs cannot wrap round to a small one; a sum
// past KNoPassage becomes KNoPassage, which the searches treat as impassable.
uint32_t SaturatedSum(uint64_t a, uint64_t b) noexcept { return uint32_t(std::min<uint64_t>(a + b, KNoPassage)); }

// The standard heap functions keep the greatest element in front, so comparing with "greater" puts
// the smallest key there.
bool HeapAfter(const auto& a, const auto& b) noexcept { return a.Key > b.Key; }

// The geometry of the arc in the direction from the node. Its points say
// which way round they lie, not the arc's nodes: router tables make every arc
// run from its lower-numbered node, whichever end its road starts at.
Contour GeometryFrom(const CSearchQuery& query, const CArc& arc, const CNode* from) {
    Contour geometry = query.Geometry(arc);
    std::vector<OutlinePoint>& points = geometry.Points();
    // The caller must pass one of the arc's two end nodes. The test compares positions, so an arc
    // whose ends share a position keeps its stored order.
    if (!points.empty() && Point(points.front()) != from->Position)
        std::reverse(points.begin(), points.end());
    return geometry;
}

uint32_t RoadWord(const CSearchQuery& query, const CArc& arc) {
    const MapObjectPointer road = query.LoadMapObject(arc);
    return road ? road->GetFeatureInfo().Word() : KNoRoadWord;
}

// The chain of pieces leading away from the first node past the second,
// through nodes with only one other arc, in walking order.
const CNode* FarNode(const CArc& arc, const CNode& from) noexcept { return arc.Start == &from ? arc.End : arc.Start; }

// The arc joining the two nodes counts as already used, so the walk leaves the first node on the
// side away from the second. It goes on while exactly one unused arc leads onward, and stops at a
// dead end or a real junction. A first node with no other arc gives an empty stretch.
RoadStretch WalkAway(const CSearchQuery& query, const CNode* from, const CNode* next) {
    RoadStretch stretch;
    const CArc* used = nullptr;
    const TArcSpan fromArcs = query.ArcsOf(*from);
    for (size_t i = 0; i < fromArcs.Size(); ++i) {
        const CArc* arc = fromArcs[i];
        if ((arc->Start == from && arc->End == next) || (arc->End == from && arc->Start == next)) {
            used = arc;
            break;
        }
    }
    const CNode* node = from;
    bool first = true;
    for (;;) {
        const CArc* onward = nullptr;
        size_t others = 0;
        const TArcSpan arcs = query.ArcsOf(*node);
        for (size_t i = 0; i < arcs.Size(); ++i) {
            if (arcs[i] != used) {
                onward = arcs[i];
                ++others;
            }
        }
        // Zero others is a dead end, two or more a junction; in both cases there is no single
        // continuation to follow.
        if (others != 1)
            break;
        const CNode* far = onward->Start == node ? onward->End : onward->Start;
        const Contour piece = GeometryFrom(query, *onward, node);
        // Each piece after the first starts where the one before it ended, so its first point is
        // skipped to avoid a doubled point.
        for (size_t i = stretch.Path.Points().empty() ? 0 : 1; i < piece.Points().size(); ++i)
            stretch.Path.Points().push_back(piece.Points()[i]);
        stretch.Length += onward->Length;
        const uint32_t word = RoadWord(query, *onward);
        if (first)
            stretch.FirstFeatureInfo = word;
        stretch.LastFeatureInfo = word;
        first = false;
        used = onward;
        node = far;
        // The chain has closed into a ring and would be walked for ever; a ring leads nowhere, so
        // an empty stretch is returned instead of the part gathered.
        if (node == from)
            return RoadStretch();
    }
    return stretch;
}

} // namespace

// Emptying m_heap also switches the storage back to the in-place array, since an empty m_heap is
// the sign that the array is in use.
void TJunctionArcs::Clear() noexcept {
    m_count = 0;
    m_heap.clear();
}

// Elements live either all in the in-place array or all in m_heap. The first one that does not fit
// moves the earlier ones over, so their order stays intact and View can return one contiguous
// span. From then on m_count no longer tells the size.
void TJunctionArcs::Append(const JunctionArc& arc) {
    if (m_heap.empty() && m_count < m_inPlace.size()) {
        m_inPlace[m_count++] = arc;
        return;
    }
    if (m_heap.empty())
        m_heap.assign(m_inPlace.begin(), m_inPlace.begin() + ptrdiff_t(m_count));
    m_heap.push_back(arc);
}

// The span points into this object's own storage, so a later Append or Clear makes it outdated.
std::span<const JunctionArc> TJunctionArcs::View() const noexcept {
    if (!m_heap.empty())
        return m_heap;
    return std::span<const JunctionArc>(m_inPlace.data(), m_count);
}

CRouter::CRouter(std::shared_ptr<CMap> map, std::shared_ptr<const CMapDataBaseArray> mapData, StoredGraph stored,
                 const std::optional<Rect>& clip)
    : Router::CRouter(std::move(map), mapData) {
    auto graph = std::make_shared<CGraph>();
    BuildRoadGraph(*graph, mapData, stored, GraphUse::AStar, clip, nullptr);
    m_graph = std::move(graph);
    PrepareSearches(mapData);
}

// Takes a graph that is already built and may be shared with other routers, which is why it is
// held as const; per-search data goes into the query and this object's members. A missing graph or
// an empty list of databases throws InvalidArgument.
CRouter::CRouter(std::shared_ptr<const CGraph> graph, std::shared_ptr<CMap> map,
                 std::shared_ptr<const CMapDataBaseArray> mapData)
    : Router::CRouter(std::move(map), mapData), m_graph(std::move(graph)) {
    if (!m_graph || !mapData || mapData->empty())
        throw Result(Result::InvalidArgument);
    PrepareSearches(mapData);
}

// The common end of both constructors. m_graph must be set beforehand because the query is built
// on it, and the cross-traffic flag must be set before the profile is compiled.
void CRouter::PrepareSearches(const std::shared_ptr<const CMapDataBaseArray>& mapData) {
    CMapDataBase* main = MainDataBase();
    if (!main)
        throw Result(Result::General);
    m_query = std::make_unique<CSearchQuery>(m_graph, mapData);
    // A map without the flag has no cross-traffic turn times of its own, and
    // compiling the profile gives such turns the ordinary turn time.
    m_crossTrafficTurnTimes = main->RouteDataFlag();
    CompileProfile();
}

CRouter::~CRouter() = default;

RouterType CRouter::Type() const { return RouterType::StandardAStar; }
bool CRouter::AcceptsAnyProfile() const { return true; }
bool CRouter::HasArcRegionTest() const { return true; }
bool CRouter::UsesCrossTrafficTurnTime() const { return m_crossTrafficTurnTimes; }
std::shared_ptr<const std::vector<Router::TExtendedRoadType>> CRouter::RoadTypes() const { return m_graph->RoadTypes; }
Rect CRouter::GraphExtent() const { return m_graph->Area; }

// Splits the nearest road at the start, spreads out to the limit and turns the roads reached into
// an outline. ReachedRoads reads the parent arcs and costs that RangeSearch left in the node
// states, so no reset may come between the two.
void CRouter::RangeOutline(Outline& outline, const Point& start, uint32_t limit) {
    ResetSearch();
    RoutePoint point;
    point.Position = start;
    m_startNode = m_query->AttachRoutePoint(point, Compiled(), AttachMode::Split, PointRole::Start, nullptr);
    MarkRestrictionRegions();
    MarkRestrictedArea(*m_startNode);
    const std::vector<uint32_t> reached = RangeSearch(limit);
    outline = BuildRangeOutline(ReachedRoads(reached, limit));
}

// Spreads from the start in order of cost, with the cost itself as heap key, and returns the
// indices of the nodes whose cost is below the limit, cheapest first. A limit of 0 returns none,
// not even the start. The caller must have reset the search, attached the start and marked the
// restricted area.
std::vector<uint32_t> CRouter::RangeSearch(uint32_t limit) {
    const CompiledRouteProfile& profile = Compiled();
    TNodeState& startState = m_query->State(*m_startNode);
    // MarkRestrictedArea may already have made this state part of the search; its restricted-area
    // flag must then survive, so only a stale state is wiped.
    if (!OfThisSearch(*m_startNode))
        startState.Flags &= KListChanged;
    startState.Generation = m_query->Generation();
    startState.G = 0;
    startState.Key = 0;
    startState.ParentArc = nullptr;
    startState.Flags &= uint8_t(~KSettled);
    PushEntry(m_startNode->Index, 0);
    std::vector<uint32_t> reached;
    for (;;) {
        const uint32_t index = PopValidIndex();
        if (index == KNoNode)
            return reached;
        TNodeState& state = m_query->State(index);
        state.Flags |= KSettled;
        // A node at or beyond the limit is neither reported nor expanded. Nothing cheaper can
        // follow it, so the rest of the loop only drains the heap.
        if (state.G >= limit)
            continue;
        reached.push_back(index);
        const uint32_t g = state.G;
        for (const TAdjacent& entry : m_query->ArcsOf(index).Entries()) {
            const CNode& other = m_query->NodeAt(entry.Head);
            if (Settled(other))
                continue;
            uint32_t cost = g;
            m_graph->AddEntryCost(cost, profile, entry,
                                  InRestrictedArea(other) ? RestrictedRoads::Allow : RestrictedRoads::Reject);
            if (cost == KNoPassage)
                continue;
            TNodeState& far = m_query->State(other);
            // A parent arc means the node already has a path, which only a cheaper one replaces. A
            // node of this search without a parent is either the start, which must stay the root,
            // or was merely marked as restricted area and is now reached for the first time with
            // its flags kept.
            if (OfThisSearch(other) && far.ParentArc) {
                if (cost >= far.G)
                    continue;
            } else if (&other == m_startNode) {
                continue;
            } else if (!OfThisSearch(other)) {
                far.Flags &= KListChanged;
            }
            far.Generation = m_query->Generation();
            far.G = cost;
            far.Key = cost;
            far.ParentArc = entry.Arc;
            PushEntry(entry.Head, cost);
        }
    }
}

// Adds, for each reached node, the whole arc it was reached by and then its other passable arcs as
// far as the limit allows. An arc joining two reached nodes that is the parent of neither is added
// from both ends, so that the two parts can cover it between them.
Outline CRouter::ReachedRoads(const std::vector<uint32_t>& reached, uint32_t limit) {
    const CompiledRouteProfile& profile = Compiled();
    Outline roads;
    for (uint32_t index : reached) {
        const CNode& node = m_query->NodeAt(index);
        const TNodeState& state = m_query->State(index);
        if (const CArc* parent = state.ParentArc) {
            const Contour geometry = GeometryFrom(*m_query, *parent, FarNode(*parent, node));
            roads.AppendContour().Points() = geometry.Points();
        }
        // The other arcs as far as the limit reaches along them from here:
        // an arc by which its far node was reached within the limit is
        // already there whole.
        for (const TAdjacent& entry : m_query->ArcsOf(index).Entries()) {
            if (entry.Arc == state.ParentArc)
                continue;
            const CNode& other = m_query->NodeAt(entry.Head);
            const TNodeState& far = m_query->State(other);
            if (OfThisSearch(other) && far.ParentArc == entry.Arc && far.G < limit)
                continue;
            uint32_t arcCost = 0;
            m_graph->AddEntryCost(arcCost, profile, entry,
                                  InRestrictedArea(other) ? RestrictedRoads::Allow : RestrictedRoads::Reject);
            if (arcCost == KNoPassage)
                continue;
            const Contour geometry = GeometryFrom(*m_query, *entry.Arc, &node);
            Contour& part = roads.AppendContour();
            // Cannot wrap, as reached holds only nodes whose cost is below the limit. With limit
            // 600, a node at 450 has 150 left: an arc costing 100 is added whole, one costing 300
            // only for the first half.
            const uint32_t left = limit - state.G;
            if (arcCost <= left)
                part.Points() = geometry.Points();
            else
                part.AppendPathPart(geometry, double(arcCost), double(left));
        }
    }
    return roads;
}

// Flags mean something only under the current generation. This lets NextGeneration invalidate
// every node at once, without a pass over the graph.
bool CRouter::Settled(const CNode& node) const noexcept {
    const TNodeState& state = m_query->State(node);
    return state.Generation == m_query->Generation() && (state.Flags & KSettled);
}

bool CRouter::InRestrictedArea(const CNode& node) const noexcept {
    const TNodeState& state = m_query->State(node);
    return state.Generation == m_query->Generation() && (state.Flags & KRestrictedArea);
}

const Router::TExtendedRoadType& CRouter::OrientedType(const CArc& arc, const CNode& from) const {
    return m_graph->OrientedType(arc, arc.Start == &from);
}

// Tells whether the arc, entered at this node, is restricted for the vehicle. Without a dynamic
// change the answer comes from the compiled cost table; a feature word altered by the dynamic data
// is judged afresh, because that table was compiled for the unaltered word.
bool CRouter::RestrictedFrom(const CArc& arc, const CNode& node) const {
    const CompiledRouteProfile& profile = Compiled();
    const std::vector<Router::TExtendedRoadType>& types = *m_graph->RoadTypes;
    const Router::TExtendedRoadType& oriented = OrientedType(arc, node);
    // The oriented type is an element of the RoadTypes vector, and its position there is also its
    // index in RoadTypeCosts. This holds only while OrientedType returns a reference into that
    // vector and not a copy.
    const auto index = size_t(&oriented - types.data());
    if (profile.DynamicData) {
        const Router::TravelDirection direction =
            arc.Start == &node ? Router::TravelDirection::Forward : Router::TravelDirection::Backward;
        uint32_t word = oriented.FeatureInfo;
        if (profile.DynamicData->Apply(Router::TArcKey{&arc, direction}, profile.Vehicle.AccessFlags, word))
            return true;
        if (word != oriented.FeatureInfo) {
            // Judged as the arc's cost judges it (see CGraph::AddArcCost): the
            // oriented type faces the way of travel.
            Router::TExtendedRoadType changed = oriented;
            changed.FeatureInfo = word;
            return profile.Access(changed, Router::TravelDirection::Forward) == RoadAccess::Restricted;
        }
    }
    // A type beyond the end of the cost table counts as unrestricted.
    return index < profile.RoadTypeCosts.size() && profile.RoadTypeCosts[index].Restricted;
}

// Tries both directions, since a one-way road may be open from only one of its ends. Restricted
// roads are rejected, so a private road does not count as open here.
bool CRouter::OpenToTheVehicle(const CArc& arc) const {
    const CompiledRouteProfile& profile = Compiled();
    for (const CNode* from : {arc.Start, arc.End}) {
        uint32_t cost = 0;
        m_graph->AddArcCost(cost, profile, arc, from, RestrictedRoads::Reject);
        if (cost != KNoPassage)
            return true;
    }
    return false;
}

// Marks the nodes around a point that can be left only over restricted roads, so that the searches
// may use those roads when entering a marked node. If restricted arcs join S to A, and A lies on a
// public road, S and A are marked and the public road is not followed. It clears parent arcs, so
// it must run before the start is pushed.
void CRouter::MarkRestrictedArea(const CNode& node) {
    // A road the vehicle may use freely leads out of the node, so there is no
    // area to release. A road closed to the vehicle altogether leads nowhere:
    // counted as a way out, a footpath meeting the end of a private road or a
    // track would keep a point there from ever being reached.
    const TArcSpan arcs = m_query->ArcsOf(node);
    for (size_t i = 0; i < arcs.Size(); ++i) {
        if (OpenToTheVehicle(*arcs[i]))
            return;
    }
    std::vector<const CNode*> stack{&node};
    while (!stack.empty()) {
        const CNode* current = stack.back();
        stack.pop_back();
        // A node can be pushed several times before it is first popped, for instance from two
        // neighbours; the later copies end here, which also ends the walk on rings.
        if (InRestrictedArea(*current))
            continue;
        TNodeState& state = m_query->State(*current);
        if (!OfThisSearch(*current))
            state.Flags &= KListChanged;
        state.Generation = m_query->Generation();
        state.ParentArc = nullptr;
        // The other flags are kept: RouteCostTable has already marked its targets when it calls
        // this, and losing KTarget would leave PlainSearch waiting for them.
        state.Flags = uint8_t((state.Flags & ~KSettled) | KRestrictedArea);
        const TArcSpan currentArcs = m_query->ArcsOf(*current);
        for (const TAdjacent& entry : currentArcs.Entries()) {
            const CArc& arc = *entry.Arc;
            const CNode* far = &m_query->NodeAt(entry.Head);
            // Restricted in either direction is enough, since the area must be released both for
            // leaving a start and for arriving at an end.
            if (!InRestrictedArea(*far) && (RestrictedFrom(arc, *current) || RestrictedFrom(arc, *far)))
                stack.push_back(far);
        }
    }
}

// Keeps a signed copy of the graph's restriction lists in the form AnalyseJunction takes. The copy
// is rebuilt when the number of lists plus the number of their entries differs from last time:
// three lists of 2, 0 and 4 entries give 9.
void CRouter::RefreshSignedRestrictionLists() {
    const std::vector<std::vector<uint32_t>>& lists = m_graph->RestrictionLists;
    size_t entries = lists.size();
    for (const std::vector<uint32_t>& list : lists)
        entries += list.size();
    if (entries != m_signedListsSource) {
        m_signedLists.assign(lists.size(), {});
        for (size_t i = 0; i < lists.size(); ++i)
            for (uint32_t entry : lists[i])
                m_signedLists[i].push_back(int32_t(entry));
        m_signedListsSource = entries;
    }
}

// Gathers what AnalyseJunction needs to know of each arc at the node and remembers which one the
// search came in by. The description then serves all ways out of the node until Step forgets it.
// m_describedNode is set only at the end, so an exception midway leaves no half-filled description
// marked as usable.
void CRouter::DescribeJunction(const CNode& node, const TArcSpan& arcs) {
    m_junctionArcs.Clear();
    m_describedNode = nullptr;
    size_t inIndex = 0;
    const CArc* parent = m_query->State(node).ParentArc;
    for (size_t i = 0; i < arcs.Size(); ++i) {
        const CArc& each = *arcs[i];
        JunctionArc described;
        if (each.Start == &node) {
            described.Angle = each.StartBearing;
        } else {
            // Angles must all point away from the node. At an arc's end node the stored bearing
            // points the other way, so it is turned by half a circle towards zero, which keeps it
            // in range: 1.0 becomes about -2.14, and -1.0 about 2.14.
            const double bearing = each.EndBearing;
            described.Angle = bearing < 0 ? bearing + KPi : bearing - KPi;
        }
        described.RoadType = OrientedType(each, node);
        described.RestrictionList = int32_t(each.RestrictionList);
        // An arc that occurs twice at the node, such as a loop, matches twice and the last entry
        // wins. TurnCostRow must choose the same one, or kept costs would be filed under another
        // way in.
        if (&each == parent)
            inIndex = i;
        m_junctionArcs.Append(described);
    }
    m_describedNode = &node;
    m_describedInIndex = inIndex;
}

// Returns the total cost of reaching the far end of one arc from the expanded node, or KNoPassage.
// In a mode that charges turns, a node at 900 with an arc of 50 and a turn of 12 gives 962; in
// shortest mode it gives 950, as the turn can only forbid.
uint32_t CRouter::StepCost(uint32_t index, const TArcSpan& arcs, size_t arcIndex, RestrictedRoads restricted) {
    const CompiledRouteProfile& profile = Compiled();
    const TAdjacent& entry = arcs.Entries()[arcIndex];
    const TNodeState& state = m_query->State(index);
    uint32_t cost = state.Generation == m_query->Generation() ? state.G : 0;
    m_graph->AddEntryCost(cost, profile, entry, restricted);
    // With two arcs or fewer there is no choice of way and so no turn to charge, and the start has
    // no way in to turn from. These cheap tests come first because turn analysis is the costly
    // part.
    if (cost == KNoPassage || arcs.Size() <= 2 || !state.ParentArc)
        return cost;
    // In shortest mode a junction adds nothing but a ban, and a ban needs a
    // restriction list on both the way in and the way out.
    if (profile.Mode == RouteCostMode::Shortest && (!entry.Restricted || !state.ParentArc->RestrictionList))
        return cost;
    // Described when the first arc needs it: the arcs of a junction are the
    // same for every way out, and describing them for each took a fifth of a
    // fastest search.
    const uint32_t turnCost = TurnCost(index, arcs, arcIndex);
    if (turnCost == KForbiddenTurn)
        return KNoPassage;
    if (profile.Mode == RouteCostMode::Shortest)
        return cost;
    return SaturatedSum(cost, turnCost);
}

// Looks the turn up in three stages: the row found for the node under expansion, the slot kept
// from earlier searches, and only then a full analysis, whose result is stored for later. The way
// in is not checked here, so Step must clear m_turnRowNode before it expands a node.
uint32_t CRouter::TurnCost(uint32_t index, const TArcSpan& arcs, size_t outIndex) {
    const CNode& node = m_query->NodeAt(index);
    if (m_turnRowNode != &node) {
        m_turnRow = TurnCostRow(index, arcs);
        m_turnRowNode = &node;
    }
    // Points into m_turnCosts, so nothing between here and the store below may grow that vector.
    uint32_t* slot = m_turnRow == KNoTurnCosts ? nullptr : &m_turnCosts[m_turnRow + outIndex];
    if (slot && *slot != KTurnNotAnalysed)
        return *slot;
    if (m_describedNode != &node)
        DescribeJunction(node, arcs);
    JunctionInfo info;
    AnalyseJunction(info, Compiled(), &m_signedLists, m_junctionArcs.View(), m_describedInIndex, outIndex,
                    (node.Flags & CNode::KTrafficSignals) ? TrafficSignal::Present : TrafficSignal::None);
    // A cost that happens to equal the "not analysed" mark is left unstored; it is worked out
    // again each time and the result stays the same.
    if (slot && info.Cost != KTurnNotAnalysed)
        *slot = info.Cost;
    return info.Cost;
}

// Returns where the costs for the node's current way in begin in m_turnCosts, creating the node's
// table on first need, or KNoTurnCosts when none are kept. A table has one row per way in and one
// column per way out: with 4 arcs and a table starting at 100, way in 2 begins at 108, and way out
// 3 is slot 111.
uint32_t CRouter::TurnCostRow(uint32_t index, const TArcSpan& arcs) {
    // Split nodes live outside the graph's nodes, and the temporary arcs
    // change the junctions they touch.
    const TNodeState& state = m_query->State(index);
    if (index >= m_graph->Nodes.size() || (state.Flags & KListChanged))
        return KNoTurnCosts;
    const size_t count = arcs.Size();
    if (count > KMostArcsKept)
        return KNoTurnCosts;
    // The same in-arc as the junction description takes: the last entry of
    // the parent arc.
    size_t inIndex = count;
    for (size_t i = 0; i < count; ++i)
        if (arcs[i] == state.ParentArc)
            inIndex = i;
    if (inIndex == count)
        return KNoTurnCosts;
    uint32_t& start = m_turnCostStart[index];
    if (start == KNoTurnCosts) {
        // Offsets are 32-bit numbers and KNoTurnCosts is reserved as a mark, so a table that would
        // reach it is not created and the turns there are analysed each time.
        if (m_turnCosts.size() + count * count >= KNoTurnCosts)
            return KNoTurnCosts;
        start = uint32_t(m_turnCosts.size());
        m_turnCosts.resize(m_turnCosts.size() + count * count, KTurnNotAnalysed);
    }
    return start + uint32_t(inIndex * count);
}

// Turn costs outlive a search and are thrown away when the profile, the restriction lists or the
// number of nodes differ from those they were made for. RefreshSignedRestrictionLists must run
// first, as it updates the m_signedListsSource compared here.
void CRouter::PrepareTurnCosts() {
    if (m_turnCostProfile != Compiled().Id || m_turnCostLists != m_signedListsSource ||
        m_turnCostStart.size() != m_graph->Nodes.size()) {
        m_turnCostStart.assign(m_graph->Nodes.size(), KNoTurnCosts);
        m_turnCosts.clear();
        m_turnCostProfile = Compiled().Id;
        m_turnCostLists = m_signedListsSource;
    }
}

// Estimates the remaining cost as the straight distance to the end, in metres, times the profile's
// lowest cost with its fraction cut off. Longitudes are scaled by the factor CreateRoute set for
// this search. A node 0.01 degrees due north of the end, at a lowest cost of 1, gives 1113.
uint32_t CRouter::Heuristic(float longitude, float latitude) const noexcept {
    const double dx = (double(longitude) - m_endLongitude) * m_longitudeFactor;
    const double dy = double(latitude) - m_endLatitude;
    const double h = std::sqrt(dx * dx + dy * dy) * KMetresPerDegree * double(uint32_t(Compiled().MinCost));
    // Converting a double beyond the key's range is undefined, and a far end
    // under a time profile goes beyond it.
    if (!(h < double(KNoPassage)))
        return KNoPassage;
    return uint32_t(h);
}

// Only adds a heap entry; the caller must have stored the same key in the node's state, or
// PopValidIndex will discard the entry as stale.
void CRouter::PushEntry(uint32_t node, uint32_t key) {
    std::vector<CSearchQuery::THeapEntry>& heap = m_query->Heap();
    heap.push_back({node, key});
    std::push_heap(heap.begin(), heap.end(), [](const auto& a, const auto& b) { return HeapAfter(a, b); });
}

// Gives a node its first path in this search. Flags are not wiped entirely: a restricted-area mark
// survives if it was made in this generation and goes if it is older.
void CRouter::Push(uint32_t node, const CArc* parent, uint32_t cost, uint32_t heuristic) {
    const uint32_t key = heuristic == KNoPassage ? KNoPassage : SaturatedSum(cost, heuristic);
    // No route through this node can beat the best cost already offered to the end, so it is
    // dropped with its state untouched. Equality must pass: Step lowers m_bestCost to the end's
    // cost just before pushing the end with that same key.
    if (key > m_bestCost)
        return;
    TNodeState& state = m_query->State(node);
    if (state.Generation != m_query->Generation())
        state.Flags &= uint8_t(~KRestrictedArea);
    state.Flags &= uint8_t(~KSettled);
    state.Generation = m_query->Generation();
    state.G = cost;
    state.Key = key;
    state.ParentArc = parent;
    PushEntry(node, key);
}

// Recovers the heuristic as key minus cost, which saves computing it again: key 500 at cost 300
// means 200, so a new cost of 250 gives key 450. The old heap entry stays behind and is dropped
// when popped.
void CRouter::DecreaseKey(uint32_t node, const CArc* parent, uint32_t cost) {
    TNodeState& state = m_query->State(node);
    const uint32_t h = state.Key - state.G;
    state.Key = h == KNoPassage ? KNoPassage : SaturatedSum(cost, h);
    state.G = cost;
    state.ParentArc = parent;
    PushEntry(node, state.Key);
}

const CNode* CRouter::PopValid() {
    const uint32_t index = PopValidIndex();
    return index == KNoNode ? nullptr : &m_query->NodeAt(index);
}

// Improving a node adds a second heap entry instead of moving the first, so outdated ones are
// filtered out here. If a node was pushed at 500 and again at 450, the 450 entry is returned; the
// other then fails, as its key no longer matches or the node is settled.
uint32_t CRouter::PopValidIndex() {
    std::vector<CSearchQuery::THeapEntry>& heap = m_query->Heap();
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), [](const auto& a, const auto& b) { return HeapAfter(a, b); });
        const CSearchQuery::THeapEntry entry = heap.back();
        heap.pop_back();
        // By index: a stale entry's node is not read.
        const TNodeState& state = m_query->State(entry.Node);
        const bool settled = state.Generation == m_query->Generation() && (state.Flags & KSettled);
        if (!settled && entry.Key == state.Key)
            return entry.Node;
    }
    return KNoNode;
}

// Follows the parent arcs back from the end and reverses the result. Afterwards m_pathArcs[i - 1]
// joins m_path[i - 1] and m_path[i], an indexing the readers of the path rely on. Equal start and
// end give one node and no arcs.
void CRouter::StorePath(const CNode& end) {
    m_path.clear();
    m_pathArcs.clear();
    for (const CNode* node = &end;;) {
        m_path.push_back(node);
        const CArc* arc = m_query->State(*node).ParentArc;
        if (node == m_startNode || !arc)
            break;
        m_pathArcs.push_back(arc);
        node = arc->Start == node ? arc->End : arc->Start;
    }
    std::reverse(m_path.begin(), m_path.end());
    std::reverse(m_pathArcs.begin(), m_pathArcs.end());
}

// Settles the cheapest open node and relaxes its arcs; returns true once the end itself is
// settled. Reaching the end is not enough, as a cheaper way to it may still be open. An empty heap
// means start and end are not connected, and throws.
bool CRouter::Step() {
    if (m_done)
        return true;
    // The node is known by its index, and its fields are read only to
    // analyse a turn: in a long search each read of a node, an arc or a
    // state is a cache miss, and they were most of its time.
    const uint32_t index = PopValidIndex();
    if (index == KNoNode)
        throw Result(Result::NotConnected);
    const CNode* node = &m_query->NodeAt(index);
    TNodeState& state = m_query->State(index);
    state.Flags |= KSettled;
    state.Generation = m_query->Generation();
    if (node == m_endNode) {
        StorePath(*node);
        m_done = true;
        return true;
    }
    // The node likely expanded next: its state and its arcs' place, fetched
    // while this one's arcs are relaxed.
    const std::vector<CSearchQuery::THeapEntry>& heap = m_query->Heap();
    if (!heap.empty())
        m_query->Prefetch(heap.front().Node);
    // A node is expanded once a search, but the next search may expand it again.
    m_describedNode = nullptr;
    m_turnRowNode = nullptr;
    const TArcSpan arcs = m_query->ArcsOf(index);
    const std::span<const TAdjacent> entries = arcs.Entries();
    const uint32_t generation = m_query->Generation();
    for (const TAdjacent& entry : entries)
        m_query->PrefetchState(entry.Head);
    for (size_t i = 0; i < entries.size(); ++i) {
        const TAdjacent& entry = entries[i];
        // A reference to the live state, so when two parallel arcs lead to the same node, the
        // second is compared with the cost the first has just stored.
        const TNodeState& reached = m_query->State(entry.Head);
        const bool ofThisSearch = reached.Generation == generation;
        if (ofThisSearch && (reached.Flags & KSettled))
            continue;
        // Restricted roads are open only towards a node marked for this search; a mark left from
        // an earlier generation must not count.
        const uint32_t cost = StepCost(index, arcs, i,
                                       ofThisSearch && (reached.Flags & KRestrictedArea) ? RestrictedRoads::Allow
                                                                                         : RestrictedRoads::Reject);
        if (cost == KNoPassage)
            continue;
        const bool end = &m_query->NodeAt(entry.Head) == m_endNode;
        if (end)
            m_bestCost = std::min(m_bestCost, cost);
        // Belonging to this search is not enough: nodes marked as restricted area belong to it
        // before any path reaches them. Their stored cost and key are meaningless until Push sets
        // them, so DecreaseKey may be used only when there is a parent arc.
        if (ofThisSearch && reached.ParentArc) {
            if (cost < reached.G)
                DecreaseKey(entry.Head, entry.Arc, cost);
        } else {
            Push(entry.Head, entry.Arc, cost, end ? 0 : Heuristic(entry.HeadLongitude, entry.HeadLatitude));
        }
    }
    return false;
}

// Drops all that the last search left. The start, end and path may point at split nodes that
// RemoveSplits takes away, so these pointers are cleared as well; a finished path must therefore
// be read before the next reset.
void CRouter::ResetSearch() {
    m_startNode = nullptr;
    m_endNode = nullptr;
    m_approachMade = false;
    m_query->Heap().clear();
    m_path.clear();
    m_pathArcs.clear();
    m_query->NextGeneration();
    m_done = false;
    m_bestCost = KNoPassage;
    m_query->RemoveSplits(Compiled());
}

// Attaches both points, prepares the search and repeats Step until the end is settled, leaving the
// path in m_path and m_pathArcs. Points without a road nearby or without a connection end in an
// exception, and the caller's cost is then still 0.
void CRouter::CreateRoute(const RoutePoint& start, const RoutePoint& end, Router::LegAttachment attachment,
                          uint64_t* cost, RouteStatistics* statistics) {
    if (cost)
        *cost = 0;
    if (statistics)
        *statistics = RouteStatistics();
    ResetSearch();
    const AttachMode mode = attachment == Router::LegAttachment::Nodes ? AttachMode::NearerEndOnly : AttachMode::Split;
    m_startNode = m_query->AttachRoutePoint(start, Compiled(), mode, PointRole::Start, &m_approachMade);
    m_endNode = m_query->AttachRoutePoint(end, Compiled(), mode, PointRole::Other, nullptr);
    m_endPosition = m_endNode->Position;
    m_endLongitude = m_endNode->Longitude;
    m_endLatitude = m_endNode->Latitude;
    // A degree of longitude shrinks away from the equator, so the end point farther from it gives
    // the smaller factor, which keeps the estimate low between the two latitudes. With points at
    // 50 and 60 degrees the factor is cos 60, or 0.5.
    const double latitude = std::max(std::fabs(double(m_startNode->Latitude)), std::fabs(m_endLatitude));
    m_longitudeFactor = std::cos(latitude * KRadiansPerDegree);
    // Before the restricted areas, whose arcs' costs ask for the regions too.
    MarkRestrictionRegions();
    MarkRestrictedArea(*m_startNode);
    MarkRestrictedArea(*m_endNode);
    // The lists stay as they are during a search; checking them at every
    // junction took a quarter of the search's time.
    RefreshSignedRestrictionLists();
    PrepareTurnCosts();
    Push(m_startNode->Index, nullptr, 0,
         m_startNode == m_endNode ? 0 : Heuristic(m_startNode->Longitude, m_startNode->Latitude));
    while (!Step()) {
    }
    if (cost)
        *cost = m_bestCost;
}

// Appends the path of the last CreateRoute to the route as one more section. A path of fewer than
// two nodes has no arc and adds nothing. The start stretch is made only for the route's first leg,
// while the end stretch is replaced by each leg so that it fits the last one.
void CRouter::MakeRoute(Route& route) {
    if (m_path.size() < 2)
        return;
    if (route.Segments.empty()) {
        RoadStretch stretch = WalkAway(*m_query, m_path[0], m_path[1]);
        // WalkAway leads away from the start, but the stretch before a route must run towards it;
        // the points are therefore reversed and the first and last feature words change places.
        std::reverse(stretch.Path.Points().begin(), stretch.Path.Points().end());
        std::swap(stretch.FirstFeatureInfo, stretch.LastFeatureInfo);
        route.StartStretch = std::move(stretch);
    }
    route.EndStretch = WalkAway(*m_query, m_path.back(), m_path[m_path.size() - 2]);

    Contour previous;
    int32_t section = 0;
    if (!route.Segments.empty()) {
        // The last piece of the previous leg serves as the way in, so the junction where two legs
        // meet is analysed like one within a leg.
        previous = Contour(route.Segments.back()->Path);
        section = route.Segments.back()->Section + 1;
    }
    // With an approach made at the start, the path's first arc yields no segment, provided that
    // two further arcs remain. Here previous stays empty on a first leg, so the first segment is
    // analysed without a way in.
    const size_t first = m_approachMade && m_path.size() >= 4 ? 2 : 1;
    const CompiledRouteProfile& profile = Compiled();
    for (size_t i = first; i < m_path.size(); ++i) {
        const CNode* from = m_path[i - 1];
        const CArc& arc = *m_pathArcs[i - 1];
        Contour geometry = GeometryFrom(*m_query, arc, from);
        Turn turn;
        JunctionInfo info;
        const MapObject* found = nullptr;
        TJunctionTurnOptions options;
        options.outgoingRoad = &found;
        options.splitPoints = m_query->SplitPoints().empty() ? nullptr : &m_query->SplitPoints();
        AnalyseJunctionTurn(*this, turn, info, from->Position, previous.Points().empty() ? nullptr : &previous,
                            geometry, options);
        // Declared outside the branch because found may point to the object it owns, and found is
        // still read further down.
        MapObjectPointer loaded;
        if (!found) {
            loaded = m_query->LoadMapObject(arc);
            found = loaded.get();
        }
        const Router::TExtendedRoadType& type = OrientedType(arc, *from);
        const Router::TravelDirection direction =
            arc.Start == from ? Router::TravelDirection::Forward : Router::TravelDirection::Backward;
        TArcSegment segment;
        segment.JunctionName = turn.JunctionName;
        segment.JunctionRef = turn.JunctionRef;
        segment.Path = &geometry;
        if (found) {
            segment.Name = String(found->StringAttributeForLanguage(String(), Locale().c_str()));
            segment.Ref = String(found->StringAttribute(String("ref")));
            segment.Destination = String(found->StringAttribute(String("_d")));
        }
        segment.FeatureInfo = type.FeatureInfo;
        segment.Distance = arc.Length;
        segment.TravelTime = profile.ArcTime(&arc, type, arc.Length, direction);
        segment.Section = section;
        AddSegmentToRoute(route, info, segment);
        // segment.Path points at geometry, so this move must stay after AddSegmentToRoute.
        previous = std::move(geometry);
    }
}

// Appends the points of the last path to the contour, each arc in the direction of travel, and on
// request lists the arcs with their directions. When a check is given, each road's class is tested
// on the way and the summed length at the end.
void CRouter::MatchTrafficRoute(MWritableContour& contour, std::vector<Router::TArcKey>* arcs,
                                const Router::TrafficRouteCheck* check) {
    CMapDataBase* main = MainDataBase();
    double length = 0;
    for (size_t i = 1; i < m_path.size(); ++i) {
        // There must be one arc for each pair of neighbouring nodes; a mismatch would read past
        // the end of m_pathArcs.
        if (i > m_pathArcs.size())
            throw Result(Result::General);
        const CArc* arc = m_pathArcs[i - 1];
        const CNode* from = m_path[i - 1];
        const bool forward = arc->Start == from;
        const Contour geometry = GeometryFrom(*m_query, *arc, from);
        for (const OutlinePoint& point : geometry.Points())
            contour.AppendPoint(point);
        if (check) {
            Router::CheckTrafficRoadClass(*check, OrientedType(*arc, *from).FeatureInfo);
            if (main)
                length += PathLengthInMetres(*main, &geometry);
        }
        if (arcs)
            arcs->push_back({arc, forward ? Router::TravelDirection::Forward : Router::TravelDirection::Backward});
    }
    if (check)
        Router::CheckTrafficRouteLength(*check, length, KLengthNoise);
}

// Returns the same arc twice, once for each direction, and leaves the choice between them to the
// caller.
std::vector<Router::TArcKey> CRouter::NearestArcs(const Point& point) {
    RoutePoint routePoint;
    routePoint.Position = point;
    const NearestArcResult nearest = m_query->FindNearestArc(routePoint, Compiled(), PointRole::Start, false);
    return {{nearest.Arc, Router::TravelDirection::Forward}, {nearest.Arc, Router::TravelDirection::Backward}};
}

// Answers from the marks made before the search when they fit, and otherwise by measuring the arc.
// Marks fit only if the restriction's address, bounds and contour count are unchanged, so those of
// an altered region are passed over.
bool CRouter::ArcInRegion(const void* arcPointer, const Router::SpeedRestriction& restriction) const {
    const CArc& arc = *static_cast<const CArc*>(arcPointer);
    const std::vector<CArc>& arcs = m_graph->Arcs;
    // Marks exist only for the graph's own arcs and are found by position in its array. The
    // temporary arcs of split roads lie outside that array and are measured directly.
    if (!arcs.empty() && &arc >= arcs.data() && &arc < arcs.data() + arcs.size())
        for (const TRegionMarks& marks : m_regionMarks)
            if (marks.Restriction == &restriction && marks.Bounds == restriction.RegionBounds &&
                marks.Contours == restriction.Region.ContourCount())
                return marks.InRegion[size_t(&arc - arcs.data())];
    return ArcMeetsRegion(arc, restriction);
}

// Tests every arc of the graph against every restriction once, so that cost computations during a
// search look up a bit instead of comparing shapes. ResetSearch leaves the marks alone, which lets
// RouteCostTable make them once for all its rows.
void CRouter::MarkRestrictionRegions() {
    m_regionMarks.clear();
    const Router::CDynamicRoutingInfo* dynamic = Compiled().DynamicData.get();
    if (!dynamic)
        return;
    for (const Router::SpeedRestriction& restriction : dynamic->Restrictions) {
        TRegionMarks marks;
        marks.Restriction = &restriction;
        marks.Bounds = restriction.RegionBounds;
        marks.Contours = restriction.Region.ContourCount();
        marks.InRegion.reserve(m_graph->Arcs.size());
        for (const CArc& arc : m_graph->Arcs)
            marks.InRegion.push_back(ArcMeetsRegion(arc, restriction));
        m_regionMarks.push_back(std::move(marks));
    }
}

// Goes from cheap to costly tests: the bounds of the arc's own path, then a box around its ends,
// and only for arcs that pass both the distance between the actual shapes. A distance of 0 means
// that they touch or overlap.
bool CRouter::ArcMeetsRegion(const CArc& arc, const Router::SpeedRestriction& restriction) const {
    if (arc.OwnPath && !arc.OwnPath->IntersectsRect(restriction.RegionBounds))
        return false;
    const Point a = arc.Start->Position;
    const Point b = arc.End->Position;
    int64_t lowX = std::min(a.x, b.x);
    int64_t highX = std::max(a.x, b.x);
    int64_t lowY = std::min(a.y, b.y);
    int64_t highY = std::max(a.y, b.y);
    if (arc.DataBase && arc.DataBase->GetProjection()) {
        // A curved road can stray from the line between its ends by up to its length.
        const int64_t reach = int64_t(arc.Length) * 32;
        // A road must still reach both its ends, which limits how far it can stray past either.
        // With ends at 0 and 100 and a reach of 150, the box becomes -50 to 150. Both new bounds
        // come from the old ones, hence the saved low value.
        if (lowX + reach > highX) {
            const int64_t oldLow = lowX;
            lowX = highX - reach;
            highX = oldLow + reach;
        }
        if (lowY + reach > highY) {
            const int64_t oldLow = lowY;
            lowY = highY - reach;
            highY = oldLow + reach;
        }
    }
    // The widened bounds are computed in 64 bits and may lie outside what a Rect can hold;
    // clamping keeps them from wrapping to the opposite side.
    const auto clamp = [](int64_t value) { return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); };
    const Rect box(clamp(lowX), clamp(lowY), clamp(highX), clamp(highY));
    if (!box.Intersects(restriction.RegionBounds))
        return false;
    const Contour geometry = m_query->Geometry(arc);
    return PathDistance(restriction.Region, geometry) <= 0;
}

// Spreads by cost, without heuristic or turn costs, until the given number of flagged nodes is
// settled or the heap runs out. The count must match the nodes flagged KTarget, with the start
// left out. Targets not reached simply lack KTargetReached, and nothing is thrown.
void CRouter::PlainSearch(size_t targets) {
    const CompiledRouteProfile& profile = Compiled();
    while (targets > 0) {
        const CNode* node = PopValid();
        if (!node)
            return;
        TNodeState& state = m_query->State(*node);
        if (state.Flags & KTarget) {
            // Set when the node is popped, not when first seen, as only then is its cost final. A
            // node is settled once, so it is counted once.
            state.Flags |= KTargetReached;
            if (--targets == 0) {
                state.Flags |= KSettled;
                return;
            }
        }
        state.Flags |= KSettled;
        for (const TAdjacent& entry : m_query->ArcsOf(*node).Entries()) {
            const CNode& other = m_query->NodeAt(entry.Head);
            if (Settled(other))
                continue;
            uint32_t cost = state.G;
            m_graph->AddArcCost(cost, profile, *entry.Arc, entry.Forward,
                                InRestrictedArea(other) ? RestrictedRoads::Allow : RestrictedRoads::Reject);
            if (cost == KNoPassage)
                continue;
            TNodeState& reached = m_query->State(other);
            // Does the work of Push by hand, because a node of this search may carry a target or
            // restricted-area flag that must stay, and there is no end to estimate towards. Nodes
            // without a parent are being reached for the first time, apart from the start, which
            // remains the root.
            if (OfThisSearch(other) && reached.ParentArc) {
                if (cost < reached.G) {
                    reached.G = cost;
                    reached.Key = cost;
                    reached.ParentArc = entry.Arc;
                    PushEntry(entry.Head, cost);
                }
            } else if (&other != m_startNode) {
                if (!OfThisSearch(other))
                    reached.Flags &= KListChanged;
                reached.Generation = m_query->Generation();
                reached.G = cost;
                reached.Key = cost;
                reached.ParentArc = entry.Arc;
                PushEntry(entry.Head, cost);
            }
        }
    }
}

// Attaches the destinations once and then runs one search per origin, which fills a whole row.
// Cells start at -1 and keep it where no road was found or the search did not arrive. Cells lie
// row by row: with 3 destinations, origin 1 and destination 2 are cell 5.
std::vector<Router::RouteCostCell> CRouter::RouteCostTable(const std::vector<Point>& from, const std::vector<Point>& to,
                                                           const LocationMatchParam& toMatch) {
    std::vector<Router::RouteCostCell> table(from.size() * to.size(), Router::RouteCostCell{-1, -1});
    const CompiledRouteProfile& profile = Compiled();
    ResetSearch();
    MarkRestrictionRegions();
    std::vector<const CNode*> toNodes(to.size(), nullptr);
    for (size_t j = 0; j < to.size(); ++j) {
        RoutePoint point;
        point.Position = to[j];
        point.MatchParam = toMatch;
        try {
            toNodes[j] =
                m_query->AttachRoutePoint(point, profile, AttachMode::NearerEndOnly, PointRole::Other, nullptr);
        } catch (const Result& result) {
            // A destination without a road leaves its node null, and its column is skipped in
            // every row; other failures end the whole table.
            if (result.Code() != Result::NoRoadNearEnd)
                throw;
        }
    }
    for (size_t i = 0; i < from.size(); ++i) {
        // Attached to nearer arc ends only, the to-positions add no temporary
        // arcs for the reset to remove.
        ResetSearch();
        RoutePoint point;
        point.Position = from[i];
        const CNode* start = nullptr;
        try {
            start = m_query->AttachRoutePoint(point, profile, AttachMode::NearerEndOnly, PointRole::Start, nullptr);
        } catch (const Result& result) {
            if (result.Code() != Result::NoRoadNearStart)
                throw;
            // The row keeps its -1 values and the next origin is tried.
            continue;
        }
        m_startNode = start;
        size_t targets = 0;
        for (const CNode* node : toNodes) {
            // Two destinations may share a node. It is counted once, since PlainSearch counts it
            // down once and would otherwise search on through everything reachable. The start is
            // left out because its cells are filled in directly.
            if (!node || node == start || (OfThisSearch(*node) && (m_query->State(*node).Flags & KTarget)))
                continue;
            TNodeState& state = m_query->State(*node);
            if (!OfThisSearch(*node))
                state.Flags &= KListChanged;
            state.Generation = m_query->Generation();
            state.ParentArc = nullptr;
            state.Flags = uint8_t((state.Flags & ~(KTargetReached | KSettled)) | KTarget);
            ++targets;
        }
        MarkRestrictedArea(*start);
        TNodeState& startState = m_query->State(*start);
        // Comes after MarkRestrictedArea, which may have taken over this state; only the settled
        // flag is cleared here, so the start keeps its restricted-area mark.
        startState.Generation = m_query->Generation();
        startState.G = 0;
        startState.Key = 0;
        startState.ParentArc = nullptr;
        startState.Flags &= uint8_t(~KSettled);
        PushEntry(start->Index, 0);
        PlainSearch(targets);
        // The flag has done its work for this row; taking it off keeps it from counting in the
        // next.
        for (const CNode* node : toNodes) {
            if (node)
                m_query->State(*node).Flags &= uint8_t(~KTarget);
        }
        for (size_t j = 0; j < to.size(); ++j) {
            const CNode* node = toNodes[j];
            Router::RouteCostCell& cell = table[i * to.size() + j];
            if (!node)
                continue;
            if (node == start) {
                cell = {0, 0};
                continue;
            }
            TNodeState& state = m_query->State(*node);
            if (!OfThisSearch(*node) || !(state.Flags & KTargetReached))
                continue;
            state.Flags &= uint8_t(~KTargetReached);
            double seconds = 0;
            double metres = 0;
            // Adds up time and length along the parent arcs, because the search cost depends on
            // the profile's mode and need not be either. Turn times are not part of the sum.
            for (const CNode* at = node; at != start && m_query->State(*at).ParentArc;) {
                const CArc& arc = *m_query->State(*at).ParentArc;
                const CNode* previous = arc.Start == at ? arc.End : arc.Start;
                const Router::TravelDirection direction =
                    arc.Start == previous ? Router::TravelDirection::Forward : Router::TravelDirection::Backward;
                seconds += profile.ArcTime(&arc, OrientedType(arc, *previous), arc.Length, direction);
                metres += arc.Length;
                at = previous;
            }
            // Time is cut to whole seconds only after summing, so fractions of single arcs are not
            // lost: 40.6 and 43.3 give 83, not 80 and 3 apart.
            cell = {std::trunc(seconds), metres};
        }
    }
    ResetSearch();
    return table;
}

} // namespace ZandrivelCore::AStar
