// The A* router's shortest car routes on the Goteborg sample map against
// shortest paths the test finds in the source road network by itself: the
// GeoJSON read here, its car ways joined at shared coordinates, each segment
// measured on the WGS84 ellipsoid, and a plain Dijkstra search.

#include "datasources/zrm1/Type1MapDataBase.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/io/InputStream.h"
#include "geometry/projection/Projection.h"
#include "geometry/projection/ProjectionBuilders.h"
#include "mapdata/routes/Route.h"
#include "mapdata/routes/RoutePoint.h"
#include "routers/manager/RouteManager.h"
#include "routers/manager/RouterFactory.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <geodesic.h>
#include <queue>
#include <rapidjson/document.h>
#include <zlib.h>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

// The highway classes a car may drive on; pedestrian streets, construction
// sites, paths, footways, cycleways, steps, platforms and bridleways are left
// out.
constexpr std::string_view KCarClasses[] = {"motorway", "motorway_link", "trunk",         "trunk_link",
                                            "primary",  "primary_link",  "secondary",     "secondary_link",
                                            "tertiary", "tertiary_link", "unclassified",  "residential",
                                            "track",    "service",       "living_street", "road"};

// The classes of the ways whose junctions are the pairs' ends: tracks and
// service roads are driven through but not aimed at.
constexpr std::string_view KEndClasses[] = {
    "motorway",       "motorway_link", "trunk",         "trunk_link",   "primary",     "primary_link",  "secondary",
    "secondary_link", "tertiary",      "tertiary_link", "unclassified", "residential", "living_street", "road"};

// The pairs measured all came within half a metre an arc (the widest 12 m
// inside it, 8.4 m apart); one metre more covers the rounding to map units.
constexpr double KMargin = 1.0;

// The other classes the map keeps as roads: their ends and crossings split
// the map's arcs too.
constexpr std::string_view KOtherRoadClasses[] = {"construction", "footway",  "path",     "cycleway",
                                                  "steps",        "platform", "bridleway"};

// The keys that say whether a car may use a way, the most particular first,
// and the values that keep the general public's cars out.
constexpr std::string_view KCarAccessKeys[] = {"motorcar", "motor_vehicle", "vehicle", "access"};
constexpr std::string_view KDenying[] = {"no",        "private",      "destination", "delivery",
                                         "customers", "agricultural", "forestry",    "psv",
                                         "bus",       "dismount",     "use_sidepath"};

// The unpacked network is under 16 MB; more would be a different file.
constexpr size_t KMaxUnpacked = 64u << 20;

constexpr double KUnreached = INFINITY;

template <size_t N>
bool OneOf(std::string_view value, const std::string_view (&list)[N]) {
    return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

std::string Gunzip(const std::string& packed) {
    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        return {};
    std::string text;
    char buffer[1 << 16];
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    stream.avail_in = uInt(packed.size());
    int status = Z_OK;
    while (status == Z_OK && text.size() <= KMaxUnpacked) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        text.append(buffer, sizeof buffer - stream.avail_out);
    }
    inflateEnd(&stream);
    return status == Z_STREAM_END ? text : std::string();
}

std::string_view Tag(const rapidjson::Value& properties, const char* key) {
    const auto found = properties.FindMember(key);
    if (found == properties.MemberEnd() || !found->value.IsString())
        return {};
    return {found->value.GetString(), found->value.GetStringLength()};
}

bool CarDenied(const rapidjson::Value& properties) {
    for (std::string_view key : KCarAccessKeys) {
        const std::string_view value = Tag(properties, std::string(key).c_str());
        if (!value.empty())
            return OneOf(value, KDenying);
    }
    return false;
}

// The classes whose one-way ways get no sharp turns between them at a
// junction: the map's graph forbids turning by more than a right angle there.
constexpr std::string_view KNoSharpTurnClasses[] = {"motorway", "motorway_link", "trunk_link", "primary_link"};

struct TArc {
    uint32_t to;
    double length;
    bool noSharpTurn;
};

