/*
 * Checks how a point on the map gets its name: from a labelled pushpin or waypoint close by, or
 * else from the address around it. Each test fills the in-memory main database of a test map with
 * objects placed in metres around one fixed point, then compares the name with the expected text.
 */
#include "routing/instructions/WaypointName.h"

#include "foundation/core/String.h"
#include "geometry/shapes/Contour.h"
#include "mapdata/db/MemoryMapDataBase.h"
#include "mapdata/objects/FeatureInfo.h"
#include "support/MapUnitTestSupport.h"
#include "support/MapViewTestSupport.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

using Testing::KMetre;

// The position is in map units, and the layer decides whether the object can name a point at all.
struct TPin {
    const char* layer;
    const char16_t* label;
    Point at;
};

// The objects go straight into the map's main database. The cast to a reference throws
// std::bad_cast if that database is not the in-memory kind, so a changed test map fails here at
// once.
std::unique_ptr<CMap> MapWithPins(const std::vector<TPin>& pins) {
    auto map = Testing::MakeTestMap(Testing::UnitScaleProjection(), 100000 * KMetre, 640, 480);
    auto& main = dynamic_cast<CMemoryMapDataBase&>(*map->MainDataBase());
    for (const TPin& pin : pins) {
        Contour point;
        point.Points().push_back(OutlinePoint(pin.at));
        main.AddObject(MapObjectType::Point, String(pin.layer), point, String(pin.label), FeatureInfo());
    }
    return map;
}

TEST(WaypointName, NearestLabelledPushpinWithin25Metres) {
    const Point here(1000 * KMetre, 2000 * KMetre);
    // A negative distance lies to the west, so east(-5) is 5 m away and nearer than east(20).
    auto east = [&](int32_t metres) { return Point(here.x + metres * KMetre, here.y); };
    struct TCase {
        const char* name;
        std::vector<TPin> pins;
        std::string expected;
    };
    const TCase cases[] = {
        {"a labelled pushpin 20 m away names the point", {{"pushpin", u"Home", east(20)}}, "Home"},
        // Beyond 800 map units; with nothing else near, the address is empty too.
        {"one 30 m away does not", {{"pushpin", u"Home", east(30)}}, ""},
        {"a waypoint names it too", {{"waypoint", u"Camp", east(10)}}, "Camp"},
        {"the nearest of two", {{"pushpin", u"Far", east(20)}, {"pushpin", u"Near", east(-5)}}, "Near"},
        {"an unlabelled pushpin is passed over", {{"pushpin", u"", east(1)}, {"pushpin", u"Home", east(15)}}, "Home"},
        {"objects of other layers do not name it", {{"land", u"Park", east(1)}}, ""},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        // Every case gets a map of its own, so pins of an earlier row cannot name the point in a
        // later one.
        auto map = MapWithPins(row.pins);
        EXPECT_EQ(WaypointName(*map, String(u"en"), here).ToUtf8(), row.expected);
    }
}

// Without a pushpin near it the point is named by its building and street.
TEST(WaypointName, AddressNamesThePointWithoutAPushpin) {
    const Point here(1000 * KMetre, 2000 * KMetre);
    // This pin is labelled but 30 m away, past the 25 m limit, so the address has to be used
    // although a pushpin exists.
    auto map = MapWithPins({{"pushpin", u"Home", Point(here.x + 30 * KMetre, here.y)}});
    auto& main = dynamic_cast<CMemoryMapDataBase&>(*map->MainDataBase());
    const auto at = [&](int32_t east, int32_t north) {
        return OutlinePoint(here.x + east * KMetre, here.y + north * KMetre);
    };
    Contour building;
    building.Points() = {at(-10, -10), at(10, -10), at(10, 10), at(-10, 10)};
    building.SetClosed(true);
    // The label starts with a null character, so its length must be given: 20 characters for the
    // house number part and 25 for the street part, each with its leading null, make 45. Read as
    // an ordinary terminated string it would be empty. Change the count together with the text.
    main.AddObject(MapObjectType::Polygon, String(u"building"), building,
                   String(u"\0addr:housenumber=12\0addr:street=Harbour Road", 45),
                   FeatureInfo(FeatureType::FromLetters("bui")));
    Contour road;
    // The road runs 20 m south of the point, outside the building, and bears the same name as the
    // building's street.
    road.Points() = {at(-100, -20), at(100, -20)};
    main.AddObject(MapObjectType::Line, String(u"road"), road, String(u"Harbour Road"),
                   FeatureInfo(FeatureType::ResidentialRoad));
    Contour town;
    town.Points() = {at(-2000, -2000), at(2000, -2000), at(2000, 2000), at(-2000, 2000)};
    town.SetClosed(true);
    main.AddObject(MapObjectType::Polygon, String(u"place/major"), town, String(u"Newtown"),
                   FeatureInfo(FeatureType::FromLetters("tow")));
    // The town is left out: a waypoint is named by its building and street only.
    EXPECT_EQ(WaypointName(*map, String(u"en"), here).ToUtf8(), "12, Harbour Road");
}

} // namespace
} // namespace ZandrivelCore
