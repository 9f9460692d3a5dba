// The A* router's shortest car routes on the Goteborg sample map against
// shortest paths the test finds in the source road network by itself: the
// GeoJSON read here, its car ways joined at shared coordinates, each segment
// measured on the WGS84 ellipsoid, and a plain Dijkstra search; and its
// fastest car routes between the same pairs against the turn-cost reference
// search over the map's own graph and junction costs.

#include "datasources/zrm1/Type1MapDataBase.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/io/InputStream.h"
#include "geometry/projection/Projection.h"
#include "geometry/projection/ProjectionBuilders.h"
#include "mapdata/routes/Route.h"
#include "mapdata/routes/RoutePoint.h"
#include "routers/astar/AStarRouter.h"
#include "routers/manager/RouteManager.h"
#include "routers/manager/RouterFactory.h"
#include "support/RoadGraphSearch.h"
#include "support/RoutingMapSupport.h"
#include "support/TurnCostDijkstra.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <geodesic.h>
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

// The classes of the ways whose junctions are the ends of the pairs compared
// length for length. The car profile uses tracks and service roads only to
// leave or reach a point on them, and pays for them by time even in its
// shortest mode, so that it leaves them by the nearest way out; they have
// pairs of their own.
constexpr std::string_view KEndClasses[] = {
    "motorway",       "motorway_link", "trunk",         "trunk_link",   "primary",     "primary_link",  "secondary",
    "secondary_link", "tertiary",      "tertiary_link", "unclassified", "residential", "living_street", "road"};

// The 300 pairs measured all came within half a metre an arc (each at least
// 8.2 m inside it, the widest 11.9 m apart); one metre more covers the
// rounding to map units.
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

