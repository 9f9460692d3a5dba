/*
 * Turns height tiles into the spec of a map whose layers hold them as array objects. Samples are
 * packed into grids, each tile's grid is encoded into an object, and the objects are gathered by
 * layer name. The trees come last, because each one is built over the extent of all tiles
 * together.
 */
#include "support/zrm1/Zrm1TerrainMap.h"

#include <algorithm>
#include <climits>
#include <stdexcept>

namespace ZandrivelCore::Testing {

namespace {

constexpr Zrm1TreeRules KTreeRules = {true, 8, 1};

} // namespace

Bytes Zrm1HeightSamples(const std::vector<int16_t>& heights) {
    Bytes bytes;
    bytes.reserve(heights.size() * 2);
    for (const int16_t height : heights) {
        // The unsigned copy keeps the two's complement bits, so -2 becomes 0xFFFE and is stored as
        // FF FE, high byte first.
        const uint16_t bits = uint16_t(height);
        bytes.push_back(uint8_t(bits >> 8));
        bytes.push_back(uint8_t(bits));
    }
    return bytes;
}

Zrm1ArraySpec Zrm1HeightGrid(int32_t columns, int32_t rows, const std::vector<int16_t>& heights) {
    Zrm1ArraySpec grid;
    grid.kind = 0;
    grid.bytesPerSample = 2;
    grid.columns = columns;
    grid.rows = rows;
    grid.samples = Zrm1HeightSamples(heights);
    return grid;
}

Zrm1Spec BuildZrm1TerrainMap(const std::vector<Zrm1HeightTile>& tiles, const Zrm1TerrainMapOptions& options) {
    // Without a tile the extent below would stay inside out.
    if (tiles.empty())
        throw std::invalid_argument("a terrain map without tiles");
    Zrm1Spec spec;
    spec.dataSetName = options.dataSetName;
    spec.copyright = options.copyright;
    spec.projection = options.projection;
    spec.degreeExtent = options.degreeExtent;
    // Starts inverted so that the first tile's box replaces all four bounds.
    Zrm1Box extent = {INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    std::vector<std::string> layerNames;
    std::vector<std::vector<Zrm1TreeObject>> objects;
    for (const Zrm1HeightTile& tile : tiles) {
        extent = {std::min(extent[0], tile.box[0]), std::min(extent[1], tile.box[1]), std::max(extent[2], tile.box[2]),
                  std::max(extent[3], tile.box[3])};
        const auto named = std::find(layerNames.begin(), layerNames.end(), tile.layer);
        // For a new name this is the old layer count, which is the index the two appends below
        // create; both lists must grow together.
        const size_t layer = size_t(named - layerNames.begin());
        if (named == layerNames.end()) {
            layerNames.push_back(tile.layer);
            objects.emplace_back();
        }
        Zrm1ObjectSpec object;
        object.type = 3;
        object.box = tile.box;
        object.arrayBlock = EncodeZrm1Array(tile.grid);
        objects[layer].push_back({tile.box, EncodeZrm1Object(object)});
    }
    spec.extent = extent;
    std::vector<Zrm1LayerSpec> layers;
    for (size_t l = 0; l < layerNames.size(); ++l)
        layers.push_back({layerNames[l], std::nullopt, {}, BuildZrm1Tree(objects[l], extent, KTreeRules)});
    spec.layers = std::move(layers);
    return spec;
}

} // namespace ZandrivelCore::Testing
