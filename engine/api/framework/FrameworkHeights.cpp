/*
 * Looks up heights for a batch of points whose coordinates come as two strided arrays. The points
 * are copied into one vector, converted to map units where needed and passed to the map in a
 * single call.
 */
#include "api/framework/Framework.h"
#include "foundation/core/Result.h"
#include "rendering/view/Map.h"

#include <algorithm>
#include <cstring>

namespace ZandrivelCore {

namespace {

constexpr double KNoHeight = -32768;

// The value strideBytes times index past the first; copied out, since a
// caller's stride need not keep doubles aligned.
double Strided(const double* first, size_t strideBytes, size_t index) {
    double value = 0;
    // The stride counts bytes, not doubles: with x and y interleaved it is 16, and index 2 reads
    // 32 bytes past first.
    std::memcpy(&value, reinterpret_cast<const char*>(first) + strideBytes * index, sizeof value);
    return value;
}

} // namespace

std::vector<double> Framework::Heights(const double* x, const double* y, size_t strideBytes, size_t count,
                                       CoordType type, uint32_t& code) {
    std::vector<double> heights;
    code = ResultOf([&] {
        std::vector<Point2<double>> points(count);
        for (size_t i = 0; i < count; ++i)
            points[i] = {Strided(x, strideBytes, i), Strided(y, strideBytes, i)};
        if (type != CoordType::MapUnits)
            m_map->ConvertCoords(&points.data()->x, &points.data()->y, sizeof(Point2<double>), count, type,
                                 CoordType::MapUnits, PerspectiveContext());
        heights = m_map->Heights(points);
    });
    if (code != Result::Success) {
        // Callers get count entries even on failure, all set to KNoHeight.
        heights.assign(count, KNoHeight);
        return heights;
    }
    // One known height is enough for Success: {-32768, 120} succeeds, while an empty batch gives
    // NotFound.
    const bool anyKnown = std::any_of(heights.begin(), heights.end(), [](double h) { return h != KNoHeight; });
    code = anyKnown ? Result::Success : Result::NotFound;
    return heights;
}

} // namespace ZandrivelCore
