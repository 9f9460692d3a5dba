/*
 * Builds the routing graph from map roads and then reworks its turn restrictions. BuildFromRoads
 * flattens the found roads into point records, sorts pointers to them by position to find nodes,
 * then walks the records in road order to cut arcs between nodes. Arcs hold pointers into Nodes,
 * and adjacency entries hold pointers into Arcs, so each vector must be complete and in its final
 * order before the next stage refers to it. AttachAll makes the adjacency that ProcessRestrictions
 * walks, so it has to run first. BuildFromRoads does not call ProcessRestrictions itself.
 */
#include "foundation/core/Result.h"
#include "geometry/ops/ClipRegion.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/heights/TerrainHeightFinder.h"
#include "mapdata/objects/MapObject.h"
#include "routers/astar/ArcBearings.h"
#include "routers/astar/RoadGraph.h"
#include "routing/router/Router.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ZandrivelCore::AStar {

namespace {

// A height no terrain gave.
constexpr int16_t KNoHeight = -32768;

// Holding the object here keeps the road alive for the whole build, during which raw pointers to
// it are used. The database goes along because lengths and arcs need the one the road came from.
struct TFoundRoad {
    MapObjectPointer object;
    CMapDataBase* dataBase = nullptr;
};

// One road point while nodes are found.
struct TPointRecord {
    // Index into the vector that FindRoads returned, not a map identifier.
    uint32_t road = 0;
    uint32_t point = 0;
    // Index into Nodes, or -1 while the point is not a node. An index stays right while Nodes
    // grows, where a pointer would not.
    int64_t node = -1;
    uint32_t featureInfo = FeatureInfo::KDefaultWord;
    int16_t height = KNoHeight;
};

// A null filter keeps each road that the databases deliver. With a filter, its route types narrow
// the loading and RoadFilter then tests each road by itself.
std::vector<TFoundRoad> FindRoads(const std::vector<CMapDataBase*>& dataBases, const Rect& area,
                                  const CompiledRouteProfile* filter) {
    std::vector<TFoundRoad> roads;
    // The graph keeps ferries and leaves access rules to the search.
    const RoadFilterOptions options{RestrictedRoads::Allow, Ferries::Keep};
    const uint32_t routeTypes = CompiledRouteProfile::FilterRouteTypes(filter);
    for (CMapDataBase* dataBase : dataBases)
        dataBase->LoadRoads(
            [&](MapObjectPointer road) {
                if (!filter || CompiledRouteProfile::RoadFilter(filter, *road, options))
                    roads.push_back({std::move(road), dataBase});
                return true;
            },
            area, nullptr, routeTypes);
    return roads;
}

// The restriction entries of a road's "_R" text: pairs of 16-bit units, whose
// low bits carry nothing.
std::vector<uint32_t> DecodeRestrictions(const MString& text) {
    // The upper 15 bits of both units join into a 30-bit entry, the first unit giving the high
    // half. Units 0x0002 and 0x0010 give 0x8000 | 0x0008 = 0x8008. A unit left over at the end of
    // an odd-length text is ignored.
    std::vector<uint32_t> entries;
    for (size_t i = 0; i + 1 < text.Length(); i += 2) {
        const uint32_t u0 = text[i];
        const uint32_t u1 = text[i + 1];
        entries.push_back((u0 & 0xFFFE) << 14 | u1 >> 1);
    }
    return entries;
}

// The arc of a road from one node's point to another's, still holding the
// road's word as its road type.
CArc ArcFromRoad(const TFoundRoad& road, CNode* start, CNode* end, uint32_t first, uint32_t last,
                 double lookBackSquared, uint32_t restrictionList) {
    // Only contour 0 makes arcs; the node search reads the same contour, so point numbers agree.
    const ContourView contour = road.object->Contour(0);
    CArc arc;
    arc.Start = start;
    arc.End = end;
    arc.DataBase = road.dataBase;
    arc.ObjectId = road.object->Identifier();
    arc.RoadType = road.object->GetFeatureInfo().Word();
    arc.FirstPoint = first;
    // Both end points count, so points 3 to 7 make 5. The next arc of the road starts again at
    // point 7.
    arc.PointCount = last - first + 1;
    arc.RestrictionList = restrictionList;
    const ContourView piece(static_cast<const Point*>(contour.Data()) + first, arc.PointCount, false);
    // Whole metres, so a piece shorter than half a metre gets length 0.
    arc.Length = uint32_t(RoundHalfAway(Router::CRouter::PathLengthInMetres(*road.dataBase, &piece)));
    const TEndBearings bearings = ArcEndBearings(piece, 0, arc.PointCount, lookBackSquared);
    arc.StartBearing = bearings.Start;
    arc.EndBearing = bearings.End;
    return arc;
}

// Heights come from the terrain layer that a map file names exactly so.
bool AnyHasTerrain(const std::vector<CMapDataBase*>& dataBases) {
    static const String KTerrainLayer("terrain-height-metres");
    return std::any_of(dataBases.begin(), dataBases.end(),
                       [](CMapDataBase* dataBase) { return dataBase->LayerIndex(KTerrainLayer) != -1; });
}

// A height as a point record keeps it: whole metres towards zero.
int16_t RecordHeight(double height) {
    // The finder's own mark for no height is turned into the record's mark before the clamp, which
    // would otherwise make it look like a real height.
    if (height == TerrainHeightFinder::KNoHeight)
        return KNoHeight;
    // Arrays give heights well within the range; the clamp only keeps the
    // conversion defined.
    return int16_t(std::clamp(std::trunc(height), -32767.0, 32767.0));
}

// True when the point of the record lies strictly above or strictly below
// both its neighbours on the road, all three heights known. The record is
// neither the first nor the last of its road, whose records lie together.
bool PeakOrDip(const TPointRecord& record) {
    // Reads the neighbouring records in memory, so it works only on an element of the records
    // vector itself, never on a copy.
    const int16_t before = (&record)[-1].height;
    const int16_t after = (&record)[1].height;
    const int16_t here = record.height;
    if (here == KNoHeight || before == KNoHeight || after == KNoHeight)
        return false;
    // Both comparisons are strict, so a flat top such as 10, 12, 12, 10 counts as no peak at
    // either middle point.
    return (here > before && here > after) || (here < before && here < after);
}

// Tells which arcs ProcessRestrictions pairs up for sharp turns. Motorways and the three link
// types qualify, and only when one-way; a trunk or primary road proper does not.
bool OneWayMotorwayClass(const Router::TExtendedRoadType& type) {
    const FeatureInfo info = FeatureInfo::FromWord(type.FeatureInfo);
    if (!info.IsRoute() || !(type.FeatureInfo & FeatureInfo::KOneWay))
        return false;
    switch (info.GetFeatureType()) {
        case FeatureType::Motorway:
        case FeatureType::MotorwayLink:
        case FeatureType::TrunkRoadLink:
        case FeatureType::PrimaryRoadLink:
            return true;
        default:
            return false;
    }
}

// The stored bearings follow the arc from Start to End. Reaching the node at the Start end means
// travelling backwards, so that bearing is turned round. A loop, with both ends at the node, is
// taken forwards here and in LeavingBearing.
float ArrivingBearing(const CArc& arc, const CNode* node) {
    return arc.End == node ? arc.EndBearing : TurnedBearing(arc.StartBearing);
}

float LeavingBearing(const CArc& arc, const CNode* node) {
    return arc.Start == node ? arc.StartBearing : TurnedBearing(arc.EndBearing);
}

// The turn from one bearing to another in [-pi, pi]. Stored bearings may be
// anything a file holds: the remainder, unlike stepping by whole turns, ends
// for huge values too (and gives NaN for infinite ones).
double AngleBetween(float from, float to) { return std::remainder(double(to) - double(from), 2 * std::numbers::pi); }

} // namespace

