/*
 * Builds a map spec from a tab-separated file of road ways. LoadWays parses one way per line, and
 * GoteborgZrm1Spec then passes over the ways twice: first for the extent that encloses every
 * point, then to encode each way as a road object in its layer's list. The extent must be complete
 * before the second step ends, because every layer's tree is built over it. The helpers between
 * them turn a way's tags into its feature-info word and its attribute block.
 */
#include "support/zrm1/Zrm1GoteborgMap.h"

#include "foundation/core/String.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/objects/FeatureTypes.h"

#include <algorithm>
#include <climits>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace ZandrivelCore::Testing {

namespace {

const char* const KLayers[] = {"road/major", "road/mid", "road/minor", "path"};

// One line of the data file. The layer is an index into KLayers and later picks the object list
// the way goes to.
struct TWay {
    size_t layer = 0;
    std::string name;
    std::vector<std::string> tags;
    std::vector<Zrm1Point> mapUnits;
};

// An empty part between two separators is kept, but one after the last separator is dropped:
// "a||b" gives three parts, "a|" one and an empty text none.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    return parts;
}

std::vector<TWay> LoadWays() {
    std::ifstream in(ZC_SOURCE_DIR "/tests/datasources/data/goteborg-ways.tsv");
    std::vector<TWay> ways;
    std::string line;
    while (std::getline(in, line)) {
        const std::vector<std::string> fields = Split(line, '\t');
        TWay way;
        way.layer = size_t(std::find(std::begin(KLayers), std::end(KLayers), fields.at(0)) - std::begin(KLayers));
        way.name = fields.at(1);
        way.tags = Split(fields.at(2), '|');
        // A point reads "lon lat x y"; the degrees are parsed only to get past them, and the map
        // units are kept.
        for (const std::string& point : Split(fields.at(3), ',')) {
            std::istringstream values(point);
            double lon = 0, lat = 0;
            int32_t x = 0, y = 0;
            values >> lon >> lat >> x >> y;
            way.mapUnits.push_back({x, y});
        }
        ways.push_back(std::move(way));
    }
    return ways;
}

// Matching the key together with "=" keeps "oneway" from finding a tag such as
// "oneway:bicycle=yes". The first match wins, and a missing tag gives an empty string.
std::string TagValue(const TWay& way, const std::string& key) {
    for (const std::string& tag : way.tags)
        if (tag.starts_with(key + "="))
            return tag.substr(key.size() + 1);
    return {};
}

uint32_t FeatureInfoOf(const TWay& way) {
    std::string highway = TagValue(way, "highway");
    std::replace(highway.begin(), highway.end(), '_', ' ');
    FeatureInfo info(RouteTypeFromName(String(highway)));
    const bool roundabout = TagValue(way, "junction") == "roundabout";
    // A roundabout is one-way even when its tags do not say so.
    if (TagValue(way, "oneway") == "yes" || roundabout)
        info.SetField(FeatureInfo::Field::OneWay, 1);
    if (roundabout)
        info.SetField(FeatureInfo::Field::Roundabout, 1);
    const std::string speed = TagValue(way, "maxspeed");
    // Only a plain number is stored: "50" sets the field, while "30 mph" leaves it unset.
    if (!speed.empty() && std::all_of(speed.begin(), speed.end(), [](char c) { return c >= '0' && c <= '9'; }))
        info.SetField(FeatureInfo::Field::SpeedLimit, uint32_t(std::stoul(speed)));
    if (TagValue(way, "bridge") == "yes")
        info.SetField(FeatureInfo::Field::Route, 1);
    else if (TagValue(way, "tunnel") == "yes")
        info.SetField(FeatureInfo::Field::Route, 2);
    return info.Word();
}

std::string AttributesOf(const TWay& way) {
    std::string block = way.name;
    // The zero byte is added as a one-character string, since a "\0" literal would append nothing.
    // Name "A" with tag "oneway=yes" gives A, a zero byte, then oneway=yes.
    for (const std::string& tag : way.tags)
        block += std::string(1, '\0') + tag;
    return block;
}

} // namespace

Zrm1Spec GoteborgZrm1Spec() {
    const std::vector<TWay> ways = LoadWays();
    Zrm1Spec spec;
    spec.projection = Zrm1ProjectionSpec::Utm(32, 1, 0);
    // Starts inverted, so that the first point sets all four sides.
    Zrm1Box extent = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (const TWay& way : ways)
        for (const Zrm1Point& point : way.mapUnits)
            extent = {std::min(extent[0], point.x), std::min(extent[1], point.y), std::max(extent[2], point.x),
                      std::max(extent[3], point.y)};
    spec.extent = extent;
    std::vector<std::vector<Zrm1TreeObject>> objects(std::size(KLayers));
    for (const TWay& way : ways) {
        Zrm1ObjectSpec object = Zrm1ObjectSpec::Shape(1, way.mapUnits);
        // One byte counts up to 255 points, so a longer way needs two.
        object.countWidth = way.mapUnits.size() > 255 ? 2 : 1;
        object.featureInfo = FeatureInfoOf(way);
        object.attributes = AttributesOf(way);
        objects[way.layer].push_back({Zrm1ReadBox(object), EncodeZrm1Object(object)});
    }
    std::vector<Zrm1LayerSpec> layers;
    for (size_t l = 0; l < std::size(KLayers); ++l)
        layers.push_back({KLayers[l], std::nullopt, {}, BuildZrm1Tree(objects[l], extent, {true, 12, 1})});
    spec.layers = layers;
    // Every layer's first level may hold roads, so that the road loader reads them.
    Zrm1LevelTableSpec levels;
    levels.first.assign(std::size(KLayers), {0, 2});
    spec.levels = levels;
    return spec;
}

} // namespace ZandrivelCore::Testing
