/*
 * Checks how the parts of an address found around a place are chosen and put together.
 * SyntheticAddressTown keeps a small map in memory, gathers the parts near a point or an object
 * with GatherAddressParts and hands them to a CAddressBuilder, in point mode or in object mode.
 * Other tests do without a map and drive the builder through SetPart and AddStreet, or call
 * AddressForObject on a single object. Several towns set two places against each other, so their
 * distances and sizes decide the expected result.
 */
#include "mapdata/addresses/AddressBuilder.h"

#include "foundation/core/String.h"
#include "mapdata/addresses/Address.h"
#include "mapdata/addresses/GatherAddressParts.h"
#include "mapdata/objects/FeatureInfo.h"
#include "support/FindDataBaseSupport.h"
#include "support/FoundObjectTestSupport.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;
using namespace std::literals;

namespace {

const uint32_t KVillage = LetterTypeWord("vil");

// Map units of a distance in metres (a map unit is 1/32 m on the meridian projection).
constexpr int32_t Metres(int32_t metres) { return metres * 32; }

// The centre is in map units but the half width in metres: 500 gives h = 16000. The corners run
// anticlockwise.
std::vector<Point> SquareAround(Point centre, int32_t halfWidthMetres) {
    const int32_t h = Metres(halfWidthMetres);
    return {{centre.x - h, centre.y - h},
            {centre.x + h, centre.y - h},
            {centre.x + h, centre.y + h},
            {centre.x - h, centre.y + h}};
}

// A small town of in-memory objects around the origin, and the address of a
// point in it (or of one of its objects) built from what is gathered there.
class SyntheticAddressTown {
public:
    explicit SyntheticAddressTown(std::vector<TObjectSpec> objects)
        : m_dataBases{MakeMemoryMap(objects, MeridianProjection())} {}

    // The complete address of the point, described by a position object there.
    Address AtPoint(Point point) {
        m_nearby = GatherAddressParts(m_dataBases, point);
        // The builder gets pointers to the position object and to the gathered list, so both are
        // kept in members that outlive it.
        m_position = MakeObject({.layer = "_position", .word = KPositionWord, .points = {point}});
        CAddressBuilder builder(&m_nearby, m_position.get(), m_address, nullptr, nullptr);
        builder.Build(AddressBuildMode::Point);
        // The builder ends with this call, so its rank is copied for the test to ask for later.
        m_localityRank = builder.LocalityRank();
        return m_address;
    }

    // The address of the object, gathered around it, in object mode.
    Address OfObject(const TObjectSpec& spec) {
        const auto object = MakeObject(spec);
        const Point2<double> centre = object->Center();
        // The centre is cut to whole map units, because gathering takes an integer point.
        m_nearby = GatherAddressParts(m_dataBases, Point(int32_t(centre.x), int32_t(centre.y)));
        CAddressBuilder builder(&m_nearby, object.get(), m_address, nullptr, nullptr);
        builder.Build(AddressBuildMode::Object);
        return m_address;
    }

