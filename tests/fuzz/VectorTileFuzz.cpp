// Bytes of a vector tile decoded, then built into map objects of a tile near
// Göteborg through the built-in import rules, as a fetched tile is.
//
// Promises checked: any bytes end in layers or Result::Corrupt, never a crash
// or hang; decoding the same bytes again gives the same layers; a decoded tile
// builds or fails with Result::Corrupt; a built tile begins with its outline,
// and every other object lies on one of the twenty layers, filed under its
// own layer's entry, with the id of a feature of the tile.

#include "datasources/mvt/DecodedLayer.h"
#include "datasources/mvt/Tile.h"
#include "datasources/mvt/TileBuilder.h"
#include "datasources/mvt/VectorTileDecoder.h"
#include "foundation/core/Result.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string_view>
#include <vector>

using namespace ZandrivelCore;

namespace {

constexpr size_t KMaxInput = 64 * 1024;

const Mvt::TileBuilder& Builder() {
    static const Mvt::TileBuilder builder;
    return builder;
}

bool SameLayers(const std::vector<Mvt::DecodedLayer>& a, const std::vector<Mvt::DecodedLayer>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!a[i].name.Equals(b[i].name) || a[i].extent != b[i].extent || a[i].keys.size() != b[i].keys.size() ||
            a[i].values.size() != b[i].values.size() || a[i].features.size() != b[i].features.size())
            return false;
        for (size_t f = 0; f < a[i].features.size(); ++f) {
            const Mvt::DecodedFeature& x = a[i].features[f];
            const Mvt::DecodedFeature& y = b[i].features[f];
            if (x.identifier != y.identifier || x.type != y.type || x.tags != y.tags || x.geometry != y.geometry)
                return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > KMaxInput)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<Mvt::DecodedLayer> layers;
    try {
        layers = DecodeVectorTile(bytes);
    } catch (const Result& result) {
        Fuzz::Require(result.Code() == Result::Corrupt, "a tile that does not decode is corrupt");
        return 0;
    }
    Fuzz::Require(SameLayers(layers, DecodeVectorTile(bytes)), "decoding again gives the same layers");

    std::set<uint64_t> identifiers;
    for (const Mvt::DecodedLayer& layer : layers)
        for (const Mvt::DecodedFeature& feature : layer.features)
            identifiers.insert(feature.identifier);
    std::shared_ptr<const Mvt::Tile> tile;
    try {
        tile = Builder().BuildTile(14, 8736, 4959, layers);
    } catch (const Result& result) {
        Fuzz::Require(result.Code() == Result::Corrupt, "a tile that does not build is corrupt");
        return 0;
    }
    Fuzz::Require(!tile->Layers().empty() && tile->Layers()[0].name.Equals("outline") &&
                      tile->Layers()[0].objects.size() == 1,
                  "a tile begins with its outline");
    for (size_t i = 1; i < tile->Layers().size(); ++i) {
        const Mvt::TileLayer& entry = tile->Layers()[i];
        Fuzz::Require(Builder().LayerIndex(entry.name) > 0, "an entry is one of the layers");
        for (const auto& object : entry.objects) {
            Fuzz::Require(object->LayerName()->Equals(entry.name), "an object lies in its entry's layer");
            Fuzz::Require(identifiers.count(object->Identifier()) == 1, "an object has a feature's id");
        }
    }
    return 0;
}
