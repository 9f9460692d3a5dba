#pragma once

// Independent measures of outlines for the tests: curves are flattened here by
// plain Bezier evaluation, so the stroker and the shapes are checked against
// geometry rather than against their own arithmetic.

#include "geometry/shapes/Contour.h"
#include "geometry/shapes/Path.h"

#include <cmath>
#include <initializer_list>
#include <vector>

namespace ZandrivelCore::Testing {

// A contour of the given points, open unless asked otherwise.
inline Contour MakeContour(std::initializer_list<OutlinePoint> points, bool closed = false) {
    Contour contour;
    contour.Points().assign(points);
    contour.SetClosed(closed);
    return contour;
}

using Polygon = std::vector<Point2<double>>;

// A contour of any shape; spelled through MPath because Contour::Contour names
// the constructor inside the class.
inline ContourView ViewOf(const MPath& path, size_t index = 0) { return path.Contour(index); }

// The contour as a closed polygon, each Bezier piece sampled in 64 steps.
inline Polygon Flatten(const ContourView& contour) {
    Polygon out;
    const size_t n = contour.PointCount();
    if (n == 0)
        return out;
    auto at = [&](size_t i) { return Point2<double>(contour.At(i % n)); };
    out.push_back(at(0));
    size_t i = 1;
    while (i <= n) {
        const OutlinePoint p = contour.At(i % n);
        if (p.type == OutlinePoint::OnCurve || i == n) {
            if (i < n)
                out.push_back(at(i));
            ++i;
            continue;
        }
        const Point2<double> start = out.back();
        if (p.type == OutlinePoint::CubicControl) {
            const Point2<double> c1 = at(i), c2 = at(i + 1), end = at(i + 2);
            for (int s = 1; s <= 64; ++s) {
                const double t = s / 64.0, u = 1 - t;
                out.push_back({u * u * u * start.x + 3 * u * u * t * c1.x + 3 * u * t * t * c2.x + t * t * t * end.x,
                               u * u * u * start.y + 3 * u * u * t * c1.y + 3 * u * t * t * c2.y + t * t * t * end.y});
            }
            i += 3;
        } else {
            const Point2<double> c = at(i), end = at(i + 1);
            for (int s = 1; s <= 64; ++s) {
                const double t = s / 64.0, u = 1 - t;
                out.push_back({u * u * start.x + 2 * u * t * c.x + t * t * end.x,
                               u * u * start.y + 2 * u * t * c.y + t * t * end.y});
            }
            i += 2;
        }
    }
    return out;
}

inline double SignedArea(const Polygon& polygon) {
    double sum = 0;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const Point2<double>& a = polygon[i];
        const Point2<double>& b = polygon[(i + 1) % polygon.size()];
        sum += a.x * b.y - b.x * a.y;
    }
    return sum / 2;
}

// Winding number of the point about all contours of the shape.
inline int Winding(const MPath& path, double x, double y) {
    int winding = 0;
    for (size_t c = 0; c < path.ContourCount(); ++c) {
        const Polygon polygon = Flatten(path.Contour(c));
        for (size_t i = 0; i < polygon.size(); ++i) {
            const Point2<double>& a = polygon[i];
            const Point2<double>& b = polygon[(i + 1) % polygon.size()];
            const double side = (b.x - a.x) * (y - a.y) - (x - a.x) * (b.y - a.y);
            if (a.y <= y && b.y > y && side > 0)
                ++winding;
            else if (a.y > y && b.y <= y && side < 0)
                --winding;
        }
    }
    return winding;
}

// Area covered by the shape under the non-zero rule, sampled on a grid of the
// given step over the box.
inline double CoveredArea(const MPath& path, double x0, double y0, double x1, double y1, double step) {
    double area = 0;
    for (double y = y0 + step / 2; y < y1; y += step)
        for (double x = x0 + step / 2; x < x1; x += step)
            if (Winding(path, x, y) != 0)
                area += step * step;
    return area;
}

} // namespace ZandrivelCore::Testing
