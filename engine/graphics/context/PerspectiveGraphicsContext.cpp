/*
 * Draws content lying on the ground plane z = 0 by projecting it and passing the result to a
 * wrapped context, which writes the pixels. Drawing calls that use the paint or clip first run
 * Sync, which copies changed state across, and then map coordinates through TransformPoint. That
 * function refuses points nearer than the near plane or outside the integer range with NotFound,
 * and FillPath answers this by cutting the path to the visible ground and trying once more. The
 * visible ground is computed once, in the constructor. With perspective disabled, points pass
 * through unchanged.
 */
#include "graphics/context/PerspectiveGraphicsContext.h"

#include "foundation/core/Result.h"
#include "geometry/ops/RectClipping.h"
#include "geometry/shapes/FixedSizeContour.h"
#include "geometry/shapes/Outline.h"
#include "geometry/shapes/PointSequence.h"
#include "graphics/context/GraphicsContextTransformer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ZandrivelCore {

namespace {

// The depth in eye space of the near plane: what lies nearer cannot be projected.
constexpr double KNearPlane = 1;

// A double represents every int32_t value exactly, so comparing and clamping against these limits
// does not round them.
constexpr double KLowest = Rect::Lowest;
constexpr double KHighest = Rect::Highest;

bool InInt32Range(double v) noexcept { return v >= KLowest && v <= KHighest; }

// Corners that land within this of a whole unit are taken as landing on it:
// the round trip through the matrices leaves errors near 1e-13, which would
// otherwise widen the visible bounds of a top-down view by a whole pixel.
constexpr double KSnap = 1e-6;

// 100.0000000000001 becomes 100, so its ceiling is not 101, while 100.01 is left alone.
double Snapped(double v) noexcept {
    const double whole = std::round(v);
    return std::fabs(v - whole) <= KSnap ? whole : v;
}

// The part of the closed polygon at or beyond the near plane (z >= 1), one
// Sutherland-Hodgman step. An inside first point starts the list and, through
// the closing edge, ends it too.
std::vector<Point3> ClipPolygonToNearPlane(const std::vector<Point3>& polygon) {
    std::vector<Point3> clipped;
    if (polygon.empty())
        return clipped;
    const auto inside = [](const Point3& p) { return p.z >= KNearPlane; };
    const auto crossing = [](const Point3& a, const Point3& b) {
        // Called only when one end is inside and the other is not, so the depths differ and the
        // divisor is not 0. Depths 0 and 4 give t = 0.25.
        const double t = (KNearPlane - a.z) / (b.z - a.z);
        return Point3{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), KNearPlane};
    };
    if (inside(polygon[0]))
        clipped.push_back(polygon[0]);
    // Runs one step past the last index so that the modulo brings in the closing edge back to the
    // first point.
    for (size_t i = 1; i <= polygon.size(); i++) {
        const Point3& previous = polygon[i - 1];
        const Point3& current = polygon[i % polygon.size()];
        if (inside(previous) != inside(current))
            clipped.push_back(crossing(previous, current));
        if (inside(current))
            clipped.push_back(current);
    }
    return clipped;
}

} // namespace

CPerspectiveGraphicsContext::CPerspectiveGraphicsContext(GraphicsContext& wrapped, const PerspectiveMatrices& matrices)
    : GraphicsContext(wrapped.Engine(), wrapped.Bounds(), nullptr), m_wrapped(wrapped), m_matrices(matrices) {
    // Has to run before UpdateStrokeClip, which reads the visible bounds through PlaneClip and
    // Bounds.
    ComputeVisibleBounds();
    // Made by the base before the visible bounds were known.
    UpdateStrokeClip();
}

