/*
 * Turns position fixes into navigation states, turn reports and new routes. Update completes a
 * fix, stores it when it lies far enough from the last one, collects a finished background route
 * and lets FollowRoute match the position. FollowRoute ends in a turn report, the TurnRound state
 * or, off the route, possibly in Reroute. Reroute queues a job whose callback leaves its outcome
 * in the result members under m_resultMutex, on the worker thread. A later Update in state Routing
 * takes it from there, so the worker never touches the current route.
 */
#include "foundation/core/Angles.h"
#include "foundation/core/Result.h"
#include "geometry/ops/PathIterator.h"
#include "geometry/projection/Geodesic.h"
#include "geometry/projection/Projection.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/instructions/TurnInstruction.h"
#include "mapdata/instructions/TurnLookAhead.h"
#include "mapdata/routes/Route.h"
#include "rendering/view/Map.h"
#include "routers/navigator/Navigator.h"
#include "routers/navigator/NavigatorObserver.h"
#include "routers/navigator/StateStore.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace ZandrivelCore {

namespace {

// The sphere the movement between two fixes is measured on.
constexpr double KFixEarthRadius = 6378137;
// Map units per metre along the route.
constexpr double KFixMapUnitsPerMetre = 32;
// A course further than this from the route's direction moves against it.
constexpr double KTurnRoundDegrees = 135;

// Looks only at fields whose validity bit is set; an unset field may hold anything. Longitude and
// latitude share one bit.
bool FixFieldsFinite(const NavigationFix& fix) {
    const auto bad = [&](uint32_t bit, double value) { return fix.Has(bit) && !std::isfinite(value); };
    return !bad(NavigationFix::KTime, fix.Time) && !bad(NavigationFix::KPosition, fix.Longitude) &&
           !bad(NavigationFix::KPosition, fix.Latitude) && !bad(NavigationFix::KSpeed, fix.Speed) &&
           !bad(NavigationFix::KCourse, fix.Course);
}

// Seconds since local midnight of 1 January 1970.
double FixLocalClockSeconds() {
    // The year counts from 1900 and the zeroed month is January. A negative tm_isdst lets mktime
    // find out whether summer time applied.
    std::tm epoch{};
    epoch.tm_year = 70;
    epoch.tm_mday = 1;
    epoch.tm_isdst = -1;
    const std::time_t localEpoch = std::mktime(&epoch);
    // Local midnight comes earlier than UTC midnight east of Greenwich: one hour ahead of UTC
    // localEpoch is -3600, so a clock of 1000 gives 4600.
    return double(std::time(nullptr)) - double(localEpoch);
}

Point FixRoundedPoint(const Point2<double>& mapUnits) {
    return Point(RoundHalfAway(mapUnits.x), RoundHalfAway(mapUnits.y));
}

double FixHeadingInCircle(double degrees) {
    // fmod keeps the sign of its argument: 725 gives 5, while -90 stays -90 and becomes 270 below.
    double heading = std::fmod(degrees, 360.0);
    if (heading < 0)
        heading += 360;
    // A tiny negative remainder plus 360 rounds to exactly 360, which must become 0 to stay below
    // the full circle.
    return heading >= 360 ? 0 : heading;
}

} // namespace

CMapDataBase& CNavigator::MainDataBase() const {
    // This pointer ends with the call, so the returned reference is valid only as long as the map
    // keeps the same database.
    const std::shared_ptr<CMapDataBase> main = m_map->MainDataBase();
    if (!main)
        throw Result(Result::NoProjection);
    return *main;
}

void CNavigator::StampAndCheckFix(NavigationFix& fix) const {
    if (!FixFieldsFinite(fix))
        throw Result(Result::InvalidArgument);
    if (!fix.Has(NavigationFix::KTime)) {
        fix.Time = FixLocalClockSeconds();
        fix.Validity |= NavigationFix::KTime;
    }
}

