#pragma once

// The route pairs files of the router benchmarks and tests: a pair a line as
// "lon1 lat1 lon2 lat2" in degrees, '#' starting a comment, blank lines
// skipped (bench/data/goteborg-route-pairs.txt is the committed one).

#include "mapdata/db/MapDataBase.h"
#include "mapdata/routes/RoutePoint.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace ZandrivelCore::Testing {

struct TRoutePairFromFile {
    RoutePoint from;
    RoutePoint to;
};

// What reading a pairs file found: the pairs in the data base's map units, or
// the first line that is no pair (0 when the file cannot be opened).
struct TRoutePairsFile {
    std::vector<TRoutePairFromFile> pairs;
    bool ok = false;
    size_t badLine = 0;
};

inline RoutePoint RoutePointAtDegrees(const CMapDataBase& dataBase, double longitude, double latitude) {
    const Point2<double> units = dataBase.DegreesToMapUnits({longitude, latitude});
    RoutePoint point;
    point.Position = {int32_t(std::lround(units.x)), int32_t(std::lround(units.y))};
    return point;
}

inline TRoutePairsFile ReadRoutePairsFile(const std::string& path, const CMapDataBase& dataBase) {
    TRoutePairsFile read;
    std::ifstream file(path);
    if (!file)
        return read;
    std::string line;
    for (size_t number = 1; std::getline(file, line); ++number) {
        line = line.substr(0, line.find('#'));
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        std::istringstream fields(line);
        double lon1 = 0;
        double lat1 = 0;
        double lon2 = 0;
        double lat2 = 0;
        std::string rest;
        if (!(fields >> lon1 >> lat1 >> lon2 >> lat2) || (fields >> rest)) {
            read.badLine = number;
            return read;
        }
        read.pairs.push_back({RoutePointAtDegrees(dataBase, lon1, lat1), RoutePointAtDegrees(dataBase, lon2, lat2)});
    }
    read.ok = true;
    return read;
}

// At most count of the file's pairs, shuffled by the seed: tests take a few
// of a file whose whole belongs to the benchmarks.
inline std::vector<TRoutePairFromFile> SeededRoutePairSubset(const std::string& path, const CMapDataBase& dataBase,
                                                             size_t count, uint32_t seed) {
    std::vector<TRoutePairFromFile> pairs = ReadRoutePairsFile(path, dataBase).pairs;
    std::mt19937 random(seed);
    std::shuffle(pairs.begin(), pairs.end(), random);
    pairs.resize(std::min(pairs.size(), count));
    return pairs;
}

} // namespace ZandrivelCore::Testing
