/*
 * Compiles a map's style sheets into a new CMapStyle. The map's settings are first gathered into a
 * context, non-zero arguments then replace its scales, and a tilted view corrects the scale last,
 * because that step multiplies whatever scale the context holds by then.
 */
#include "rendering/view/internal/CreateMapStyle.h"

#include "foundation/core/Result.h"
#include "graphics/context/GraphicsContext.h"
#include "rendering/style/MapStyle.h"
#include "rendering/style/StyleSheetContext.h"
#include "rendering/view/Map.h"

namespace ZandrivelCore {

TStyleSheetContext StyleSheetContextOf(const CMap& map) {
    TStyleSheetContext context;
    context.engine = map.Engine();
    context.styleSheets = map.StyleSheets();
    context.variables = map.Variables();
    if (map.CurrentBlendStyles())
        context.blendStyles = *map.CurrentBlendStyles();
    context.styleScale = map.StyleScale();
    context.resolution = map.Resolution();
    context.night = map.NightMode();
    context.validateAll = false;
    context.SetScale(map.ScaleDenominator());
    context.SetNightVariable();
    return context;
}

namespace {

// A tilted view is styled at the scale of its centre line: the display
// distance its projection spans per flat pixel scales the denominator.
void ApplyPerspectiveScale(const CMap& map, GraphicsContext& perspective, TStyleSheetContext& context) {
    const int32_t width = map.DisplayWidth();
    if (!perspective.NoClipToBounds() || width <= 0)
        return;
    const double middle = double(map.DisplayHeight() / 2);
    Point2<double> left(0, middle), right(width, middle);
    if (perspective.TransformPoint(left, 0) != Result::Success ||
        perspective.TransformPoint(right, 0) != Result::Success)
        throw Result(Result::TransformFailed);
    // On a display 800 pixels wide whose centre line runs from -200 to 1000 after the transform,
    // the ratio is 1200 / 800 = 1.5, and a denominator of 10000 becomes 15000. A ratio that is not
    // positive leaves the scale alone.
    const double spanPerPixel = (right.x - left.x) / width;
    if (spanPerPixel > 0)
        context.SetScale(context.scale * spanPerPixel);
}

} // namespace

std::shared_ptr<const CMapStyle> CreateMapStyle(const CMap& map, GraphicsContext* context, double scale,
                                                double styleScale, XmlErrorLocation* location,
                                                StyleValidation validation) {
    TStyleSheetContext styleContext = StyleSheetContextOf(map);
    if (scale != 0)
        styleContext.SetScale(scale);
    if (styleScale != 0)
        styleContext.styleScale = styleScale;
    if (context)
        ApplyPerspectiveScale(map, *context, styleContext);
    if (validation == StyleValidation::AllSections) {
        styleContext.validateAll = true;
        // This style is thrown away: it is built only for the checks made with validateAll on. The
        // style returned is compiled again with the flag off, so a validating call compiles twice.
        CMapStyle checked(styleContext, location);
        styleContext.validateAll = false;
    }
    return std::make_shared<const CMapStyle>(styleContext, location);
}

} // namespace ZandrivelCore