bool CNavigator::PredictAlongRoute(NavigationFix& fix, Point& mapPosition, double elapsed) const {
    // Starts at the point of the route path nearest to the last stored position and moves on by
    // the distance covered since then.
    PathIterator iterator(m_route->Path);
    iterator.MoveToNearestPoint({double(m_lastFixMapPosition.x), double(m_lastFixMapPosition.y)});
    // The stored speed wins over the new one. Update calls this only when at least one of the two
    // fixes has a speed.
    const double speed = m_lastFix.Has(NavigationFix::KSpeed) ? m_lastFix.Speed : fix.Speed;
    // Speed is in km/h: 36 km/h for 5 seconds gives 50 metres.
    double metres = speed / 3.6 * elapsed;
    if (metres > 0) {
        // Map units are metres only where the projection's scale is 1.
        const Point2<double> from(m_lastFixMapPosition.x, m_lastFixMapPosition.y);
        // Measures how long the planned step really is by laying it along x from the last
        // position. If 50 metres, or 1600 map units, measure only 25 metres there, the step
        // becomes 50 * 50 / 25 = 100, so 3200 map units are advanced.
        const double trueMetres =
            MainDataBase().DistanceInMetres(from, {from.x + metres * KFixMapUnitsPerMetre, from.y});
        if (trueMetres > 0)
            metres = metres * metres / trueMetres;
    }
    // Nothing has been written yet, so on false the fix stays without a position and Update does
    // not store it.
    if (!iterator.Advance(metres * KFixMapUnitsPerMetre))
        return false;
    mapPosition = iterator.Position();
    const Point2<double> degrees = MainDataBase().MapUnitsToDegrees({double(mapPosition.x), double(mapPosition.y)});
    fix.Longitude = degrees.x;
    fix.Latitude = degrees.y;
    // The speed used is kept in the fix, so that the next prediction has one to work with once
    // this fix is stored.
    if (!fix.Has(NavigationFix::KSpeed))
        fix.Speed = speed;
    fix.Validity |= NavigationFix::KPosition | NavigationFix::KSpeed;
    return true;
}

double CNavigator::MovementInMetres(const NavigationFix& fix) const {
    if (!fix.Has(NavigationFix::KPosition) || !m_fixStored)
        return 0;
    // Rounding may leave the cosine of two equal positions just below 1, and acos would make about
    // 0.1 metre of that.
    if (fix.Longitude == m_lastFix.Longitude && fix.Latitude == m_lastFix.Latitude)
        return 0;
    const double latitude1 = m_lastFix.Latitude * KRadiansPerDegree;
    const double latitude2 = fix.Latitude * KRadiansPerDegree;
    const double longitudeDifference = (fix.Longitude - m_lastFix.Longitude) * KRadiansPerDegree;
    // Cosine of the central angle between both positions. Times the radius, 0.001 degrees of
    // latitude comes to about 111.3 metres.
    const double cosine = std::cos(longitudeDifference) * std::cos(latitude1) * std::cos(latitude2) +
                          std::sin(latitude1) * std::sin(latitude2);
    // Rounding can carry the cosine of nearly opposite points below -1.
    if (cosine >= 1)
        return 0;
    return KFixEarthRadius * std::acos(std::max(cosine, -1.0));
}

