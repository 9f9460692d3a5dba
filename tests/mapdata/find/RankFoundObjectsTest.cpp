/*
 * Tests the scoring, ordering and double removal of found map objects. Each case builds a list
 * with MakeFound, runs one ranking function on it in place, and reads the result back through Keys
 * or Labels. The key in an object's Indices() is the shared state: callers may preset it, the two
 * ranking functions replace it with a score, and sorting goes by it. A smaller key is a better hit
 * and comes first, so each score formula subtracts its merits from 1.
 */
#include "mapdata/find/RankFoundObjects.h"

#include "foundation/core/String.h"
#include "geometry/projection/Projection.h"
#include "geometry/shapes/Contour.h"
#include "mapdata/addresses/AddressMatch.h"
#include "mapdata/db/MemoryMapDataBase.h"
#include "mapdata/objects/FeatureInfo.h"
#include "support/FoundObjectTestSupport.h"
#include "support/MapUnitTestSupport.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;
using namespace std::literals;

namespace {

// Transverse Mercator on the prime meridian with scale 1 there: map units
// near the origin are 1/32 m on the ground, and map x 0 is longitude 0, map y
// 0 latitude 0.
std::shared_ptr<const Projection> MeridianProjection() {
    // Built on the first call and then shared, so objects given this projection in different tests
    // hold the same instance.
    static const std::shared_ptr<const Projection> projection =
        MakeProjection(String("+proj=tmerc +lat_0=0 +lon_0=0 +k=1 +x_0=0 +y_0=0 +ellps=WGS84 +units=m +no_defs"));
    return projection;
}

// Data bases are only told apart by address here.
const CMapDataBase* const KFirstBase = reinterpret_cast<const CMapDataBase*>(0x1000);
// No object exists at either address, so these pointers may be compared but nothing may be read
// through them.
const CMapDataBase* const KSecondBase = reinterpret_cast<const CMapDataBase*>(0x2000);

// One row of a test list: what to build and which data base it is said to come from. Rows that
// name no data base share KFirstBase, so their equal identifiers mean the same object.
struct TFound {
    TObjectSpec spec;
    const CMapDataBase* dataBase = KFirstBase;
};

// Makes new objects on each call. The ranking functions overwrite keys inside the objects, so a
// table row can only be used safely by building its list afresh.
FoundObjectList MakeFound(const std::vector<TFound>& objects) {
    FoundObjectList found;
    for (const TFound& entry : objects)
        found.push_back(TFoundObject{MakeObject(entry.spec), entry.dataBase});
    return found;
}

// Reads the labels in list order, which shows both what was kept and how it was sorted. The label
// ends at the first NUL of the attributes, so "12\0addr:street=Storgatan" reads as "12".
std::vector<std::string> Labels(const FoundObjectList& found) {
    std::vector<std::string> labels;
    for (const TFoundObject& entry : found)
        labels.push_back(entry.object->Label().ToUtf8());
    return labels;
}

// Reads the keys in list order: the preset .key where ranking left the object alone, the score
// where it did not.
std::vector<int64_t> Keys(const FoundObjectList& found) {
    std::vector<int64_t> keys;
    for (const TFoundObject& entry : found)
        keys.push_back(entry.object->Indices());
    return keys;
}

// A contour through the points (map units).
Contour PointsContour(const std::vector<Point>& points) {
    Contour contour;
    for (const Point& point : points)
        contour.Points().push_back(OutlinePoint(point));
    return contour;
}

const uint32_t KCountry = LetterTypeWord("cry");

// The third argument is the index ranking starts from, so the second list, with two objects and
// start 1, has just one to rank. Its objects also share identifier 1 within one data base, so the
// unchanged keys 5 and 6 show that neither scoring nor double removal ran.
TEST(RankFoundObjects, FewerThanTwoObjectsAreLeftAlone) {
    FoundObjectList found = MakeFound({{{.attributes = u"A", .identifier = 1, .key = 77}}});
    RankFoundObjects(found, String(u"A"), 0, nullptr, nullptr);
    EXPECT_EQ(Keys(found), std::vector<int64_t>{77});
    found = MakeFound(
        {{{.attributes = u"A", .identifier = 1, .key = 5}}, {{.attributes = u"B", .identifier = 1, .key = 6}}});
    RankFoundObjects(found, String(u"A"), 1, nullptr, nullptr);
    EXPECT_EQ(Keys(found), (std::vector<int64_t>{5, 6}));
}

TEST(RankFoundObjects, ScoresByGradeLevelAndNoLocation) {
    // score = (1 - (0.2 / (D + 1) + 0.3 w + 0.5 s)) x 10000, with D 0 without a location.
    struct TCase {
        const char* name;
        TObjectSpec spec;
        const char16_t* text;
        int64_t score;
    };
    // The terms can be read off the rows: a whole match takes 0.3 from 0.8 and leaves 5000, and a
    // full level term takes 0.5 and leaves 3000.
    const TCase cases[] = {
        {"an empty text and level 0: only the distance term", {.attributes = u"Storgatan"}, u"", 8000},
        {"a whole match at level 0", {.attributes = u"Storgatan"}, u"Storgatan", 5000},
        {"a city gets the full level term", {.word = KCityWord, .attributes = u"Borås"}, u"", 3000},
        {"a country gets no more than a city", {.word = KCountry, .attributes = u"Sverige"}, u"", 3000},
        // 1 - 0.2 - 0.5 x 14 / 37 = 0.61081...
        {"a residential road at level 14", {.word = KResidentialWord, .attributes = u"Storgatan"}, u"", 6108},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        // The second object is there because a list of one is not scored at all. Identifier 99
        // keeps it from being taken for a double of the first.
        FoundObjectList found = MakeFound({{row.spec}, {{.attributes = u"other", .identifier = 99}}});
        // The rows give no identifier, so one is set before ranking to find the object again
        // afterwards.
        found[0].object->SetIdentifier(1);
        RankFoundObjects(found, String(row.text), 0, nullptr, nullptr);
        // Stops the case if an object was dropped, since the next line may read found[1].
        ASSERT_EQ(found.size(), 2u);
        // Ranking may have moved the object, so it is looked up by identifier and not by position.
        const TFoundObject& ranked = found[0].object->Identifier() == 1 ? found[0] : found[1];
        EXPECT_EQ(ranked.object->Indices(), row.score);
    }
}

// By the formula the city scores 3000, the road 6108 and the plain object 8000. The input is in a
// different order, so the expected one can only come from sorting.
TEST(RankFoundObjects, EmptyTextOrdersByLevelAlone) {
    FoundObjectList found = MakeFound({{{.word = KResidentialWord, .attributes = u"road", .identifier = 1}},
                                       {{.attributes = u"plain", .identifier = 2}},
                                       {{.word = KCityWord, .attributes = u"city", .identifier = 3}}});
    RankFoundObjects(found, String(), 0, nullptr, nullptr);
    EXPECT_EQ(Labels(found), (std::vector<std::string>{"city", "road", "plain"}));
}

TEST(RankFoundObjects, Location) {
    const auto projection = MeridianProjection();
    // Kept off both axes on purpose: a location with longitude 0 or latitude 0 counts as no
    // location.
    const Point here(1000 * KMetre, 1000 * KMetre);
    const Point tenKmNorth(1000 * KMetre, 11000 * KMetre);
    struct TCase {
        const char* name;
        std::vector<Point> location;
        Point object;
        // A range, because the distance comes out of a projection conversion: 1 - 0.01807 gives
        // about 9819, with one point allowed either way. Cases with D = 0 are exact.
        int64_t lowest;
        int64_t highest;
    };
    const TCase cases[] = {
        {"no location", {}, tenKmNorth, 8000, 8000},
        {"an object at the location", {here}, here, 8000, 8000},
        // 10 km of meridian arc at the equator is 0.0904 degrees, 10.07 km on
        // the sphere of the equatorial radius: 0.2 / 11.07 = 0.01807.
        {"an object 10 km away", {here}, tenKmNorth, 9818, 9820},
        {"a location on the equator counts as none", {Point(1000 * KMetre, 0)}, tenKmNorth, 8000, 8000},
        {"a location on the prime meridian counts as none", {Point(0, 1000 * KMetre)}, tenKmNorth, 8000, 8000},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        // Two objects at the same point, to pass the two-object minimum. Level and text add
        // nothing for either, so both must get the same score and the loop below can check them
        // alike.
        FoundObjectList found =
            MakeFound({{{.attributes = u"A", .points = {row.object}, .identifier = 1, .projection = projection}},
                       {{.attributes = u"B", .points = {row.object}, .identifier = 2, .projection = projection}}});
        const Contour location = PointsContour(row.location);
        // A missing location is passed as a null pointer, not as an empty contour.
        RankFoundObjects(found, String(), 0, row.location.empty() ? nullptr : &location, nullptr);
        for (const TFoundObject& entry : found) {
            EXPECT_GE(entry.object->Indices(), row.lowest);
            EXPECT_LE(entry.object->Indices(), row.highest);
        }
    }
}

// Fault: objects of an in-memory map made without a projection have none, and
// ranking converted through it.
TEST(RankFoundObjects, ObjectsWithoutProjectionLieAtTheLocation) {
    const auto projection = MeridianProjection();
    const Point here(1000 * KMetre, 1000 * KMetre);
    const Contour location = PointsContour({here});
    struct TCase {
        const char* name;
        std::shared_ptr<const Projection> first;
        std::shared_ptr<const Projection> second;
    };
    const TCase cases[] = {
        {"neither has a projection", nullptr, nullptr},
        {"the first has none: no location", nullptr, projection},
        {"the second has none", projection, nullptr},
    };
    // The expected 8000 is the value for D = 0. It results both when the location is dropped
    // because the first object cannot convert it, and when an object is taken to lie at it.
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        FoundObjectList found =
            MakeFound({{{.attributes = u"A", .points = {here}, .identifier = 1, .projection = row.first}},
                       {{.attributes = u"B", .points = {here}, .identifier = 2, .projection = row.second}}});
        RankFoundObjects(found, String(), 0, &location, nullptr);
        EXPECT_EQ(Keys(found), (std::vector<int64_t>{8000, 8000}));
    }
}

