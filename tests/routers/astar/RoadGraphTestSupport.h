#pragma once

#include "foundation/core/String.h"
#include "geometry/projection/Projection.h"
#include "geometry/projection/ProjectionBuilders.h"
#include "mapdata/db/MapDataBaseSpec.h"
#include "mapdata/db/MemoryMapDataBase.h"
#include "mapdata/objects/FeatureInfo.h"
#include "routers/astar/RoadGraph.h"
#include "support/OutlineTestSupport.h"
#include "support/zrm1/Zrm1TestSupport.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ZandrivelCore::Testing {

// The A* graph of a ZRM1 file's roads, built or read from its router tables.
inline std::unique_ptr<AStar::CGraph> GraphOfZrm1(const Bytes& file, AStar::StoredGraph stored) {
    auto mapData = std::make_shared<CMapDataBaseArray>();
    mapData->push_back(OpenZrm1(file));
    auto graph = std::make_unique<AStar::CGraph>();
    AStar::BuildRoadGraph(*graph, mapData, stored, AStar::GraphUse::AStar, std::nullopt, nullptr);
    return graph;
}

// A road network drawn in map units of an in-memory data base (spherical
// Mercator, so 32 map units are a projected metre).
class TRoadNetwork {
public:
    TRoadNetwork() {
        MapDataBaseSpec spec;
        spec.projection = MakeMercatorProjection(0);
        auto dataBase = std::make_shared<CMemoryMapDataBase>(spec);
        m_dataBase = dataBase.get();
        m_mapData->push_back(std::move(dataBase));
    }

    // A road of the feature-info word through the points, with attribute
    // parts after its label; gives its id.
    uint64_t Road(std::initializer_list<OutlinePoint> points, uint32_t word, const String& attributes = String()) {
        uint64_t id = 0;
        m_dataBase->InsertOrReplace(MapObjectType::Line, String("road"), MakeContour(points), attributes,
                                    FeatureInfo::FromWord(word), id, ExistingObject::Keep);
        return id;
    }
    // Traffic signals at the point.
    void Signal(const Point& point) {
        uint64_t id = 0;
        m_dataBase->InsertPoint(String("amenity/minor"), point, String(), FeatureInfo(FeatureType::FromLetters("trf")),
                                id, ExistingObject::Keep);
    }
    // The graph built from the roads, within the area when given.
    std::unique_ptr<AStar::CGraph> Build(const std::optional<Rect>& area = std::nullopt) const {
        auto graph = std::make_unique<AStar::CGraph>();
        AStar::BuildRoadGraph(*graph, m_mapData, AStar::StoredGraph::Ignore, AStar::GraphUse::AStar, area, nullptr);
        return graph;
    }

    CMemoryMapDataBase& DataBase() const noexcept { return *m_dataBase; }
    const std::shared_ptr<CMapDataBaseArray>& MapData() const noexcept { return m_mapData; }

private:
    std::shared_ptr<CMapDataBaseArray> m_mapData = std::make_shared<CMapDataBaseArray>();
    CMemoryMapDataBase* m_dataBase = nullptr;
};

// The word of a route type at ground level, with extra bits.
inline uint32_t RouteWord(uint16_t type, uint32_t bits = 0) { return FeatureInfo(type).Word() | bits; }

// The attribute part "_R" holding the restriction entries, two 16-bit units
// each whose low bits carry nothing (set here, so that no unit is 0).
inline String RestrictionAttribute(std::initializer_list<uint32_t> entries) {
    String text(std::string(1, '\0') + "_R=");
    for (uint32_t entry : entries) {
        text.AppendChar(char16_t((entry >> 15) << 1 | 1));
        text.AppendChar(char16_t((entry & 0x7FFF) << 1 | 1));
    }
    return text;
}

// The restriction list of the arc; empty for none.
inline std::vector<uint32_t> RestrictionsOf(const AStar::CGraph& graph, const AStar::CArc& arc) {
    return arc.RestrictionList ? graph.RestrictionLists.at(arc.RestrictionList - 1) : std::vector<uint32_t>();
}

// The node at the position, or null.
inline const AStar::CNode* NodeAt(const AStar::CGraph& graph, const Point& position) {
    for (const AStar::CNode& node : graph.Nodes)
        if (node.Position == position)
            return &node;
    return nullptr;
}

// The arcs of the road, in arc order.
inline std::vector<const AStar::CArc*> ArcsOf(const AStar::CGraph& graph, uint64_t road) {
    std::vector<const AStar::CArc*> arcs;
    for (const AStar::CArc& arc : graph.Arcs)
        if (arc.ObjectId == road)
            arcs.push_back(&arc);
    return arcs;
}

} // namespace ZandrivelCore::Testing
