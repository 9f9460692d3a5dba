#pragma once

#include "support/zrm1/Zrm1Bytes.h"

#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <zlib.h>

namespace ZandrivelCore::Testing {

// The SRTM tile N57E011 (data/srtm/README.md): 1201 x 1201 big-endian signed
// 16-bit heights, row 0 at 58 degrees north, column 0 at 11 degrees east,
// 1/1200 degree apart.
inline constexpr int32_t KSrtmSamples = 1201;
inline constexpr double KSrtmWest = 11;
inline constexpr double KSrtmNorth = 58;
inline constexpr double KSrtmPerDegree = 1200;

// The tile's bytes, unpacked from the committed file; a test that links this
// links zlib.
inline Bytes SrtmTile(const std::string& sourceDir) {
    const std::string path = sourceDir + "/data/srtm/N57E011.hgt.gz";
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file)
        throw std::runtime_error("cannot open " + path);
    Bytes tile(size_t(KSrtmSamples) * KSrtmSamples * 2 + 1);
    const int read = gzread(file, tile.data(), unsigned(tile.size()));
    gzclose(file);
    if (read != int(tile.size() - 1))
        throw std::runtime_error(path + " is not the SRTM tile");
    tile.pop_back();
    return tile;
}

// One row of data/srtm/srtm-gdal-heights.tsv: a point, the tile node at or
// west and north of it, the fractions of a cell east and south from there,
// and GDAL's heights at (c, r), (c + 1, r), (c, r + 1), (c + 1, r + 1).
struct TSrtmReference {
    std::string kind;
    double longitude = 0;
    double latitude = 0;
    int32_t column = 0;
    int32_t row = 0;
    double east = 0;
    double south = 0;
    double h00 = 0, h10 = 0, h01 = 0, h11 = 0;

    // The bilinear blend of GDAL's four node heights at the point.
    double Blend() const {
        return (1 - east) * (1 - south) * h00 + east * (1 - south) * h10 + (1 - east) * south * h01 +
               east * south * h11;
    }
};

inline std::vector<TSrtmReference> SrtmGdalHeights(const std::string& sourceDir) {
    const std::string path = sourceDir + "/data/srtm/srtm-gdal-heights.tsv";
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot open " + path);
    std::vector<TSrtmReference> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#' || line.rfind("kind", 0) == 0)
            continue;
        std::istringstream fields(line);
        TSrtmReference row;
        fields >> row.kind >> row.longitude >> row.latitude >> row.column >> row.row >> row.east >> row.south >>
            row.h00 >> row.h10 >> row.h01 >> row.h11;
        if (!fields)
            throw std::runtime_error("a bad row in " + path + ": " + line);
        rows.push_back(row);
    }
    return rows;
}

} // namespace ZandrivelCore::Testing
