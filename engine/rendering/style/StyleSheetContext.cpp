/*
 * Turns the view's scale and night flag into the variables that sheets read, rounding numbers to
 * whole ones: a zoom of 14.6 is stored as "15".
 */
#include "rendering/style/StyleSheetContext.h"

#include "geometry/shapes/Point.h"
#include "mapdata/db/TileCoord.h"

#include <string>

namespace ZandrivelCore {

void TStyleSheetContext::SetScale(double newScale) {
    scale = newScale;
    variables.Set(String("scale"), String(std::to_string(RoundHalfAway(newScale))));
    double zoom = WebMercatorZoomFromScale(newScale, KStyleZoomTileSize, resolution);
    variables.Set(String("zoom"), String(std::to_string(RoundHalfAway(zoom))));
}

void TStyleSheetContext::SetNightVariable() { variables.Set(String("night"), String(night ? "1" : "")); }

} // namespace ZandrivelCore
