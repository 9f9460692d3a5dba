// Routing through a framework over the Goteborg sample map: routes delivered
// on the routing thread, made current and shown as route objects.

#include "api/framework/Framework.h"
#include "api/framework/FrameworkParam.h"
#include "api/framework/TravelledTrack.h"
#include "api/route/RouteCoordSet.h"
#include "datasources/zrm1/Type1MapDataBase.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/io/InputStream.h"
#include "geometry/projection/Geodesic.h"
#include "geometry/shapes/MapGeometry.h"
#include "geometry/shapes/Outline.h"
#include "graphics/bitmap/Bitmap.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/objects/MapObject.h"
#include "mapdata/routes/NavigationFix.h"
#include "mapdata/routes/NavigatorTurn.h"
#include "mapdata/routes/NearestRoadInfo.h"
#include "mapdata/routes/Route.h"
#include "rendering/dataset/FrameworkMapDataSet.h"
#include "rendering/style/VariableDictionary.h"
#include "rendering/view/Map.h"
#include "routers/manager/RouteManager.h"
#include "routers/manager/RouterFactory.h"
#include "routers/navigator/Navigator.h"
#include "routers/navigator/StateStore.h"
#include "support/FileTestSupport.h"
#include "support/RouterTestSupport.h"
#include "support/RoutingMapSupport.h"
#include "support/SampleMapParam.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

// Street corners in central Goteborg (longitude, latitude), taken from the
// fixture's ways: Vasaplatsen, Sodra Vagen, Nya Allen, Burggrevegatan and
// Viktoriagatan.
constexpr double KCorners[][2] = {
    {11.9707326, 57.6990142}, {11.9738215, 57.7024548}, {11.9777622, 57.7072234},
    {11.9744668, 57.7085935}, {11.9640586, 57.7008126},
};

// Copies the leading count entries of KCorners, so a test with a smaller count routes over a
// shorter piece of the same trip. count must be at most 5, the length of the table. Heading and
// match values are left at the defaults of RouteCoord, which the test of the normalised headings
// depends on.
RouteCoordSet Corners(size_t count) {
    RouteCoordSet points;
    points.coordType = CoordType::Degrees;
    for (size_t index = 0; index < count; ++index) {
        RouteCoord coord;
        coord.x = KCorners[index][0];
        coord.y = KCorners[index][1];
        points.coords.push_back(coord);
    }
    return points;
}

// Takes one route outcome from the routing thread.
struct TRouteReceiver {
    // Guards the fields below while the routing thread writes them. After Wait has returned true
    // the test reads them without the lock: the one callback has finished its writes by then, and
    // taking the mutex in Wait makes them visible.
    std::mutex mutex;
    std::condition_variable arrivedSignal;
    bool arrived = false;
    uint32_t code = 1;
    std::shared_ptr<const Route> route;
    std::thread::id thread;

    // The callback holds the receiver by shared pointer, so a route that arrives after Wait has
    // given up still finds a live object to write to. The delivered unique pointer becomes a
    // shared pointer to a const route, the form that UseRoute takes and GetRoute is compared with.
    static RouteCallback CallbackFor(const std::shared_ptr<TRouteReceiver>& receiver) {
        return [receiver](Result result, std::unique_ptr<Route> route) {
            const std::lock_guard lock(receiver->mutex);
            receiver->code = result.Code();
            receiver->route = std::move(route);
            receiver->thread = std::this_thread::get_id();
            // This flag is what Wait looks at, not the signal itself. Because it is set under the
            // mutex, the waiter cannot check it, miss the notification and then sleep on.
            receiver->arrived = true;
            receiver->arrivedSignal.notify_all();
        };
    }
    // Returns false if nothing has arrived within two minutes. The predicate covers a callback
    // that ran before the wait began, where no further notification would come, as well as
    // spurious wake-ups.
    bool Wait() {
        std::unique_lock lock(mutex);
        return arrivedSignal.wait_for(lock, std::chrono::minutes(2), [&] { return arrived; });
    }
};

// The pixels within 12 of the colour (0xRRGGBB) in each channel.
size_t PixelsOfColour(const Bitmap& bitmap, uint32_t rgb) {
    // The tolerance is added on both sides instead of being subtracted, because the values are
    // unsigned: a target of 0 less 12 would wrap to a huge number. For a target of 0x1E, which is
    // 30, the values 18 to 42 pass.
    const auto near = [](uint32_t value, uint32_t target) { return value + 12 >= target && value <= target + 12; };
    size_t count = 0;
    for (int32_t row = 0; row < bitmap.Height(); ++row)
        for (int32_t column = 0; column < bitmap.Width(); ++column) {
            // The pixel word has red in its lowest byte, while rgb has red in its highest, so the
            // bytes are compared crosswise. For 0x1E6FD9 the low byte is held against 1E, the next
            // against 6F and the third against D9; the top byte of the word is ignored.
            const uint32_t word = bitmap.PixelReader()(bitmap, uint32_t(column), uint32_t(row)).Word();
            if (near(word & 0xFF, rgb >> 16) && near((word >> 8) & 0xFF, (rgb >> 8) & 0xFF) &&
                near((word >> 16) & 0xFF, rgb & 0xFF))
                ++count;
        }
    return count;
}

// Counts the notifications that the tests make claims about. The counters run on from the moment
// the observer is added, so a test that measures one call sets them to 0 first or knows what has
// been counted before it.
class TStyleObserver final : public MFrameworkObserver {
public:
    void OnStyleChange() override { ++styleChanges; }
    void OnRoute(const std::shared_ptr<const Route>&) override { ++routes; }
    int styleChanges = 0;
    int routes = 0;
};

// Gives each test its own framework over the sample map with a view of 400 by 300 pixels, so
// navigator, object ids, locale and units start afresh. The display point (200, 150) used further
// down is the middle of this view.
class FrameworkRouteTest : public FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        FrameworkParam param = Testing::SampleMapParam(400, 300);
        uint32_t code = 1;
        framework = Framework::New(param, code);
        // A fatal failure here leaves SetUp before the null framework is used, and googletest then
        // skips the test body.
        ASSERT_EQ(code, Result::Success);
        observer = std::make_shared<TStyleObserver>();
        // The observer joins after construction, so whatever is told while the framework is being
        // made does not enter the counts.
        framework->AddObserver(observer);
    }

    // The route through the first count corners, delivered by the routing thread.
    std::shared_ptr<const Route> RouteThrough(size_t count, const BestOrderOptions* order = nullptr) {
        // Starts the job, blocks until the callback has come and hands back the route. Nothing
        // here makes that route current; a test does so by passing it to UseRoute. The returned
        // pointer is null if the wait timed out or the router failed.
        auto receiver = std::make_shared<TRouteReceiver>();
        const RouteProfile car(RouteProfileType::Car);
        const uint32_t code = order ? framework->StartBestRoute(TRouteReceiver::CallbackFor(receiver), car,
                                                                Corners(count), *order, PendingJobs::DropReplaceable)
                                    : framework->StartRoute(TRouteReceiver::CallbackFor(receiver), car, Corners(count),
                                                            PendingJobs::DropReplaceable);
        // Two codes are involved: this one says whether the job could be started, the one in the
        // receiver how the calculation ended.
        EXPECT_EQ(code, Result::Success);
        EXPECT_TRUE(receiver->Wait());
        EXPECT_EQ(receiver->code, Result::Success);
        EXPECT_NE(receiver->thread, std::this_thread::get_id()) << "the route came on the caller's thread";
        return receiver->route;
    }

    // The outcome of the lookup is dropped on purpose, and a missing id shows as a null pointer.
    // ObjectsIn needs this to probe ids that were not handed out, and other tests use it to show
    // that an object has been removed.
    MapObjectPointer Load(uint64_t id) const {
        MapObjectPointer object;
        ResultOf([&] { object = framework->MapDataSet()->LoadObject(FrameworkMapDataSet::KWritableMapAlias, id); });
        return object;
    }

    // The objects of the built-in writable map whose layer starts so. Its
    // ids count up from 2^32 + 1, a test inserts fewer than a few hundred.
    std::vector<MapObjectPointer> ObjectsIn(const std::string& layerStart) const {
        std::vector<MapObjectPointer> found;
        // Probes the 599 ids from 2^32 + 1 to 2^32 + 599 one by one. The result is therefore in
        // ascending id order, which the waypoint checks rely on when they match the index to the
        // waypoint number.
        for (uint64_t id = (uint64_t(1) << 32) + 1; id < (uint64_t(1) << 32) + 600; ++id) {
            MapObjectPointer object = Load(id);
            // Searching backwards from position 0 can match only at the very start, so this is a
            // prefix test. "route" gathers start, end, waypoint and position objects alike, while
            // "route/start" gathers just the start pin.
            if (object && object->LayerName() && object->LayerName()->ToUtf8().rfind(layerStart, 0) == 0)
                found.push_back(std::move(object));
        }
        return found;
    }

    static std::string AttributeOf(const MapObject& object, const char* name) {
        return String(object.StringAttribute(String(name))).ToUtf8();
    }

    std::unique_ptr<Framework> framework;
    std::shared_ptr<TStyleObserver> observer;
};

