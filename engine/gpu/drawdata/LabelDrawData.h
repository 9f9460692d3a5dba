#pragma once

#include "gpu/drawdata/DrawDataBase.h"

namespace ZandrivelCore {

struct Transform3D;

// The labels and notices of one view, as the back end draws them.
class CLabelDrawData : public CDrawDataBase {
public:
    // Draws the label quads through the frame matrix (map units to clip space).
    virtual void DrawLabels(const Transform3D& frameMatrix) = 0;
    // Draws the notices, fixed to the screen.
    virtual void DrawNotices() = 0;

    // Multiply the labels' colour (first) and fade the previous set out (second).
    float fadeParams[2] = {1, 0};
};

} // namespace ZandrivelCore
