/*
 * Answers questions about the shape of contours and plain point lists: containment, overlap with a
 * rectangle, centroid, running direction, main axis and bounds. Contours and point lists share one
 * crossing test through a point reader passed as a callable, and the centroid sums are shared in
 * the same way by a single contour and a whole path. The main axis comes in a floating-point and
 * an integer form, built on the same weighted sums of squares; the floating-point form also needs
 * the centroid and the running direction. The queries leave the points unchanged.
 */
#include "geometry/shapes/Path.h"
#include "geometry/shapes/PointSequence.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace ZandrivelCore {

namespace {

// The crossing rule: whether the edge from p to c toggles the insideness of
// (px, py). Boundary points fall out consistently: left and bottom edges
// count as inside, right and top edges as outside.
bool EdgeToggles(double prevX, double prevY, double curX, double curY, double px, double py) noexcept {
    // The edge must span py with its lower end left out and its upper end counted, so a vertex at
    // the height of the point is not counted twice where the outline passes through it. For an
    // edge from y 0 to y 10, py 10 passes and py 0 does not. Horizontal edges drop out here.
    if ((py > curY) == (py > prevY))
        return false;
    // The edge lies wholly to the right of the point, on the side where crossings are counted, so
    // no slope is needed.
    if (px <= prevX && px < curX)
        return true;
    // The point is within the edge's x range, so the sign of the cross product tells its side. For
    // the edge (0, 0) to (10, 10) and the point (2, 5) it is -10 + 40 = 30, and as the edge runs
    // towards larger y this toggles.
    if ((px <= prevX && px >= curX) || (prevX < px && px < curX))
        return (((prevX - px) * (curY - py) - (prevY - py) * (curX - px)) > 0) == (prevY < curY);
    return false;
}

template <typename PointAt>
bool CrossingContains(size_t count, PointAt pointAt, double x, double y) {
    if (count < 3)
        return false;
    bool inside = false;
    // Starting from the last point supplies the closing edge, whether or not the caller's shape
    // repeats its first point; a repeated one gives an edge without height, which does not toggle.
    auto previous = pointAt(count - 1);
    for (size_t i = 0; i < count; i++) {
        const auto current = pointAt(i);
        if (EdgeToggles(previous.x, previous.y, current.x, current.y, x, y))
            inside = !inside;
        previous = current;
    }
    return inside;
}

template <typename Coordinate>
bool InsideHalfOpen(Coordinate x, Coordinate y, Coordinate minX, Coordinate minY, Coordinate maxX, Coordinate maxY) {
    // A rectangle of no width or height contains nothing under this rule.
    return minX <= x && x < maxX && minY <= y && y < maxY;
}

// The area centroid of the contours (each given as count and point reader)
// relative to the first point, as documented for MPath::Centroid.
struct CentroidSums {
    bool haveReference = false;
    Point2<double> reference;
    double s = 0, sx = 0, sy = 0;

    template <typename PointAt>
    void Add(size_t count, PointAt pointAt) {
        if (count == 0)
            return;
        if (!haveReference) {
            // The first point met, even one from a contour too short to have an area, becomes the
            // origin. Working relative to it keeps the products small for shapes far from 0.
            reference = Point2<double>(pointAt(0));
            haveReference = true;
        }
        if (count <= 2)
            return;
        Point2<double> a = Point2<double>(pointAt(count - 1));
        a = {a.x - reference.x, a.y - reference.y};
        for (size_t i = 0; i < count; i++) {
            Point2<double> b = Point2<double>(pointAt(i));
            b = {b.x - reference.x, b.y - reference.y};
            // This is twice the signed area of the triangle from the reference to a and b. Its
            // weighted corner sums give the centroid after division by 3 * s. The square (0, 0),
            // (2, 0), (2, 2), (0, 2) gives s 8 and sx 24, hence x = 24 / 24 = 1.
            const double c = a.x * b.y - b.x * a.y;
            s += c;
            sx += (a.x + b.x) * c;
            sy += (a.y + b.y) * c;
            a = b;
        }
    }

