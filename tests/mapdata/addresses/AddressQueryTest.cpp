/*
 * Exercises how TAddressQuery grades map objects against the locality, street, building and
 * postcode texts it was built with. A scoring call returns whether the object is accepted and
 * leaves a packed score in the object itself, which the tests read with Indices() and unpack with
 * TAddressMatch::FromKey. A rejected object ends with a key of 0. Scores build on one another: a
 * place feeds the score of a street, and a scored street supplies the starting values for a
 * building, so ScoreBuilding is given a street that already carries a key.
 */
#include "mapdata/addresses/AddressQuery.h"

#include "foundation/core/String.h"
#include "foundation/text/StringCompare.h"
#include "mapdata/addresses/AddressMatch.h"
#include "mapdata/objects/FeatureInfo.h"
#include "support/FoundObjectTestSupport.h"
#include "support/MapUnitTestSupport.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;
using namespace std::literals;

namespace {

// Storgatan along the x axis from 0 to 200 m, already scored as a street.
TObjectSpec StreetSpec() {
    // These place values are distinctive because they serve two checks: ScoreBuilding has to carry
    // them over into the building's key, while ScoreStreet has to replace them with its own.
    TAddressMatch match;
    match.streetGrade = MatchWhole;
    match.placeGrade = MatchWords;
    match.placeLevel = 37;
    match.placeDistance = 1234;
    return {.type = MapObjectType::Line,
            .word = KResidentialWord,
            .attributes = u"Storgatan",
            .points = {{0, 0}, {200 * KMetre, 0}},
            .identifier = 10,
            .key = match.Key()};
}

// Owns the texts a query is built from. Each test declares it before the query, so the texts live
// at least as long as the query does.
struct TQueryTexts {
    String locality{u"Borås"};
    String street{u"Storgatan"};
    String building{u"Astoria"};
    String postcode{u"50330"};

