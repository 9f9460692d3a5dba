// Makes the sample map of the program, a ZRM1 file of the Göteborg road
// network (data/goteborg/README.md), with the ways laid out as the map-file
// tests lay out their Göteborg fixture, so that a style sheet tuned on the
// fixture draws the whole city. The build runs it; the same source gives the
// same bytes every time. The map carries the road graph in its router tables
// 10 and 12, so that the program routes on it without building the graph.
//
// Usage: make_goteborg_map large-network.json.gz goteborg.zrm1 [goteborg-ch.zrm1
// [goteborg-turns.zrm1 [goteborg-compact.zrm1 [goteborg-tech.zrm1]]]]

#include "SourceFiles.h"
#include "foundation/core/Result.h"
#include "geometry/projection/Projection.h"
#include "geometry/projection/ProjectionBuilders.h"
#include "geometry/shapes/Point.h"
#include "geometry/shapes/Rect.h"
#include "mapdata/routes/RouteProfile.h"
#include "support/zrm1/Zrm1CompactWriter.h"
#include "support/zrm1/Zrm1HierarchyWriter.h"
#include "support/zrm1/Zrm1RoadGraphWriter.h"
#include "support/zrm1/Zrm1RoadMap.h"
#include "support/zrm1/Zrm1TechWriter.h"
#include "support/zrm1/Zrm1TurnExpandedWriter.h"
#include "support/zrm1/Zrm1Writer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

namespace ZandrivelCore {
namespace {

using SampleMap::Bytes;
using SampleMap::ReadFile;
using SampleMap::UnpackSource;
using SampleMap::WriteFile;
using Testing::Zrm1Point;
using Testing::Zrm1RoadWay;
using Testing::Zrm1Tags;

// The one source the map may be made of: anything else, even a newer extract
// of the same network, would change the map unnoticed.
constexpr size_t KSourceLength = 15944604;
constexpr std::string_view KSourceSha256 = "e43f69b9b18a6b37d6a73fcb95631389be2ebae44cb3b74efc3b493d6033c1e4";
// The packed file is about 1.5 MB; a larger one is not ours.
constexpr std::int64_t KMaxPackedLength = 16 << 20;

constexpr const char* KDataSetName = "Göteborg";
constexpr const char* KCopyright = "© OpenStreetMap contributors, ODbL";

// The tags the map keeps as attributes, in their order there: those of the
// fixture, then what routing reads (access, the destination as "_d"), then
// the layer that sets the level a way is drawn at.
constexpr std::string_view KKeptTags[] = {"highway",  "oneway", "maxspeed", "ref",         "bridge",  "tunnel",
                                          "surface",  "lanes",  "junction", "access",      "vehicle", "motor_vehicle",
                                          "motorcar", "foot",   "bicycle",  "destination", "layer"};

// Extents in degrees are stored in units of 2^-21 degree.
constexpr double KFixedDegreesPerDegree = 2097152.0;

// Runs of white space become one space, as the fixture's tool made its names.
std::string NormalisedName(std::string_view name) {
    std::string result;
    bool space = false;
    for (char c : name) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == '\0') {
            space = !result.empty();
            continue;
        }
        if (space)
            result += ' ';
        space = false;
        result += c;
    }
    return result;
}

const rapidjson::Value& Member(const rapidjson::Value& object, const char* name) {
    if (!object.IsObject() || !object.HasMember(name))
        throw std::runtime_error(std::string("a feature without \"") + name + "\"");
    return object[name];
}

Zrm1Tags KeptTags(const rapidjson::Value& properties) {
    Zrm1Tags tags;
    for (std::string_view key : KKeptTags) {
        const auto found = properties.FindMember(rapidjson::Value(key.data(), rapidjson::SizeType(key.size())));
        if (found == properties.MemberEnd() || !found->value.IsString())
            continue;
        const std::string value(found->value.GetString(), found->value.GetStringLength());
        // A zero byte would end the attribute early.
        if (!value.empty() && value.find('\0') == std::string::npos)
            tags.emplace_back(key, value);
    }
    return tags;
}

// The ways in map units, and the box of their degrees.
struct TRoadNetwork {
    std::vector<Zrm1RoadWay> ways;
    RectFP degrees = {INFINITY, INFINITY, -INFINITY, -INFINITY};
};

