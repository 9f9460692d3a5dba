// Reading the road graph of router tables 10 and 12: the bytes are a ZRM1 map
// file, read from memory. A file that opens gives its stored graph or a
// Result of its own; a graph that is read holds arcs between its own nodes,
// each listed by the nodes it joins, and geometries within their roads.

#include "datasources/zrm1/Type1MapDataBase.h"
#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "fuzz/FuzzSupport.h"
#include "geometry/shapes/Contour.h"
#include "routers/astar/RoadGraph.h"

#include <cstddef>
#include <cstdint>
#include <memory>

using namespace ZandrivelCore;

namespace {

constexpr size_t KMaxInput = 64 * 1024;
// Enough geometries to reach every road of a small map.
constexpr size_t KGeometries = 64;

void Check(uint32_t code) { Fuzz::RequireOwnResult(code, "damaged tables give a Result of their own"); }

bool Holds(const AStar::CGraph& graph, const AStar::CNode& node, const AStar::CArc* arc) {
    const AStar::TArcSpan arcs = graph.ArcsOf(node);
    for (size_t i = 0; i < arcs.Size(); ++i)
        if (arcs[i] == arc)
            return true;
    return false;
}

void CheckGraph(const AStar::CGraph& graph) {
    const AStar::CNode* first = graph.Nodes.data();
    const AStar::CNode* end = first + graph.Nodes.size();
    for (const AStar::CArc& arc : graph.Arcs) {
        Fuzz::Require(arc.Start >= first && arc.Start < end && arc.End >= first && arc.End < end,
                      "arcs join nodes of the graph");
        Fuzz::Require(Holds(graph, *arc.Start, &arc) && Holds(graph, *arc.End, &arc), "the nodes list their arcs");
        Fuzz::Require(arc.RoadType < graph.RoadTypes->size(), "road types are in range");
        Fuzz::Require(arc.RestrictionList <= graph.RestrictionLists.size(), "restriction lists are in range");
    }
    for (size_t i = 0; i < graph.Arcs.size() && i < KGeometries; ++i)
        Check(ResultOf([&] {
            const Contour geometry = graph.Arcs[i].Geometry();
            Fuzz::Require(geometry.PointCount() == graph.Arcs[i].PointCount, "a geometry has the arc's points");
        }));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > KMaxInput)
        return 0;
    auto mapData = std::make_shared<CMapDataBaseArray>();
    const uint32_t opened = ResultOf([&] {
        mapData->push_back(std::make_shared<CType1MapDataBase>(std::make_unique<MemoryInputStream>(data, size)));
    });
    Check(opened);
    if (opened != Result::Success)
        return 0;
    AStar::CGraph graph;
    const uint32_t read = ResultOf([&] {
        AStar::BuildRoadGraph(graph, mapData, AStar::StoredGraph::Use, AStar::GraphUse::AStar, std::nullopt, nullptr);
    });
    Check(read);
    if (read == Result::Success && graph.RoadTypes)
        CheckGraph(graph);
    return 0;
}
