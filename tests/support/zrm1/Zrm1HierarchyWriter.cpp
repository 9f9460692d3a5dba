/*
 * Encodes contracted road graphs as a map table and writes maps that carry one.
 * WriteZrm1WithHierarchy writes the map with an empty table, opens it to get the road graph,
 * contracts that graph once per profile, and writes the map again with the encoded table. The
 * encoder first computes the offset of each node and arc record, because records refer to each
 * other in both directions, and then appends the bytes. Both passes must agree on the size of
 * every field, or the references point into the wrong place.
 */
#include "support/zrm1/Zrm1HierarchyWriter.h"

#include "foundation/io/OutputStream.h"
#include "mapdata/db/MapDataBaseArray.h"
#include "mapdata/routes/RouteProfile.h"
#include "mapdata/routes/RouteProfileXml.h"
#include "routers/astar/RoadGraph.h"
#include "routing/profiles/CompiledRouteProfile.h"
#include "routing/profiles/DynamicRoutingInfo.h"
#include "routing/profiles/ExtendedRoadType.h"
#include "support/zrm1/Zrm1TestSupport.h"

#include <map>

namespace ZandrivelCore::Testing {

namespace {

// Folds the sign into the lowest bit, so that small negative values stay small: 0, -1, 1, -2
// become 0, 1, 2, 3. The cast to 32 bits before widening keeps the sign from spreading into the
// upper half.
uint64_t ChZigZag(int32_t value) { return uint64_t(uint32_t((value << 1) ^ (value >> 31))); }

// The positions of one profile's parts, counted from the profile's own start and not from the
// table's. An arc's list index is 0 when it has no restriction codes, otherwise the one-based
// number of its list.
struct TChLayout {
    size_t header = 0;
    Bytes lists;
    std::vector<size_t> listIndex;
    std::vector<uint64_t> nodeOffsets;
    std::vector<uint64_t> arcOffsets;
    size_t treeOffset = 0;
};

} // namespace

Zrm1ChTable EncodeZrm1HierarchyTable(const Zrm1ChTableSpec& spec) {
    const bool tiled = spec.table == KZrm1TiledHierarchyTable;
    const bool runs = spec.table == KZrm1HierarchyTable;
    const size_t width = spec.width;
    // References in a tiled table are two bytes wider, with the map number above the offset. With
    // width 4, map number 3 and offset 0x100, the bytes are 00 03 00 00 01 00.
    const size_t refWidth = tiled ? width + 2 : width;
    const uint64_t high = tiled ? uint64_t(spec.mapNumber) << (8 * width) : 0;
    Zrm1ChTable out;
    if (tiled) {
        AppendBigEndian(out.bytes, 12, 4);
        AppendBigEndian(out.bytes, spec.group, 4);
        AppendBigEndian(out.bytes, spec.mapNumber, 2);
        AppendBigEndian(out.bytes, 0x0101, 2);
    }
    for (size_t p = 0; p < spec.profiles.size(); ++p) {
        const Zrm1ChProfileSpec& profile = spec.profiles[p];
        const Zrm1ChHierarchy& h = profile.hierarchy;
        const bool linked = profile.version >= 2;
        Bytes start;
        AppendVarint(start, profile.version);
        AppendShortString(start, profile.profileXml);
        TChLayout layout;
        // The header counts its own four-byte length, the tree offset, the version and profile
        // text, and from version 2 on the link to the next profile. It must match what is appended
        // below.
        layout.header = 4 + width + start.size() + (linked ? width : 0);

        // Restriction lists, one per distinct list of codes.
        std::map<std::vector<int32_t>, size_t> lists;
        // Keeps the lists in order of first use, which is the order their numbers follow; the map
        // itself sorts by codes. The pointers stay valid because a std::map does not move its keys
        // when it grows.
        std::vector<const std::vector<int32_t>*> order;
        for (const Zrm1ChArc& arc : h.arcs) {
            size_t index = 0;
            if (!arc.restrictions.empty()) {
                // The size is taken before the insertion, so the first list gets number 1, leaving
                // 0 for arcs without codes. A repeated list keeps the number it already has.
                auto [found, added] = lists.emplace(arc.restrictions, lists.size() + 1);
                if (added)
                    order.push_back(&found->first);
                index = found->second;
            }
            layout.listIndex.push_back(index);
        }
        AppendVarint(layout.lists, order.size());
        for (const auto* list : order) {
            AppendVarint(layout.lists, list->size());
            for (int32_t code : *list)
                AppendVarint(layout.lists, uint32_t(code));
        }
        // Nodes follow the restriction lists and arcs follow the nodes. Any change to a record
        // written below needs the same change in these sums.
        uint64_t at = layout.header + layout.lists.size();
        for (size_t i = 0; i < h.nodes.size(); ++i) {
            layout.nodeOffsets.push_back(at);
            at += VarintSize(ChZigZag(h.nodes[i].x)) + VarintSize(ChZigZag(h.nodes[i].y)) +
                  VarintSize(h.nodeArcs[i].size()) + h.nodeArcs[i].size() * refWidth;
        }
        for (size_t i = 0; i < h.arcs.size(); ++i) {
            const Zrm1ChArc& arc = h.arcs[i];
            layout.arcOffsets.push_back(at);
            at += 2 * refWidth + VarintSize(arc.length) + VarintSize(layout.listIndex[i]) + VarintSize(arc.featureInfo);
            if (arc.shortcut) {
                // The single byte in the runs form is the varint zero that a shortcut writes in
                // place of an object id.
                at += (runs ? 1 : width) + 2 * refWidth + VarintSize(arc.cost);
            } else {
                // Arc i is road i here because the hierarchy lists the plain arcs first, in road
                // order.
                const Zrm1ChRoad& road = profile.graph.roads[i];
                at += runs ? VarintSize(road.objectId) + VarintSize(road.firstPoint) + VarintSize(road.pointCount) + 1
                           : width + 1;
            }
        }
        // The tree can be placed before it is built, since arcs refer to its objects with a fixed
        // width and their sizes do not depend on where the objects land.
        layout.treeOffset = at;
        const auto nodeId = [&](size_t i) { return high | layout.nodeOffsets[i]; };
        const auto arcId = [&](size_t i) { return high | layout.arcOffsets[i]; };

        // The road layer: one object per plain arc, named by its offset.
        std::vector<Zrm1TreeObject> objects;
        std::vector<size_t> objectArc;
        for (size_t i = 0; i < h.arcs.size(); ++i) {
            if (h.arcs[i].shortcut)
                continue;
            Zrm1ObjectSpec object = Zrm1ObjectSpec::Shape(1, profile.graph.roads[i].points);
            // Either way the object carries the arc's offset within the profile, without the map
            // number that a tiled reference has.
            if (profile.naming == Zrm1ChArcNaming::FeatureInfo) {
                object.featureInfo = uint32_t(layout.arcOffsets[i]);
            } else {
                object.featureInfo = 0;
                // The explicit length keeps the leading zero byte, which would otherwise end the
                // literal at once. An arc at offset 1234 gives a zero byte and then _p=1234.
                object.attributes = std::string("\0_p=", 4) + std::to_string(layout.arcOffsets[i]);
            }
            objects.push_back({Zrm1ReadBox(object), EncodeZrm1Object(object)});
            objectArc.push_back(i);
        }
        const Zrm1EncodedTree tree =
            EncodeZrm1Tree(BuildZrm1Tree(objects, spec.extent, {true, 12, 1}), layout.treeOffset, width);
        // The tree may store objects in another order than they were given; a record's tag is the
        // object's index in the input, and objectArc leads from there to the arc. Shortcuts have
        // no object and keep 0.
        std::vector<uint64_t> objectOffset(h.arcs.size(), 0);
        for (size_t j = 0; j < tree.records.size(); ++j)
            objectOffset[objectArc[tree.tags[j]]] = layout.treeOffset + tree.records[j];

        // Offsets inside the profile count from this point, so a reader of the table must add the
        // base to reach a record.
        const size_t base = out.bytes.size();
        Bytes& bytes = out.bytes;
        AppendBigEndian(bytes, layout.header, 4);
        AppendBigEndian(bytes, layout.treeOffset, width);
        bytes.insert(bytes.end(), start.begin(), start.end());
        if (linked) {
            // The link is the profile's whole length, which is where the next one starts relative
            // to this one. Zero ends the chain.
            const bool last = p + 1 == spec.profiles.size();
            AppendBigEndian(bytes, last ? 0 : layout.treeOffset + tree.bytes.size(), width);
        }
        bytes.insert(bytes.end(), layout.lists.begin(), layout.lists.end());
        for (size_t i = 0; i < h.nodes.size(); ++i) {
            AppendVarint(bytes, ChZigZag(h.nodes[i].x));
            AppendVarint(bytes, ChZigZag(h.nodes[i].y));
            AppendVarint(bytes, h.nodeArcs[i].size());
            for (size_t arc : h.nodeArcs[i])
                AppendBigEndian(bytes, arcId(arc), refWidth);
        }
        for (size_t i = 0; i < h.arcs.size(); ++i) {
            const Zrm1ChArc& arc = h.arcs[i];
            AppendBigEndian(bytes, nodeId(arc.nodeA), refWidth);
            AppendBigEndian(bytes, nodeId(arc.nodeB), refWidth);
            AppendVarint(bytes, arc.length);
            AppendVarint(bytes, layout.listIndex[i]);
            AppendVarint(bytes, arc.featureInfo);
            if (arc.shortcut) {
                // A shortcut has no road object, so a zero stands where a plain arc names its own.
                // Its two arcs follow in travel order, then its cost.
                if (runs)
                    AppendVarint(bytes, 0);
                else
                    AppendBigEndian(bytes, 0, width);
                AppendBigEndian(bytes, arcId(arc.first), refWidth);
                AppendBigEndian(bytes, arcId(arc.second), refWidth);
                AppendVarint(bytes, arc.cost);
            } else if (runs) {
                const Zrm1ChRoad& road = profile.graph.roads[i];
                AppendVarint(bytes, road.objectId);
                AppendVarint(bytes, road.firstPoint);
                AppendVarint(bytes, road.pointCount);
                bytes.push_back(0);
            } else {
                AppendBigEndian(bytes, objectOffset[i], width);
                bytes.push_back(0);
            }
        }
        bytes.insert(bytes.end(), tree.bytes.begin(), tree.bytes.end());
        out.bases.push_back(base);
        // Returned in the form the records use, map number included, so that callers can compare
        // them with references read from the table.
        std::vector<uint64_t> nodes, arcs;
        for (size_t i = 0; i < h.nodes.size(); ++i)
            nodes.push_back(nodeId(i));
        for (size_t i = 0; i < h.arcs.size(); ++i)
            arcs.push_back(arcId(i));
        out.nodeIds.push_back(std::move(nodes));
        out.arcIds.push_back(std::move(arcs));
    }
    return out;
}

Zrm1ChCost Zrm1ChProfileCost(const RouteProfile& profile) {
    // Compiled once and shared by all copies of the returned function, which may outlive the
    // profile passed in.
    auto compiled = std::make_shared<CompiledRouteProfile>(CompileRouteProfile(profile, nullptr, nullptr));
    return [compiled](uint32_t featureInfo, uint32_t length) {
        FeatureInfo word = FeatureInfo::FromWord(featureInfo);
        // A road that is one-way against its stored direction is flipped first, so that the
        // forward cost asked for below is that of the direction it permits.
        if (word.HasRouteFlags(FeatureInfo::KOneWay | FeatureInfo::KOneWayBackward))
            word = word.Reversed(Reversal::Flip);
        Router::TExtendedRoadType type;
        type.FeatureInfo = word.Word();
        return compiled->ArcCost(nullptr, type, length, RestrictedRoads::Reject, Router::TravelDirection::Forward);
    };
}

// The text can be given to WriteZrm1WithHierarchy, which parses it back into a profile.
std::string Zrm1ChProfileXml(const RouteProfile& profile) {
    MemoryOutputStream stream;
    WriteRouteProfileXml(profile, stream);
    return std::string(stream.Bytes().begin(), stream.Bytes().end());
}

// Takes the graph from the A* router's own builder over the map's whole extent, so that nodes,
// lengths and feature info are those this router works with. Nodes are copied in order, because
// the arcs name them by index.
Zrm1ChGraph Zrm1ChGraphOfMap(const std::shared_ptr<CMapDataBase>& dataBase) {
    auto mapData = std::make_shared<CMapDataBaseArray>();
    mapData->push_back(dataBase);
    AStar::CGraph built;
    built.MapData = mapData;
    built.DataBases = {dataBase.get()};
    built.BuildFromRoads(dataBase->Extent(), nullptr);
    Zrm1ChGraph graph;
    for (const AStar::CNode& node : built.Nodes)
        graph.nodes.push_back({node.Position.x, node.Position.y});
    for (const AStar::CArc& arc : built.Arcs) {
        Zrm1ChRoad road;
        road.nodeA = arc.Start->Index;
        road.nodeB = arc.End->Index;
        road.length = arc.Length;
        road.featureInfo = (*built.RoadTypes)[arc.RoadType].FeatureInfo;
        // List numbers are one-based here too, and 0 means that the arc has no restrictions.
        if (arc.RestrictionList != 0)
            for (uint32_t entry : built.RestrictionLists[arc.RestrictionList - 1])
                road.restrictions.push_back(int32_t(entry));
        const Contour geometry = arc.Geometry();
        for (const OutlinePoint& point : geometry.Points())
            road.points.push_back({point.x, point.y});
        road.objectId = arc.ObjectId;
        road.firstPoint = arc.FirstPoint;
        road.pointCount = arc.PointCount;
        graph.roads.push_back(std::move(road));
    }
    return graph;
}

// Each profile text yields one hierarchy and one table entry, in the order given.
Zrm1ChMap WriteZrm1WithHierarchy(Zrm1Spec spec, const std::vector<std::string>& profileXml, const Zrm1ChOrder& order) {
    // The table comes last, so its contents move no record: the roads of a
    // first file without it have the final positions as ids.
    spec.extraTables.emplace_back(KZrm1HierarchyTable, Bytes());
    Zrm1ChMap map;
    map.file = WriteZrm1(spec);
    auto dataBase = std::shared_ptr<CMapDataBase>(OpenZrm1(map.file.bytes));
    map.graph = Zrm1ChGraphOfMap(dataBase);
    Zrm1ChTableSpec table;
    table.width = spec.positionWidth;
    table.extent = spec.extent;
    for (const std::string& xml : profileXml) {
        MemoryInputStream stream(xml.data(), xml.size());
        const RouteProfile profile = ReadRouteProfile(stream);
        Zrm1ChProfileSpec entry;
        entry.profileXml = xml;
        // A profile's graph holds only the roads it may use, so that its road
        // layer offers no end point a road it cannot leave by.
        const Zrm1ChCost cost = Zrm1ChProfileCost(profile);
        // All nodes are kept, even those left without a road, so node indexes mean the same in
        // every profile. Road indexes do not: dropping closed roads renumbers the rest, so a plain
        // arc's index applies to this entry's roads and not to the whole map's.
        entry.graph.nodes = map.graph.nodes;
        for (const Zrm1ChRoad& road : map.graph.roads)
            if (cost(road.featureInfo, road.length) != 0xFFFFFFFF)
                entry.graph.roads.push_back(road);
        entry.hierarchy = ContractZrm1Graph(entry.graph, cost, order);
        // Copied before the entry is moved into the table spec.
        map.hierarchies.push_back(entry.hierarchy);
        table.profiles.push_back(std::move(entry));
    }
    map.table = EncodeZrm1HierarchyTable(table);
    // Fills the empty table added at the start, which must still be the last one.
    spec.extraTables.back().second = map.table.bytes;
    map.file = WriteZrm1(spec);
    return map;
}

} // namespace ZandrivelCore::Testing
