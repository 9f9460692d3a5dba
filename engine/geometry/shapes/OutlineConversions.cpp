/*
 * Reprojects every contour point in place, leaving types and closed flags as they are. The points
 * carry no record of their unit, so a repeated call would convert already converted values.
 */
#include "geometry/projection/Projection.h"
#include "geometry/shapes/Outline.h"

#include <cmath>

namespace ZandrivelCore {

void Outline::DegreesToMapUnits(const Projection& projection, int fractionalBits) {
    // With 3 fractional bits the scale is 1/8, so a stored 20 is projected as 2.5 degrees.
    const double scale = std::ldexp(1.0, -fractionalBits);
    for (ZandrivelCore::Contour& contour : m_contours) {
        for (OutlinePoint& point : contour.Points()) {
            const Point2<double> mapUnits = projection.DegreesToMapUnits({point.x * scale, point.y * scale});
            point.x = RoundHalfAway(mapUnits.x);
            point.y = RoundHalfAway(mapUnits.y);
        }
    }
}

void Outline::MapUnitsToDegrees(const Projection& projection, int fractionalBits) {
    const double scale = std::ldexp(1.0, fractionalBits);
    for (ZandrivelCore::Contour& contour : m_contours) {
        for (OutlinePoint& point : contour.Points()) {
            const Point2<double> degrees = projection.MapUnitsToDegrees({double(point.x), double(point.y)});
            // Scaled before rounding to keep the fraction: 2.5 degrees with 3 bits is stored as
            // 20.
            point.x = RoundHalfAway(degrees.x * scale);
            point.y = RoundHalfAway(degrees.y * scale);
        }
    }
}

} // namespace ZandrivelCore
