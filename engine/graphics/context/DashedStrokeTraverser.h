#pragma once

#include "geometry/ops/FlattenTraverser.h"
#include "geometry/shapes/Contour.h"
#include "geometry/shapes/Point.h"
#include "geometry/shapes/Rect.h"

#include <cstdint>
#include <memory>

namespace ZandrivelCore {

class DashArray;
class GraphicsContext;
class MPath;
struct AffineTransform;

// Cuts a walked path into dashes and strokes each one solid through its
// context. Made on the stack for one dashed stroke: it takes the context's dash
// list for its lifetime and gives it back when destroyed, also on an exception.
//
// The work is bounded by what can show: with a transform (where no clip is cut
// before the walk) the stretches of a segment whose dashes land wholly outside
// the clip are jumped over in whole rounds of the pattern, the phase carried on
// exactly; and a pattern that repeats within less than 1/64 pixel on the target
// is stroked as the plain line.
class CDashedStrokeTraverser final : public TFlattenTraverser {
public:
    // Dash entries below this many pixels count as 0, so that no walk stalls.
    static constexpr double KShortest = 0.00001;
    // Patterns repeating within less than this many target pixels draw as the
    // plain line: paths are drawn on a grid of 1/64 pixel, where such dashes
    // cannot be told apart, and stroking each alone only piles up overlaps.
    static constexpr double KShortestPeriod = 1.0 / 64;

    CDashedStrokeTraverser(GraphicsContext& context, const AffineTransform* transform);
    CDashedStrokeTraverser(const CDashedStrokeTraverser&) = delete;
    CDashedStrokeTraverser& operator=(const CDashedStrokeTraverser&) = delete;
    ~CDashedStrokeTraverser() override;

    // Strokes the path (1/64 pixel) dash by dash, contours leaving the clip (1/64
    // pixel; null for none) cut to it first, or as the plain line when the
    // pattern is finer than KShortestPeriod. Every contour starts the pattern afresh.
    void Stroke(const MPath& path, const Rect* clip);

    // Starts a contour at the point (1/64 pixel); its first segment restarts the pattern.
    void OnMoveTo(const Point2<double>& point) override;
    // Walks a straight segment to the point (1/64 pixel).
    void OnLineTo(const Point2<double>& point) override;

    // Dash and gap entries stepped through one at a time so far; whole rounds
    // of the pattern jumped over outside the clip are not counted.
    uint64_t EntriesWalked() const noexcept { return m_entriesWalked; }

private:
    // Strokes a dash still open at the end of the walk.
    void Finish();

    // The stretch of a segment, as distances along it, whose dashes can show.
    struct TShownSpan {
        double begin;
        double end;
    };

    void StrokeOpenDash();
    void StartEntry();
    void StartDash(const Point2<double>& from, const Point2<double>& to, double length, double distance);
    void AddDashPoint(const Point2<double>& from, const Point2<double>& to, double length, double distance);
    void JumpHidden(double distance);
    TShownSpan ShownSpan(const Point2<double>& from, const Point2<double>& to, double length) const;

    GraphicsContext& m_context;
    const AffineTransform* m_transform;
    std::shared_ptr<const DashArray> m_dashes;
    int64_t m_index = -1;
    double m_remaining = 0;
    bool m_penDown = false;
    OnCurveContour m_dash;
    // Some of the current dash lies where it can show; one that does not is not stroked.
    bool m_dashShown = false;
    Point2<double> m_current;
    bool m_restartPending = true;
    // The length of one round of the pattern that ends with the same entry and
    // the same dash or gap role (two passes over a list of odd length).
    double m_cycle = 0;
    // The largest factor by which the transform stretches a length (1 without one).
    double m_stretch = 1;
    // Target pixels outside which nothing of a dash can show; only with a
    // transform and a bounded clip.
    bool m_hiding = false;
    RectFP m_shown;
    uint64_t m_entriesWalked = 0;
};

} // namespace ZandrivelCore
