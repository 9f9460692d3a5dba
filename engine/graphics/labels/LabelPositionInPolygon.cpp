#include "graphics/labels/LabelPositionInPolygon.h"

#include "geometry/shapes/Outline.h"
#include "geometry/shapes/Path.h"
#include "geometry/transform/AffineTransform.h"
#include "graphics/context/GraphicsContext.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace ZandrivelCore {

namespace {

// Crossings taken per scan line; a polygon crossing one line more often than
// this keeps its leftmost edges in walking order.
constexpr size_t KMaxCrossings = 64;

using Baselines = std::array<BaselineSegment, 3>;

// The lowest possible score marks a place as unfilled, so any real candidate beats it and it sorts
// behind the filled ones.
struct TCandidate {
    BaselineSegment baseline;
    Rect box;
    double score = -std::numeric_limits<double>::max();
};

int32_t Held(int64_t v) noexcept { return int32_t(std::clamp<int64_t>(v, Rect::Lowest, Rect::Highest)); }

int32_t Held(double v) noexcept {
    // NaN passes through std::clamp unchanged, and converting it to an integer is undefined, so it
    // becomes 0 first.
    if (v != v)
        return 0;
    return int32_t(std::clamp(v, double(Rect::Lowest), double(Rect::Highest)));
}

bool Inside(const Rect& box, const Rect& clip) noexcept {
    return !(box.minX < clip.minX || box.minY < clip.minY || clip.maxX < box.maxX || clip.maxY < box.maxY);
}

// The crossings of the scan line with every contour's edges, each contour
// taken as closed and control points as vertices; sorted, at most 64.
size_t LineCrossings(const MPath& shape, int32_t y, double (&crossings)[KMaxCrossings]) {
    size_t count = 0;
    for (size_t c = 0; c < shape.ContourCount(); c++) {
        const ContourView contour = shape.Contour(c);
        const size_t n = contour.PointCount();
        if (n == 0)
            continue;
        // Starting from the last point makes the closing edge the first one tested.
        OutlinePoint p = contour.At(n - 1);
        for (size_t i = 0; i < n; i++) {
            const OutlinePoint q = contour.At(i);
            if ((p.y <= y && y < q.y) || (q.y <= y && y < p.y)) {
                if (count < KMaxCrossings)
                    crossings[count++] = p.x + (double(y) - p.y) * (double(q.x) - p.x) / (double(q.y) - double(p.y));
            }
            p = q;
        }
    }
    std::sort(crossings, crossings + count);
    // Callers read the crossings in pairs as the left and right ends of a span, so an odd last one
    // is dropped: 5 becomes 4.
    return count & ~size_t(1);
}

// A candidate that overlaps a held box is dropped even when it scores higher, so the result
// depends on the scan order. Otherwise it replaces the lowest place, and on equal scores the
// earlier one stays.
void Offer(std::array<TCandidate, 3>& places, const TCandidate& candidate) {
    for (const TCandidate& place : places) {
        if (place.box.Intersects(candidate.box))
            return;
    }
    TCandidate* lowest = &places[0];
    for (TCandidate& place : places) {
        if (place.score < lowest->score)
            lowest = &place;
    }
    if (lowest->score < candidate.score)
        *lowest = candidate;
}

Baselines DirectSearch(const MPath& polygon, const LabelExtent& extent, Rect box, const Rect* clip) {
    const MPath* shape = &polygon;
    Outline clipped;
    // A box that already lies within the clip needs no clipped copy, and the polygon is searched
    // as it is.
    if (clip && !Inside(box, *clip)) {
        box.Intersect(*clip);
        if (box.IsEmpty())
            return {};
        clipped = polygon.ClipToRect(*clip);
        if (clipped.ContourCount() == 0)
            return {};
        shape = &clipped;
    }
    const Point2<double> centre = shape->Centroid();
    // Spans shorter than a quarter of the label are skipped; a label of length 400 still accepts a
    // span of 100.
    const int32_t narrowest = extent.length / 4;
    std::array<TCandidate, 3> places;
    double crossings[KMaxCrossings];
    // The counter is 64-bit so that adding 64 near the top of the coordinate range cannot
    // overflow.
    for (int64_t y = box.minY; y < box.maxY; y += 64) {
        const int32_t line = int32_t(y);
        const size_t count = LineCrossings(*shape, line, crossings);
        for (size_t i = 0; i < count; i += 2) {
            // The ends round outwards, so crossings at 10.3 and 20.6 give the span 10 to 21.
            const int32_t left = Held(std::floor(crossings[i]));
            const int32_t right = Held(std::ceil(crossings[i + 1]));
            const int64_t width = int64_t(right) - left;
            if (width < narrowest)
                continue;
            TCandidate candidate;
            candidate.box = Rect(left, Held(y - int64_t(64) * extent.abovePixels), right,
                                 Held(y + int64_t(64) * extent.belowPixels));
            candidate.baseline = BaselineSegment{Point(left, line), Point(right, line)};
            const double middle = double(left + width / 2);
            // Every unit between the span's middle and the centroid costs two units of width. A
            // span of 1000 that lies 100 away scores 800 and still beats a centred one of 700.
            candidate.score = double(width) - 2 * std::hypot(middle - centre.x, double(y) - centre.y);
            Offer(places, candidate);
        }
    }
    std::stable_sort(places.begin(), places.end(),
                     [](const TCandidate& a, const TCandidate& b) { return a.score > b.score; });
    return Baselines{places[0].baseline, places[1].baseline, places[2].baseline};
}

Baselines RotatedSearch(const MPath& polygon, GraphicsContext* perspective, const LabelExtent& extent,
                        const Point2<double>& rotation, const Rect& box, const Rect* clip) {
    // Clipping happens here, before the turn, because the clip is given in the polygon's own
    // coordinates; the search below therefore gets no clip.
    Outline working = clip && !Inside(box, *clip) ? polygon.ClipToRect(*clip) : polygon.OpenOutlineCopy();
    AffineTransform turn;
    // The angle is the negative of the text's, so sine 1 and cosine 0 give minus a quarter turn.
    // The pair (0, 0) has no direction and counts as no turn.
    turn.Rotate(rotation.x == 0 && rotation.y == 0 ? 0 : std::atan2(-rotation.x, rotation.y));
    for (Contour& contour : working.Contours()) {
        for (OutlinePoint& p : contour.Points()) {
            Point2<double> q(p);
            if (perspective)
                perspective->InverseTransformPoint(q, 6);
            turn.Transform(q);
            p.x = RoundHalfAway(q.x);
            p.y = RoundHalfAway(q.y);
        }
    }
    // The caller's box describes the unturned polygon, so the turned copy is measured afresh.
    Baselines baselines = DirectSearch(working, extent, working.BoundingBox(), nullptr);
    turn.Invert();
    for (BaselineSegment& baseline : baselines) {
        for (Point* end : {&baseline.left, &baseline.right}) {
            // Both ends of an unfilled place are equal and go through the same steps, so they stay
            // equal and still read as a zero baseline.
            Point2<double> q(*end);
            turn.Transform(q);
            if (perspective)
                static_cast<void>(perspective->TransformPoint(q, 6));
            *end = Point(RoundHalfAway(q.x), RoundHalfAway(q.y));
        }
    }
    return baselines;
}

} // namespace

std::array<BaselineSegment, 3> LabelPositionInPolygon(const MPath& polygon, GraphicsContext* context,
                                                      const LabelExtent& extent, const Point2<double>& rotation,
                                                      const Rect* boundingBox, const Rect* clip) {
    if (polygon.ContourCount() == 0)
        return {};
    const Rect box = boundingBox ? *boundingBox : polygon.BoundingBox();
    if (context && context->NoClipToBounds()) {
        // The search runs on the flat plane, so the baselines are horizontal
        // on the display once projected.
        const bool previous = context->EnablePerspective(true);
        // The destructor puts the previous perspective setting back after the search has finished,
        // also when it throws.
        struct TRestore {
            GraphicsContext& context;
            bool previous;
            ~TRestore() { context.EnablePerspective(previous); }
        } restore{*context, previous};
        return RotatedSearch(polygon, context, extent, rotation, box, clip);
    }
    // Only exactly sine 0 and cosine 1 takes the direct way.
    if (rotation.x == 0 && rotation.y == 1)
        return DirectSearch(polygon, extent, box, clip);
    return RotatedSearch(polygon, nullptr, extent, rotation, box, clip);
}

} // namespace ZandrivelCore