TEST_F(FrameworkRouteTest, ARouteFromTheRoutingThreadIsShownWithItsPinsLineAndEnvelope) {
    const std::shared_ptr<const Route> route = RouteThrough(5);
    ASSERT_TRUE(route);
    ASSERT_FALSE(route->Segments.empty());
    // Set back after the calculation and directly before UseRoute, so the count of 1 expected
    // below belongs to making the route current.
    observer->styleChanges = 0;
    ASSERT_EQ(framework->UseRoute(route), Result::Success);
    EXPECT_EQ(framework->GetRoute(), route);
    // A route is current but no fix has been given yet. This differs from None, which the
    // framework reports once the route or the navigator is gone.
    EXPECT_EQ(framework->NavigationState(), NavigationState::NoPosition);

    const auto starts = ObjectsIn("route/start");
    const auto ends = ObjectsIn("route/end");
    const auto waypoints = ObjectsIn("route/waypoint");
    ASSERT_EQ(starts.size(), 1u);
    ASSERT_EQ(ends.size(), 1u);
    const uint16_t waypointType = FeatureType::FromLetters("wpt");
    EXPECT_EQ(starts[0]->GetFeatureInfo().GetFeatureType(), waypointType);
    EXPECT_EQ(starts[0]->GetFeatureInfo().Level(), 4);
    EXPECT_EQ(starts[0]->GetFeatureInfo().SubType(), 0u);
    EXPECT_EQ(ends[0]->GetFeatureInfo().SubType(), 4u) << "the end pin's sub-type is the point count less one";
    // Five points leave three between the ends. Their numbers and sub-types run from 1 to 3, so
    // together with the start pin at 0 and the end pin at 4 the sub-types follow the order of the
    // points.
    ASSERT_EQ(waypoints.size(), 3u);
    for (size_t index = 0; index < waypoints.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(AttributeOf(*waypoints[index], "_route:waypoint_number"), std::to_string(index + 1));
        EXPECT_EQ(waypoints[index]->GetFeatureInfo().SubType(), index + 1);
    }

    const RouteObjectIds& ids = framework->RouteObjects();
    // An id of 0 stands for no object. Without a position nothing has been travelled, so the whole
    // route belongs to the remaining line and envelope.
    EXPECT_EQ(ids.travelledLine, 0u);
    EXPECT_EQ(ids.travelledEnvelope, 0u);
    const MapObjectPointer line = Load(ids.remainingLine);
    const MapObjectPointer envelope = Load(ids.remainingEnvelope);
    ASSERT_TRUE(line);
    ASSERT_TRUE(envelope);
    EXPECT_EQ(line->ObjectType(), MapObjectType::Line);
    EXPECT_EQ(envelope->ObjectType(), MapObjectType::Polygon);
    EXPECT_EQ(line->GetFeatureInfo().GetFeatureType(), FeatureType::FromLetters("rut"));
    EXPECT_EQ(line->GetFeatureInfo().Level(), 7);
    // Both parts carry the same set of attributes, so the line and its envelope are put through
    // the same checks.
    for (const MapObject* part : {line.get(), envelope.get()}) {
        EXPECT_EQ(AttributeOf(*part, "_route:travelled"), "false");
        EXPECT_EQ(AttributeOf(*part, "_route:profile_name"), "car");
        EXPECT_EQ(AttributeOf(*part, "_route:profile_number"), "0");
        EXPECT_EQ(AttributeOf(*part, "_route:shortest"), "false");
        EXPECT_FALSE(AttributeOf(*part, "_route:time").empty());
        EXPECT_NE(AttributeOf(*part, "_route:distance").find("km"), std::string::npos)
            << AttributeOf(*part, "_route:distance");
    }

    const String* variable = framework->Map()->Variables().Value(String("ROUTE_PROFILE"));
    ASSERT_NE(variable, nullptr);
    EXPECT_EQ(variable->ToUtf8(), "car");
    EXPECT_EQ(observer->styleChanges, 1) << "ROUTE_PROFILE is told once";
    EXPECT_GE(observer->routes, 1);

    // The remaining line in the standard sheet's route blue (#1E6FD9).
    ASSERT_EQ(framework->SetViewObject(*line, 20, 0), Result::Success);
    uint32_t code = 1;
    const Bitmap* bitmap = framework->GetMapBitmap(code);
    ASSERT_EQ(code, Result::Success);
    ASSERT_NE(bitmap, nullptr);
    // The view has 120,000 pixels, so more than 300 of them in the line's colour asks for a
    // clearly drawn line without depending on its exact width or its anti-aliased edges.
    EXPECT_GT(PixelsOfColour(*bitmap, 0x1E6FD9), 300u);
}

TEST_F(FrameworkRouteTest, BestOrderRouteThroughFivePoints) {
    const BestOrderOptions order{true, true, 25};
    const std::shared_ptr<const Route> route = RouteThrough(5, &order);
    ASSERT_TRUE(route);
    EXPECT_FALSE(route->Segments.empty());
    // The points may be visited in another order than given, so the test asks that none is lost
    // and makes no claim about their sequence.
    EXPECT_EQ(route->Waypoints().size(), 5u);
    EXPECT_EQ(framework->UseRoute(route), Result::Success);
}

TEST_F(FrameworkRouteTest, ARouteOutsideTheMapIsRefusedAndTheCurrentRouteStays) {
    const std::shared_ptr<const Route> route = RouteThrough(2);
    ASSERT_TRUE(route);
    ASSERT_EQ(framework->UseRoute(route), Result::Success);
    // A copy of a route that was just accepted, so the point appended below is the one difference
    // that can cause the refusal.
    auto outside = std::make_shared<Route>(*route);
    const RectFP extent = framework->MapDataSet()->Extent();
    // The point lies 100,000 map units beyond the eastern edge, with y still on the border of the
    // extent. It goes into the path alone; the segments stay as they were.
    outside->Path.AppendPoint(OutlinePoint(int32_t(extent.maxX) + 100000, int32_t(extent.maxY)));
    EXPECT_EQ(framework->UseRoute(outside), Result::RouteOutsideMap);
    // The same pointer comes back, so the check happens before the navigator's route is replaced.
    // The null route and the route without segments below must leave it in place as well.
    EXPECT_EQ(framework->GetRoute(), route);
    EXPECT_EQ(framework->UseRoute(nullptr), Result::InvalidArgument);
    EXPECT_EQ(framework->UseRoute(std::make_shared<const Route>(route->Profile, route->Projection)),
              Result::InvalidArgument)
        << "a route without segments";
    EXPECT_EQ(framework->GetRoute(), route);
}

TEST_F(FrameworkRouteTest, RoutePointsTakeNormalisedHeadingsAndDefaultMatchValues) {
    RouteCoordSet points = Corners(2);
    points.coords[0].HeadingGiven = true;
    // A heading may be given outside 0 to 360 and is brought into that range: -90 + 360 = 270, due
    // west. The vector must agree, with x well below zero and y close to zero.
    points.coords[0].Heading = -90;
    points.coords[1].MatchParam = {3, 45, 50};
    uint32_t code = 1;
    const std::vector<RoutePoint> converted = framework->RoutePointsToMap(points, code);
    ASSERT_EQ(code, Result::Success);
    ASSERT_EQ(converted.size(), 2u);
    EXPECT_EQ(converted[0].Heading, 270);
    EXPECT_LT(converted[0].HeadingVector.x, -1000) << "west";
    EXPECT_LT(std::abs(converted[0].HeadingVector.y), 100);
    // The first point gave no match values, so the conversion fills in 8, 22.5 and 100. The second
    // point gave 3, 45 and 50, and these come through unchanged.
    EXPECT_EQ(converted[0].MatchParam.LocationAccuracy, 8);
    EXPECT_EQ(converted[0].MatchParam.HeadingAccuracy, 22.5);
    EXPECT_EQ(converted[0].MatchParam.MaxRoadDistance, 100);
    EXPECT_EQ(converted[1].Heading, 0);
    // A heading of 0 by itself could be read as due north. The zero vector shows that the point
    // has no direction, because a northward heading would have a vector of some length.
    EXPECT_EQ(converted[1].HeadingVector, Point(0, 0));
    EXPECT_EQ(converted[1].MatchParam.LocationAccuracy, 3);
    EXPECT_EQ(converted[1].MatchParam.HeadingAccuracy, 45);
    EXPECT_EQ(converted[1].MatchParam.MaxRoadDistance, 50);
}