std::vector<Zrm1Point> MapUnitsOf(const rapidjson::Value& coordinates, const Projection& projection, RectFP& degrees) {
    if (!coordinates.IsArray() || coordinates.Size() < 2)
        throw std::runtime_error("a line with fewer than two points");
    std::vector<Zrm1Point> points;
    for (const rapidjson::Value& position : coordinates.GetArray()) {
        if (!position.IsArray() || position.Size() < 2 || !position[0].IsNumber() || !position[1].IsNumber())
            throw std::runtime_error("a point that is not a longitude and a latitude");
        const Point2<double> lonLat = {position[0].GetDouble(), position[1].GetDouble()};
        degrees = {std::min(degrees.minX, lonLat.x), std::min(degrees.minY, lonLat.y), std::max(degrees.maxX, lonLat.x),
                   std::max(degrees.maxY, lonLat.y)};
        const Point2<double> mapUnits = projection.DegreesToMapUnits(lonLat);
        points.push_back({RoundHalfAway(mapUnits.x), RoundHalfAway(mapUnits.y)});
    }
    return points;
}

// The line ways of a highway class that has a layer, in the order of the file.
TRoadNetwork RoadWays(const rapidjson::Document& network, const Projection& projection) {
    const rapidjson::Value& features = Member(network, "features");
    if (!features.IsArray())
        throw std::runtime_error("\"features\" is not a list");
    TRoadNetwork roads;
    for (const rapidjson::Value& feature : features.GetArray()) {
        const rapidjson::Value& geometry = Member(feature, "geometry");
        const rapidjson::Value& type = Member(geometry, "type");
        const rapidjson::Value& properties = Member(feature, "properties");
        if (!type.IsString() || std::string_view(type.GetString()) != "LineString" || !properties.IsObject())
            continue;
        Zrm1RoadWay way;
        way.tags = KeptTags(properties);
        if (!Testing::Zrm1RoadLayer(Testing::Zrm1TagValue(way.tags, "highway")))
            continue;
        const auto name = properties.FindMember("name");
        if (name != properties.MemberEnd() && name->value.IsString())
            way.name = NormalisedName({name->value.GetString(), name->value.GetStringLength()});
        way.points = MapUnitsOf(Member(geometry, "coordinates"), projection, roads.degrees);
        roads.ways.push_back(std::move(way));
    }
    if (roads.ways.empty())
        throw std::runtime_error("no road in the network");
    return roads;
}

// The box of the ways' degrees, widened to whole stored units.
std::array<int32_t, 4> DegreeExtent(const RectFP& degrees) {
    auto fixed = [](double value, double (*round)(double)) { return int32_t(round(value * KFixedDegreesPerDegree)); };
    return {fixed(degrees.minX, std::floor), fixed(degrees.minY, std::floor), fixed(degrees.maxX, std::ceil),
            fixed(degrees.maxY, std::ceil)};
}

// Where the maps go; an empty path leaves that map out.
struct TMapPaths {
    std::string map;
    std::string hierarchy;
    std::string turns;
    std::string compact;
    std::string tech;
};

// Runs a step and tells how long it took, so that a slow step shows in the
// build's log before it slows every run.
template <class TStep>
auto Timed(const char* what, TStep step) {
    const auto started = std::chrono::steady_clock::now();
    auto made = step();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("%s in %.1f s\n", what, seconds);
    return made;
}

