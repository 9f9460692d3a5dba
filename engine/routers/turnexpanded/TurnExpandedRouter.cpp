/*
 * Turns a road graph of arcs into a graph whose nodes are directed arcs and whose edges are the
 * turns between them. Construction either reads a stored table or builds an arc graph and passes
 * it to BuildFromGraph, which makes two nodes per arc and has AddTurnsAtNode append the turns at
 * each node's far end. Nodes hold indices into one turn array, and turns hold node indices.
 * Building fills in lengths, road types, turn classes and flags but no costs; RefreshCosts derives
 * those for the compiled profile.
 */
#include "routers/turnexpanded/TurnExpandedRouter.h"

#include "foundation/core/Angles.h"
#include "foundation/core/Result.h"
#include "geometry/shapes/Point.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/db/MapMetaData.h"
#include "mapdata/objects/FeatureInfo.h"
#include "routers/astar/AStarRouter.h"
#include "routers/astar/ArcBearings.h"
#include "routers/astar/RoadGraph.h"
#include "routing/junctions/JunctionAnalysis.h"
#include "routing/junctions/JunctionInfo.h"
#include "routing/profiles/CompiledRouteProfile.h"

#include <cmath>
#include <utility>

namespace ZandrivelCore::TurnExpanded {

namespace {

// The turn runs against the one-way direction of a route's word.
bool AgainstOneWayWord(uint32_t word) noexcept {
    // The bit counts only in a route's word. KAgainstOneWay serves both as a mask for that word
    // and as a flag of TTurnArc, so its value cannot change for one use alone.
    return FeatureInfo::FromWord(word).IsRoute() && (word & TTurnArc::KAgainstOneWay) != 0;
}

// An index beyond the table gives a default type instead of an out-of-range read. The default is
// static so that the returned reference stays valid.
const Router::TExtendedRoadType& TypeAtOrDefault(const std::vector<Router::TExtendedRoadType>& types, uint32_t index) {
    static const Router::TExtendedRoadType KUnknownType;
    return index < types.size() ? types[index] : KUnknownType;
}

} // namespace

// Fills the in-place array first. If that had four slots, the fifth Append would copy those four
// to m_heap and add the fifth there, so a spilled list lies wholly on the heap.
void TTurnList::Append(uint32_t turn) {
    if (m_count < m_inPlace.size()) {
        m_inPlace[m_count++] = turn;
        return;
    }
    // Holds only for the first turn that no longer fits; later ones find the earlier turns already
    // copied.
    if (m_count == m_inPlace.size())
        m_heap.assign(m_inPlace.begin(), m_inPlace.end());
    m_heap.push_back(turn);
    ++m_count;
}

void TTurnList::Clear() noexcept {
    m_count = 0;
    m_heap.clear();
}

// Prices the node with restricted roads rejected, and only if that gives no passage prices it
// again with them allowed. A node closed both ways ends with Cost at KNoPassage and Restricted at
// 1, so Restricted alone does not mean passable.
void CRoadNode::SetCost(const CompiledRouteProfile& profile, const std::vector<Router::TExtendedRoadType>& roadTypes) {
    const Router::TExtendedRoadType& type = TypeAtOrDefault(roadTypes, RoadType);
    // The dynamic data knows a node by its id, as ArcInRegion is asked about it.
    const void* arc = Id != 0 ? reinterpret_cast<const void*>(uintptr_t(Id)) : nullptr;
    // The direction is Forward for odd nodes too, because their RoadType is already the one for
    // travel against the arc.
    Cost = profile.ArcCost(arc, type, Length, RestrictedRoads::Reject, Router::TravelDirection::Forward);
    Restricted = 0;
    if (Cost == KNoPassage) {
        Cost = profile.ArcCost(arc, type, Length, RestrictedRoads::Allow, Router::TravelDirection::Forward);
        Restricted = 1;
    }
    const double seconds = profile.ArcTime(arc, type, Length, Router::TravelDirection::Forward);
    // The limit is tested before rounding, so a no-passage time becomes INT32_MAX and is never
    // converted.
    Time = seconds >= KNoPassageTime ? INT32_MAX : RoundHalfAway(seconds);
}

CTurnExpandedRouter::CTurnExpandedRouter(std::shared_ptr<CMap> map, std::shared_ptr<const CMapDataBaseArray> mapData,
                                         const CompiledRouteProfile* filter, StoredTable stored, TRouterLog log)
    : Router::CRouter(std::move(map), mapData), m_nodes(std::make_shared<std::vector<CRoadNode>>()),
      m_log(std::move(log)) {
    // The base class received a copy of mapData rather than a moved pointer, so it can still be
    // read here.
    if (mapData)
        for (const std::shared_ptr<CMapDataBase>& dataBase : *mapData)
            m_dataBases.push_back(dataBase.get());
    // The first data base is required; a missing or empty array, or a null first entry, throws
    // Result::General.
    if (m_dataBases.empty() || !m_dataBases.front())
        throw Result(Result::General);
    ReadOrBuild(filter, stored);
    CompileProfile();
}

CTurnExpandedRouter::CTurnExpandedRouter(const CTurnExpandedRouter& other)
    : Router::CRouter(other.Map(), other.MapData()), m_dataBases(other.m_dataBases), m_nodes(other.m_nodes),
      m_labels(other.m_labels), m_temporaryNodes(other.m_temporaryNodes), m_turns(other.m_turns),
      m_temporaryTurns(other.m_temporaryTurns), m_roadTypes(other.m_roadTypes), m_savedNodes(other.m_savedNodes),
      m_lookBackSquared(other.m_lookBackSquared), m_generation(other.m_generation),
      m_componentProfileId(other.m_componentProfileId), m_log(other.m_log) {
    Profile() = other.Profile();
    SetLocale(other.Locale());
    // Copying a vector does not carry over its spare capacity, so the room for added labels is
    // reserved again.
    m_labels.reserve(other.m_labels.capacity());
    CompileProfile();
}

CTurnExpandedRouter::~CTurnExpandedRouter() = default;

RouterType CTurnExpandedRouter::Type() const { return RouterType::TurnExpandedAStar; }
bool CTurnExpandedRouter::AcceptsAnyProfile() const { return true; }
bool CTurnExpandedRouter::HasArcRegionTest() const { return true; }

bool CTurnExpandedRouter::UsesCrossTrafficTurnTime() const {
    const CMapDataBase* main = MainDataBase();
    return main && main->RouteDataFlag();
}

std::shared_ptr<const std::vector<Router::TExtendedRoadType>> CTurnExpandedRouter::RoadTypes() const {
    return m_roadTypes;
}

void CTurnExpandedRouter::Log(const char* format, ...) {
    if (!m_log)
        return;
    std::va_list arguments;
    va_start(arguments, format);
    // The log callback may throw, and va_end has to run on that path as well.
    try {
        m_log(KLogLevel, int32_t(Result::InformationMessage), format, arguments);
    } catch (...) {
        va_end(arguments);
        throw;
    }
    va_end(arguments);
}

void CTurnExpandedRouter::ReadOrBuild(const CompiledRouteProfile* filter, StoredTable stored) {
    // The filter takes effect only when the graph is built; a table that was read successfully
    // ends the work here.
    if (stored == StoredTable::Use && ReadTable())
        return;
    AStar::CGraph graph;
    AStar::BuildRoadGraph(graph, MapData(), AStar::StoredGraph::Ignore, AStar::GraphUse::TurnExpanded, std::nullopt,
                          filter);
    BuildFromGraph(graph);
}

void CTurnExpandedRouter::BuildFromGraph(const AStar::CGraph& graph) {
    const size_t count = 2 * graph.Arcs.size();
    // Reserving beyond count lets KSpareNodes further nodes be appended without moving the
    // existing ones.
    m_nodes->reserve(count + KSpareNodes);
    m_labels.reserve(count + KSpareNodes);
    m_nodes->resize(count);
    m_labels.resize(count);
    m_roadTypes = graph.RoadTypes ? graph.RoadTypes : std::make_shared<std::vector<Router::TExtendedRoadType>>();
    // The junction analysis weighs the other roads with the profile, so the
    // profile is compiled for these road types before the turns are made.
    CompileProfile();
    const std::vector<Router::TExtendedRoadType>& types = *m_roadTypes;
    TRestrictionLists lists;
    lists.reserve(graph.RestrictionLists.size());
    for (const std::vector<uint32_t>& list : graph.RestrictionLists)
        lists.emplace_back(list.begin(), list.end());
    const auto arcCount = uint32_t(graph.Arcs.size());
    for (uint32_t k = 0; k < arcCount; ++k) {
        const AStar::CArc& arc = graph.Arcs[k];
        for (uint32_t side = 0; side < 2; ++side) {
            const bool forward = side == 0;
            const AStar::CNode& from = forward ? *arc.Start : *arc.End;
            CRoadNode& node = (*m_nodes)[2 * k + side];
            // The node index plus one: arc 3 gives nodes 6 and 7 with Ids 7 and 8. Zero stays
            // free, since SetCost passes a null arc for it.
            node.Id = 2 * k + side + 1;
            node.Start = from.Position;
            node.StartLongitude = from.Longitude;
            node.StartLatitude = from.Latitude;
            node.Length = arc.Length;
            // A road type's ExtraValue is used as the index of the type for the opposite
            // direction.
            node.RoadType = forward ? arc.RoadType : TypeAtOrDefault(types, arc.RoadType).ExtraValue;
            node.DataBase = arc.DataBase;
            node.ObjectId = arc.ObjectId;
            node.FirstPoint = float(arc.FirstPoint);
            // Index of the last point, inclusive: FirstPoint 10 with 5 points gives 14, and an arc
            // without points gives 10. Both directions store the same range, not swapped.
            node.LastPoint = float(arc.FirstPoint + (arc.PointCount > 0 ? arc.PointCount - 1 : 0));
            AddTurnsAtNode(graph, lists, 2 * k + side, forward ? *arc.End : *arc.Start, arc);
        }
        if ((k + 1) % KArcsPerLogMessage == 0)
            Log("creating the turn-expanded router: %d arcs processed out of %d", int(k + 1), int(arcCount));
    }
}

// Describes the arcs at the junction once, then adds one turn from the arriving node to each other
// arc. Four arcs give three turns per arriving node; a dead end gives none.
void CTurnExpandedRouter::AddTurnsAtNode(const AStar::CGraph& graph, const TRestrictionLists& lists, uint32_t nodeIndex,
                                         const AStar::CNode& junction, const AStar::CArc& arc) {
    const std::vector<Router::TExtendedRoadType>& types = *m_roadTypes;
    const bool arrivesAtEnd = arc.End == &junction;
    const Router::TExtendedRoadType& incoming =
        TypeAtOrDefault(types, arrivesAtEnd ? arc.RoadType : TypeAtOrDefault(types, arc.RoadType).ExtraValue);
    const uint32_t against = AgainstOneWayWord(incoming.FeatureInfo) ? TTurnArc::KAgainstOneWay : 0;

    AStar::TJunctionArcs described;
    // Runs parallel to described: the same position names an arc's description and the node that
    // leaves the junction along it.
    std::vector<uint32_t> leaving;
    size_t inIndex = 0;
    const AStar::TArcSpan arcs = graph.ArcsOf(junction);
    for (size_t i = 0; i < arcs.Size(); ++i) {
        const AStar::CArc& each = *arcs[i];
        // The arc's number comes from its address, so the arcs of the span must be elements of
        // graph.Arcs.
        const auto k = uint32_t(&each - graph.Arcs.data());
        const bool startsHere = each.Start == &junction;
        JunctionArc entry;
        // Angles are taken as seen from the junction, so an arc that ends here needs its end
        // bearing turned.
        entry.Angle = startsHere ? each.StartBearing : AStar::TurnedBearing(each.EndBearing);
        entry.RoadType =
            TypeAtOrDefault(types, startsHere ? each.RoadType : TypeAtOrDefault(types, each.RoadType).ExtraValue);
        entry.RestrictionList = int32_t(each.RestrictionList);
        described.Append(entry);
        leaving.push_back(startsHere ? 2 * k : 2 * k + 1);
        if (&each == &arc)
            inIndex = i;
    }

    const TrafficSignal signal =
        (junction.Flags & AStar::CNode::KTrafficSignals) ? TrafficSignal::Present : TrafficSignal::None;
    for (size_t out = 0; out < leaving.size(); ++out) {
        // Leaves out turning back onto the arriving arc.
        if (out == inIndex)
            continue;
        JunctionInfo info;
        AnalyseJunction(info, Compiled(), &lists, described.View(), inIndex, out, signal);
        TTurnArc turn;
        turn.From = nodeIndex;
        turn.To = leaving[out];
        turn.TurnClass = info.TurnClass();
        if (turn.TurnClass & 0x20)
            turn.Flags = against | TTurnArc::KRestrictedTurn;
        // The leaving road is examined only if the arriving one does not already run against its
        // one-way direction.
        if (against == 0 && AgainstOneWayWord(described.View()[out].RoadType.FeatureInfo))
            turn.Flags |= TTurnArc::KAgainstOneWay;
        (*m_nodes)[nodeIndex].Turns.Append(uint32_t(m_turns.size()));
        // The index appended to the node just before was the array's size, which is the position
        // this turn now takes.
        m_turns.push_back(turn);
    }
}

// Reprices all nodes and turns, but only when the compiled profile's Id differs from the one last
// used. Turns are priced from their stored TurnClass, without analysing junctions again.
void CTurnExpandedRouter::RefreshCosts() {
    const CompiledRouteProfile& profile = Compiled();
    if (profile.Id == m_costProfileId)
        return;
    for (CRoadNode& node : *m_nodes)
        node.SetCost(profile, *m_roadTypes);
    for (TTurnArc& turn : m_turns) {
        const TTurnCostAndTime costAndTime = TurnCostAndTime(turn.TurnClass, profile);
        turn.TurnCost = costAndTime.cost;
        turn.TurnTime = int32_t(costAndTime.seconds);
    }
    // Recorded last, so that a pass cut short by an exception is repeated on the next call.
    m_costProfileId = profile.Id;
}

} // namespace ZandrivelCore::TurnExpanded
