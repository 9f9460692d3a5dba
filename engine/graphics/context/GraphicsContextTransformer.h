#pragma once

#include "geometry/transform/PointTransformer.h"

#include <cstdint>

namespace ZandrivelCore {

class GraphicsContext;

// Passes points through a graphics context's own mapping (the perspective of a
// perspective context), so that shape operations can project whole paths.
class TGraphicsContextTransformer final : public MPointTransformer {
public:
    // Uses the context, which outlives the transformer.
    explicit TGraphicsContextTransformer(GraphicsContext& context) noexcept : m_context(context) {}

    // Maps the point through GraphicsContext::TransformPoint with the number of
    // fractional bits its coordinates have, rounding half away from zero;
    // returns that call's code.
    uint32_t Transform(Point& point, int fractionalBits) override;

private:
    GraphicsContext& m_context;
};

} // namespace ZandrivelCore