void MakeMap(const std::string& sourcePath, const TMapPaths& paths) {
    const Bytes text = UnpackSource(sourcePath, ReadFile(sourcePath, KMaxPackedLength), KSourceLength, KSourceSha256,
                                    "the road network");
    rapidjson::Document network;
    // Full precision: the coordinates' last digits decide the rounding of map units.
    network.Parse<rapidjson::kParseFullPrecisionFlag>(reinterpret_cast<const char*>(text.data()), text.size());
    if (network.HasParseError())
        throw std::runtime_error(std::string("the GeoJSON does not parse: ") +
                                 rapidjson::GetParseError_En(network.GetParseError()));
    const std::unique_ptr<Projection> projection = MakeUtmProjection({32, true, 0});
    const TRoadNetwork roads = RoadWays(network, *projection);
    Testing::Zrm1RoadMapOptions options;
    options.dataSetName = KDataSetName;
    options.copyright = KCopyright;
    options.degreeExtent = DegreeExtent(roads.degrees);
    Testing::Zrm1RoadMap map = Testing::BuildZrm1RoadMap(roads.ways, options);
    // The road loader reads only layers whose first level says they may have
    // roads; without the mark the graph under tables 10 and 12 would be empty.
    Testing::Zrm1LevelTableSpec levels;
    levels.first.assign(Testing::KZrm1RoadLayers.size(), {0, 2});
    map.spec.levels = levels;
    // Flag A: the routers price a turn across oncoming traffic with the
    // profile's cross-traffic turn time rather than its ordinary one.
    map.spec.flags = 1;
    // The stored profiles of the hierarchy and TECH maps: a car, and a car
    // taking the shortest way.
    RouteProfile car(RouteProfileType::Car);
    RouteProfile shortest(RouteProfileType::Car);
    shortest.Shortest = true;
    const std::vector<std::string> profiles = {Testing::Zrm1ChProfileXml(car), Testing::Zrm1ChProfileXml(shortest)};
    if (!paths.hierarchy.empty()) {
        // The hierarchy map: the same roads with table 11, contracted in
        // the order of the contractor's priorities.
        const Testing::Zrm1ChMap hierarchy =
            Timed("contracted the road graph", [&] { return Testing::WriteZrm1WithHierarchy(map.spec, profiles, {}); });
        std::printf("the road graph has %zu nodes and %zu arcs\n", hierarchy.graph.nodes.size(),
                    hierarchy.graph.roads.size());
        WriteFile(paths.hierarchy, hierarchy.file.bytes);
    }
    if (!paths.turns.empty()) {
        // The turn-expanded map: the same roads with table 13 of the graph
        // the turn-expanded router builds from them, and no road graph.
        const Testing::Zrm1File turns =
            Timed("wrote the turn-expanded graph", [&] { return Testing::WriteZrm1WithTurnExpandedTable(map.spec); });
        WriteFile(paths.turns, turns.bytes);
    }
    if (!paths.compact.empty()) {
        // The compact turn-expanded map: the same roads with table 18, whose
        // "_route" objects are the pieces of that graph, and no road graph.
        WriteFile(paths.compact, Testing::WriteZrm1WithCompactTable(map.spec).bytes);
    }
    if (!paths.tech.empty()) {
        // The TECH map: the same roads with table 15 of version 4, the turn
        // graph of the turn-expanded map contracted under each stored
        // profile, with its "_route" roads and search spaces, and no road
        // graph.
        const Testing::Zrm1TechMap tech =
            Timed("contracted the turn graph", [&] { return Testing::WriteZrm1WithTech(map.spec, profiles); });
        for (size_t p = 0; p < tech.graphs.size(); ++p)
            std::printf("profile %zu: %zu roads in one direction, %zu turns, %zu arcs with shortcuts\n", p,
                        tech.graphs[p].nodes.size(), tech.graphs[p].turns.size(), tech.table.arcIds[p].size());
        WriteFile(paths.tech, tech.file.bytes);
    }
    WriteFile(paths.map, Testing::WriteZrm1WithRoadGraph(std::move(map.spec)).bytes);
}

} // namespace
} // namespace ZandrivelCore

int main(int argc, char** argv) {
    if (argc < 3 || argc > 7) {
        std::fprintf(stderr,
                     "usage: %s large-network.json.gz goteborg.zrm1 [goteborg-ch.zrm1 [goteborg-turns.zrm1 "
                     "[goteborg-compact.zrm1 [goteborg-tech.zrm1]]]]\n",
                     argv[0]);
        return 2;
    }
    ZandrivelCore::TMapPaths paths;
    std::string* const optional[] = {&paths.hierarchy, &paths.turns, &paths.compact, &paths.tech};
    paths.map = argv[2];
    for (int i = 3; i < argc; ++i)
        *optional[i - 3] = argv[i];
    return ZandrivelCore::SampleMap::RunMaker(argv[0], [&] { ZandrivelCore::MakeMap(argv[1], paths); });
}