constexpr double KUnreached = Testing::TPlainDijkstra<double>::KUnreached;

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
    // The car ways of an end class at each node, and those of any class.
    std::vector<uint32_t> carWays;
    std::vector<uint32_t> anyCarWays;
    // Nodes of a track or service road open to cars, touching no way closed
    // to them.
    std::vector<bool> minor;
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
    std::vector<bool> denied;
    std::vector<bool> minor;
    auto node = [&](const rapidjson::Value& position) {
        const std::pair<double, double> key{position[0].GetDouble(), position[1].GetDouble()};
        const auto [it, added] = index.emplace(key, uint32_t(network.lonLat.size()));
        if (added) {
            network.lonLat.push_back(key);
            network.arcs.emplace_back();
            uses.push_back(0);
            denied.push_back(false);
            minor.push_back(false);
            network.carWays.push_back(0);
            network.anyCarWays.push_back(0);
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
        const bool closed = CarDenied(properties);
        const bool end = OneOf(highway, KEndClasses);
        for (uint32_t n : nodes) {
            if (closed) {
                denied[n] = true;
                continue;
            }
            ++network.anyCarWays[n];
            if (end)
                ++network.carWays[n];
            else
                minor[n] = true;
        }
        if (closed)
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
    network.minor.resize(uses.size());
    for (size_t i = 0; i < uses.size(); ++i) {
        network.splits[i] = uses[i] >= 2;
        network.open[i] = network.carWays[i] > 0 && !denied[i] && !minor[i];
        network.minor[i] = minor[i] && !denied[i];
    }
    return network;
}

// The car graph's links for the search of its largest strongly connected part.
Testing::TLinks Links(const TNetwork& network) {
    Testing::TLinks links(network.arcs.size());
    for (size_t a = 0; a < network.arcs.size(); ++a)
        for (const TArc& arc : network.arcs[a])
            links[a].push_back(arc.to);
    return links;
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
    Testing::TPlainDijkstra<double> search;
    const double length = search.Search(network.arcs.size(), start, end, [&](uint32_t at, uint32_t, auto&& relax) {
        for (const TArc& arc : network.arcs[at])
            relax(arc.to, 0, arc.length);
    });
    return {length, search.PathNodes()};
}

// How A*'s lengths are held against the reference's.
enum class Comparison {
    // Within half a metre an arc and the margin, either way.
    Equal,
    // No shorter than that allows; longer where the route leaves or reaches
    // its end over a track or a service road.
    NoShorter,
};

struct TPair {
    // The pair's place in the seeded sequence.
    int index;
    uint32_t start;
    uint32_t end;
};

struct TTally {
    int routed = 0;
    int routedFastest = 0;
    int sharpTurns = 0;
    int longer = 0;
    double widest = -INFINITY;
    double widestDifference = 0;
};

class GoteborgAStarData : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_network = new TNetwork(ReadNetwork());
        s_part = new std::vector<bool>(Testing::LargestStronglyConnectedPart(Links(*s_network)));
    }
    static void TearDownTestSuite() {
        delete s_part;
        delete s_network;
    }

    void SetUp() override {
        ASSERT_GT(s_network->arcs.size(), 10000u) << "the road network did not read";
        auto mapData = std::make_shared<CMapDataBaseArray>();
        mapData->push_back(std::make_shared<CType1MapDataBase>(
            InputStream::Open(InputStreamKind::MemoryMapped, nullptr, String(ZC_SAMPLE_MAP), nullptr)));
        m_manager =
            std::make_unique<CRouteManager>(Testing::MapOverDataBases(mapData), RouterType::Default, MakeRouter);
    }

    // The junctions of the largest strongly connected part that the test
    // takes for pair ends.
    static std::vector<uint32_t> Ends(const std::vector<bool>& kind) {
        std::vector<uint32_t> ends;
        for (uint32_t i = 0; i < s_network->arcs.size(); ++i)
            if ((*s_part)[i] && kind[i] && s_network->anyCarWays[i] >= 2)
                ends.push_back(i);
        return ends;
    }

    uint32_t NodeAt(double longitude, double latitude) const {
        const auto found = std::find(s_network->lonLat.begin(), s_network->lonLat.end(),
                                     std::pair<double, double>{longitude, latitude});
        return uint32_t(found - s_network->lonLat.begin());
    }

    // Routes the pair in the shortest car profile and holds its length
    // against the reference; then routes it in the fastest profile.
    void RoutePair(uint32_t start, uint32_t end, Comparison comparison, TTally& tally) {
        const TNetwork& network = *s_network;
        const auto [expected, path] = Dijkstra(network, start, end);
        ASSERT_LT(expected, KUnreached);
        size_t arcs = 0;
        for (size_t n = 1; n < path.size(); ++n)
            arcs += network.splits[path[n]] ? 1u : 0u;
        RouteJob job;
        job.Profile.Shortest = true;
        job.Points = {PointOf(start), PointOf(end)};
        const std::optional<uint32_t> sharp = SharpTurn(network, path);
        std::unique_ptr<Route> route;
        try {
            route = m_manager->CreateRoute(job, nullptr);
        } catch (const Result& result) {
            ADD_FAILURE() << "code " << result.Code() << ", reference " << expected << " m"
                          << (sharp ? ", reference turns sharply" : "");
            return;
        }
        ASSERT_TRUE(route);
        ++tally.routed;
        // The fastest car profile routes the same pair, on a route no
        // shorter than the shortest one (within its whole-metre arcs).
        job.Profile.Shortest = false;
        try {
            const std::unique_ptr<Route> fastest = m_manager->CreateRoute(job, nullptr);
            ASSERT_TRUE(fastest);
            ++tally.routedFastest;
            EXPECT_GT(fastest->Time, 0);
            EXPECT_GE(fastest->Distance, 0.99 * expected);
        } catch (const Result& result) {
            ADD_FAILURE() << "fastest: code " << result.Code() << ", reference " << expected << " m";
        }
        const double beyond = std::abs(route->Distance - expected) - 0.5 * double(arcs);
        if (sharp) {
            ++tally.sharpTurns;
            return;
        }
        if (comparison == Comparison::NoShorter && route->Distance > expected) {
            tally.longer += beyond > KMargin ? 1 : 0;
            return;
        }
        tally.widest = std::max(tally.widest, beyond);
        tally.widestDifference = std::max(tally.widestDifference, std::abs(route->Distance - expected));
        EXPECT_LE(beyond, KMargin) << "A* " << route->Distance << " m, reference " << expected << " m, " << arcs
                                   << " arcs";
    }

    // Seeded random pairs of distinct ends, the same for every test.
    static std::vector<TPair> RandomPairs(const std::vector<uint32_t>& ends, int pairs) {
        std::mt19937 random(32);
        std::uniform_int_distribution<size_t> pick(0, ends.size() - 1);
        std::vector<TPair> chosen;
        for (int i = 0; i < pairs; ++i) {
            const uint32_t start = ends[pick(random)];
            const uint32_t end = ends[pick(random)];
            if (start != end)
                chosen.push_back({i, start, end});
        }
        return chosen;
    }

    static std::string Described(const TPair& pair) {
        const auto [lon1, lat1] = s_network->lonLat[pair.start];
        const auto [lon2, lat2] = s_network->lonLat[pair.end];
        std::ostringstream text;
        text << std::setprecision(10) << "pair " << pair.index << " from " << lon1 << " " << lat1 << " to " << lon2
             << " " << lat2;
        return text.str();
    }

    RoutePoint PointOf(uint32_t node) const {
        const auto [lon, lat] = s_network->lonLat[node];
        const Point2<double> units = m_utm->DegreesToMapUnits({lon, lat});
        RoutePoint point;
        point.Position = {int32_t(std::lround(units.x)), int32_t(std::lround(units.y))};
        return point;
    }

    void RouteRandomPairs(const std::vector<uint32_t>& ends, int pairs, Comparison comparison, TTally& tally) {
        for (const TPair& pair : RandomPairs(ends, pairs)) {
            SCOPED_TRACE(Described(pair));
            RoutePair(pair.start, pair.end, comparison, tally);
        }
    }

    static TNetwork* s_network;
    static std::vector<bool>* s_part;
    const std::unique_ptr<Projection> m_utm = MakeUtmProjection({32, true, 0});
    std::unique_ptr<CRouteManager> m_manager;
};

