// The routers that hand legs to a server: the directions router with its
// reply and polyline readers, against the loopback server playing the
// directions service, and the online router over a fake online map and over
// an online map whose loopback server answers its route requests.

#include "datasources/http/HttpTestSupport.h"
#include "datasources/online/OnlineType1DataBase.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/io/OutputStream.h"
#include "geometry/projection/Projection.h"
#include "geometry/shapes/Outline.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/db/MapDataContext.h"
#include "mapdata/db/MapMetaData.h"
#include "mapdata/routes/Route.h"
#include "mapdata/routes/RouteRequest.h"
#include "mapdata/routes/RouteSegment.h"
#include "routers/manager/RouteManager.h"
#include "routers/manager/RouterFactory.h"
#include "routers/online/DirectionsReply.h"
#include "routers/online/MapboxRouter.h"
#include "routers/online/OnlineRouter.h"
#include "routers/online/Polyline.h"
#include "routing/route/RouteAssembly.h"
#include "support/HttpTestServer.h"
#include "support/OnlineMapReplies.h"
#include "support/RoutingMapSupport.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

// The ampersand, slash and plus in this key each have a meaning in a URL, so a request built
// without percent-encoding would give a different target from the one the tests compare with. The
// failure test searches its output for the plain and the encoded form.
constexpr const char* KDirectionsToken = "s3cr&t/k+y";
constexpr const char* KDirectionsTokenEncoded = "s3cr%26t%2Fk%2By";

// Map units of 1/32 degree: positions whose degrees have short decimal forms.
std::shared_ptr<const Projection> DirectionsDegreeProjection() {
    // Being plain longitude and latitude, this projection lets DirectionsPointAt find map units by
    // multiplying by 32, with no projection call.
    return std::make_shared<const Projection>(String("+proj=latlong +datum=WGS84"));
}

// The main map of a vector-tile service: it offers the directions service
// with its access key and the settings the router reads its address from.
class TDirectionsMapDataBase final : public CMapDataBase {
public:
    explicit TDirectionsMapDataBase(std::shared_ptr<const Projection> projection) {
        SetProjection(std::move(projection));
    }
    // This kind is what leads a manager created with RouterType::Default to the directions router,
    // which the four-point test checks through ActualType.
    OnlineRouterKind OnlineRouterType() const override { return OnlineRouterKind::DirectionsService; }
    std::string ServiceAccessKey() const override { return KDirectionsToken; }
    // No context is needed here, because the tests use this data base only for its projection,
    // access key, settings and router kind.
    std::unique_ptr<CMapDataContext> CreateContext() override { return nullptr; }
};

// An online map whose server answers every leg with one straight segment
// from the first point to the second, and records the requests.
class TOnlineRouteDataBase final : public CMapDataBase {
public:
    explicit TOnlineRouteDataBase(OnlineRouterKind kind) : m_kind(kind) { SetProjection(DirectionsDegreeProjection()); }
    OnlineRouterKind OnlineRouterType() const override { return m_kind; }
    std::unique_ptr<CMapDataContext> CreateContext() override { return nullptr; }
    // The lock covers the whole answer, so the recorded order stays whole even if legs are asked
    // from several threads. The request needs at least two points, as the first two are read
    // without a check.
    std::unique_ptr<Route> OnlineRoute(const RouteRequest& request) override {
        std::lock_guard lock(m_mutex);
        // Recording comes before the failure check, so a request that is answered with a failure
        // is counted too.
        requests.push_back(request);
        if (failure != 0)
            throw Result(failure);
        auto route = std::make_unique<Route>(request.Profile, GetProjection());
        OnCurveContour path;
        path.Points() = {request.Points[0].Position, request.Points[1].Position};
        // The distance is the signed x difference in map units and ignores y. Legs from 0 to 100
        // and from 100 to 300 therefore add up to the 300 that the section test expects.
        const double metres = double(request.Points[1].Position.x - request.Points[0].Position.x);
        AppendSegmentToRoute(*route, RouteSegment(FeatureInfo::KDefaultWord, String("leg"), String(), String(), metres,
                                                  metres, 0, path, 0, Turn(), String()));
        return route;
    }

    // Filled under m_mutex but read by the tests without it, so they look only after CreateRoute
    // has returned or, in the callback test, after the manager's scope has ended.
    std::vector<RouteRequest> requests;
    // Zero lets legs succeed; another value is thrown as the Result of each following request
    // until it is changed.
    uint32_t failure = 0;

private:
    OnlineRouterKind m_kind;
    std::mutex m_mutex;
};

RoutePoint DirectionsPointAt(double longitude, double latitude) {
    RoutePoint point;
    point.Position = Point(RoundHalfAway(longitude * 32), RoundHalfAway(latitude * 32));
    return point;
}

// Each call makes a new array around the same shared data base, so a map and a router given
// separate arrays still see one set of settings and one projection.
std::shared_ptr<CMapDataBaseArray> DirectionsArrayOf(std::shared_ptr<CMapDataBase> dataBase) {
    return std::make_shared<CMapDataBaseArray>(CMapDataBaseArray{std::move(dataBase)});
}

// -- Replies, built from a step with every member; each change replaces a
// member's JSON, or removes it when empty. --

using TStepMembers = std::vector<std::pair<std::string, std::string>>;

// Two points of the polyline reference example.
constexpr const char* KTwoPointGeometry = R"("_p~iF~ps|U_ulLnnqC")";

// The bearings are pasted in as raw JSON text, which lets a test pass 90.5, 90.0 or a quoted
// number. The type is plain text and gets its quotes here.
std::string DirectionsManeuver(const std::string& before, const std::string& after, const char* type = "turn") {
    return R"({"bearing_before":)" + before + R"(,"bearing_after":)" + after + R"(,"type":")" + type +
           R"(","instruction":"Turn right onto Kungsgatan"})";
}

