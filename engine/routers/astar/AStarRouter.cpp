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
#include "routing/route/RouteAssembly.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

namespace ZandrivelCore::AStar {

namespace {

// Search flag bits of a node; bit 1 is the builder's traffic-signal mark.
constexpr uint8_t KSettled = 1;
constexpr uint8_t KRestrictedArea = 4;
constexpr uint8_t KTarget = 8;
constexpr uint8_t KTargetReached = 16;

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

uint32_t SaturatedSum(uint64_t a, uint64_t b) noexcept { return uint32_t(std::min<uint64_t>(a + b, KNoPassage)); }

bool HeapAfter(const auto& a, const auto& b) noexcept { return a.key > b.key; }

// The geometry of the arc in the direction from the node. Its points say
// which way round they lie, not the arc's nodes: router tables make every arc
// run from its lower-numbered node, whichever end its road starts at.
Contour GeometryFrom(const CArc& arc, const CNode* from) {
    Contour geometry = arc.Geometry();
    std::vector<OutlinePoint>& points = geometry.Points();
    if (!points.empty() && Point(points.front()) != from->Position)
        std::reverse(points.begin(), points.end());
    return geometry;
}

uint32_t RoadWord(const CArc& arc) {
    const std::unique_ptr<MapObject> road = arc.LoadMapObject();
    return road ? road->GetFeatureInfo().Word() : KNoRoadWord;
}

// The chain of pieces leading away from the first node past the second,
// through nodes with only one other arc, in walking order.
RoadStretch WalkAway(CNode* from, CNode* next) {
    RoadStretch stretch;
    CArc* used = nullptr;
    for (size_t i = 0; i < from->Arcs.Size(); ++i) {
        CArc* arc = from->Arcs[i];
        if ((arc->Start == from && arc->End == next) || (arc->End == from && arc->Start == next)) {
            used = arc;
            break;
        }
    }
    CNode* node = from;
    bool first = true;
    for (;;) {
        CArc* onward = nullptr;
        size_t others = 0;
        for (size_t i = 0; i < node->Arcs.Size(); ++i) {
            if (node->Arcs[i] != used) {
                onward = node->Arcs[i];
                ++others;
            }
        }
        if (others != 1)
            break;
        CNode* far = onward->Start == node ? onward->End : onward->Start;
        const Contour piece = GeometryFrom(*onward, node);
        for (size_t i = stretch.Path.Points().empty() ? 0 : 1; i < piece.Points().size(); ++i)
            stretch.Path.Points().push_back(piece.Points()[i]);
        stretch.Length += onward->Length;
        const uint32_t word = RoadWord(*onward);
        if (first)
            stretch.FirstFeatureInfo = word;
        stretch.LastFeatureInfo = word;
        first = false;
        used = onward;
        node = far;
        if (node == from)
            return RoadStretch();
    }
    return stretch;
}

} // namespace

void TJunctionArcs::Clear() noexcept {
    m_count = 0;
    m_heap.clear();
}

void TJunctionArcs::Append(const JunctionArc& arc) {
    if (m_heap.empty() && m_count < m_inPlace.size()) {
        m_inPlace[m_count++] = arc;
        return;
    }
    if (m_heap.empty())
        m_heap.assign(m_inPlace.begin(), m_inPlace.begin() + ptrdiff_t(m_count));
    m_heap.push_back(arc);
}

std::span<const JunctionArc> TJunctionArcs::View() const noexcept {
    if (!m_heap.empty())
        return m_heap;
    return std::span<const JunctionArc>(m_inPlace.data(), m_count);
}

CRouter::CRouter(std::shared_ptr<const CMapDataBaseArray> mapData, StoredGraph stored, const std::optional<Rect>& clip)
    : Router::CRouter(mapData), m_graph(std::make_unique<CGraph>()) {
    BuildRoadGraph(*m_graph, mapData, stored, GraphUse::AStar, clip, nullptr);
    CMapDataBase* main = MainDataBase();
    if (!main)
        throw Result(Result::General);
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

void CRouter::RangeOutline(Outline&, const Point&, uint32_t) { throw Result(Result::Unimplemented); }

bool CRouter::Settled(const CNode& node) const noexcept { return OfThisSearch(node) && (node.Flags & KSettled); }

bool CRouter::InRestrictedArea(const CNode& node) const noexcept {
    return OfThisSearch(node) && (node.Flags & KRestrictedArea);
}

const Router::TExtendedRoadType& CRouter::OrientedType(const CArc& arc, const CNode& from) const {
    const std::vector<Router::TExtendedRoadType>& types = *m_graph->RoadTypes;
    if (arc.RoadType >= types.size())
        throw Result(Result::Corrupt);
    const uint32_t index = arc.Start == &from ? arc.RoadType : types[arc.RoadType].ExtraValue;
    if (index >= types.size())
        throw Result(Result::Corrupt);
    return types[index];
}

bool CRouter::RestrictedFrom(const CArc& arc, const CNode& node) const {
    const CompiledRouteProfile& profile = Compiled();
    const std::vector<Router::TExtendedRoadType>& types = *m_graph->RoadTypes;
    const Router::TExtendedRoadType& oriented = OrientedType(arc, node);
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
    return index < profile.RoadTypeCosts.size() && profile.RoadTypeCosts[index].Restricted;
}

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

void CRouter::MarkRestrictedArea(CNode& node) {
    // A road the vehicle may use freely leads out of the node, so there is no
    // area to release. A road closed to the vehicle altogether leads nowhere:
    // counted as a way out, a footpath meeting the end of a private road or a
    // track would keep a point there from ever being reached.
    for (size_t i = 0; i < node.Arcs.Size(); ++i) {
        if (OpenToTheVehicle(*node.Arcs[i]))
            return;
    }
    std::vector<CNode*> stack{&node};
    while (!stack.empty()) {
        CNode* current = stack.back();
        stack.pop_back();
        if (InRestrictedArea(*current))
            continue;
        if (!OfThisSearch(*current))
            current->Flags &= CNode::KTrafficSignals;
        current->Generation = m_generation;
        current->ParentArc = nullptr;
        current->Flags = uint8_t((current->Flags & ~KSettled) | KRestrictedArea);
        for (size_t i = 0; i < current->Arcs.Size(); ++i) {
            CArc& arc = *current->Arcs[i];
            CNode* far = arc.Start == current ? arc.End : arc.Start;
            if (!InRestrictedArea(*far) && (RestrictedFrom(arc, *current) || RestrictedFrom(arc, *far)))
                stack.push_back(far);
        }
    }
}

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

void CRouter::DescribeJunction(const CNode& node) {
    m_junctionArcs.Clear();
    m_describedNode = nullptr;
    size_t inIndex = 0;
    for (size_t i = 0; i < node.Arcs.Size(); ++i) {
        const CArc& each = *node.Arcs[i];
        JunctionArc described;
        if (each.Start == &node) {
            described.Angle = each.StartBearing;
        } else {
            const double bearing = each.EndBearing;
            described.Angle = bearing < 0 ? bearing + KPi : bearing - KPi;
        }
        described.RoadType = OrientedType(each, node);
        described.RestrictionList = int32_t(each.RestrictionList);
        if (&each == node.ParentArc)
            inIndex = i;
        m_junctionArcs.Append(described);
    }
    m_describedNode = &node;
    m_describedInIndex = inIndex;
}

uint32_t CRouter::StepCost(CNode& node, size_t arcIndex, CNode& other) {
    const CompiledRouteProfile& profile = Compiled();
    const CArc& arc = *node.Arcs[arcIndex];
    uint32_t cost = OfThisSearch(node) ? node.G : 0;
    m_graph->AddArcCost(cost, profile, arc, &node,
                        InRestrictedArea(other) ? RestrictedRoads::Allow : RestrictedRoads::Reject);
    if (cost == KNoPassage || node.Arcs.Size() <= 2 || !node.ParentArc)
        return cost;
    // In shortest mode a junction adds nothing but a ban, and a ban needs a
    // restriction list on both the way in and the way out.
    if (profile.Mode == RouteCostMode::Shortest && (!node.ParentArc->RestrictionList || !arc.RestrictionList))
        return cost;
    // Described when the first arc needs it: the arcs of a junction are the
    // same for every way out, and describing them for each took a fifth of a
    // fastest search.
    const uint32_t turnCost = TurnCost(node, arcIndex);
    if (turnCost == KForbiddenTurn)
        return KNoPassage;
    if (profile.Mode == RouteCostMode::Shortest)
        return cost;
    return SaturatedSum(cost, turnCost);
}

uint32_t CRouter::TurnCost(const CNode& node, size_t outIndex) {
    if (m_turnRowNode != &node) {
        m_turnRow = TurnCostRow(node);
        m_turnRowNode = &node;
    }
    uint32_t* slot = m_turnRow == KNoTurnCosts ? nullptr : &m_turnCosts[m_turnRow + outIndex];
    if (slot && *slot != KTurnNotAnalysed)
        return *slot;
    if (m_describedNode != &node)
        DescribeJunction(node);
    JunctionInfo info;
    AnalyseJunction(info, Compiled(), &m_signedLists, m_junctionArcs.View(), m_describedInIndex, outIndex,
                    (node.Flags & CNode::KTrafficSignals) ? TrafficSignal::Present : TrafficSignal::None);
    if (slot && info.Cost != KTurnNotAnalysed)
        *slot = info.Cost;
    return info.Cost;
}

uint32_t CRouter::TurnCostRow(const CNode& node) {
    const std::vector<CNode>& nodes = m_graph->Nodes;
    // Split nodes live outside the graph's nodes.
    if (nodes.empty() || &node < nodes.data() || &node >= nodes.data() + nodes.size())
        return KNoTurnCosts;
    const size_t count = node.Arcs.Size();
    if (count > KMostArcsKept || std::find(m_changedNodes.begin(), m_changedNodes.end(), &node) != m_changedNodes.end())
        return KNoTurnCosts;
    // The same in-arc as the junction description takes: the last entry of
    // the parent arc.
    size_t inIndex = count;
    for (size_t i = 0; i < count; ++i)
        if (node.Arcs[i] == node.ParentArc)
            inIndex = i;
    if (inIndex == count)
        return KNoTurnCosts;
    uint32_t& start = m_turnCostStart[size_t(&node - nodes.data())];
    if (start == KNoTurnCosts) {
        if (m_turnCosts.size() + count * count >= KNoTurnCosts)
            return KNoTurnCosts;
        start = uint32_t(m_turnCosts.size());
        m_turnCosts.resize(m_turnCosts.size() + count * count, KTurnNotAnalysed);
    }
    return start + uint32_t(inIndex * count);
}

void CRouter::PrepareTurnCosts() {
    if (m_turnCostProfile != Compiled().Id || m_turnCostLists != m_signedListsSource ||
        m_turnCostStart.size() != m_graph->Nodes.size()) {
        m_turnCostStart.assign(m_graph->Nodes.size(), KNoTurnCosts);
        m_turnCosts.clear();
        m_turnCostProfile = Compiled().Id;
        m_turnCostLists = m_signedListsSource;
    }
    m_changedNodes.clear();
    for (const std::unique_ptr<CArcSplit>& split : m_graph->Splits) {
        for (const CArc* arc : {&split->First, &split->Second}) {
            if (arc == &split->Second && !split->HasSecond)
                continue;
            m_changedNodes.push_back(arc->Start);
            m_changedNodes.push_back(arc->End);
        }
    }
}

uint32_t CRouter::Heuristic(const CNode& node) const noexcept {
    const double dx = (double(node.Longitude) - m_endLongitude) * m_longitudeFactor;
    const double dy = double(node.Latitude) - m_endLatitude;
    const double h = std::sqrt(dx * dx + dy * dy) * KMetresPerDegree * double(uint32_t(Compiled().MinCost));
    // Converting a double beyond the key's range is undefined, and a far end
    // under a time profile goes beyond it.
    if (!(h < double(KNoPassage)))
        return KNoPassage;
    return uint32_t(h);
}

void CRouter::PushEntry(CNode& node, uint32_t key) {
    m_heap.push_back({&node, key});
    std::push_heap(m_heap.begin(), m_heap.end(),
                   [](const THeapEntry& a, const THeapEntry& b) { return HeapAfter(a, b); });
}

void CRouter::Push(CNode& node, CArc* parent, uint32_t cost) {
    uint32_t key = cost;
    if (&node != m_endNode) {
        const uint32_t h = Heuristic(node);
        key = h == KNoPassage ? KNoPassage : SaturatedSum(cost, h);
    }
    if (key > m_bestCost)
        return;
    if (!OfThisSearch(node))
        node.Flags &= uint8_t(~KRestrictedArea);
    node.Flags &= uint8_t(~KSettled);
    node.Generation = m_generation;
    node.G = cost;
    node.Key = key;
    node.ParentArc = parent;
    PushEntry(node, key);
}

void CRouter::DecreaseKey(CNode& node, CArc* parent, uint32_t cost) {
    const uint32_t h = node.Key - node.G;
    node.Key = h == KNoPassage ? KNoPassage : SaturatedSum(cost, h);
    node.G = cost;
    node.ParentArc = parent;
    PushEntry(node, node.Key);
}

CNode* CRouter::PopValid() {
    while (!m_heap.empty()) {
        std::pop_heap(m_heap.begin(), m_heap.end(),
                      [](const THeapEntry& a, const THeapEntry& b) { return HeapAfter(a, b); });
        const THeapEntry entry = m_heap.back();
        m_heap.pop_back();
        if (!Settled(*entry.node) && entry.key == entry.node->Key)
            return entry.node;
    }
    return nullptr;
}

void CRouter::StorePath(CNode& end) {
    m_path.clear();
    for (CNode* node = &end;;) {
        m_path.push_back(node);
        if (node == m_startNode || !node->ParentArc)
            break;
        CArc* arc = node->ParentArc;
        node = arc->Start == node ? arc->End : arc->Start;
    }
    std::reverse(m_path.begin(), m_path.end());
}

bool CRouter::Step() {
    if (m_done)
        return true;
    CNode* node = PopValid();
    if (!node)
        throw Result(Result::NotConnected);
    node->Flags |= KSettled;
    node->Generation = m_generation;
    if (node == m_endNode) {
        StorePath(*node);
        m_done = true;
        return true;
    }
    // A node is expanded once a search, but the next search may expand it again.
    m_describedNode = nullptr;
    m_turnRowNode = nullptr;
    for (size_t i = 0; i < node->Arcs.Size(); ++i) {
        CArc* arc = node->Arcs[i];
        CNode* other = arc->Start == node ? arc->End : arc->Start;
        if (Settled(*other))
            continue;
        const uint32_t cost = StepCost(*node, i, *other);
        if (cost == KNoPassage)
            continue;
        if (other == m_endNode)
            m_bestCost = std::min(m_bestCost, cost);
        if (OfThisSearch(*other) && other->ParentArc) {
            if (cost < other->G)
                DecreaseKey(*other, arc, cost);
        } else {
            Push(*other, arc, cost);
        }
    }
    return false;
}

void CRouter::ResetSearch() {
    m_startNode = nullptr;
    m_endNode = nullptr;
    m_approachMade = false;
    m_heap.clear();
    m_path.clear();
    ++m_generation;
    m_done = false;
    m_bestCost = KNoPassage;
    m_graph->RemoveSplits(Compiled());
}

void CRouter::CreateRoute(const RoutePoint& start, const RoutePoint& end, Router::LegAttachment attachment,
                          uint64_t* cost, RouteStatistics* statistics) {
    if (cost)
        *cost = 0;
    if (statistics)
        *statistics = RouteStatistics();
    ResetSearch();
    const AttachMode mode = attachment == Router::LegAttachment::Nodes ? AttachMode::NearerEndOnly : AttachMode::Split;
    m_startNode = m_graph->AttachRoutePoint(start, Compiled(), mode, PointRole::Start, &m_approachMade);
    m_endNode = m_graph->AttachRoutePoint(end, Compiled(), mode, PointRole::Other, nullptr);
    m_endPosition = m_endNode->Position;
    m_endLongitude = m_endNode->Longitude;
    m_endLatitude = m_endNode->Latitude;
    const double latitude = std::max(std::fabs(double(m_startNode->Latitude)), std::fabs(m_endLatitude));
    m_longitudeFactor = std::cos(latitude * KRadiansPerDegree);
    MarkRestrictedArea(*m_startNode);
    MarkRestrictedArea(*m_endNode);
    // The lists stay as they are during a search; checking them at every
    // junction took a quarter of the search's time.
    RefreshSignedRestrictionLists();
    PrepareTurnCosts();
    Push(*m_startNode, nullptr, 0);
    while (!Step()) {
    }
    if (cost)
        *cost = m_bestCost;
}

void CRouter::MakeRoute(Route& route) {
    if (m_path.size() < 2)
        return;
    if (route.Segments.empty()) {
        RoadStretch stretch = WalkAway(m_path[0], m_path[1]);
        std::reverse(stretch.Path.Points().begin(), stretch.Path.Points().end());
        std::swap(stretch.FirstFeatureInfo, stretch.LastFeatureInfo);
        route.StartStretch = std::move(stretch);
    }
    route.EndStretch = WalkAway(m_path.back(), m_path[m_path.size() - 2]);

    Contour previous;
    int32_t section = 0;
    if (!route.Segments.empty()) {
        previous = Contour(route.Segments.back()->Path);
        section = route.Segments.back()->Section + 1;
    }
    const size_t first = m_approachMade && m_path.size() >= 4 ? 2 : 1;
    const CompiledRouteProfile& profile = Compiled();
    for (size_t i = first; i < m_path.size(); ++i) {
        CNode* from = m_path[i - 1];
        const CArc& arc = *m_path[i]->ParentArc;
        Contour geometry = GeometryFrom(arc, from);
        Turn turn;
        JunctionInfo info;
        const MapObject* found = nullptr;
        TJunctionTurnOptions options;
        options.outgoingRoad = &found;
        options.splitPoints = m_graph->SplitPoints.empty() ? nullptr : &m_graph->SplitPoints;
        AnalyseJunctionTurn(*this, turn, info, from->Position, previous.Points().empty() ? nullptr : &previous,
                            geometry, options);
        std::unique_ptr<MapObject> loaded;
        if (!found) {
            loaded = arc.LoadMapObject();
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
        previous = std::move(geometry);
    }
}

void CRouter::MatchTrafficRoute(MWritableContour& contour, std::vector<Router::TArcKey>* arcs,
                                const Router::TrafficRouteCheck* check) {
    CMapDataBase* main = MainDataBase();
    double length = 0;
    for (size_t i = 1; i < m_path.size(); ++i) {
        const CArc* arc = m_path[i]->ParentArc;
        if (!arc)
            throw Result(Result::General);
        CNode* from = m_path[i - 1];
        const bool forward = arc->Start == from;
        const Contour geometry = GeometryFrom(*arc, from);
        for (const OutlinePoint& point : geometry.Points())
            contour.AppendPoint(point);
        if (check) {
            const Router::LocationReference reference =
                Router::LocationReferenceClass(OrientedType(*arc, *from).FeatureInfo);
            if (reference.RoadClass > check->roadClass.RoadClass)
                throw Result(Result::TrafficRouteNotMatched);
            if (main)
                length += PathLengthInMetres(*main, &geometry);
        }
        if (arcs)
            arcs->push_back({arc, forward ? Router::TravelDirection::Forward : Router::TravelDirection::Backward});
    }
    if (check && check->lengthMetres > 0) {
        const double expected = check->lengthMetres;
        if (std::fabs(length - expected) > std::max(0.1 * expected, 50.0) + KLengthNoise)
            throw Result(Result::TrafficRouteNotMatched);
    }
}

std::vector<Router::TArcKey> CRouter::NearestArcs(const Point& point) {
    RoutePoint routePoint;
    routePoint.Position = point;
    const NearestArcResult nearest = m_graph->FindNearestArc(routePoint, Compiled(), PointRole::Start, false);
    return {{nearest.Arc, Router::TravelDirection::Forward}, {nearest.Arc, Router::TravelDirection::Backward}};
}

bool CRouter::ArcInRegion(const void* arcPointer, const Router::SpeedRestriction& restriction) const {
    const CArc& arc = *static_cast<const CArc*>(arcPointer);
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
    const auto clamp = [](int64_t value) { return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); };
    const Rect box(clamp(lowX), clamp(lowY), clamp(highX), clamp(highY));
    if (!box.Intersects(restriction.RegionBounds))
        return false;
    const Contour geometry = arc.Geometry();
    return PathDistance(restriction.Region, geometry) <= 0;
}

void CRouter::PlainSearch(size_t targets) {
    const CompiledRouteProfile& profile = Compiled();
    while (targets > 0) {
        CNode* node = PopValid();
        if (!node)
            return;
        if (node->Flags & KTarget) {
            node->Flags |= KTargetReached;
            if (--targets == 0) {
                node->Flags |= KSettled;
                return;
            }
        }
        node->Flags |= KSettled;
        for (size_t i = 0; i < node->Arcs.Size(); ++i) {
            CArc* arc = node->Arcs[i];
            CNode* other = arc->Start == node ? arc->End : arc->Start;
            if (Settled(*other))
                continue;
            uint32_t cost = node->G;
            m_graph->AddArcCost(cost, profile, *arc, node,
                                InRestrictedArea(*other) ? RestrictedRoads::Allow : RestrictedRoads::Reject);
            if (cost == KNoPassage)
                continue;
            if (OfThisSearch(*other) && other->ParentArc) {
                if (cost < other->G) {
                    other->G = cost;
                    other->Key = cost;
                    other->ParentArc = arc;
                    PushEntry(*other, cost);
                }
            } else if (other != m_startNode) {
                if (!OfThisSearch(*other))
                    other->Flags &= CNode::KTrafficSignals;
                other->Generation = m_generation;
                other->G = cost;
                other->Key = cost;
                other->ParentArc = arc;
                PushEntry(*other, cost);
            }
        }
    }
}

std::vector<Router::RouteCostCell> CRouter::RouteCostTable(const std::vector<Point>& from, const std::vector<Point>& to,
                                                           const LocationMatchParam& toMatch) {
    std::vector<Router::RouteCostCell> table(from.size() * to.size(), Router::RouteCostCell{-1, -1});
    const CompiledRouteProfile& profile = Compiled();
    ResetSearch();
    std::vector<CNode*> toNodes(to.size(), nullptr);
    for (size_t j = 0; j < to.size(); ++j) {
        RoutePoint point;
        point.Position = to[j];
        point.MatchParam = toMatch;
        try {
            toNodes[j] =
                m_graph->AttachRoutePoint(point, profile, AttachMode::NearerEndOnly, PointRole::Other, nullptr);
        } catch (const Result& result) {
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
        CNode* start = nullptr;
        try {
            start = m_graph->AttachRoutePoint(point, profile, AttachMode::NearerEndOnly, PointRole::Start, nullptr);
        } catch (const Result& result) {
            if (result.Code() != Result::NoRoadNearStart)
                throw;
            continue;
        }
        m_startNode = start;
        size_t targets = 0;
        for (CNode* node : toNodes) {
            if (!node || node == start || (OfThisSearch(*node) && (node->Flags & KTarget)))
                continue;
            if (!OfThisSearch(*node))
                node->Flags &= CNode::KTrafficSignals;
            node->Generation = m_generation;
            node->ParentArc = nullptr;
            node->Flags = uint8_t((node->Flags & ~(KTargetReached | KSettled)) | KTarget);
            ++targets;
        }
        MarkRestrictedArea(*start);
        start->Generation = m_generation;
        start->G = 0;
        start->Key = 0;
        start->ParentArc = nullptr;
        start->Flags &= uint8_t(~KSettled);
        PushEntry(*start, 0);
        PlainSearch(targets);
        for (CNode* node : toNodes) {
            if (node)
                node->Flags &= uint8_t(~KTarget);
        }
        for (size_t j = 0; j < to.size(); ++j) {
            CNode* node = toNodes[j];
            Router::RouteCostCell& cell = table[i * to.size() + j];
            if (!node)
                continue;
            if (node == start) {
                cell = {0, 0};
                continue;
            }
            if (!OfThisSearch(*node) || !(node->Flags & KTargetReached))
                continue;
            node->Flags &= uint8_t(~KTargetReached);
            double seconds = 0;
            double metres = 0;
            for (CNode* at = node; at != start && at->ParentArc;) {
                const CArc& arc = *at->ParentArc;
                CNode* previous = arc.Start == at ? arc.End : arc.Start;
                const Router::TravelDirection direction =
                    arc.Start == previous ? Router::TravelDirection::Forward : Router::TravelDirection::Backward;
                seconds += profile.ArcTime(&arc, OrientedType(arc, *previous), arc.Length, direction);
                metres += arc.Length;
                at = previous;
            }
            cell = {std::trunc(seconds), metres};
        }
    }
    ResetSearch();
    return table;
}

} // namespace ZandrivelCore::AStar
