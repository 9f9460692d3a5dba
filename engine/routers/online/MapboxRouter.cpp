/*
 * Routes a leg by asking a web service and keeping its answer. CreateRoute builds the request
 * address from the two points, the current profile, the locale and the token, sends it, and lets
 * ParseDirectionsReply fill m_route; MakeRoute then appends that to the caller's route, so it has
 * to follow CreateRoute. The profile index selects the name sent to the service, and
 * SetBuiltInProfile keeps it in step with the compiled profile of the base class.
 */
#include "routers/online/MapboxRouter.h"

#include "datasources/http/HttpRequestBinary.h"
#include "datasources/mvt/ServiceAddress.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/text/TextConversion.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/routes/Route.h"
#include "routers/online/DirectionsReply.h"
#include "routing/route/RouteAssembly.h"

#include <utility>

#include <fmt/format.h>

namespace ZandrivelCore {

namespace {

// The service's profiles by index, with the kind of travel each stands for.
constexpr struct {
    // A row's position is the profile index that callers use. The constructor reads one row for
    // each element of m_profiles, so the table and that array must keep the same length.
    RouteProfileType type;
    const char* name;
} KDirectionsProfiles[] = {
    {RouteProfileType::Car, "mapbox/driving-traffic"},
    {RouteProfileType::Car, "mapbox/driving"},
    {RouteProfileType::Walk, "mapbox/walking"},
    {RouteProfileType::Cycle, "mapbox/cycling"},
};

// A language code passes only as letters, digits, '_' and '-'; anything else
// could end the parameter or start another.
std::string EncodedLocale(const std::string& locale) {
    // Other bytes become a percent sign and two hex digits: "en-US" stays as it is, "a&b" becomes
    // "a%26b".
    std::string encoded;
    for (const char unit : locale) {
        // Unsigned, so that a byte above 0x7F does not turn negative and format as something
        // longer than two digits.
        const auto byte = static_cast<unsigned char>(unit);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || byte == '_' || byte == '-';
        if (plain)
            encoded += char(byte);
        else
            encoded += fmt::format("%{:02X}", unsigned(byte));
    }
    return encoded;
}

// A zero vector stands for no heading.
bool HasHeading(const RoutePoint& point) { return point.HeadingVector != Point{0, 0}; }

std::string BearingOf(const RoutePoint& point, const LocationMatchParam& match) {
    return HasHeading(point) ? fmt::format("{},{}", point.Heading, match.HeadingAccuracy) : std::string();
}

} // namespace

MapboxRouter::MapboxRouter(std::shared_ptr<CMap> map, std::shared_ptr<const CMapDataBaseArray> mapData,
                           std::string accessToken)
    : Router::CRouter(std::move(map), std::move(mapData)), m_accessToken(std::move(accessToken)) {
    // The profiles must be filled before EmptyRoute, which builds the route from the one at
    // m_profileIndex.
    for (size_t i = 0; i < m_profiles.size(); ++i) {
        m_profiles[i] = RouteProfile(KDirectionsProfiles[i].type);
        m_profiles[i].Name = KDirectionsProfiles[i].name;
    }
    m_route = EmptyRoute();
    CompileProfile();
}

MapboxRouter::~MapboxRouter() = default;

RouterType MapboxRouter::Type() const { return RouterType::DirectionsService; }

std::unique_ptr<Route> MapboxRouter::EmptyRoute() const {
    // A router without a main data base can still be constructed: its empty route merely has no
    // projection, and CreateRoute is what refuses.
    const CMapDataBase* main = MainDataBase();
    return std::make_unique<Route>(m_profiles[size_t(m_profileIndex)], main ? main->GetProjection() : nullptr);
}

std::string MapboxRouter::BaseAddress() const {
    std::string address = KDefaultAddress;
    // The main data base must exist here, which CreateRoute checks first. Settings that are gone,
    // lack the entry or hold an empty one leave the default address.
    if (const std::shared_ptr<SettingDictionary> settings = MainDataBase()->Settings().lock())
        if (const auto found = settings->find(KAddressSetting); found != settings->end() && !found->second.empty())
            address = found->second;
    // RequestAddress appends its path directly, so the base has to end in a slash.
    if (!address.ends_with('/'))
        address += '/';
    return address;
}

std::string MapboxRouter::RequestAddress(const std::string& base, const RoutePoint& start,
                                         const RoutePoint& end) const {
    const CMapDataBase& main = *MainDataBase();
    // Copies, because Normalize works in place and the points are the caller's.
    LocationMatchParam startMatch = start.MatchParam;
    LocationMatchParam endMatch = end.MatchParam;
    startMatch.Normalize();
    endMatch.Normalize();
    const Point2<double> from = main.MapUnitsToDegrees({double(start.Position.x), double(start.Position.y)});
    const Point2<double> to = main.MapUnitsToDegrees({double(end.Position.x), double(end.Position.y)});
    // fmt's "{}" is the shortest form that reads back as the same double.
    std::string address = fmt::format("{}directions/v5/{}/{},{};{},{}", base, m_profiles[size_t(m_profileIndex)].Name,
                                      from.x, from.y, to.x, to.y);
    // The steps are what ParseDirectionsReply builds segments from; a leg without that array is
    // Corrupt to it.
    address += "?overview=full&annotations=distance,duration,maxspeed&steps=true";
    if (!Locale().empty())
        address += "&language=" + EncodedLocale(Locale());
    // One value for each position, start before end, in the order of the coordinates above.
    address += fmt::format("&radiuses={};{}", startMatch.MaxRoadDistance, endMatch.MaxRoadDistance);
    // Both places are kept once either point has a heading: a start heading of 90 with accuracy 45
    // and none at the end gives "90,45;", so the value cannot be taken for the other point.
    if (HasHeading(start) || HasHeading(end))
        address += "&bearings=" + BearingOf(start, startMatch) + ";" + BearingOf(end, endMatch);
    address += "&access_token=" + PercentEncode(String(m_accessToken));
    return address;
}

void MapboxRouter::CreateRoute(const RoutePoint& start, const RoutePoint& end, Router::LegAttachment, uint64_t* cost,
                               RouteStatistics* statistics) {
    // Cleared before anything can throw, so a call that fails ahead of the reply's parsing leaves
    // a zero cost and default statistics. The statistics are not filled afterwards either.
    if (cost)
        *cost = 0;
    if (statistics)
        *statistics = RouteStatistics{};
    // Has to precede BaseAddress and RequestAddress, which dereference the main data base.
    if (!MainDataBase())
        throw Result(Result::General);
    const std::string base = BaseAddress();
    // The token travels in the address, so the address must be private or local.
    if (!Mvt::KeyMayTravelTo(base))
        throw Result(Result::InvalidArgument);
    const std::string address = RequestAddress(base, start, end);
    // A redirect would take the token to wherever the reply points.
    Pirun::RequestOptions options;
    options.redirects = Pirun::RedirectPolicy::Report;
    int32_t status = 0;
    const std::string reply = HttpRequestBinary(address.c_str(), {}, status, options);
    // A redirect status counts as a failure here like any other outside 2xx.
    if (status < 200 || status > 299)
        throw Result(Result::InternetIoError);
    // Emptied only once the exchange has succeeded, so a failed request leaves the previous route
    // in place. The parser appends, so without this the new steps would join the old ones and the
    // first would get a turn type. A reply that fails midway leaves its earlier steps in m_route.
    ResetSearch();
    ParseDirectionsReply(reply, MainDataBase(), *m_route, cost);
}

// m_route is not null, as the constructor and ResetSearch both put an empty route there; before
// any CreateRoute that empty route is what gets passed on.
void MapboxRouter::MakeRoute(Route& route) { AppendRouteSection(route, *m_route); }

void MapboxRouter::MatchTrafficRoute(MWritableContour&, std::vector<Router::TArcKey>*,
                                     const Router::TrafficRouteCheck*) {
    throw Result(Result::Unimplemented);
}

void MapboxRouter::ResetSearch() { m_route = EmptyRoute(); }

bool MapboxRouter::AcceptsAnyProfile() const { return false; }

bool MapboxRouter::HasArcRegionTest() const { return false; }

bool MapboxRouter::UsesCrossTrafficTurnTime() const { return true; }

size_t MapboxRouter::BuiltInProfileCount() const { return m_profiles.size(); }

const RouteProfile* MapboxRouter::BuiltInProfile(size_t index) const {
    // The pointer leads into this router's own array and must not outlive it.
    return index < m_profiles.size() ? &m_profiles[index] : nullptr;
}

void MapboxRouter::SetBuiltInProfile(int32_t index) {
    if (index == m_profileIndex)
        return;
    if (index < 0 || size_t(index) >= m_profiles.size())
        throw Result(Result::NotFound);
    // A profile that fails to compile leaves the one in use.
    RouteProfile previous = Profile();
    // Profile() is the base class's profile in use, which CompileProfile works on, so the new one
    // has to be in place before compiling.
    Profile() = m_profiles[size_t(index)];
    try {
        CompileProfile();
    } catch (...) {
        Profile() = std::move(previous);
        throw;
    }
    // Moved on only after a successful compile, so that requests do not name a profile that was
    // rolled back.
    m_profileIndex = index;
}

int32_t MapboxRouter::BuiltInProfileIndex() const { return m_profileIndex; }

} // namespace ZandrivelCore
