/*
 * Passes routing on to an online map data base and holds its last answer. CreateRoute packs the
 * leg and the current profile into a RouteRequest, and m_online returns the route that MakeRoute
 * later appends to the caller's, so CreateRoute comes first. The same data base also decides the
 * router's type and whether it accepts any profile.
 */
#include "routers/online/OnlineRouter.h"

#include "foundation/core/Result.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/routes/Route.h"
#include "mapdata/routes/RouteRequest.h"
#include "routing/route/RouteAssembly.h"

#include <utility>

namespace ZandrivelCore {

namespace {

// Finds the shared pointer behind the reference by comparing addresses, so that the router shares
// ownership of the data base. One outside the array, or no array at all, is InvalidArgument.
std::shared_ptr<CMapDataBase> OnlineDataBaseAmong(const CMapDataBaseArray* mapData, const CMapDataBase& online) {
    if (mapData)
        for (const std::shared_ptr<CMapDataBase>& each : *mapData)
            if (each.get() == &online)
                return each;
    throw Result(Result::InvalidArgument);
}

} // namespace

OnlineRouter::OnlineRouter(std::shared_ptr<CMap> map, std::shared_ptr<const CMapDataBaseArray> mapData,
                           const CMapDataBase& online)
    : Router::CRouter(std::move(map), std::move(mapData)), m_online(OnlineDataBaseAmong(MapData().get(), online)) {
    CompileProfile();
}

OnlineRouter::~OnlineRouter() = default;

// The cast carries the number over, so the two enumerations must agree in their values.
RouterType OnlineRouter::Type() const { return RouterType(m_online->OnlineRouterType()); }

void OnlineRouter::CreateRoute(const RoutePoint& start, const RoutePoint& end, Router::LegAttachment attachment,
                               uint64_t* cost, RouteStatistics* statistics) {
    RouteRequest request;
    request.ProfileIndex = BuiltInProfileIndex();
    request.Profile = Profile();
    request.Points = {start, end};
    request.Iterations = 0;
    request.BestOrder = false;
    request.StartFixed = true;
    request.EndFixed = true;
    // True for LegAttachment::Nodes alone; other attachments give false.
    request.RouterOption = attachment == Router::LegAttachment::Nodes;
    request.KeepArrivalDirection = true;
    // If this throws, the previous route stays and neither cost nor statistics are written. On
    // success both are reported as zero or default, since nothing is taken from the answer for
    // them.
    m_lastRoute = m_online->OnlineRoute(request);
    if (cost)
        *cost = 0;
    if (statistics)
        *statistics = RouteStatistics{};
}

void OnlineRouter::MakeRoute(Route& route) {
    // Null before the first CreateRoute and after ResetSearch; the caller's route is then left as
    // it is.
    if (m_lastRoute)
        AppendRouteSection(route, *m_lastRoute);
}

void OnlineRouter::MatchTrafficRoute(MWritableContour&, std::vector<Router::TArcKey>*,
                                     const Router::TrafficRouteCheck*) {
    throw Result(Result::Unimplemented);
}

void OnlineRouter::ResetSearch() { m_lastRoute.reset(); }

bool OnlineRouter::AcceptsAnyProfile() const {
    const OnlineRouterKind kind = m_online->OnlineRouterType();
    return kind == OnlineRouterKind::AStar || kind == OnlineRouterKind::TurnExpanded;
}

bool OnlineRouter::HasArcRegionTest() const { return false; }

bool OnlineRouter::UsesCrossTrafficTurnTime() const { return m_online->RouteDataFlag(); }

size_t OnlineRouter::BuiltInProfileCount() const { return m_builtInProfiles.size(); }

const RouteProfile* OnlineRouter::BuiltInProfile(size_t index) const {
    return index < m_builtInProfiles.size() ? &m_builtInProfiles[index] : nullptr;
}

void OnlineRouter::SetBuiltInProfile(int32_t index) {
    if (index < 0 || size_t(index) >= m_builtInProfiles.size())
        throw Result(Result::NotFound);
    // Only the index changes: Profile() is neither replaced nor compiled, and CreateRoute sends
    // the two side by side.
    m_builtInProfileIndex = index;
}

int32_t OnlineRouter::BuiltInProfileIndex() const { return m_builtInProfileIndex; }

void OnlineRouter::RangeOutline(Outline&, const Point&, uint32_t) { throw Result(Result::Unimplemented); }

} // namespace ZandrivelCore