// DataBases must not be empty once roads are found, as the first database converts positions to
// degrees. Area is set last, so a build that finds no roads or throws leaves it default.
void CGraph::BuildFromRoads(const Rect& area, const CompiledRouteProfile* filter) {
    Nodes.clear();
    Arcs.clear();
    m_firstArc = {0};
    m_adjacent.clear();
    RestrictionLists.clear();
    Area = Rect();
    HasHeights = false;
    const std::vector<TFoundRoad> roads = FindRoads(DataBases, area, filter);

    size_t pointCount = 0;
    for (const TFoundRoad& road : roads)
        pointCount += road.object->Contour(0).PointCount();
    if (pointCount == 0)
        return;

    std::vector<TPointRecord> records;
    records.reserve(pointCount);
    for (size_t r = 0; r < roads.size(); ++r) {
        const ContourView contour = roads[r].object->Contour(0);
        // The points are read below through a plain Point pointer, which fits only untyped
        // contours. An empty contour beside roads that do have points also ends the build.
        if (contour.Typed() || contour.PointCount() == 0)
            throw Result(Result::InvalidOutline);
        for (size_t i = 0; i < contour.PointCount(); ++i)
            records.push_back({uint32_t(r), uint32_t(i), -1, roads[r].object->GetFeatureInfo().Word(), KNoHeight});
    }
    auto pointOf = [&](const TPointRecord& record) {
        return static_cast<const Point*>(roads[record.road].object->Contour(0).Data())[record.point];
    };
    // Sorting pointers leaves the records in road order, which PeakOrDip and the arc walk below
    // depend on. The records must not be added to from here on, or the pointers would dangle.
    std::vector<TPointRecord*> sorted;
    sorted.reserve(records.size());
    for (TPointRecord& record : records)
        sorted.push_back(&record);
    // Brings points at one position together, whichever road or database they come from, so that
    // each run of equals can become one node. Nodes are therefore numbered by x and then by y.
    std::stable_sort(sorted.begin(), sorted.end(), [&](const TPointRecord* a, const TPointRecord* b) {
        const Point pa = pointOf(*a);
        const Point pb = pointOf(*b);
        if (pa.x != pb.x)
            return pa.x < pb.x;
        if (pa.y != pb.y)
            return pa.y < pb.y;
        return a->featureInfo < b->featureInfo;
    });

    // Heights have to be known before nodes are chosen, since a peak or dip can make a node of its
    // own.
    if (AnyHasTerrain(DataBases)) {
        HasHeights = true;
        TerrainHeightFinder heights(DataBases);
        for (TPointRecord& record : records) {
            const Point point = pointOf(record);
            record.height = RecordHeight(heights.HeightAt({double(point.x), double(point.y)}));
        }
    }

    CMapDataBase& main = *DataBases.front();
    for (size_t runStart = 0; runStart < sorted.size();) {
        const Point position = pointOf(*sorted[runStart]);
        size_t runEnd = runStart + 1;
        while (runEnd < sorted.size() && pointOf(*sorted[runEnd]) == position)
            ++runEnd;
        // The first record stands for the run. Its road end and height tests matter only when it
        // is alone, because a longer run becomes a node anyway.
        const TPointRecord& single = *sorted[runStart];
        const size_t roadPoints = roads[single.road].object->Contour(0).PointCount();
        const bool roadEnd = single.point == 0 || single.point + 1 == roadPoints;
        // The order of the tests matters: PeakOrDip reads the records on both sides, and roadEnd
        // has by then ruled out the first and last point of a road. Splitting at peaks and dips
        // keeps a climb and descent from cancelling out in an arc's gradient, which is set from
        // its two end heights.
        if (runEnd - runStart > 1 || roadEnd || (HasHeights && PeakOrDip(single))) {
            CNode node;
            node.Position = position;
            const Point2<double> degrees = main.MapUnitsToDegrees({double(position.x), double(position.y)});
            node.Longitude = float(degrees.x);
            node.Latitude = float(degrees.y);
            // The node is not in Nodes yet, so the present size is the index it is about to get.
            for (size_t i = runStart; i < runEnd; ++i)
                sorted[i]->node = int64_t(Nodes.size());
            Nodes.push_back(node);
        }
        runStart = runEnd;
    }

    std::vector<std::pair<CArc, const MapObject*>> made;
    const TPointRecord* remembered = nullptr;
    // Remembers the road whose restrictions were decoded last, so the text is decoded once per
    // road and its arcs share one list. List numbers start at 1, and 0 means no restrictions.
    int64_t restrictionRoad = -1;
    uint32_t restrictionList = 0;
    for (const TPointRecord& record : records) {
        if (record.node < 0)
            continue;
        // Repeated points side by side, such as 4 and 5 at one node, make no arc. A road that
        // leaves a node at point 0 and is next at a node at point 6, the same one, does make an
        // arc, from the node to itself.
        if (remembered && remembered->road == record.road &&
            (remembered->node != record.node || record.point > remembered->point + 1)) {
            const TFoundRoad& road = roads[record.road];
            if (restrictionRoad != int64_t(record.road)) {
                restrictionRoad = int64_t(record.road);
                restrictionList = 0;
                const std::vector<uint32_t> entries = DecodeRestrictions(road.object->StringAttribute(String("_R")));
                if (!entries.empty()) {
                    RestrictionLists.push_back(entries);
                    restrictionList = uint32_t(RestrictionLists.size());
                }
            }
            // Taking addresses in Nodes is possible only now that no more nodes will be added.
            CArc arc = ArcFromRoad(road, &Nodes[size_t(remembered->node)], &Nodes[size_t(record.node)],
                                   remembered->point, record.point, LookBackSquared, restrictionList);
            if (HasHeights)
                arc.SetGradient(remembered->height, record.height);
            made.emplace_back(arc, road.object.get());
        }
        remembered = &record;
    }
    // Arcs end up ordered by ObjectId, as ReadTables leaves them too. The stable sort keeps the
    // arcs of one road in the order of their points.
    std::stable_sort(made.begin(), made.end(),
                     [](const auto& a, const auto& b) { return a.first.ObjectId < b.first.ObjectId; });

    RoadTypeIndexMap typeMap;
    Arcs.reserve(made.size());
    for (auto& [arc, road] : made) {
        // Until here RoadType held the road's feature word; from here on it is an index into
        // RoadTypes.
        arc.RoadType = typeMap.IndexOf(*road, arc.RoadType);
        Arcs.push_back(arc);
    }
    RoadTypes = MakeExtendedRoadTypeVector(typeMap);
    AttachAll();
    MarkTrafficSignals();
    Area = area;
}