    TAddressQuery Query() const { return TAddressQuery(nullptr, locality, street, building, postcode); }
};

// An object without an identifier must leave the place fields at zero, with placeId 0 standing for
// no place. The city with identifier 5 then fills in level, grade and centre.
TEST(TAddressQuery, SetPlaceCachesOncePerIdentifier) {
    const TQueryTexts texts;
    TAddressQuery query = texts.Query();
    const auto anonymous = MakeObject({.word = KCityWord, .attributes = u"Borås", .points = {{3200, 3200}}});
    query.SetPlace(*anonymous);
    EXPECT_EQ(query.placeId, 0u);
    EXPECT_EQ(query.placeLevel, 0);
    EXPECT_EQ(query.placeGrade, 0);
    EXPECT_EQ(query.unitsPerMetre, 1.0);

    const auto city =
        MakeObject({.word = KCityWord, .attributes = u"Borås", .points = {{3200, 6400}}, .identifier = 5});
    query.SetPlace(*city);
    EXPECT_EQ(query.placeId, 5u);
    EXPECT_EQ(query.placeLevel, 37);
    EXPECT_EQ(query.placeGrade, MatchWhole);
    EXPECT_EQ(query.placeCentre, Point2<double>(3200, 6400));
    EXPECT_EQ(query.unitsPerMetre, 1.0);
}

TEST(TAddressQuery, ScoreInPlace) {
    const TQueryTexts texts;
    const auto city = MakeObject({.word = KCityWord, .attributes = u"Borås", .points = {{0, 0}}, .identifier = 5});
    struct TCase {
        const char* name;
        const char16_t* label;
        Point at;
        bool accepted;
        int32_t placeDistance;
    };
    // The place distance is held in whole metres and stops at 65535, the largest unsigned 16-bit
    // value. At 70000 m a wrapped value would read 4464 and make a remote candidate look near.
    const TCase cases[] = {
        {"a match 100 m from the centre", u"Astoria", {0, 100 * KMetre}, true, 100},
        {"a candidate 70 km from its place", u"Astoria", {70000 * KMetre, 0}, true, 65535},
        {"a candidate that does not match", u"Victoria", {0, 0}, false, 0},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        TAddressQuery query = texts.Query();
        // The key starts at 99 so that a rejection has to write 0; a call that merely returned
        // false would leave 99 behind.
        const auto candidate = MakeObject(
            {.word = KBuildingWord, .attributes = row.label, .points = {row.at}, .identifier = 1, .key = 99});
        EXPECT_EQ(query.ScoreInPlace(*candidate, *city), row.accepted);
        const TAddressMatch match = TAddressMatch::FromKey(candidate->Indices());
        if (!row.accepted) {
            EXPECT_EQ(candidate->Indices(), 0);
            continue;
        }
        EXPECT_EQ(match.buildingGrade, MatchWhole);
        EXPECT_EQ(match.placeGrade, MatchWhole);
        EXPECT_EQ(match.placeLevel, 37);
        EXPECT_EQ(match.placeDistance, row.placeDistance);
        // The query does have a street text, but scoring within a place grades only the building
        // and the place.
        EXPECT_EQ(match.streetGrade, 0);
    }
}

TEST(TAddressQuery, ScoreStreetWithPlaceAndPostcode) {
    const TQueryTexts texts;
    TAddressQuery query = texts.Query();
    const auto city =
        MakeObject({.word = KCityWord, .attributes = u"Borås", .points = {{0, 300 * KMetre}}, .identifier = 5});
    // The attribute text starts with the name, empty here, and a null character precedes each
    // key=value pair. The s suffix is needed because a plain literal read through a pointer would
    // end at the first null.
    const auto area = MakeObject({.layer = "postcode", .attributes = u"\0pco=50330"s, .identifier = 6});
    auto street = MakeObject(StreetSpec());
    ASSERT_TRUE(query.ScoreStreet(*street, city.get(), area.get()));
    TAddressMatch match = TAddressMatch::FromKey(street->Indices());
    EXPECT_EQ(match.streetGrade, MatchWhole);
    EXPECT_EQ(match.placeGrade, MatchWhole);
    EXPECT_EQ(match.postcodeGrade, MatchWhole);
    EXPECT_EQ(match.placeLevel, 37);
    // The city lies 300 m off the street's starting point, which is the nearest point of the line,
    // so the old distance of 1234 must give way to 300.
    EXPECT_EQ(match.placeDistance, 300);

    // Scoring the same street again without place or postcode must drop what the first call
    // stored, leaving a key made of the street grade alone.
    ASSERT_TRUE(query.ScoreStreet(*street, nullptr, nullptr));
    match = TAddressMatch::FromKey(street->Indices());
    EXPECT_EQ(match.Key(), TAddressMatch{.streetGrade = MatchWhole}.Key());

    auto other =
        MakeObject({.type = MapObjectType::Line, .word = KResidentialWord, .attributes = u"Kungsgatan", .key = 5});
    EXPECT_FALSE(query.ScoreStreet(*other, city.get(), area.get()));
    EXPECT_EQ(other->Indices(), 0);
}

TEST(TAddressQuery, ScoreBuilding) {
    const TQueryTexts texts;
    const String typo(u"Astorai");
    // Guards the rows that use the typo: they only test the strict and loose rules if this pair
    // really grades as MatchWithEdits.
    ASSERT_EQ(GetMatchType(String(u"Astoria"), typo), MatchWithEdits);
    struct TCase {
        const char* name;
        const MString* text;
        std::u16string attributes;
        int32_t metresFromStreet;
        BuildingMatch match;
        BuildingPlace place;
        bool accepted;
        int32_t grade;
        int32_t houseDistance;
    };
    // Without addr:street a measured building is accepted up to and including 50 m from the
    // street. An addr:street naming the same street lifts that limit, as at 400 m, and one naming
    // another street rejects even at 10 m. An assumed place skips both text and distance:
    // "Nowhere" at 1000 m still gets MatchWithEdits and 25 m.
    const TCase cases[] = {
        {"a whole match near its street", &texts.building, u"Astoria", 10, BuildingMatch::Strict,
         BuildingPlace::Measured, true, MatchWhole, 10},
        {"a grade of MatchWithEdits is too weak unless loose", &typo, u"Astoria", 10, BuildingMatch::Strict,
         BuildingPlace::Measured, false, 0, 0},
        {"a grade of MatchWithEdits when loose", &typo, u"Astoria", 10, BuildingMatch::Loose, BuildingPlace::Measured,
         true, MatchWithEdits, 10},
        {"addr:street naming another street", &texts.building, u"Astoria\0addr:street=Kungsgatan"s, 10,
         BuildingMatch::Strict, BuildingPlace::Measured, false, 0, 0},
        {"addr:street naming the street, far away", &texts.building, u"Astoria\0addr:street=Storgatan"s, 400,
         BuildingMatch::Strict, BuildingPlace::Measured, true, MatchWhole, 400},
        {"50 m from the street without addr:street", &texts.building, u"Astoria", 50, BuildingMatch::Strict,
         BuildingPlace::Measured, true, MatchWhole, 50},
        {"51 m from the street without addr:street", &texts.building, u"Astoria", 51, BuildingMatch::Strict,
         BuildingPlace::Measured, false, 0, 0},
        {"assumed: MatchWithEdits and 25 m without measuring", &texts.building, u"Nowhere", 1000, BuildingMatch::Loose,
         BuildingPlace::Assumed, true, MatchWithEdits, 25},
    };
    const auto street = MakeObject(StreetSpec());
    const TAddressMatch streetMatch = TAddressMatch::FromKey(street->Indices());
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        TAddressQuery query(nullptr, texts.locality, texts.street, *row.text, texts.postcode);
        // The candidate sits beside the middle of the 200 m street, so its nearest distance is
        // exactly the y offset and no end of the line plays a part.
        const auto candidate = MakeObject({.word = KBuildingWord,
                                           .attributes = row.attributes,
                                           .points = {{100 * KMetre, row.metresFromStreet * KMetre}},
                                           .identifier = 1,
                                           .key = 99});
        EXPECT_EQ(query.ScoreBuilding(*candidate, *street, row.match, row.place), row.accepted);
        if (!row.accepted) {
            EXPECT_EQ(candidate->Indices(), 0);
            continue;
        }
        // A building takes over the street's whole score and adds just its own grade and distance,
        // so comparing full keys also catches a lost or altered place value.
        TAddressMatch expected = streetMatch;
        expected.buildingGrade = row.grade;
        expected.houseDistance = row.houseDistance;
        EXPECT_EQ(candidate->Indices(), expected.Key());
    }
}

} // namespace
