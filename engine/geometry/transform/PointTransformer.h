#pragma once

#include <cstdint>

namespace ZandrivelCore {

struct Point;

// Passes single integer points through some mapping (a graphics context's
// perspective, for one).
class MPointTransformer {
public:
    virtual ~MPointTransformer() = default;
    // Transforms the point in place; the coordinate-type code tells its unit.
    // Returns Result::Success or the failure's code.
    virtual uint32_t Transform(Point& point, int coordType) = 0;
};

} // namespace ZandrivelCore
