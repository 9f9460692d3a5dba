/*
 * Turns the map view's route points into a route and into areas reachable from the start.
 * CalculateAndDisplayRoute starts a calculation in the framework, whose callback leaves the result
 * in the shared RouteHandOver and posts KRouteReadyEvent. MapForm::event then takes the result on
 * the view's own thread, puts the route to use and reports distance and time, or the error, in the
 * main window. The hand-over's mutex guards the result and the pointer back to the view.
 * DetachRouteHandOver has to run before the view goes away, so that a late result finds no view.
 */
#include "shell/MapFormRoute.h"

#include "api/framework/Framework.h"
#include "api/route/RouteCoordSet.h"
#include "dialogs/TextConversion.h"
#include "foundation/core/String.h"
#include "geometry/shapes/MapGeometry.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/routes/Route.h"
#include "shell/ErrorBox.h"
#include "shell/MainWindow.h"
#include "shell/MapForm.h"

#include <algorithm>
#include <utility>

#include <QCoreApplication>
#include <QStatusBar>

using ZandrivelCore::Result;

namespace {

constexpr int32_t KMinimumBestOrderIterations = 16;
constexpr int32_t KMaximumBestOrderIterations = 256;
// The square root of the most iterations.
constexpr size_t KPointsForMostIterations = 16;
// Fewer route points than this leave no waypoints to put in order.
constexpr size_t KMinimumBestOrderPoints = 4;
const char KCalculatingRoute[] = "calculating route...";
const char KRoutingError[] = "Routing error";
// The reachable areas: 10 and 20 minutes, in the framework's own writable
// map, as polygons of no particular kind.
constexpr double KRangeSeconds[] = {600, 1200};
constexpr int32_t KRangeMapHandle = 0;
const char KRangeLayer[] = "range";
constexpr uint32_t KRangeWord = 2048;

// A point at exactly 0, 0 counts as not set; one zero coordinate alone does not make it so.
bool IsSet(const RoutePointEntry& point) { return point.x != 0 || point.y != 0; }

} // namespace

// 4 points give 16 iterations, 5 give 25 and 15 give 225; from 16 points on the result is 256.
// Fewer than 4 points are raised to 16.
int32_t BestOrderIterations(size_t routePointCount) {
    // Checked first, so that the square cannot overflow.
    if (routePointCount >= KPointsForMostIterations)
        return KMaximumBestOrderIterations;
    return std::max(int32_t(routePointCount * routePointCount), KMinimumBestOrderIterations);
}

void MapForm::SetRoutePoints(std::vector<RoutePointEntry> points) {
    // Start and end always have their entries, set or not.
    if (points.size() < 2)
        points.resize(2);
    // Compared before the move below, which empties points. Only the position of the start counts:
    // a new heading or a changed waypoint leaves the reachable areas valid and saves calculating
    // them again.
    const bool newStart = m_routePoints.empty() || m_routePoints.front().x != points.front().x ||
                          m_routePoints.front().y != points.front().y;
    // Stored before UpdateRange runs, as that reads the start from m_routePoints.
    m_routePoints = std::move(points);
    if (newStart)
        UpdateRange();
}

// Expects m_routePoints to have at least one entry, which SetRoutePoints ensures by keeping two or
// more.
void MapForm::UpdateRange() {
    if (!m_framework)
        return;
    if (m_drawRange && IsSet(m_routePoints.front())) {
        const RoutePointEntry& start = m_routePoints.front();
        // The index runs over m_rangeIds and KRangeSeconds together, so the ids must not outnumber
        // the times. An area that cannot be calculated is skipped and does not hold back the
        // other.
        for (size_t i = 0; i < m_rangeIds.size(); ++i) {
            ZandrivelCore::MapGeometry area;
            if (m_framework->CalculateRange(area, nullptr, start.x, start.y, ZandrivelCore::CoordType::MapUnits,
                                            KRangeSeconds[i], ZandrivelCore::RangeLimit::Time) != Result::Success)
                continue;
            // Inserting with Replace under the remembered id swaps the old area for the new one,
            // so areas do not pile up as the start moves.
            m_framework->InsertLineOrPolygon(KRangeMapHandle, ZandrivelCore::String(KRangeLayer), area,
                                             ZandrivelCore::String(), ZandrivelCore::FeatureInfo::FromWord(KRangeWord),
                                             m_rangeIds[i], ZandrivelCore::ExistingObject::Replace);
        }
    } else if (!m_drawRange) {
        for (const uint64_t id : m_rangeIds) {
            uint64_t count = 0;
            m_framework->DeleteMapObjects(KRangeMapHandle, id, id, count, ZandrivelCore::String());
        }
    }
    update();
}

bool MapForm::HasRoute() const { return m_framework && m_framework->GetRoute() != nullptr; }

