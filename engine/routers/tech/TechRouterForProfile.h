#pragma once

#include "foundation/io/AdaptiveReplacementCache.h"
#include "geometry/shapes/Contour.h"
#include "mapdata/objects/MapObjectPointer.h"
#include "routers/hierarchy/SearchRecordMap.h"
#include "routers/tech/TechTables.h"
#include "routing/router/Router.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ZandrivelCore::Router {

// Whether a record that cannot be located is an error.
enum class TechLookup {
    Required,
    Optional,
};

// How many records a TECH router keeps read.
struct TechCacheOptions {
    uint64_t Nodes = 5000;
    uint64_t Arcs = 50000;
};

// Routes over one stored profile of a turn-expanded contraction hierarchy:
// its nodes are roads in one direction of travel, its arcs the turns between
// them and shortcuts. Node and arc records are read on demand through two
// bounded caches. Made and owned by CTECHRouter, whose entries it reads.
class CTECHRouterForProfile final : public CRouter {
public:
    static constexpr uint8_t KRestrictedFlag = 1;
    static constexpr uint8_t KReversedFlag = 2;

    // A road in one direction: the upward arcs leaving it and those arriving
    // from above, its road object and the cost of travelling all of it.
    struct TNode {
        std::vector<uint64_t> InArcs;
        std::vector<uint64_t> OutArcs;
        uint64_t Id = 0;
        uint64_t ObjectReference = 0;
        uint32_t Cost = 0;
        uint8_t Flags = 0;
        int64_t SearchSpaceOffset = 0;

        bool Restricted() const noexcept { return (Flags & KRestrictedFlag) != 0; }
        bool Reversed() const noexcept { return (Flags & KReversedFlag) != 0; }
    };

    // A turn from one node into another, or a shortcut standing for two arcs.
    struct TArc {
        uint64_t Id = 0;
        uint64_t Source = 0;
        uint64_t Target = 0;
        // Turn and travel cost, without the target's own cost.
        uint32_t Cost = 0;
        uint64_t FirstChild = 0;
        uint64_t SecondChild = 0;

        bool IsShortcut() const noexcept { return FirstChild != 0 || SecondChild != 0; }
    };

    // The entry an identifier names and the table position of its record.
    struct TLocation {
        const TechDataBaseEntry* Entry = nullptr;
        int64_t Position = 0;
    };

    // One end of a query: the candidate nodes of its road with their partial
    // costs, where it meets the road and what the leg to it costs.
    struct TEndPoint {
        uint64_t First = 0;
        uint64_t FirstCost = KNoPassage;
        uint64_t Second = 0;
        uint64_t SecondCost = KNoPassage;
        Point2<double> Nearest;
        Point2<double> RoutePosition;
        double Fraction = 0;
        uint32_t ConnectionCost = 0;
        // What turning round costs a candidate whose direction the point's
        // heading points away from; part of its partial cost.
        uint32_t FirstUTurnCost = 0;
        uint32_t SecondUTurnCost = 0;
    };

    // The entries outlive the router; bitCount is 0 for table 15, 48 or 56 for table 17.
    CTECHRouterForProfile(std::shared_ptr<CMap> map, std::shared_ptr<const CMapDataBaseArray> mapData,
                          const std::vector<TechDataBaseEntry>& entries, size_t profileIndex, uint32_t bitCount,
                          const TechCacheOptions& cache = {});
    ~CTECHRouterForProfile() override;

    RouterType Type() const override { return RouterType::TECH; }
    // Result::NoRoadNearStart, Result::NoRoadNearEnd or Result::NotConnected
    // when there is no route; the cost written is the whole path's: both
    // partial roads, the turns and the roads between, each counted once.
    void CreateRoute(const RoutePoint& start, const RoutePoint& end, LegAttachment attachment, uint64_t* cost,
                     RouteStatistics* statistics) override;
    // Appends the last path's roads; Result::General without a map.
    void MakeRoute(Route& route) override;
    // Result::Unimplemented.
    void MatchTrafficRoute(MWritableContour& contour, std::vector<TArcKey>* arcs,
                           const TrafficRouteCheck* check) override;
    void ResetSearch() override;
    bool AcceptsAnyProfile() const override { return false; }
    bool HasArcRegionTest() const override { return false; }
    // The first map's flag, asked each time.
    bool UsesCrossTrafficTurnTime() const override;
    // Times and metres between the points from stored search spaces, without
    // any search; cells without a route are (-1, -1).
    std::vector<RouteCostCell> RouteCostTable(const std::vector<Point>& from, const std::vector<Point>& to,
                                              const LocationMatchParam& toMatch) override;

    // None when no entry has the identifier's map number.
    std::optional<TLocation> Locate(uint64_t identifier) const;
    // The node from the cache or the table; empty when optional and it
    // locates nowhere, else Result::NotConnected.
    std::shared_ptr<const TNode> GetNode(uint64_t identifier, TechLookup lookup);
    std::shared_ptr<const TArc> GetArc(uint64_t identifier, TechLookup lookup);
    // The stored forward and backward spaces of the node; both empty without any.
    std::pair<std::vector<TechSearchSpaceEntry>, std::vector<TechSearchSpaceEntry>>
    ReadSearchSpaces(uint64_t identifier);
    // The road object of a node; Result::Corrupt when the map lacks it.
    MapObjectPointer LoadRoadObject(uint64_t objectReference);
    // True for a node usable by the current query despite its restricted flag.
    bool IsReleased(uint64_t identifier) const { return m_released.count(identifier) != 0; }

