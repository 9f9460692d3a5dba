#pragma once

#include "geometry/shapes/Contour.h"
#include "geometry/shapes/Point.h"
#include "geometry/shapes/Rect.h"
#include "mapdata/db/MapDataBaseArray.h"
#include "mapdata/objects/MapObjectPointer.h"
#include "routing/profiles/CompiledRouteProfile.h"
#include "routing/profiles/ExtendedRoadType.h"
#include "routing/router/SplitPoint.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace ZandrivelCore {

class CBasicMapObject;
class CMapDataBase;
class MapObject;
struct RoutePoint;

namespace AStar {

class CArc;

// A junction or road end of the road graph. Immutable once the graph is
// built: a search keeps its own state for the node in its query, found by
// the index. The heuristic's fields come first.
class CNode {
public:
    // Traffic signals at the node.
    static constexpr uint8_t KTrafficSignals = 2;

    float Longitude = 0;
    float Latitude = 0;
    // Map units.
    Point Position;
    // The node's index in the graph's node vector; a query numbers its own
    // nodes on from the graph's count.
    uint32_t Index = 0;
    // KTrafficSignals or nothing.
    uint8_t Flags = 0;
};

// An arc as one of its nodes lists it: the arc, the node at its other end
// and whether the node is the arc's start, with copies of what a search reads
// of the arc and of the far node, so that relaxing the arc reads neither of
// them: each would be a cache miss of its own in a long search.
struct TAdjacent {
    const CArc* Arc = nullptr;
    uint32_t Head = 0;
    // The arc's length.
    uint32_t Length = 0;
    // The index of the arc's road type travelled away from the node;
    // KUnknownType while the arc's type is not yet an index of the graph's.
    uint32_t OrientedType = 0;
    // The far node's position, for the heuristic.
    float HeadLongitude = 0;
    float HeadLatitude = 0;
    bool Forward = false;
    // The arc has a restriction list.
    bool Restricted = false;

    static constexpr uint32_t KUnknownType = UINT32_MAX;
};

// The arcs of a node in order: every arc starting or ending there, an arc
// from there back to there once.
class TArcSpan {
public:
    TArcSpan() = default;
    explicit TArcSpan(std::span<const TAdjacent> entries) noexcept : m_entries(entries) {}

    size_t Size() const noexcept { return m_entries.size(); }
    const CArc* operator[](size_t index) const noexcept { return m_entries[index].Arc; }
    // The entries, with the far nodes.
    std::span<const TAdjacent> Entries() const noexcept { return m_entries; }

private:
    std::span<const TAdjacent> m_entries;
};

// A piece of road between two nodes, running from its start node to its end
// node.
class CArc {
public:
    // The arc over points first .. first + count - 1 of its own path, from the
    // start node to the end node: lengths through the data base, bearings
    // turned when the path runs from the end node.
    void SetFromPath(const Contour& path, uint32_t first, uint32_t count, double lookBackSquared);
    // The arc's points in the order the road stores them, which for an arc
    // read from router tables may run from its end node to its start node:
    // from the own path, the two node positions for a two-point arc, or the
    // road object loaded again. Result::Corrupt when the point range lies
    // outside the road's contour; Result::NotFound when the road is missing.
    Contour Geometry() const { return Geometry(DataBase); }
    // Geometry, loading the road from the data base given, a copy of the
    // arc's for a thread of its own.
    Contour Geometry(CMapDataBase* dataBase) const;
    // The road loaded by id from the arc's data base; null without either.
    MapObjectPointer LoadMapObject() const { return LoadMapObject(DataBase); }
    // LoadMapObject from the data base given.
    MapObjectPointer LoadMapObject(CMapDataBase* dataBase) const;
    // While the road type still holds the road's feature-info word: the
    // gradient class of climbing from the start height to the end height
    // (metres, -32768 unknown) over the arc's length replaces the gradient
    // bits of a route's word; other words stay.
    void SetGradient(int32_t startHeight, int32_t endHeight);