    Point2<double> Result() const noexcept {
        // Without net area there is nothing to divide by, and the first point is the answer.
        if (s == 0)
            return reference;
        return {reference.x + sx / (3 * s), reference.y + sy / (3 * s)};
    }
};

Point2<double> ContourCentroid(const MContour& contour) {
    CentroidSums sums;
    sums.Add(contour.PointCount(), [&](size_t i) { return contour.Point(i); });
    return sums.Result();
}

// The lower of a bound and a value, or the value when it is not a number, so
// that no later value takes its place.
double LowerBound(double bound, double value) noexcept { return std::isnan(value) ? value : std::min(bound, value); }

double UpperBound(double bound, double value) noexcept { return std::isnan(value) ? value : std::max(bound, value); }

} // namespace

// All contours go into one set of sums, so each weighs by its area, and one that runs the opposite
// way subtracts like a hole.
Point2<double> MPath::Centroid() const {
    CentroidSums sums;
    const size_t contours = ContourCount();
    for (size_t c = 0; c < contours; c++) {
        const ContourView view = Contour(c);
        sums.Add(view.PointCount(), [&](size_t i) { return view.At(i); });
    }
    return sums.Result();
}

// Looks at the turn at the leftmost point, the one with the smaller y on a tie. No other point
// lies beyond it, so the turn there shows the direction of the whole outline. For (0, 0), (10, 0),
// (10, 10), (0, 10) the neighbours of (0, 0) are (0, 10) and (10, 0), m is 100, and the result is
// true.
bool MContour::IsClockwise() const {
    const size_t count = PointCount();
    if (count < 3)
        return false;
    size_t pivot = 0;
    OutlinePoint a = Point(0);
    for (size_t i = 1; i < count; i++) {
        const OutlinePoint p = Point(i);
        if (p.x < a.x || (p.x == a.x && p.y < a.y)) {
            a = p;
            pivot = i;
        }
    }
    auto samePlace = [](const OutlinePoint& p, const OutlinePoint& q) { return p.x == q.x && p.y == q.y; };
    OutlinePoint previous = a;
    for (size_t step = 1; step < count; step++) {
        // Adding count before subtracting keeps the unsigned index from wrapping below 0. Points
        // that repeat the pivot are passed over, since they would make the turn 0.
        const OutlinePoint p = Point((pivot + count - step) % count);
        if (!samePlace(p, a)) {
            previous = p;
            break;
        }
    }
    OutlinePoint next = a;
    for (size_t step = 1; step < count; step++) {
        const OutlinePoint p = Point((pivot + step) % count);
        if (!samePlace(p, a)) {
            next = p;
            break;
        }
    }
    const double m = (double(a.x) - previous.x) * (double(next.y) - previous.y) -
                     (double(a.y) - previous.y) * (double(next.x) - previous.x);
    if (m != 0)
        return m > 0;
    // The pivot's neighbours are collinear with it: fall back on the signed area.
    double sum = 0;
    OutlinePoint last = Point(count - 1);
    for (size_t i = 0; i < count; i++) {
        const OutlinePoint p = Point(i);
        sum += (double(p.y) - last.y) * (double(p.x) + last.x);
        last = p;
    }
    return sum > 0;
}

// Does not ask IsClosed: an open contour is tested as if its ends were joined.
bool MContour::Contains(double x, double y) const {
    return CrossingContains(
        PointCount(), [this](size_t i) { return Point(i); }, x, y);
}

// Tries the points first, then the edges. When both fail no outline runs through the rectangle, so
// it lies wholly inside or wholly outside a closed contour, and one corner settles which.
bool MContour::IntersectsRect(const Rect& rect) const {
    const size_t count = PointCount();
    for (size_t i = 0; i < count; i++) {
        const OutlinePoint p = Point(i);
        if (InsideHalfOpen(p.x, p.y, rect.minX, rect.minY, rect.maxX, rect.maxY))
            return true;
    }
    if (count <= 1)
        return false;
    if (IsClosed() && rect.ClipLine(Point(count - 1), Point(0)))
        return true;
    for (size_t i = 1; i < count; i++)
        if (rect.ClipLine(Point(i - 1), Point(i)))
            return true;
    return IsClosed() && Contains(rect.minX, rect.minY);
}

