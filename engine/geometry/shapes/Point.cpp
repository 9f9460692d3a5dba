/*
 * Box test, stream form and unit scaling for the point types, where Read and Write have to keep
 * the same order of x and y.
 */
#include "geometry/shapes/Point.h"

#include "foundation/io/InputStream.h"
#include "foundation/io/OutputStream.h"

#include <cmath>

namespace ZandrivelCore {

bool Point::BoxContains(const Point& corner, const Point& test) const noexcept {
    auto between = [](int32_t a, int32_t b, int32_t v) { return a <= b ? a <= v && v <= b : b <= v && v <= a; };
    return between(x, corner.x, test.x) && between(y, corner.y, test.y);
}

Point Point::Read(InputStream& stream) {
    // Two separate statements fix the order of the reads, x first, to match Write.
    const int32_t x = stream.ReadVarInt32();
    const int32_t y = stream.ReadVarInt32();
    return {x, y};
}

void Point::Write(OutputStream& stream) const {
    stream.WriteVarInt(x);
    stream.WriteVarInt(y);
}

Point3 Point3::Normalized(const Point3& vector) noexcept {
    const double length = std::sqrt(vector.x * vector.x + vector.y * vector.y + vector.z * vector.z);
    // A NaN length fails this test too, so such a vector also ends up as (1, 0, 0).
    if (length > 0)
        return {vector.x / length, vector.y / length, vector.z / length};
    return {1, 0, 0};
}

} // namespace ZandrivelCore
