/*
 * Finds a polygon's centre line in two stages, working in whole pixels and converting the result
 * back to 1/64 pixel at the end. It first tries chords through the centroid and returns the longer
 * one if it is long enough for the polygon's bounding box. Otherwise it fills the polygon into a
 * small mask, scaled down where needed, and lets the tracer follow the shape's middle, passing it
 * the inverse transform so that the line comes back in polygon pixels.
 */
#include "graphics/labels/TraceMaskToContour.h"

#include "foundation/core/Saturate.h"
#include "geometry/ops/RectClipping.h"
#include "geometry/shapes/Outline.h"
#include "geometry/transform/AffineTransform.h"
#include "graphics/context/8BitMonoBitmapGraphicsContext.h"
#include "graphics/labels/CentralPathTracer.h"

#include <algorithm>
#include <cmath>

namespace ZandrivelCore {

namespace {

// The mask's largest size: thinning and the graph work on at most 30,000 pixels.
constexpr int64_t KMaskWidth = 200;
constexpr int64_t KMaskHeight = 150;

// The product is formed in 64 bits and then clamped: 40,000,000 * 64 would not fit in 32 bits.
Point ToSixtyFourths(const Point& p) noexcept {
    return Point(ClampToInt32(int64_t(p.x) * 64), ClampToInt32(int64_t(p.y) * 64));
}

void ShiftToSixtyFourths(Contour& contour) noexcept {
    for (OutlinePoint& p : contour.Points())
        static_cast<Point&>(p) = ToSixtyFourths(p);
}

double ChordLength(const std::pair<Point, Point>& chord) noexcept {
    return std::hypot(double(chord.second.x) - chord.first.x, double(chord.second.y) - chord.first.y);
}

// A chord whose ends meet was not measured: it counts as length 0 at (0, 0).
std::pair<Point, Point> Measured(const std::pair<Point, Point>& chord) noexcept {
    return chord.first == chord.second ? std::pair<Point, Point>() : chord;
}

} // namespace

Contour TraceMaskToContour(const MContour& polygon, const std::shared_ptr<CEngine>& engine, const Rect& clip,
                           std::pair<Point, Point>& chord, ChordDirection direction) {
    // Reset first, so that every early return leaves a zero chord.
    chord = {};
    Contour result;
    if (!polygon.IsClosed())
        return result;
    const Outline clipped = ClipPath(polygon, clip);
    if (clipped.ContourCount() == 0)
        return result;
    // Clipping can split the polygon; only the first piece is followed from here on.
    Contour q = clipped.Contours()[0];
    if (q.PointCount() <= 2)
        return result;

    // The shift rounds down, for negative values too: 130 becomes 2 and -1 becomes -1.
    for (OutlinePoint& p : q.Points()) {
        p.x >>= 6;
        p.y >>= 6;
    }
    Rect rect(clip.minX >> 6, clip.minY >> 6, clip.maxX >> 6, clip.maxY >> 6);
    const Rect b = q.BoundingBox();
    const Point2<double> centroid = q.Centroid();
    const Point c(RoundHalfAway(centroid.x), RoundHalfAway(centroid.y));

    // The centroid of a bent shape, such as a C, can lie outside it; then no chord is tried and
    // the mask decides.
    if (q.Contains(c.x, c.y) && rect.minX <= c.x && c.x < rect.maxX && rect.minY <= c.y && c.y < rect.maxY) {
        const Point d = direction == ChordDirection::Horizontal ? Point(100, 0) : q.PrincipalDirection(c);
        // The edge grows by one pixel unless it is already at the limit, where the increment would
        // leave the range.
        if (rect.maxX != Rect::Highest)
            rect.maxX++;
        if (rect.maxY != Rect::Highest)
            rect.maxY++;
        const std::pair<Point, Point> first = Measured(
            q.LongestChord(c, Point(ClampToInt32(int64_t(c.x) + d.x), ClampToInt32(int64_t(c.y) + d.y)), &rect));
        // (-d.y, d.x) is d turned by a quarter, so (3, 1) becomes (-1, 3). In horizontal mode the
        // second chord stays zero and cannot win against a measured first one.
        const std::pair<Point, Point> second =
            direction == ChordDirection::Horizontal
                ? std::pair<Point, Point>()
                : Measured(q.LongestChord(c, Point(ClampToInt32(int64_t(c.x) - d.y), ClampToInt32(int64_t(c.y) + d.x)),
                                          &rect));
        const std::pair<Point, Point>& chosen = ChordLength(first) > ChordLength(second) ? first : second;
        // The caller receives this chord even when it proves too short below and the line comes
        // from the mask.
        chord = {ToSixtyFourths(chosen.first), ToSixtyFourths(chosen.second)};
        result.Points().push_back(OutlinePoint(chosen.first));
        result.Points().push_back(OutlinePoint(chosen.second));
        // For a box of 300 x 90 the chord must be at least 100 long.
        if (result.Length() >= double(std::max(b.Width(), b.Height())) / 3) {
            ShiftToSixtyFourths(result);
            return result;
        }
        result.Points().clear();
    }

    const int64_t w = b.Width();
    const int64_t h = b.Height();
    int64_t maskWidth = w + 2;
    int64_t maskHeight = h + 2;
    double scaleX = 1;
    double scaleY = 1;
    // Each axis shrinks on its own. A width of 396 gives the scale 198 / 396 = 0.5, while a small
    // height keeps scale 1.
    if (w + 2 > KMaskWidth) {
        maskWidth = KMaskWidth;
        scaleX = double(KMaskWidth - 2) / double(w);
    }
    if (h + 2 > KMaskHeight) {
        maskHeight = KMaskHeight;
        scaleY = double(KMaskHeight - 2) / double(h);
    }
    AffineTransform toMask;
    toMask.Translate(-double(b.minX), -double(b.minY));
    toMask.Scale(scaleX, scaleY);
    toMask.Translate(2, 2);

    C8BitMonoBitmapGraphicsContext mask(engine, int32_t(maskWidth), int32_t(maskHeight));
    mask.SetColor(Color(Color::OpaqueWhite));
    Contour drawn = q;
    for (OutlinePoint& p : drawn.Points()) {
        // The transform yields whole mask pixels, while the fill takes 1/64 pixel, hence the
        // second step.
        toMask.TransformRounded(p);
        static_cast<Point&>(p) = ToSixtyFourths(p);
    }
    drawn.SetClosed(true);
    mask.FillPath(drawn);

    AffineTransform fromMask = toMask;
    fromMask.Invert();
    TCentralPathTracer tracer(mask, fromMask);
    result = tracer.Trace();
    ShiftToSixtyFourths(result);
    return result;
}

} // namespace ZandrivelCore
