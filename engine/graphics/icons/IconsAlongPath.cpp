/*
 * Places copies of an icon along a path, each turned to the direction of its segment.
 * DrawIconsAlongPath turns the flags and pixel measures into draw parameters, a first distance and
 * an accepting box, then has a TIconTraverser walk the flattened path. OnMoveTo and OnLineTo
 * receive the points, and m_toGo carries the distance left to the next icon from segment to
 * segment. The walk counts in 1/64 pixel, while the icon reports its radius and start offset in
 * pixels.
 */
#include "graphics/icons/IconsAlongPath.h"

#include "geometry/shapes/Path.h"
#include "geometry/transform/AffineTransform.h"
#include "graphics/context/GraphicsContext.h"

#include <algorithm>
#include <cmath>

namespace ZandrivelCore {

namespace {

// A quarter of a drawing unit: where the flattened path may leave the curve.
constexpr double KSquaredTolerance = 0.0625;

// Intervals below one drawing unit count as none. A positive interval far
// below it never moves the walk on (1e-300 pixels adds nothing to the
// distance) or takes billions of steps per segment (1e-6 pixels); the dash
// walk treats tiny dashes alike.
constexpr double KSmallestInterval = 1.0 / 64;

Rect SixtyFourths(const Rect& pixels) noexcept {
    const auto scaled = [](int32_t v) {
        // Multiplied in 64 bits before clamping: 40,000,000 pixels give 2,560,000,000, more than
        // int32_t holds.
        return int32_t(std::clamp<int64_t>(int64_t(v) * 64, Rect::Lowest, Rect::Highest));
    };
    return Rect(scaled(pixels.minX), scaled(pixels.minY), scaled(pixels.maxX), scaled(pixels.maxY));
}

} // namespace

TIconTraverser::TIconTraverser(CIcon& icon, const TIconDrawParam& param, double spacing, double firstDistance,
                               bool reverse, const RectFP& acceptingBox) noexcept
    : TFlattenTraverser(KSquaredTolerance), m_icon(icon), m_param(param), m_spacing(spacing), m_toGo(firstDistance),
      m_reverse(reverse), m_acceptingBox(acceptingBox) {}

void TIconTraverser::OnMoveTo(const Point2<double>& point) { m_point = point; }

void TIconTraverser::OnLineTo(const Point2<double>& point) {
    const Point2<double> s = m_point;
    const double dx = point.x - s.x;
    const double dy = point.y - s.y;
    const double direction = dx == 0 && dy == 0 ? 0 : std::atan2(dy, dx);
    const double length = std::hypot(dx, dy);
    AffineTransform rotation;
    // A segment without length gets angle 0 explicitly, since atan2 of two negative zeros is minus
    // pi and would turn a reversed icon half round.
    rotation.Rotate(m_reverse ? (dx == 0 && dy == 0 ? 0 : std::atan2(-dy, -dx)) : direction);
    const double ux = std::cos(direction);
    const double uy = std::sin(direction);

    double d = m_toGo;
    for (;;) {
        // With spacing 640, first distance 320 and a segment 1000 long, icons land at 320 and 960,
        // d ends at 1600 and 600 is carried on. An icon due exactly at the end is left to the next
        // segment.
        if (!(length > d) && m_spacing > 0)
            break;
        // Reversed, the same point is reached from the end backwards.
        const Point2<double> position = m_reverse
                                            ? Point2<double>(point.x - (length - d) * ux, point.y - (length - d) * uy)
                                            : Point2<double>(s.x + d * ux, s.y + d * uy);
        if (position.x >= m_acceptingBox.minX && position.x <= m_acceptingBox.maxX &&
            position.y >= m_acceptingBox.minY && position.y <= m_acceptingBox.maxY) {
            AffineTransform placement = rotation;
            placement.tx = position.x;
            placement.ty = position.y;
            static_cast<void>(m_icon.DrawPlaced(m_param, placement, m_reverse ? point : s, m_reverse ? s : point,
                                                IconTest | IconDraw));
        }
        // Without a spacing the test at the top never breaks, so this is the loop's only way out.
        if (!(m_spacing > 0))
            break;
        d += m_spacing;
    }
    m_toGo = d - length;
    m_point = point;
}

void DrawIconsAlongPath(CIcon& icon, GraphicsContext& context, CLabelGraphicsContext* labelContext, const MPath& path,
                        bool reverse, uint32_t flags, double intervalPixels, Color color) {
    TIconDrawParam param;
    param.context = &context;
    param.labelContext = labelContext;
    param.clip = context.Bounds();
    param.color = color;
    param.label = (flags & IconPathLabel) != 0;
    param.outside = (flags & IconPathOutside) != 0 && !param.label;
    param.flat = false;

    // The negated test sends NaN to a single icon too.
    const double interval = intervalPixels >= KSmallestInterval ? intervalPixels : 0;
    // A left edge at -5 pixels gives 320, or -320 reversed, because the turned icon's left edge
    // then points onward along the path. An interval of 20 pixels adds 640, making 960 or 320;
    // either way the left edge lies 640 along.
    double first = -64 * icon.StartOffset();
    if (first < 0)
        first = 0;
    else if (reverse)
        first = -first;
    if (interval > 0)
        first += 32 * interval;

    const double r = icon.Radius();
    const Rect& clip = param.clip;
    // A clip from 0 to 100 with radius 10 accepts positions from -640 to 7040, so an icon centred
    // just outside the clip still gets its own test.
    const RectFP accepting((clip.minX - r) * 64, (clip.minY - r) * 64, (clip.maxX + r) * 64, (clip.maxY + r) * 64);
    const Rect pathClip = SixtyFourths(clip);

    TIconTraverser traverser(icon, param, interval * 64, first, reverse, accepting);
    if (interval > 0) {
        traverser.TraversePath(path, &pathClip);
        return;
    }
    if (path.ContourCount() == 0)
        return;
    const ContourView contour = path.Contour(0);
    if (contour.PointCount() < 2)
        return;
    // Cut to two points because without a spacing OnLineTo places an icon on every call. Typed()
    // decides which point type Data() is read as.
    const ContourView firstSegment = contour.Typed()
                                         ? ContourView(static_cast<const OutlinePoint*>(contour.Data()), 2, false)
                                         : ContourView(static_cast<const Point*>(contour.Data()), 2, false);
    traverser.TraverseContourView(firstSegment, &pathClip);
}

} // namespace ZandrivelCore