// Lays out the arcs of all nodes in one array by counting. m_firstArc[n] is where node n's entries
// begin and m_firstArc[n + 1] where they end. One arc between nodes 0 and 1 gives {0, 1, 2} and
// two entries. Arcs must not be moved afterwards, as the entries point at them.
void CGraph::AttachAll() {
    // An arc makes up to two entries, so half the 32-bit range is the most arcs whose offsets
    // still fit.
    if (Nodes.size() >= UINT32_MAX || Arcs.size() >= UINT32_MAX / 2)
        throw Result(Result::Corrupt);
    for (size_t i = 0; i < Nodes.size(); ++i)
        Nodes[i].Index = uint32_t(i);
    std::vector<uint32_t> counts(Nodes.size() + 1, 0);
    for (const CArc& arc : Arcs) {
        ++counts[arc.Start->Index + 1];
        // A loop is entered once, not twice, under its single node; the filling below follows the
        // same rule.
        if (arc.End != arc.Start)
            ++counts[arc.End->Index + 1];
    }
    for (size_t i = 1; i < counts.size(); ++i)
        counts[i] += counts[i - 1];
    // The offsets are saved before the filling, which uses counts as write positions and moves
    // them on.
    m_firstArc = counts;
    m_adjacent.assign(counts.back(), TAdjacent());
    for (const CArc& arc : Arcs) {
        m_adjacent[counts[arc.Start->Index]++] = EntryOf(arc, true);
        if (arc.End != arc.Start)
            m_adjacent[counts[arc.End->Index]++] = EntryOf(arc, false);
    }
}