// Objects with an identifier are doubles when identifier and data base agree. Those with
// identifier 0 are compared by point and attributes instead, even across data bases. Of two
// doubles the one with the smaller key stays.
TEST(SortAndDeduplicateFound, Doubles) {
    struct TCase {
        const char* name;
        std::vector<TFound> objects;
        std::vector<std::string> kept;
    };
    // The s suffix on the address literals matters: it keeps the text after the embedded NUL,
    // without which the two streets would have equal attributes.
    const TCase cases[] = {
        {"one object found twice in one data base keeps the better key",
         {{{.attributes = u"worse", .identifier = 7, .key = 20}},
          {{.attributes = u"better", .identifier = 7, .key = 10}}},
         {"better"}},
        // Fault: identifiers are unique only within a data base (every in-memory
        // map starts at 2^32), and the double test dropped the second map's object.
        {"the same identifier in two data bases is two objects",
         {{{.attributes = u"first map", .identifier = 4294967296, .key = 20}, KFirstBase},
          {{.attributes = u"second map", .identifier = 4294967296, .key = 10}, KSecondBase}},
         {"second map", "first map"}},
        // Fault: estimated addresses have identifier 0 and were all taken for one object.
        {"estimates on two streets both stay",
         {{{.attributes = u"12\0addr:street=Storgatan"s, .points = {{10, 10}}, .key = 10}},
          {{.attributes = u"12\0addr:street=Kungsgatan"s, .points = {{90, 10}}, .key = 20}}},
         {"12", "12"}},
        {"an estimate found twice at one point with the same attributes comes once",
         {{{.attributes = u"12\0addr:street=Storgatan"s, .points = {{10, 10}}, .key = 20}, KFirstBase},
          {{.attributes = u"12\0addr:street=Storgatan"s, .points = {{10, 10}}, .key = 10}, KSecondBase}},
         {"12"}},
        {"estimates at one point with different attributes both stay",
         {{{.attributes = u"12\0addr:street=Storgatan"s, .points = {{10, 10}}, .key = 20}},
          {{.attributes = u"12\0addr:street=Kungsgatan"s, .points = {{10, 10}}, .key = 10}}},
         {"12", "12"}},
        {"equal keys keep their order",
         {{{.attributes = u"a", .identifier = 3, .key = 5}},
          {{.attributes = u"b", .identifier = 2, .key = 5}},
          {{.attributes = u"c", .identifier = 1, .key = 1}}},
         {"c", "a", "b"}},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        FoundObjectList found = MakeFound(row.objects);
        SortAndDeduplicateFound(found, 0);
        EXPECT_EQ(Labels(found), row.kept);
    }
}

