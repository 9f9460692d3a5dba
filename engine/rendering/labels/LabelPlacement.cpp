/*
 * Computes candidate places for a label, in the order they are to be tried: along a path, around a
 * rectangle and inside a polygon. The three functions are independent and keep no state. The first
 * two are plain arithmetic in pixels, while the polygon one passes its work to
 * LabelPositionInPolygon and keeps the usable baselines.
 */
#include "rendering/labels/LabelPlacement.h"

#include "graphics/labels/LabelPositionInPolygon.h"

namespace ZandrivelCore {

// For a path of 100 and a label of 20, Centred gives 40, 61, 19, FromStart gives 0, 21, 42, 63 and
// FromEnd gives 80, 59, 38, 17. Entries past the returned count are left unwritten.
size_t LabelPathStartDistances(double pathLength, double labelWidth, LabelPlacement placement,
                               std::array<double, KMaxPathLabelTries>& distances) {
    if (pathLength <= 0) {
        distances[0] = 0;
        return 1;
    }
    double backward = 0, forward = 0;
    switch (placement) {
        case LabelPlacement::Centred:
            backward = forward = (pathLength - labelWidth) / 2;
            break;
        case LabelPlacement::FromStart:
            backward = forward = 0;
            break;
        case LabelPlacement::FromEnd:
            backward = forward = pathLength - labelWidth;
            break;
    }
    const bool useBackward = placement != LabelPlacement::FromStart;
    const bool useForward = placement != LabelPlacement::FromEnd;
    // The first candidate is the placement's own place, which fits whenever the label does.
    const double first = backward;
    if (first < 0 || first + labelWidth > pathLength)
        return 0;
    size_t count = 0;
    bool nextBackward = useBackward;
    while (count < KMaxPathLabelTries) {
        // The first candidate skips the strict comparisons, which would refuse a label exactly as
        // long as its path. Later ones must stay clear of the path's ends.
        const bool backwardFits = useBackward && (count == 0 || backward > 0);
        const bool forwardFits = useForward && (count == 0 || forward + labelWidth < pathLength);
        if (!backwardFits && !forwardFits)
            break;
        bool takeBackward = nextBackward;
        if (takeBackward && !backwardFits)
            takeBackward = false;
        if (!takeBackward && !forwardFits)
            takeBackward = true;
        const double distance = takeBackward ? backward : forward;
        distances[count++] = distance;
        // Both cursors start equal, so the first pass moves both and the middle is not tried
        // twice.
        if (distance == backward)
            backward = distance - labelWidth - 1;
        if (distance == forward)
            forward = distance + labelWidth + 1;
        nextBackward = useBackward && useForward ? !takeBackward : useBackward;
    }
    return count;
}

// With a 20 x 10 rectangle, margin 2, label width 40, above 8 and below 2, x is 12 and y is 7. The
// left row starts at -52 so that the text ends at -12, and the row above has its baseline at -9 so
// that its depth ends at -7. The outward push then makes these -53 and -10.
std::array<Point2<double>, KAroundRectRows> AroundRectOffsets(double width, double height, double margin,
                                                              double labelWidth, double above, double below) {
    const double x = width / 2 + margin;
    const double y = height / 2 + margin;
    const double L = labelWidth;
    std::array<Point2<double>, KAroundRectRows> rows = {
        Point2<double>(x, 0),
        Point2<double>(-L - x, 0),
        Point2<double>(-L / 2, -below - y),
        Point2<double>(-L / 2, above + y),
        Point2<double>(-L / 4, -below - y),
        Point2<double>(-L / 4, above + y),
        Point2<double>(-3 * L / 4, -below - y),
        Point2<double>(-3 * L / 4, above + y),
    };
    // One positive side is enough for the push on both axes; a bare point keeps the plain margin.
    if (width > 0 || height > 0) {
        // The sign of each row's half-size factor: right +x, left -x, above -y, below +y.
        const int xSign[KAroundRectRows] = {1, -1, 0, 0, 0, 0, 0, 0};
        const int ySign[KAroundRectRows] = {0, 0, -1, 1, -1, 1, -1, 1};
        for (size_t i = 0; i < KAroundRectRows; ++i) {
            rows[i].x += xSign[i];
            rows[i].y += ySign[i];
        }
    }
    return rows;
}

size_t PolygonLabelSegments(const MPath& polygon, int32_t length, int32_t above, int32_t below,
                            const Point2<double>& rotation, const Rect& box, const Rect& area,
                            std::array<TLabelSegment, 3>& segments) {
    LabelExtent extent;
    extent.length = length;
    extent.abovePixels = above;
    extent.belowPixels = below;
    size_t count = 0;
    // Zero baselines are skipped, so the kept segments stay contiguous and in the order they were
    // returned.
    for (const BaselineSegment& baseline : LabelPositionInPolygon(polygon, nullptr, extent, rotation, &box, &area)) {
        if (!baseline.IsZero())
            segments[count++] = TLabelSegment(baseline.left, baseline.right);
    }
    return count;
}

} // namespace ZandrivelCore
