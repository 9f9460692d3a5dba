/*
 * Builds the compiled style of a map view and answers queries on it. The constructor runs one
 * handler per sheet over the same style and compile state, then makes the fonts, extents and
 * condition lists, draws the route symbol and blends the colours last. FindStyle and
 * RenderRouteVectorSymbol use a layer's condition list to turn an object into a position in its
 * styles; a null list stands for entry 0. LayerRequests puts the same lists into the data
 * requests.
 */
#include "rendering/style/MapStyle.h"

#include "foundation/core/Result.h"
#include "foundation/xml/Sax.h"
#include "geometry/shapes/Point.h"
#include "geometry/shapes/Rect.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "graphics/icons/Icon.h"
#include "graphics/paint/PaintServer.h"
#include "rendering/draw/MapDrawParam.h"
#include "rendering/style/BlendStyle.h"
#include "rendering/style/StyleCompileState.h"
#include "rendering/style/StyleSheetContext.h"
#include "rendering/style/StyleSheetData.h"
#include "rendering/style/StyleSheetHandler.h"

#include <algorithm>
#include <cmath>

namespace ZandrivelCore {

namespace {

// Objects of a legend sample stand anywhere.
constexpr int32_t KSampleBound = 320000000;
// The layer whose line symbol marks the direction of a route drawn as vectors.
constexpr const char* KRouteVectorLayer = "route/vector";

// Puts the location of the reader's error into the code, the way the reader packs it.
uint32_t WithLocation(uint32_t code, const XmlErrorLocation& location) {
    // Only XML errors carry a location; other codes pass through unchanged.
    if (code < Result::XmlErrorBase || code > Result::XmlErrorLast)
        return code;
    // The error number sits above the low 24 bits of the offset from the base; those low bits are
    // dropped here and rebuilt from the line and column.
    uint32_t xmlError = (code - Result::XmlErrorBase) >> 24;
    return Result::Xml(xmlError, uint32_t(location.lineNumber), uint32_t(location.columnNumber)).Code();
}

void ApplyBlend(Paint& paint, Color color) {
    // A fully transparent blend colour means no blending, so paint and server stay as they are.
    if (color.Alpha() == 0)
        return;
    paint.color.Blend(color);
    // The server may be shared with other styles, so a blended copy replaces the pointer instead
    // of the server being changed.
    if (paint.server)
        paint.server = paint.server->CopyBlended(color);
}

void ApplyBlend(Color& target, Color color) {
    if (color.Alpha() != 0)
        target.Blend(color);
}

void BlendLabel(TLabelStyle& label, const BlendStyle& blend) {
    // Extra labels hang off one another as a chain, so one pass reaches them all.
    for (TLabelStyle* entry = &label; entry; entry = entry->extraLabel.get()) {
        ApplyBlend(entry->color, blend.text);
        ApplyBlend(entry->glowColor, blend.textGlow);
        ApplyBlend(entry->triangleColor, blend.border);
    }
}

void BlendDrawingStyle(TDrawingStyle& style, const BlendStyle& blend) {
    ApplyBlend(style.fill, blend.main);
    ApplyBlend(style.line.fill, blend.main);
    ApplyBlend(style.bridge.line.fill, blend.main);
    ApplyBlend(style.bridge.shadow, blend.main);
    ApplyBlend(style.tunnel.line.fill, blend.main);
    ApplyBlend(style.border, blend.border);
    ApplyBlend(style.line.border, blend.border);
    ApplyBlend(style.bridge.line.border, blend.border);
    ApplyBlend(style.bridge.border, blend.border);
    ApplyBlend(style.tunnel.line.border, blend.border);
    BlendLabel(style.label, blend);
    // Assigned rather than blended: the icon takes this colour as it stands.
    style.iconColor = blend.icon;
}

} // namespace

CMapStyle::CMapStyle(const TStyleSheetContext& context, XmlErrorLocation* location) : resolution(context.resolution) {
    std::string entityText;
    AppendEntityDeclarations(context.variables, entityText);
    if (location)
        *location = XmlErrorLocation();
    // One state for all sheets, so that font and box indices in label formats keep counting from
    // sheet to sheet.
    TStyleCompileState state;
    for (const std::shared_ptr<const StyleSheetData>& sheet : context.styleSheets) {
        // A map that has not been given its sheets holds one empty entry; it adds nothing.
        if (!sheet)
            continue;
        CStyleSheetHandler handler(*this, context, sheet->Text(), &state);
        XmlErrorLocation local;
        try {
            handler.Parse(entityText, local);
        } catch (const Result& result) {
            // The caller gets its location before the throw, since a constructor that fails hands
            // back nothing else.
            if (location)
                *location = local;
            throw Result(WithLocation(result.Code(), local));
        }
    }
    // Made in the order of the state's list, because compiled label expressions refer to fonts by
    // that index.
    fonts.reserve(state.fonts.size());
    for (const FontSpec& spec : state.fonts)
        fonts.emplace_back(context.engine, spec);
    boxStyles = std::move(state.boxStyles);
    scale = RoundHalfAway(context.scale);
    double largest = 0;
    for (const std::shared_ptr<CLayerStyle>& layer : layers)
        largest = std::max(largest, layer->extent);
    extentInPixels = int32_t(std::ceil(largest));
    // Metres per pixel at this scale, times 32, times the extent. With resolution 0.5, scale 10000
    // and an extent of 10 pixels that is 1.7639 * 32 * 10 = 564.4, rounded up to 565.
    extentInMapUnits =
        int32_t(std::ceil(context.resolution / TStyleSheetContext::KPointsPerMetre * context.scale * 32 * largest));
    // The condition lists come before the route symbol, which picks its style
    // by them; the symbol is drawn in the sheets' own colours, before blending.
    for (const std::shared_ptr<CLayerStyle>& layer : layers) {
        // A lone always-true entry needs no matching; the null list tells FindStyle to take entry
        // 0.
        if (layer->styles.size() == 1 && layer->styles[0].condition.Kind() == ConditionKind::Always)
            continue;
        std::vector<MapDataCondition> conditions;
        for (const TConditionalStyle& entry : layer->styles)
            conditions.push_back(entry.condition);
        layer->conditionList = std::make_shared<const MapDataConditionList>(std::move(conditions));
    }
    RenderRouteVectorSymbol(context.engine);
    ApplyBlendStyles(context.blendStyles);
}

const TDrawingStyle* CMapStyle::FindStyle(const CMapDrawParam* param, const MString& attributes,
                                          MapObjectType objectType, const MString& layerName, FeatureInfo featureInfo,
                                          const MString& label) const {
    if (param && !param->drawObjects)
        return nullptr;
    // The label comes first, followed by the attributes, in the one string the conditions are
    // matched against.
    String fields(label);
    fields.Append(attributes);
    const Rect bounds{-KSampleBound, -KSampleBound, KSampleBound, KSampleBound};
    for (const std::shared_ptr<CLayerStyle>& layer : layers) {
        if (!layerName.LayerMatch(layer->name))
            continue;
        if (param && param->disabledLayers.contains(layer->name))
            continue;
        if (layer->styles.empty())
            continue;
        if (!layer->conditionList)
            return &layer->styles[0].style;
        int32_t index = layer->conditionList->MatchFields(0, objectType, layerName, featureInfo, fields, &bounds);
        // A negative index means that no entry matched; the search then goes on with the next
        // layer.
        if (index >= 0 && size_t(index) < layer->styles.size())
            return &layer->styles[size_t(index)].style;
    }
    return nullptr;
}

void CMapStyle::RenderRouteVectorSymbol(const std::shared_ptr<CEngine>& engine) {
    const String routeVector(KRouteVectorLayer);
    const Rect bounds{-KSampleBound, -KSampleBound, KSampleBound, KSampleBound};
    for (const std::shared_ptr<CLayerStyle>& layer : layers) {
        if (!routeVector.LayerMatch(layer->name) || layer->styles.empty())
            continue;
        size_t index = 0;
        if (layer->conditionList) {
            const int32_t matched =
                layer->conditionList->MatchFields(0, MapObjectType::Line, routeVector,
                                                  FeatureInfo::FromWord(FeatureInfo::KDefaultWord), String(), &bounds);
            if (matched < 0 || size_t(matched) >= layer->styles.size())
                continue;
            index = size_t(matched);
        }
        const TLineStyle& line = layer->styles[index].style.line;
        const std::shared_ptr<CIcon>& icon = line.symbol        ? line.symbol
                                             : line.startSymbol ? line.startSymbol
                                                                : line.endSymbol;
        // The first style the route line meets decides: without a symbol the search ends here
        // instead of going on to later layers.
        if (!icon)
            return;
        const Rect symbolBounds = icon->Bounds();
        if (symbolBounds.IsEmpty())
            return;
        // The bounds come from the sheet; a symbol beyond the largest bitmap a
        // file may ask for is refused as SVG targets are.
        if (uint64_t(symbolBounds.Width()) * uint64_t(symbolBounds.Height()) * 4 > Bitmap::MaxRecordPixelBytes)
            throw Result(Result::Corrupt);
        C32BitColorBitmapGraphicsContext context(engine, int32_t(symbolBounds.Width()), int32_t(symbolBounds.Height()));
        // Moves the symbol's minimum corner to the bitmap's origin: bounds from -8 to 8 are drawn
        // at an offset of 8.
        icon->Draw(context, Point{-symbolBounds.minX, -symbolBounds.minY}, Color(0));
        routeVectorSymbol = std::move(*context.GetBitmap());
        routeVectorSymbolBounds = symbolBounds;
        return;
    }
}

const String* CMapStyle::DefinitionText(const MString& id) const {
    // Points into the map, whose nodes keep their address as definitions are added.
    auto found = definitions.find(String(id));
    return found == definitions.end() ? nullptr : &found->second;
}

void CMapStyle::AddDefinition(const MString& id, const MString& text) { definitions.emplace(String(id), String(text)); }

void CMapStyle::ApplyBlendStyles(const std::vector<BlendStyle>& blendStyles) {
    if (blendStyles.empty())
        return;
    if (const BlendStyle* blend = FindBlendStyle(blendStyles, String("map-border")))
        ApplyBlend(borderPaint, blend->main);
    if (const BlendStyle* blend = FindBlendStyle(blendStyles, String("map-extent")))
        ApplyBlend(backgroundPaint, blend->main);
    for (const std::shared_ptr<CLayerStyle>& layer : layers) {
        const BlendStyle* blend = FindBlendStyle(blendStyles, layer->name);
        if (!blend)
            continue;
        // The blend is written into the entries themselves, so a second call would blend them
        // again.
        for (TConditionalStyle& entry : layer->styles)
            BlendDrawingStyle(entry.style, *blend);
    }
}

void CMapStyle::LayerRequests(std::vector<TLayerRequest>& requests, const ClipRegion& region, ClipMode clipMode,
                              RequestSelector selector) const {
    requests.reserve(requests.size() + layers.size());
    for (const std::shared_ptr<CLayerStyle>& layer : layers) {
        TLayerRequest& request = requests.emplace_back();
        request.layerName = layer->name;
        request.region = region;
        request.clipMode = clipMode;
        request.scaleDenominator = scale;
        request.selector = selector;
        // Null for a layer whose only entry is always true, so such a request carries no
        // condition.
        request.condition = layer->conditionList;
    }
}

} // namespace ZandrivelCore