TNetwork* GoteborgAStarData::s_network = nullptr;
std::vector<bool>* GoteborgAStarData::s_part = nullptr;

TEST_F(GoteborgAStarData, ShortestCarRoutesMatchTheSourceNetworksShortestPaths) {
    const std::vector<uint32_t> ends = Ends(s_network->open);
    ASSERT_GT(ends.size(), 1000u);
    constexpr int KPairs = 300;
    TTally tally;
    RouteRandomPairs(ends, KPairs, Comparison::Equal, tally);
    std::printf("Goteborg data: %d pairs routed (%d in the fastest profile), %d turning sharply, widest %.3f m "
                "apart, %.3f m beyond half a metre an arc\n",
                tally.routed, tally.routedFastest, tally.sharpTurns, tally.widestDifference, tally.widest);
    RecordProperty("pairs", tally.routed);
    EXPECT_GE(tally.routed, KPairs * 9 / 10);
    EXPECT_EQ(tally.routedFastest, tally.routed);
}

TEST_F(GoteborgAStarData, PairsEndingOnTracksAndServiceRoadsAreRouted) {
    const std::vector<uint32_t> ends = Ends(s_network->minor);
    ASSERT_GT(ends.size(), 1000u);
    constexpr int KPairs = 100;
    TTally tally;
    RouteRandomPairs(ends, KPairs, Comparison::NoShorter, tally);
    std::printf("Goteborg data, ends on tracks and service roads: %d pairs routed (%d in the fastest profile), %d "
                "longer than the reference by design, widest %.3f m beyond half a metre an arc otherwise\n",
                tally.routed, tally.routedFastest, tally.longer, tally.widest);
    EXPECT_GE(tally.routed, KPairs * 9 / 10);
    EXPECT_EQ(tally.routedFastest, tally.routed);
}

