// The vector tiles that ogr2ogr made of the Göteborg ways, decoded and built
// into map objects through the built-in import rules, beside GDAL's MVT driver
// reading every feature of the same tiles through the OGR C API (built only
// where libgdal-dev is installed; the install step does not add it). Each
// reports tiles and features per second; the feature counts of both readers
// must agree before anything is timed.

#include "datasources/mvt/Tile.h"
#include "datasources/mvt/TileBuilder.h"
#include "datasources/mvt/VectorTileDecoder.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#if defined(ZC_HAVE_GDAL)
#include <cpl_vsi.h>
#include <gdal.h>
#include <ogr_api.h>
#endif

namespace {

using namespace ZandrivelCore;
namespace fs = std::filesystem;

// Times the decoding of vector tiles and the building of map objects from them, and GDAL reading
// the same tiles where it is compiled in. Data loads the tile files once, keeps their bytes and
// decodes them, so the decoding benchmark starts from bytes and the building benchmark from layers
// that are already decoded. A failed load is kept as text, which each benchmark looks at before
// its timed loop. Report then turns the iteration count into rates over the whole set of tiles.
struct TTileBytes {
    std::string relativePath;
    uint32_t zoom = 0;
    int32_t x = 0;
    int32_t y = 0;
    std::string bytes;
};

// decoded[i] holds the layers of tiles[i], and features is their sum over all tiles and layers. An
// empty problem means that the data can be used.
struct TData {
    std::vector<TTileBytes> tiles;
    std::vector<std::vector<Mvt::DecodedLayer>> decoded;
    size_t features = 0;
    std::string problem;
};

// The first call does the loading and later calls return the same object. It is never destroyed,
// so references to its tiles and to the problem text hold until the process ends.
const TData& Data() {
    static TData* data = [] {
        auto* d = new TData;
        const fs::path folder = fs::path(ZC_SOURCE_DIR) / "tests/datasources/data/mvt/ogr";
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            const fs::path& p = entry.path();
            if (p.extension() != ".mvt")
                continue;
            TTileBytes tile;
            tile.relativePath = fs::relative(p, folder).string();
            // The grid position comes from the path, Z/X/Y.mvt: 12/2170/1236.mvt gives zoom 12, x
            // 2170 and y 1236. A folder or file name that does not begin with a number makes the
            // conversion throw.
            tile.zoom = uint32_t(std::stoul(p.parent_path().parent_path().filename().string()));
            tile.x = std::stoi(p.parent_path().filename().string());
            tile.y = std::stoi(p.stem().string());
            std::ifstream file(p, std::ios::binary);
            tile.bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
            d->tiles.push_back(std::move(tile));
        }
        // Decoding in the order of tiles is what keeps the two vectors parallel.
        for (const TTileBytes& tile : d->tiles) {
            d->decoded.push_back(DecodeVectorTile(tile.bytes));
            for (const Mvt::DecodedLayer& layer : d->decoded.back())
                d->features += layer.features.size();
        }
        if (d->tiles.empty() || d->features == 0)
            d->problem = "no tiles under " + folder.string();
        return d;
    }();
    return *data;
}

