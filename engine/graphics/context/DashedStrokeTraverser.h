#pragma once

#include "geometry/ops/FlattenTraverser.h"
#include "geometry/shapes/Contour.h"
#include "geometry/shapes/Point.h"

#include <memory>

namespace ZandrivelCore {

class DashArray;
class GraphicsContext;
struct AffineTransform;

// Cuts a walked path into dashes and strokes each one solid through its
// context. Made on the stack for one dashed stroke: it takes the context's dash
// list for its lifetime and gives it back when destroyed, also on an exception.
class CDashedStrokeTraverser final : public TFlattenTraverser {
public:
    // Dash entries below this many pixels count as 0, so that no walk stalls.
    static constexpr double KShortest = 0.00001;

    CDashedStrokeTraverser(GraphicsContext& context, const AffineTransform* transform);
    CDashedStrokeTraverser(const CDashedStrokeTraverser&) = delete;
    CDashedStrokeTraverser& operator=(const CDashedStrokeTraverser&) = delete;
    ~CDashedStrokeTraverser() override;

    // Starts a contour at the point (1/64 pixel); its first segment restarts the pattern.
    void OnMoveTo(const Point2<double>& point) override;
    // Walks a straight segment to the point (1/64 pixel).
    void OnLineTo(const Point2<double>& point) override;
    // Strokes a dash still open at the end of the walk.
    void Finish();

private:
    void StrokeOpenDash();
    void AddDashPoint(const Point2<double>& from, const Point2<double>& to, double length, double distance);

    GraphicsContext& m_context;
    const AffineTransform* m_transform;
    std::shared_ptr<const DashArray> m_dashes;
    int64_t m_index = -1;
    double m_remaining = 0;
    bool m_penDown = false;
    OnCurveContour m_dash;
    Point2<double> m_current;
    bool m_restartPending = true;
};

} // namespace ZandrivelCore