    // What the search reads comes first, within one cache line of the arc's start.
    const CNode* Start = nullptr;
    const CNode* End = nullptr;
    // Metres on the WGS84 ellipsoid, rounded half away from zero.
    uint32_t Length = 0;
    // While building the road's feature-info word, afterwards the index into
    // the graph's road types.
    uint32_t RoadType = 0;
    // Radians in map coordinates: leaving the start node, arriving at the end node.
    float StartBearing = 0;
    float EndBearing = 0;
    // 1-based index into the graph's restriction lists; 0 for none.
    uint32_t RestrictionList = 0;
    // The first point in the road's contour (or in the own path) and the
    // number of points, both ends included. 32 bits, so that roads of more
    // than 65535 points keep their geometry.
    uint32_t FirstPoint = 0;
    uint32_t PointCount = 0;
    CMapDataBase* DataBase = nullptr;
    // 0 for a connector arc.
    uint64_t ObjectId = 0;
    // The path of a temporary half or connector arc; null for arcs of the graph.
    const Contour* OwnPath = nullptr;
};

// A restriction entry: id << 3 with role bits; no role bit means from.
struct RestrictionRole {
    static constexpr uint32_t Via = 1;
    static constexpr uint32_t To = 2;
    static constexpr uint32_t Positive = 4;
    static constexpr uint32_t Mask = 7;
};

// A temporary change made for a route point: a split arc or a connector.
class CArcSplit {
public:
    CArcSplit();
    ~CArcSplit();
    CArcSplit(const CArcSplit&) = delete;
    CArcSplit& operator=(const CArcSplit&) = delete;

    // The arc split and taken out of its nodes' lists; null for a connector.
    const CArc* Replaced = nullptr;
    // The road with the split arc's points and the split point as its only
    // contour; null for a connector or an arc without a road.
    std::unique_ptr<CBasicMapObject> RoadCopy;
    // The road copy's data base, which the object has no field for.
    CMapDataBase* RoadCopyDataBase = nullptr;
    std::unique_ptr<CNode> NewNode;
    // A connector uses only the first.
    CArc First;
    CArc Second;
    bool HasSecond = false;
    // What the arcs' own paths point to.
    Contour Path;
};

// The arc that FindNearestArc chose, the nearest segment j (from point j - 1
// to point j) and the chosen road's first contour.
struct NearestArcResult {
    const CArc* Arc = nullptr;
    uint64_t Segment = 0;
    Contour Path;
};

// Whether BuildRoadGraph may read the graph stored in router tables.
enum class StoredGraph {
    Ignore,
    Use,
};

// Whether the graph serves the turn-expanded router, which always builds from roads.
enum class GraphUse {
    AStar,
    TurnExpanded,
};

// Whether a route point attaches to the nearer arc end only.
enum class AttachMode {
    Split,
    NearerEndOnly,
};

// Which route point a match is for, which decides its failure code.
enum class PointRole {
    Start,
    Other,
};

// The in-memory road network of junctions and road pieces that the A* router
// searches, built from road objects or read from router tables 10 and 12.
// Once built it is not changed, so that searches on several threads share
// it, each with a query object of its own (CSearchQuery). The arcs of a node
// lie together in one array, in the order in which they were attached, which
// decides ties in a search.
class CGraph {
public:
    // The look-back distance of arc bearings: 10 metres, squared, in map units.
    static constexpr double KLookBackSquared = 102400.0;

    CGraph() = default;
    CGraph(const CGraph&) = delete;
    CGraph& operator=(const CGraph&) = delete;
    ~CGraph();

    // Builds the nodes and arcs from the road objects of the data bases in
    // the area, dropping roads the filter cannot use; then marks signals.
    void BuildFromRoads(const Rect& area, const CompiledRouteProfile* filter);
    // Reads the graph of the main data base's tables 10 and 12; bad tables
    // give Result::Corrupt or the stream's failure, leaving the graph partly read.
    void ReadTables();
    // Turns positive restrictions into prohibitions and forbids sharp turns
    // between one-way motorway-class arcs; then checks every arc's road type
    // and restriction list (Result::Corrupt), so that searches need not.
    void ProcessRestrictions();

