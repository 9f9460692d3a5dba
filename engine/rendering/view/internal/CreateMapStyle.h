#pragma once

#include <memory>

namespace ZandrivelCore {

class CMap;
class CMapStyle;
class GraphicsContext;
enum class StyleValidation;
struct TStyleSheetContext;
struct XmlErrorLocation;

// What a style compile takes from the view: engine, style sheets, variables,
// current blend styles, style scale, resolution and night, at the rounded
// scale, with the variables "scale", "zoom" and "night" set to match.
TStyleSheetContext StyleSheetContextOf(const CMap& map);

// Compiles the view's style sheets. A scale or style scale of 0 means the
// view's own; a perspective context styles the map at the scale of its
// centre line (Result::TransformFailed when that line cannot be projected).
// With every section validated, a compile reading all sections runs first and
// is thrown away, so that errors in sections the scale skips are found too.
// Throws the compile's Result; the location, when given, receives the XML
// error position.
std::shared_ptr<const CMapStyle> CreateMapStyle(const CMap& map, GraphicsContext* context, double scale,
                                                double styleScale, XmlErrorLocation* location,
                                                StyleValidation validation);

} // namespace ZandrivelCore
