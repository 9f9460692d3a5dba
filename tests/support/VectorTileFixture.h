#pragma once

// The Göteborg vector-tile fixture: the ways the tiles were made of
// (tests/datasources/data/goteborg-ways.tsv) and the tiles GDAL's ogr2ogr wrote
// of them, served as a vector-tile service would serve them.

#include "geometry/shapes/Point.h"
#include "support/HttpTestServer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace ZandrivelCore::Testing {

// A way of the fixture: its highway tag, name and points in degrees.
struct TVectorTileFixtureWay {
    std::string highway;
    std::string name;
    std::vector<Point2<double>> degrees;
};

// The ways in the order of the file; a way's identifier in the tiles is its place, counted from 1.
inline std::vector<TVectorTileFixtureWay> ReadVectorTileFixtureWays() {
    std::vector<TVectorTileFixtureWay> ways;
    std::ifstream file(std::filesystem::path(ZC_SOURCE_DIR) / "tests/datasources/data/goteborg-ways.tsv");
    std::string line;
    while (std::getline(file, line)) {
        std::stringstream fields(line);
        std::string layer, tags, points;
        TVectorTileFixtureWay& way = ways.emplace_back();
        std::getline(fields, layer, '\t');
        std::getline(fields, way.name, '\t');
        std::getline(fields, tags, '\t');
        std::getline(fields, points, '\t');
        const size_t highway = tags.find("highway=");
        way.highway = tags.substr(highway + 8, tags.find('|', highway) - highway - 8);
        std::stringstream list(points);
        std::string point;
        while (std::getline(list, point, ',')) {
            std::stringstream xy(point);
            Point2<double> degrees;
            xy >> degrees.x >> degrees.y;
            way.degrees.push_back(degrees);
        }
    }
    return ways;
}

// Ground metres from a point to a polyline, on a plane about the point.
inline double GroundDistanceMetres(const Point2<double>& degrees, const std::vector<Point2<double>>& line) {
    const double metresPerDegree = 6378137.0 * std::numbers::pi / 180;
    const double xScale = metresPerDegree * std::cos(degrees.y * std::numbers::pi / 180);
    const auto local = [&](const Point2<double>& p) {
        return Point2<double>((p.x - degrees.x) * xScale, (p.y - degrees.y) * metresPerDegree);
    };
    double best = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        const Point2<double> a = local(line[i]), b = local(line[i + 1]);
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double length2 = dx * dx + dy * dy;
        const double t = length2 > 0 ? std::clamp(-(a.x * dx + a.y * dy) / length2, 0.0, 1.0) : 0;
        best = std::min(best, std::hypot(a.x + t * dx, a.y + t * dy));
    }
    return best;
}

inline std::string VectorTileFileBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Serves every committed Göteborg tile under /tiles/{z}/{x}/{y}.mvt with the key.
inline void ServeGoteborgVectorTiles(Test::THttpTestServer& server, const std::string& key) {
    namespace fs = std::filesystem;
    const fs::path root = fs::path(ZC_SOURCE_DIR) / "tests/datasources/data/mvt/ogr";
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const fs::path& path = entry.path();
        if (path.extension() != ".mvt")
            continue;
        server.Route("/tiles/" + path.parent_path().parent_path().filename().string() + "/" +
                         path.parent_path().filename().string() + "/" + path.stem().string() +
                         ".mvt?access_token=" + key,
                     R"({"status": 200, "body_hex": ")" + Test::HexString(VectorTileFileBytes(path)) + "\"}");
    }
}

} // namespace ZandrivelCore::Testing