void MapForm::CalculateAndDisplayRoute() {
    if (!m_framework || !IsSet(m_routePoints.front()) || !IsSet(m_routePoints.back()))
        return;
    ZandrivelCore::RouteCoordSet coords;
    coords.coordType = ZandrivelCore::CoordType::MapUnits;
    // The order of the entries is the order of travel: start, waypoints, end.
    for (const RoutePointEntry& point : m_routePoints) {
        ZandrivelCore::RouteCoord coord;
        coord.x = point.x;
        coord.y = point.y;
        coord.Heading = point.heading;
        coord.HeadingGiven = point.headingKnown;
        coord.MatchParam.LocationAccuracy = point.locationMatchAccuracy;
        coord.MatchParam.HeadingAccuracy = point.headingAccuracy;
        coord.MatchParam.MaxRoadDistance = point.maxRoadDistance;
        coords.coords.push_back(coord);
    }
    const ZandrivelCore::RouteProfile profile = m_framework->GetRouteProfile();
    // Made once and shared by all later calculations of this view, so a newer result overwrites
    // one that has not been taken yet.
    if (!m_routeHandOver) {
        m_routeHandOver = std::make_shared<RouteHandOver>();
        m_routeHandOver->view = this;
    }
    // The callback runs on the routing thread and reaches the view only
    // through the hand-over, under its lock.
    ZandrivelCore::RouteCallback callback = [handOver = m_routeHandOver](Result code,
                                                                         std::unique_ptr<ZandrivelCore::Route> route) {
        // Declared before the lock, so that when the view is gone the route is freed only after
        // the mutex has been released.
        std::shared_ptr<const ZandrivelCore::Route> shared(std::move(route));
        std::lock_guard lock(handOver->mutex);
        if (!handOver->view)
            return;
        handOver->ready.store(true);
        handOver->error = code.Code();
        handOver->route = std::move(shared);
        // Posted while the lock is held: DetachRouteHandOver cannot clear the pointer between the
        // check above and this call. Qt allows posting from another thread and takes ownership of
        // the event.
        QCoreApplication::postEvent(handOver->view, new QEvent(KRouteReadyEvent));
    };
    // The newest points replace a route still waiting to be calculated.
    if (m_bestOrder && m_routePoints.size() >= KMinimumBestOrderPoints) {
        ZandrivelCore::BestOrderOptions order;
        // Only the waypoints may change places. With 4 points these are the two in the middle,
        // searched with 16 iterations.
        order.StartFixed = true;
        order.EndFixed = true;
        order.Iterations = BestOrderIterations(m_routePoints.size());
        m_framework->StartBestRoute(std::move(callback), profile, coords, order,
                                    ZandrivelCore::PendingJobs::DropReplaceable);
    } else {
        m_framework->StartRoute(std::move(callback), profile, coords, ZandrivelCore::PendingJobs::DropReplaceable);
    }
    m_mainWindow->statusBar()->showMessage(QString::fromLatin1(KCalculatingRoute));
}

// Two results that arrive before the first event is handled leave two events but only the newer
// result. The first event takes it and clears ready; the second finds ready false and ends there.
bool MapForm::event(QEvent* event) {
    if (event->type() != KRouteReadyEvent)
        return QOpenGLWidget::event(event);
    // An earlier event took the result already.
    if (!m_routeHandOver || !m_routeHandOver->ready.load())
        return true;
    std::shared_ptr<const ZandrivelCore::Route> route;
    uint32_t error = Result::Success;
    {
        // Held only to move the result out: the error box below may deliver
        // further events while it is open.
        std::lock_guard lock(m_routeHandOver->mutex);
        m_routeHandOver->ready.store(false);
        route = std::move(m_routeHandOver->route);
        m_routeHandOver->route.reset();
        error = m_routeHandOver->error;
        m_routeHandOver->error = Result::Success;
    }
    if (route)
        m_framework->UseRoute(route);
    if (error != Result::Success) {
        ShowError(m_mainWindow, KRoutingError, error);
        // Removes the message about the running calculation, which would otherwise stay after the
        // failure.
        m_mainWindow->statusBar()->clearMessage();
    } else if (route) {
        // Builds the distance followed by the time in brackets; it replaces the message about the
        // running calculation.
        ZandrivelCore::String text;
        m_framework->AppendDistance(text, route->Distance, ZandrivelCore::Wording::Full);
        text.Append(" (");
        m_framework->AppendTime(text, route->Time);
        text.Append(")");
        m_mainWindow->statusBar()->showMessage(FromEngineText(text));
    }
    // Runs after success and failure alike, so the actions follow whatever route the view now has.
    m_mainWindow->UpdateRouteActions();
    update();
    return true;
}

void MapForm::ReverseRoute() {
    if (!m_framework || m_framework->ReverseRoute() != Result::Success)
        return;
    // Reached only once the framework has reversed its own route, so a refusal leaves the points
    // in their old order.
    std::reverse(m_routePoints.begin(), m_routePoints.end());
    CalculateAndDisplayRoute();
}

// Waits for a callback that is just storing its result; after this returns no further event is
// posted to the view. The struct itself lives on for as long as a callback still holds it.
void MapForm::DetachRouteHandOver() {
    if (!m_routeHandOver)
        return;
    std::lock_guard lock(m_routeHandOver->mutex);
    m_routeHandOver->view = nullptr;
}
