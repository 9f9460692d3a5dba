/*
 * Turns position reports into what the traveller sees: a view that follows, a recorded track, and
 * copies of nearby objects in the built-in writable map. NavigateSteps drives it all: the
 * navigator takes the report, the track grows, the view is scaled, turned and centred as the bits
 * of followMode ask, and the marker and warnings come last. The state lies in m_route, where
 * trackId and warningIds remember which map objects belong to this code so that later updates can
 * replace or delete them. Public methods return codes through ResultOf, while the Steps methods
 * throw and can be combined.
 */
#include "api/edit/internal/MapDataEdit.h"
#include "api/framework/Framework.h"
#include "api/framework/TravelledTrack.h"
#include "api/route/internal/RouteSession.h"
#include "api/view/FrameworkView.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "geometry/shapes/Outline.h"
#include "graphics/context/PerspectiveGraphicsContext.h"
#include "mapdata/db/WritableMapDataBase.h"
#include "mapdata/objects/MapObject.h"
#include "mapdata/routes/NavigationFix.h"
#include "rendering/dataset/FrameworkMapDataSet.h"
#include "rendering/view/Map.h"
#include "routers/navigator/Navigator.h"
#include "routers/navigator/StateStore.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ZandrivelCore {

namespace {

// The built-in writable map, where the shown objects live.
constexpr int32_t KNavigationMap = FrameworkMapDataSet::KWritableMapAlias;
// Holds the copies made by UpdateRouteWarningsSteps, which finds them again by id and not by
// layer.
constexpr const char* KNearbyLayer = "nearby";
constexpr const char* KTrackLayer = "track";
// Written over the level in the copied feature info, so the copies share one level whatever the
// original had.
constexpr int32_t KNearbyLevel = 6;
// Metres around a nearby point and a nearby line.
constexpr double KNearbyPointRadius = 8;
constexpr double KNearbyLineRadius = 4;
// The track's word: an unknown non-route object at level 6.
constexpr uint32_t KTrackWord = 2072;
// 180 divided by pi. LastFix reports its heading in radians, so 1.5708 becomes about 90 degrees.
constexpr double KDegreesPerRadian = 57.29577951308232;

// Turns a returned code back into an exception, so that methods which return codes can be called
// within throwing steps without their failure being lost.
void CheckNavigationCode(uint32_t code) {
    if (code != Result::Success)
        throw Result(code);
}

// Puts the animation switch back however the steps end.
class TAnimationScope {
public:
    explicit TAnimationScope(Framework& framework) : m_framework(framework) {
        m_previous = framework.SetAnimateTransitions(true);
    }
    ~TAnimationScope() { m_framework.SetAnimateTransitions(m_previous); }
    // A copy would put the switch back a second time, possibly after someone else had set it.
    TAnimationScope(const TAnimationScope&) = delete;
    TAnimationScope& operator=(const TAnimationScope&) = delete;

private:
    // Held by reference, so the framework must outlive the scope.
    Framework& m_framework;
    bool m_previous = false;
};

} // namespace

uint32_t Framework::Navigate(const NavigationFix& fix) {
    return ResultOf([&] { NavigateSteps(fix); });
}

void Framework::NavigateSteps(const NavigationFix& fix) {
    CNavigator& navigator = EnsureNavigator();
    // If the report leaves the position unchanged, the rest is skipped, including the warnings.
    const TFixOutcome outcome = navigator.Update(fix, FixPrediction::AlongRoute);
    if (!outcome.PositionChanged)
        return;
    // Predicted positions are left out, so the track holds only places that were reported. Showing
    // the track is a separate switch: it can be recorded while hidden.
    if (m_route->trackRecording == TrackRecording::On && !outcome.PositionPredicted) {
        const TFixPosition position = navigator.LastPosition();
        m_route->track.Contours.back().push_back({position.Degrees.x, position.Degrees.y, position.Time});
    }
    if (m_route->trackDisplay == TrackDisplay::Shown)
        UpdateTrackSteps();
    double headingDegrees = 0;
    double speed = 0;
    Point headingVector;
    const Point position = navigator.PositionAndHeading(headingDegrees, speed, headingVector);
    {
        // Animation is on only within this block, while the view moves; the earlier setting is
        // back before the marker and warnings are updated.
        const TAnimationScope animation(*this);
        if (m_route->followMode & 4)
            m_map->SetScale(ScaleForSpeed(speed));
        FollowPosition(position, headingDegrees, headingVector);
        // The route object is updated only when there is a position on a route to update it with.
        const ZandrivelCore::NavigationState state = m_route->navigationState;
        if (state != NavigationState::None && state != NavigationState::NoPosition &&
            state != NavigationState::OffRoute)
            UpdateRouteObjectSteps(position);
        m_mapImageValid = false;
        ViewChanged();
        NotifyObservers([](MFrameworkObserver& observer) { observer.OnViewChange(); });
        NotifyObservers([](MFrameworkObserver& observer) { observer.OnNoticeChange(); });
    }
    SetPositionMarkerSteps(position, headingVector);
    if (outcome.WarningsChanged)
        UpdateRouteWarningsSteps();
}