// "kept" has the largest key and the same identifier as the others, yet it stays first and does
// not displace them. Objects before the start are neither sorted nor compared; from index 1 on,
// key 30 beats key 40 and "z" goes.
TEST(SortAndDeduplicateFound, ObjectsBeforeStartStay) {
    FoundObjectList found = MakeFound({{{.attributes = u"kept", .identifier = 1, .key = 50}},
                                       {{.attributes = u"z", .identifier = 1, .key = 40}},
                                       {{.attributes = u"y", .identifier = 1, .key = 30}}});
    SortAndDeduplicateFound(found, 1);
    EXPECT_EQ(Labels(found), (std::vector<std::string>{"kept", "y"}));
}

// Key() packs the match into the object's key, and RankAddressMatches unpacks it and writes the
// score in its place. The key must therefore hold a packed match when the function is called.
// Unlike RankFoundObjects, it also scores a list of one.
TEST(RankAddressMatches, ScoresTheAddressMatch) {
    // score = (1 - (0.3 w(gb) + 0.2 w(gs) + 0.1 w(gp) + 0.1 s + 0.1 w(gc) + 0.1 m + 0.1 t)) x 10000
    struct TCase {
        const char* name;
        TAddressMatch match;
        int64_t score;
    };
    // Grade 4 gives w = 1, and the postcode row needs w(2) = 0.5: 1 - (0.2 x 0.5 + 0.1) = 0.8.
    // Beyond 20 m the house rows fit m = 1 / (distance - 20), so 21 m still gives 1 and 30 m gives
    // 0.1. The level term s counts even without a place grade: 1 - (0.2 + 0.1) = 0.7.
    const TCase cases[] = {
        {"a building on its street within 20 m: m = 1",
         {.buildingGrade = 4, .streetGrade = 4, .houseDistance = 20},
         4000},
        {"30 m from its street: m = 0.1", {.buildingGrade = 4, .streetGrade = 4, .houseDistance = 30}, 4900},
        {"21 m from its street: m = 1", {.buildingGrade = 4, .streetGrade = 4, .houseDistance = 21}, 4000},
        {"no house term without a street grade", {.buildingGrade = 4, .houseDistance = 0}, 7000},
        {"a place at its centre: t = 1", {.streetGrade = 4, .placeGrade = 4, .placeLevel = 37}, 5000},
        // t = 1 / (1000 / 1000 + 1) = 0.5
        {"a place 1 km away: t = 0.5",
         {.streetGrade = 4, .placeGrade = 4, .placeLevel = 37, .placeDistance = 1000},
         5500},
        {"no place term without a place grade", {.streetGrade = 4, .placeLevel = 37, .placeDistance = 0}, 7000},
        {"a postcode grade", {.streetGrade = 2, .postcodeGrade = 4}, 8000},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        FoundObjectList found = MakeFound({{{.attributes = u"A", .identifier = 1, .key = row.match.Key()}}});
        RankAddressMatches(found);
        EXPECT_EQ(Keys(found), std::vector<int64_t>{row.score});
    }
}

} // namespace