TEST_F(FrameworkRouteTest, TheRouterTypeInUseKeepsTheNavigatorAnyOtherDiscardsIt) {
    const std::shared_ptr<const Route> route = RouteThrough(2);
    ASSERT_EQ(framework->UseRoute(route), Result::Success);
    // The route survives this call, so naming the A* router counts as no change here. TECH is a
    // change: the navigator is discarded and its route with it, while the test's own shared
    // pointer keeps the route object alive.
    framework->SetRouterType(RouterType::StandardAStar);
    EXPECT_EQ(framework->GetRoute(), route);
    framework->SetRouterType(RouterType::TECH);
    EXPECT_EQ(framework->GetRoute(), nullptr);
    EXPECT_EQ(framework->GetRouterType(), RouterType::TECH);
}

TEST_F(FrameworkRouteTest, AddingAMapDropsTheNavigatorItsRouteAndTurns) {
    const std::shared_ptr<const Route> route = RouteThrough(2);
    ASSERT_EQ(framework->UseRoute(route), Result::Success);
    NavigatorTurn turn;
    turn.Index = 5;
    // Reports a turn by hand, the way a navigator would, so there is something to clear without
    // driving the route. The first and second turn both get index 5.
    framework->OnTurn(turn, &turn, nullptr, 100, 10);
    // Shows that the report was stored; without this the -1 expected after the map is added would
    // prove nothing.
    ASSERT_EQ(framework->FirstTurn().Index, 5);
    const std::string second = PathOf("second.zrm1");
    // The second map is the same sample data under another file name, so it is the adding of a map
    // that drops the navigator, not a difference in the roads.
    std::filesystem::copy_file(ZC_SAMPLE_MAP, second);
    ASSERT_EQ(framework->LoadMap(String(second.c_str()), nullptr, InputStreamKind::MemoryMapped), Result::Success);
    EXPECT_EQ(framework->GetRoute(), nullptr);
    EXPECT_EQ(framework->FirstTurn().Index, -1);
    EXPECT_EQ(framework->SecondTurn().Index, -1);
    // After the drop the framework is back where it was before a route was used: no route, cleared
    // turns with index -1, and navigation switched off.
    EXPECT_EQ(framework->NavigationState(), NavigationState::None);
    EXPECT_FALSE(framework->NavigatorParameters().NavigationEnabled);
    EXPECT_EQ(framework->ReverseRoute(), Result::NoRoute) << "no navigator";
}

TEST_F(FrameworkRouteTest, BuiltInProfilesAreChosenByIndexAndRefuseOthers) {
    EXPECT_EQ(framework->BuiltInProfileCount(), 0u);
    RouteProfile plain(RouteProfileType::Walk);
    // The sample map stores no profiles, and then any profile may be set freely. Once a map brings
    // its own list, the choice is limited to that list, as the refusal of the Hike profile shows.
    EXPECT_EQ(framework->SetRouteProfile(plain), Result::Success);
    EXPECT_EQ(framework->GetRouteProfile().Name, plain.Name);

    RouteProfile fast(RouteProfileType::Car);
    fast.Name = "fast";
    RouteProfile slow(RouteProfileType::Cycle);
    slow.Name = "slow";
    framework->MapDataSet()->MainMap()->SetRouteProfiles(
        {std::make_shared<const RouteProfile>(fast), std::make_shared<const RouteProfile>(slow)});
    // Another router type forgets the list, so it is read again.
    framework->SetRouterType(RouterType::TECH);
    ASSERT_EQ(framework->BuiltInProfileCount(), 2u);
    EXPECT_EQ(framework->BuiltInProfile(1)->Name, "slow");
    // With two profiles the valid indexes are 0 and 1. Index 2 gives a null pointer here and
    // InvalidArgument from SetBuiltInProfile.
    EXPECT_FALSE(framework->BuiltInProfile(2));
    // A profile outside the stored list is refused as a whole: the profile in use keeps the name
    // it had before the call.
    EXPECT_EQ(framework->SetRouteProfile(RouteProfile(RouteProfileType::Hike)), Result::Unimplemented);
    EXPECT_EQ(framework->GetRouteProfile().Name, plain.Name) << "nothing changed";
    EXPECT_EQ(framework->SetBuiltInProfile(1), Result::Success);
    EXPECT_EQ(framework->GetRouteProfile().Name, "slow");
    EXPECT_EQ(framework->SetBuiltInProfile(2), Result::InvalidArgument);
}

// The Göteborg hierarchy map carries table 11 with a fastest and a shortest
// car profile: the default router and the hierarchy router offer both and
// route under either.
TEST_F(FrameworkRouteTest, TheHierarchyMapOffersItsTwoStoredProfilesAndRoutesUnderEach) {
    FrameworkParam param = Testing::SampleMapParam(400, 300);
    param.mapFileName = String(ZC_HIERARCHY_MAP);
    uint32_t code = 1;
    // This test needs another main map, so it makes its own framework and leaves the one from
    // SetUp alone.
    const auto hierarchy = Framework::New(param, code);
    ASSERT_EQ(code, Result::Success);
    for (RouterType type : {RouterType::Default, RouterType::StandardContractionHierarchy}) {
        SCOPED_TRACE(testing::Message() << "router type " << int(type));
        // A change of router type forgets the list of profiles, so the count below is read anew
        // for the type under test.
        hierarchy->SetRouterType(type);
        ASSERT_EQ(hierarchy->BuiltInProfileCount(), 2u);
        EXPECT_TRUE(hierarchy->BuiltInProfile(1)->Shortest);
        for (size_t index : {size_t(0), size_t(1)}) {
            ASSERT_EQ(hierarchy->SetBuiltInProfile(index), Result::Success);
            auto receiver = std::make_shared<TRouteReceiver>();
            // The profile is taken back from the framework, so the route is calculated under the
            // stored profile just chosen by index and not under one built by the test.
            ASSERT_EQ(hierarchy->StartRoute(TRouteReceiver::CallbackFor(receiver), hierarchy->GetRouteProfile(),
                                            Corners(2), PendingJobs::DropReplaceable),
                      Result::Success);
            ASSERT_TRUE(receiver->Wait());
            EXPECT_EQ(receiver->code, Result::Success);
            ASSERT_TRUE(receiver->route);
            // A route that exists but covers next to nothing would pass the checks before this
            // one; the two corners are several hundred metres apart.
            EXPECT_GT(receiver->route->Distance, 100);
        }
    }
}

TEST_F(FrameworkRouteTest, WriteRouteAsRouteXmlOrGpxAndAFailedWriteKeepsTheOldFile) {
    const std::shared_ptr<const Route> route = RouteThrough(2);
    ASSERT_TRUE(route);
    const std::string xmlPath = PathOf("route.zrroute");
    ASSERT_EQ(framework->WriteRoute(*route, String(xmlPath.c_str()), RouteFileType::RouteXml), Result::Success);
    {
        // The inner block ends the life of the mapped stream, and so the hold on the file, before
        // the test moves on to the next format.
        const std::unique_ptr<InputStream> stream =
            InputStream::Open(InputStreamKind::MemoryMapped, nullptr, String(xmlPath.c_str()), nullptr);
        // The reader is handed the projection of the route that was written, so both describe the
        // path in the same map units. The segment count must agree exactly, the distance to within
        // a millionth.
        const std::unique_ptr<Route> read = Route::ReadXml(*stream, route->Projection);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->Segments.size(), route->Segments.size());
        EXPECT_NEAR(read->Distance, route->Distance, 1e-6);
    }
    const std::string gpxPath = PathOf("route.gpx");
    ASSERT_EQ(framework->WriteRoute(*route, String(gpxPath.c_str()), RouteFileType::Gpx), Result::Success);
    std::ifstream gpx(gpxPath);
    // The extra parentheses around the first iterator are needed: without them the compiler would
    // read the line as the declaration of a function.
    const std::string gpxText((std::istreambuf_iterator<char>(gpx)), std::istreambuf_iterator<char>());
    EXPECT_NE(gpxText.find("<gpx"), std::string::npos);
    EXPECT_NE(gpxText.find("<rtept"), std::string::npos);
    // The value 9 matches neither RouteXml nor Gpx. The type is refused before the target is
    // created, hence the check that no file has appeared.
    EXPECT_EQ(framework->WriteRoute(*route, String(PathOf("route.kml").c_str()), RouteFileType(9)),
              Result::Unimplemented);
    EXPECT_FALSE(std::filesystem::exists(PathOf("route.kml")));

    // Without a projection the writer fails half-way: the old file stays.
    const std::string oldPath = Put("old.gpx", {'o', 'l', 'd'});
    // Takes over the segments and path of a good route but has a null projection, which GPX needs
    // to turn map units into degrees. The failure therefore comes from the writing and not from an
    // empty route.
    Route unprojected(route->Profile, nullptr);
    unprojected.Segments = route->Segments;
    unprojected.Path = route->Path;
    EXPECT_EQ(framework->WriteRoute(unprojected, String(oldPath.c_str()), RouteFileType::Gpx), Result::NoProjection);
    std::ifstream old(oldPath);
    // The target must not be emptied or replaced until the writing has succeeded. The three
    // letters put there before are still its whole content.
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>()), "old");
}