// Changes are applied in order to the default members, so a later change to the same name wins.
// Values must be valid JSON, with strings already quoted. Removal by an empty value is meant for
// names in the default list; under another name the empty value would be appended and break the
// JSON.
std::string DirectionsStep(const TStepMembers& changes = {}) {
    TStepMembers members = {
        {"distance", "120.5"},
        {"duration", "30.25"},
        {"geometry", KTwoPointGeometry},
        {"name", R"("Kungsgatan")"},
        {"ref", R"("E6")"},
        {"driving_side", R"("right")"},
        {"intersections", R"([{"bearings":[0,90]},{"bearings":[0,90,180],"mapbox_streets_v8":{"class":"primary"}}])"},
        {"maneuver", DirectionsManeuver("0", "90")},
    };
    for (const auto& [name, value] : changes) {
        const auto found =
            std::find_if(members.begin(), members.end(), [&](const auto& member) { return member.first == name; });
        if (found == members.end())
            members.emplace_back(name, value);
        else if (value.empty())
            members.erase(found);
        else
            found->second = value;
    }
    std::string json = "{";
    // The text holds only the opening brace before the first member, so its size tells whether a
    // comma is due: none at size 1, one from then on.
    for (const auto& [name, value] : members)
        json += (json.size() > 1 ? ",\"" : "\"") + name + "\":" + value;
    return json + "}";
}

// The route members are followed by a fixed comma and the legs, so they must not be empty. With
// the defaults a cost comes out as 13, the rounded weight of 12.7. An empty step list gives a
// valid reply with an empty steps array.
std::string DirectionsReplyOf(const std::vector<std::string>& steps,
                              const std::string& routeMembers = R"("weight":12.7,"duration":14.2)") {
    std::string list;
    for (const std::string& step : steps)
        list += (list.empty() ? "" : ",") + step;
    return R"({"code":"Ok","routes":[{)" + routeMembers + R"(,"legs":[{"steps":[)" + list + "]}]}]}";
}

// A loopback reply of the status with the body.
std::string DirectionsServed(int status, const std::string& body) {
    // The loopback server takes its reply as a JSON description, so the body is itself turned into
    // a JSON string; its own quotes would otherwise end the description early.
    return R"({"status": )" + std::to_string(status) + R"(, "body": )" + ZandrivelCore::Test::JsonString(body) + "}";
}

TEST(DirectionsPolyline, TheReferenceExampleAndCutTexts) {
    // The format's own example, through the map's projection.
    const auto projection = std::make_shared<const Projection>(String(Projection::WebMercatorText));
    TDirectionsMapDataBase dataBase(projection);
    const OnCurveContour points = DecodePolyline("_p~iF~ps|U_ulLnnqC_mqNvxq`@", &dataBase);
    // The expected points are longitude first, as x and y, while the encoded text holds the
    // latitude first. A reader that mixed up the two would fail on the first point.
    const Point2<double> expected[] = {{-120.2, 38.5}, {-120.95, 40.7}, {-126.453, 43.252}};
    ASSERT_EQ(points.PointCount(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const Point2<double> mapUnits = projection->DegreesToMapUnits(expected[i]);
        // The decoded points hold whole map units while the expected ones are fractional, hence
        // the tolerance of one unit.
        EXPECT_NEAR(points.Point(i).x, mapUnits.x, 1) << i;
        EXPECT_NEAR(points.Point(i).y, mapUnits.y, 1) << i;
    }
    // An empty text is valid and gives no points, unlike a text that stops in the middle of a
    // point.
    EXPECT_EQ(DecodePolyline("", &dataBase).PointCount(), 0u);
    // A point at the same place twice stays twice.
    EXPECT_EQ(DecodePolyline("_p~iF~ps|U??", &dataBase).PointCount(), 2u);

    // A character's value, its code less 63, has five data bits and a sixth that announces another
    // group. An underscore is 95 - 63 = 32, an announcement with no data, so the text cannot end
    // there. In the last case six tildes of 63 and a closing caret of 31 make seven groups, 35
    // bits, too many for one value.
    const struct {
        const char* name;
        const char* text;
        uint32_t code;
    } failures[] = {
        {"ends inside a value", "_p~iF~ps|U_ulLnnq", Result::Corrupt},
        {"ends after a latitude", "_p~iF~ps|U_ulL", Result::Corrupt},
        {"ends on a group that announces another", "_", Result::Corrupt},
        {"a value of 35 bits", "~~~~~~^?", Result::Corrupt},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ResultOf([&] { DecodePolyline(c.text, &dataBase); }), c.code);
    }
    // The text is a valid single point, so the failure can come only from the null data base, and
    // it has a code different from that of a broken text.
    EXPECT_EQ(ResultOf([] { DecodePolyline("_p~iF~ps|U", nullptr); }), Result::General);
}

class DirectionsReplies : public ::testing::Test {
protected:
    // The reader fills a route made beforehand with the car profile and the data base's
    // projection. When it throws, the route is dropped and the caller gets the code through CodeOf
    // or ResultOf. A null cost means that no cost is asked for.
    std::unique_ptr<Route> Parse(const std::string& reply, uint64_t* cost = nullptr) {
        auto route = std::make_unique<Route>(RouteProfile(RouteProfileType::Car), m_dataBase.GetProjection());
        ParseDirectionsReply(reply, &m_dataBase, *route, cost);
        return route;
    }
    uint32_t CodeOf(const std::string& reply) {
        return ResultOf([&] { Parse(reply); });
    }

