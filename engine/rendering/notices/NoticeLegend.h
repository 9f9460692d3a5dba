#pragma once

#include "foundation/core/Result.h"
#include "geometry/shapes/Point.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace ZandrivelCore {

class Bitmap;
class CMap;
class ThreadSafeNavigationState;

// What a legend notice needs of the legend that draws it: the legend itself
// lives with the framework, above map rendering.
class MNoticeLegend {
public:
    virtual ~MNoticeLegend() = default;

    // Draws the legend as a notice of the map into a new 32-bit colour bitmap
    // of the width for the display position (pixels) it will be shown at;
    // scale, blend style, route colour, scale bar and heights come from that
    // map, which may be a copy drawn on another thread than the main map's.
    // On failure an empty bitmap, with the code in the result.
    virtual Bitmap CreateNoticeBitmap(CMap& map, double width, std::string_view widthUnit, const Point& position,
                                      Result& result) = 0;
    // The length in whole pixels at the legend's resolution.
    virtual int32_t ToPixels(double value, std::string_view unit) const = 0;
    // True when some line shows the scale, whose length depends on where it is measured.
    virtual bool HasScale() const = 0;
    // The shared navigation state the legend shows.
    virtual std::shared_ptr<ThreadSafeNavigationState> NavigationState() const = 0;
    // Shows another navigation state from now on.
    virtual void SetNavigationState(std::shared_ptr<ThreadSafeNavigationState> state) = 0;
    // The navigation state's change counter: every new route and set of turns moves it.
    virtual int32_t NavigationChangeCount() const = 0;
};

} // namespace ZandrivelCore