TEST_F(FrameworkRouteTest, RouteInstructionsNameTheRoadsInTheLocale) {
    const std::shared_ptr<const Route> route = RouteThrough(2);
    ASSERT_TRUE(route);
    uint32_t code = 1;
    // The route is passed in and has not been made current, so instructions can be had for a route
    // that is not being navigated.
    const std::string english = framework->RouteInstructions(*route, code).ToUtf8();
    ASSERT_EQ(code, Result::Success);
    EXPECT_NE(english.find("km"), std::string::npos) << english;
    const std::string german("de");
    framework->SetLocale(&german);
    const std::string inGerman = framework->RouteInstructions(*route, code).ToUtf8();
    ASSERT_EQ(code, Result::Success);
    // Only a difference is asked for, so the test does not depend on the exact wording of either
    // language.
    EXPECT_NE(inGerman, english);
}

TEST_F(FrameworkRouteTest, ReverseRouteRoutesBackOnTheCallersThread) {
    EXPECT_EQ(framework->ReverseRoute(), Result::NoRoute) << "no navigator";
    const std::shared_ptr<const Route> route = RouteThrough(2);
    ASSERT_EQ(framework->UseRoute(route), Result::Success);
    // No receiver and no wait are needed here. The call calculates on this thread, and when it
    // returns the new route is already the current one.
    ASSERT_EQ(framework->ReverseRoute(), Result::Success);
    const std::shared_ptr<const Route> reversed = framework->GetRoute();
    ASSERT_TRUE(reversed);
    EXPECT_NE(reversed, route);
    const Point start = reversed->Path.Point(0);
    const Point formerEnd = route->Path.Point(route->Path.PointCount() - 1);
    // The reversed route must begin within 960 map units of the old end and need not begin on the
    // same point, since the start is matched to the road anew for the other direction.
    EXPECT_LT(std::hypot(double(start.x - formerEnd.x), double(start.y - formerEnd.y)), 32 * 30.0);
    // Using the reversed route replaces the pins of the first one; if the old pins stayed, there
    // would be two start pins.
    EXPECT_EQ(ObjectsIn("route/start").size(), 1u);
}

TEST_F(FrameworkRouteTest, DeleteRouteRemovesTheRouteObjectsButNotNearbyOrTrack) {
    const std::shared_ptr<const Route> route = RouteThrough(3);
    ASSERT_EQ(framework->UseRoute(route), Result::Success);
    const Point at = route->Path.Point(0);
    uint64_t nearby = 0;
    uint64_t track = 0;
    // Two objects at the start of the route, in layers that DeleteRoute must leave alone. They
    // share the writable map and even the position with the route's objects, so it is the layer
    // that decides what is removed.
    ASSERT_EQ(framework->InsertPointMapObject(0, String("nearby"), at.x, at.y, CoordType::MapUnits, String(),
                                              FeatureInfo(), nearby, ExistingObject::Replace),
              Result::Success);
    ASSERT_EQ(framework->InsertPointMapObject(0, String("track"), at.x, at.y, CoordType::MapUnits, String(),
                                              FeatureInfo(), track, ExistingObject::Replace),
              Result::Success);
    // The marker lives below "route/position" and therefore belongs to the objects that are
    // deleted along with the route.
    ASSERT_EQ(framework->SetPositionMarker(at, Point(0, 100)), Result::Success);
    ASSERT_FALSE(ObjectsIn("route").empty());
    ASSERT_EQ(framework->DeleteRoute(), Result::Success);
    EXPECT_EQ(framework->GetRoute(), nullptr);
    EXPECT_TRUE(ObjectsIn("route").empty());
    EXPECT_TRUE(Load(nearby));
    EXPECT_TRUE(Load(track));
    EXPECT_EQ(framework->NavigationState(), NavigationState::None);
    // The deleted marker's id was forgotten with the rest: a new marker is a new object.
    EXPECT_EQ(framework->RouteObjects().positionPoint, 0u);
    EXPECT_EQ(framework->RouteObjects().positionVector, 0u);
    ASSERT_EQ(framework->SetPositionMarker(at, Point(0, 100)), Result::Success);
    EXPECT_EQ(ObjectsIn("route/position").size(), 1u);
}

TEST_F(FrameworkRouteTest, CalculateRangeGivesTheOutlineAsClosedMapUnitContours) {
    // What the first step leaves on a failure: one empty closed map-unit contour.
    const auto expectUntouched = [](const MapGeometry& area) {
        EXPECT_EQ(area.coordType, CoordType::MapUnits);
        EXPECT_TRUE(area.closed);
        // A fatal check inside a lambda leaves just the lambda, so the test itself goes on. It
        // stands before the access to the first contour, which needs at least one to exist.
        ASSERT_EQ(area.contours.size(), 1u);
        EXPECT_TRUE(area.contours[0].empty());
    };
    struct TBadLimit {
        const char* name;
        double limit;
    };
    // Not a number needs its own row because every ordering comparison with it is false: a check
    // for limits of zero or below would let it pass.
    const TBadLimit badLimits[] = {{"zero", 0}, {"negative", -1}, {"not a number", std::nan("")}};
    for (const TBadLimit& row : badLimits) {
        SCOPED_TRACE(row.name);
        // A fresh area for each row, so a result left by the row before cannot satisfy the checks.
        MapGeometry area;
        EXPECT_EQ(framework->CalculateRange(area, nullptr, KCorners[1][0], KCorners[1][1], CoordType::Degrees,
                                            row.limit, RangeLimit::Time),
                  Result::InvalidArgument);
        expectUntouched(area);
    }

    MapGeometry area;
    // The limit is 120 seconds. No profile is given, and the range is then worked out under the
    // framework's own profile, which is why the comparison below asks the framework for it.
    ASSERT_EQ(framework->CalculateRange(area, nullptr, KCorners[1][0], KCorners[1][1], CoordType::Degrees, 120,
                                        RangeLimit::Time),
              Result::Success);
    EXPECT_EQ(area.coordType, CoordType::MapUnits);
    EXPECT_TRUE(area.closed);
    ASSERT_GE(area.contours.size(), 1u);
    uint32_t code = 1;
    const Point2<double> start =
        framework->ConvertPoint({KCorners[1][0], KCorners[1][1]}, CoordType::Degrees, CoordType::MapUnits, code);
    ASSERT_EQ(code, Result::Success);
    Outline outline;
    for (const MapGeometry::VertexList& contour : area.contours) {
        EXPECT_GE(contour.size(), 2u);
        Contour& copy = outline.AppendContour();
        for (const MapGeometry::Vertex& vertex : contour) {
            EXPECT_EQ(vertex.type, 0);
            // The coordinates are whole map units stored as doubles, so the conversion to 32-bit
            // integers below loses nothing and the points can be compared exactly.
            EXPECT_EQ(vertex.x, std::round(vertex.x));
            copy.Points().emplace_back(int32_t(vertex.x), int32_t(vertex.y));
        }
    }
    // Two minutes by car reach beyond the start in every direction.
    EXPECT_TRUE(outline.BoundingBox().minX < start.x && start.x < outline.BoundingBox().maxX);
    EXPECT_TRUE(outline.BoundingBox().minY < start.y && start.y < outline.BoundingBox().maxY);
    // Contour for contour and point for point the outline of a route manager
    // of the framework's kind over the sample map, from the same start with
    // the same profile and limit.
    auto mapData = std::make_shared<CMapDataBaseArray>();
    // Opens the sample map a second time, so the comparison runs over its own database and shares
    // no loaded data with the framework.
    mapData->push_back(std::make_shared<CType1MapDataBase>(
        InputStream::Open(InputStreamKind::MemoryMapped, nullptr, String(ZC_SAMPLE_MAP), nullptr)));
    CRouteManager manager(Testing::MapOverDataBases(mapData), framework->GetRouterType(), MakeRouter);
    // CalculateRange has made the navigator if there was none before. The check guards the use of
    // its profile index a few lines below.
    ASSERT_NE(framework->Navigator(), nullptr);
    Outline expected;
    // The start has to be rounded to whole map units before it goes to the manager. A start on
    // another unit could move the outline and break the comparison point for point.
    manager.RangeOutline(expected, framework->GetRouteProfile(), framework->Navigator()->ProfileIndex(),
                         Point(int32_t(std::round(start.x)), int32_t(std::round(start.y))), 120, RangeLimit::Time);
    ASSERT_GE(expected.ContourCount(), 1u);
    ASSERT_EQ(outline.ContourCount(), expected.ContourCount());
    for (size_t i = 0; i < expected.ContourCount(); ++i) {
        SCOPED_TRACE(testing::Message() << "contour " << i);
        EXPECT_EQ(outline.Contours()[i].Points(), expected.Contours()[i].Points());
    }

    // Far out at sea from the map's roads.
    EXPECT_EQ(framework->CalculateRange(area, nullptr, KCorners[1][0], KCorners[1][1] - 1.0, CoordType::Degrees, 600,
                                        RangeLimit::Time),
              Result::NoRoadNearStart);
    // area still held the contours of the successful call. A failure therefore clears the caller's
    // geometry and does not leave an old range that could be taken for the answer.
    expectUntouched(area);
}

