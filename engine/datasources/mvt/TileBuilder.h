#pragma once

#include "datasources/mvt/DecodedLayer.h"
#include "geometry/shapes/Rect.h"
#include "geometry/transform/AffineTransform.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace ZandrivelCore {

class Projection;

namespace ImportRules {
class CRuleArrayForFile;
class CRuleSet;
} // namespace ImportRules

namespace Mvt {

class Tile;

// Turns decoded vector tiles into map objects through the built-in import
// rules: what a vector-tile data base shares among its copies (the rules, the
// twenty engine layers, the web Mercator projection). Immutable once made, so
// several threads may build tiles with one builder.
class TileBuilder {
public:
    // The number of engine layers; 0 is "outline".
    static constexpr size_t KLayerCount = 20;

    // Reads the built-in rules; throws the Result their reading reports.
    TileBuilder();
    // Reads the rules of an import-rules document instead; throws the Result
    // their reading reports, and Result::Corrupt when they have no rule for
    // the file name "x.mvt".
    explicit TileBuilder(std::string_view rulesDocument);
    ~TileBuilder();
    TileBuilder(const TileBuilder&) = delete;
    TileBuilder& operator=(const TileBuilder&) = delete;

    // The tile at zoom, x and y (counted from the north-west) made of its
    // decoded layers: the "outline" entry with the tile's rectangle, then the
    // objects the rules make of every feature. Throws Result::InvalidArgument
    // for a zoom above 21 or a tile outside the grid, Result::Corrupt for a
    // feature's broken drawing commands, and what the rules throw.
    std::shared_ptr<const Tile> BuildTile(uint32_t zoom, int32_t tileX, int32_t tileY,
                                          const std::vector<DecodedLayer>& layers) const;
    // Adds the objects of one decoded layer's features to the tile, in order.
    void ConvertLayer(Tile& tile, const DecodedLayer& layer, const AffineTransform& tileToMapUnits,
                      const Rect& tileRectMapUnits) const;

    // The map units of a tile point of a layer with the extent (0 taken as
    // 4096): tile y grows downward, map y upward.
    static AffineTransform LayerTransform(const RectFP& tileRectMapUnits, uint32_t extent) noexcept;

    // The shared names of the engine layers, in order.
    const std::vector<std::shared_ptr<const String>>& LayerNames() const noexcept { return m_layerNames; }
    // The index of the engine layer with exactly the name, or -1.
    int32_t LayerIndex(const MString& name) const noexcept;
    // The web Mercator every object refers to.
    const std::shared_ptr<const Projection>& SharedProjection() const noexcept { return m_projection; }

private:
    struct TLayerState;
    void ConvertFeature(TLayerState& state, const DecodedFeature& feature) const;

    std::shared_ptr<ImportRules::CRuleSet> m_rules;
    ImportRules::CRuleArrayForFile* m_fileRule = nullptr;
    std::vector<std::shared_ptr<const String>> m_layerNames;
    std::shared_ptr<const Projection> m_projection;
};

} // namespace Mvt
} // namespace ZandrivelCore