    const std::string& RoadLayer() const noexcept { return m_roadLayer; }
    const std::vector<std::shared_ptr<const TNode>>& Path() const noexcept { return m_path; }
    const TEndPoint& StartPoint() const noexcept { return m_startPoint; }
    const TEndPoint& EndPoint() const noexcept { return m_endPoint; }
    bool SingleNode() const noexcept { return m_singleNode; }
    size_t CachedNodes() const { return m_nodeCache.Size(ArcList::T1) + m_nodeCache.Size(ArcList::T2); }
    size_t CachedArcs() const { return m_arcCache.Size(ArcList::T1) + m_arcCache.Size(ArcList::T2); }

private:
    enum class Direction {
        Forward,
        Backward
    };
    // One reached node of one search direction. Forward costs run to where
    // the node is entered, backward costs from there to the end point, so
    // that a meeting's cost is the plain sum; a terminal record was reached
    // straight from its route point.
    struct TSearchNode {
        std::shared_ptr<const TNode> Node;
        int64_t Cost = 0;
        uint64_t Predecessor = 0;
        bool Settled = false;
        bool Terminal = false;
    };
    struct THeapEntry {
        int64_t key;
        TSearchNode* record;
        bool operator>(const THeapEntry& other) const noexcept { return key > other.key; }
    };
    struct TSearchNodeHash {
        uint64_t operator()(uint64_t node) const noexcept { return node * 0x9E3779B97F4A7C15ull; }
    };
    using TSearchMap = TSearchRecordMap<uint64_t, TSearchNode, TSearchNodeHash>;
    // Where a route point meets its road.
    struct TRoadMatch {
        MapObjectPointer Road;
        uint64_t First = 0;
        uint64_t Second = 0;
        Point2<double> Nearest;
        double Position = 0;
        int64_t Segment = -1;
        double Distance = 0;
        uint32_t MapNumber = 0;
    };

    const TechProfileEntry& ProfileEntryOf(const TechDataBaseEntry& entry) const;
    uint64_t ReadReference(InputStream& stream) const;
    std::shared_ptr<TNode> ReadNode(uint64_t identifier, const TLocation& location);
    std::shared_ptr<TArc> ReadArc(uint64_t identifier, const TLocation& location);
    // The record from the cache, or read at where the identifier locates and
    // kept; counts the request and any read.
    template <typename TRecord, typename TReadRecord>
    std::shared_ptr<const TRecord> LookUp(AdaptiveReplacementCache<uint64_t, const TRecord>& cache, uint64_t identifier,
                                          TechLookup lookup, uint32_t& requests, uint32_t& reads, TReadRecord read);
    void NormaliseFeatureInfo(MapObject& road) const;
    // GetArc without sharing the record: valid until the next arc look-up,
    // which the searches' inner loops never need it past.
    const TArc* ArcFor(uint64_t identifier, TechLookup lookup);

    // The road of the layer within reach (map units) that scores lowest, and
    // how many objects the square held.
    TRoadMatch NearestRouteLayerRoad(const RoutePoint& point, int32_t reach, size_t& found);
    TRoadMatch FindRouteLayerRoad(const RoutePoint& point, bool isStart);
    void SnapEndPoint(const RoutePoint& point, bool isStart);
    void ReleaseRestrictedArea(uint64_t identifier);
    bool Usable(const TNode& node) const { return !node.Restricted() || IsReleased(node.Id); }
    // The cost of the path along one road from the start to the end, and that
    // road; UINT64_MAX when neither road allows it.
    uint64_t CheckSameNode(uint64_t& road);
    bool BidirectionalSearch(int64_t& best);
    void Seed(Direction direction, uint64_t candidate, uint64_t partial, std::vector<THeapEntry>& heap);
    void SettleNode(TSearchNode& record, Direction direction, std::vector<THeapEntry>& heap);
    void UnpackPath();
    void UnpackArc(uint64_t identifier);
    double RoadMetres(const MContour& contour) const;
    TSearchMap& MapOf(Direction direction) { return direction == Direction::Forward ? m_forward : m_backward; }

    // The cost table's view of one point.
    struct TCostTablePoint;
    TCostTablePoint SnapCostTablePoint(const RoutePoint& point);

    const std::vector<TechDataBaseEntry>& m_entries;
    CMapDataBase* m_first = nullptr;
    AdaptiveReplacementCache<uint64_t, const TArc> m_arcCache;
    AdaptiveReplacementCache<uint64_t, const TNode> m_nodeCache;
    std::string m_roadLayer;
    uint32_t m_version = 0;

    TSearchMap m_forward;
    TSearchMap m_backward;
    TEndPoint m_startPoint;
    TEndPoint m_endPoint;
    bool m_queried = false;
    bool m_singleNode = false;
    std::set<uint64_t> m_released;
    TSearchNode* m_meetingForward = nullptr;
    TSearchNode* m_meetingBackward = nullptr;
    std::vector<std::shared_ptr<const TNode>> m_path;
    // The last record ArcFor read, which a small cache may already have evicted.
    std::shared_ptr<const TArc> m_heldArc;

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