// The bits of followMode are independent: 1 centres the view on the position and 2 turns it to the
// heading. Bit 4, the scale, is handled by the callers. A mode of 3 therefore centres and turns
// but keeps the scale.
void Framework::FollowPosition(const Point& position, double headingDegrees, const Point& headingVector) {
    // A zero heading vector means that no course is known. The view then keeps its last rotation
    // instead of swinging to a meaningless angle.
    if ((m_route->followMode & 2) && headingVector != Point(0, 0))
        m_map->SetRotation(headingDegrees);
    if (m_route->followMode & 1)
        CentreOnPosition(position);
}

void Framework::CentreOnPosition(const Point& position) {
    // Not held to the maps' extent: the traveller may drive off the map.
    m_map->SetViewCentre(Point2<double>(position.x, position.y), CoordType::MapUnits,
                         Point2<double>(m_route->navigationOffset[0], m_route->navigationOffset[1]), ExtentClamp::None,
                         m_view->PerspectiveContext());
}

// Draws a straight line through the scales for 20 and 80 km/h, rounds to thousands and holds the
// result between the first and last entry. With 3000 at 20 and 9000 at 80, a speed of 50 gives
// 3000 + 30 * 100 = 6000. Speeds outside 20 to 80 continue the same line until a limit stops them.
double Framework::ScaleForSpeed(double speedKmh) const {
    const double* scales = m_route->speedScales;
    const double at20 = scales[1];
    const double at80 = scales[2];
    // Whole thousands, halves away from zero: 35 km/h gives 4000.
    const double scale = std::round(((at80 - at20) / 60 * (speedKmh - 20) + at20) / 1000) * 1000;
    // Negated so that a NaN speed also ends at the lowest scale. The limits are returned as given,
    // without rounding.
    if (!(scale >= scales[0]))
        return scales[0];
    return std::min(scale, scales[3]);
}

uint32_t Framework::SetFollowMode(int32_t mode) {
    if (mode == m_route->followMode)
        return Result::Success;
    // Stored before the steps, so the new mode holds for later position reports even if adjusting
    // the view now fails.
    m_route->followMode = mode;
    return ResultOf([&] {
        // Without a navigator there is no position to go to; the mode is only remembered and the
        // view change reported.
        if (m_route->navigator) {
            double headingDegrees = 0;
            double speed = 0;
            Point headingVector;
            const Point position = m_route->navigator->PositionAndHeading(headingDegrees, speed, headingVector);
            if (mode & 4)
                m_map->SetTrueScale(ScaleForSpeed(speed));
            if (mode & 1)
                CentreOnPosition(position);
            // Unlike following a fix, an explicit mode change turns the view
            // also without a course: north up.
            if (mode & 2)
                m_map->SetRotation(headingDegrees);
        }
        ViewChangeSteps();
    });
}

uint32_t Framework::LastNavigationFix(NavigationFix& fix, double& headingDegrees) const {
    // Both results are reset first, so a caller that ignores the code finds an empty report and
    // heading 0, not old values.
    fix = NavigationFix();
    headingDegrees = 0;
    if (!m_route->navigator)
        return Result::NotNavigating;
    return ResultOf([&] {
        double radians = 0;
        fix = m_route->navigator->LastFix(radians);
        headingDegrees = radians * KDegreesPerRadian;
    });
}

uint32_t Framework::UpdateRouteWarnings() {
    return ResultOf([&] { UpdateRouteWarningsSteps(); });
}

