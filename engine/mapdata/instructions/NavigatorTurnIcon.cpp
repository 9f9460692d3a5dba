#include "foundation/core/Result.h"
#include "geometry/shapes/Contour.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "graphics/context/Engine.h"
#include "mapdata/routes/NavigatorTurn.h"
#include "mapdata/routes/RouteProfile.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>

namespace ZandrivelCore {

namespace {

// Below this the arrow head and the stem run into each other.
constexpr int32_t KMinIconPixels = 12;
// Sharper turns would bring the arm down onto the stem.
constexpr double KMaxDrawnAngleDegrees = 135;

// A point at a distance (1/64 pixel) from the centre along the arm's
// direction, whose sine and cosine are given; y grows downwards.
Point AlongArm(int32_t centre, int32_t distance, double sine, double cosine) {
    return Point(RoundHalfAway(centre + distance * sine), RoundHalfAway(centre - distance * cosine));
}

OnCurveContour Polyline(std::initializer_list<Point> points, bool closed) {
    OnCurveContour line;
    for (const Point& point : points)
        line.AppendPointUnlessRepeated(point);
    line.SetClosed(closed);
    return line;
}

// A half-drawn arrow would point the wrong way, so a failed drawing call fails the icon.
void Check(uint32_t code) {
    if (code != Result::Success)
        throw Result(code);
}

} // namespace

Bitmap NavigatorTurn::DrawIcon(std::shared_ptr<CEngine> engine, const RouteProfile& profile, int32_t sizePixels,
                               Color color) const {
    const int32_t size = std::max(sizePixels, KMinIconPixels);
    CEngine& drawingEngine = *engine;
    C32BitColorBitmapGraphicsContext context(std::move(engine), size, size);
    CEngine::TDrawingScope drawing(drawingEngine);
    context.SetColor(color);

    const double angle =
        std::clamp(Turn.TurnAngle, -KMaxDrawnAngleDegrees, KMaxDrawnAngleDegrees) * std::numbers::pi / 180;
    const double sine = std::sin(angle);
    const double cosine = std::cos(angle);

    StrokeParam stroke;
    stroke.width = size / 8.0;
    stroke.lineCap = LineCap::Butt;
    stroke.lineJoin = LineJoin::Round;
    stroke.miterLimit = 2;
    context.SetStrokeParam(stroke);

    // All in 1/64 pixel: the full size, the centre, the arrow head's half
    // width and the roundabout circle's radius.
    const int32_t full = 64 * size;
    const int32_t centre = 32 * size;
    const int32_t headHalfWidth = full / 6;
    const int32_t circleRadius = full / 5;
    const int32_t armLength = centre - headHalfWidth;
    const Point armEnd = AlongArm(centre, armLength, sine, cosine);
    const Point bottom(centre, full);

    // Pedestrians and cyclists may go round either way, so a one-way circle
    // would mislead them.
    const bool circle =
        Turn.Roundabout == RoundaboutState::Enter && (profile.Vehicle.AccessFlags & VehicleType::KObeysOneWay) != 0;
    if (circle) {
        Contour ring;
        ring.SetCircle(centre, centre, circleRadius);
        Check(context.StrokePath(ring, nullptr, false));
        Check(context.StrokePath(Polyline({bottom, Point(centre, centre + circleRadius)}, false), nullptr, false));
        Check(context.StrokePath(Polyline({AlongArm(centre, circleRadius, sine, cosine), armEnd}, false), nullptr,
                                 false));
    } else {
        Check(context.StrokePath(Polyline({bottom, Point(centre, centre), armEnd}, false), nullptr, false));
    }

    // The head's base sits one pixel back from the arm's end so that the butt
    // end of the stroke is hidden under it; the tip touches the square's edge.
    const Point base = AlongArm(centre, armLength - 64, sine, cosine);
    const int32_t dx = RoundHalfAway(-cosine * headHalfWidth);
    const int32_t dy = RoundHalfAway(sine * headHalfWidth);
    const Point tip = AlongArm(centre, centre, sine, cosine);
    Check(context.FillPath(Polyline({Point(base.x + dx, base.y - dy), Point(base.x - dx, base.y + dy), tip}, true)));

    Rect kept;
    return context.GetBitmap()->Trimmed(TrimAllEdges, kept);
}

} // namespace ZandrivelCore