// Each iteration handles all the tiles, so the totals are multiplied by the iterations, and
// kIsRate divides them by the measured time: 10 tiles in 3 iterations over 2 seconds give 15
// tiles/s.
void Report(benchmark::State& state, size_t features) {
    const TData& data = Data();
    state.counters["tiles/s"] =
        benchmark::Counter(double(data.tiles.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["features/s"] =
        benchmark::Counter(double(features) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_DecodeTiles(benchmark::State& state) {
    const TData& data = Data();
    // SkipWithError only marks the run as failed and does not leave the function, so the return is
    // needed.
    if (!data.problem.empty()) {
        state.SkipWithError(data.problem.c_str());
        return;
    }
    for (auto _ : state) {
        // Works from the raw bytes again and leaves data.decoded alone. Each result is a
        // temporary, so releasing it is timed too.
        for (const TTileBytes& tile : data.tiles)
            benchmark::DoNotOptimize(DecodeVectorTile(tile.bytes));
    }
    Report(state, data.features);
}
BENCHMARK(BM_DecodeTiles)->Unit(benchmark::kMillisecond);

void BM_BuildTiles(benchmark::State& state) {
    const TData& data = Data();
    if (!data.problem.empty()) {
        state.SkipWithError(data.problem.c_str());
        return;
    }
    const Mvt::TileBuilder builder;
    size_t objects = 0;
    // An untimed pass that counts the objects in all the built layers, so that a builder yielding
    // next to nothing is not timed as a fast one.
    for (size_t i = 0; i < data.tiles.size(); ++i) {
        const auto tile = builder.BuildTile(data.tiles[i].zoom, data.tiles[i].x, data.tiles[i].y, data.decoded[i]);
        for (const Mvt::TileLayer& layer : tile->Layers())
            objects += layer.objects.size();
    }
    // Asks for more than one object a tile on average: with 10 tiles, 10 objects are refused and
    // 11 pass.
    if (objects <= data.tiles.size()) {
        state.SkipWithError("the tiles build into no objects");
        return;
    }
    for (auto _ : state) {
        for (size_t i = 0; i < data.tiles.size(); ++i)
            benchmark::DoNotOptimize(
                builder.BuildTile(data.tiles[i].zoom, data.tiles[i].x, data.tiles[i].y, data.decoded[i]));
    }
    // The rate counts the features that went in, not the objects that came out, so it can be set
    // beside the decoding rate.
    Report(state, data.features);
}
BENCHMARK(BM_BuildTiles)->Unit(benchmark::kMillisecond);

#if defined(ZC_HAVE_GDAL)
// Every feature of every tile with its fields and geometry, as a reader
// that hands features on must touch them; the tiles live in GDAL's memory
// file system under their Z/X/Y names, which place them on the grid.
size_t GdalReadTiles(const std::vector<std::string>& names) {
    size_t features = 0;
    // Keeps the driver from clipping geometries to the tile's extent, which would be extra work.
    // The list must end with a null pointer.
    const char* const options[] = {"CLIP=NO", nullptr};
    for (const std::string& name : names) {
        GDALDatasetH dataset = GDALOpenEx(name.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, options, nullptr);
        // One tile that does not open makes the whole count 0. The caller's expected count is
        // above 0 by then, so its check cannot take this for agreement.
        if (!dataset)
            return 0;
        for (int l = 0; l < GDALDatasetGetLayerCount(dataset); ++l) {
            OGRLayerH layer = GDALDatasetGetLayer(dataset, l);
            OGR_L_ResetReading(layer);
            while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
                for (int f = 0; f < OGR_F_GetFieldCount(feature); ++f)
                    benchmark::DoNotOptimize(OGR_F_GetFieldAsString(feature, f));
                // The geometry still belongs to the feature, so it must be read before
                // OGR_F_Destroy. The feature itself belongs to this loop and is released on each
                // turn. A feature without geometry counts as 0 points.
                OGRGeometryH geometry = OGR_F_GetGeometryRef(feature);
                benchmark::DoNotOptimize(geometry ? OGR_G_GetPointCount(geometry) : 0);
                OGR_F_Destroy(feature);
                ++features;
            }
        }
        // The layer handles belong to the dataset, so it is closed only after the last layer has
        // been read.
        GDALClose(dataset);
    }
    return features;
}

void BM_GdalReadTiles(benchmark::State& state) {
    const TData& data = Data();
    if (!data.problem.empty()) {
        state.SkipWithError(data.problem.c_str());
        return;
    }
    // The drivers must be registered before GDALOpenEx can recognise a tile.
    GDALAllRegister();
    std::vector<std::string> names;
    for (const TTileBytes& tile : data.tiles) {
        names.push_back("/vsimem/zc/" + tile.relativePath);
        // FALSE leaves the bytes with data.tiles, which outlives the memory file, so nothing is
        // copied or freed by GDAL. Closing the handle does not remove the file: it stays under its
        // name until VSIUnlink.
        VSIFCloseL(VSIFileFromMemBuffer(names.back().c_str(),
                                        reinterpret_cast<GByte*>(const_cast<char*>(tile.bytes.data())),
                                        vsi_l_offset(tile.bytes.size()), FALSE));
    }
    if (GdalReadTiles(names) != data.features) {
        state.SkipWithError("GDAL reads another number of features");
    } else {
        for (auto _ : state)
            benchmark::DoNotOptimize(GdalReadTiles(names));
        Report(state, data.features);
    }
    // Runs after a mismatch as well. The library may call this function several times, and each
    // call then sets up the same names afresh.
    for (const std::string& name : names)
        VSIUnlink(name.c_str());
}
BENCHMARK(BM_GdalReadTiles)->Unit(benchmark::kMillisecond);
#endif

} // namespace