    // Set by AtPoint only. It stays 0 if only OfObject was called.
    int32_t LocalityRank() const { return m_localityRank; }

private:
    CMapDataBaseArray m_dataBases;
    MapObjectList m_nearby;
    MapObjectPointer m_position;
    // Handed to the builder as it stands and not cleared between calls, so each test asks a town
    // for one address only.
    Address m_address;
    int32_t m_localityRank = 0;
};

TEST(AddressBuilder, LoneBuildingPointAndItsCompleteness) {
    const auto building = MakeObject(
        {.word = KBuildingWord, .attributes = u"\0addr:housenumber=12\0addr:street=High Street\0addr:city=Oxford"s});
    // Starts as true so that the first check proves the call sets it to false. The later calls
    // reuse the variable, and each expects the opposite of what it held before.
    bool complete = true;
    const Address address = AddressForObject(*building, nullptr, nullptr, complete);
    EXPECT_EQ(address.ToString().ToUtf8(), "building=12, street=High Street, locality=Oxford");
    EXPECT_FALSE(complete) << "no island, area or country";

    const auto withCountry =
        MakeObject({.word = KBuildingWord,
                    .attributes = u"\0addr:housenumber=12\0addr:street=High Street\0addr:city=Oxford\0_c=GB"s});
    const Address known = AddressForObject(*withCountry, nullptr, nullptr, complete);
    // The attribute _c holds a country code, and the address gives the country's name for it.
    EXPECT_EQ(known.country.ToUtf8(), "Great Britain");
    EXPECT_TRUE(complete);

    const auto withoutStreet =
        MakeObject({.word = KBuildingWord, .attributes = u"\0addr:housenumber=12\0addr:city=Oxford\0_c=GB"s});
    // The address itself does not matter here. City and country are known, so only the absent
    // street can make it incomplete.
    AddressForObject(*withoutStreet, nullptr, nullptr, complete);
    EXPECT_FALSE(complete) << "a building needs its street";
}

TEST(AddressBuilder, VillagePolygonAroundThePointBeatsAVillagePointAway) {
    SyntheticAddressTown town({
        {.layer = "place/minor",
         .type = MapObjectType::Polygon,
         .word = KVillage,
         .attributes = u"Inside"s,
         .points = SquareAround({0, 0}, 500)},
        {.layer = "place/minor", .word = KVillage, .attributes = u"Away"s, .points = {{Metres(1200), 0}}},
    });
    // The square reaches 500 m to each side and so contains the point, while the other village
    // lies 1200 m away.
    EXPECT_EQ(town.AtPoint({0, 0}).locality.ToUtf8(), "Inside");
}

TEST(AddressBuilder, VillagePointScoresItsDistanceLessItsRadius) {
    // The point village 200 m away scores 1 and so beats a village area 5 m away.
    SyntheticAddressTown town({
        {.layer = "place/minor",
         .type = MapObjectType::Polygon,
         .word = KVillage,
         .attributes = u"Area"s,
         .points = SquareAround({Metres(-505), 0}, 500)},
        {.layer = "place/minor", .word = KVillage, .attributes = u"Point"s, .points = {{Metres(200), 0}}},
    });
    // The area's edge is at -505 + 500 = -5 m. By plain distance, 5 m against 200 m, the area
    // would win, so the result shows that the radius is taken off for a village given as a point.
    EXPECT_EQ(town.AtPoint({0, 0}).locality.ToUtf8(), "Point");
}

TEST(AddressBuilder, CityAroundThePointBeatsATownPoint) {
    SyntheticAddressTown town({
        {.layer = "place/major",
         .type = MapObjectType::Polygon,
         .word = KCityWord,
         .attributes = u"Big City"s,
         .points = SquareAround({0, 0}, 2000)},
        {.layer = "place/major", .word = KTownWord, .attributes = u"Small Town"s, .points = {{Metres(1000), 0}}},
    });
    // The town's point is 1000 m away and inside the city's square too, but the city contains the
    // position and is kept.
    EXPECT_EQ(town.AtPoint({0, 0}).locality.ToUtf8(), "Big City");
    EXPECT_EQ(town.LocalityRank(), 2);
}

TEST(AddressBuilder, PostcodeAreaAndItsPointGiveCountryPostTownAndArea) {
    SyntheticAddressTown town({
        {.layer = "place/minor",
         .type = MapObjectType::Polygon,
         .word = KVillage,
         .attributes = u"Altstadt"s,
         .points = SquareAround({0, 0}, 800)},
        {.layer = "postcode",
         .type = MapObjectType::Polygon,
         .word = KPostcodeWord,
         .attributes = u"20095\0pco=20095"s,
         .points = SquareAround({0, 0}, 400)},
        {.layer = "postcode",
         .word = KPostcodeWord,
         .attributes = u"\0pco=20095\0_c=DE\0_p=Hamburg\0_a1=Hamburg"s,
         .points = {{Metres(100), Metres(100)}}},
    });
    // The postcode comes from the area around the position. The postcode object 100 m east and
    // north carries the same pco value and adds what the area lacks: country, post town and
    // administrative area.
    const Address address = town.AtPoint({0, 0});
    EXPECT_EQ(address.postCode.ToUtf8(), "20095");
    EXPECT_EQ(address.country.ToUtf8(), "Germany");
    // The post town takes the place of the village, which moves down to become the sublocality
    // instead of being lost.
    EXPECT_EQ(address.locality.ToUtf8(), "Hamburg");
    EXPECT_EQ(address.subLocality.ToUtf8(), "Altstadt");
    EXPECT_EQ(address.adminArea.ToUtf8(), "Hamburg");
}

TEST(AddressBuilder, PostTownDoesNotReplaceACity) {
    SyntheticAddressTown town({
        {.layer = "place/major",
         .type = MapObjectType::Polygon,
         .word = KCityWord,
         .attributes = u"Altona"s,
         .points = SquareAround({0, 0}, 2000)},
        {.layer = "postcode",
         .word = KPostcodeWord,
         .attributes = u"\0pco=22765\0_c=DE\0_p=Hamburg"s,
         .points = {{Metres(30), 0}}},
    });
    const Address address = town.AtPoint({0, 0});
    // Unlike the village in the test before, a city keeps its place. The post town is not put into
    // the sublocality either, yet the country is still taken from the same postcode object.
    EXPECT_EQ(address.locality.ToUtf8(), "Altona");
    EXPECT_EQ(address.subLocality.ToUtf8(), "");
    EXPECT_EQ(address.country.ToUtf8(), "Germany");
}

TEST(AddressBuilder, BritishPostcodePointKeepsItsPostTownOutAndCutsCounty) {
    SyntheticAddressTown town({
        {.layer = "place/minor",
         .type = MapObjectType::Polygon,
         .word = KVillage,
         .attributes = u"Wye"s,
         .points = SquareAround({0, 0}, 800)},
        {.layer = "postcode",
         .word = KPostcodeWord,
         .attributes = u"\0pco=TN25 5AH\0_c=GB\0_p=Ashford\0_a2=Kent County"s,
         .points = {{Metres(30), 0}}},
    });
    const Address address = town.AtPoint({0, 0});
    EXPECT_EQ(address.postCode.ToUtf8(), "TN25 5AH");
    EXPECT_EQ(address.country.ToUtf8(), "Great Britain");
    // The same kind of postcode object made its post town the locality in the German case. With
    // the country GB the village stays and Ashford is not used for it.
    EXPECT_EQ(address.locality.ToUtf8(), "Wye");
    // The value of _a2 goes to the lower administrative level, and the word County is cut from its
    // end.
    EXPECT_EQ(address.subAdminArea.ToUtf8(), "Kent");
}

TEST(AddressBuilder, PostcodesHoldingSeparatorsAreNeverTaken) {
    const char16_t* const lists[] = {u"OX1 4AA, OX1 4AB", u"OX1 4AA;OX1 4AB"};
    for (const char16_t* list : lists) {
        SCOPED_TRACE(String(list).ToUtf8());
        Address address;
        // No gathered list and no object are given, because SetPart works on the address alone.
        CAddressBuilder builder(nullptr, nullptr, address, nullptr, nullptr);
        builder.SetPart(TAddressPart{25, String(list), String(list)}, 0, MarkMember::No);
        EXPECT_EQ(address.postCode.ToUtf8(), "");
        // The same builder goes on after refusing the list, so a refusal must not block a later
        // postcode. The space within a single postcode does not count as a separator.
        builder.SetPart(TAddressPart{25, String(u"OX1 4AA"), String(u"OX1 4AA")}, 0, MarkMember::No);
        EXPECT_EQ(address.postCode.ToUtf8(), "OX1 4AA");
    }
}

struct TStreetCase {
    const char* name;
    // Whether the named road is passed to AddStreet as the second road. Otherwise that argument is
    // null.
    bool namedRoadGiven;
    // Whether the first road passed is the named one or the service road without a name.
    bool roadIsNamed;
    const char* street;
};

TEST(AddressBuilder, AddStreetNamesAnUnnamedRoadByItsKindAndTheNamedRoadNear) {
    const auto unnamed = MakeObject({.type = MapObjectType::Line, .word = KServiceWord, .points = {{0, 0}, {100, 0}}});
    const auto named = MakeObject({.type = MapObjectType::Line,
                                   .word = KResidentialWord,
                                   .attributes = u"High Street"s,
                                   .points = {{0, 9}, {100, 9}}});
    const auto position = MakeObject({.layer = "_position", .word = KPositionWord, .points = {{0, 0}}});
    // In the last row both arguments are the same object, and the street must not be described as
    // being near itself.
    const TStreetCase cases[] = {
        {"unnamed road near a named one", true, false, "[unnamed service road] near High Street"},
        {"unnamed road alone", false, false, "[unnamed service road]"},
        {"the named road itself", true, true, "High Street"},
    };
    for (const TStreetCase& row : cases) {
        SCOPED_TRACE(row.name);
        Address address;
        CAddressBuilder builder(nullptr, position.get(), address, nullptr, nullptr);
        builder.AddStreet(row.roadIsNamed ? named.get() : unnamed.get(), row.namedRoadGiven ? named.get() : nullptr, 3);
        EXPECT_EQ(address.street.ToUtf8(), row.street);
    }
    // The one combination left out of the table: a named road is used by its own name even when no
    // second road is given.
    Address address;
    CAddressBuilder builder(nullptr, position.get(), address, nullptr, nullptr);
    builder.AddStreet(named.get(), nullptr, 3);
    EXPECT_EQ(address.street.ToUtf8(), "High Street") << "a named road without a named road given";
}

struct TNamedFlagCase {
    const char* name;
    // The distance of the named road from the building, in map units and not in metres, so 40 is
    // 1.25 m.
    int32_t namedRoadOffset;
};

TEST(AddressBuilder, ObjectStreetSearchWalksOnlyNamedObjects) {
    // The unnamed road lies nearer than the named one in both rows; without
    // the named flag it would be the road chosen beyond 50 map units.
    const TNamedFlagCase cases[] = {
        {"named road within 50 map units", 40},
        {"named road beyond 50 map units", 80},
    };
    // The unnamed road lies at 20 map units, and the named one at 40 or 80, on either side of the
    // 50 mentioned above. Both rows must give the same street.
    for (const TNamedFlagCase& row : cases) {
        SCOPED_TRACE(row.name);
        SyntheticAddressTown town({
            {.layer = "road",
             .type = MapObjectType::Line,
             .word = KServiceWord,
             .points = {{-Metres(50), 20}, {Metres(50), 20}}},
            {.layer = "road",
             .type = MapObjectType::Line,
             .word = KResidentialWord,
             .attributes = u"High Street"s,
             .points = {{-Metres(50), row.namedRoadOffset}, {Metres(50), row.namedRoadOffset}}},
        });
        // The building has a number but no street of its own, so the street can only come from the
        // search around it.
        const Address address =
            town.OfObject({.word = KBuildingWord, .attributes = u"\0addr:housenumber=3"s, .points = {{0, 0}}});
        // Had the unnamed road been chosen, the street would start with its description in
        // brackets.
        EXPECT_EQ(address.street.ToUtf8(), "High Street");
        EXPECT_EQ(address.building.ToUtf8(), "3");
    }
}

} // namespace