TEST_F(FrameworkRouteTest, FindNearestRoadShowsTheRoad) {
    NearestRoadInfo info;
    ASSERT_EQ(
        framework->FindNearestRoad(info, KCorners[1][0], KCorners[1][1], CoordType::Degrees, -1, RoadDisplay::Show),
        Result::Success);
    EXPECT_LT(info.Distance, 100);
    uint32_t code = 1;
    // The road is shown by centring the view on it, so the middle pixel converted to map units
    // must give the nearest point. The tolerance of 2 units leaves room for rounding.
    const Point2<double> centre =
        framework->ConvertPoint({200, 150}, CoordType::DisplayPixels, CoordType::MapUnits, code);
    ASSERT_EQ(code, Result::Success);
    EXPECT_NEAR(centre.x, info.NearestPoint.x, 2);
    EXPECT_NEAR(centre.y, info.NearestPoint.y, 2);
    EXPECT_NEAR(framework->ScaleDenominator(), 10000, 1);
    // The view is turned to the road's heading, but the two angles may differ by whole turns. fmod
    // keeps the sign of its first operand, so 720 is added first: a rotation of -10 and a heading
    // of 350 give -360 + 720 = 360, and the remainder is 0.
    EXPECT_NEAR(std::fmod(framework->Rotation() - info.Heading + 720, 360), 0, 1e-6);
    const MapObjectPointer marker = Load(framework->RouteObjects().positionPoint);
    ASSERT_TRUE(marker);
    // The marker stands on the road at the nearest point and not at the position that was asked
    // about.
    EXPECT_EQ(marker->Contour(0).Point(0), OutlinePoint(info.NearestPoint));
}

TEST_F(FrameworkRouteTest, UpdateRouteObjectSplitsTheRouteAtAPosition) {
    const std::shared_ptr<const Route> route = RouteThrough(2);
    ASSERT_EQ(framework->UseRoute(route), Result::Success);
    const size_t count = route->Path.PointCount();
    ASSERT_GT(count, 2u);
    // The position is a point of the path itself, so both parts can be checked exactly: it ends
    // the travelled line and also begins the remaining one, leaving no gap between them.
    ASSERT_EQ(framework->UpdateRouteObject(route->Path.Point(count / 2)), Result::Success);
    // A copy is taken because the ids change with the next update. The old ids are needed
    // afterwards to show that the objects of the remaining part are gone from the map.
    const RouteObjectIds split = framework->RouteObjects();
    const MapObjectPointer travelled = Load(split.travelledLine);
    const MapObjectPointer remaining = Load(split.remainingLine);
    ASSERT_TRUE(travelled);
    ASSERT_TRUE(remaining);
    EXPECT_TRUE(Load(split.travelledEnvelope));
    EXPECT_EQ(AttributeOf(*travelled, "_route:travelled"), "true");
    EXPECT_EQ(AttributeOf(*remaining, "_route:travelled"), "false");
    EXPECT_EQ(travelled->Contour(0).Point(travelled->Contour(0).PointCount() - 1),
              OutlinePoint(route->Path.Point(count / 2)));
    EXPECT_EQ(remaining->Contour(0).Point(0), OutlinePoint(route->Path.Point(count / 2)));

    // Beyond the end all of it is travelled.
    const Point last = route->Path.Point(count - 1);
    const Point before = route->Path.Point(count - 2);
    // Runs on past the end by three times the last piece of the path. With the last two points at
    // (0, 0) and (10, 0) the position would be (40, 0).
    const Point beyond(last.x + (last.x - before.x) * 3, last.y + (last.y - before.y) * 3);
    ASSERT_EQ(framework->UpdateRouteObject(beyond), Result::Success);
    EXPECT_EQ(framework->RouteObjects().remainingLine, 0u);
    EXPECT_EQ(framework->RouteObjects().remainingEnvelope, 0u);
    EXPECT_FALSE(Load(split.remainingLine));
    EXPECT_FALSE(Load(split.remainingEnvelope));
    const MapObjectPointer whole = Load(framework->RouteObjects().travelledLine);
    ASSERT_TRUE(whole);
    // The travelled line has exactly the points of the route. The position beyond the end is
    // matched to the last point and is not added as a further one.
    EXPECT_EQ(whole->Contour(0).PointCount(), count);
}

TEST_F(FrameworkRouteTest, AMarkerWithoutACourseKeepsItsLastDirection) {
    ASSERT_EQ(framework->SetPositionMarker(Point(1000, 2000), Point(0, 500)), Result::Success);
    // A zero vector means that no course is known. The marker moves to the new position but keeps
    // the direction of the call before, so the vector runs from (3000, 2000) to (3000, 2000 +
    // 500).
    ASSERT_EQ(framework->SetPositionMarker(Point(3000, 2000), Point(0, 0)), Result::Success);
    const MapObjectPointer vector = Load(framework->RouteObjects().positionVector);
    ASSERT_TRUE(vector);
    ASSERT_EQ(vector->Contour(0).PointCount(), 2u);
    EXPECT_EQ(vector->Contour(0).Point(0), OutlinePoint(3000, 2000));
    EXPECT_EQ(vector->Contour(0).Point(1), OutlinePoint(3000, 2500));
}

TEST_F(FrameworkRouteTest, TheNavigatorsReportsAreKeptAndPassedOn) {
    NavigatorTurn first;
    first.Index = 1;
    NavigatorTurn second;
    second.Index = 2;
    // The same turn serves as the second and as the continuation turn. The next report passes null
    // for both, so both must fall back to index -1 and not keep their old values.
    framework->OnTurn(first, &second, &second, 500, 60);
    EXPECT_EQ(framework->SecondTurn().Index, 2);
    framework->OnTurn(first, nullptr, nullptr, 400, 50);
    EXPECT_EQ(framework->FirstTurn().Index, 1);
    EXPECT_EQ(framework->SecondTurn().Index, -1) << "a turn not reported again is cleared";
    EXPECT_EQ(framework->ContinuationTurn().Index, -1);
    // Starts from a filled turn with a text, so Clear has something to undo. Clearing resets the
    // text and the feature word along with the index.
    NavigatorTurn cleared = first;
    cleared.InstructionText = String("Turn left");
    cleared.Clear();
    EXPECT_EQ(cleared.Index, -1);
    EXPECT_TRUE(cleared.InstructionText.Empty());
    EXPECT_EQ(cleared.FromFeatureInfo, NavigatorTurn::KUnknownRouteWord);

    framework->OnNavigationState(NavigationState::Arrival);
    EXPECT_EQ(framework->NavigationState(), NavigationState::Arrival);

    // Sets the flag and returns what it was before, so the first call gives false and the second
    // true. A caller can tell from this whether the previous route is still waiting to be shown.
    EXPECT_FALSE(framework->OnRouteReady());
    EXPECT_TRUE(framework->OnRouteReady()) << "the flag was set already";
    ASSERT_EQ(framework->DisplayRoute(Framework::RouteShow::Show), Result::Success);
    EXPECT_FALSE(framework->OnRouteReady()) << "showing the route clears the flag";
}

