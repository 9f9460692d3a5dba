#include "geometry/shapes/MapGeometry.h"

#include "foundation/core/Result.h"
#include "geometry/projection/Geodesic.h"
#include "geometry/shapes/Path.h"

namespace ZandrivelCore {

MapGeometry::MapGeometry(const MPath& path, CoordType type, bool isClosed)
    : contours(1), coordType(type), closed(isClosed) {
    const size_t count = path.ContourCount();
    for (size_t c = 0; c < count; c++) {
        const ContourView source = path.Contour(c);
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

uint32_t DensifyContours(MapGeometry& geometry, double spacingMetres) {
    if (geometry.coordType != CoordType::Degrees)
        return Result::Unimplemented;
    std::vector<MapGeometry::VertexList> densified(1);
    for (const MapGeometry::VertexList& contour : geometry.contours) {
        if (contour.empty())
            continue;
        if (!densified.back().empty())
            densified.emplace_back();
        MapGeometry::VertexList& target = densified.back();
        const MapGeometry::Vertex* previous = geometry.closed && contour.size() > 2 ? &contour.back() : nullptr;
        for (const MapGeometry::Vertex& current : contour) {
            if (previous && previous->type == 0 && current.type == 0) {
                const std::vector<Point2<double>> points =
                    Wgs84LinePoints({previous->x, previous->y}, {current.x, current.y}, spacingMetres);
                for (size_t i = 1; i < points.size(); i++)
                    target.push_back({points[i].x, points[i].y, 0});
            } else {
                target.push_back(current);
            }
            previous = &current;
        }
    }
    geometry.contours = std::move(densified);
    return Result::Success;
}

} // namespace ZandrivelCore