bool MContour::IsRectangle(Rect* rect) const {
    const size_t count = PointCount();
    if (!IsClosed() || (count != 4 && count != 5))
        return false;
    const OutlinePoint p0 = Point(0), p1 = Point(1), p2 = Point(2), p3 = Point(3);
    if (count == 5 && !(Point(4) == p0))
        return false;
    // Sides must alternate between vertical and horizontal, starting with either. Then p0 and p2
    // are opposite corners, so (0, 0), (0, 5), (8, 5), (8, 0) gives the rectangle from (0, 0) to
    // (8, 5).
    const bool verticalFirst = p0.x == p1.x && p1.y == p2.y && p2.x == p3.x && p3.y == p0.y;
    const bool horizontalFirst = p0.y == p1.y && p1.x == p2.x && p2.y == p3.y && p3.x == p0.x;
    if (!verticalFirst && !horizontalFirst)
        return false;
    if (rect)
        *rect = Rect(std::min(p0.x, p2.x), std::min(p0.y, p2.y), std::max(p0.x, p2.x), std::max(p0.y, p2.y));
    return true;
}

// Builds weighted second moments about the centroid and takes the axis of greatest spread. A 4 by
// 2 rectangle centred on the origin and running clockwise has d 4 at each corner, so sxx is 64,
// syy 16, sxy 0 and lambda 16; dx is then 48 and dy 0, which gives (1, 0).
void MContour::CentroidAndOrientation(Point2<double>& centroid, Point2<double>& direction) const {
    centroid = ContourCentroid(*this);
    direction = {1, 0};
    const size_t count = PointCount();
    if (count <= 2)
        return;
    auto relative = [&](size_t i) {
        const OutlinePoint p = Point(i % count);
        return Point2<double>(p.x - centroid.x, p.y - centroid.y);
    };
    auto cross = [](const Point2<double>& a, const Point2<double>& b) { return a.x * b.y - a.y * b.x; };
    double sxx = 0, syy = 0, sxy = 0;
    Point2<double> previous = relative(count - 1);
    Point2<double> current = relative(0);
    for (size_t i = 0; i < count; i++) {
        const Point2<double> next = relative(i + 1);
        const Point2<double> pm((previous.x + current.x) / 2, (previous.y + current.y) / 2);
        const Point2<double> nm((current.x + next.x) / 2, (current.y + next.y) / 2);
        const double d = cross(pm, current) + cross(current, nm);
        sxx += d * current.x * current.x;
        syy += d * current.y * current.y;
        sxy += d * current.x * current.y;
        previous = current;
        current = next;
    }
    // The smaller eigenvalue of the moment matrix. Subtracting it from the diagonal and applying
    // the result to (1, 1) leaves a vector along the axis of the other eigenvalue.
    const double lambda = (sxx + syy - std::sqrt((sxx - syy) * (sxx - syy) + 4 * sxy * sxy)) / 2;
    const double dx = sxx - lambda + sxy;
    const double dy = syy - lambda + sxy;
    const double length = std::hypot(dx, dy);
    if (length > 0)
        direction = {dx / length, dy / length};
    // A contour running the other way has negative weights, which swaps the two eigenvalues and
    // yields the short axis; a quarter turn brings back the long one.
    if (!IsClockwise())
        direction = {-direction.y, direction.x};
}