    // Gives the arc a new list when it has none and appends the entry.
    void AddRestrictionEntry(CArc& arc, uint32_t entry);
    // Adds the cost of travelling the arc away from the node to the cost,
    // saturating at KNoPassage. The arc is one of the graph's or a query's
    // copy of one, whose road type the build checked.
    void AddArcCost(uint32_t& cost, const CompiledRouteProfile& profile, const CArc& arc, const CNode* from,
                    RestrictedRoads restricted) const {
        AddArcCost(cost, profile, arc, from == arc.Start, restricted);
    }
    // AddArcCost with the direction given: forward from the arc's start.
    void AddArcCost(uint32_t& cost, const CompiledRouteProfile& profile, const CArc& arc, bool forward,
                    RestrictedRoads restricted) const;
    // AddArcCost for the arc of a node's entry, travelled away from the node:
    // without dynamic data from the entry alone.
    void AddEntryCost(uint32_t& cost, const CompiledRouteProfile& profile, const TAdjacent& entry,
                      RestrictedRoads restricted) const {
        if (profile.DynamicData) {
            AddArcCost(cost, profile, *entry.Arc, entry.Forward, restricted);
            return;
        }
        // A profile compiled for other road types cannot price this one.
        if (entry.OrientedType >= profile.RoadTypeCosts.size()) {
            cost = KNoPassage;
            return;
        }
        const RoadTypeCost& type = profile.RoadTypeCosts[entry.OrientedType];
        if (type.Cost == KForbiddenCost || (type.Restricted && restricted == RestrictedRoads::Reject)) {
            cost = KNoPassage;
            return;
        }
        const uint32_t arcCost = entry.Length * uint32_t(type.Cost);
        const uint64_t sum = uint64_t(cost) + arcCost;
        cost = arcCost == KNoPassage || sum >= KNoPassage ? KNoPassage : uint32_t(sum);
    }
    // The entry listing the arc under its start node (forward) or its end node.
    TAdjacent EntryOf(const CArc& arc, bool forward) const noexcept;

    // The arcs of a node of the graph.
    TArcSpan ArcsOf(const CNode& node) const noexcept { return ArcsOf(node.Index); }
    // The arcs of the graph's node of the index.
    TArcSpan ArcsOf(uint32_t index) const noexcept {
        return TArcSpan(std::span<const TAdjacent>(m_adjacent.data() + m_firstArc[index],
                                                   m_firstArc[index + 1] - m_firstArc[index]));
    }
    // Starts loading where the arcs of the graph's node of the index begin.
    void PrefetchArcs(uint32_t index) const noexcept { __builtin_prefetch(m_firstArc.data() + index); }
    // The first arc of the node's list, other than the one to skip, whose
    // restriction list holds the entry; null when none does.
    const CArc* FindArcWithEntry(const CNode& node, uint32_t entry, const CArc* skip) const;
    // The road type of the arc travelled in the direction; the build checked
    // both indices.
    const Router::TExtendedRoadType& OrientedType(const CArc& arc, bool forward) const noexcept {
        const std::vector<Router::TExtendedRoadType>& types = *RoadTypes;
        return types[forward ? arc.RoadType : types[arc.RoadType].ExtraValue];
    }

    // -- Members --

    std::shared_ptr<const CMapDataBaseArray> MapData;
    // The main data base first.
    std::vector<CMapDataBase*> DataBases;
    double LookBackSquared = KLookBackSquared;
    // All zero for a graph read from tables.
    Rect Area;
    std::vector<CNode> Nodes;
    // Sorted by object id.
    std::vector<CArc> Arcs;
    std::shared_ptr<const std::vector<Router::TExtendedRoadType>> RoadTypes;
    std::vector<std::vector<uint32_t>> RestrictionLists;
    uint32_t NextRestrictionId = 1;
    // True when arc gradients come from terrain heights.
    bool HasHeights = false;

private:
    void MarkTrafficSignals();
    void ReadNodeAndArcTables(std::optional<uint64_t> reservedArcs);
    bool ReadRouterDataTail(std::vector<uint32_t>& arcTypeIndices);
    void DeriveRoadTypes();
    // Numbers the nodes and lists every arc under its start node and, for
    // another end node, its end node, in arc order.
    void AttachAll();
    void CheckArcs() const;
    // Copies the arcs' and far nodes' fields into the entries again, once
    // road types or restriction lists have changed.
    void RefreshEntries() noexcept;

    // Where each node's arcs begin in m_adjacent, and one more for the end.
    std::vector<uint32_t> m_firstArc{0};
    std::vector<TAdjacent> m_adjacent;
};

// Fills the graph for the data bases (the first the main one): from the main
// data base's stored tables when asked and present (never for the
// turn-expanded router), else from the road objects within the union of the
// extents cut to the area. Result::InvalidArgument without a data base.
void BuildRoadGraph(CGraph& graph, std::shared_ptr<const CMapDataBaseArray> mapData, StoredGraph stored, GraphUse use,
                    const std::optional<Rect>& area, const CompiledRouteProfile* filter);

} // namespace AStar
} // namespace ZandrivelCore
