#include "routing/instructions/WaypointName.h"

#include "foundation/core/String.h"
#include "geometry/shapes/Contour.h"
#include "mapdata/db/MemoryMapDataBase.h"
#include "mapdata/objects/FeatureInfo.h"
#include "support/MapViewTestSupport.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

// Map units are 1/32 metre on this projection near the origin.
constexpr int32_t KMetre = 32;

struct TPin {
    const char* layer;
    const char16_t* label;
    Point at;
};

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
    auto east = [&](int32_t metres) { return Point(here.x + metres * KMetre, here.y); };
    struct TCase {
        const char* name;
        std::vector<TPin> pins;
        std::string expected;
    };
    const TCase cases[] = {
        {"a labelled pushpin 20 m away names the point", {{"pushpin", u"Home", east(20)}}, "Home"},
        // Beyond 800 map units; the name would be the address, which is not built yet.
        {"one 30 m away does not", {{"pushpin", u"Home", east(30)}}, ""},
        {"a waypoint names it too", {{"waypoint", u"Camp", east(10)}}, "Camp"},
        {"the nearest of two", {{"pushpin", u"Far", east(20)}, {"pushpin", u"Near", east(-5)}}, "Near"},
        {"an unlabelled pushpin is passed over", {{"pushpin", u"", east(1)}, {"pushpin", u"Home", east(15)}}, "Home"},
        {"objects of other layers do not name it", {{"land", u"Park", east(1)}}, ""},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        auto map = MapWithPins(row.pins);
        EXPECT_EQ(WaypointName(*map, String(u"en"), here).ToUtf8(), row.expected);
    }
}

} // namespace
} // namespace ZandrivelCore
