#pragma once

#include "geometry/shapes/Point.h"

namespace ZandrivelCore {

class GraphicsContext;
struct AffineTransform;
struct TIconDrawParam;

// Helpers the three kinds of icon share when they are placed.

// Refuses parameters an icon cannot be placed with: no context, or the label
// flag without a label context. Throws Result::General.
void CheckPlacingParam(const TIconDrawParam& param);

// The placement's translation (1/64 pixel) rounded down to whole units, held
// to the 32-bit range.
Point FlooredPosition(const AffineTransform& transform) noexcept;

// The pixel of a position in 1/64 pixel: (v + 32) / 64, truncating toward zero.
Point PixelOfPosition(const Point& position) noexcept;

// Switches a context's perspective off while it lives and puts the previous
// setting back, also when drawing throws.
class TPerspectiveOff {
public:
    explicit TPerspectiveOff(GraphicsContext& context);
    ~TPerspectiveOff();
    TPerspectiveOff(const TPerspectiveOff&) = delete;
    TPerspectiveOff& operator=(const TPerspectiveOff&) = delete;

private:
    GraphicsContext& m_context;
    bool m_previous;
};

} // namespace ZandrivelCore
