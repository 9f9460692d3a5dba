/*
 * Glides the map from one view to the next. Update stores a new target and decides whether to
 * animate or jump; Step turns the clock into a progress and returns the view between start and
 * target. The view returned last is kept, because the next transition starts from it. The free
 * functions hold the arithmetic and no state, while the animator's own members are read and
 * written under its mutex.
 */
#include "gpu/server/ViewAnimator.h"

#include "foundation/core/Angles.h"
#include "foundation/core/Result.h"
#include "geometry/shapes/PointSequence.h"

#include <cmath>

namespace ZandrivelCore {

namespace {

// The steady-clock step that counts a transition's progress: 1/15 of it.
constexpr double KAnimatorStepNanoseconds = 4e7;

// An interpolated view keeps the size and perspective of its start, which is only right when both
// ends agree on them.
bool ViewsShareProjection(const ViewState& a, const ViewState& b) {
    return a.perspective == b.perspective && a.widthPixels == b.widthPixels && a.heightPixels == b.heightPixels &&
           a.perspectiveParam == b.perspectiveParam;
}

// Compares upright bounding boxes, so turned views may overlap here though their outlines do not.
// Boxes that only touch do not count.
bool CornerBoxesOverlap(const FrameView& a, const FrameView& b) {
    const RectFP boxA = BoundsOfPoints(a.corners);
    const RectFP boxB = BoundsOfPoints(b.corners);
    return boxA.maxX > boxB.minX && boxB.maxX > boxA.minX && boxA.maxY > boxB.minY && boxB.maxY > boxA.minY;
}

// Takes the four display corners back to the map through the interpolated transform, so that must
// be set first. In a tilted view each corner is first projected to the ground with the inverted
// perspective.
void InterpolateFrameCorners(FrameView& view) {
    const double width = view.state.widthPixels;
    const double height = view.state.heightPixels;
    const Point2<double> display[4] = {{0, 0}, {width, 0}, {width, height}, {0, height}};
    Transform3D toGround = view.perspective;
    const bool tilted = view.state.perspective;
    if (tilted)
        toGround.Invert();
    for (size_t i = 0; i < 4; i++) {
        Point2<double> point = display[i];
        if (tilted)
            toGround.UnprojectToGround(point);
        const Point2<double> map = view.viewTransform.DisplayToMap(point);
        view.corners[i] = Point2<double>(std::round(map.x), std::round(map.y));
    }
}

} // namespace

FrameView DefaultFrameView() { return FrameView{}; }

bool SameFrameViewTarget(const FrameView& target, const FrameView& view) {
    constexpr uint8_t shownBits = KFrameMarkerHeadingValid | KFrameMarkerShown;
    return target.state == view.state && target.markerPosition.x == view.markerPosition.x &&
           target.markerPosition.y == view.markerPosition.y &&
           (target.flags & KFrameMarkerPositionValid) == (view.flags & KFrameMarkerPositionValid) &&
           target.markerHeading == view.markerHeading && (target.flags & shownBits) == (view.flags & shownBits);
}

double TransitionStartProgress(const FrameView& from, const FrameView& to, TransitionAnimation animation,
                               int64_t elapsedNanoseconds) {
    // A target scale of 0 gives infinity or not-a-number, and both fail the range test, so the
    // view jumps. From 10000 to 50000 the ratio is 0.2 and animates; from 50000 to 5000 it is 10
    // and jumps.
    const double ratio = from.state.scaleDenominator / to.state.scaleDenominator;
    const bool animated = from.state.scaleDenominator != 0 && animation == TransitionAnimation::On && ratio >= 0.125 &&
                          ratio <= 8 && CornerBoxesOverlap(from, to);
    if (!animated)
        return 1;
    // A change less than 80 ms after the previous one jumps: the user is
    // dragging or turning the wheel, and the view must follow at once.
    return double(elapsedNanoseconds) / KAnimatorStepNanoseconds < 2 ? 1 : 0;
}

FrameView InterpolateFrameView(const FrameView& from, const FrameView& to, double t, const TMapToDegrees& toDegrees) {
    if (t <= 0)
        return from;
    if (t >= 1)
        return to;
    if (!ViewsShareProjection(from.state, to.state))
        return t < 0.5 ? from : to;
    // Whatever is not set below, such as size and perspective, stays as in from.
    FrameView view = from;
    view.state.scaleDenominator =
        from.state.scaleDenominator + (to.state.scaleDenominator - from.state.scaleDenominator) * t;
    const double fromRadians = from.state.rotationDegrees * KRadiansPerDegree;
    // The turn goes the short way: from 350 to 10 degrees it is +20, so halfway the view stands at
    // 0.
    const double turn = AngleDifference(fromRadians, to.state.rotationDegrees * KRadiansPerDegree);
    double degrees = std::fmod((fromRadians + turn * t) * KDegreesPerRadian, 360.0);
    // fmod keeps the sign, so a result of -10 becomes 350.
    view.state.rotationDegrees = degrees < 0 ? degrees + 360 : degrees;
    try {
        view.viewTransform = ViewTransform::Interpolated(from.viewTransform, to.viewTransform, t);
    } catch (const Result&) {
        // A singular step keeps from's transform: the next frames go on from there.
        view.viewTransform = from.viewTransform;
    }
    const AffineTransform& forward = view.viewTransform.Forward();
    view.mapToPixel = Transform3D(forward);
    view.mapToPixel.Scale(1.0 / 64, 1.0 / 64, 1.0 / 64);
    if (view.state.perspective) {
        view.mapToPixel.Concat(view.perspective);
        view.mapToPixel.Translate(0, 0, -1);
    }
    try {
        InterpolateFrameCorners(view);
    } catch (const Result&) {
        view.corners = from.corners;
    }
    view.centre =
        view.viewTransform.DisplayToMap(Point2<double>(view.state.widthPixels / 2.0, view.state.heightPixels / 2.0));
    Point2<double> degreesCentre;
    // Without a converter, or when it refuses the point, the longitude and latitude copied from
    // from remain.
    if (toDegrees && toDegrees(view.centre, degreesCentre)) {
        view.state.centreLongitude = degreesCentre.x;
        view.state.centreLatitude = degreesCentre.y;
    }
    // A marker value can only glide when it is valid at both ends; otherwise the target's is taken
    // at once.
    const uint8_t flags = from.flags & to.flags;
    if (flags & KFrameMarkerPositionValid) {
        view.markerPosition.x = from.markerPosition.x + (to.markerPosition.x - from.markerPosition.x) * t;
        view.markerPosition.y = from.markerPosition.y + (to.markerPosition.y - from.markerPosition.y) * t;
    } else {
        view.markerPosition = to.markerPosition;
    }
    view.markerHeading = (flags & KFrameMarkerHeadingValid)
                             ? from.markerHeading + AngleDifference(from.markerHeading, to.markerHeading) * t
                             : to.markerHeading;
    constexpr uint8_t markerBits = KFrameMarkerPositionValid | KFrameMarkerHeadingValid | KFrameMarkerShown;
    // The marker's bits switch to the target's from the first step in between; the other bits stay
    // from's until the transition ends.
    view.flags = uint8_t((to.flags & markerBits) | (from.flags & ~markerBits));
    return view;
}

ViewAnimator::ViewAnimator() : m_from(DefaultFrameView()), m_to(DefaultFrameView()), m_current(DefaultFrameView()) {}

void ViewAnimator::Update(const FrameView& view, TransitionAnimation animation, int64_t nowNanoseconds) {
    const TMutexLock lock(m_mutex);
    // Applies in mid-transition too: the target is replaced, while start and progress stay, so the
    // glide goes on undisturbed.
    if (SameFrameViewTarget(m_to, view)) {
        m_to = view;
        return;
    }
    // Starting from the view shown last keeps the map from leaping when a transition is
    // interrupted.
    m_from = m_current;
    m_to = view;
    // Uses m_start as the time of the previous change, so it has to come before m_start is
    // overwritten.
    m_progress = TransitionStartProgress(m_from, m_to, animation, nowNanoseconds - m_start);
    m_start = nowNanoseconds;
}

FrameView ViewAnimator::Step(int64_t nowNanoseconds, const TMapToDegrees& toDegrees) {
    const TMutexLock lock(m_mutex);
    // Fifteen steps of 40 ms make 0.6 s: 300 ms after the start the progress is 0.5. Once it has
    // reached 1 it is left alone until the next Update.
    if (m_progress < 1)
        m_progress = double(nowNanoseconds - m_start) / KAnimatorStepNanoseconds / 15;
    // The converter runs with the mutex held, so an Update from another thread waits for it.
    m_current = m_progress < 1 ? InterpolateFrameView(m_from, m_to, m_progress, toDegrees) : m_to;
    return m_current;
}

// As of the last Update or Step; the clock is not consulted here.
double ViewAnimator::Progress() {
    const TMutexLock lock(m_mutex);
    return m_progress;
}

FrameView ViewAnimator::Target() {
    const TMutexLock lock(m_mutex);
    return m_to;
}

} // namespace ZandrivelCore
