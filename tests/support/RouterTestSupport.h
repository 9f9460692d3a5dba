#pragma once

#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "geometry/projection/Projection.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/db/MapDataContext.h"
#include "mapdata/db/MapMetaData.h"
#include "mapdata/routes/Route.h"
#include "rendering/view/Map.h"
#include "routing/router/Router.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace ZandrivelCore::Testing {

// A data base that carries the given router tables (empty ones) and online service.
class TRouteTableDataBase final : public CMapDataBase {
public:
    explicit TRouteTableDataBase(std::vector<RouteTableKind> tables, OnlineRouterKind online = OnlineRouterKind::None)
        : m_tables(std::move(tables)), m_online(online) {
        // A shared map converts through its main map's projection.
        SetProjection(std::make_shared<const Projection>(String("+proj=latlong +datum=WGS84")));
    }

    InputStream* TableStream(RouteTableKind table) override {
        return std::find(m_tables.begin(), m_tables.end(), table) != m_tables.end() ? &m_stream : nullptr;
    }
    OnlineRouterKind OnlineRouterType() const override { return m_online; }
    std::unique_ptr<CMapDataContext> CreateContext() override { return nullptr; }

private:
    std::vector<RouteTableKind> m_tables;
    OnlineRouterKind m_online;
    MemoryInputStream m_stream{nullptr, 0};
};

// What a fake router does and what was asked of it, shared with the test and
// guarded by its own mutex, since the route manager calls from its worker.
struct TFakeRouterState {
    std::mutex mutex;
    std::condition_variable changed;
    // Leg costs by (start x, end x); a missing leg costs 1000.
    std::map<std::pair<int32_t, int32_t>, uint64_t> costs;
    // Legs (by start x, end x) that fail with their code.
    std::map<std::pair<int32_t, int32_t>, uint32_t> failures;
    // The path each MakeRoute appends after the leg's start, by (start x, end x).
    std::map<std::pair<int32_t, int32_t>, std::vector<Point>> paths;
    // Counters the fake fills, by leg, for statistics.
    uint32_t counter = 0;
    std::vector<std::pair<RoutePoint, RoutePoint>> legs;
    int makeRoutes = 0;
    // The compiled profile's id at each CreateRoute.
    std::vector<int32_t> compiledIds;
    int routersMade = 0;
    int resets = 0;
    bool acceptsAnyProfile = true;
    bool usesCrossTraffic = true;
    int32_t builtInIndex = -1;
    // While set, CreateRoute waits; entered counts the calls that got there.
    bool blocked = false;
    int entered = 0;
    // The arcs that ArcInRegion says every restriction covers, and how often it was asked.
    std::vector<const void*> coveredArcs;
    int regionAsks = 0;
    // What the last RangeOutline got: the limit and the router's profile.
    uint32_t rangeLimit = 0;
    RouteProfile rangeProfile;
    // Thrown by MakeRoute when not 0.
    uint32_t makeRouteFailure = 0;
    // MakeRoute adds each leg as one segment of its own section, as a
    // framework needs to take the route over.
    bool addsSegments = false;

    void Release() {
        std::lock_guard lock(mutex);
        blocked = false;
        changed.notify_all();
    }
    void WaitUntilEntered(int count) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return entered >= count; });
    }
};

// A router that prices legs from a table, builds a straight route through
// each leg and records every call.
class TFakeRouter final : public Router::CRouter {
public:
    TFakeRouter(std::shared_ptr<CMap> map, std::shared_ptr<TFakeRouterState> state)
        : CRouter(map, map ? map->MapDataBaseArray() : nullptr), m_state(std::move(state)) {
        std::lock_guard lock(m_state->mutex);
        ++m_state->routersMade;
    }

    RouterType Type() const override { return RouterType::StandardAStar; }
    void CreateRoute(const RoutePoint& start, const RoutePoint& end, Router::LegAttachment, uint64_t* cost,
                     RouteStatistics* statistics) override {
        std::unique_lock lock(m_state->mutex);
        ++m_state->entered;
        m_state->changed.notify_all();
        m_state->changed.wait(lock, [&] { return !m_state->blocked; });
        m_state->legs.emplace_back(start, end);
        m_state->compiledIds.push_back(Compiled().Id);
        const std::pair<int32_t, int32_t> key{start.Position.x, end.Position.x};
        if (const auto failure = m_state->failures.find(key); failure != m_state->failures.end())
            throw Result(failure->second);
        const auto found = m_state->costs.find(key);
        m_lastCost = found == m_state->costs.end() ? 1000 : found->second;
        m_lastLeg = {start.Position, end.Position};
        const auto path = m_state->paths.find(key);
        m_lastPath = path == m_state->paths.end() ? std::vector<Point>{end.Position} : path->second;
        if (cost)
            *cost = m_lastCost;
        if (statistics) {
            statistics->NodeRequests = ++m_state->counter;
            statistics->NodeReads = 2 * m_state->counter;
            statistics->ArcRequests = 3 * m_state->counter;
            statistics->ArcReads = 4 * m_state->counter;
        }
    }
    void MakeRoute(Route& route) override {
        std::lock_guard lock(m_state->mutex);
        ++m_state->makeRoutes;
        if (m_state->makeRouteFailure != 0)
            throw Result(m_state->makeRouteFailure);
        route.Path.AppendPointUnlessRepeated(m_lastLeg.first);
        for (const Point& point : m_lastPath)
            route.Path.AppendPointUnlessRepeated(point);
        route.Distance += double(m_lastCost);
        if (m_state->addsSegments) {
            auto segment = std::make_shared<RouteSegment>();
            segment->Path.AppendPointUnlessRepeated(m_lastLeg.first);
            for (const Point& point : m_lastPath)
                segment->Path.AppendPointUnlessRepeated(point);
            segment->Distance = double(m_lastCost);
            segment->Section = int32_t(route.Segments.size());
            route.Segments.push_back(std::move(segment));
        }
    }
    void MatchTrafficRoute(MWritableContour&, std::vector<Router::TArcKey>*,
                           const Router::TrafficRouteCheck*) override {
        throw Result(Result::Unimplemented);
    }
    void ResetSearch() override {
        std::lock_guard lock(m_state->mutex);
        ++m_state->resets;
    }
    void RangeOutline(Outline&, const Point&, uint32_t limit) override {
        std::lock_guard lock(m_state->mutex);
        m_state->rangeLimit = limit;
        m_state->rangeProfile = Profile();
    }
    bool AcceptsAnyProfile() const override { return m_state->acceptsAnyProfile; }
    bool HasArcRegionTest() const override { return true; }
    bool ArcInRegion(const void* arc, const Router::SpeedRestriction&) const override {
        std::lock_guard lock(m_state->mutex);
        ++m_state->regionAsks;
        return std::find(m_state->coveredArcs.begin(), m_state->coveredArcs.end(), arc) != m_state->coveredArcs.end();
    }
    bool UsesCrossTrafficTurnTime() const override { return m_state->usesCrossTraffic; }
    void SetBuiltInProfile(int32_t index) override {
        std::lock_guard lock(m_state->mutex);
        m_state->builtInIndex = index;
    }

private:
    std::shared_ptr<TFakeRouterState> m_state;
    uint64_t m_lastCost = 0;
    std::pair<Point, Point> m_lastLeg;
    std::vector<Point> m_lastPath;
};

inline RoutePoint PointAt(int32_t x, int32_t y = 0) {
    RoutePoint point;
    point.Position = Point{x, y};
    return point;
}

} // namespace ZandrivelCore::Testing