// Rebuilds the entries in place after arcs have changed. The offsets stay right only while no arc
// has changed its nodes or its place in Arcs.
void CGraph::RefreshEntries() noexcept {
    for (TAdjacent& entry : m_adjacent)
        entry = EntryOf(*entry.Arc, entry.Forward);
}

void CGraph::CheckArcs() const {
    if (Arcs.empty())
        return;
    if (!RoadTypes)
        throw Result(Result::Corrupt);
    const std::vector<Router::TExtendedRoadType>& types = *RoadTypes;
    // ExtraValue is itself an index into the same type table. A restriction list number may equal
    // the number of lists, because numbering starts at 1.
    for (const CArc& arc : Arcs)
        if (arc.RoadType >= types.size() || types[arc.RoadType].ExtraValue >= types.size() ||
            arc.RestrictionList > RestrictionLists.size())
            throw Result(Result::Corrupt);
}

void CGraph::MarkTrafficSignals() {
    static const String KLayer("amenity/minor");
    // Traffic signals are a feature type of their own. (A test of the high
    // bits of "Type" would never match here, where Type is the sub-type.)
    static const String KCondition("@feature_type='trf'");
    std::vector<int64_t> keys;
    for (CMapDataBase* dataBase : DataBases) {
        std::vector<MapObjectPointer> signals;
        dataBase->FindInLayerWithFunction(KLayer, ClipRegion(dataBase->Extent()), signals, &KCondition);
        for (const auto& signal : signals) {
            if (signal->ContourCount() != 1 || signal->Contour(0).PointCount() != 1)
                continue;
            const OutlinePoint point = signal->Contour(0).At(0);
            // Packs x into the high half and adds y, so x = 1, y = -1 gives 4294967295. Nodes are
            // packed below by the same sum, so only a signal exactly at a node's position marks
            // it.
            keys.push_back(int64_t(uint64_t(uint32_t(point.x)) << 32) + int64_t(point.y));
        }
    }
    std::sort(keys.begin(), keys.end());
    for (CNode& node : Nodes) {
        const int64_t key = int64_t(uint64_t(uint32_t(node.Position.x)) << 32) + int64_t(node.Position.y);
        if (std::binary_search(keys.begin(), keys.end(), key))
            node.Flags |= CNode::KTrafficSignals;
    }
}

