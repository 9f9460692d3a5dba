/*
 * Finds the arc a route point belongs to. The roads around the point are loaded through the
 * query's data bases and scored together with the road copies of earlier splits; the best one's
 * contour then gives the nearest segment, and the segment gives the arc. Arcs and splits name the
 * graph's data bases while reading uses the query's, so candidates carry both pointers. A point
 * that ends without an arc is reported by an exception that depends on its role.
 */
#include "foundation/core/Result.h"
#include "geometry/ops/Segment.h"
#include "mapdata/addresses/AddressAtPoint.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/objects/BasicMapObject.h"
#include "mapdata/objects/MapObject.h"
#include "mapdata/routes/RoutePoint.h"
#include "routers/astar/SearchQuery.h"

#include <algorithm>
#include <limits>

namespace ZandrivelCore::AStar {

namespace {

constexpr double KNoScore = std::numeric_limits<double>::max();

// The road is borrowed from the list of found roads or from a split, and that owner has to outlive
// the candidate.
struct TCandidate {
    const MapObject* road = nullptr;
    // The graph's data base, which the arcs name, and the query's copy of it.
    const CMapDataBase* dataBase = nullptr;
    CMapDataBase* ownDataBase = nullptr;
    // Set for a split's road copy.
    bool copy = false;
};

[[noreturn]] void NoRoad(PointRole role) {
    throw Result(role == PointRole::Start ? Result::NoRoadNearStart : Result::NoRoadNearEnd);
}

// The street of the address at a point: a point given beside a building
// belongs to the building's street even where another road passes nearer.
String StreetOfAddressAt(const CMapDataBaseArray& mapData, const Point& point) {
    const Address address = AddressAtMapPoint(mapData, Point2<double>{double(point.x), double(point.y)}, nullptr,
                                              nullptr, AddressCompleteness::BuildingAndStreet);
    return address.street;
}

// The score of points first .. last (inclusive) of the road's contour; none
// for fewer than two points.
double PartScore(const RoutePoint& point, const MapObject& road, size_t first, size_t last, const MString* street) {
    // A replaced arc may start at the road's first point or end at its last; the part on that side
    // is then a single point and gets no score.
    if (last <= first)
        return KNoScore;
    const ContourView contour = road.Contour(0);
    // The offset must step by the size of the point type the contour really stores, so each case
    // builds its view from a pointer of its own type.
    const ContourView part =
        contour.Typed() ? ContourView(static_cast<const OutlinePoint*>(contour.Data()) + first, last - first + 1, false)
                        : ContourView(static_cast<const Point*>(contour.Data()) + first, last - first + 1, false);
    return point.DistanceToRoad(part, &road, street);
}

struct TScored {
    const TCandidate* winner = nullptr;
    double best = KNoScore;
};

// The candidate of the lowest score, the later one of equal scores. A road
// that a split replaced in part is scored on its parts outside the split arc.
TScored ScoreCandidates(const RoutePoint& matched, const std::vector<TCandidate>& candidates,
                        const std::vector<std::unique_ptr<CArcSplit>>& splits, const MString* street) {
    TScored scored;
    for (const TCandidate& candidate : candidates) {
        // Identifiers are compared together with the data base, as two data bases may use the same
        // one. An arc with a path of its own does not count points along the road's contour and is
        // passed over.
        const CArc* replaced = nullptr;
        if (!candidate.copy)
            for (const auto& split : splits)
                if (split->Replaced && !split->Replaced->OwnPath && split->Replaced->DataBase == candidate.dataBase &&
                    split->Replaced->ObjectId == candidate.road->Identifier()) {
                    replaced = split->Replaced;
                    break;
                }
        double score = KNoScore;
        if (replaced) {
            // For a road of 10 points and a replaced arc with FirstPoint 3 and PointCount 4, the
            // parts scored are points 0 to 3 and 6 to 9. The split's copy covers the stretch
            // between them.
            const size_t last = candidate.road->Contour(0).PointCount() - 1;
            score = std::min(
                PartScore(matched, *candidate.road, 0, replaced->FirstPoint, street),
                PartScore(matched, *candidate.road, replaced->FirstPoint + replaced->PointCount - 1, last, street));
        } else {
            score = matched.DistanceToRoad(*candidate.road, candidate.road, street);
        }
        // KNoScore is also the starting value of best, so without the first test the <= would let
        // a road without a score win.
        if (score != KNoScore && score <= scored.best) {
            scored.best = score;
            scored.winner = &candidate;
        }
    }
    return scored;
}

} // namespace

NearestArcResult CSearchQuery::FindNearestArc(const RoutePoint& point, const CompiledRouteProfile& profile,
                                              PointRole role, bool useAddress) const {
    // The parameters are normalized on a copy; the reach and the scores have to use the same
    // normalized values.
    RoutePoint matched = point;
    matched.MatchParam.Normalize();
    // Map units are 32 to a metre, so a distance of 50 m gives a reach of 1600 units to each side.
    const auto reach = int32_t(matched.MatchParam.MaxRoadDistance * 32);
    const Rect area(point.Position.x - reach, point.Position.y - reach, point.Position.x + reach,
                    point.Position.y + reach);

    // Keeps the loaded roads alive while candidates point at them, each with the index of the data
    // base it came from.
    std::vector<std::pair<MapObjectPointer, size_t>> found;
    const RoadFilterOptions options{RestrictedRoads::Allow, Ferries::Reject};
    const uint32_t routeTypes = CompiledRouteProfile::FilterRouteTypes(&profile);
    for (size_t i = 0; i < m_dataBases.size(); ++i)
        m_dataBases[i]->LoadRoads(
            [&](MapObjectPointer road) {
                if (CompiledRouteProfile::RoadFilter(&profile, *road, options))
                    found.emplace_back(std::move(road), i);
                return true;
            },
            area, nullptr, routeTypes);
    if (found.empty())
        NoRoad(role);

    std::vector<TCandidate> candidates;
    for (const auto& [road, index] : found)
        candidates.push_back({road.get(), m_graph->DataBases[index], m_dataBases[index], false});
    for (const auto& split : m_splits)
        if (split->RoadCopy && split->RoadCopy->BoundingBox().Intersects(area))
            candidates.push_back(
                {split->RoadCopy.get(), split->RoadCopyDataBase, DataBaseOf(split->RoadCopyDataBase), true});

    // The winner points into candidates, so that list must not change from here on.
    TScored scored = ScoreCandidates(matched, candidates, m_splits, nullptr);
    // The street moves only scores of road parts beyond the location accuracy,
    // and those only to half their distance or more, above half the accuracy.
    // A winner at or below that keeps winning, and building the address took
    // most of the matching of a point given on a road.
    if (useAddress && m_mapData && scored.best > matched.MatchParam.LocationAccuracy / 2) {
        const String street = StreetOfAddressAt(*m_mapData, point.Position);
        if (!street.Empty())
            scored = ScoreCandidates(matched, candidates, m_splits, &street);
    }
    const TCandidate* winner = scored.winner;
    if (!winner)
        NoRoad(role);

    NearestArcResult result;
    MapObjectPointer reloaded;
    const MapObject* road = winner->road;
    // A split's road copy exists only in this query and is used as it is. Another winner is read
    // again by its identifier, and reloaded holds it for the rest of the method.
    if (!winner->copy) {
        reloaded = winner->ownDataBase->LoadObjectById(road->Identifier());
        if (!reloaded || reloaded->ContourCount() == 0)
            NoRoad(role);
        road = reloaded.get();
    }
    result.Path = Contour(road->Contour(0));
    const std::vector<OutlinePoint>& path = result.Path.Points();
    double nearest = KNoScore;
    for (size_t j = 1; j < path.size(); ++j) {
        const double squared = DistanceSquaredToSegment(path[j - 1].x, path[j - 1].y, path[j].x, path[j].y,
                                                        point.Position.x, point.Position.y);
        // Segment j joins points j - 1 and j. At a point shared by two equally near segments the
        // earlier one is kept.
        if (squared < nearest) {
            nearest = squared;
            result.Segment = j;
        }
    }
    const uint64_t j = result.Segment;
    // An arc with FirstPoint 3 and PointCount 4 has points 3 to 6 and so holds segments 4, 5 and
    // 6. Segment 3 ends at its first point and belongs to the arc before.
    auto holds = [&](const CArc& arc) {
        return arc.ObjectId == road->Identifier() && arc.DataBase == winner->dataBase && arc.FirstPoint < j &&
               j < uint64_t(arc.FirstPoint) + arc.PointCount;
    };
    if (!winner->copy) {
        const std::vector<CArc>& arcs = m_graph->Arcs;
        // The binary search needs the graph's arcs sorted by ObjectId. The range may mix arcs of
        // several data bases, which holds tells apart.
        const auto range =
            std::equal_range(arcs.begin(), arcs.end(), road->Identifier(), [](const auto& a, const auto& b) {
                if constexpr (std::is_same_v<std::decay_t<decltype(a)>, CArc>)
                    return a.ObjectId < b;
                else
                    return a < b.ObjectId;
            });
        for (auto arc = range.first; arc != range.second && !result.Arc; ++arc)
            if (holds(*arc))
                result.Arc = &*arc;
    } else {
        // The halves of a split are not among the graph's arcs. They are reached through the lists
        // of the split nodes, where their point numbers count along the copy's path.
        for (const auto& split : m_splits) {
            const TArcSpan arcs = ArcsOf(*split->NewNode);
            for (size_t i = 0; i < arcs.Size() && !result.Arc; ++i)
                if (arcs[i]->OwnPath && holds(*arcs[i]))
                    result.Arc = arcs[i];
        }
    }
    if (!result.Arc)
        NoRoad(role);
    return result;
}

// Matches with the address at the point taken into account. A caller that has its nearest arc
// already can go to AttachToArc directly.
const CNode* CSearchQuery::AttachRoutePoint(const RoutePoint& point, const CompiledRouteProfile& profile,
                                            AttachMode mode, PointRole role, bool* approachMade) {
    const NearestArcResult nearest = FindNearestArc(point, profile, role, true);
    return AttachToArc(point, nearest, profile, mode, role, approachMade);
}

} // namespace ZandrivelCore::AStar
