/*
 * Checks the path from map objects around a point to the parts of an address. AddressPartRequests
 * lists the layers to search, each with its own square and scale, and GatherAddressParts runs over
 * in-memory maps and returns the objects worth keeping, each with a key that TNearbyKey::Of
 * unpacks into distance, level and named flag. The per-object steps are tested separately:
 * AddressLevel ranks an object, AddressPart extracts its display name and postcode, and
 * AddressAttributes merges tagged texts from several objects.
 */
#include "mapdata/addresses/GatherAddressParts.h"

#include "foundation/core/String.h"
#include "geometry/ops/ClipRegion.h"
#include "mapdata/objects/FeatureInfo.h"
#include "support/FindDataBaseSupport.h"
#include "support/FoundObjectTestSupport.h"

#include <limits>
#include <string>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;
using namespace std::literals;

namespace {

const uint32_t KPrimary = RouteTypeWord(FeatureType::PrimaryRoad);

// A 20 x 20 m square (map units are 1/32 m) with its corner at the origin.
const std::vector<Point> KBlock{{0, 0}, {640, 0}, {640, 640}, {0, 640}};

struct TGatherLevelCase {
    const char* name;
    TObjectSpec spec;
    int32_t level;
};

// The level depends on layer, geometry and type word together. The same boundary word gives 28 for
// a polygon but 0 for a line, since a line encloses nothing. Layer names are compared with case,
// so "Postcode" gets 0 where "postcode" gets 25.
TEST(AddressLevel, LayersAndBoundaries) {
    const TGatherLevelCase cases[] = {
        {"position layer, type without level", {.layer = "_position", .points = {{0, 0}}}, 1},
        {"boundary polygon of sub-type 8",
         {.type = MapObjectType::Polygon, .word = LetterTypeWord("bou", 8), .points = KBlock},
         28},
        {"municipality", {.type = MapObjectType::Polygon, .word = LetterTypeWord("mun"), .points = KBlock}, 28},
        {"boundary line of sub-type 8",
         {.type = MapObjectType::Line, .word = LetterTypeWord("bou", 8), .points = {{0, 0}, {640, 0}}},
         0},
        {"postcode layer", {.layer = "postcode", .points = {{0, 0}}}, 25},
        {"Postcode layer, other case", {.layer = "Postcode", .points = {{0, 0}}}, 0},
    };
    for (const TGatherLevelCase& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(MakeObject(row.spec)->AddressLevel(), row.level);
    }
}

struct TPartCase {
    const char* name;
    TObjectSpec spec;
    const char* language;
    const char* partName;
    const char* postcode;
};

// A ref joins a road's name in brackets or stands in for a missing name, but not on a service
// road. For buildings the name, house name and number are joined in that fixed order. The postcode
// comes from pco even when addr:postcode stands earlier in the text, and a language such as de-CH
// finds name:de.
TEST(AddressPart, NamesAndPostcodes) {
    const TPartCase cases[] = {
        {"named road with a ref",
         {.word = KPrimary, .attributes = u"High Street\0ref=A40"s},
         "",
         "High Street (A40)",
         ""},
        {"unnamed road with a ref", {.word = KPrimary, .attributes = u"\0ref=A40"s}, "", "A40", ""},
        {"ref of a service road is no name", {.word = KServiceWord, .attributes = u"\0ref=X1"s}, "", "", ""},
        {"building with house name and number",
         {.word = KBuildingWord, .attributes = u"Town Hall\0addr:housename=Old Hall\0addr:housenumber=5"s},
         "",
         "Town Hall, Old Hall, 5",
         ""},
        {"building with a number alone", {.word = KBuildingWord, .attributes = u"\0addr:housenumber=5"s}, "", "5", ""},
        {"postcode named by itself",
         {.layer = "postcode", .word = KPostcodeWord, .attributes = u"OX1 4AA"s},
         "",
         "OX1 4AA",
         "OX1 4AA"},
        {"pco before addr:postcode", {.word = KBuildingWord, .attributes = u"\0addr:postcode=B\0pco=A"s}, "", "", "A"},
        {"name in the language", {.word = KParkWord, .attributes = u"Park\0name:de=Garten"s}, "de-CH", "Garten", ""},
    };
    for (const TPartCase& row : cases) {
        SCOPED_TRACE(row.name);
        const TAddressPart part = MakeObject(row.spec)->AddressPart(row.language);
        EXPECT_EQ(part.name.ToUtf8(), row.partName);
        EXPECT_EQ(part.postcode.ToUtf8(), row.postcode);
    }
}

// Replace overwrites a text only when the object has that attribute, and FillEmpty writes only
// where nothing was read before. Several keys can feed one text, as is_in:street does for the
// street.
TEST(AddressAttributes, OverwriteOrFillOnlyEmptyTexts) {
    const auto point = MakeObject(
        {.attributes =
             u"\0addr:housenumber=12\0is_in:street=High Street\0addr:city=Oxford\0pco=X\0addr:postcode=OX1"s});
    const auto other = MakeObject({.attributes = u"Hall\0addr:housenumber=14\0addr:street=Broad Street"s});
    TAddressAttributes read;
    point->AddressAttributes(read, nullptr, AddressOverwrite::Replace);
    // Only the name was still empty, so "Hall" is taken while number 14 and Broad Street are
    // ignored.
    other->AddressAttributes(read, nullptr, AddressOverwrite::FillEmpty);
    EXPECT_EQ(String(read.name).ToUtf8(), "Hall");
    EXPECT_EQ(String(read.houseNumber).ToUtf8(), "12");
    EXPECT_EQ(String(read.street).ToUtf8(), "High Street");
    EXPECT_EQ(String(read.city).ToUtf8(), "Oxford");
    // Here addr:postcode wins over pco, the reverse of what AddressPart does for its name and
    // postcode.
    EXPECT_EQ(String(read.postcode).ToUtf8(), "OX1");
    other->AddressAttributes(read, nullptr, AddressOverwrite::Replace);
    EXPECT_EQ(String(read.houseNumber).ToUtf8(), "14");
    EXPECT_EQ(String(read.street).ToUtf8(), "Broad Street");
    // The second object has no city, so even Replace leaves Oxford in place.
    EXPECT_EQ(String(read.city).ToUtf8(), "Oxford");
}

struct TGatherCase {
    const char* name;
    TObjectSpec spec;
    bool gathered;
};

// Unnamed roads and buildings are kept, while unnamed paths and parks are dropped. A name in any
// single language is enough to count as named. Position objects, with level 1, are dropped even
// when named.
TEST(GatherAddressParts, WhichObjectsAreKept) {
    const TGatherCase cases[] = {
        {"position type is level 1",
         {.layer = "building", .word = KPositionWord, .attributes = u"Here"s, .points = {{100, 100}}},
         false},
        {"unnamed road",
         {.layer = "road", .type = MapObjectType::Line, .word = KServiceWord, .points = {{0, 700}, {640, 700}}},
         true},
        {"unnamed path",
         {.layer = "path", .type = MapObjectType::Line, .word = KPathWord, .points = {{0, 800}, {640, 800}}},
         false},
        {"named path",
         {.layer = "path",
          .type = MapObjectType::Line,
          .word = KPathWord,
          .attributes = u"Long Walk"s,
          .points = {{0, 900}, {640, 900}}},
         true},
        {"unnamed park", {.layer = "land", .type = MapObjectType::Polygon, .word = KParkWord, .points = KBlock}, false},
        {"park named in a language",
         {.layer = "land",
          .type = MapObjectType::Polygon,
          .word = KParkWord,
          .attributes = u"\0name:en=Parks"s,
          .points = KBlock},
         true},
        {"unnamed building",
         {.layer = "building", .type = MapObjectType::Polygon, .word = KBuildingWord, .points = KBlock},
         true},
        {"outside its square",
         {.layer = "building",
          .type = MapObjectType::Polygon,
          .word = KBuildingWord,
          .points = {{9000, 9000}, {9640, 9000}, {9640, 9640}}},
         false},
        {"layer not asked for",
         {.layer = "other", .word = KBuildingWord, .attributes = u"Hut"s, .points = {{100, 100}}},
         false},
    };
    for (const TGatherCase& row : cases) {
        SCOPED_TRACE(row.name);
        // Each row gets a map holding just its own object, so the size of the result tells whether
        // that object was kept.
        const CMapDataBaseArray dataBases{MakeMemoryMap({row.spec})};
        // The point is the centre of KBlock. The building square reaches 3200 units from it, to
        // 3520 on each axis, so the polygon starting at 9000 falls outside.
        const MapObjectList gathered = GatherAddressParts(dataBases, Point(320, 320));
        EXPECT_EQ(gathered.size(), row.gathered ? 1u : 0u);
    }
}

// The key holds the distance in whole metres: the road at y 1600 is 1280 units from the point at y
// 320, and 1280 / 32 = 40. A point inside a polygon has distance 0, whatever the distance to its
// edges.
TEST(GatherAddressParts, KeysCarryDistanceLevelAndNamedFlag) {
    const CMapDataBaseArray dataBases{MakeMemoryMap({
        {.layer = "building",
         .type = MapObjectType::Polygon,
         .word = KBuildingWord,
         .attributes = u"\0addr:housenumber=5"s,
         .points = KBlock},
        {.layer = "road", .type = MapObjectType::Line, .word = KServiceWord, .points = {{0, 1600}, {640, 1600}}},
    })};
    const MapObjectList gathered = GatherAddressParts(dataBases, Point(320, 320));
    ASSERT_EQ(gathered.size(), 2u);
    const TNearbyKey building = TNearbyKey::Of(*gathered[0]);
    EXPECT_EQ(building.distance, 0) << "inside the building";
    EXPECT_EQ(building.level, 3);
    // A house number alone counts as a name for this flag.
    EXPECT_TRUE(building.named);
    const TNearbyKey road = TNearbyKey::Of(*gathered[1]);
    EXPECT_EQ(road.distance, 40) << "1280 map units";
    EXPECT_EQ(road.level, 13);
    EXPECT_FALSE(road.named);
}

// One expected request. The half width is in map units, so 3200 is 100 m and 480000 is 15 km; the
// wider the square, the coarser the scale or the same.
struct TSquare {
    const char* pattern;
    int32_t halfWidth;
    int32_t scaleDenominator;
};

// Rows are compared by index, so the order of the requests is checked along with their contents. A
// new layer needs a row at the matching position.
TEST(GatherAddressParts, RequestSquaresAndScales) {
    const TSquare squares[] = {
        {"address/", 3200, 2500},        {"building/", 3200, 2500},    {"amenity/", 8000, 2500},
        {"tourism/", 8000, 2500},        {"road/", 8000, 2500},        {"railway/", 8000, 2500},
        {"path/", 8000, 2500},           {"land/", 32000, 25000},      {"waterway/", 32000, 25000},
        {"place/minor", 96000, 25000},   {"outline/", 480000, 250000}, {"boundary/", 480000, 250000},
        {"place/major", 480000, 250000}, {"postcode", 480000, 250000},
    };
    // Different values and signs for x and y reveal a square built with the axes swapped or around
    // the origin.
    const Point centre(1000, -2000);
    const std::vector<TLayerRequest> requests = AddressPartRequests(centre);
    // Stops the test here on a mismatch, because the loop below indexes squares by the number of
    // requests.
    ASSERT_EQ(requests.size(), std::size(squares));
    for (size_t i = 0; i < requests.size(); ++i) {
        const TSquare& square = squares[i];
        SCOPED_TRACE(square.pattern);
        EXPECT_EQ(requests[i].layerName.ToUtf8(), square.pattern);
        EXPECT_EQ(requests[i].scaleDenominator, square.scaleDenominator);
        EXPECT_EQ(requests[i].clipMode, ClipMode::Clip);
        EXPECT_EQ(requests[i].region.Bounds(), Rect(centre.x - square.halfWidth, centre.y - square.halfWidth,
                                                    centre.x + square.halfWidth, centre.y + square.halfWidth));
    }
}

// An edge that would pass the 32-bit range stops at its limit instead of wrapping to the far side
// of the map. The opposite edge keeps its place, so the square shrinks: around KHighest - 10 it is
// 480010 units wide instead of 960000.
TEST(GatherAddressParts, SquaresNearTheEdgeOfTheRangeSaturate) {
    constexpr int32_t KHighest = std::numeric_limits<int32_t>::max();
    constexpr int32_t KLowest = std::numeric_limits<int32_t>::min();
    const std::vector<TLayerRequest> high = AddressPartRequests(Point(KHighest - 10, KHighest));
    EXPECT_EQ(high.back().region.Bounds(), Rect(KHighest - 10 - 480000, KHighest - 480000, KHighest, KHighest));
    // The first request has the smallest half width, 3200. Both lower edges clamp to KLowest,
    // while the upper ones are still computed from the true centre.
    const std::vector<TLayerRequest> low = AddressPartRequests(Point(KLowest, KLowest + 5));
    EXPECT_EQ(low.front().region.Bounds(), Rect(KLowest, KLowest, KLowest + 3200, KLowest + 5 + 3200));
}

} // namespace