    TDirectionsMapDataBase m_dataBase{DirectionsDegreeProjection()};
};

TEST_F(DirectionsReplies, StepsBecomeSegments) {
    // The first step has bearings 10 to 200, which would be a turn anywhere else, to show that the
    // first step ignores them. The second changes almost every member, and the third has an empty
    // intersection list.
    const std::unique_ptr<Route> route = Parse(DirectionsReplyOf({
        DirectionsStep({{"maneuver", DirectionsManeuver("10", "200")}}),
        DirectionsStep({{"name", ""},
                        {"ref", ""},
                        {"distance", "80"},
                        {"duration", "9"},
                        {"driving_side", R"("left")"},
                        {"intersections", R"([{"bearings":[1,2,3,4],"mapbox_streets_v8":{"class":"motorway"}}])"},
                        {"maneuver", DirectionsManeuver("90", "180", "fork")}}),
        DirectionsStep({{"intersections", "[]"}}),
    }));
    ASSERT_EQ(route->Segments.size(), 3u);
    const RouteSegment& first = *route->Segments[0];
    EXPECT_EQ(first.Name.ToUtf8(), "Kungsgatan");
    EXPECT_EQ(first.Ref.ToUtf8(), "E6");
    EXPECT_EQ(first.Instructions.ToUtf8(), "Turn right onto Kungsgatan");
    EXPECT_DOUBLE_EQ(first.Distance, 120.5);
    EXPECT_DOUBLE_EQ(first.Time, 30.25);
    // The road type sits above the six low bits, whose lowest two are the route bits: 4 shifted by
    // 6 is 256, and with 3 it is 259.
    EXPECT_EQ(first.FeatureInfo, 4u << 6 | 3) << "primary road, both route bits";
    EXPECT_EQ(first.Turn.Type, TurnType::None) << "the first step never turns";
    // The default step has two intersections, with two and three bearings. The expected 3 and the
    // primary class both match the second one.
    EXPECT_EQ(first.Turn.Choices, 3);
    EXPECT_EQ(first.Path.Points(), (std::vector<Point>{DirectionsPointAt(-120.2, 38.5).Position,
                                                       DirectionsPointAt(-120.95, 40.7).Position}));

    const RouteSegment& second = *route->Segments[1];
    EXPECT_TRUE(second.Name.Empty());
    EXPECT_TRUE(second.Ref.Empty());
    EXPECT_DOUBLE_EQ(second.Distance, 80);
    EXPECT_DOUBLE_EQ(second.Time, 9);
    // A motorway is road type 0, so only the route bits and the drive-on-left flag remain. The
    // flag follows this step's own driving side, not that of the step before.
    EXPECT_EQ(second.FeatureInfo, 0u << 6 | 3 | FeatureInfo::KDriveOnLeft);
    EXPECT_EQ(second.Turn.Type, TurnType::Right);
    // The angle is the bearing after less the bearing before, 180 - 90. The fork type does not
    // change how the turn is classed.
    EXPECT_DOUBLE_EQ(second.Turn.TurnAngle, 90);
    EXPECT_DOUBLE_EQ(second.Turn.InDirection, 90);
    EXPECT_DOUBLE_EQ(second.Turn.OutDirection, 180);
    EXPECT_EQ(second.Turn.Choices, 4);
    EXPECT_FALSE(second.Turn.IsContinue);

    EXPECT_EQ(route->Segments[2]->FeatureInfo, 31u << 6 | 3) << "no intersections: an unknown route";
    EXPECT_EQ(route->Segments[2]->Turn.Choices, 0);
    // The totals are the sums over the segments, 321 for the distance and 69.5 for the time. The
    // third step keeps the default values, so they count twice.
    EXPECT_DOUBLE_EQ(route->Distance, 120.5 + 80 + 120.5);
    EXPECT_DOUBLE_EQ(route->Time, 30.25 + 9 + 30.25);

    EXPECT_TRUE(Parse(DirectionsReplyOf({}))->Segments.empty()) << "no steps, no segments";
}

