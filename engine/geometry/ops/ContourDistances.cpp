/*
 * Measures how far a contour lies from points and from other contours, and finds points at a given
 * place along it. The distance methods turn a contour into a list of straight segments, with a
 * closing one where its ends differ, and keep the nearest result while walking that list.
 * Comparing two contours falls back on the point method when one of them has a single point, and
 * tests containment once the outlines prove to be apart. A position is a segment index plus a
 * fraction, the form that the interpolation reads.
 */
#include "geometry/ops/Segment.h"
#include "geometry/shapes/Path.h"

#include <cfloat>
#include <cmath>
#include <vector>

namespace ZandrivelCore {

namespace {

// Called qualified: inside MContour members MPath::Length would hide it.
double Length(const Point2<double>& a, const Point2<double>& b) noexcept { return std::hypot(b.x - a.x, b.y - a.y); }

// A closed contour whose last point does not repeat its first has a closing
// segment of its own.
bool HasClosingSegment(const MContour& contour) {
    const size_t count = contour.PointCount();
    // The count test also keeps count - 1 from wrapping round on an empty contour.
    return contour.IsClosed() && count >= 2 && !(contour.Point(count - 1) == contour.Point(0));
}

// The segments of a contour as pairs of end points.
struct Segments {
    std::vector<std::pair<Point2<double>, Point2<double>>> list;