// Turns positive restrictions, which name the one turn allowed, into prohibitions of the others,
// then adds prohibitions for sharp turns between one-way motorway-class arcs. Needs the adjacency
// from AttachAll and a filled RoadTypes.
void CGraph::ProcessRestrictions() {
    // The low three bits of an entry are its role and the rest its number, so 0x8008 has number
    // 0x1001. New numbers start above the largest in use, to keep them from meeting a stored one.
    uint32_t largest = 0;
    for (const std::vector<uint32_t>& list : RestrictionLists)
        for (uint32_t entry : list)
            largest = std::max(largest, entry >> 3);
    NextRestrictionId = largest + 1;

    const auto editable = [this](const CArc* arc) -> CArc& { return Arcs[size_t(arc - Arcs.data())]; };
    for (const CNode& node : Nodes) {
        const TArcSpan arcs = ArcsOf(node);
        for (size_t i = 0; i < arcs.Size(); ++i) {
            CArc& from = editable(arcs[i]);
            if (from.RestrictionList == 0)
                continue;
            for (size_t e = 0; e < RestrictionLists[from.RestrictionList - 1].size(); ++e) {
                const uint32_t entry = RestrictionLists[from.RestrictionList - 1][e];
                // Only the entry on the arc where the turn begins has Positive as its sole role;
                // its partner carries To as well.
                if ((entry & RestrictionRole::Mask) != RestrictionRole::Positive)
                    continue;
                const uint32_t toEntry = entry | RestrictionRole::To;
                const CArc* found = FindArcWithEntry(node, toEntry, &from);
                if (!found)
                    continue;
                CArc& to = editable(found);
                // With arcs F, T, A and B at the node and F to T the only turn allowed, F keeps
                // the entry without Positive, A and B gain it with To, and T loses its own. F to A
                // and F to B are then barred, and F to T is free.
                const uint32_t prohibition = entry & ~RestrictionRole::Positive;
                RestrictionLists[from.RestrictionList - 1][e] = prohibition;
                for (size_t j = 0; j < arcs.Size(); ++j)
                    if (arcs[j] != &from && arcs[j] != &to)
                        AddRestrictionEntry(editable(arcs[j]), prohibition | RestrictionRole::To);
                // Taken only after the additions above, which change RestrictionLists and may move
                // the lists. The erase relies on FindArcWithEntry having matched this very entry
                // on the arc.
                std::vector<uint32_t>& toList = RestrictionLists[to.RestrictionList - 1];
                toList.erase(std::find(toList.begin(), toList.end(), toEntry));
                if (toList.empty())
                    to.RestrictionList = 0;
                break;
            }
        }
        if (arcs.Size() < 3)
            continue;
        std::vector<CArc*> candidates;
        for (size_t i = 0; i < arcs.Size(); ++i)
            if (arcs[i]->RoadType < RoadTypes->size() && OneWayMotorwayClass((*RoadTypes)[arcs[i]->RoadType]))
                candidates.push_back(&editable(arcs[i]));
        for (CArc* arriving : candidates)
            for (CArc* leaving : candidates) {
                // Runs over ordered pairs, an arc with itself included. Arriving at 0 and leaving
                // at 2.5 radians is beyond a quarter turn and gets an entry; arriving at 3.0 and
                // leaving at -3.0 differs by only about 0.28 and does not. A NaN angle fails the
                // test below and gets an entry too.
                const double angle = AngleBetween(ArrivingBearing(*arriving, &node), LeavingBearing(*leaving, &node));
                if (std::fabs(angle) <= std::numbers::pi / 2)
                    continue;
                const uint32_t entry = NextRestrictionId++ << 3 | RestrictionRole::Via | RestrictionRole::To;
                AddRestrictionEntry(*arriving, entry);
                AddRestrictionEntry(*leaving, entry);
            }
    }
    // The lists and their numbers have changed, so the arcs are checked again before the adjacency
    // entries are made afresh from them.
    CheckArcs();
    RefreshEntries();
}

} // namespace ZandrivelCore::AStar
