/*
 * Reads the Goteborg fixture's tab-separated text into ways and builds a road-map spec from them.
 * GoteborgFixtureWays parses the file afresh on every call and keeps layer and degrees beside each
 * road. GoteborgRoadMapSpec passes just the roads to the writer, then replaces the level table in
 * the result.
 */
#include "support/GoteborgRoadMap.h"

#include "support/zrm1/Zrm1RoadMap.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace ZandrivelCore::Testing {

namespace {

// Empty parts between separators are kept, but empty text gives no parts, so a way with an empty
// tags field gets no tags.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    return parts;
}

std::vector<Zrm1RoadWay> RoadsOf(const std::vector<GoteborgFixtureWay>& ways) {
    std::vector<Zrm1RoadWay> roads;
    for (const GoteborgFixtureWay& way : ways)
        roads.push_back(way.road);
    return roads;
}

} // namespace

// The fixture's lines: layer, name, tags joined by '|', and points as
// longitude, latitude, x and y joined by ','.
std::vector<GoteborgFixtureWay> GoteborgFixtureWays() {
    std::ifstream in(ZC_SOURCE_DIR "/tests/datasources/data/goteborg-ways.tsv");
    std::vector<GoteborgFixtureWay> ways;
    std::string line;
    while (std::getline(in, line)) {
        const std::vector<std::string> fields = Split(line, '\t');
        GoteborgFixtureWay way;
        // A line with fewer than four fields makes at() throw std::out_of_range instead of
        // yielding a partial way.
        way.layer = fields.at(0);
        way.road.name = fields.at(1);
        for (const std::string& tag : Split(fields.at(2), '|')) {
            // Only the first '=' divides a tag, so "a=b=c" becomes key "a" and value "b=c".
            const size_t equals = tag.find('=');
            way.road.tags.emplace_back(tag.substr(0, equals), tag.substr(equals + 1));
        }
        for (const std::string& point : Split(fields.at(3), ',')) {
            std::istringstream values(point);
            double lon = 0, lat = 0;
            int32_t x = 0, y = 0;
            values >> lon >> lat >> x >> y;
            way.degrees.push_back({lon, lat});
            way.road.points.push_back({x, y});
        }
        ways.push_back(std::move(way));
    }
    return ways;
}

Zrm1Spec GoteborgRoadMapSpec() {
    Zrm1Spec spec = BuildZrm1RoadMap(RoadsOf(GoteborgFixtureWays()), Zrm1RoadMapOptions()).spec;
    Zrm1LevelTableSpec levels;
    levels.first.assign(KZrm1RoadLayers.size(), {0, 2});
    spec.levels = levels;
    return spec;
}

} // namespace ZandrivelCore::Testing