// Takes the largest ground rectangle the coordinates allow, cuts away what lies too near the eye,
// projects the rest to the display, clips it to the target and maps that back to the ground. The
// box around the result is the part of the plane that can show.
void CPerspectiveGraphicsContext::ComputeVisibleBounds() {
    std::vector<Point3> plane = {
        {KLowest, KLowest, 0}, {KLowest, KHighest, 0}, {KHighest, KHighest, 0}, {KHighest, KLowest, 0}};
    for (Point3& p : plane)
        m_matrices.view.TransformPoint(p);
    std::vector<Point2<double>> display;
    for (Point3 p : ClipPolygonToNearPlane(plane)) {
        // The near-plane cut works in eye space, but the projection matrix takes ground-space
        // points, so each point goes back through the inverse view first.
        m_matrices.inverseView.TransformPoint(p);
        m_matrices.projection.TransformPoint(p);
        display.emplace_back(p.x, p.y);
    }
    // The qualified call gives the target's own extent; the virtual Bounds would return the
    // visible bounds being computed here.
    std::vector<std::vector<Point2<double>>> visible = ClipPolygonToRect(display, RectFP(GraphicsContext::Bounds()));
    for (std::vector<Point2<double>>& polygon : visible) {
        for (Point2<double>& p : polygon)
            m_matrices.UnprojectToGround(p);
    }
    RectFP box = BoundsOfPointLists(visible);
    // An eye so far away that the matrices lose all precision unprojects to
    // no number: nothing of the plane is known to be visible.
    if (std::isnan(box.minX) || std::isnan(box.minY) || std::isnan(box.maxX) || std::isnan(box.maxY))
        box = RectFP(0, 0, 0, 0);
    // Clamping comes before the integer casts, which are undefined for a double out of range.
    const auto held = [](double v) { return std::clamp(Snapped(v), KLowest, KHighest); };
    const auto floored = [&](double v) { return int32_t(std::floor(held(v))); };
    const auto ceiled = [&](double v) { return int32_t(std::ceil(held(v))); };
    // Rounds outwards so that partly visible pixels count: -3.2 to 7.1 becomes -4 to 8.
    m_visibleBounds = Rect(floored(box.minX), floored(box.minY), ceiled(box.maxX), ceiled(box.maxY));
    // Held once in pixels and again after scaling, since the product can leave the range. An edge
    // at 10.3 pixels is 659.2 units, giving 659 as a minimum or 660 as a maximum.
    const auto scaled = [&](double v) { return held(held(v) * 64); };
    m_visibleBounds64 = Rect(int32_t(std::floor(scaled(box.minX))), int32_t(std::floor(scaled(box.minY))),
                             int32_t(std::ceil(scaled(box.maxX))), int32_t(std::ceil(scaled(box.maxY))));
}

void CPerspectiveGraphicsContext::Sync() {
    // The mask starts with all bits set, so the first draw copies the state even if no setter was
    // called.
    if (ChangeMask() == 0)
        return;
    m_wrapped.CopyDrawState(*this);
    ClearChanges();
}

uint32_t CPerspectiveGraphicsContext::DrawBitmap(const Bitmap& bitmap, const Point& topLeft) {
    Sync();
    // Only the top left corner is projected; the bitmap itself keeps its size and orientation on
    // the display.
    Point projected = topLeft;
    if (const uint32_t code = TransformPoint(projected, 0))
        return code;
    return m_wrapped.DrawBitmap(bitmap, projected);
}

uint32_t CPerspectiveGraphicsContext::DrawBitmapParts(const Bitmap& bitmap, const Point& topLeft,
                                                      std::span<const Rect> parts) {
    Sync();
    Point projected = topLeft;
    if (const uint32_t code = TransformPoint(projected, 0))
        return code;
    return m_wrapped.DrawBitmapParts(bitmap, projected, parts);
}

uint32_t CPerspectiveGraphicsContext::DrawBitmapBlended(const Bitmap& bitmap, const Point& topLeft) {
    Sync();
    Point projected = topLeft;
    if (const uint32_t code = TransformPoint(projected, 0))
        return code;
    return m_wrapped.DrawBitmapBlended(bitmap, projected);
}

uint32_t CPerspectiveGraphicsContext::FillProjected(const MPath& path) {
    TGraphicsContextTransformer transformer(*this);
    uint32_t code = Result::Success;
    // The 6 is the number of fractional bits in path coordinates. A failure returns before
    // anything reaches the wrapped context.
    const Outline projected = path.TransformedOutline(transformer, 6, code);
    if (code != Result::Success)
        return code;
    return m_wrapped.FillPath(projected);
}

uint32_t CPerspectiveGraphicsContext::FillPath(const MPath& path) {
    if (RowsLimited() && !MayReach(path.BoundingBox()))
        return Result::Success;
    Sync();
    const uint32_t code = FillProjected(path);
    // NotFound means some point could not be projected, as with a path running behind the eye. The
    // part within the visible bounds is then tried, and if that fails in the same way, nothing is
    // drawn and the call succeeds.
    if (code != Result::NotFound)
        return code;
    const uint32_t clippedCode = FillProjected(path.ClipToRect(m_visibleBounds64));
    return clippedCode == Result::NotFound ? Result::Success : clippedCode;
}

uint32_t CPerspectiveGraphicsContext::DrawTexture(const Texture&, const Point2<double>&, const AffineTransform&) {
    return Result::Success;
}

void CPerspectiveGraphicsContext::Clear() { m_wrapped.Clear(); }