TEST_F(DirectionsReplies, TurnsAndRoadTypes) {
    // The angle is the bearing after less the bearing before, brought into -180 to 180 by whole
    // turns: 350 to 10 is -340, so 20, and -90 to 540 is 630, so -90. Both ends of the range stay
    // as they are. A limit belongs to the class below it, which makes the sides uneven: 15 is
    // ahead but -15 bears left, and 45 bears right but -45 is a left turn.
    const struct {
        const char* before;
        const char* after;
        TurnType type;
        double angle;
    } turns[] = {
        {"350", "10", TurnType::BearRight, 20},  {"10", "350", TurnType::BearLeft, -20},
        {"0", "120", TurnType::Right, 120},      {"0", "121", TurnType::SharpRight, 121},
        {"0", "45", TurnType::BearRight, 45},    {"0", "15", TurnType::Ahead, 15},
        {"15", "0", TurnType::BearLeft, -15},    {"45", "0", TurnType::Left, -45},
        {"120", "0", TurnType::SharpLeft, -120}, {"-90", "540", TurnType::Left, -90},
        {"0", "180", TurnType::SharpRight, 180}, {"270", "90", TurnType::SharpLeft, -180},
    };
    for (const auto& t : turns) {
        SCOPED_TRACE(std::string(t.before) + " to " + t.after);
        // A default step goes first because the first step of a route never turns; the step under
        // test must be the second.
        const auto route = Parse(DirectionsReplyOf(
            {DirectionsStep(), DirectionsStep({{"maneuver", DirectionsManeuver(t.before, t.after)}})}));
        ASSERT_EQ(route->Segments.size(), 2u);
        EXPECT_EQ(route->Segments[1]->Turn.Type, t.type);
        EXPECT_DOUBLE_EQ(route->Segments[1]->Turn.TurnAngle, t.angle);
    }

    // Type 31 is the unknown road, which is also what an intersection without a class or without
    // the whole streets member gives. The empty bearings arrays are needed, as an intersection
    // without one is refused.
    const struct {
        const char* intersection;
        uint32_t routeType;
    } classes[] = {
        {R"({"bearings":[],"mapbox_streets_v8":{"class":"secondary"}})", 31},
        {R"({"bearings":[],"mapbox_streets_v8":{"class":"secondary_link"}})", 31},
        {R"({"bearings":[],"mapbox_streets_v8":{"class":"tertiary_link"}})", 8},
        {R"({"bearings":[],"mapbox_streets_v8":{"class":"street"}})", 10},
        {R"({"bearings":[],"mapbox_streets_v8":{"class":"path"}})", 18},
        {R"({"bearings":[],"mapbox_streets_v8":{}})", 31},
        {R"({"bearings":[]})", 31},
    };
    for (const auto& c : classes) {
        SCOPED_TRACE(c.intersection);
        const auto route =
            Parse(DirectionsReplyOf({DirectionsStep({{"intersections", std::string("[") + c.intersection + "]"}})}));
        ASSERT_EQ(route->Segments.size(), 1u);
        // The shift drops the route bits and the driving side, leaving the road type alone to
        // compare.
        EXPECT_EQ(route->Segments[0]->FeatureInfo >> 6, c.routeType);
    }
}

