#pragma once

#include "foundation/core/Mutex.h"
#include "gpu/backend/FrameView.h"

#include <cstdint>
#include <functional>

namespace ZandrivelCore {

// Whether changes of view glide (Framework::AnimateTransitions).
enum class TransitionAnimation {
    Off,
    On,
};

// Map units to degrees; false when the point is no position.
using TMapToDegrees = std::function<bool(const Point2<double>& mapUnits, Point2<double>& degrees)>;

// Nanoseconds a view transition lasts: 0.6 s.
inline constexpr double KTransitionNanoseconds = 6e8;

// The default view of a renderer: 256 x 256 pixels, centre (0, 0), scale 0,
// identity transforms, no marker.
FrameView DefaultFrameView();

// True when the new view only renews the transforms of the target: the same
// view state, marker position, heading and marker flags.
bool SameFrameViewTarget(const FrameView& target, const FrameView& view);

// The progress a change from one view to another starts with, elapsedNanoseconds
// after the previous change: 0 (animate) when animation is on, the first
// view has a scale, the scales are within a factor of 8 and the corner boxes
// overlap, unless the previous change came less than 80 ms ago; else 1 (jump).
double TransitionStartProgress(const FrameView& from, const FrameView& to, TransitionAnimation animation,
                               int64_t elapsedNanoseconds);

// The view at the transition parameter t: from up to 0, to from 1; views of
// another size or perspective switch at 0.5; otherwise scale, rotation (the
// short way), transform, corners, centre, marker and heading in between. A
// centre that does not convert to degrees keeps from's.
FrameView InterpolateFrameView(const FrameView& from, const FrameView& to, double t, const TMapToDegrees& toDegrees);

// The animated view of a renderer: the view a transition starts from, the
// one it ends in and the one shown last, under its own mutex.
class ViewAnimator {
public:
    ViewAnimator();
    ViewAnimator(const ViewAnimator&) = delete;
    ViewAnimator& operator=(const ViewAnimator&) = delete;

    // Takes a new view at the steady-clock time: renews the target when only
    // its transforms changed, else starts a transition from the view shown last.
    void Update(const FrameView& view, TransitionAnimation animation, int64_t nowNanoseconds);
    // Advances the transition to the time and returns the view to show.
    FrameView Step(int64_t nowNanoseconds, const TMapToDegrees& toDegrees);
    // The transition's progress: 0 at its start, 1 and above once it is over.
    double Progress();
    // The view the transition ends in.
    FrameView Target();

private:
    TMutex m_mutex;
    FrameView m_from ZC_GUARDED_BY(m_mutex);
    FrameView m_to ZC_GUARDED_BY(m_mutex);
    FrameView m_current ZC_GUARDED_BY(m_mutex);
    int64_t m_start ZC_GUARDED_BY(m_mutex) = 0;
    double m_progress ZC_GUARDED_BY(m_mutex) = 1;
};

} // namespace ZandrivelCore