// Rebuilds the warning objects from nothing: the old copies are deleted by id, then the
// navigator's current objects are copied in. Without a navigator only the deletion happens, which
// clears the display.
void Framework::UpdateRouteWarningsSteps() {
    std::vector<uint64_t> shown = std::move(m_route->warningIds);
    // A vector that has been moved from has no guaranteed content, so it is emptied explicitly
    // before new ids are added.
    m_route->warningIds.clear();
    for (const uint64_t id : shown) {
        uint64_t count = 0;
        DeleteObjectsSteps(KNavigationMap, id, id, count, String());
    }
    if (!m_route->navigator)
        return;
    for (const TNearbyObject& nearby : m_route->navigator->WarningObjects()->Objects()) {
        if (!nearby.Object)
            continue;
        const MapObject& object = *nearby.Object;
        // Stays 0 for types other than points and lines, which makes InsertMapObject store the
        // shape itself instead of an envelope.
        double radius = 0;
        if (object.ObjectType() == MapObjectType::Point)
            radius = KNearbyPointRadius;
        else if (object.ObjectType() == MapObjectType::Line)
            radius = KNearbyLineRadius;
        // Attributes and feature info are changed in copies; the navigator's own object is left as
        // it was.
        String attributes(object.StringAttributes());
        attributes.SetAttribute(String("_warning"), String(nearby.Warning ? "1" : "0"));
        FeatureInfo info = object.GetFeatureInfo();
        info.SetField(FeatureInfo::Field::Level, KNearbyLevel);
        uint64_t id = 0;
        CheckNavigationCode(InsertMapObject(KNavigationMap, String(KNearbyLayer), object, radius, CoordType::MapMetres,
                                            id, ExistingObject::Replace, &attributes, &info));
        // Recorded only after a successful insertion, so the list names objects that can be
        // deleted.
        m_route->warningIds.push_back(id);
    }
}

void Framework::SetTrackRecording(TrackRecording recording) { m_route->trackRecording = recording; }

uint32_t Framework::SetTrackDisplay(TrackDisplay display) {
    m_route->trackDisplay = display;
    return ResultOf([&] {
        if (display == TrackDisplay::Shown) {
            UpdateTrackSteps();
        } else if (m_route->trackId != 0) {
            uint64_t count = 0;
            DeleteObjectsSteps(KNavigationMap, m_route->trackId, m_route->trackId, count, String());
            // Zero stands for no track in the map. It is set only after the deletion, so if that
            // throws, the id is kept for another attempt.
            m_route->trackId = 0;
        }
    });
}

uint32_t Framework::ClearTrack() {
    // The recorded points go first and stay gone even if removing the drawn line fails.
    m_route->track = TravelledTrack();
    return ResultOf([&] {
        if (m_route->trackId == 0)
            return;
        uint64_t count = 0;
        DeleteObjectsSteps(KNavigationMap, m_route->trackId, m_route->trackId, count, String());
        m_route->trackId = 0;
    });
}

// Refers to the live track, which grows with recorded positions and is replaced by ClearTrack;
// copy it to keep a state.
const TravelledTrack& Framework::Track() const noexcept { return m_route->track; }

uint32_t Framework::UpdateTrack() {
    return ResultOf([&] { UpdateTrackSteps(); });
}

void Framework::UpdateTrackSteps() {
    if (m_route->track.Contours.empty() || m_route->track.Contours.front().empty())
        return;
    const Outline outline = TrackToMapOutline(m_route->track);
    EditWritableMap(*m_mapDataSet, KNavigationMap, [&](MWritableMapDataBase& writable) {
        // Replaces the object under trackId, so repeated updates redraw one line instead of piling
        // up copies.
        writable.InsertOrReplace(MapObjectType::Line, String(KTrackLayer), outline, String(),
                                 FeatureInfo::FromWord(KTrackWord), m_route->trackId, ExistingObject::Replace);
    });
}

// Makes one contour for each run of points and rounds to map units only at the end, after
// conversion in doubles. A coordinate that cannot be converted makes the whole call throw, so no
// partial outline is returned.
Outline Framework::TrackToMapOutline(const TravelledTrack& track) {
    Outline outline;
    for (const std::vector<TTrackPoint>& points : track.Contours) {
        std::vector<double> xs;
        std::vector<double> ys;
        for (const TTrackPoint& point : points) {
            xs.push_back(point.x);
            ys.push_back(point.y);
        }
        if (track.Type != CoordType::MapUnits)
            for (size_t index = 0; index < xs.size(); ++index)
                CheckNavigationCode(
                    ConvertCoords(&xs[index], &ys[index], sizeof(double), 1, track.Type, CoordType::MapUnits));
        // Reversed display pixels keep the winding of a closed track, as y runs down the display.
        if (track.Type == CoordType::DisplayPixels) {
            // Both lists are reversed together, as x and y are paired by index.
            std::reverse(xs.begin(), xs.end());
            std::reverse(ys.begin(), ys.end());
        }
        ZandrivelCore::Contour& contour = outline.AppendContour();
        for (size_t index = 0; index < xs.size(); ++index)
            contour.Points().emplace_back(CheckedMapUnit(xs[index]), CheckedMapUnit(ys[index]));
        // The track has a single flag for being closed, which applies to each of its contours.
        contour.SetClosed(track.Closed);
    }
    return outline;
}

} // namespace ZandrivelCore
