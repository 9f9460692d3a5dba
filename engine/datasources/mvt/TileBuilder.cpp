/*
 * Turns decoded tile layers into map objects. The constructor reads the rules once and keeps the
 * rule array for vector tiles; BuildTile then makes the outline object and passes each decoded
 * layer, with its own transform, through ConvertLayer to ConvertFeature. There the rules yield a
 * list of outputs for a feature, and each accepted output becomes one object in the entry its
 * layer name selects. Building changes only the new tile and the per-layer state, not the builder.
 */
#include "datasources/mvt/TileBuilder.h"

#include "datasources/mvt/FeatureGeometry.h"
#include "datasources/mvt/ObjectInput.h"
#include "datasources/mvt/Tile.h"
#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "geometry/projection/Projection.h"
#include "geometry/projection/WebMapTiles.h"
#include "importrules/builtin/VectorTileRules.h"
#include "importrules/rules/RuleSet.h"

#include <optional>

#include <fmt/format.h>

namespace ZandrivelCore::Mvt {
namespace {

// A name's place here is its layer index, as LayerIndex returns it, and BuildTile takes index 0
// for the tile's rectangle, so "outline" must stay first. Rule outputs that name a layer outside
// this table are dropped.
constexpr const char* KLayerNameTexts[TileBuilder::KLayerCount] = {
    "outline",    "boundary/major", "boundary/minor", "amenity/major", "amenity/minor",  "building",       "address",
    "land/major", "land/minor",     "place/major",    "place/minor",   "road/major",     "road/mid",       "road/minor",
    "path",       "railway",        "ferry",          "aerialway",     "waterway/major", "waterway/minor",
};

} // namespace

// What one layer's features share: one output list serves them all.
struct TileBuilder::TLayerState {
    // The references are borrowed from the arguments of ConvertLayer, so a state must not outlive
    // that call.
    Tile& tile;
    const DecodedLayer& layer;
    const AffineTransform& transform;
    const Rect& tileRect;
    String clipText;
    ImportRules::CRuleSet::Outputs outputs;
};

TileBuilder::TileBuilder() : TileBuilder(ImportRules::VectorTileRulesDocument()) {}

TileBuilder::TileBuilder(std::string_view rulesDocument)
    : m_rules(std::make_shared<ImportRules::CRuleSet>()),
      m_projection(std::make_shared<const Projection>(String(Projection::WebMercatorText))) {
    MemoryInputStream stream(rulesDocument.data(), rulesDocument.size());
    if (const uint32_t code = m_rules->Read(stream, nullptr))
        throw Result(code);
    // The rules are chosen by file name, so a made-up name with the right extension finds the
    // array that serves every tile.
    m_fileRule = m_rules->FindFileTypeRule(String("x.mvt"));
    if (!m_fileRule)
        throw Result(Result::Corrupt);
    for (const char* name : KLayerNameTexts)
        m_layerNames.push_back(std::make_shared<const String>(name));
}

TileBuilder::~TileBuilder() = default;

AffineTransform TileBuilder::LayerTransform(const RectFP& tileRectMapUnits, uint32_t extent) noexcept {
    const double units = extent == 0 ? double(DecodedLayer::KDefaultExtent) : double(extent);
    const double scale = (tileRectMapUnits.maxX - tileRectMapUnits.minX) / units;
    // The negative y scale turns the axis over: y becomes minY + scale * (units - y). With an
    // extent of 4096, tile y 0 lands on the north edge of a square tile, 4096 on minY and 1024
    // three quarters of the way up.
    return AffineTransform(scale, 0, 0, -scale, tileRectMapUnits.minX, tileRectMapUnits.minY + scale * units);
}

int32_t TileBuilder::LayerIndex(const MString& name) const noexcept {
    for (size_t i = 0; i < m_layerNames.size(); ++i)
        if (m_layerNames[i]->Equals(name))
            return int32_t(i);
    return -1;
}

std::shared_ptr<const Tile> TileBuilder::BuildTile(uint32_t zoom, int32_t tileX, int32_t tileY,
                                                   const std::vector<DecodedLayer>& layers) const {
    const RectFP tileRectFP = TileToMapRect(zoom, tileX, tileY);
    const Rect tileRect = tileRectFP.ToRect();
    auto tile = std::make_shared<Tile>();

    // The outline does not come from the rules: it is made for every tile, even one without
    // layers, and carries the feature identifier 0.
    auto outline = std::make_unique<CBasicMapObject>(m_layerNames[0], MapObjectType::Polygon, m_projection, 0, -1);
    Contour& corners = outline->AppendContour();
    corners.AppendPoint(OutlinePoint(tileRect.minX, tileRect.minY));
    corners.AppendPoint(OutlinePoint(tileRect.maxX, tileRect.minY));
    corners.AppendPoint(OutlinePoint(tileRect.maxX, tileRect.maxY));
    corners.AppendPoint(OutlinePoint(tileRect.minX, tileRect.maxY));
    corners.SetClosed(true);
    tile->LayerEntry(*m_layerNames[0]).objects.push_back(std::move(outline));

    // The extent may differ from layer to layer, so each gets its own transform; the unrounded
    // rectangle is used for it, while outline and clipping use the integer one.
    for (const DecodedLayer& layer : layers)
        ConvertLayer(*tile, layer, LayerTransform(tileRectFP, layer.extent), tileRect);
    return tile;
}

void TileBuilder::ConvertLayer(Tile& tile, const DecodedLayer& layer, const AffineTransform& tileToMapUnits,
                               const Rect& tileRectMapUnits) const {
    TLayerState state{tile, layer, tileToMapUnits, tileRectMapUnits, {}, {}};
    // Polygons keep their whole rings; the map store hides the cut edges along
    // this rectangle.
    state.clipText = String(fmt::format("{},{},{},{}", tileRectMapUnits.minX, tileRectMapUnits.minY,
                                        tileRectMapUnits.maxX, tileRectMapUnits.maxY));
    for (const DecodedFeature& feature : layer.features)
        ConvertFeature(state, feature);
}

void TileBuilder::ConvertFeature(TLayerState& state, const DecodedFeature& feature) const {
    ObjectInput input(state.layer, feature);
    ImportRules::CRuleSet::Apply(input, *m_fileRule, state.outputs, int32_t(feature.type));
    // Stays empty until an output is accepted, so a feature for which the rules keep nothing costs
    // no decoding.
    std::optional<Outline> geometry;
    for (const auto& output : state.outputs) {
        // Checked before LayerEntry is called, so that a refused output leaves no empty layer
        // entry in the tile.
        const int32_t layerIndex = LayerIndex(output->layer);
        if (layerIndex < 0 || output->objectType < 0 || output->objectType > int32_t(MapObjectType::Array))
            continue;
        // The reference holds until the object is added at the end of this pass, because no other
        // entry is appended in between.
        TileLayer& entry = state.tile.LayerEntry(output->layer);
        auto object = std::make_unique<CBasicMapObject>(
            m_layerNames[size_t(layerIndex)], MapObjectType(output->objectType), m_projection, feature.identifier, -1);
        object->SetFeatureInfo(FeatureInfo::FromWord(output->featureInfo));
        if (output->attributes.Length() > 0)
            object->SetStringAttributes(output->attributes);
        // Every output of a feature has the same drawing commands: decoded once.
        if (!geometry)
            geometry = DecodeFeatureGeometry(feature.geometry, state.transform);
        // Lines are really cut at the tile's rectangle. The clipped outline is a separate one, so
        // its contours can be moved out while the decoded geometry stays whole for the feature's
        // other outputs.
        if (object->ObjectType() == MapObjectType::Line) {
            Outline clipped = geometry->ClipToRect(state.tileRect);
            for (Contour& contour : clipped.Contours())
                object->AppendContour(std::move(contour));
        } else {
            if (object->ObjectType() == MapObjectType::Polygon)
                object->SetStringAttribute(String("_clip"), state.clipText);
            // Copied, not moved: a later output of the same feature may need these contours again.
            for (const Contour& contour : geometry->Contours())
                object->AppendContour(Contour(contour));
        }
        entry.objects.push_back(std::move(object));
    }
}

} // namespace ZandrivelCore::Mvt
