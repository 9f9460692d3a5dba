/*
 * Sets up a road graph and gives its arcs their length, bearings, gradient class, geometry and
 * travel cost. BuildRoadGraph takes the graph from stored tables or builds it from roads and then
 * processes the restrictions. An arc's RoadType changes meaning on the way: SetGradient edits it
 * as a feature-info word, while EntryOf and AddArcCost use it as an index into RoadTypes.
 * Restriction lists belong to the graph, and arcs refer to them by a number starting at 1.
 */
#include "routers/astar/RoadGraph.h"

#include "foundation/core/Result.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/db/MapMetaData.h"
#include "mapdata/objects/BasicMapObject.h"
#include "mapdata/objects/FeatureTypes.h"
#include "mapdata/objects/MapObject.h"
#include "routers/astar/ArcBearings.h"
#include "routing/profiles/DynamicRoutingInfo.h"
#include "routing/router/Router.h"

#include <algorithm>
#include <climits>

namespace ZandrivelCore::AStar {

namespace {

// Where a route's feature-info word keeps its gradient class.
constexpr uint32_t KGradientShift = 23;
// Three bits, 23 to 25, so a class from 0 to 7 fits.
constexpr uint32_t KGradientBits = 7u << KGradientShift;

} // namespace

const CArc* CGraph::FindArcWithEntry(const CNode& node, uint32_t entry, const CArc* skip) const {
    const TArcSpan arcs = ArcsOf(node);
    for (size_t i = 0; i < arcs.Size(); ++i) {
        const CArc* arc = arcs[i];
        // The skipped arc is compared by address. Arcs without a list, or with a number past the
        // last list, are passed over before the number is used as an index.
        if (arc == skip || arc->RestrictionList == 0 || arc->RestrictionList > RestrictionLists.size())
            continue;
        const std::vector<uint32_t>& list = RestrictionLists[arc->RestrictionList - 1];
        if (std::find(list.begin(), list.end(), entry) != list.end())
            return arc;
    }
    return nullptr;
}

void CArc::SetGradient(int32_t startHeight, int32_t endHeight) {
    if (!FeatureInfo::FromWord(RoadType).IsRoute())
        return;
    // Lengths beyond the signed range are not roads; they count as level.
    const int32_t length = Length > uint32_t(INT32_MAX) ? 0 : int32_t(Length);
    const uint32_t gradient = uint32_t(GradientClass(startHeight, endHeight, length));
    // The old class has to be cleared first, because OR alone would mix the two: old class 5 with
    // new class 2 would read as 7.
    RoadType = (RoadType & ~KGradientBits) | gradient << KGradientShift;
}

// The arc keeps a pointer to the path, not a copy, so the path must outlive it and stay in place.
// End must be set before the call, since its position tells which way the path runs.
void CArc::SetFromPath(const Contour& path, uint32_t first, uint32_t count, double lookBackSquared) {
    OwnPath = &path;
    FirstPoint = first;
    PointCount = count;
    const ContourView piece(path.Points().data() + first, count, false);
    Length = DataBase ? uint32_t(RoundHalfAway(Router::CRouter::PathLengthInMetres(*DataBase, &piece))) : 0;
    const TEndBearings bearings = ArcEndBearings(piece, 0, count, lookBackSquared);
    const OutlinePoint last = path.Points()[first + count - 1];
    // A path that stops at the end node runs with the arc. Otherwise the two bearings swap places
    // and each is turned by half a turn: a path arriving at bearing 1.0 makes the arc leave its
    // start node at about -2.14. A loop with both ends at one position counts as running with the
    // arc.
    if (Point(last) == End->Position) {
        StartBearing = bearings.Start;
        EndBearing = bearings.End;
    } else {
        StartBearing = TurnedBearing(bearings.End);
        EndBearing = TurnedBearing(bearings.Start);
    }
}

namespace {

// Copies points first .. first + count - 1 of the contour, which must hold them.
Contour PointRange(const MContour& source, uint64_t first, uint64_t count) {
    // The sum is taken in 64 bits, so two large 32-bit values from an arc cannot wrap round and
    // pass the check.
    if (first + count > source.PointCount())
        throw Result(Result::Corrupt);
    Contour contour;
    contour.Points().reserve(size_t(count));
    for (uint64_t i = first; i < first + count; ++i)
        contour.Points().push_back(source.Point(size_t(i)));
    return contour;
}

} // namespace

Contour CArc::Geometry(CMapDataBase* dataBase) const {
    if (OwnPath)
        return PointRange(*OwnPath, FirstPoint, PointCount);
    // Both points are the nodes themselves, so no road object has to be loaded, and the result
    // runs from start to end.
    if (PointCount == 2) {
        Contour contour;
        contour.Points() = {OutlinePoint(Start->Position), OutlinePoint(End->Position)};
        return contour;
    }
    const MapObjectPointer road = LoadMapObject(dataBase);
    if (!road || road->ContourCount() == 0)
        throw Result(Result::NotFound);
    return PointRange(road->Contour(0), FirstPoint, PointCount);
}

MapObjectPointer CArc::LoadMapObject(CMapDataBase* dataBase) const {
    if (!dataBase || ObjectId == 0)
        return nullptr;
    return dataBase->LoadObjectById(ObjectId);
}

CArcSplit::CArcSplit() = default;

CArcSplit::~CArcSplit() = default;

CGraph::~CGraph() = default;

// The new list's number is the list count after it is added, so the first list gets 1 and 0 keeps
// meaning none. Node entries hold a copy of whether the arc has a list, so those made earlier must
// be refreshed after an arc gets its first one.
void CGraph::AddRestrictionEntry(CArc& arc, uint32_t entry) {
    if (arc.RestrictionList == 0) {
        RestrictionLists.emplace_back();
        arc.RestrictionList = uint32_t(RestrictionLists.size());
    }
    RestrictionLists[arc.RestrictionList - 1].push_back(entry);
}

TAdjacent CGraph::EntryOf(const CArc& arc, bool forward) const noexcept {
    const CNode& head = forward ? *arc.End : *arc.Start;
    TAdjacent entry;
    entry.Arc = &arc;
    entry.Head = head.Index;
    entry.Length = arc.Length;
    entry.OrientedType = TAdjacent::KUnknownType;
    if (RoadTypes && arc.RoadType < RoadTypes->size()) {
        // Going backward, the type's ExtraValue names the type to use instead. Both indices are
        // checked because this may run while RoadType still holds a feature-info word; the entry
        // then stays at KUnknownType.
        const uint32_t index = forward ? arc.RoadType : (*RoadTypes)[arc.RoadType].ExtraValue;
        if (index < RoadTypes->size())
            entry.OrientedType = index;
    }
    entry.HeadLongitude = head.Longitude;
    entry.HeadLatitude = head.Latitude;
    entry.Forward = forward;
    entry.Restricted = arc.RestrictionList != 0;
    return entry;
}

void CGraph::AddArcCost(uint32_t& cost, const CompiledRouteProfile& profile, const CArc& arc, bool forward,
                        RestrictedRoads restricted) const {
    const std::vector<Router::TExtendedRoadType>& types = *RoadTypes;
    const uint32_t index = forward ? arc.RoadType : types[arc.RoadType].ExtraValue;
    const Router::TExtendedRoadType& oriented = types[index];
    std::optional<uint32_t> arcCost;
    // Dynamic data can close the arc outright or change its feature-info word. Only a changed word
    // is priced afresh; an unchanged one falls through to the compiled cost table below.
    if (profile.DynamicData) {
        const Router::TravelDirection direction =
            forward ? Router::TravelDirection::Forward : Router::TravelDirection::Backward;
        uint32_t word = oriented.FeatureInfo;
        if (profile.DynamicData->Apply(Router::TArcKey{&arc, direction}, profile.Vehicle.AccessFlags, word)) {
            cost = KNoPassage;
            return;
        }
        if (word != oriented.FeatureInfo) {
            // The oriented type already faces the way of travel, so its
            // one-way test must see forward travel; passing the backward
            // direction again would test the road against itself.
            Router::TExtendedRoadType changed = oriented;
            changed.FeatureInfo = word;
            arcCost = profile.ArcCost(nullptr, changed, arc.Length, restricted, Router::TravelDirection::Forward);
        }
    }
    if (!arcCost) {
        // A profile compiled for other road types cannot price this one.
        if (index >= profile.RoadTypeCosts.size()) {
            cost = KNoPassage;
            return;
        }
        const RoadTypeCost& entry = profile.RoadTypeCosts[index];
        if (entry.Cost == KForbiddenCost || (entry.Restricted && restricted == RestrictedRoads::Reject)) {
            cost = KNoPassage;
            return;
        }
        arcCost = arc.Length * uint32_t(entry.Cost);
    }
    if (*arcCost == KNoPassage) {
        cost = KNoPassage;
        return;
    }
    // Adding in 32 bits could wrap and make a dear path look cheap: 4,000,000,000 + 500,000,000
    // would become 205,032,704. A cost already at KNoPassage also stays there.
    const uint64_t sum = uint64_t(cost) + *arcCost;
    cost = sum >= KNoPassage ? KNoPassage : uint32_t(sum);
}

void BuildRoadGraph(CGraph& graph, std::shared_ptr<const CMapDataBaseArray> mapData, StoredGraph stored, GraphUse use,
                    const std::optional<Rect>& area, const CompiledRouteProfile* filter) {
    graph.MapData = std::move(mapData);
    graph.DataBases.clear();
    // The list holds raw pointers, which the graph's own MapData keeps alive. The parameter has
    // been moved from by now, so the loop must read the member.
    if (graph.MapData)
        for (const auto& dataBase : *graph.MapData)
            graph.DataBases.push_back(dataBase.get());
    graph.LookBackSquared = CGraph::KLookBackSquared;
    graph.NextRestrictionId = 1;
    if (graph.DataBases.empty() || !graph.DataBases.front())
        throw Result(Result::InvalidArgument);
    CMapDataBase& main = *graph.DataBases.front();
    // A stored graph is taken whole: the area and the filter have no effect on it, and
    // ProcessRestrictions is not run here.
    if (stored == StoredGraph::Use && use == GraphUse::AStar && main.TableStream(RouteTableKind::AStar)) {
        graph.ReadTables();
        return;
    }
    // Starting from the empty box makes the result the union of the extents alone; the optional
    // area can then only shrink it.
    Rect buildArea = Rect::EmptyBox();
    for (CMapDataBase* dataBase : graph.DataBases)
        buildArea.Combine(dataBase->Extent());
    if (area)
        buildArea.Intersect(*area);
    graph.BuildFromRoads(buildArea, filter);
    // This works on the arcs and restriction lists of the built graph, so it must come after the
    // roads are read.
    graph.ProcessRestrictions();
}

} // namespace ZandrivelCore::AStar
