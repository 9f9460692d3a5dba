/*
 * Hands points to the context's integer TransformPoint, so the context's own mapping and rounding
 * apply.
 */
#include "graphics/context/GraphicsContextTransformer.h"

#include "graphics/context/GraphicsContext.h"

namespace ZandrivelCore {

uint32_t TGraphicsContextTransformer::Transform(Point& point, int fractionalBits) {
    return m_context.TransformPoint(point, fractionalBits);
}

} // namespace ZandrivelCore
