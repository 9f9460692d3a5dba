#pragma once

#include "foundation/core/String.h"

#include <cstdint>
#include <vector>

namespace ZandrivelCore::Mvt {

// What a feature's type field says; the tile's own GeomType minus 1.
enum class FeatureGeometryType : int32_t {
    Unknown = -1,
    Point = 0,
    Line = 1,
    Polygon = 2,
};

// One feature of a vector tile as the tile stores it: nothing is interpreted
// yet, so a feature that is never drawn costs no geometry work.
struct DecodedFeature {
    uint64_t identifier = 0;
    FeatureGeometryType type = FeatureGeometryType::Unknown;
    // Key index, value index, key index, ... into the layer's lists.
    std::vector<uint32_t> tags;
    // Command and parameter integers.
    std::vector<uint32_t> geometry;
};

// One layer of a vector tile, with its keys ("-" already turned into "_") and
// its values as texts.
struct DecodedLayer {
    // The extent a layer has when it gives none.
    static constexpr uint32_t KDefaultExtent = 4096;

    String name;
    uint32_t extent = KDefaultExtent;
    std::vector<String> keys;
    std::vector<String> values;
    std::vector<DecodedFeature> features;
};

} // namespace ZandrivelCore::Mvt
