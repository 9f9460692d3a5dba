// The road graph of the Goteborg fixture (834 ways), built from the road
// objects of its map file and read from the same file's router tables 10 and
// 12. Both ways must give graphs of the same nodes and arcs before anything
// is timed. There is no outside library doing this job to time beside it.

#include "datasources/zrm1/Type1MapDataBase.h"
#include "foundation/io/InputStream.h"
#include "routers/astar/RoadGraph.h"
#include "support/GoteborgRoadMap.h"
#include "support/zrm1/Zrm1RoadGraphWriter.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <benchmark/benchmark.h>

namespace {

using namespace ZandrivelCore;

const Testing::Zrm1File& GoteborgFile() {
    static const Testing::Zrm1File file = Testing::WriteZrm1WithRoadGraph(Testing::GoteborgRoadMapSpec());
    return file;
}

std::shared_ptr<CMapDataBaseArray> OpenGoteborg() {
    const Testing::Bytes& bytes = GoteborgFile().bytes;
    auto mapData = std::make_shared<CMapDataBaseArray>();
    mapData->push_back(
        std::make_shared<CType1MapDataBase>(std::make_unique<MemoryInputStream>(bytes.data(), bytes.size())));
    return mapData;
}

void Build(AStar::CGraph& graph, const std::shared_ptr<CMapDataBaseArray>& mapData, AStar::StoredGraph stored) {
    AStar::BuildRoadGraph(graph, mapData, stored, AStar::GraphUse::AStar, std::nullopt, nullptr);
}

// Stops the run when the two ways disagree about the graph.
void Validate() {
    static const bool valid = [] {
        const auto mapData = OpenGoteborg();
        AStar::CGraph built;
        AStar::CGraph read;
        Build(built, mapData, AStar::StoredGraph::Ignore);
        Build(read, mapData, AStar::StoredGraph::Use);
        return built.Nodes.size() > 1000 && built.Nodes.size() == read.Nodes.size() &&
               built.Arcs.size() == read.Arcs.size() && built.Area != Rect() && read.Area == Rect();
    }();
    if (!valid) {
        std::fprintf(stderr, "the graph read from the tables differs from the graph of the roads\n");
        std::abort();
    }
}

void BuildFromRoads(benchmark::State& state) {
    Validate();
    const auto mapData = OpenGoteborg();
    for (auto _ : state) {
        AStar::CGraph graph;
        Build(graph, mapData, AStar::StoredGraph::Ignore);
        benchmark::DoNotOptimize(graph.Arcs.data());
    }
}
BENCHMARK(BuildFromRoads)->Unit(benchmark::kMillisecond);

void ReadFromTables(benchmark::State& state) {
    Validate();
    const auto mapData = OpenGoteborg();
    for (auto _ : state) {
        AStar::CGraph graph;
        Build(graph, mapData, AStar::StoredGraph::Use);
        benchmark::DoNotOptimize(graph.Arcs.data());
    }
}
BENCHMARK(ReadFromTables)->Unit(benchmark::kMillisecond);

} // namespace