TFixOutcome CNavigator::Update(const NavigationFix& given, FixPrediction prediction) {
    TFixOutcome outcome;
    NavigationFix fix = given;
    // Throws before any member is changed. From here on the fix has a time, so each stored fix has
    // one too.
    StampAndCheckFix(fix);
    Point mapPosition;
    if (fix.Has(NavigationFix::KPosition))
        mapPosition = FixRoundedPoint(MainDataBase().DegreesToMapUnits({fix.Longitude, fix.Latitude}));
    // A fix older than the stored one gives 0, which rules out both the prediction and the speed
    // estimate below.
    const double elapsed = m_fixStored ? std::max(0.0, fix.Time - m_lastFix.Time) : std::max(0.0, fix.Time);
    // Prediction needs a matched position on a route, a stored fix to start from and a speed from
    // either fix. Otherwise a fix without a position passes through and stores nothing.
    if (!m_route->Segments.empty() && m_settings.NavigationEnabled && prediction == FixPrediction::AlongRoute &&
        !fix.Has(NavigationFix::KPosition) && m_fixStored && elapsed > 0 && m_routeMatch.SegmentIndex >= 0 &&
        (fix.Has(NavigationFix::KSpeed) || m_lastFix.Has(NavigationFix::KSpeed)))
        outcome.PositionPredicted = PredictAlongRoute(fix, mapPosition, elapsed);

    const double movement = MovementInMetres(fix);
    // Measured from the last stored fix, not the last received one, so slow movement adds up: with
    // a minimum of 4 metres, a step of 2.5 is not stored, but the next one in the same direction
    // makes 5 and is.
    const bool moved = movement >= m_settings.MinimumFixMovement;
    // Course and speed are derived from the previous fix, so both steps must come before m_lastFix
    // is overwritten.
    if (moved && !fix.Has(NavigationFix::KCourse)) {
        fix.Course = Wgs84Azimuth(m_lastFix.Longitude, m_lastFix.Latitude, fix.Longitude, fix.Latitude);
        fix.Validity |= NavigationFix::KCourse;
    }
    if (elapsed > 0 && moved && !fix.Has(NavigationFix::KSpeed)) {
        // 50 metres in 5 seconds are 10 m/s, or 36 km/h.
        fix.Speed = movement / elapsed * 3.6;
        fix.Validity |= NavigationFix::KSpeed;
    }
    // The first fix with a position is stored however small the movement, since there is nothing
    // to measure it from.
    if (fix.Has(NavigationFix::KPosition) && (moved || !m_fixStored)) {
        outcome.PositionChanged = true;
        m_lastFix = fix;
        m_lastFixMapPosition = mapPosition;
        m_fixStored = true;
        outcome.WarningsChanged = m_warnings->TakeChange();
    }

    // While the route is still being calculated, fixes are stored but not matched. A finished
    // route is taken before FollowRoute, so this same position is matched to the new route. A
    // failed one throws from here, after the fix was stored.
    if (m_state == NavigationState::Routing && !TakeRoutingResult())
        return outcome;
    if (m_route->Segments.empty() || !m_settings.NavigationEnabled) {
        NotifyState(NavigationState::None);
        return outcome;
    }
    if (!m_fixStored)
        NotifyState(NavigationState::NoPosition);
    // Without a newly stored position there is no matching, no turn report and no check of the
    // time off the route.
    if (outcome.PositionChanged)
        FollowRoute();
    return outcome;
}

bool CNavigator::TakeRoutingResult() {
    std::shared_ptr<const Route> route;
    uint32_t code = 0;
    {
        const std::lock_guard lock(m_resultMutex);
        if (!m_resultReady)
            return false;
        // Clears the flag so that one outcome is taken once. The lock ends with this block, before
        // the observer is called or an exception thrown.
        m_resultReady = false;
        code = m_resultCode;
        route = std::move(m_resultRoute);
    }
    if (code != Result::Success) {
        // Leaving Routing before the throw keeps the next Update from waiting for a result that
        // has already been used. The request and the section stay as they were, so a later Reroute
        // starts from the full list of points.
        NotifyState(NavigationState::OffRoute);
        throw Result(code);
    }
    m_routeMatch = RoutePosition();
    // The pending request has already lost its passed points, so sections count from its start
    // again. Keeping the old section would make the next Reroute drop points not yet passed.
    m_section = -1;
    m_lastOnRouteTime = 0;
    NewEmptyRoute();
    // Taken over only on success, and before SetRoute, so an observer sees points that belong to
    // the route it is given.
    m_request = m_pendingRequest;
    // A success without a route leaves the empty route current, and Update then sets the state to
    // None.
    if (route)
        SetRoute(std::move(route));
    NotifyState(NavigationState::NewRoute);
    return true;
}

