/*
 * Builds new outlines from shapes and answers whether two shapes meet. The simpler operations work
 * contour by contour, while offsetting, splitting and clipping convert points to Clipper paths and
 * turn its results back into contours. Clipper accepts open paths only as subjects, which shapes
 * both the filling of the clipper and the order of the tests in PathsIntersect. Splitting works on
 * a finer grid than the shape's integers and rounds only at the end.
 */
#include "geometry/ops/PathOperations.h"

#include "foundation/core/Result.h"
#include "geometry/ops/RectClipping.h"
#include "geometry/ops/Segment.h"
#include "geometry/shapes/Envelope.h"
#include "geometry/stroke/StrokeOutline.h"
#include "geometry/transform/AffineTransform.h"
#include "geometry/transform/PointTransformer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <polyclipping/clipper.hpp>

namespace ZandrivelCore {

namespace {

constexpr double MaxOffsetDistance = 16777216.0;

// Clipper's integers can be wider than 32 bits, and results such as offsets can leave the 32-bit
// range; clamping holds them at the limit instead of wrapping round.
int32_t Narrow(ClipperLib::cInt value) noexcept {
    return int32_t(std::clamp<ClipperLib::cInt>(value, INT32_MIN, INT32_MAX));
}

// The point types are not passed on, so a curve takes part as the polygon through its control
// points.
ClipperLib::Path ToClipperPath(const ContourView& contour) {
    ClipperLib::Path path;
    path.reserve(contour.PointCount());
    for (size_t i = 0; i < contour.PointCount(); ++i) {
        const OutlinePoint p = contour.At(i);
        path.emplace_back(ClipperLib::cInt(p.x), ClipperLib::cInt(p.y));
    }
    return path;
}

// Adds the contours worth clipping; the library takes open paths only as
// subjects, so open contours given as clip are counted and left out.
void AddPathToClipper(ClipperLib::Clipper& clipper, const MPath& path, ClipperLib::PolyType role, size_t* openCount) {
    if (openCount)
        *openCount = 0;
    for (size_t i = 0; i < path.ContourCount(); ++i) {
        const ContourView contour = path.Contour(i);
        const bool closed = contour.IsClosed();
        // A closed contour needs three points to have an area and an open one two to have a
        // length. Shorter ones are dropped before the counting, so openCount covers only usable
        // lines.
        if (contour.PointCount() < (closed ? 3u : 2u))
            continue;
        if (!closed) {
            if (openCount)
                ++*openCount;
            if (role == ClipperLib::ptClip)
                continue;
        }
        clipper.AddPath(ToClipperPath(contour), role, closed);
    }
}

Outline FromPolyTree(const ClipperLib::PolyTree& tree) {
    Outline outline;
    // GetNext goes through the whole tree, nested nodes included, so holes and islands end up side
    // by side as plain contours and the nesting is not kept.
    for (const ClipperLib::PolyNode* node = tree.GetFirst(); node; node = node->GetNext()) {
        Contour& contour = outline.AppendContour();
        contour.SetClosed(!node->IsOpen());
        contour.Points().reserve(node->Contour.size());
        for (const ClipperLib::IntPoint& p : node->Contour)
            contour.Points().emplace_back(Narrow(p.X), Narrow(p.Y));
    }
    return outline;
}

bool Intersects(ClipperLib::Clipper& clipper) {
    // A tree and not a list of paths, because Clipper refuses to deliver open subjects in a list.
    // One node of either kind is enough for a yes.
    ClipperLib::PolyTree tree;
    clipper.Execute(ClipperLib::ctIntersection, tree, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
    return tree.GetFirst() != nullptr;
}

bool AnyContourMeets(const MPath& path, const Rect& rect) {
    for (size_t i = 0; i < path.ContourCount(); ++i)
        if (path.Contour(i).IntersectsRect(rect))
            return true;
    return false;
}

// True when a contour of one point of the first shape lies inside the second.
bool SinglePointInside(const MPath& points, const MPath& shape) {
    for (size_t i = 0; i < points.ContourCount(); ++i) {
        const ContourView contour = points.Contour(i);
        if (contour.PointCount() != 1)
            continue;
        const OutlinePoint p = contour.At(0);
        if (shape.Contains(p.x, p.y))
            return true;
    }
    return false;
}

// True when a segment of an open contour of one shape crosses or touches a
// segment of an open contour of the other; collinear segments do not count.
bool OpenLinesCross(const MPath& a, const MPath& b) {
    for (size_t i = 0; i < a.ContourCount(); ++i) {
        const ContourView first = a.Contour(i);
        if (first.IsClosed())
            continue;
        for (size_t j = 0; j < b.ContourCount(); ++j) {
            const ContourView second = b.Contour(j);
            if (second.IsClosed())
                continue;
            // Written as s + 1 < count, since count - 1 would wrap round for a contour without
            // points.
            for (size_t s = 0; s + 1 < first.PointCount(); ++s) {
                for (size_t t = 0; t + 1 < second.PointCount(); ++t) {
                    Point crossing;
                    SegmentPositions positions;
                    if (IntersectSegments(first.At(s), first.At(s + 1), second.At(t), second.At(t + 1), crossing,
                                          &positions) == Result::Success &&
                        positions.first == SegmentPosition::OnSegment && positions.second == SegmentPosition::OnSegment)
                        return true;
                }
            }
        }
    }
    return false;
}

Contour CopyOf(const ContourView& view) {
    Contour contour;
    contour.SetClosed(view.IsClosed());
    contour.AppendContour(view);
    return contour;
}

} // namespace

Outline MPath::ClipToRect(const Rect& rect) const {
    Outline outline;
    for (size_t i = 0; i < ContourCount(); ++i)
        ClipContourToRect(Contour(i), rect, outline);
    return outline;
}

Outline MPath::Smoothed(double distance, int orientationMode) const {
    Outline outline;
    for (size_t i = 0; i < ContourCount(); ++i) {
        // Inside MPath the plain name Contour finds the member function, so the class has to be
        // named through its namespace.
        ZandrivelCore::Contour smoothed = Contour(i).Smoothed(distance, orientationMode);
        if (smoothed.PointCount() > 0)
            outline.Contours().push_back(std::move(smoothed));
    }
    return outline;
}

Outline MPath::Trimmed(double startDistance, double endDistance) const {
    Outline outline;
    for (size_t i = 0; i < ContourCount(); ++i) {
        ZandrivelCore::Contour trimmed = Contour(i).Trimmed(startDistance, endDistance);
        // A single remaining point is no line, so at least two are asked for here, while Smoothed
        // keeps a contour with one.
        if (trimmed.PointCount() >= 2)
            outline.Contours().push_back(std::move(trimmed));
    }
    return outline;
}

Outline MPath::OpenOutlineCopy() const {
    Outline outline;
    // Only points are appended and the closed flag is not set from the source, unlike in CopyOf.
    for (size_t i = 0; i < ContourCount(); ++i)
        outline.AppendContour().AppendContour(Contour(i));
    return outline;
}

Outline MPath::Transformed(const AffineTransform& transform) const {
    Outline outline;
    for (size_t i = 0; i < ContourCount(); ++i) {
        const ContourView view = Contour(i);
        // Contours without points are left out, so an index in the result can be lower than the
        // one in the source.
        if (view.PointCount() == 0)
            continue;
        outline.Contours().push_back(CopyOf(view));
        for (OutlinePoint& p : outline.Contours().back().Points())
            transform.TransformRounded(p);
    }
    return outline;
}

Outline MPath::TransformedOutline(MPointTransformer& transformer, int coordType, uint32_t& result) const {
    // Set at the start so that a shape without points reports success.
    result = Result::Success;
    Outline outline;
    for (size_t i = 0; i < ContourCount(); ++i) {
        const ContourView view = Contour(i);
        if (view.PointCount() == 0)
            continue;
        outline.Contours().push_back(CopyOf(view));
        for (OutlinePoint& p : outline.Contours().back().Points()) {
            result = transformer.Transform(p, coordType);
            // The first point that fails ends the work: its code stays in result and the contours
            // done so far are discarded, so the caller never gets a half transformed shape.
            if (result != Result::Success)
                return Outline();
        }
    }
    return outline;
}

Outline MPath::EnvelopeOutline(double distance) const {
    if (distance == 0)
        return OpenOutlineCopy();
    Outline outline;
    CEnvelope envelope;
    // The sign of the distance picks which envelope contour is kept, 1 for positive and 0 for
    // negative; only the magnitude goes to the stroker.
    const size_t side = distance > 0 ? 1 : 0;
    for (size_t i = 0; i < ContourCount(); ++i) {
        StrokeContourToOutline(envelope, Contour(i), std::fabs(distance) / 32, nullptr);
        if (envelope.ContourCount() > side)
            outline.Contours().push_back(CopyOf(envelope.Contour(side)));
    }
    return outline;
}

Outline MPath::Offset(double distance, int endStyle, bool closeOpenLines) const {
    // Clamping would leave NaN as it is and turn infinity into a huge offset, so both give an
    // empty outline first.
    if (!std::isfinite(distance))
        return Outline();
    // The offsetter's round joins take more steps the larger the distance, and
    // its rounding of a distance beyond its integer range is undefined; a
    // distance of 2^24 units (262144 pixels) is beyond any drawing already.
    distance = std::clamp(distance, -MaxOffsetDistance, MaxOffsetDistance);
    // The miter limit of 2 has no effect here, as the joins are round; 0.25 is how far, in units,
    // an arc's steps may stray from the true arc.
    ClipperLib::ClipperOffset offsetter(2, 0.25);
    for (size_t i = 0; i < ContourCount(); ++i) {
        const ContourView contour = Contour(i);
        ClipperLib::EndType end = ClipperLib::etClosedPolygon;
        if (!contour.IsClosed()) {
            // closeOpenLines takes precedence over endStyle. An open contour with a style other
            // than 0, 1 or 2 keeps the polygon setting and is offset as if it were closed.
            if (closeOpenLines)
                end = ClipperLib::etClosedLine;
            else if (endStyle == 0)
                end = ClipperLib::etOpenButt;
            else if (endStyle == 1)
                end = ClipperLib::etOpenRound;
            else if (endStyle == 2)
                end = ClipperLib::etOpenSquare;
        }
        offsetter.AddPath(ToClipperPath(contour), ClipperLib::jtRound, end);
    }
    ClipperLib::PolyTree tree;
    offsetter.Execute(tree, distance);
    return FromPolyTree(tree);
}

namespace {

// Coordinates go to the clipper scaled by this, so that the split line passes
// through a reference point between integer points and the crossings keep
// 1/256 of a unit until they are rounded back.
constexpr double KHalfPlaneSplitScale = 256;

// For example 1.5 becomes 384; the scale is divided out again in AppendHalfPlanePieces.
ClipperLib::IntPoint HalfPlaneSplitPoint(double x, double y) {
    return {ClipperLib::cInt(std::llround(x * KHalfPlaneSplitScale)),
            ClipperLib::cInt(std::llround(y * KHalfPlaneSplitScale))};
}

// A quadrilateral covering the half plane left of the line (reference, direction)
// as far as any point of the contour lies.
ClipperLib::Path HalfPlaneQuad(const Point2<double>& reference, const Point2<double>& direction, double reach) {
    // The normal is the direction turned by 90 degrees, and the direction must have length 1 for
    // reach to be a true distance. Reference (0,0), direction (1,0) and reach 10 give the corners
    // (-10,0), (10,0), (10,10), (-10,10) before scaling.
    const double nx = -direction.y, ny = direction.x;
    const double ax = direction.x * reach, ay = direction.y * reach;
    return {HalfPlaneSplitPoint(reference.x - ax, reference.y - ay),
            HalfPlaneSplitPoint(reference.x + ax, reference.y + ay),
            HalfPlaneSplitPoint(reference.x + ax + nx * reach, reference.y + ay + ny * reach),
            HalfPlaneSplitPoint(reference.x - ax + nx * reach, reference.y - ay + ny * reach)};
}

size_t AppendHalfPlanePieces(const ClipperLib::Path& subject, const ClipperLib::Path& halfPlane, Outline& outline) {
    ClipperLib::Clipper clipper;
    clipper.AddPath(subject, ClipperLib::ptSubject, true);
    clipper.AddPath(halfPlane, ClipperLib::ptClip, true);
    ClipperLib::Paths pieces;
    // The even-odd rule applies to the contour, which may cross itself. Both paths are closed, so
    // a plain list can take the result.
    clipper.Execute(ClipperLib::ctIntersection, pieces, ClipperLib::pftEvenOdd, ClipperLib::pftNonZero);
    for (const ClipperLib::Path& piece : pieces) {
        Contour& contour = outline.AppendContour();
        contour.SetClosed(true);
        // Only here do the crossings return to whole units: 383 / 256 gives 1 and 385 / 256 gives
        // 2.
        for (const ClipperLib::IntPoint& p : piece)
            contour.Points().emplace_back(RoundHalfAway(double(p.X) / KHalfPlaneSplitScale),
                                          RoundHalfAway(double(p.Y) / KHalfPlaneSplitScale));
    }
    return pieces.size();
}

} // namespace

// Cuts the contour along the line through reference and appends the pieces of both sides, those on
// the left first. The return value counts the left pieces, so the caller can tell the sides apart;
// outline is not cleared, so the count starts from its previous end. The contour is treated as
// closed whatever its flag says.
size_t MPath::TransformedAndClipped(const MContour& contour, Outline& outline, const Point2<double>& reference,
                                    const Point2<double>& direction) {
    const double length = std::hypot(direction.x, direction.y);
    // A direction that is zero, infinite or NaN cannot be normalised and is replaced by the x
    // axis.
    const Point2<double> unit = length > 0 && std::isfinite(length)
                                    ? Point2<double>(direction.x / length, direction.y / length)
                                    : Point2<double>(1, 0);
    if (contour.PointCount() < 3 || !std::isfinite(reference.x) || !std::isfinite(reference.y))
        return 0;
    ClipperLib::Path subject;
    subject.reserve(contour.PointCount());
    // Starting at 1 keeps the quadrilateral from collapsing when the points lie on or very near
    // the reference.
    double reach = 1;
    for (size_t i = 0; i < contour.PointCount(); ++i) {
        const OutlinePoint p = contour.Point(i);
        subject.push_back(HalfPlaneSplitPoint(p.x, p.y));
        reach = std::max(reach, std::hypot(p.x - reference.x, p.y - reference.y));
    }
    // Twice the farthest point: the quadrilateral's far sides never touch the contour.
    reach *= 2;
    // For the square (0,0) to (10,10), reference (5,5) and direction (1,0), this appends the half
    // with y from 5 to 10; the reversed direction then adds the other half, and the result is 1.
    const size_t firstSide = AppendHalfPlanePieces(subject, HalfPlaneQuad(reference, unit, reach), outline);
    AppendHalfPlanePieces(subject, HalfPlaneQuad(reference, {-unit.x, -unit.y}, reach), outline);
    return firstSide;
}

Outline ClipPathsWithClipper(const MPath& subject, const MPath& clip) {
    try {
        ClipperLib::Clipper clipper;
        AddPathToClipper(clipper, subject, ClipperLib::ptSubject, nullptr);
        AddPathToClipper(clipper, clip, ClipperLib::ptClip, nullptr);
        ClipperLib::PolyTree tree;
        // Both shapes use the even-odd rule, so a contour inside another cuts a hole whichever way
        // it runs. Open contours of clip take no part, and a Clipper exception gives an empty
        // outline.
        clipper.Execute(ClipperLib::ctIntersection, tree, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
        return FromPolyTree(tree);
    } catch (const ClipperLib::clipperException&) {
        return Outline();
    }
}

bool PathsIntersect(const MPath& a, const MPath& b, const Rect* boxOfA) {
    // A given boxOfA must be the exact box of a: it decides the early exit below and also stands
    // in for the shape itself when a is a rectangle.
    const Rect boxA = boxOfA ? *boxOfA : a.BoundingBox();
    const Rect boxB = b.BoundingBox();
    if (!boxA.Intersects(boxB))
        return false;
    if (a.ContourCount() == 1 && a.Contour(0).IsRectangle())
        return AnyContourMeets(b, boxA);
    if (b.IsRectangle())
        return AnyContourMeets(a, boxB);
    // Contours of one point never reach the clipper, so they are tested here on their own.
    if (SinglePointInside(a, b) || SinglePointInside(b, a))
        return true;
    try {
        ClipperLib::Clipper clipper;
        size_t openA = 0, openB = 0;
        // This round covers the closed contours of a against everything in b; open contours of a
        // are only counted.
        AddPathToClipper(clipper, b, ClipperLib::ptSubject, &openB);
        AddPathToClipper(clipper, a, ClipperLib::ptClip, &openA);
        if (Intersects(clipper))
            return true;
        // Without open contours in a, every pairing has been tried.
        if (openA == 0)
            return false;
        // The library takes open paths only as subjects: try the other way round,
        // and cross open lines with each other segment by segment.
        clipper.Clear();
        AddPathToClipper(clipper, a, ClipperLib::ptSubject, nullptr);
        AddPathToClipper(clipper, b, ClipperLib::ptClip, nullptr);
        if (Intersects(clipper))
            return true;
        // What remains is open against open, which neither round covers and which needs open
        // contours on both sides.
        return openB > 0 && OpenLinesCross(a, b);
    } catch (const ClipperLib::clipperException&) {
        // A failure inside Clipper is reported as no intersection, so false does not prove that
        // the shapes are apart.
        return false;
    }
}

} // namespace ZandrivelCore
