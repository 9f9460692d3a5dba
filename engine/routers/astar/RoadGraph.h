#pragma once

#include "geometry/shapes/Contour.h"
#include "geometry/shapes/Point.h"
#include "geometry/shapes/Rect.h"
#include "mapdata/db/MapDataBaseArray.h"
#include "mapdata/objects/MapObjectPointer.h"
#include "routing/profiles/CompiledRouteProfile.h"
#include "routing/profiles/ExtendedRoadType.h"
#include "routing/router/SplitPoint.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace ZandrivelCore {

class CBasicMapObject;
class CMapDataBase;
class MapObject;
struct RoutePoint;

namespace AStar {

class CArc;

// The arcs of a node: four in place, the rest on the heap, since most
// junctions join no more than four road pieces. The count and the arcs in
// place come first, so that they share a cache line with the node's search
// fields.
class TArcList {
public:
    size_t Size() const noexcept { return m_size; }
    CArc* operator[](size_t index) const noexcept { return OnHeap() ? m_heap[index] : m_inPlace[index]; }
    // Appends the arc; the fifth moves all to the heap.
    void Append(CArc* arc);
    // Removes the first entry of the arc, if any, giving its index (the size
    // when absent); four or fewer go back in place.
    size_t Remove(const CArc* arc);
    // Puts the arc at the index (held to the size), moving the later ones up.
    void Insert(size_t index, CArc* arc);
    // True when the list is on the heap.
    bool OnHeap() const noexcept { return m_size > m_inPlace.size(); }

private:
    uint32_t m_size = 0;
    std::array<CArc*, 4> m_inPlace{};
    std::vector<CArc*> m_heap;
};

// A junction or road end of the road graph. Aligned to a cache line, which
// then holds its search fields, arc count and first four arcs: the search
// reads little else of the nodes it meets.
class alignas(64) CNode {
public:
    // Traffic signals at the node; the other flag bits are the search's.
    static constexpr uint8_t KTrafficSignals = 2;

    // The first arc of the list, other than the one to skip, whose
    // restriction list holds the entry; null when none does.
    CArc* FindArcWithEntry(uint32_t entry, const CArc* skip, const std::vector<std::vector<uint32_t>>& lists) const;

    // Search fields of the A* router. The flags sit beside the generation,
    // so that the search's test whether a neighbour is settled reads one
    // cache line of it.
    uint32_t Generation = 0;
    // Five bits: KTrafficSignals and the search's flags.
    uint8_t Flags = 0;
    CArc* ParentArc = nullptr;
    // After building, the node's index in the graph's node vector.
    uint32_t G = 0;
    uint32_t Key = 0;
    // Every arc starting or ending here; an arc from here back to here once.
    TArcList Arcs;
    // Map units.
    Point Position;
    float Longitude = 0;
    float Latitude = 0;
};

// A piece of road between two nodes, running from its start node to its end
// node.
class CArc {
public:
    // Appends the arc to its start node's list and, for another end node, to
    // its end node's list.
    void Attach();
    // Removes the arc from both lists.
    void Detach();
    // Puts the arc back at the places in its nodes' lists that Detach gave,
    // so that a detach and a reattach leave the lists as they were.
    void Reattach(size_t startIndex, size_t endIndex);
    // The arc over points first .. first + count - 1 of its own path, from the
    // start node to the end node: lengths through the data base, bearings
    // turned when the path runs from the end node.
    void SetFromPath(const Contour& path, uint32_t first, uint32_t count, double lookBackSquared);
    // The arc's points in the order the road stores them, which for an arc
    // read from router tables may run from its end node to its start node:
    // from the own path, the two node positions for a two-point arc, or the
    // road object loaded again. Result::Corrupt when the point range lies
    // outside the road's contour; Result::NotFound when the road is missing.
    Contour Geometry() const;
    // The road loaded by id from the arc's data base; null without either.
    MapObjectPointer LoadMapObject() const;
    // While the road type still holds the road's feature-info word: the
    // gradient class of climbing from the start height to the end height
    // (metres, -32768 unknown) over the arc's length replaces the gradient
    // bits of a route's word; other words stay.
    void SetGradient(int32_t startHeight, int32_t endHeight);

    // What the search reads comes first, within one cache line of the arc's start.
    CNode* Start = nullptr;
    CNode* End = nullptr;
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

    // The arc split and detached, with its places in its nodes' lists; null
    // for a connector.
    CArc* Replaced = nullptr;
    size_t ReplacedStartIndex = 0;
    size_t ReplacedEndIndex = 0;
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
    CArc* Arc = nullptr;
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
    // between one-way motorway-class arcs.
    void ProcessRestrictions();

    // Gives the arc a new list when it has none and appends the entry.
    void AddRestrictionEntry(CArc& arc, uint32_t entry);
    // Adds the cost of travelling the arc away from the node to the cost,
    // saturating at KNoPassage.
    void AddArcCost(uint32_t& cost, const CompiledRouteProfile& profile, const CArc& arc, const CNode* from,
                    RestrictedRoads restricted) const;

    // The arc nearest the route point that the profile may use; Result::NoRoadNearStart
    // for the start, Result::NoRoadNearEnd for any other point.
    NearestArcResult FindNearestArc(const RoutePoint& point, const CompiledRouteProfile& profile, PointRole role,
                                    bool useAddress);
    // A node for the route point: an end of its nearest arc, a split node, or
    // the far node of a connector. Sets approachMade when a heading approach
    // arc was added.
    CNode* AttachRoutePoint(const RoutePoint& point, const CompiledRouteProfile& profile, AttachMode mode,
                            PointRole role, bool* approachMade);
    // AttachRoutePoint once the nearest arc is known.
    CNode* AttachToArc(const RoutePoint& point, const NearestArcResult& nearest, const CompiledRouteProfile& profile,
                       AttachMode mode, PointRole role, bool* approachMade);
    // Splits the arc at the point into two attached halves; Result::InvalidArgument
    // for an arc of fewer than two points.
    CNode* SplitArc(CArc& arc, const Point& splitPoint, const CompiledRouteProfile& profile);
    // Undoes every split and connector, last first.
    void RemoveSplits(const CompiledRouteProfile& profile);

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
    std::vector<std::unique_ptr<CArcSplit>> Splits;
    TSplitPointList SplitPoints;
    std::vector<std::vector<uint32_t>> RestrictionLists;
    uint32_t NextRestrictionId = 1;
    // True when arc gradients come from terrain heights.
    bool HasHeights = false;

private:
    std::unique_ptr<CNode> NewNode(const Point& position) const;
    CNode* AddConnector(const RoutePoint& point, const NearestArcResult& nearest, CNode* node, const Point& roadPoint,
                        PointRole role, bool approach);
    void MarkTrafficSignals();
    void ReadNodeAndArcTables(std::optional<uint64_t> reservedArcs);
    bool ReadRouterDataTail(std::vector<uint32_t>& arcTypeIndices);
    void DeriveRoadTypes();
    void AttachAll();
};

// Fills the graph for the data bases (the first the main one): from the main
// data base's stored tables when asked and present (never for the
// turn-expanded router), else from the road objects within the union of the
// extents cut to the area. Result::InvalidArgument without a data base.
void BuildRoadGraph(CGraph& graph, std::shared_ptr<const CMapDataBaseArray> mapData, StoredGraph stored, GraphUse use,
                    const std::optional<Rect>& area, const CompiledRouteProfile* filter);

} // namespace AStar
} // namespace ZandrivelCore
