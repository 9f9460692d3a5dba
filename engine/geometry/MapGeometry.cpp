/*
 * Copies a shape's contours into lists of double vertices whose third component is 0, dropping the
 * point types.
 */
#include "geometry/MapGeometry.h"

#include "geometry/Path.h"

namespace ZandrivelCore {

MapGeometry::MapGeometry(const MPath& path, CoordType type, bool isClosed)
    : contours(1), coordType(type), closed(isClosed) {
    const size_t count = path.ContourCount();
    for (size_t c = 0; c < count; c++) {
        const ContourView source = path.Contour(c);
        // A slot left empty is reused by the next contour, so only the last list can be empty.
        if (!contours.back().empty())
            contours.emplace_back();
        VertexList& target = contours.back();
        target.reserve(source.PointCount());
        for (size_t i = 0; i < source.PointCount(); i++) {
            const OutlinePoint point = source.At(i);
            target.push_back({double(point.x), double(point.y), 0});
        }
    }
}

} // namespace ZandrivelCore