// The car graph of the network: a node for each coordinate, an arc for each
// segment in each direction a car may drive it.
struct TNetwork {
    std::vector<std::pair<double, double>> lonLat;
    std::vector<std::vector<TArc>> arcs;
    // Nodes where the map's arcs end: way ends and coordinates of two ways.
    std::vector<bool> splits;
    // Nodes of an unrestricted car way of an end class, touching no
    // restricted way and no track or service road.
    std::vector<bool> open;
    std::vector<uint32_t> carWays;
    // The distinct neighbours of each node over every road.
    std::vector<std::vector<uint32_t>> neighbours;
};

TNetwork ReadNetwork() {
    std::ifstream file(ZC_SOURCE_DIR "/data/goteborg/large-network.json.gz", std::ios::binary);
    const std::string packed((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::string text = Gunzip(packed);
    rapidjson::Document document;
    document.Parse<rapidjson::kParseFullPrecisionFlag>(text.data(), text.size());
    TNetwork network;
    if (document.HasParseError() || !document.IsObject() || !document.HasMember("features"))
        return network;
    geod_geodesic wgs84;
    geod_init(&wgs84, 6378137.0, 1 / 298.257223563);
    std::map<std::pair<double, double>, uint32_t> index;
    std::vector<uint32_t> uses;
    std::vector<bool> restricted;
    auto node = [&](const rapidjson::Value& position) {
        const std::pair<double, double> key{position[0].GetDouble(), position[1].GetDouble()};
        const auto [it, added] = index.emplace(key, uint32_t(network.lonLat.size()));
        if (added) {
            network.lonLat.push_back(key);
            network.arcs.emplace_back();
            uses.push_back(0);
            restricted.push_back(false);
            network.carWays.push_back(0);
        }
        return it->second;
    };
    for (const rapidjson::Value& feature : document["features"].GetArray()) {
        const rapidjson::Value& geometry = feature["geometry"];
        const rapidjson::Value& properties = feature["properties"];
        if (std::string_view(geometry["type"].GetString()) != "LineString")
            continue;
        const std::string_view highway = Tag(properties, "highway");
        const bool car = OneOf(highway, KCarClasses);
        if (!car && !OneOf(highway, KOtherRoadClasses))
            continue;
        const auto& coordinates = geometry["coordinates"].GetArray();
        std::vector<uint32_t> nodes;
        for (const rapidjson::Value& position : coordinates)
            nodes.push_back(node(position));
        network.neighbours.resize(network.lonLat.size());
        for (size_t i = 0; i < nodes.size(); ++i) {
            uses[nodes[i]] += (i == 0 || i + 1 == nodes.size()) ? 2u : 1u;
            for (size_t j : {i - 1, i + 1}) {
                if (j >= nodes.size() || nodes[j] == nodes[i])
                    continue;
                std::vector<uint32_t>& list = network.neighbours[nodes[i]];
                if (std::find(list.begin(), list.end(), nodes[j]) == list.end())
                    list.push_back(nodes[j]);
            }
        }
        if (!car)
            continue;
        const bool denied = CarDenied(properties);
        const bool end = OneOf(highway, KEndClasses);
        for (uint32_t n : nodes) {
            if (denied || !end)
                restricted[n] = true;
            else
                ++network.carWays[n];
        }
        if (denied)
            continue;
        const std::string_view oneway = Tag(properties, "oneway");
        const bool roundabout = Tag(properties, "junction") == "roundabout";
        const bool forwardOnly = oneway == "yes" || oneway == "1" || oneway == "true" || (roundabout && oneway.empty());
        const bool backwardOnly = oneway == "-1";
        const bool noSharpTurn = (forwardOnly || backwardOnly) && OneOf(highway, KNoSharpTurnClasses);
        for (size_t i = 1; i < nodes.size(); ++i) {
            const auto [lon1, lat1] = network.lonLat[nodes[i - 1]];
            const auto [lon2, lat2] = network.lonLat[nodes[i]];
            double length = 0;
            geod_inverse(&wgs84, lat1, lon1, lat2, lon2, &length, nullptr, nullptr);
            if (!backwardOnly)
                network.arcs[nodes[i - 1]].push_back({nodes[i], length, noSharpTurn});
            if (!forwardOnly)
                network.arcs[nodes[i]].push_back({nodes[i - 1], length, noSharpTurn});
        }
    }
    network.splits.resize(uses.size());
    network.open.resize(uses.size());
    for (size_t i = 0; i < uses.size(); ++i) {
        network.splits[i] = uses[i] >= 2;
        network.open[i] = network.carWays[i] > 0 && !restricted[i];
    }
    return network;
}

// Kosaraju's two passes, without recursion; the nodes of the largest part.
std::vector<bool> LargestStronglyConnectedPart(const TNetwork& network) {
    const size_t count = network.arcs.size();
    std::vector<std::vector<uint32_t>> backward(count);
    for (size_t a = 0; a < count; ++a)
        for (const TArc& arc : network.arcs[a])
            backward[arc.to].push_back(uint32_t(a));
    std::vector<uint32_t> order;
    std::vector<bool> seen(count, false);
    for (size_t root = 0; root < count; ++root) {
        if (seen[root])
            continue;
        std::vector<std::pair<uint32_t, size_t>> stack{{uint32_t(root), 0}};
        seen[root] = true;
        while (!stack.empty()) {
            auto& [at, next] = stack.back();
            if (next < network.arcs[at].size()) {
                const uint32_t to = network.arcs[at][next++].to;
                if (!seen[to]) {
                    seen[to] = true;
                    stack.push_back({to, 0});
                }
            } else {
                order.push_back(at);
                stack.pop_back();
            }
        }
    }
    std::vector<int32_t> part(count, -1);
    std::vector<size_t> sizes;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        if (part[*it] >= 0)
            continue;
        const auto id = int32_t(sizes.size());
        sizes.push_back(0);
        std::vector<uint32_t> stack{*it};
        part[*it] = id;
        while (!stack.empty()) {
            const uint32_t at = stack.back();
            stack.pop_back();
            ++sizes.back();
            for (uint32_t from : backward[at])
                if (part[from] < 0) {
                    part[from] = id;
                    stack.push_back(from);
                }
        }
    }
    const auto largest = int32_t(std::max_element(sizes.begin(), sizes.end()) - sizes.begin());
    std::vector<bool> in(count);
    for (size_t i = 0; i < count; ++i)
        in[i] = part[i] == largest;
    return in;
}

const TArc* ArcBetween(const TNetwork& network, uint32_t from, uint32_t to) {
    const TArc* best = nullptr;
    for (const TArc& arc : network.arcs[from])
        if (arc.to == to && (!best || arc.length < best->length))
            best = &arc;
    return best;
}

// The first node where the path turns by more than a right angle from one
// one-way motorway-class way onto another at a junction, or none.
std::optional<uint32_t> SharpTurn(const TNetwork& network, const std::vector<uint32_t>& path) {
    geod_geodesic wgs84;
    geod_init(&wgs84, 6378137.0, 1 / 298.257223563);
    for (size_t i = 1; i + 1 < path.size(); ++i) {
        const uint32_t at = path[i];
        if (network.neighbours[at].size() < 3 || !ArcBetween(network, path[i - 1], at)->noSharpTurn ||
            !ArcBetween(network, at, path[i + 1])->noSharpTurn)
            continue;
        const auto [lon0, lat0] = network.lonLat[path[i - 1]];
        const auto [lon1, lat1] = network.lonLat[at];
        const auto [lon2, lat2] = network.lonLat[path[i + 1]];
        double arriving = 0;
        double leaving = 0;
        geod_inverse(&wgs84, lat0, lon0, lat1, lon1, nullptr, nullptr, &arriving);
        geod_inverse(&wgs84, lat1, lon1, lat2, lon2, nullptr, &leaving, nullptr);
        if (std::fabs(std::remainder(leaving - arriving, 360.0)) > 90)
            return at;
    }
    return std::nullopt;
}

// The length of the shortest path and its nodes, start first.
std::pair<double, std::vector<uint32_t>> Dijkstra(const TNetwork& network, uint32_t start, uint32_t end) {
    std::vector<double> length(network.arcs.size(), KUnreached);
    std::vector<uint32_t> parent(network.arcs.size(), UINT32_MAX);
    using TEntry = std::pair<double, uint32_t>;
    std::priority_queue<TEntry, std::vector<TEntry>, std::greater<>> queue;
    length[start] = 0;
    queue.push({0, start});
    while (!queue.empty()) {
        const auto [g, at] = queue.top();
        queue.pop();
        if (g != length[at])
            continue;
        if (at == end)
            break;
        for (const TArc& arc : network.arcs[at])
            if (g + arc.length < length[arc.to]) {
                length[arc.to] = g + arc.length;
                parent[arc.to] = at;
                queue.push({length[arc.to], arc.to});
            }
    }
    std::vector<uint32_t> path;
    for (uint32_t at = end; at != UINT32_MAX; at = parent[at])
        path.push_back(at);
    std::reverse(path.begin(), path.end());
    return {length[end], path};
}

TEST(GoteborgAStarData, ShortestCarRoutesMatchTheSourceNetworksShortestPaths) {
    const TNetwork network = ReadNetwork();
    ASSERT_GT(network.arcs.size(), 10000u) << "the road network did not read";
    const std::vector<bool> part = LargestStronglyConnectedPart(network);
    std::vector<uint32_t> junctions;
    for (uint32_t i = 0; i < network.arcs.size(); ++i)
        if (part[i] && network.open[i] && network.carWays[i] >= 2)
            junctions.push_back(i);
    ASSERT_GT(junctions.size(), 1000u);

    const std::unique_ptr<Projection> utm = MakeUtmProjection({32, true, 0});
    auto mapData = std::make_shared<CMapDataBaseArray>();
    mapData->push_back(std::make_shared<CType1MapDataBase>(
        InputStream::Open(InputStreamKind::MemoryMapped, nullptr, String(ZC_SAMPLE_MAP), nullptr)));
    CRouteManager manager(mapData, RouterType::Default, MakeRouter);

    std::mt19937 random(32);
    std::uniform_int_distribution<size_t> pick(0, junctions.size() - 1);
    constexpr int KPairs = 50;
    double widest = -INFINITY;
    int sharpTurns = 0;
    double widestDifference = 0;
    int routed = 0;
    for (int i = 0; i < KPairs; ++i) {
        const uint32_t start = junctions[pick(random)];
        const uint32_t end = junctions[pick(random)];
        if (start == end)
            continue;
        const auto [lon1, lat1] = network.lonLat[start];
        const auto [lon2, lat2] = network.lonLat[end];
        SCOPED_TRACE(testing::Message() << std::setprecision(10) << "pair " << i << " from " << lon1 << " " << lat1
                                        << " to " << lon2 << " " << lat2);
        const auto [expected, path] = Dijkstra(network, start, end);
        ASSERT_LT(expected, KUnreached);
        size_t arcs = 0;
        for (size_t n = 1; n < path.size(); ++n)
            arcs += network.splits[path[n]] ? 1u : 0u;
        RouteJob job;
        job.Profile.Shortest = true;
        for (const auto& [lon, lat] : {network.lonLat[start], network.lonLat[end]}) {
            const Point2<double> units = utm->DegreesToMapUnits({lon, lat});
            RoutePoint point;
            point.Position = {int32_t(std::lround(units.x)), int32_t(std::lround(units.y))};
            job.Points.push_back(point);
        }
        std::unique_ptr<Route> route;
        try {
            route = manager.CreateRoute(job, nullptr);
        } catch (const Result& result) {
            std::printf("pair %d: code %d, reference %.3f m%s\n", i, int(result.Code()), expected,
                        SharpTurn(network, path) ? ", reference turns sharply" : "");
            ADD_FAILURE() << "code " << result.Code() << ", reference " << expected << " m";
            continue;
        }
        ASSERT_TRUE(route);
        ++routed;
        const double beyond = std::abs(route->Distance - expected) - 0.5 * double(arcs);
        const std::optional<uint32_t> sharp = SharpTurn(network, path);
        std::printf("pair %d: %.3f m, reference %.3f m, %zu arcs, %.3f m beyond half a metre an arc%s\n", i,
                    route->Distance, expected, arcs, beyond, sharp ? ", reference turns sharply" : "");
        if (sharp) {
            ++sharpTurns;
            continue;
        }
        widest = std::max(widest, beyond);
        widestDifference = std::max(widestDifference, std::abs(route->Distance - expected));
        EXPECT_LE(beyond, KMargin) << "A* " << route->Distance << " m, reference " << expected << " m";
    }
    std::printf("Goteborg data: %d pairs routed, %d turning sharply, widest %.3f m apart, %.3f m beyond half a "
                "metre an arc\n",
                routed, sharpTurns, widestDifference, widest);
    EXPECT_GE(routed, KPairs * 9 / 10);
}

} // namespace
} // namespace ZandrivelCore
