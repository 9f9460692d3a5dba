/*
 * Checks the number that AddressLevel gives an object, row by row. The feature type decides first,
 * a boundary then depends on its shape and admin level, and the layer name counts only for types
 * that have no level of their own.
 */
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/objects/MapObject.h"
#include "support/FoundObjectTestSupport.h"

#include <cstdint>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

// One row: the object to build and the level expected of it, where 0 stands for no address level.
struct TLevelCase {
    const char* name;
    TObjectSpec spec;
    int32_t level;
};

TEST(MapObjectAddressLevel, ByFeatureTypeBoundaryAndLayer) {
    // Designated initializers have to follow the member order of TObjectSpec: layer, type, word.
    // For boundaries the second argument of NonRouteWord is the admin level; 8 gives 28 and 10
    // gives 26, but 1 gives 44, so the levels are not one simple subtraction. Layer names are
    // compared exactly, in case and in length.
    const TLevelCase cases[] = {
        {"a residential road", {.type = MapObjectType::Line, .word = RouteWord(FeatureType::ResidentialRoad)}, 14},
        {"a motorway", {.type = MapObjectType::Line, .word = RouteWord(FeatureType::Motorway)}, 20},
        {"a footway", {.type = MapObjectType::Line, .word = RouteWord(FeatureType::Footway)}, 5},
        {"a city", {.word = NonRouteWord("cit")}, 37},
        {"a town", {.word = NonRouteWord("tow")}, 36},
        {"a building", {.type = MapObjectType::Polygon, .word = NonRouteWord("bui")}, 3},
        {"a municipality", {.word = NonRouteWord("mun")}, 28},
        {"a boundary polygon of admin level 8, as a municipality",
         {.type = MapObjectType::Polygon, .word = NonRouteWord("bou", 8)},
         28},
        {"a boundary polygon of admin level 1", {.type = MapObjectType::Polygon, .word = NonRouteWord("bou", 1)}, 44},
        {"a boundary polygon of admin level 10", {.type = MapObjectType::Polygon, .word = NonRouteWord("bou", 10)}, 26},
        {"a boundary polygon of admin level 11", {.type = MapObjectType::Polygon, .word = NonRouteWord("bou", 11)}, 0},
        {"a boundary line", {.type = MapObjectType::Line, .word = NonRouteWord("bou", 8)}, 0},
        {"a boundary in the postcode layer is still a boundary",
         {.layer = "postcode", .type = MapObjectType::Line, .word = NonRouteWord("bou", 8)},
         0},
        {"an unlisted type in the postcode layer", {.layer = "postcode"}, 25},
        {"an unlisted type in the address layer", {.layer = "address"}, 2},
        {"a position point", {.layer = "_position"}, 1},
        {"a layer name differing in case", {.layer = "Postcode"}, 0},
        {"a layer below postcode", {.layer = "postcode/minor"}, 0},
        {"an unlisted type elsewhere", {}, 0},
        {"a listed type wins over the layer", {.layer = "address", .word = NonRouteWord("cit")}, 37},
    };
    for (const TLevelCase& row : cases) {
        SCOPED_TRACE(row.name);
        // MakeObject is called anew for each row, so no state passes from one row to the next.
        EXPECT_EQ(MakeObject(row.spec)->AddressLevel(), row.level);
    }
}

} // namespace