void CNavigator::FollowRoute() {
    // The previous section and distance belong to the current route, which is why they are cleared
    // whenever a new route is taken over.
    m_routeMatch = m_route->PositionNearPoint(m_lastFixMapPosition, m_section, m_routeMatch.Distance);
    if (m_routeMatch.SegmentIndex < 0 || m_routeMatch.DistanceFromRoute > m_settings.OffRouteDistance) {
        const bool timeKnown = m_lastOnRouteTime != 0 && m_lastFix.Has(NavigationFix::KTime);
        const double timeOff = timeKnown ? m_lastFix.Time - m_lastOnRouteTime : 0;
        if (m_state != NavigationState::Routing && m_state != NavigationState::OffRoute)
            NotifyState(NavigationState::OffRoute);
        // A position that has not been on this route yet reroutes at once. Otherwise the limit
        // must be exceeded: last on the route at 1000 with a limit of 30, a fix at 1030 still
        // waits and one at 1031 reroutes.
        if (!timeKnown || timeOff > m_settings.OffRouteTime)
            Reroute();
        return;
    }
    // Set before the direction check, so moving against the route still counts as being on it.
    if (m_lastFix.Has(NavigationFix::KTime))
        m_lastOnRouteTime = m_lastFix.Time;
    const size_t segmentIndex = size_t(m_routeMatch.SegmentIndex);
    if (m_lastFix.Has(NavigationFix::KCourse)) {
        const auto& points = m_route->Segments[segmentIndex]->Path.Points();
        const size_t line = size_t(std::max(m_routeMatch.LineIndex, 0));
        // The matched line needs an end point as well; without one the direction check is skipped
        // and turns are reported as usual.
        if (line + 1 < points.size()) {
            const Point2<double> from =
                MainDataBase().MapUnitsToDegrees({double(points[line].x), double(points[line].y)});
            const Point2<double> to =
                MainDataBase().MapUnitsToDegrees({double(points[line + 1].x), double(points[line + 1].y)});
            const double azimuth = Wgs84Azimuth(from.x, from.y, to.x, to.y);
            double difference = (azimuth - m_lastFix.Course) * KRadiansPerDegree;
            // Brings the difference to the shorter way round: azimuth 350 and course 10 differ by
            // 340 degrees, which becomes -20 and is no turning round.
            if (difference > KPi)
                difference -= KTwoPi;
            else if (difference < -KPi)
                difference += KTwoPi;
            if (std::abs(difference) > KTurnRoundDegrees * KRadiansPerDegree) {
                NotifyState(NavigationState::TurnRound);
                // No turns are reported while moving against the route, and the section stays as
                // it was.
                return;
            }
        }
    }
    ReportTurns(segmentIndex);
}

void CNavigator::ReportTurns(size_t segmentIndex) {
    TTurnLookAhead ahead = LookAheadTurns(*m_route, {segmentIndex, m_routeMatch.SegmentDistance, m_section},
                                          m_route->Profile.Vehicle.AccessFlags);
    // Feeds the next match and tells Reroute how many points have been passed.
    m_section = ahead.Section;
    TurnTextOptions options;
    options.Language = m_locale.empty() ? nullptr : m_locale.c_str();
    options.Units = m_metricUnits ? UnitSystem::Metric : UnitSystem::Imperial;
    const double remainingDistance = RemainingDistance();
    const double remainingTime = RemainingTime();
    // Points into the local look-ahead, as do the other turns given to OnTurn; an observer that
    // wants to keep a turn must copy it.
    const NavigatorTurn* second = ahead.Second ? &*ahead.Second : nullptr;
    ahead.First.InstructionText = ahead.First.MakeInstructionText(m_route->Profile, options, ahead.Kind, second,
                                                                  remainingDistance, remainingTime);
    // Goes through pointers to the optionals, so the texts are written into the look-ahead itself;
    // turns that are absent are skipped.
    for (std::optional<NavigatorTurn>* turn : {&ahead.Second, &ahead.Continuation})
        if (*turn)
            (*turn)->InstructionText =
                (*turn)->MakeInstructionText(m_route->Profile, options, NavigationState::Turn, nullptr, 0, 0);
    // The state goes first, so an observer hearing OnTurn already finds the matching state.
    NotifyState(ahead.Kind);
    if (MNavigatorObserver* observer = Observer())
        observer->OnTurn(ahead.First, second, ahead.Continuation ? &*ahead.Continuation : nullptr, remainingDistance,
                         remainingTime);
}

