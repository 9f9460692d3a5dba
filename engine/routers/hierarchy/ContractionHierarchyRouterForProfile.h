#pragma once

#include "foundation/io/AdaptiveReplacementCache.h"
#include "geometry/shapes/Contour.h"
#include "mapdata/db/MapMetaData.h"
#include "mapdata/objects/MapObjectPointer.h"
#include "routers/hierarchy/HierarchyTables.h"
#include "routers/hierarchy/SearchRecordMap.h"
#include "routing/router/Router.h"
#include "routing/router/SplitPoint.h"

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace ZandrivelCore::Router {

// Whether a record that cannot be found is an error.
enum class ChLookup {
    Required,
    Optional,
};

// How many records a hierarchy router keeps read.
struct ChCacheOptions {
    // For node records and for arc records each.
    uint64_t Capacity = 25000;
};

// Routes over one stored profile of a contraction hierarchy, reading node and
// arc records on demand through two bounded caches. Made and owned by
// CContractionHierarchyRouter, whose entries it reads.
class CContractionHierarchyRouterForProfile final : public CRouter {
public:
    // Identifiers up to these are the query's own nodes and arcs.
    static constexpr uint64_t KLastVirtualNode = 6;
    static constexpr uint64_t KLastVirtualArc = 8;

    // A junction or road end: its position and the arcs a search may follow from it.
    struct TNode {
        uint64_t Id = 0;
        Point Position;
        std::vector<uint64_t> Arcs;
    };

    // A road between two nodes, or a shortcut standing for two arcs.
    struct TArc {
        uint64_t Id = 0;
        uint64_t NodeA = 0;
        uint64_t NodeB = 0;
        uint32_t Length = 0;
        const std::vector<int32_t>* Restrictions = nullptr;
        uint32_t FeatureInfo = 0;
        // The road object of a plain arc; 0 for a shortcut.
        uint64_t ObjectReference = 0;
        uint32_t Cost = KNoPassage;
        // Table 11: the run of the road's points.
        uint32_t FirstPoint = 0;
        uint32_t PointCount = 0;
        // A shortcut's two arcs.
        uint64_t FirstSubArc = 0;
        uint64_t SecondSubArc = 0;

        bool IsShortcut() const noexcept { return ObjectReference == 0 && Id > KLastVirtualArc; }
    };

    // One reached node of one search direction. A node reached over an arc
    // with restriction codes has a record of its own for each such arc, since
    // the turns open from there depend on it.
    struct TSearchNode {
        std::shared_ptr<const TNode> Node;
        uint32_t Cost = 0;
        uint64_t Predecessor = 0;
        bool Settled = false;
        // The record the predecessor arc was followed from.
        TSearchNode* Previous = nullptr;
        // The predecessor arc itself, held so that turn tests need no lookup.
        std::shared_ptr<const TArc> Arrival;
    };

    // One plain or virtual arc of the found path, in travel order.
    struct TRoutePiece {
        std::shared_ptr<const TArc> Arc;
        std::shared_ptr<const TNode> From;
        Contour Geometry;
    };

    // The table's entries outlive the router; bitCount is 0 for tables 11
    // and 14, 48 or 56 for table 16.
    CContractionHierarchyRouterForProfile(std::shared_ptr<CMap> map, std::shared_ptr<const CMapDataBaseArray> mapData,
                                          const std::vector<ChDataBaseEntry>& entries, size_t profileIndex,
                                          RouteTableKind table, uint32_t bitCount, const ChCacheOptions& cache = {});
    ~CContractionHierarchyRouterForProfile() override;

    RouterType Type() const override { return RouterType::StandardContractionHierarchy; }
    // Result::Unimplemented for a leg attached to nodes.
    void CreateRoute(const RoutePoint& start, const RoutePoint& end, LegAttachment attachment, uint64_t* cost,
                     RouteStatistics* statistics) override;
    void MakeRoute(Route& route) override;
    // Result::Unimplemented.
    void MatchTrafficRoute(MWritableContour& contour, std::vector<TArcKey>* arcs,
                           const TrafficRouteCheck* check) override;
    void ResetSearch() override;
    bool AcceptsAnyProfile() const override { return false; }
    bool HasArcRegionTest() const override { return false; }
    // The first map's flag, asked each time.
    bool UsesCrossTrafficTurnTime() const override;
    std::vector<RouteCostCell> RouteCostTable(const std::vector<Point>& from, const std::vector<Point>& to,
                                              const LocationMatchParam& toMatch) override;
    bool RoutePointsConnected(const std::vector<RoutePoint>& points, std::vector<int32_t>* groups) override;

    // The entry an identifier names and the table position of its record;
    // none when no entry has its map number.
    struct TLocation {
        const ChDataBaseEntry* Entry = nullptr;
        int64_t Position = 0;
    };
    std::optional<TLocation> Locate(uint64_t identifier) const;
    // The node, from the query's own, the cache or the table; empty when
    // optional and it locates nowhere, else Result::NotConnected.
    std::shared_ptr<const TNode> GetNode(uint64_t identifier, ChLookup lookup);
    std::shared_ptr<const TArc> GetArc(uint64_t identifier, ChLookup lookup);
    // The arc's points in its stored direction; Result::InvalidArgument for a shortcut.
    Contour ArcGeometry(const TArc& arc);
    // The cost of a plain arc of the word and length under the profile: a
    // one-way arc open only against its direction is priced for that way.
    uint32_t PlainArcCost(uint32_t featureInfo, uint32_t length, bool sameEnds) const;

    // The road layer the query snaps to.
    const std::string& RoadLayer() const noexcept { return m_roadLayer; }
    const std::vector<TRoutePiece>& RoutePieces() const noexcept { return m_pieces; }
    // The nodes the last query's two searches settled.
    size_t SettledNodes() const;
    // Resident records of the caches.
    size_t CachedNodes() const { return m_nodeCache.Size(ArcList::T1) + m_nodeCache.Size(ArcList::T2); }
    size_t CachedArcs() const { return m_arcCache.Size(ArcList::T1) + m_arcCache.Size(ArcList::T2); }

private:
    enum class Direction {
        Forward,
        Backward
    };
    struct THeapEntry {
        uint32_t key;
        TSearchNode* record;
        bool operator>(const THeapEntry& other) const noexcept { return key > other.key; }
    };
    // A node, and the arrival arc when that arc has restriction codes (else 0).
    struct TSearchKey {
        uint64_t Node = 0;
        uint64_t Arrival = 0;
        bool operator==(const TSearchKey&) const = default;
    };
    struct TSearchKeyHash {
        uint64_t operator()(const TSearchKey& key) const noexcept {
            return (key.Node ^ (key.Arrival * 0xC2B2AE3D27D4EB4Full)) * 0x9E3779B97F4A7C15ull;
        }
    };
    // One direction's records, and the records of each node reached over
    // restricted arcs.
    class TSearchMap : public TSearchRecordMap<TSearchKey, TSearchNode, TSearchKeyHash> {
    public:
        void clear() {
            TSearchRecordMap::clear();
            Restricted.clear();
        }

        std::unordered_map<uint64_t, std::vector<TSearchNode*>> Restricted;
    };
    // An arc UnpackArc has still to unpack, the node it is travelled from and
    // how deep in shortcuts it lies.
    struct TPendingArc {
        uint64_t from;
        std::shared_ptr<const TArc> arc;
        size_t depth;
    };
    // The other direction's settled record the turn test lets a record meet, and its cost.
    struct TMeeting {
        uint32_t Cost = KNoPassage;
        TSearchNode* Other = nullptr;
    };

    const ChProfileEntry& ProfileEntryOf(const ChDataBaseEntry& entry) const;
    uint64_t ReadReference(InputStream& stream) const;
    // The first contour of the road of a plain arc; Result::Corrupt when the
    // map lacks the road or it has no contour.
    const Contour& RoadContourOf(const TArc& arc);
    std::shared_ptr<TNode> ReadNode(uint64_t identifier, const TLocation& location);
    std::shared_ptr<TArc> ReadArc(uint64_t identifier, const TLocation& location);
    // GetArc without a copy: the record stays lent until the next arc is
    // asked for, as a search asks for every arc it passes over.
    const std::shared_ptr<const TArc>& LendArc(uint64_t identifier, ChLookup lookup);

    void Query(const RoutePoint& start, const RoutePoint& end, uint64_t* cost);
    struct TNearestArc {
        std::shared_ptr<const TArc> arc;
        Contour geometry;
    };
    // The nearest road-layer object within reach (map units) of the point
    // that is not excluded, and how many objects the square held.
    struct TNearestObject {
        uint64_t arc = 0;
        double distance = std::numeric_limits<double>::max();
        MapObjectPointer object;
        size_t found = 0;
    };
    TNearestObject NearestRoadObject(const RoutePoint& point, int32_t reach);
    TNearestArc FindNearestArc(const RoutePoint& point, bool isStart);
    TSearchNode* SnapEndPoint(const RoutePoint& point, bool isStart);
    // Sets the meeting records; false when the searches never meet.
    bool BidirectionalSearch();
    void Relax(TSearchNode& record, Direction direction, std::vector<THeapEntry>& heap);
    TMeeting SettledCostInOtherDirection(const TSearchNode& record, Direction direction);
    bool TurnForbidden(const TArc& before, const TArc& after) const;
    void UnpackPath(TSearchNode& forward, TSearchNode& backward);
    void UnpackArc(uint64_t from, const std::shared_ptr<const TArc>& arc);
    void MakeRoutePiece(const std::shared_ptr<const TArc>& arc, uint64_t from);
    double ContourMetres(const Contour& contour) const;
    TSearchMap& MapOf(Direction direction) { return direction == Direction::Forward ? m_forward : m_backward; }

    const std::vector<ChDataBaseEntry>& m_entries;
    CMapDataBase* m_first = nullptr;
    AdaptiveReplacementCache<uint64_t, const TArc> m_arcCache;
    AdaptiveReplacementCache<uint64_t, const TNode> m_nodeCache;
    std::string m_roadLayer;

    TSearchMap m_forward;
    TSearchMap m_backward;
    TSearchNode* m_startRecord = nullptr;
    TSearchNode* m_endRecord = nullptr;
    TSearchNode* m_meetingForward = nullptr;
    TSearchNode* m_meetingBackward = nullptr;
    std::vector<TRoutePiece> m_pieces;
    std::array<uint64_t, 2> m_excluded = {0, 0};
    std::array<std::shared_ptr<const TArc>, KLastVirtualArc + 1> m_virtualArcs;
    std::array<Contour, KLastVirtualArc + 1> m_virtualContours;
    std::array<std::shared_ptr<const TNode>, KLastVirtualNode + 1> m_virtualNodes;
    TSplitPointList m_splits;
    // Kept from query to query for their room: the search heaps and the
    // unpacking stack.
    std::vector<THeapEntry> m_heaps[2];
    std::vector<TPendingArc> m_pendingArcs;
    // The arc LendArc read last.
    std::shared_ptr<const TArc> m_lentArc;
    // The road contour RoadContourOf read last, and its object reference (0: none).
    Contour m_lastRoadContour;
    uint64_t m_lastRoadReference = 0;

    RouteTableKind m_table;
    uint16_t m_majorVersion = 0;
    size_t m_profileIndex = 0;
    uint32_t m_bitCount = 0;
    uint32_t m_shift = 0;
    uint64_t m_mask = 0xFFFFFFFFFF;

    uint32_t m_nodeRequests = 0;
    uint32_t m_nodeReads = 0;
    uint32_t m_arcRequests = 0;
    uint32_t m_arcReads = 0;
};

} // namespace ZandrivelCore::Router
