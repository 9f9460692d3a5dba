#pragma once

#include "geometry/shapes/Point.h"
#include "geometry/shapes/Rect.h"
#include "geometry/transform/AffineTransform.h"

#include <cstdint>

namespace ZandrivelCore {

class MWritableContour;

// Whether display values are whole pixels or already in 1/64 pixel.
enum class DisplayUnits {
    Pixels,
    SixtyFourths
};

// The map view's mapping from map units to display units of 1/64 pixel, with
// its inverse, the display scale and the step by which contours are thinned
// when zoomed far out. Every change recomputes the derived values; a change
// that makes the forward transform singular throws Result::NoInverse, keeping the new
// forward transform, an uninverted copy of it as inverse, and the old scale
// and thinning step.
class ViewTransform {
public:
    // The identity in both directions, updated.
    ViewTransform() { Update(); }

    // Map units to 1/64 pixel.
    const AffineTransform& Forward() const noexcept { return m_forward; }
    // 1/64 pixel to map units.
    const AffineTransform& Inverse() const noexcept { return m_inverse; }
    // Map units within which runs of on-curve points are thinned; 1 for none.
    int32_t ThinningStep() const noexcept { return m_thinningStep; }
    // Display length in pixels of 32 map units.
    double Scale() const noexcept { return m_scale; }

    // Replaces the forward transform and updates.
    void SetForward(const AffineTransform& forward);
    // Recomputes inverse, scale and thinning step; throws Result::NoInverse when singular.
    void Update();
    // Moves the display by (dx, dy) pixels, or 1/64 pixels when told so.
    void Pan(double dx, double dy, DisplayUnits units = DisplayUnits::Pixels);
    // Shows map point p afterwards where p + (dx, dy) was shown.
    void TranslateMap(double dx, double dy);
    // Mirrors the y axis, so that north points up on a y-down display.
    void FlipY();
    // Rotates (radians) and scales the display about a display point in pixels;
    // nothing at all for angle 0 and factor 1.
    void RotateAndScaleAbout(double angle, double factor, double x, double y);
    // Sets the absolute rotation about a display point in pixels; nothing when
    // it is already that.
    void SetRotationAbout(double angle, double x, double y);

    // A display point in map units.
    Point2<double> DisplayToMap(Point2<double> point, DisplayUnits units = DisplayUnits::Pixels) const noexcept;
    // The bounding box in map units of a display rectangle, corners rounded.
    Rect DisplayRectToMap(const Rect& rect, DisplayUnits units = DisplayUnits::Pixels) const noexcept;
    // The bounding box in map units of a display rectangle, in doubles.
    RectFP DisplayRectToMapFP(const RectFP& rect, DisplayUnits units = DisplayUnits::Pixels) const noexcept;

    // Transforms the contour's points in place from map units to 1/64 pixel,
    // thinning runs of on-curve points closer than the thinning step; allocates
    // nothing. A contour without contiguous storage is left as it is.
    void TransformContour(MWritableContour& contour) const;

    // A copy whose forward transform lies the fraction t of the way to the
    // other's, for animated changes of view.
    ViewTransform Combined(const ViewTransform& other, double t) const;
    // The first transform interpolated towards the second at t (t <= 0 the
    // first, t >= 1 the second; rotation, scales and translation in between), updated.
    static ViewTransform Interpolated(const ViewTransform& from, const ViewTransform& to, double t) {
        return from.Combined(to, t);
    }

private:
    void AboutDisplayPoint(double x, double y, double angle, double factor);

    AffineTransform m_forward;
    AffineTransform m_inverse;
    int32_t m_thinningStep = 1;
    double m_scale = 1;
};

} // namespace ZandrivelCore
