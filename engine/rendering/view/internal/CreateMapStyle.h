#pragma once

#include "rendering/view/MapStyleContext.h"

#include <memory>

namespace ZandrivelCore {

class CMap;
class CMapStyle;
class GraphicsContext;
enum class StyleValidation;
struct TStyleSheetContext;
struct XmlErrorLocation;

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
