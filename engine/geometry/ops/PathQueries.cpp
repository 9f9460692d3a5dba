/*
 * Answers questions about a shape made of several contours: emptiness, bounds, area, containment,
 * distance to a point or another shape, and length. The answers come from loops over the contours,
 * each read through a ContourView; where the view can answer for one contour, the loop only
 * combines the results. The sums of area and length and the containment test over several contours
 * take curve control points as plain corners, so they describe the polygon of the stored points.
 * The path itself is not changed, and results leave through the return value and out parameters.
 */
#include "geometry/ops/PathQueries.h"

#include "foundation/core/Result.h"
#include "geometry/projection/Geodesic.h"
#include "geometry/projection/Projection.h"
#include "geometry/shapes/Outline.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace ZandrivelCore {

namespace {

// The starting value of every search for a minimum, and so also the distance reported when there
// is no contour to measure.
constexpr double Largest = std::numeric_limits<double>::max();

// One step of the even-odd crossing count: whether the edge from a to b
// crosses the horizontal line through (x, y) to the right of the point.
bool EdgeToggles(const OutlinePoint& a, const OutlinePoint& b, double x, double y) {
    // A point exactly at height y counts as not below it, so a corner shared by two edges is
    // counted once where the outline passes through that height, and a horizontal edge never
    // toggles.
    if ((a.y < y) == (b.y < y))
        return false;
    // The edge spans the height here, so with no end left of the point the crossing lies to the
    // right and no product is needed.
    if (a.x >= x && b.x > x)
        return true;
    if (a.x < x && b.x <= x)
        return false;
    // The sign of the cross product tells the side. For a = (0, 0), b = (10, 10) and the point (2,
    // 5) it is -10 + 40 = 30 on a rising edge, so the edge toggles; its crossing is at x = 5. For
    // (8, 5) it is -30 and nothing toggles.
    const double cross = (a.x - x) * (b.y - y) - (a.y - y) * (b.x - x);
    return (cross > 0) == (b.y > a.y);
}

// The edges belong to the rectangle on all four sides: a point at maxX or maxY is not outside.
bool Outside(const OutlinePoint& p, const Rect& clip) {
    return p.x < clip.minX || p.x > clip.maxX || p.y < clip.minY || p.y > clip.maxY;
}

} // namespace

// A path whose contours all lack points is empty too, so this is not the same as having no
// contours.
bool MPath::IsEmpty() const {
    const size_t count = ContourCount();
    for (size_t i = 0; i < count; ++i)
        if (Contour(i).PointCount() != 0)
            return false;
    return true;
}

uint64_t MPath::PointCount() const {
    uint64_t total = 0;
    const size_t count = ContourCount();
    for (size_t i = 0; i < count; ++i)
        total += Contour(i).PointCount();
    return total;
}

bool MPath::HasCurves() const {
    const size_t count = ContourCount();
    for (size_t i = 0; i < count; ++i) {
        const ContourView view = Contour(i);
        // Untyped views store points without a type and cannot hold a curve; the cast below is
        // valid only for typed ones.
        if (!view.Typed())
            continue;
        const auto* points = static_cast<const OutlinePoint*>(view.Data());
        for (size_t k = 0; k < view.PointCount(); ++k)
            if (points[k].type != OutlinePoint::OnCurve)
                return true;
    }
    return false;
}

bool MPath::LastPoint(OutlinePoint& point) const {
    // Searches from the back, since trailing contours may have no points. The decrement inside the
    // condition keeps the unsigned index from wrapping below zero.
    for (size_t i = ContourCount(); i-- > 0;) {
        const ContourView view = Contour(i);
        if (view.PointCount() != 0) {
            point = view.At(view.PointCount() - 1);
            return true;
        }
    }
    // On failure the caller's point is reset rather than left with its old value.
    point = OutlinePoint();
    return false;
}