    // The place of the closing segment decides ties, since both callers replace a result just for
    // a smaller distance. At the end of the list it gets index count - 1, so that segment i starts
    // at point i; at the front that match is lost.
    Segments(const MContour& contour, bool closingFirst) {
        const size_t count = contour.PointCount();
        const bool closing = HasClosingSegment(contour);
        if (closing && closingFirst)
            list.emplace_back(Point2<double>(contour.Point(count - 1)), Point2<double>(contour.Point(0)));
        for (size_t i = 0; i + 1 < count; i++)
            list.emplace_back(Point2<double>(contour.Point(i)), Point2<double>(contour.Point(i + 1)));
        if (closing && !closingFirst)
            list.emplace_back(Point2<double>(contour.Point(count - 1)), Point2<double>(contour.Point(0)));
    }
};

} // namespace

// Walks the segments in order and records where on the nearest one the closest point lies. For a
// segment from (0, 0) to (10, 0) and the point (3, 4), the nearest point is (3, 0), squared is 16,
// along is 3, position is 0.3, left is true and the distance is 4.
double MContour::DistanceFromPoint(const Point2<double>& point, PointToContour* details, ClosedContourAs closed) const {
    PointToContour result;
    const size_t count = PointCount();
    double distance;
    if (count == 0) {
        result.nearest = {DBL_MAX, DBL_MAX};
        result.along = DBL_MAX;
        distance = DBL_MAX;
    } else if (count == 1) {
        result.nearest = Point2<double>(Point(0));
        distance = ZandrivelCore::Length(point, result.nearest);
    } else if (IsClosed() && closed == ClosedContourAs::Area && count >= 3 && Contains(point.x, point.y)) {
        // Inside an area the point is its own nearest point; along and position keep their initial
        // values.
        result.nearest = point;
        result.segment = 0;
        distance = 0;
    } else {
        const Segments segments(*this, false);
        double best = DBL_MAX;
        double before = 0;
        for (size_t i = 0; i < segments.list.size(); i++) {
            const auto& [start, end] = segments.list[i];
            Point2<double> nearest;
            const double squared =
                DistanceSquaredToSegment(start.x, start.y, end.x, end.y, point.x, point.y, &nearest.x, &nearest.y);
            const double length = ZandrivelCore::Length(start, end);
            // The first segment is taken whatever its distance and a later one when it is strictly
            // nearer, so a corner shared by two equally near segments is reported on the earlier
            // one.
            if (i == 0 || squared < best) {
                best = squared;
                const double into = ZandrivelCore::Length(start, nearest);
                result.nearest = nearest;
                result.along = before + into;
                // A segment of length 0 has no fraction to divide out; its position is that of its
                // start point.
                result.position = double(i) + (length > 0 ? into / length : 0);
                result.left = (end.x - start.x) * (point.y - start.y) - (end.y - start.y) * (point.x - start.x) > 0;
                result.segment = int64_t(i);
            }
            before += length;
        }
        distance = std::sqrt(best);
    }
    if (details)
        *details = result;
    return distance;
}

double MContour::DistanceToContour(const MContour& other, Point2<double>* nearestHere, Point2<double>* nearestOther,
                                   ContourRelation* relation) const {
    Point2<double> here, there;
    ContourRelation how = ContourRelation::Apart;
    double distance;
    const size_t count = PointCount();
    const size_t otherCount = other.PointCount();
    if (count == 0 || otherCount == 0) {
        here = there = {DBL_MAX, DBL_MAX};
        distance = DBL_MAX;
    } else if (this == &other) {
        here = there = Point2<double>(Point(0));
        how = ContourRelation::TouchingOrCrossing;
        distance = 0;
    } else if (count == 1) {
        here = Point2<double>(Point(0));
        PointToContour found;
        distance = other.DistanceFromPoint(here, &found);
        there = found.nearest;
        // A single point on the outline also gives distance 0 and so counts as inside.
        how = distance == 0 ? ContourRelation::ThisInsideOther : ContourRelation::Apart;
    } else if (otherCount == 1) {
        there = Point2<double>(other.Point(0));
        PointToContour found;
        distance = DistanceFromPoint(there, &found);
        here = found.nearest;
        how = distance == 0 ? ContourRelation::OtherInsideThis : ContourRelation::Apart;
    } else {
        const Segments mine(*this, true), theirs(other, true);
        double best = DBL_MAX;
        bool first = true;
        for (const auto& [p0, p1] : mine.list) {
            for (const auto& [q0, q1] : theirs.list) {
                Point2<double> a, b;
                const double squared = DistanceSquaredBetweenSegments(p0, p1, q0, q1, &a, &b);
                if (first || squared < best) {
                    first = false;
                    best = squared;
                    here = a;
                    there = b;
                }
                // Nothing can beat a distance of 0. This leaves the inner loop, and the test on
                // best below leaves the outer one.
                if (squared == 0)
                    break;
            }
            if (best == 0)
                break;
        }
        // If best is not 0 the outlines do not meet, so one point of a contour tells whether the
        // whole of it lies inside the other. For squares from 0 to 10 and from 4 to 6 best is 16,
        // but (4, 4) is contained, so the distance becomes 0 and the relation OtherInsideThis.
        const Point2<double> otherFirst = Point2<double>(other.Point(0));
        const Point2<double> thisFirst = Point2<double>(Point(0));
        if (best == 0) {
            distance = 0;
            how = ContourRelation::TouchingOrCrossing;
        } else if (IsClosed() && Contains(otherFirst.x, otherFirst.y)) {
            here = there = otherFirst;
            distance = 0;
            how = ContourRelation::OtherInsideThis;
        } else if (other.IsClosed() && other.Contains(thisFirst.x, thisFirst.y)) {
            here = there = thisFirst;
            distance = 0;
            how = ContourRelation::ThisInsideOther;
        } else {
            distance = std::sqrt(best);
        }
    }
    if (nearestHere)
        *nearestHere = here;
    if (nearestOther)
        *nearestOther = there;
    if (relation)
        *relation = how;
    return distance;
}

OutlinePoint MContour::InterpolatedPoint(double position) const {
    const size_t count = PointCount();
    if (count == 0)
        return {};
    // Positions outside the contour are pulled to its ends rather than read out
    // of range; the fraction of a closing segment leads back to point 0.
    if (!(position > 0))
        return Point(0);
    const double whole = std::floor(position);
    // A whole part of exactly count - 1 is the closing segment of a closed contour and goes on to
    // the interpolation below; an open contour ends here.
    if (whole >= double(count - 1)) {
        if (whole > double(count - 1) || !IsClosed())
            return Point(count - 1);
    }
    const size_t i = size_t(whole);
    const double f = position - whole;
    const OutlinePoint start = Point(i);
    if (f == 0)
        return start;
    const OutlinePoint end = Point(i + 1 < count ? i + 1 : 0);
    return OutlinePoint(RoundHalfAway(start.x + f * (double(end.x) - start.x)),
                        RoundHalfAway(start.y + f * (double(end.y) - start.y)));
}

// Adds up segment lengths until the distance is reached, then steps back from the end of that
// segment. Along (0, 0), (10, 0), (10, 10) with distance 14 and offset 2, sum is 20 at the second
// segment, f is 0.6, the point is (10, 4), and the offset moves it to (8, 4) with index 1. The
// closing segment is not walked.
Point2<double> MContour::OffsetPointAtDistance(double distance, double offset, int64_t* segmentIndex) const {
    const size_t count = PointCount();
    int64_t index = -1;
    Point2<double> result;
    if (count == 0) {
        result = {0, 0};
    } else if (count == 1 || distance <= 0) {
        const OutlinePoint first = Point(0);
        // No segment has been chosen yet, so the offset goes straight onto y.
        result = {double(first.x), first.y + offset};
        index = count == 1 ? -1 : 0;
    } else {
        double sum = 0;
        size_t i = 1;
        Point2<double> from, to;
        double length = 0;
        for (; i < count; i++) {
            from = Point2<double>(Point(i - 1));
            to = Point2<double>(Point(i));
            length = ZandrivelCore::Length(from, to);
            sum += length;
            if (sum >= distance)
                break;
        }
        if (i == count) {
            i = count - 1;
            // This makes f come out as 0, which selects the end of the last segment.
            sum = distance; // beyond the end: the last point
        }
        const double dx = to.x - from.x, dy = to.y - from.y;
        const double f = length > 0 ? (sum - distance) / length : 1;
        result = {to.x - f * dx, to.y - f * dy};
        if (offset != 0) {
            // Dividing by the length turns (-dy, dx) into a vector as long as the offset. With
            // length 0 both differences are 0 and the point stays put.
            const double scale = length > 0 ? offset / length : 1;
            result.x -= scale * dy;
            result.y += scale * dx;
        }
        index = int64_t(i - 1);
    }
    if (segmentIndex)
        *segmentIndex = index;
    return result;
}

} // namespace ZandrivelCore
