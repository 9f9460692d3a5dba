#pragma once

#include "geometry/shapes/Point.h"

namespace ZandrivelCore {

// A projection computed without PROJ, for the kinds common enough to be worth it.
class CFastProjection {
public:
    virtual ~CFastProjection() = default;
    // Longitude and latitude in degrees to projected units; throws Result::ProjectionOverflow where undefined.
    virtual Point2<double> Forward(const Point2<double>& degrees) const = 0;
    // Projected units to longitude and latitude in degrees.
    virtual Point2<double> Inverse(const Point2<double>& projected) const = 0;
};

// The spherical Mercator on a sphere of radius 6378137 used by web maps.
class CWebMercatorProjection final : public CFastProjection {
public:
    static constexpr double Radius = 6378137.0;

    // Throws Result::ProjectionOverflow at latitudes of 89.999 degrees and beyond, where y runs away.
    Point2<double> Forward(const Point2<double>& degrees) const override;
    // Never fails.
    Point2<double> Inverse(const Point2<double>& projected) const override;
};

} // namespace ZandrivelCore