namespace {

// Grows the box to the points. Every strip of a frame asks the box of every
// path it passes over, so the loop reads the points as they are stored.
template <typename TPoint>
void CombinePoints(Rect& box, const TPoint* points, size_t count) {
    // The bounds are kept in locals because the box and the points both hold int32_t, so writing
    // through the reference in the loop could force the points to be read again.
    int32_t minX = box.minX, minY = box.minY, maxX = box.maxX, maxY = box.maxY;
    for (size_t k = 0; k < count; ++k) {
        minX = std::min(minX, points[k].x);
        minY = std::min(minY, points[k].y);
        maxX = std::max(maxX, points[k].x);
        maxY = std::max(maxY, points[k].y);
    }
    box.minX = minX;
    box.minY = minY;
    box.maxX = maxX;
    box.maxY = maxY;
}

} // namespace

Rect MPath::BoundingBox() const {
    const size_t count = ContourCount();
    // No contours give a default Rect, while contours without points give Rect::EmptyBox(), the
    // start value that the first point replaces.
    if (count == 0)
        return Rect();
    Rect box = Rect::EmptyBox();
    for (size_t i = 0; i < count; ++i) {
        const ContourView view = Contour(i);
        if (view.Typed())
            CombinePoints(box, static_cast<const OutlinePoint*>(view.Data()), view.PointCount());
        else
            CombinePoints(box, static_cast<const ZandrivelCore::Point*>(view.Data()), view.PointCount());
    }
    return box;
}

bool MPath::IsRectangle(Rect* rect) const { return ContourCount() == 1 && Contour(0).IsRectangle(rect); }

// Adds up trapezoids between each edge and the y axis. The sign follows the winding, so a hole
// wound against its outer contour subtracts. Open contours are measured as if closed.
double MPath::SignedArea() const {
    double sum = 0;
    const size_t count = ContourCount();
    for (size_t i = 0; i < count; ++i) {
        const ContourView view = Contour(i);
        const size_t n = view.PointCount();
        if (n <= 2)
            continue;
        // Relative to the last point, so that large coordinates keep their precision.
        const OutlinePoint last = view.At(n - 1);
        // The origin is the last point itself, so the first step is the closing edge. For (0, 0),
        // (10, 0), (10, 10), (0, 10) only the edge up the right side adds to the sum, 20 * 10 =
        // 200, which is halved to 100.
        double previousX = 0;
        double previousY = 0;
        for (size_t k = 0; k < n; ++k) {
            const OutlinePoint p = view.At(k);
            const double x = double(p.x) - last.x;
            const double y = double(p.y) - last.y;
            sum += (x + previousX) * (y - previousY);
            previousX = x;
            previousY = y;
        }
    }
    return sum * 0.5;
}

bool MPath::Contains(double x, double y) const {
    const size_t count = ContourCount();
    if (count == 0)
        return false;
    if (count == 1)
        return Contour(0).Contains(x, y);
    // The contours are joined into one ring through the first point F by bridge
    // edges that are walked there and back, so they cancel.
    bool inside = false;
    bool haveFirst = false;
    OutlinePoint first;
    for (size_t i = 0; i < count; ++i) {
        const ContourView view = Contour(i);
        const size_t n = view.PointCount();
        if (n == 0)
            continue;
        if (!haveFirst) {
            first = view.At(0);
            haveFirst = true;
        }
        // For the contour that supplies the first point this edge has no length and toggles
        // nothing.
        OutlinePoint previous = first;
        for (size_t k = 0; k < n; ++k) {
            const OutlinePoint p = view.At(k);
            inside ^= EdgeToggles(previous, p, x, y);
            previous = p;
        }
        // Contour 0 is closed by the edge back to the first point below, because that is its own
        // start. Later contours must close on their own start before going back.
        if (i != 0) {
            inside ^= EdgeToggles(previous, view.At(0), x, y);
            previous = view.At(0);
        }
        inside ^= EdgeToggles(previous, first, x, y);
    }
    return inside;
}

// Gives 0 when no point lies outside, 1 when one does, and 2 when the path also has a curve point.
// The two need not be the same point or contour. Control points count as outside even where the
// curve itself stays in.
int MPath::ExtendsOutside(const Rect& clip) const {
    const size_t count = ContourCount();
    if (clip.IsUnbounded() || count == 0)
        return 0;
    const bool mayHaveCurves = MayHaveCurves();
    bool outside = false;
    bool curve = false;
    for (size_t i = 0; i < count; ++i) {
        const ContourView view = Contour(i);
        for (size_t k = 0; k < view.PointCount(); ++k) {
            const OutlinePoint p = view.At(k);
            if (!outside && Outside(p, clip)) {
                // Without curves the answer cannot rise to 2, so the first point outside settles
                // it.
                if (!mayHaveCurves)
                    return 1;
                outside = true;
            }
            if (mayHaveCurves && p.type != OutlinePoint::OnCurve)
                curve = true;
            if (outside && curve)
                return 2;
        }
    }
    return outside ? 1 : 0;
}