uint32_t CPerspectiveGraphicsContext::FillRect(const Rect& rect) {
    Sync();
    if (!m_enabled)
        return m_wrapped.FillRect(rect);
    const auto scaled = [](int32_t v) {
        return int32_t(std::clamp<int64_t>(int64_t(v) * 64, Rect::Lowest, Rect::Highest));
    };
    FixedSizeContour<4> quad(Point(scaled(rect.minX), scaled(rect.minY)), Point(scaled(rect.maxX), scaled(rect.minY)),
                             Point(scaled(rect.maxX), scaled(rect.maxY)), Point(scaled(rect.minX), scaled(rect.maxY)));
    // Projection keeps straight edges straight, so mapping the four corners is enough. One corner
    // that cannot be mapped ends the call with NotFound before anything is drawn.
    for (size_t i = 0; i < 4; i++) {
        Point corner = quad[i];
        if (TransformPoint(corner, 6) != Result::Success)
            return Result::NotFound;
        quad[i] = OutlinePoint(corner);
    }
    return m_wrapped.FillPath(quad);
}

bool CPerspectiveGraphicsContext::NoClipToBounds() const { return true; }

uint32_t CPerspectiveGraphicsContext::TransformPoint3D(Point3& point) {
    // The depth is tested on a copy, so a refused point is left untouched and the projection still
    // gets the original coordinates.
    Point3 eye = point;
    m_matrices.view.TransformPoint(eye);
    if (eye.z < KNearPlane)
        return Result::NotFound;
    m_matrices.projection.TransformPoint(point);
    return Result::Success;
}

uint32_t CPerspectiveGraphicsContext::TransformPoint(Point2<double>& point, int fractionalBits) {
    if (!m_enabled)
        return Result::Success;
    // Six fractional bits mean 1/64 pixel; other counts are taken as whole pixels. An x of 640
    // enters the projection as 10, and a result of 12.5 returns as 800.
    const double scale = fractionalBits == 6 ? 64 : 1;
    Point3 p{point.x / scale, point.y / scale, 0};
    if (const uint32_t code = TransformPoint3D(p))
        return code;
    const double x = p.x * scale;
    const double y = p.y * scale;
    // The negated range test also refuses NaN.
    if (!InInt32Range(x) || !InInt32Range(y))
        return Result::NotFound;
    point = Point2<double>(x, y);
    return Result::Success;
}

void CPerspectiveGraphicsContext::InverseTransformPoint(Point2<double>& point, int fractionalBits) {
    if (!m_enabled)
        return;
    // Uses the same scale as TransformPoint, so both must be given the same fractional bits to
    // undo each other.
    const double scale = fractionalBits == 6 ? 64 : 1;
    Point2<double> p(point.x / scale, point.y / scale);
    m_matrices.UnprojectToGround(p);
    point = Point2<double>(p.x * scale, p.y * scale);
}

bool CPerspectiveGraphicsContext::EnablePerspective(bool enable) {
    const bool previous = m_enabled;
    // The visible bounds are not recomputed, so Bounds and the stroke clip stay those of the
    // perspective view.
    m_enabled = enable;
    return previous;
}

void CPerspectiveGraphicsContext::LimitRows(int32_t top, int32_t bottom) {
    GraphicsContext::LimitRows(top, bottom);
    // The wrapped context does the writing and needs the limit as well; the base call above serves
    // the tests in MayReach.
    m_wrapped.LimitRows(top, bottom);
}

bool CPerspectiveGraphicsContext::MayReach(const Rect& box) {
    if (!RowsLimited() || box.minX > box.maxX || box.minY > box.maxY)
        return true;
    if (!m_enabled)
        return GraphicsContext::MayReach(box);
    // With all four corners in front of the near plane, the projected box is the quadrilateral
    // between them, so its highest and lowest points are corners.
    double top = HUGE_VAL, bottom = -HUGE_VAL;
    for (Point2<double> corner : {Point2<double>(box.minX, box.minY), Point2<double>(box.maxX, box.minY),
                                  Point2<double>(box.maxX, box.maxY), Point2<double>(box.minX, box.maxY)}) {
        // A corner that cannot be projected leaves the extent unknown, so the answer has to be
        // yes.
        if (TransformPoint(corner, 6) != Result::Success)
            return true;
        top = std::min(top, corner.y);
        bottom = std::max(bottom, corner.y);
    }
    const auto held = [](double v) { return int32_t(std::clamp(v, KLowest, KHighest)); };
    // The base test looks only at the rows, so the horizontal extent from 0 to 1 is arbitrary.
    return GraphicsContext::MayReach(Rect(0, held(std::floor(top)), 1, held(std::ceil(bottom))));
}

Rect CPerspectiveGraphicsContext::Bounds() const { return m_visibleBounds; }

void CPerspectiveGraphicsContext::SetShadow(Color, double, const Point2<double>&) {}

} // namespace ZandrivelCore