TEST_F(FrameworkRouteTest, DistancesAndTimesInTheLocaleAndUnits) {
    struct TCase {
        const char* name;
        const char* locale;
        bool metric;
        Wording wording;
        double metres;
        double seconds;
        const char* expected;
    };
    // 1500 m gives 1.5 km, and 2414 m divided by 1609.344 gives 1.5 miles. 90 seconds are told
    // with their seconds. 3599 seconds are rounded to minutes, and the sixtieth minute carries
    // over into the hour: 1 hour 0 minutes, not 60 minutes.
    const TCase cases[] = {
        {"English, short units", "", true, Wording::Abbreviated, 1500, 90, "1.5 km (1 minute 30 seconds)"},
        {"English, words", "", true, Wording::Full, 1500, 3599, "1.5 kilometres (1 hour 0 minutes)"},
        {"imperial", "", false, Wording::Full, 2414, 29, "1.5 miles (29 seconds)"},
        {"German", "de", true, Wording::Abbreviated, 1500, 3599, "1,5 km (1 Stunde 0 Minuten)"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string locale = c.locale;
        // The empty name selects the English texts. The locale and the units are set again for
        // each row, so no row depends on the one before it.
        framework->SetLocale(&locale);
        framework->SetMetricUnits(c.metric);
        String text;
        framework->AppendDistance(text, c.metres, c.wording);
        text.Append(std::string_view(" ("));
        framework->AppendTime(text, c.seconds);
        text.Append(std::string_view(")"));
        EXPECT_EQ(text.ToUtf8(), c.expected);
    }
}

TEST_F(FrameworkRouteTest, ANewNavigatorTakesTheSettingsAndFollowsTheirChanges) {
    const std::string swedish("sv");
    // Locale, units and profile are set while there is no navigator yet. The framework has to keep
    // them itself and hand them over when it makes one.
    framework->SetLocale(&swedish);
    framework->SetMetricUnits(false);
    RouteProfile walk(RouteProfileType::Walk);
    ASSERT_EQ(framework->SetRouteProfile(walk), Result::Success);
    EXPECT_EQ(framework->Navigator(), nullptr) << "made on first need";
    // This call needs a navigator and so brings it into being, without a route having to be
    // calculated first.
    ASSERT_EQ(framework->UseExpandedRouter(), Result::Success);
    const CNavigator* navigator = framework->Navigator();
    ASSERT_NE(navigator, nullptr);
    EXPECT_EQ(navigator->Locale(), "sv");
    EXPECT_FALSE(navigator->MetricUnits());
    EXPECT_EQ(navigator->GetRouteProfile(), walk);
    // The framework is the navigator's observer, and this is how turns and navigation states reach
    // OnTurn and OnNavigationState.
    EXPECT_EQ(navigator->Observer(), framework.get());
    EXPECT_EQ(navigator->Settings().OffRouteTime, 30);

    const std::string german("de");
    framework->SetLocale(&german);
    framework->SetMetricUnits(true);
    // Asked of the same navigator as before: a later change of settings is passed on to it and
    // does not lead to a new one.
    EXPECT_EQ(navigator->Locale(), "de");
    EXPECT_TRUE(navigator->MetricUnits());
    // A null locale is allowed and takes the navigator back to the empty name.
    framework->SetLocale(nullptr);
    EXPECT_EQ(navigator->Locale(), "");
}

TEST_F(FrameworkRouteTest, ARouteProfileNamedAgainIsNotToldAgain) {
    RouteProfile car(RouteProfileType::Car);
    ASSERT_EQ(framework->SetRouteProfile(car), Result::Success);
    EXPECT_EQ(observer->styleChanges, 1);
    // The style variable ROUTE_PROFILE holds the name of the profile. Setting the same name again
    // leaves the variable as it is, and the observers are told nothing.
    ASSERT_EQ(framework->SetRouteProfile(car), Result::Success);
    EXPECT_EQ(observer->styleChanges, 1);
    const std::shared_ptr<const Route> route = RouteThrough(2);
    ASSERT_EQ(framework->UseRoute(route), Result::Success);
    EXPECT_EQ(observer->styleChanges, 1) << "the route's profile has the same name";
}

// A navigator dropped because a map was added is destroyed only once the
// set's mutex is free again: its destruction waits for the routing thread,
// whose callback may itself be waiting for that mutex. The route is let go
// only once the map is in (it used to be let go after a fixed sleep, which a
// slow load outlasted).
TEST_F(FrameworkRouteTest, ANavigatorDroppedByAMapChangeGoesAfterTheSetsMutexIsFree) {
    auto state = std::make_shared<TFakeRouterState>();
    // Holds the fake router inside its calculation until Release is called, so the map change is
    // certain to meet a job that is still running.
    state->blocked = true;
    // The maker must be in place before StartRoute, since the first job creates the navigator and
    // its router.
    framework->SetRouterMaker([state](const RouteDataSelection&, const std::shared_ptr<ZandrivelCore::CMap>& data) {
        return std::make_unique<TFakeRouter>(data, state);
    });
    // The callback and the releasing thread use their own share of the data set and do not go
    // through the framework, which is busy in LoadMap on the test's thread.
    const std::shared_ptr<FrameworkMapDataSet> dataSet = framework->MapDataSet();
    // The callback holds this by reference, so it has to outlive the job. It does, because the end
    // of the dropped navigator waits for the routing thread. It is atomic because it is written on
    // that thread and read on this one.
    std::atomic<size_t> mapsSeen{0};
    ASSERT_EQ(
        framework->StartRoute([dataSet, &mapsSeen](Result, std::unique_ptr<Route>) { mapsSeen = dataSet->MapCount(); },
                              RouteProfile(RouteProfileType::Car), Corners(2), PendingJobs::Keep),
        Result::Success);
    // Without this wait LoadMap might drop the job before it had entered the router, and the case
    // under test would not arise.
    state->WaitUntilEntered(1);
    std::thread releaser([state, dataSet] {
        // The framework starts with two maps, the sample map and the built-in writable one, so a
        // count of 3 means the new map is in. If the mutex were still held while the navigator was
        // being destroyed, this thread and the callback would both be stuck on it.
        while (dataSet->MapCount() < 3)
            std::this_thread::yield();
        state->Release();
    });
    const std::string second = PathOf("second.zrm1");
    std::filesystem::copy_file(ZC_SAMPLE_MAP, second);
    EXPECT_EQ(framework->LoadMap(String(second.c_str()), nullptr, InputStreamKind::MemoryMapped), Result::Success);
    releaser.join();
    EXPECT_EQ(framework->GetRoute(), nullptr);
    // The drop is not final: the next call that needs a navigator makes a new one.
    EXPECT_EQ(framework->UseExpandedRouter(), Result::Success);
    // The callback ran, could take the mutex and saw the set with the added map. A count of 0
    // would mean that it had not run at all.
    EXPECT_GE(mapsSeen.load(), 3u);
}

// Issue 34's first fault: the retired navigator kept the destroyed framework
// as its observer, so a late report of its worker would reach freed memory.
// The framework now waits for its navigator's thread: once it is gone, the
// route's callback has run and nothing of the navigator is left to report.
TEST_F(FrameworkRouteTest, AFrameworkDestroyedWhileARouteIsCalculatedIsReachedByNothing) {
    auto state = std::make_shared<TFakeRouterState>();
    state->blocked = true;
    framework->SetRouterMaker([state](const RouteDataSelection&, const std::shared_ptr<ZandrivelCore::CMap>& data) {
        return std::make_unique<TFakeRouter>(data, state);
    });
    // The route is let go once destruction has begun.
    class TReleaseOnDestruction final : public MFrameworkObserver {
    public:
        explicit TReleaseOnDestruction(std::shared_ptr<TFakeRouterState> state) : m_state(std::move(state)) {}
        // Called at the start of destruction, while the router is still held. Releasing it earlier
        // could let the route finish before destruction began; without any release the destructor
        // would wait for the worker for ever.
        void OnFrameworkDestruction() override { m_state->Release(); }

    private:
        std::shared_ptr<TFakeRouterState> m_state;
    };
    const auto releaser = std::make_shared<TReleaseOnDestruction>(state);
    framework->AddObserver(releaser);
    auto receiver = std::make_shared<TRouteReceiver>();
    ASSERT_EQ(framework->StartRoute(TRouteReceiver::CallbackFor(receiver), RouteProfile(RouteProfileType::Car),
                                    Corners(2), PendingJobs::Keep),
              Result::Success);
    // The job must be inside the router before the framework is destroyed, or it could be dropped
    // from the queue without having run.
    state->WaitUntilEntered(1);
    // Returns once the navigator's thread has ended. On the way the observer above releases the
    // router and the callback delivers its outcome.
    framework.reset();
    {
        const std::lock_guard lock(receiver->mutex);
        // Looks at the flag directly instead of calling Wait, since a route that arrived a moment
        // later must count as a failure here.
        EXPECT_TRUE(receiver->arrived) << "the framework went before its navigator's thread had finished";
    }
    // The fixture's own pointer is the last one left, so neither the framework nor a leftover
    // navigator still holds the observer.
    EXPECT_EQ(observer.use_count(), 1);
}

} // namespace