// The end is a junction of two tracks and a path in the woods south of the
// city; the route comes down tracks from a residential street. The path,
// closed to cars, once kept the tracks around the end from being released,
// and the route failed as not connected.
TEST_F(GoteborgAStarData, TrackJunctionWithAPathIsReached) {
    const uint32_t start = NodeAt(12.0424663, 57.7272439);
    const uint32_t end = NodeAt(11.9577205, 57.6750271);
    ASSERT_LT(start, s_network->lonLat.size());
    ASSERT_LT(end, s_network->lonLat.size());
    TTally tally;
    RoutePair(start, end, Comparison::NoShorter, tally);
    EXPECT_EQ(tally.routed, 1);
    EXPECT_EQ(tally.routedFastest, 1);
}

// The A* search settles a node once, from the way in that reached it
// cheapest, and turns on from there; the reference search settles every way
// into a node on its own. Where a dearer way in allows a cheaper turn on, or
// a detour through a node already passed avoids a costly turn, the reference
// finds the cheaper path and A* cannot: that is the bound of a node-based
// search. The first node where the reference's path leaves A*'s search tree
// then shows it: A* reached it no dearer than the reference's path does, or
// the reference's path passes it a second time. Any other difference is a
// fault.
TEST_F(GoteborgAStarData, FastestCarRoutesMatchTheTurnCostReference) {
    auto mapData = std::make_shared<CMapDataBaseArray>();
    mapData->push_back(std::make_shared<CType1MapDataBase>(
        InputStream::Open(InputStreamKind::MemoryMapped, nullptr, String(ZC_SAMPLE_MAP), nullptr)));
    AStar::CRouter router(Testing::MapOverDataBases(mapData), mapData, AStar::StoredGraph::Use, std::nullopt);
    ASSERT_FALSE(router.Profile().Shortest);
    Testing::TTurnCostDijkstra reference(router.Graph(), router.Compiled());
    constexpr int KPairs = 300;
    int routed = 0;
    int byDesign = 0;
    uint32_t widest = 0;
    for (const TPair& pair : RandomPairs(Ends(s_network->open), KPairs)) {
        SCOPED_TRACE(Described(pair));
        uint64_t cost = 0;
        try {
            router.CreateRoute(PointOf(pair.start), PointOf(pair.end), Router::LegAttachment::Nodes, &cost, nullptr);
        } catch (const Result& result) {
            ADD_FAILURE() << "code " << result.Code();
            continue;
        }
        ++routed;
        const std::vector<const AStar::CNode*>& path = router.Path();
        const AStar::CNode* start = path.front();
        const std::vector<const AStar::CArc*>& arcs = router.PathArcs();
        // A* prices its own path as the reference does.
        EXPECT_EQ(reference.PathCost(start, arcs), cost);
        const uint32_t expected = reference.Cost(start, path.back());
        ASSERT_LE(expected, cost);
        if (expected == cost)
            continue;
        ++byDesign;
        widest = std::max(widest, uint32_t(cost) - expected);
        // The nodes A* reached in this search carry its generation.
        const AStar::CSearchQuery& query = router.Query();
        const auto reached = [&](const AStar::CNode* node) {
            return query.State(*node).Generation == query.Generation();
        };
        std::vector<const AStar::CNode*> passed{start};
        const AStar::CNode* at = start;
        const AStar::CArc* in = nullptr;
        uint64_t prefix = 0;
        bool explained = false;
        for (const AStar::CArc* arc : reference.PathArcs()) {
            prefix += reference.StepCost(*at, in, *arc);
            at = Testing::FarNode(*arc, at);
            in = arc;
            if (std::find(passed.begin(), passed.end(), at) != passed.end()) {
                explained = true;
                break;
            }
            passed.push_back(at);
            if (reached(at) && query.State(*at).ParentArc == arc)
                continue;
            explained = reached(at) && query.State(*at).ParentArc && query.State(*at).G <= prefix;
            break;
        }
        EXPECT_TRUE(explained) << "A* " << cost << ", reference " << expected;
    }
    std::printf("Goteborg data, fastest: %d pairs routed, %d dearer than the turn-cost reference by design, widest by "
                "%u cost units\n",
                routed, byDesign, widest);
    EXPECT_GE(routed, KPairs * 9 / 10);
}

} // namespace
} // namespace ZandrivelCore