bool MPath::ExtendsOutsideRect(const Rect& clip) const { return ExtendsOutside(clip) != 0; }

bool MPath::IntersectsRect(const Rect& rect) const {
    const size_t count = ContourCount();
    for (size_t i = 0; i < count; ++i)
        if (Contour(i).IntersectsRect(rect))
            return true;
    return false;
}

double MPath::DistanceFromPoint(const Point2<double>& point, NearestPoint* nearest) const {
    return DistanceFromPoint(point, nearest, ClosedContourAs::Area);
}

double MPath::DistanceFromPoint(const Point2<double>& point, NearestPoint* nearest, ClosedContourAs closed) const {
    double best = Largest;
    const size_t count = ContourCount();
    // Stops at distance 0, which no later contour can beat.
    for (size_t i = 0; i < count && best != 0; ++i) {
        PointToContour details;
        const double distance = Contour(i).DistanceFromPoint(point, &details, closed);
        // The strict comparison keeps the earlier contour on a tie. With no contours, nearest is
        // left untouched.
        if (distance < best) {
            best = distance;
            if (nearest) {
                nearest->point = details.nearest;
                nearest->contour = i;
                nearest->segment = details.segment;
                nearest->position = details.position;
            }
        }
    }
    return best;
}

ContourRelation MPath::DistanceToPath(const MPath& other, double* distance, Point2<double>* nearestHere,
                                      Point2<double>* nearestOther) const {
    const size_t count = ContourCount();
    const size_t otherCount = other.ContourCount();
    double best = Largest;
    Point2<double> here(Largest, Largest);
    Point2<double> there(Largest, Largest);
    ContourRelation relation = ContourRelation::Apart;
    // Captures by reference, so each return hands out the values as they are at that moment.
    const auto report = [&] {
        if (distance)
            *distance = best;
        if (nearestHere)
            *nearestHere = here;
        if (nearestOther)
            *nearestOther = there;
        return relation;
    };
    // This return also keeps the flag lists below from being empty, for which all_of would answer
    // true and report a shape as inside.
    if (count == 0 || otherCount == 0)
        return report();
    if (count == 1 && otherCount == 1) {
        best = Contour(0).DistanceToContour(other.Contour(0), &here, &there, &relation);
        return report();
    }
    // Which contours were found inside a contour of the other shape.
    std::vector<bool> hereInside(count, false);
    std::vector<bool> otherInside(otherCount, false);
    for (size_t i = 0; i < count; ++i) {
        const ContourView mine = Contour(i);
        for (size_t j = 0; j < otherCount; ++j) {
            Point2<double> a, b;
            ContourRelation pair = ContourRelation::Apart;
            const double d = mine.DistanceToContour(other.Contour(j), &a, &b, &pair);
            if (d < best) {
                best = d;
                here = a;
                there = b;
            }
            // One touching pair decides the relation for the whole shapes, so the remaining pairs
            // are not measured.
            if (pair == ContourRelation::TouchingOrCrossing) {
                best = 0;
                relation = ContourRelation::TouchingOrCrossing;
                return report();
            }
            if (pair == ContourRelation::OtherInsideThis)
                otherInside[j] = true;
            else if (pair == ContourRelation::ThisInsideOther)
                hereInside[i] = true;
        }
    }
    const auto all = [](const std::vector<bool>& flags) {
        return std::all_of(flags.begin(), flags.end(), [](bool flag) { return flag; });
    };
    // A shape lies inside only if each of its contours was found inside some contour of the other.
    // With two contours and flags {true, false} the relation stays Apart.
    if (all(hereInside))
        relation = ContourRelation::ThisInsideOther;
    else if (all(otherInside))
        relation = ContourRelation::OtherInsideThis;
    return report();
}

