#include "rendering/style/DrawingStyle.h"

#include <algorithm>
#include <cmath>

namespace ZandrivelCore {

void TDrawingStyle::Finish() {
    // What the style elements set beyond the defaults widens this; with
    // default records nothing reaches beyond the geometry.
    double polygonReach = std::abs(borderOffset) + borderWidth / 2;
    extent = std::max({polygonReach, line.extent, bridge.extent, tunnel.extent});
}

} // namespace ZandrivelCore