// Integer counterpart of the axis computation above, about a centre given by the caller. The
// vector returned is not of unit length: its components are scaled to lie within 2047 either way.
ZandrivelCore::Point MContour::PrincipalDirection(const ZandrivelCore::Point& centre) const {
    const size_t count = PointCount();
    // 64-bit arithmetic throughout: the scaling keeps typical values small, but
    // the sums of a many-pointed contour could still pass 32 bits.
    auto relative = [&](size_t i) {
        const OutlinePoint p = Point(i % count);
        return std::pair<int64_t, int64_t>(int64_t(p.x) - centre.x, int64_t(p.y) - centre.y);
    };
    int64_t extent = 0;
    for (size_t i = 0; i < count; i++) {
        const auto [x, y] = relative(i);
        extent = std::max({extent, std::abs(x), std::abs(y)});
    }
    const double factor = std::floor(std::sqrt(double(count))) + 1;
    int shift = 0;
    // Finds how many bits to drop so that the products stay small. With 4 points factor is 3, and
    // an extent of 1000 is halved to 500, 250, 125 and 62, so shift becomes 4.
    while (factor * double(extent) * double(extent) > 46340) {
        extent /= 2;
        shift++;
    }
    int64_t sxx = 0, syy = 0, sxy = 0;
    for (size_t i = 0; i < count; i++) {
        const auto [px, py] = relative(i + count - 1);
        const auto [vx, vy] = relative(i);
        const auto [nx, ny] = relative(i + 1);
        const int64_t pmx = (px + (vx - px) / 2) >> shift, pmy = (py + (vy - py) / 2) >> shift;
        const int64_t nmx = (vx + (nx - vx) / 2) >> shift, nmy = (vy + (ny - vy) / 2) >> shift;
        const int64_t x = vx >> shift, y = vy >> shift;
        const int64_t d = (pmx * y - pmy * x) + (x * nmy - y * nmx);
        sxx += d * x * x;
        syy += d * y * y;
        sxy += d * x * y;
    }
    auto outside = [](int64_t v, int64_t limit) { return v < -limit || v > limit; };
    // The three sums are halved together, since the direction depends on their ratio and not on
    // their size.
    while (outside(sxx, 16383) || outside(syy, 16383) || outside(sxy, 16383)) {
        sxx >>= 1;
        syy >>= 1;
        sxy >>= 1;
    }
    const int64_t root = int64_t(std::sqrt(double((sxx - syy) * (sxx - syy) + 4 * sxy * sxy)));
    const int64_t lambda = (sxx + syy - root) / 2;
    int64_t dx = sxx - lambda + sxy;
    int64_t dy = syy - lambda + sxy;
    // No axis stands out, so a fixed direction is returned instead of a zero vector.
    if (dx == 0 && dy == 0)
        return {0, 1};
    while (outside(dx, 2047) || outside(dy, 2047)) {
        dx >>= 1;
        dy >>= 1;
    }
    return {int32_t(dx), int32_t(dy)};
}

bool PolygonContains(std::span<const Point2<double>> points, double x, double y) {
    return CrossingContains(
        points.size(), [&](size_t i) { return points[i]; }, x, y);
}

// Follows the same order of tests as MContour::IntersectsRect: points, edges, then one corner for
// a rectangle inside the shape.
bool PolygonIntersectsRect(std::span<const Point2<double>> points, bool closed, const RectFP& rect) {
    for (const Point2<double>& p : points)
        if (InsideHalfOpen(p.x, p.y, rect.minX, rect.minY, rect.maxX, rect.maxY))
            return true;
    const size_t count = points.size();
    if (count <= 1)
        return false;
    if (closed && rect.ClipLine(points[count - 1], points[0]))
        return true;
    for (size_t i = 1; i < count; i++)
        if (rect.ClipLine(points[i - 1], points[i]))
            return true;
    return closed && PolygonContains(points, rect.minX, rect.minY);
}

void TPointBounds::Add(const Point2<double>& point) noexcept {
    if (!m_any) {
        // The first point sets both corners, so the bounds do not reach out to an origin that no
        // point touches.
        m_bounds = RectFP(point.x, point.y, point.x, point.y);
        m_any = true;
        return;
    }
    // std::min keeps its first argument when either is not a number: a bound
    // that is not a number stays one.
    m_bounds.minX = LowerBound(m_bounds.minX, point.x);
    m_bounds.minY = LowerBound(m_bounds.minY, point.y);
    m_bounds.maxX = UpperBound(m_bounds.maxX, point.x);
    m_bounds.maxY = UpperBound(m_bounds.maxY, point.y);
}

RectFP BoundsOfPoints(std::span<const Point2<double>> points) noexcept {
    TPointBounds bounds;
    for (const Point2<double>& p : points)
        bounds.Add(p);
    return bounds.Bounds();
}

// One accumulator runs across the lists, so an empty list adds nothing to the bounds.
RectFP BoundsOfPointLists(const std::vector<std::vector<Point2<double>>>& lists) noexcept {
    TPointBounds bounds;
    for (const std::vector<Point2<double>>& list : lists) {
        for (const Point2<double>& p : list)
            bounds.Add(p);
    }
    return bounds.Bounds();
}

} // namespace ZandrivelCore