TEST_F(DirectionsReplies, CodesAndMalformedReplies) {
    const std::string step = DirectionsStep();
    // The reply's code is judged before its routes: a NoRoute reply has no routes member at all
    // and still gives NotConnected, not Corrupt. Each malformed reply breaks one thing and keeps
    // the rest valid; the one without legs has a weight, for instance, so that the failure cannot
    // come from a missing cost. Integers must be written without a fraction, so 90.0 is refused
    // like 90.5.
    const struct {
        const char* name;
        std::string reply;
        uint32_t code;
    } cases[] = {
        {"no route", R"({"code":"NoRoute"})", Result::NotConnected},
        {"no segment", R"({"code":"NoSegment","routes":[]})", Result::NoRoadNearPoint},
        {"another code", R"({"code":"InvalidInput"})", Result::General},
        {"malformed JSON", R"({"code":"Ok",)", Result::Corrupt},
        {"a root that is no object", R"([{"code":"Ok"}])", Result::Corrupt},
        {"no code", R"({"routes":[]})", Result::Corrupt},
        {"a code that is no text", R"({"code":0})", Result::Corrupt},
        {"no routes", R"({"code":"Ok","routes":[]})", Result::Corrupt},
        {"no legs", R"({"code":"Ok","routes":[{"weight":1,"legs":[]}]})", Result::Corrupt},
        {"steps that are no array", R"({"code":"Ok","routes":[{"weight":1,"legs":[{"steps":{}}]}]})", Result::Corrupt},
        {"a step that is no object", DirectionsReplyOf({"3"}), Result::Corrupt},
        {"no instruction",
         DirectionsReplyOf(
             {DirectionsStep({{"maneuver", R"({"bearing_before":0,"bearing_after":90,"type":"turn"})"}})}),
         Result::Corrupt},
        {"a fractional bearing_before",
         DirectionsReplyOf({DirectionsStep({{"maneuver", DirectionsManeuver("90.5", "0")}})}), Result::Corrupt},
        {"an integer written as a fraction",
         DirectionsReplyOf({DirectionsStep({{"maneuver", DirectionsManeuver("90.0", "0")}})}), Result::Corrupt},
        {"a bearing in quotes", DirectionsReplyOf({DirectionsStep({{"maneuver", DirectionsManeuver("\"90\"", "0")}})}),
         Result::Corrupt},
        {"no intersections", DirectionsReplyOf({DirectionsStep({{"intersections", ""}})}), Result::Corrupt},
        {"an intersection without bearings",
         DirectionsReplyOf({DirectionsStep({{"intersections", R"([{"mapbox_streets_v8":{"class":"street"}}])"}})}),
         Result::Corrupt},
        {"a class that is no text",
         DirectionsReplyOf(
             {DirectionsStep({{"intersections", R"([{"bearings":[],"mapbox_streets_v8":{"class":1}}])"}})}),
         Result::Corrupt},
        {"a name that is no text", DirectionsReplyOf({DirectionsStep({{"name", "null"}})}), Result::Corrupt},
        {"a distance in quotes", DirectionsReplyOf({DirectionsStep({{"distance", R"("80")"}})}), Result::Corrupt},
        {"no driving side", DirectionsReplyOf({DirectionsStep({{"driving_side", ""}})}), Result::Corrupt},
        {"a cut geometry", DirectionsReplyOf({DirectionsStep({{"geometry", R"("_p~iF~ps|U_")"}})}), Result::Corrupt},
        {"a weight in quotes", DirectionsReplyOf({step}, R"("weight":"12")"), Result::Corrupt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cost is asked for so that the reader has to take the weight; the case with the
        // weight in quotes depends on it.
        uint64_t cost = 0;
        EXPECT_EQ(ResultOf([&] { Parse(c.reply, &cost); }), c.code);
    }
}

TEST_F(DirectionsReplies, FractionalWeightsBecomeWholeCosts) {
    // Halves round up, 12.5 to 13. The first case shows that the weight wins over the duration,
    // and the fourth that the duration is used when there is no weight. Values outside the range
    // are held at its ends: -3.2 becomes 0, and 1e30 the largest 64-bit number.
    const struct {
        const char* routeMembers;
        uint64_t cost;
    } cases[] = {
        {R"("weight":12.7,"duration":99)", 13},
        {R"("weight":12.5)", 13},
        {R"("weight":3)", 3},
        {R"("duration":50.4)", 50},
        {R"("weight":-3.2)", 0},
        {R"("weight":1e30)", UINT64_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.routeMembers);
        uint64_t cost = 0;
        Parse(DirectionsReplyOf({DirectionsStep()}, c.routeMembers), &cost);
        EXPECT_EQ(cost, c.cost);
    }
    EXPECT_EQ(ResultOf([&] {
                  uint64_t cost = 0;
                  Parse(DirectionsReplyOf({DirectionsStep()}, R"("distance":3)"), &cost);
              }),
              Result::Corrupt)
        << "neither weight nor duration";
    // The same reply that failed just above is accepted here, so weight and duration are required
    // only when the caller passes a place for the cost.
    EXPECT_NO_THROW(Parse(DirectionsReplyOf({DirectionsStep()}, R"("distance":3)"))) << "no cost asked for";
}

class DirectionsService : public ::testing::Test {
protected:
    void SetUp() override {
        // The data base and the fixture share one dictionary, so the address written after this
        // call is seen too, and a test can change it later through m_settings.
        m_dataBase->SetSettings(m_settings);
        (*m_settings)[MapboxRouter::KAddressSetting] = m_server.Url("/");
    }
    // Without requests this gives an empty text, so a comparison fails with a message instead of
    // reading the back of an empty list.
    std::string LastTarget() {
        const std::vector<std::string> requests = m_server.Requests();
        return requests.empty() ? std::string() : ZandrivelCore::Test::RequestLineOf(requests.back());
    }
    std::string Target(const std::string& path) const { return "GET /" + path + " HTTP/1.1"; }

    ZandrivelCore::Test::THttpTestServer m_server;
    std::shared_ptr<SettingDictionary> m_settings = std::make_shared<SettingDictionary>();
    std::shared_ptr<TDirectionsMapDataBase> m_dataBase =
        std::make_shared<TDirectionsMapDataBase>(DirectionsDegreeProjection());
    // Members are initialised in the order of declaration, so the router must stay below the data
    // base it is built from. It is also made before SetUp writes the address, and therefore has to
    // read that setting when a leg is requested, not when it is constructed.
    MapboxRouter m_router{Testing::MapOverDataBases(DirectionsArrayOf(m_dataBase)), DirectionsArrayOf(m_dataBase),
                          KDirectionsToken};
};

TEST_F(DirectionsService, RequestTargets) {
    m_server.Route("*", DirectionsServed(200, DirectionsReplyOf({DirectionsStep()})));
    // The negative latitude of the end checks that signs reach the URL. The tests compare whole
    // request lines, so the order of the query parameters matters as well as their values.
    const RoutePoint start = DirectionsPointAt(12, 57.5);
    const RoutePoint end = DirectionsPointAt(12.25, -57.625);
    const std::string positions = "12,57.5;12.25,-57.625";
    const std::string fixed = "?overview=full&annotations=distance,duration,maxspeed&steps=true";
    const std::string token = std::string("&access_token=") + KDirectionsTokenEncoded;

    m_router.CreateRoute(start, end, Router::LegAttachment::NearestPoint, nullptr, nullptr);
    EXPECT_EQ(LastTarget(),
              Target("directions/v5/mapbox/driving-traffic/" + positions + fixed + "&radiuses=100;100" + token));

    // Only the end has a heading. The bearings then hold an empty entry for the start, and the end
    // gets 22.5 as the accuracy because none is set. The first request, with no heading at all,
    // has no bearings parameter.
    RoutePoint headed = end;
    headed.Heading = 270;
    headed.HeadingVector = Point(-1, 0);
    RoutePoint near = start;
    near.MatchParam.MaxRoadDistance = 250.5;
    m_router.CreateRoute(near, headed, Router::LegAttachment::NearestPoint, nullptr, nullptr);
    EXPECT_EQ(LastTarget(), Target("directions/v5/mapbox/driving-traffic/" + positions + fixed +
                                   "&radiuses=250.5;100&bearings=;270,22.5" + token));

    // Both points have a heading now, and the start's own accuracy of 10 replaces the default. The
    // locale contains an ampersand that must be encoded, or the rest of it would be read as
    // another parameter.
    RoutePoint both = start;
    both.Heading = 45;
    both.HeadingVector = Point(1, 1);
    both.MatchParam.HeadingAccuracy = 10;
    m_router.SetLocale("de&x=1");
    m_router.SetBuiltInProfile(2);
    m_router.CreateRoute(both, headed, Router::LegAttachment::Nodes, nullptr, nullptr);
    EXPECT_EQ(LastTarget(), Target("directions/v5/mapbox/walking/" + positions + fixed +
                                   "&language=de%26x%3D1&radiuses=100;100&bearings=45,10;270,22.5" + token));

    m_router.SetLocale("sv");
    // The locale is replaced while the walking profile stays from the previous request. The end
    // has no heading, so the bearings end in a semicolon: the list keeps one entry for each point.
    m_router.CreateRoute(both, end, Router::LegAttachment::NearestPoint, nullptr, nullptr);
    EXPECT_EQ(LastTarget(), Target("directions/v5/mapbox/walking/" + positions + fixed +
                                   "&language=sv&radiuses=100;100&bearings=45,10;" + token));
}

TEST_F(DirectionsService, ProfilesRoutesAndCosts) {
    EXPECT_EQ(m_router.Type(), RouterType::DirectionsService);
    EXPECT_FALSE(m_router.AcceptsAnyProfile());
    ASSERT_EQ(m_router.BuiltInProfileCount(), 4u);
    // Index 4 is one past the last profile. Asking for it gives null, while selecting it below
    // throws NotFound.
    EXPECT_EQ(m_router.BuiltInProfile(4), nullptr);
    const char* const names[] = {"mapbox/driving-traffic", "mapbox/driving", "mapbox/walking", "mapbox/cycling"};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(m_router.BuiltInProfile(i)->Name, names[i]);
    m_router.SetBuiltInProfile(2);
    EXPECT_EQ(m_router.Profile().Name, "mapbox/walking");
    EXPECT_EQ(ResultOf([&] { m_router.SetBuiltInProfile(4); }), Result::NotFound);
    EXPECT_EQ(ResultOf([&] { m_router.SetBuiltInProfile(-1); }), Result::NotFound);
    // The two refused selections must leave the earlier one in force, both the index and the
    // profile itself.
    EXPECT_EQ(m_router.BuiltInProfileIndex(), 2);
    EXPECT_EQ(m_router.Profile().Name, "mapbox/walking");

    // Two legs: the second is the route's next section, and the cost is the rounded weight.
    m_server.Route("*", DirectionsServed(200, DirectionsReplyOf({DirectionsStep(), DirectionsStep()})));
    uint64_t cost = 0;
    m_router.CreateRoute(DirectionsPointAt(12, 57.5), DirectionsPointAt(12.25, 57.625),
                         Router::LegAttachment::NearestPoint, &cost, nullptr);
    EXPECT_EQ(cost, 13u);
    // The route object is made between the two legs, yet receives both: the legs stay in the
    // router until MakeRoute adds them. Two steps for each leg give four segments, with the
    // section changing at the third.
    const std::unique_ptr<Route> route = m_router.CreateRouteObject();
    m_router.CreateRoute(DirectionsPointAt(12.25, 57.625), DirectionsPointAt(12.5, 57.625),
                         Router::LegAttachment::NearestPoint, nullptr, nullptr);
    m_router.MakeRoute(*route);
    ASSERT_EQ(route->Segments.size(), 4u);
    EXPECT_EQ(route->Segments[1]->Section, 0);
    EXPECT_EQ(route->Segments[2]->Section, 1);
    EXPECT_EQ(route->Projection, m_dataBase->GetProjection());
    EXPECT_EQ(route->Profile.Name, "mapbox/walking");
    // A reset drops the collected legs, so the next MakeRoute has nothing to add. Without it, the
    // legs of one route would carry over into the next.
    m_router.ResetSearch();
    Route empty(RouteProfile(RouteProfileType::Car), nullptr);
    m_router.MakeRoute(empty);
    EXPECT_TRUE(empty.Segments.empty());
}

TEST_F(DirectionsService, FailedRequestsKeepTheTokenToThemselves) {
    const RoutePoint start = DirectionsPointAt(12, 57.5);
    const RoutePoint end = DirectionsPointAt(12.25, 57.625);
    // Both output streams are captured around the request and released before any check, so a
    // message printed by a failing check is not swallowed. The key is then searched for in what
    // was printed and in the message of the returned code.
    const auto attempt = [&] {
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        const uint32_t code =
            ResultOf([&] { m_router.CreateRoute(start, end, Router::LegAttachment::NearestPoint, nullptr, nullptr); });
        const std::string printed = testing::internal::GetCapturedStderr() + testing::internal::GetCapturedStdout();
        for (const std::string& token : {std::string(KDirectionsToken), std::string(KDirectionsTokenEncoded)}) {
            EXPECT_EQ(printed.find(token), std::string::npos);
            EXPECT_EQ(ErrorMessage(code).find(token), std::string::npos);
        }
        return code;
    };
    const struct {
        const char* name;
        std::string served;
        uint32_t code;
    } statuses[] = {
        {"401", DirectionsServed(401, R"({"message":"Not Authorized - Invalid Token"})"), Result::InternetIoError},
        {"500", DirectionsServed(500, ""), Result::InternetIoError},
        {"a redirect elsewhere", R"({"status": 302, "headers": [["Location", "http://127.0.0.2:1/"]]})",
         Result::InternetIoError},
        {"a reply that is no JSON", DirectionsServed(200, "<html>"), Result::Corrupt},
    };
    for (const auto& s : statuses) {
        SCOPED_TRACE(s.name);
        // Each pass replaces the reply for all paths, so one server plays the failures in turn.
        m_server.Route("*", s.served);
        EXPECT_EQ(attempt(), s.code);
    }
    // The four cases make exactly one request each, which also shows that a failed request is not
    // repeated.
    EXPECT_EQ(m_server.Requests().size(), 4u) << "a redirect is not followed";

    // A base address that would carry the token in the clear beyond this machine sends nothing.
    ZandrivelCore::Test::THttpTestServer other(nullptr, "127.0.0.2");
    other.Route("*", DirectionsServed(200, DirectionsReplyOf({})));
    // The three addresses differ in why they are refused: another host without encryption, a
    // scheme that is not HTTP, and no scheme at all. The router reads the changed setting on the
    // next request, so it need not be made again.
    for (const std::string& address : {other.Url("/"), std::string("ftp://127.0.0.1/"), std::string("127.0.0.1/")}) {
        SCOPED_TRACE(address);
        (*m_settings)[MapboxRouter::KAddressSetting] = address;
        EXPECT_EQ(attempt(), Result::InvalidArgument);
    }
    // Connections are counted, not requests, because the address must be refused before a
    // connection is even opened.
    EXPECT_EQ(other.Connections(), 0);
}

TEST_F(DirectionsService, TheManagerRoutesFourPointsInTheBestOrder) {
    m_server.Route("*", DirectionsServed(200, DirectionsReplyOf({DirectionsStep()})));
    CRouteManager manager(Testing::MapOverDataBases(DirectionsArrayOf(m_dataBase)), RouterType::Default, MakeRouter);
    RouteJob job;
    // The points are out of order along the parallel, and each leg gets the same reply and so the
    // same cost. The checks therefore cover the number of legs and sections, not which order wins.
    for (const double longitude : {12.0, 12.5, 12.25, 12.75})
        job.Points.push_back(DirectionsPointAt(longitude, 57.5));
    job.BestOrder = true;
    job.ProfileIndex = 3;
    const std::unique_ptr<Route> route = manager.CreateRoute(job, nullptr);
    ASSERT_TRUE(route);
    EXPECT_EQ(manager.ActualType(), RouterType::DirectionsService);
    EXPECT_EQ(route->Segments.size(), 3u);
    EXPECT_EQ(route->Segments.back()->Section, 2);
    const std::string last = LastTarget();
    EXPECT_NE(last.find("/mapbox/cycling/"), std::string::npos) << last;
    // The space after the key is the one before the HTTP version, so this also checks that the key
    // comes last in the target.
    EXPECT_NE(last.find(std::string("&access_token=") + KDirectionsTokenEncoded + " "), std::string::npos) << last;
}

// -- The online router --

RouteJob OnlineJobThrough(std::initializer_list<int32_t> xs) {
    RouteJob job;
    for (const int32_t x : xs) {
        RoutePoint point;
        // The points share one y, so the x differences alone decide the distances that the fake
        // server returns.
        point.Position = Point(x, 1000);
        job.Points.push_back(point);
    }
    return job;
}

TEST(OnlineRouter, LegsBecomeSectionsAndCostNothing) {
    auto online = std::make_shared<TOnlineRouteDataBase>(OnlineRouterKind::AStar);
    CRouteManager manager(Testing::MapOverDataBases(DirectionsArrayOf(online)), RouterType::Default, MakeRouter);

    const std::unique_ptr<Route> route = manager.CreateRoute(OnlineJobThrough({0, 100, 300}), nullptr);
    ASSERT_TRUE(route);
    EXPECT_EQ(manager.ActualType(), RouterType::StandardAStar);
    ASSERT_EQ(route->Segments.size(), 2u);
    EXPECT_EQ(route->Segments[0]->Section, 0);
    EXPECT_EQ(route->Segments[1]->Section, 1);
    EXPECT_DOUBLE_EQ(route->Distance, 300);
    // The first leg's route takes the projection of the map's main data base.
    EXPECT_EQ(route->Projection, online->GetProjection());
    ASSERT_EQ(online->requests.size(), 2u);
    // The server is asked for a single leg with both ends fixed and no ordering; choosing the
    // order of the points is left to the manager.
    EXPECT_TRUE(online->requests[1].StartFixed && online->requests[1].EndFixed);
    EXPECT_FALSE(online->requests[1].BestOrder);
    EXPECT_EQ(online->requests[1].Points[0].Position, Point(100, 1000));

    // Every order costs 0, so the first one tried stays: the nearest point
    // next, each leg asked once, and no other order priced.
    online->requests.clear();
    RouteJob job = OnlineJobThrough({0, 30, 10, 20, 40});
    job.BestOrder = true;
    job.Iterations = 50;
    const std::unique_ptr<Route> best = manager.CreateRoute(job, nullptr);
    // Four requests find the order and four more make the legs of the final route. If the equal
    // costs led to further orders being priced, the 50 allowed iterations would show up here as
    // extra requests.
    ASSERT_EQ(online->requests.size(), 8u);
    // The last four requests must end at 10, 20, 30 and 40: i = 4 gives 10 * 1 and i = 7 gives 10
    // * 4.
    for (size_t i = 4; i < 8; ++i)
        EXPECT_EQ(online->requests[i].Points[1].Position.x, int32_t(10 * (i - 3))) << i;

    // The server's failures pass out.
    online->failure = Result::NotConnected;
    EXPECT_EQ(ResultOf([&] { manager.CreateRoute(OnlineJobThrough({0, 100}), nullptr); }), Result::NotConnected);
}

TEST(OnlineRouter, OperationsOfTheRouterItself) {
    auto online = std::make_shared<TOnlineRouteDataBase>(OnlineRouterKind::TurnExpanded);
    const auto mapData = DirectionsArrayOf(online);
    OnlineRouter router(Testing::MapOverDataBases(mapData), mapData, *online);
    EXPECT_EQ(router.Type(), RouterType::TurnExpandedAStar);
    EXPECT_TRUE(router.AcceptsAnyProfile());
    EXPECT_EQ(router.BuiltInProfileCount(), 0u);
    EXPECT_EQ(ResultOf([&] { router.SetBuiltInProfile(0); }), Result::NotFound);

    RoutePoint start;
    RoutePoint end;
    end.Position = Point(50, 0);
    // The cost starts at 7 so that the 0 written by the router can be told from a value it never
    // touched.
    uint64_t cost = 7;
    router.CreateRoute(start, end, Router::LegAttachment::Nodes, &cost, nullptr);
    EXPECT_EQ(cost, 0u);
    EXPECT_TRUE(online->requests.back().RouterOption);
    router.ResetSearch();
    Route route(RouteProfile(RouteProfileType::Car), nullptr);
    router.MakeRoute(route);
    EXPECT_TRUE(route.Segments.empty()) << "nothing after a reset";

    Outline outline;
    EXPECT_EQ(ResultOf([&] { router.RangeOutline(outline, Point(0, 0), 1000); }), Result::Unimplemented);

    TOnlineRouteDataBase stranger(OnlineRouterKind::AStar);
    // The array holds the first data base, not the stranger. The router is refused because the
    // data base it should ask must be among those of its map data.
    const auto strangerData = DirectionsArrayOf(online);
    EXPECT_EQ(ResultOf([&] { OnlineRouter(Testing::MapOverDataBases(strangerData), strangerData, stranger); }),
              Result::InvalidArgument);
}

// Servers that route only with their stored profiles cannot be served, and
// say so when the router is made, through the job's callback.
TEST(OnlineRouter, KindsThreeAndFourAreRefusedAtCreation) {
    for (const OnlineRouterKind kind :
         {OnlineRouterKind::ContractionHierarchy, OnlineRouterKind::TurnExpandedContractionHierarchy}) {
        SCOPED_TRACE(int32_t(kind));
        auto online = std::make_shared<TOnlineRouteDataBase>(kind);
        // The callback uses these by reference, so they are declared outside the manager's block
        // and outlive it.
        std::mutex mutex;
        std::condition_variable called;
        std::optional<uint32_t> outcome;
        {
            CRouteManager manager(Testing::MapOverDataBases(DirectionsArrayOf(online)), RouterType::Default,
                                  MakeRouter);
            manager.QueueRouteJob(
                OnlineJobThrough({0, 100}),
                [&](Result code, std::unique_ptr<Route>) {
                    std::lock_guard lock(mutex);
                    outcome = code.Code();
                    called.notify_all();
                },
                PendingJobs::Keep, JobReplacement::Kept);
            std::unique_lock lock(mutex);
            // The predicate covers a callback that ran before this wait began, which would
            // otherwise be missed and leave the test waiting forever.
            called.wait(lock, [&] { return outcome.has_value(); });
        }
        EXPECT_EQ(outcome.value_or(Result::Success), Result::Unimplemented);
        // The refusal comes while the router is being made, so the server is not asked for a leg.
        EXPECT_TRUE(online->requests.empty());
    }
}

// The online map against its loopback server: metadata to open, then one
// "?type=route" request a leg, its route XML read back.
TEST(OnlineRouter, RoutesThroughAnOnlineMapServer) {
    ZandrivelCore::Test::THttpTestServer server;
    MapMetaData metaData;
    metaData.dataSetName = "Town";
    metaData.projectionName = "Web Mercator";
    metaData.projectionParameters = Projection::WebMercatorText;
    metaData.layerNames = {"road/primary"};
    metaData.extent = Rect(0, 0, 320000, 320000);
    metaData.extentInDegrees = RectFP(0, 0, 0.09, 0.09);
    // The table kind in the metadata decides the router: A* tables here lead to the StandardAStar
    // type checked below.
    metaData.routeTableKind = RouteTableKind::AStar;
    Testing::ServeOnline(server, "/town.zrm1?type=metadata", Testing::OnlineMetaDataReply(metaData));
    Pirun::RequestOptions options;
    options.connectLimit = std::chrono::seconds(2);
    options.stallLimit = std::chrono::seconds(1);
    options.totalLimit = std::chrono::seconds(20);
    // Opening the map fetches its metadata, so that reply has to be served before this line. It is
    // the first of the three requests counted at the end.
    auto online = std::make_shared<OnlineType1DataBase>(String(server.Url("/town.zrm1")), options);

    // The leg is built and written with the project's own route code, so the served XML is in the
    // form the online map reads back.
    Route leg(RouteProfile(RouteProfileType::Car), online->GetProjection());
    OnCurveContour path;
    path.Points() = {Point(1000, 1000), Point(9000, 1000)};
    AppendSegmentToRoute(leg, RouteSegment(FeatureInfo::KDefaultWord, String("Storgatan"), String(), String(), 250, 20,
                                           0, path, 0, Turn(), String()));
    MemoryOutputStream xml;
    ASSERT_EQ(leg.WriteXml(xml), Result::Success);
    Testing::ServeOnline(server, "/town.zrm1?type=route",
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + Testing::BytesOf(xml));

    CRouteManager manager(Testing::MapOverDataBases(DirectionsArrayOf(online)), RouterType::Default, MakeRouter);
    // Both legs get the same stored reply whatever their points are, so the way back has the same
    // 250 metres, and the route adds up to 500.
    const std::unique_ptr<Route> route = manager.CreateRoute(OnlineJobThrough({1000, 9000, 1000}), nullptr);
    ASSERT_TRUE(route);
    EXPECT_EQ(manager.ActualType(), RouterType::StandardAStar);
    ASSERT_EQ(route->Segments.size(), 2u);
    EXPECT_EQ(route->Segments[0]->Name.ToUtf8(), "Storgatan");
    EXPECT_EQ(route->Segments[1]->Section, 1);
    EXPECT_DOUBLE_EQ(route->Distance, 500);
    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(ZandrivelCore::Test::RequestLineOf(requests[2]), "POST /town.zrm1?type=route HTTP/1.1");

    Outline outline;
    // The online router cannot compute a range, and the manager passes that on as Unimplemented
    // instead of leaving an empty outline as the answer.
    EXPECT_EQ(ResultOf([&] {
                  manager.RangeOutline(outline, RouteProfile(RouteProfileType::Car), 0, Point(1000, 1000), 600,
                                       RangeLimit::Time);
              }),
              Result::Unimplemented);
}

} // namespace
} // namespace ZandrivelCore