void CNavigator::Reroute() {
    // Checked before the state changes, so too few points leave the navigator as it was.
    if (m_request.Points.size() < 2)
        throw Result(Result::NoRoute);
    if (m_state != NavigationState::Routing)
        NotifyState(NavigationState::Routing);
    // Works on a copy, because the current request must survive a failed calculation. With points
    // A, B, C, D and section 2, A and B are erased and C is replaced by the position, leaving the
    // position and D.
    RouteRequest pending = m_request;
    // Section s is the leg from point s to point s + 1: the points before it
    // are passed, and the position takes the place of point s.
    if (m_section > 0 && size_t(m_section) < pending.Points.size())
        pending.Points.erase(pending.Points.begin(), pending.Points.begin() + m_section);
    if (!pending.Points.empty() && m_fixStored) {
        RoutePoint& first = pending.Points.front();
        first.Position = m_lastFixMapPosition;
        if (m_lastFix.Has(NavigationFix::KCourse)) {
            // The course was only checked to be finite, so it is first brought into the range from
            // 0 to below 360.
            first.Heading = FixHeadingInCircle(m_lastFix.Course);
            const std::shared_ptr<const Projection>& projection = MainDataBase().GetProjection();
            if (!projection)
                throw Result(Result::NoProjection);
            first.HeadingVector =
                projection->HeadingVector(first.Position.x, first.Position.y, CoordType::MapUnits, first.Heading);
        }
    }
    m_pendingRequest = pending;
    {
        // Must come before the job is queued: an outcome left from an earlier job would be taken
        // for this one, and clearing later could wipe out the result of a fast worker.
        const std::lock_guard lock(m_resultMutex);
        m_resultRoute.reset();
        m_resultCode = 0;
        m_resultReady = false;
    }
    m_routeManager->QueueRouteJob(
        m_pendingRequest,
        [this](Result result, std::unique_ptr<Route> route) {
            SetRoutingResult(result.Code(), std::shared_ptr<const Route>(std::move(route)));
        },
        PendingJobs::Keep, JobReplacement::Kept);
}

void CNavigator::SetRoutingResult(uint32_t code, std::shared_ptr<const Route> route) {
    {
        const std::lock_guard lock(m_resultMutex);
        m_resultCode = code;
        m_resultRoute = std::move(route);
        m_resultReady = true;
    }
    // Called after the lock is released and the flag is set, so an Update prompted by this call
    // finds the result and does not block on the mutex.
    if (MNavigatorObserver* observer = Observer())
        observer->OnRouteReady();
}

TFixPosition CNavigator::LastPosition() const {
    if (!m_fixStored || !m_lastFix.Has(NavigationFix::KPosition))
        throw Result(Result::NotFound);
    TFixPosition position;
    position.Degrees = {m_lastFix.Longitude, m_lastFix.Latitude};
    position.Time = m_lastFix.Has(NavigationFix::KTime) ? m_lastFix.Time : 0;
    return position;
}

Point CNavigator::PositionAndHeading(double& headingDegrees, double& speed, Point& headingVector) const {
    // The outputs are cleared first, so they hold defined values even when the call throws.
    headingDegrees = 0;
    speed = 0;
    headingVector = Point();
    if (!m_fixStored)
        throw Result(Result::NotFound);
    if (m_lastFix.Has(NavigationFix::KPosition | NavigationFix::KCourse)) {
        const std::shared_ptr<const Projection>& projection = MainDataBase().GetProjection();
        if (!projection)
            throw Result(Result::NoProjection);
        double angle = 0;
        headingVector = projection->HeadingVector(m_lastFixMapPosition.x, m_lastFixMapPosition.y, CoordType::MapUnits,
                                                  m_lastFix.Course, &angle);
        // The projection gives the angle in radians, whereas callers of this method get degrees.
        headingDegrees = angle * KDegreesPerRadian;
    }
    speed = m_lastFix.Speed;
    return m_lastFixMapPosition;
}

// Unlike PositionAndHeading, this does not throw when no fix is stored: it returns the default fix
// with a heading of 0.
NavigationFix CNavigator::LastFix(double& headingRadians) const {
    headingRadians = 0;
    if (m_fixStored && m_lastFix.Has(NavigationFix::KPosition | NavigationFix::KCourse)) {
        const std::shared_ptr<const Projection>& projection = MainDataBase().GetProjection();
        if (!projection)
            throw Result(Result::NoProjection);
        double angle = 0;
        // Only the angle is wanted here; the returned vector is dropped.
        projection->HeadingVector(m_lastFixMapPosition.x, m_lastFixMapPosition.y, CoordType::MapUnits, m_lastFix.Course,
                                  &angle);
        headingRadians = -angle;
    }
    return m_lastFix;
}

} // namespace ZandrivelCore
