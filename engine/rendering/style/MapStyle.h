#pragma once

#include "foundation/core/String.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/context/GraphicsContext.h"
#include "graphics/svg/StyleText.h"
#include "graphics/text/Font.h"
#include "mapdata/db/LayerRequest.h"
#include "rendering/style/LayerStyle.h"
#include "rendering/style/VariableDictionary.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace ZandrivelCore {

class CEngine;
class CIcon;
class PaintServer;
struct CMapDrawParam;
struct TStyleSheetContext;
struct XmlErrorLocation;
struct BlendStyle;

// The style sheets of a map view compiled for one scale. Immutable once built;
// shared by the draw pass, the map store and the view.
class CMapStyle {
public:
    // Compiles the context's style sheets in order. Throws the first error,
    // XML errors with the line and column where the reader stood (at the macro
    // reference for an error inside a replayed macro); the location, when
    // given, receives line, column and byte index, all -1 without an XML error.
    CMapStyle(const TStyleSheetContext& context, XmlErrorLocation* location);

    // Appends one request per layer, in layer order, over the region with the
    // style's scale and the layer's conditions.
    void LayerRequests(std::vector<TLayerRequest>& requests, const ClipRegion& region, ClipMode clipMode,
                       RequestSelector selector) const;
    // The drawing style the compiled style gives such an object, or null.
    const TDrawingStyle* FindStyle(const CMapDrawParam* param, const MString& attributes, MapObjectType objectType,
                                   const MString& layerName, FeatureInfo featureInfo, const MString& label) const;
    // The text of a definition, or null.
    const String* DefinitionText(const MString& id) const;
    // Adds the definition unless the id is present.
    void AddDefinition(const MString& id, const MString& text);
    // Blends the colours of the paints and layers with the blend styles.
    void ApplyBlendStyles(const std::vector<BlendStyle>& blendStyles);
    // Draws the line symbol (else the start or end symbol) of the first
    // "route/vector" style a route line meets into the route vector symbol;
    // leaves it empty when there is none.
    void RenderRouteVectorSymbol(const std::shared_ptr<CEngine>& engine);

    int32_t scale = 0;
    int32_t extentInPixels = 0;
    int32_t extentInMapUnits = 0;
    Paint borderPaint{Color(0xFFD3D3D3), nullptr};
    Paint backgroundPaint{Color(0xFFE6D8AD), nullptr};
    String defaultLabelFormat;
    std::vector<std::shared_ptr<CLayerStyle>> layers;
    std::vector<std::shared_ptr<CIcon>> icons;
    std::vector<std::shared_ptr<PaintServer>> paintServers;
    std::map<String, String, TNameLess> definitions;
    // The first layer with road="yes", -1 when there is none.
    int32_t splitIndex = -1;
    double resolution = 0.5;
    // The text styles and box styles label formats select by index.
    std::vector<Font> fonts;
    std::vector<TBoxStyle> boxStyles;
    // The route's line symbol drawn once, and its pixels relative to the symbol's anchor.
    Bitmap routeVectorSymbol;
    Rect routeVectorSymbolBounds;
};

} // namespace ZandrivelCore