namespace {

// Fixes from the navigator's fix table: on Parkgatan's straight northward stretch.
constexpr double KNavAlong20[2] = {11.978595656, 57.704843460};
// About 0.0009 degrees of latitude north of the fix above, which is close to 100 m.
constexpr double KNavAlong120[2] = {11.978571935, 57.705741258};

// Builds a fix whose validity bits name exactly the fields that were given. Course and speed are
// optional because 0 is a real value for both: a course of 0 means north, while a missing course
// leaves the direction unknown.
NavigationFix NavFixAt(const double (&degrees)[2], double time, std::optional<double> course = std::nullopt,
                       std::optional<double> speed = std::nullopt) {
    NavigationFix fix;
    fix.Validity = NavigationFix::KTime | NavigationFix::KPosition;
    fix.Time = time;
    fix.Longitude = degrees[0];
    fix.Latitude = degrees[1];
    if (course) {
        fix.Course = *course;
        fix.Validity |= NavigationFix::KCourse;
    }
    if (speed) {
        fix.Speed = *speed;
        fix.Validity |= NavigationFix::KSpeed;
    }
    return fix;
}

TEST_F(FrameworkRouteTest, NavigateFollowsThePositionAsTheFollowModeAsks) {
    const std::shared_ptr<const Route> route = RouteThrough(3);
    ASSERT_TRUE(route);
    struct TCase {
        const char* Name;
        int32_t Mode;
        bool Centres;
        bool Rotates;
        bool Scales;
    };
    // The modes 1, 2 and 4 are tried one at a time, and each row also states which effects must
    // stay away. Heading mode, for example, turns the view but leaves its centre and scale alone.
    const TCase cases[] = {
        {"centre", 1, true, false, false},
        {"heading", 2, false, true, false},
        {"scale from speed", 4, false, false, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        uint32_t code = 1;
        // A new framework for each mode, so the view and the driven part start from the same
        // state. The route is const and can be shared between them.
        const std::unique_ptr<Framework> follower = Framework::New(Testing::SampleMapParam(400, 300), code);
        ASSERT_EQ(code, Result::Success);
        ASSERT_EQ(follower->UseRoute(route), Result::Success);
        ASSERT_EQ(follower->SetScaleDenominator(50000), Result::Success);
        // Without a fix the mode cannot be applied, but it is kept.
        EXPECT_EQ(follower->SetFollowMode(c.Mode), Result::NotFound);
        EXPECT_EQ(follower->FollowMode(), c.Mode);
        const Point2<double> centre(200, 150);
        // The middle of the view before any fix. In the modes that do not centre it must still be
        // there at the end, because turning and scaling go around this point.
        const Point2<double> centreBefore =
            follower->ConvertPointNoError(centre, CoordType::DisplayPixels, CoordType::Degrees);

        // No course yet: the view does not turn.
        ASSERT_EQ(follower->Navigate(NavFixAt(KNavAlong20, 100, std::nullopt, 50)), Result::Success);
        EXPECT_EQ(follower->Rotation(), 0);
        EXPECT_EQ(follower->ScaleDenominator(), c.Scales ? 5000 : 50000);
        // Now with a course of 90 and a speed of 80. The scale becomes 8000, and the view turns in
        // the heading mode.
        ASSERT_EQ(follower->Navigate(NavFixAt(KNavAlong120, 110, 90, 80)), Result::Success);
        EXPECT_EQ(follower->ScaleDenominator(), c.Scales ? 8000 : 50000);
        EXPECT_EQ(follower->Rotation() != 0, c.Rotates);
        const Point2<double> shown =
            follower->ConvertPointNoError(centre, CoordType::DisplayPixels, CoordType::Degrees);
        const Point2<double> expected = c.Centres ? Point2<double>(KNavAlong120[0], KNavAlong120[1]) : centreBefore;
        // A millionth of a degree: within 0.1 m, well below the 100 m between the fixes.
        EXPECT_NEAR(shown.x, expected.x, 1e-6);
        EXPECT_NEAR(shown.y, expected.y, 1e-6);
        EXPECT_EQ(follower->NavigationState(), NavigationState::Turn);
        EXPECT_NE(follower->RouteObjects().travelledLine, 0u);
        EXPECT_NE(follower->RouteObjects().positionPoint, 0u);
    }
}

TEST_F(FrameworkRouteTest, ScaleForSpeedGoesByThousandsBetweenTheSpeedScales) {
    // From 50 to 10000 the scale is 100 times the speed. A speed of 35 would give 3500 but goes to
    // the whole thousand 4000, and standing still gives 2000, because a scale of 0 could not be
    // shown.
    const double cases[][2] = {{0, 2000},    {35, 4000},   {50, 5000},      {80, 8000},
                               {130, 13000}, {200, 20000}, {10000, 1000000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        EXPECT_EQ(framework->ScaleForSpeed(c[0]), c[1]);
    }
}

class TViewCounter final : public MFrameworkObserver {
public:
    void OnViewChange() override { ++viewChanges; }
    int viewChanges = 0;
};

TEST_F(FrameworkRouteTest, SetFollowModeAppliesAChangedModeAtOnce) {
    ASSERT_EQ(framework->UseRoute(RouteThrough(3)), Result::Success);
    // Leaves the navigator with a last fix at speed 50, which SetFollowMode uses further down
    // without a new call to Navigate.
    ASSERT_EQ(framework->Navigate(NavFixAt(KNavAlong20, 100, 0, 50)), Result::Success);
    const auto counter = std::make_shared<TViewCounter>();
    framework->AddObserver(counter);
    const double scale = framework->ScaleDenominator();
    EXPECT_EQ(framework->SetFollowMode(framework->FollowMode()), Result::Success);
    EXPECT_EQ(counter->viewChanges, 0) << "the same mode touches nothing";
    EXPECT_EQ(framework->ScaleDenominator(), scale);

    // Switches following off, so the scales set next are not overruled by the speed.
    ASSERT_EQ(framework->SetFollowMode(0), Result::Success);
    ASSERT_EQ(framework->SetTrueScaleDenominator(5000), Result::Success);
    // Reads back how a true scale of 5000 is expressed as an ordinary scale denominator. The
    // expected value thus comes from the framework itself, at this position on the map.
    const double trueScale = framework->ScaleDenominator();
    // Moves the scale well away from the expected one; otherwise the last check would pass even if
    // the mode were not applied.
    ASSERT_EQ(framework->SetScaleDenominator(50000), Result::Success);
    ASSERT_EQ(framework->SetFollowMode(4), Result::Success);
    EXPECT_GT(counter->viewChanges, 0);
    // 50 km/h at the true scale.
    EXPECT_EQ(framework->ScaleDenominator(), trueScale);
}

TEST_F(FrameworkRouteTest, TheLastFixComesFromTheNavigator) {
    NavigationFix fix;
    // Starts at 1 so that the check below can see the failing call set it to 0.
    double heading = 1;
    EXPECT_EQ(framework->LastNavigationFix(fix, heading), Result::NotNavigating);
    EXPECT_EQ(heading, 0);
    ASSERT_EQ(framework->UseRoute(RouteThrough(3)), Result::Success);
    ASSERT_EQ(framework->Navigate(NavFixAt(KNavAlong20, 100, 45, 30)), Result::Success);
    ASSERT_EQ(framework->LastNavigationFix(fix, heading), Result::Success);
    EXPECT_EQ(fix.Time, 100);
    EXPECT_EQ(fix.Course, 45);
    double radians = 0;
    framework->Navigator()->LastFix(radians);
    // The navigator gives its heading in radians and the framework in degrees. The factor is 180
    // divided by pi.
    EXPECT_DOUBLE_EQ(heading, radians * 57.29577951308232);
    EXPECT_NE(heading, 0);
}

TEST_F(FrameworkRouteTest, NavigateShowsTheDrivenAndTheRemainingPart) {
    const std::shared_ptr<const Route> route = RouteThrough(3);
    ASSERT_EQ(framework->UseRoute(route), Result::Success);
    // A marker shown before keeps its direction for a fix without a course.
    ASSERT_EQ(framework->SetPositionMarker(Point(1000, 2000), Point(0, 500)), Result::Success);
    ASSERT_EQ(framework->Navigate(NavFixAt(KNavAlong20, 100)), Result::Success);
    const MapObjectPointer vector = Load(framework->RouteObjects().positionVector);
    ASSERT_TRUE(vector);
    const OutlinePoint from = vector->Contour(0).Point(0);
    // The start of the vector has moved to the driven position, while the offset of (0, 500) is
    // still the one from the marker set by hand.
    EXPECT_EQ(vector->Contour(0).Point(1), OutlinePoint(from.x, from.y + 500));

    const CNavigator& navigator = *framework->Navigator();
    // Some of the way has been driven, so the remaining distance differs from the full one. The
    // attributes compared below therefore cannot match by simply repeating the values of the whole
    // route.
    ASSERT_LT(navigator.RemainingDistance(), route->Distance);
    const MapObjectPointer remaining = Load(framework->RouteObjects().remainingLine);
    ASSERT_TRUE(remaining);
    String distance;
    framework->AppendDistance(distance, navigator.RemainingDistance(), Wording::Abbreviated);
    String time;
    framework->AppendTime(time, navigator.RemainingTime());
    EXPECT_EQ(AttributeOf(*remaining, "_route:distance"), distance.ToUtf8());
    EXPECT_EQ(AttributeOf(*remaining, "_route:time"), time.ToUtf8());

    // A little beyond the end, still within reach of the route: all of it is driven.
    const size_t count = route->Path.PointCount();
    const Point last = route->Path.Point(count - 1);
    const Point before = route->Path.Point(count - 2);
    // Goes beyond the end by the length of the last piece once and not three times as with
    // UpdateRouteObject, because Navigate has to match the fix to the route first and a distant
    // one would count as off it.
    const Point beyond(last.x + (last.x - before.x), last.y + (last.y - before.y));
    const Point2<double> degrees =
        framework->ConvertPointNoError({double(beyond.x), double(beyond.y)}, CoordType::MapUnits, CoordType::Degrees);
    const double beyondDegrees[2] = {degrees.x, degrees.y};
    ASSERT_EQ(framework->Navigate(NavFixAt(beyondDegrees, 300)), Result::Success);
    EXPECT_EQ(framework->RouteObjects().remainingLine, 0u);
    const MapObjectPointer whole = Load(framework->RouteObjects().travelledLine);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->Contour(0).PointCount(), count);
}

TEST_F(FrameworkRouteTest, EditsKeepTheNavigator) {
    ASSERT_EQ(framework->UseRoute(RouteThrough(2)), Result::Success);
    // Compared by address later on: an edit of the writable map must leave this very navigator in
    // place, unlike LoadMap, which drops it.
    const CNavigator* navigator = framework->Navigator();
    uint64_t id = 0;
    ASSERT_EQ(framework->InsertPointMapObject(0, String("pins"), 11.97, 57.70, CoordType::Degrees, String(),
                                              FeatureInfo(), id, ExistingObject::Replace),
              Result::Success);
    // Carries the edit through to the tiles, so the check covers the refresh after the insertion
    // too.
    framework->UpdateTiles();
    EXPECT_EQ(framework->Navigator(), navigator);
    EXPECT_NE(framework->GetRoute(), nullptr);
}

TEST_F(FrameworkRouteTest, NearbyObjectsAreShownAsCirclesAndEnvelopes) {
    ASSERT_EQ(framework->UseRoute(RouteThrough(2)), Result::Success);
    uint64_t pointId = 0;
    String named;
    named.SetAttribute(String("name"), String("camera"));
    ASSERT_EQ(framework->InsertPointMapObject(0, String("pins"), 11.975, 57.702, CoordType::Degrees, named,
                                              FeatureInfo(), pointId, ExistingObject::Replace),
              Result::Success);
    MapGeometry line;
    line.contours.push_back({{11.976, 57.703}, {11.977, 57.703}});
    line.coordType = CoordType::Degrees;
    uint64_t lineId = 0;
    ASSERT_EQ(framework->InsertLineOrPolygon(0, String("lines"), line, String(), FeatureInfo(), lineId,
                                             ExistingObject::Replace),
              Result::Success);
    // The flag next to each object marks it as a warning. It comes back as the "_warning"
    // attribute, 1 for the point and 0 for the line, and goes along with the radius: 8 m for the
    // first, 4 m for the second.
    std::vector<TNearbyObject> nearby = {{std::shared_ptr<const MapObject>(Load(pointId)), true},
                                         {std::shared_ptr<const MapObject>(Load(lineId)), false}};
    ASSERT_TRUE(nearby[0].Object && nearby[1].Object);
    // Puts the objects straight into the navigator's list in place of ones found while driving, so
    // the test does not depend on the contents of the map.
    framework->Navigator()->WarningObjects()->SetObjects(nearby);
    // The second round shows the same list again. The count must stay at two, since the polygons
    // of the first round are removed before the new ones are inserted.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(framework->UpdateRouteWarnings(), Result::Success);
        const std::vector<MapObjectPointer> shown = ObjectsIn("nearby");
        ASSERT_EQ(shown.size(), 2u) << "the objects shown before are replaced";
        // The measured reach may lie between 0.999 and 1.151 times these values, which is about
        // 7.99 to 9.21 m for the first and 4.00 to 4.60 m for the second.
        const double radiusMetres[] = {8, 4};
        for (size_t index = 0; index < 2; ++index) {
            SCOPED_TRACE(index);
            const MapObject& object = *shown[index];
            EXPECT_EQ(object.ObjectType(), MapObjectType::Polygon);
            EXPECT_EQ(object.GetFeatureInfo().Level(), 6);
            EXPECT_EQ(AttributeOf(object, "_warning"), index == 0 ? "1" : "0");
            // The envelope reaches the radius beyond the object, measured on
            // the ground from each corner to its foot on the object.
            const ContourView source = nearby[index].Object->Contour(0);
            const OutlinePoint a = source.Point(0);
            // For the point object the first and last point are the same. The length below is then
            // 0, and t is set to 0 to avoid a division by zero.
            const OutlinePoint b = source.Point(source.PointCount() - 1);
            double farthest = 0;
            for (size_t corner = 0; corner < object.Contour(0).PointCount(); ++corner) {
                const OutlinePoint p = object.Contour(0).Point(corner);
                const double dx = double(b.x - a.x), dy = double(b.y - a.y);
                const double length = dx * dx + dy * dy;
                // t is the place of the corner's foot along the line, kept between the two ends.
                // With a at (0, 0), b at (10, 0) and a corner at (13, 4) it would be 130 / 100 =
                // 1.3, clamped to 1, so the distance is measured from b.
                const double t =
                    length > 0 ? std::clamp((double(p.x - a.x) * dx + double(p.y - a.y) * dy) / length, 0.0, 1.0) : 0;
                const Point2<double> foot = framework->ConvertPointNoError({a.x + t * dx, a.y + t * dy},
                                                                           CoordType::MapUnits, CoordType::Degrees);
                const Point2<double> at =
                    framework->ConvertPointNoError({double(p.x), double(p.y)}, CoordType::MapUnits, CoordType::Degrees);
                farthest = std::max(farthest, Wgs84Distance(foot.x, foot.y, at.x, at.y));
            }
            // The radius is converted east to west; the sample map's
            // projection gives other directions up to 15 % more ground here.
            EXPECT_NEAR(farthest, radiusMetres[index] * 1.075, radiusMetres[index] * 0.076);
        }
        // The attributes of the source object are taken over into the circle that stands for it.
        EXPECT_EQ(AttributeOf(*shown[0], "name"), "camera");
    }
}

TEST_F(FrameworkRouteTest, TrackToMapOutlineRoundsConvertsAndCloses) {
    TravelledTrack track;
    track.Type = CoordType::MapUnits;
    // Halves are rounded away from zero: 1.5 becomes 2, -1.5 becomes -2 and 7.5 becomes 8, while
    // 2.4 goes down to 2. Plain truncation would give other values for the first three.
    track.Contours = {{{1.5, -1.5, 0}, {2.4, 7.5, 0}}, {{10, 20, 0}}};
    Outline outline = framework->TrackToMapOutline(track);
    ASSERT_EQ(outline.ContourCount(), 2u);
    EXPECT_EQ(outline.Contour(0).Point(0), OutlinePoint(2, -2));
    EXPECT_EQ(outline.Contour(0).Point(1), OutlinePoint(2, 8));
    EXPECT_FALSE(outline.Contour(0).IsClosed());

    track.Closed = true;
    outline = framework->TrackToMapOutline(track);
    // One flag on the track closes all its contours, even the second with its single point.
    EXPECT_TRUE(outline.Contour(0).IsClosed());
    EXPECT_TRUE(outline.Contour(1).IsClosed());

    // 3,000,000,000 is above 2,147,483,647, the largest value of a 32-bit coordinate. The
    // conversion reports this by throwing a Result, not by cutting the value off or returning a
    // code.
    track.Contours = {{{3e9, 0, 0}}};
    try {
        framework->TrackToMapOutline(track);
        ADD_FAILURE() << "a point beyond 32 bits";
    } catch (const Result& result) {
        EXPECT_EQ(result.Code(), Result::FixedPointOverflow);
    }

    // Display pixels are reversed: y runs down the display.
    track.Type = CoordType::DisplayPixels;
    // The order of the points is turned round along with the direction of y, so the contour keeps
    // its sense of rotation. The last point given, (50, 50), therefore comes out first.
    track.Contours = {{{10, 10, 0}, {50, 10, 0}, {50, 50, 0}}};
    outline = framework->TrackToMapOutline(track);
    const Point2<double> first =
        framework->ConvertPointNoError({50, 50}, CoordType::DisplayPixels, CoordType::MapUnits);
    EXPECT_EQ(outline.Contour(0).Point(0), OutlinePoint(int32_t(std::lround(first.x)), int32_t(std::lround(first.y))));
    EXPECT_EQ(outline.Contour(0).PointCount(), 3u);
}

TEST_F(FrameworkRouteTest, ARecordedTrackIsShownInItsLayer) {
    ASSERT_EQ(framework->UseRoute(RouteThrough(2)), Result::Success);
    // Recording and display are separate switches, and both must be on before the fixes come:
    // recording collects the points, display puts them on the map.
    framework->SetTrackRecording(Framework::TrackRecording::On);
    ASSERT_EQ(framework->SetTrackDisplay(Framework::TrackDisplay::Shown), Result::Success);
    ASSERT_EQ(framework->Navigate(NavFixAt(KNavAlong20, 100)), Result::Success);
    ASSERT_EQ(framework->Navigate(NavFixAt(KNavAlong120, 110)), Result::Success);
    ASSERT_EQ(framework->Track().Contours.front().size(), 2u);
    std::vector<MapObjectPointer> shown = ObjectsIn("track");
    // Two fixes give one line with two points. The second fix extends or replaces the object shown
    // for the first and does not add another beside it.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->GetFeatureInfo().Word(), 2072u);
    EXPECT_EQ(shown[0]->Contour(0).PointCount(), 2u);
    ASSERT_EQ(framework->ClearTrack(), Result::Success);
    EXPECT_TRUE(ObjectsIn("track").empty());
    // Clearing takes the object off the map and the points out of the track, but one empty contour
    // remains, so front() is still valid here.
    EXPECT_TRUE(framework->Track().Contours.front().empty());
}

} // namespace
