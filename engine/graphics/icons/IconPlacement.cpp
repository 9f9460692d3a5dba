/*
 * Helps to place icons: checks the parameters, turns 1/64 pixel translations into whole pixels and
 * switches perspective off for the length of a scope.
 */
#include "graphics/icons/IconPlacement.h"

#include "foundation/core/Result.h"
#include "geometry/shapes/Rect.h"
#include "geometry/transform/AffineTransform.h"
#include "graphics/context/GraphicsContext.h"
#include "graphics/icons/Icon.h"

#include <algorithm>
#include <cmath>

namespace ZandrivelCore {

namespace {

int32_t Held(double v) noexcept {
    // NaN goes to 0 as RoundHalfAway sends it; the clamp keeps the cast defined.
    if (v != v)
        return 0;
    return int32_t(std::clamp(v, double(Rect::Lowest), double(Rect::Highest)));
}

} // namespace

void CheckPlacingParam(const TIconDrawParam& param) {
    if (!param.context || (param.label && !param.labelContext))
        throw Result(Result::General);
}

Point FlooredPosition(const AffineTransform& transform) noexcept {
    return Point(Held(std::floor(transform.tx)), Held(std::floor(transform.ty)));
}

// Adding 32, half a pixel, rounds a positive position to the nearest pixel: 95 gives 1 and 96
// gives 2. The sum is 64 bits wide, so it cannot overflow near the int32_t limit.
Point PixelOfPosition(const Point& position) noexcept {
    return Point(int32_t((int64_t(position.x) + 32) / 64), int32_t((int64_t(position.y) + 32) / 64));
}

TPerspectiveOff::TPerspectiveOff(GraphicsContext& context)
    : m_context(context), m_previous(context.EnablePerspective(false)) {}

// Puts back the earlier setting instead of switching perspective on, so guards can be nested.
TPerspectiveOff::~TPerspectiveOff() { m_context.EnablePerspective(m_previous); }

} // namespace ZandrivelCore
