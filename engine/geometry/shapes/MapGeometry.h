#pragma once

#include "geometry/shapes/CoordType.h"
#include "geometry/shapes/Rect.h"

#include <cstdint>
#include <vector>

namespace ZandrivelCore {

class MPath;
class Outline;

// The geometry record that finding and inserting map objects take: contours of
// double points with one coordinate type and one closed flag for them all.
struct MapGeometry {
    struct Vertex {
        double x = 0;
        double y = 0;
        // As OutlinePoint types: 0 on-curve.
        int32_t type = 0;

        friend constexpr bool operator==(const Vertex&, const Vertex&) noexcept = default;
    };
    using VertexList = std::vector<Vertex>;

    std::vector<VertexList> contours;
    CoordType coordType = CoordType::Degrees;
    bool closed = false;

    MapGeometry() = default;
    // The points of the path as on-curve vertices. Empty source contours leave no
    // trace and the result always has at least one contour; control points become
    // plain points and the source's own closed flags are not used.
    MapGeometry(const MPath& path, CoordType type, bool isClosed);
    // One closed contour of the rectangle's corners in the order (min x, min y),
    // (min x, max y), (max x, max y), (max x, min y).
    MapGeometry(const RectFP& rect, CoordType type);

    // The box around every point of every contour (as BoundsOfPoints); all
    // zero when the first contour has no points.
    RectFP Bounds() const noexcept;
    // The contours with points as an outline of map units, rounded half away
    // from zero, each with the geometry's closed flag and the points' types; a
    // coordinate outside the 32-bit range, or not a number, throws
    // Result::FixedPointOverflow.
    Outline ToOutline() const;
};

// Inserts points along the geodesics between consecutive on-curve points of a
// geometry in degrees, at most the spacing in metres apart; for a closed
// geometry the closing edge's points come first in each contour. Returns
// Result::Success, or Result::Unimplemented leaving the geometry unchanged when it is not in degrees.
uint32_t DensifyContours(MapGeometry& geometry, double spacingMetres);

} // namespace ZandrivelCore