double MPath::Length() const { return LengthAndPointAtDistance(0, nullptr); }

// Walks the contours in order, and the gaps between them add no length. Without a point the whole
// length is returned; with one, the walk stops at the segment that reaches the distance and
// returns the length up to that segment's end.
double MPath::LengthAndPointAtDistance(double distance, Point2<double>* point) const {
    const size_t count = ContourCount();
    const double target = std::max(0.0, distance);
    double length = 0;
    for (size_t i = 0; i < count; ++i) {
        const ContourView view = Contour(i);
        const size_t n = view.PointCount();
        if (n == 0)
            continue;
        // Stays as the answer when the distance is beyond the end, and is the only answer a
        // contour of one point can give.
        if (point)
            *point = Point2<double>(view.At(n - 1));
        for (size_t k = 1; k < n; ++k) {
            const Point2<double> a(view.At(k - 1));
            const Point2<double> b(view.At(k));
            const double segment = std::hypot(b.x - a.x, b.y - a.y);
            length += segment;
            if (point && length >= target) {
                // Happens only for a target of 0 on a first segment without length; dividing by it
                // would give no usable point.
                if (segment == 0) {
                    *point = a;
                } else {
                    // The share of the segment to go back from b. From (0, 0) to (10, 0) with
                    // target 4, length is 10, u is 0.6 and the point is (4, 0).
                    const double u = (length - target) / segment;
                    *point = Point2<double>(b.x - u * (b.x - a.x), b.y - u * (b.y - a.y));
                }
                return length;
            }
        }
    }
    return length;
}

double PathDistance(const MPath& a, const MPath& b, Point2<double>* nearestA, Point2<double>* nearestB,
                    ContourRelation* relation) {
    double distance = 0;
    const ContourRelation found = a.DistanceToPath(b, &distance, nearestA, nearestB);
    if (relation)
        *relation = found;
    return distance;
}

// Gives (0, 0) for a path without points.
Point2<double> MPath::PointAtDistance(double distance) const {
    Point2<double> point(0, 0);
    LengthAndPointAtDistance(distance, &point);
    return point;
}

// An upper bound for the distance of any stored point from the origin, from the largest coordinate
// alone.
int64_t MPath::RadiusBound() const {
    int64_t largest = 0;
    const size_t count = ContourCount();
    for (size_t i = 0; i < count; ++i) {
        const ContourView view = Contour(i);
        for (size_t k = 0; k < view.PointCount(); ++k) {
            const OutlinePoint p = view.At(k);
            // Widened before abs, because the lowest int32_t has no positive counterpart in 32
            // bits.
            largest = std::max({largest, std::abs(int64_t(p.x)), std::abs(int64_t(p.y))});
        }
    }
    // Multiplies by 1.42, just above the square root of 2, and rounds up: 100 gives 14299 / 100 =
    // 142, where the corner (100, 100) is 141.4 away.
    return (largest * 142 + 99) / 100;
}

void MPath::LengthAndAreaInMetres(const Projection& projection, double* area, double* length) const {
    // At least one result must be asked for; this is checked before anything is written.
    if (!area && !length)
        throw Result(Result::InvalidArgument);
    if (area)
        *area = 0;
    if (length)
        *length = 0;
    const size_t count = ContourCount();
    for (size_t i = 0; i < count; ++i) {
        const ContourView view = Contour(i);
        const size_t n = view.PointCount();
        if (n <= 1)
            continue;
        size_t next = 0;
        Point2<double> degrees;
        // Hands out one point per call and null at the end. The pointer always refers to the same
        // variable, so a point is valid only until the next call.
        const auto source = [&]() -> const Point2<double>* {
            if (next == n)
                return nullptr;
            const OutlinePoint p = view.At(next++);
            degrees = projection.MapUnitsToDegrees({double(p.x), double(p.y)});
            return &degrees;
        };
        double contourArea = 0;
        double perimeter = 0;
        Wgs84AreaAndPerimeter(source, view.IsClosed() ? Wgs84Shape::Ring : Wgs84Shape::Polyline, &contourArea,
                              &perimeter);
        if (area)
            *area += contourArea;
        if (length)
            *length += perimeter;
    }
}

} // namespace ZandrivelCore
