/*
 * Carries shapes between the engine's integer paths and contours of double vertices, and refines
 * geometries in degrees. A path or rectangle comes in through a constructor, DensifyContours may
 * then add geodesic points, and ToOutline rounds the vertices back to integers. The coordinate
 * type is only a label here: ToOutline does not convert units, so the vertices must already be in
 * map units when it is called.
 */
#include "geometry/shapes/MapGeometry.h"

#include "foundation/core/Result.h"
#include "geometry/projection/Geodesic.h"
#include "geometry/shapes/Outline.h"
#include "geometry/shapes/Path.h"
#include "geometry/shapes/PointSequence.h"

#include <algorithm>
#include <cmath>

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

MapGeometry::MapGeometry(const RectFP& rect, CoordType type) : coordType(type), closed(true) {
    contours.push_back(
        {{rect.minX, rect.minY, 0}, {rect.minX, rect.maxY, 0}, {rect.maxX, rect.maxY, 0}, {rect.maxX, rect.minY, 0}});
}

RectFP MapGeometry::Bounds() const noexcept {
    if (contours.empty() || contours.front().empty())
        return RectFP();
    TPointBounds bounds;
    for (const VertexList& contour : contours) {
        for (const Vertex& vertex : contour)
            bounds.Add({vertex.x, vertex.y});
    }
    return bounds.Bounds();
}

namespace {

int32_t RoundToInt32(double value) {
    const double rounded = std::round(value);
    // Written as a negated range test so that a NaN, which fails both comparisons, throws too. The
    // test follows the rounding: 2147483647.4 rounds down and passes, 2147483647.5 rounds up and
    // throws.
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0))
        throw Result(Result::FixedPointOverflow);
    return int32_t(rounded);
}

} // namespace

Outline MapGeometry::ToOutline() const {
    Outline outline;
    for (const VertexList& vertices : contours) {
        if (vertices.empty())
            continue;
        Contour& contour = outline.AppendContour();
        contour.SetClosed(closed);
        for (const Vertex& vertex : vertices)
            contour.Points().emplace_back(RoundToInt32(vertex.x), RoundToInt32(vertex.y), vertex.type);
    }
    return outline;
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
        // Starting from the last vertex makes the closing edge the first one handled: a closed A,
        // B, C runs C to A, A to B, B to C. With two points or fewer, or an open geometry, there
        // is no previous vertex and the first is copied as it stands.
        const MapGeometry::Vertex* previous = geometry.closed && contour.size() > 2 ? &contour.back() : nullptr;
        for (const MapGeometry::Vertex& current : contour) {
            if (previous && previous->type == 0 && current.type == 0) {
                const std::vector<Point2<double>> points =
                    Wgs84LinePoints({previous->x, previous->y}, {current.x, current.y}, spacingMetres);
                // Skips index 0, the edge's start, which the edge ending there adds; otherwise
                // each shared vertex would appear twice.
                for (size_t i = 1; i < points.size(); i++)
                    target.push_back({points[i].x, points[i].y, 0});
            } else {
                // Edges touching a control point are not divided, so curves keep their controls
                // and types.
                target.push_back(current);
            }
            previous = &current;
        }
    }
    // Replaced only after the loop, since the contour and previous still refer into the old list.
    geometry.contours = std::move(densified);
    return Result::Success;
}

} // namespace ZandrivelCore
