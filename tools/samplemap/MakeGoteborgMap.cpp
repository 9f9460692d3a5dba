// Makes the sample map of the program, a ZRM1 file of the Göteborg road
// network (data/goteborg/README.md), with the ways laid out as the map-file
// tests lay out their Göteborg fixture, so that a style sheet tuned on the
// fixture draws the whole city. The build runs it; the same source gives the
// same bytes every time. The map carries the road graph in its router tables
// 10 and 12, so that the program routes on it without building the graph.
//
// Usage: make_goteborg_map large-network.json.gz goteborg.zrm1

#include "foundation/core/Result.h"
#include "geometry/projection/Projection.h"
#include "geometry/projection/ProjectionBuilders.h"
#include "geometry/shapes/Point.h"
#include "geometry/shapes/Rect.h"
#include "support/zrm1/Zrm1RoadGraphWriter.h"
#include "support/zrm1/Zrm1RoadMap.h"
#include "support/zrm1/Zrm1Writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nettle/sha2.h>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <zlib.h>

namespace ZandrivelCore {
namespace {

using Testing::Bytes;
using Testing::Zrm1Point;
using Testing::Zrm1RoadWay;
using Testing::Zrm1Tags;

// The one source the map may be made of: anything else, even a newer extract
// of the same network, would change the map unnoticed.
constexpr size_t KSourceLength = 15944604;
constexpr std::string_view KSourceSha256 = "e43f69b9b18a6b37d6a73fcb95631389be2ebae44cb3b74efc3b493d6033c1e4";
// The packed file is about 1.5 MB; a larger one is not ours.
constexpr std::streamoff KMaxPackedLength = 16 << 20;

constexpr const char* KDataSetName = "Göteborg";
constexpr const char* KCopyright = "© OpenStreetMap contributors, ODbL";

// The tags the map keeps as attributes, in their order there: those of the
// fixture, then what routing reads (access, the destination as "_d").
constexpr std::string_view KKeptTags[] = {"highway",  "oneway", "maxspeed", "ref",        "bridge",  "tunnel",
                                          "surface",  "lanes",  "junction", "access",     "vehicle", "motor_vehicle",
                                          "motorcar", "foot",   "bicycle",  "destination"};

// Extents in degrees are stored in units of 2^-21 degree.
constexpr double KFixedDegreesPerDegree = 2097152.0;

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open " + path);
    in.seekg(0, std::ios::end);
    const std::streamoff length = in.tellg();
    if (length < 0 || length > KMaxPackedLength)
        throw std::runtime_error(path + " is not the packed road network (wrong size)");
    in.seekg(0);
    Bytes bytes(size_t(length), 0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), length))
        throw std::runtime_error("cannot read " + path);
    return bytes;
}

// The unpacked bytes of a gzip file, refused as soon as they outgrow the source.
std::string Gunzip(const Bytes& packed) {
    z_stream stream{};
    // 16 + MAX_WBITS: a gzip header and trailer around the deflate data.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        throw std::runtime_error("zlib cannot start inflating");
    std::string text(KSourceLength + 1, '\0');
    stream.next_in = const_cast<Bytef*>(packed.data());
    stream.avail_in = uInt(packed.size());
    stream.next_out = reinterpret_cast<Bytef*>(text.data());
    stream.avail_out = uInt(text.size());
    const int status = inflate(&stream, Z_FINISH);
    const size_t length = text.size() - stream.avail_out;
    const bool wholeInput = stream.avail_in == 0;
    inflateEnd(&stream);
    if (status != Z_STREAM_END || !wholeInput || length != KSourceLength)
        throw std::runtime_error("the packed file is not the road network (its unpacked bytes differ)");
    text.resize(length);
    return text;
}

std::string Sha256Hex(const std::string& bytes) {
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&context, sizeof digest, digest);
    static const char KHex[] = "0123456789abcdef";
    std::string hex;
    for (uint8_t byte : digest) {
        hex += KHex[byte >> 4];
        hex += KHex[byte & 15];
    }
    return hex;
}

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

// Written beside the target and renamed, so that a failed run leaves no map
// that the build would take for finished.
void WriteFile(const std::string& path, const Bytes& bytes) {
    const std::string partial = path + ".partial";
    std::filesystem::create_directories(std::filesystem::absolute(path).parent_path());
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out.flush())
            throw std::runtime_error("cannot write " + partial);
    }
    std::filesystem::rename(partial, path);
}

void MakeMap(const std::string& sourcePath, const std::string& mapPath) {
    const std::string text = Gunzip(ReadFile(sourcePath));
    const std::string sha = Sha256Hex(text);
    if (sha != KSourceSha256)
        throw std::runtime_error(sourcePath + " is not the road network: its SHA-256 is " + sha);
    rapidjson::Document network;
    // Full precision: the coordinates' last digits decide the rounding of map units.
    network.Parse<rapidjson::kParseFullPrecisionFlag>(text.data(), text.size());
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
    WriteFile(mapPath, Testing::WriteZrm1WithRoadGraph(std::move(map.spec)).bytes);
}

} // namespace
} // namespace ZandrivelCore

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s large-network.json.gz goteborg.zrm1\n", argv[0]);
        return 2;
    }
    try {
        ZandrivelCore::MakeMap(argv[1], argv[2]);
    } catch (const ZandrivelCore::Result& result) {
        std::fprintf(stderr, "%s: %s\n", argv[0], ZandrivelCore::ErrorMessage(result.Code()).c_str());
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
        return 1;
    }
    return 0;
}
