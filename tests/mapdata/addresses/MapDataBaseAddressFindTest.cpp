// The default address find of a map data base on the address test map, and
// the house-number estimate on streets of its own.

#include "foundation/core/String.h"
#include "foundation/text/StringCompare.h"
#include "foundation/text/StringMatchFlags.h"
#include "geometry/ops/ClipRegion.h"
#include "geometry/shapes/Contour.h"
#include "mapdata/addresses/AddressFindParam.h"
#include "mapdata/addresses/AddressMatch.h"
#include "mapdata/addresses/AddressQuery.h"
#include "mapdata/db/MapDataBaseSpec.h"
#include "mapdata/db/MemoryMapDataBase.h"
#include "mapdata/objects/MapObject.h"
#include "support/AddressTestMap.h"
#include "support/FoundObjectTestSupport.h"

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;
using namespace std::literals;

namespace {

// Map units an estimate lies off its street.
constexpr double KEstimateOffset = 160;

// The map is built on the first call and then shared by all tests here, so no test may change it.
// It is handed out as const for that reason, and the find helpers cast the const away just to make
// their calls.
const CMemoryMapDataBase& TestMap() {
    static const std::unique_ptr<CMemoryMapDataBase> map = MakeAddressTestMap();
    return *map;
}

// Parts left empty stand for parts the request does not give. The flags are set to Loose here, so
// each find in these tests through this helper runs with the same matching.
AddressFindParam Request(const char* street, const char* building, const char* locality = "",
                         const char* postcode = "") {
    AddressFindParam request;
    request.street = String(street);
    request.building = String(building);
    request.locality = String(locality);
    request.postcode = String(postcode);
    request.flags = StringMatchFlags::Loose;
    return request;
}

// Gathers what the find hands over, in the order it comes. The callback returns true each time, so
// the find is never cut short and the size of the list can be checked.
MapObjectList FindAddress(const AddressFindParam& request) {
    MapObjectList found;
    const_cast<CMemoryMapDataBase&>(TestMap()).FindAddress(
        [&found](MapObjectPointer object) {
            found.push_back(std::move(object));
            return true;
        },
        request, nullptr);
    return found;
}

// Gives the value as UTF-8, so that it compares directly with the plain literals in the tests.
std::string Attribute(const MapObject& object, const char16_t* name) {
    return object.StringAttribute(Text(name)).ToUtf8();
}

// Rebuilds the street's line from the same support data that names the test map's streets, so
// expected positions can be measured without asking the find under test.
Contour StreetContour(const std::string& street) {
    Contour contour;
    for (const Point& point : AddressTestStreetLine(street))
        contour.Points().push_back(OutlinePoint(point));
    return contour;
}

// Where the street's building of the number stands along the street (map units).
double Along(const std::string& street, const char* number) {
    // Stays empty until the building turns up, which keeps "not found" apart from a building at
    // position 0. When nothing turns up the test is marked as failed and 0 is returned, so the
    // caller still runs to its end.
    std::optional<double> along;
    const_cast<CMemoryMapDataBase&>(TestMap()).FindInLayer(
        String("building"), ClipRegion(Rect::Unbounded()),
        [&](MapObjectPointer building) {
            // Both the street and the number must agree, since the same number can stand on
            // several streets. Returning true moves on to the next building; the false below ends
            // the walk at the first hit.
            if (Attribute(*building, u"addr:street") != street || Attribute(*building, u"addr:housenumber") != number)
                return true;
            PointToContour details;
            // The building's centroid is projected onto the street, and details.along receives how
            // far along the line that foot point lies.
            StreetContour(street).DistanceFromPoint(building->Centroid(), &details);
            along = details.along;
            return false;
        },
        nullptr);
    if (!along)
        ADD_FAILURE() << "no building " << number << " of " << street;
    return along.value_or(0);
}

TEST(MapDataBaseAddressFind, ARequestWithoutStreetFindsNothing) {
    // The other three parts are filled in, so the empty result can come from nothing but the
    // missing street.
    EXPECT_TRUE(FindAddress(Request("", "16", "Göteborg", "411 38")).empty());
}

// Of the numbered buildings on the street, none carries the number: one
// estimate, KEstimateOffset off the street, at a position made from two
// samples (from + share x (to - from)) and beyond them.
TEST(MapDataBaseAddressFind, ANumberNoBuildingCarriesIsEstimated) {
    // The expected place is written in terms of two buildings of the map, not as coordinates. For
    // a number between two samples, share is (number - from) / (to - from) in house numbers; for a
    // number past the last sample, from and to are the same building and beyond carries the
    // distance.
    struct TCase {
        const char* name;
        const char* street;
        const char* number;
        const char* from;
        const char* to;
        double share;
        double beyond;
        // Positive: to the left of the street.
        double offset;
        const char* layer;
    };
    // The shares by number: 16 between 14 and 18 is 2/4 = 0.5, 14 between 11 and 15 is 3/4 = 0.75,
    // 4 between 3 and 5 is 1/2 = 0.5, and 5 between 4 and 8 is 1/4 = 0.25. For 20 beyond 18 the
    // share is 0 and 320 map units are added, which at 32 units to the metre is 10 m.
    const TCase cases[] = {
        {"16 between 14 and 18 of the even left side", "Lorensbergsgatan", "16", "14", "18", 0.5, 0, KEstimateOffset,
         "building"},
        {"20 two steps beyond 18, in no layer", "Lorensbergsgatan", "20", "18", "18", 0, 320, KEstimateOffset, ""},
        {"14 of the left side lies 60 m off, a sample but no find: the right side's estimate, put on the left",
         "Erik Dahlbergsgatan", "14", "11", "15", 0.75, 0, KEstimateOffset, "building"},
        {"mixed parity on the one side with two samples or more, trusted all the same", "Smålandsgatan", "4", "3", "5",
         0.5, 0, KEstimateOffset, "building"},
        {"an odd number between even samples on both sides: the right side's estimate, put on the left", "Torggatan",
         "5", "4", "8", 0.25, 0, KEstimateOffset, "building"},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        const MapObjectList found = FindAddress(Request(row.street, row.number));
        // Asserted before found[0] is read. It also shows that neither the street itself nor a
        // neighbouring building comes along with the estimate.
        ASSERT_EQ(found.size(), 1u);
        const MapObject& estimate = *found[0];
        EXPECT_EQ(estimate.ObjectType(), MapObjectType::Point);
        // The estimate is made up for the answer, so it has identifier 0 and an empty label, while
        // its feature type is that of a building.
        EXPECT_EQ(estimate.Identifier(), 0u);
        EXPECT_EQ(estimate.GetFeatureInfo().GetFeatureType(), FeatureType::FromLetters("bui"));
        EXPECT_EQ(estimate.Label().ToUtf8(), "");
        // The brackets mark the number as estimated: a request for 16 gives "[16]", which cannot
        // be mistaken for a number that a building really carries.
        EXPECT_EQ(Attribute(estimate, u"addr:housenumber"), "["s + row.number + "]");
        EXPECT_EQ(Attribute(estimate, u"addr:street"), row.street);
        EXPECT_EQ(estimate.LayerName()->ToUtf8(), row.layer);

        const Contour street = StreetContour(row.street);
        // Positions run along the street from its first point. With share 0.5, from at 1000 and to
        // at 1400 would give 1000 + 0.5 x 400 = 1200; the terms also work when the numbers fall
        // along the street, since the difference is then negative.
        const double from = Along(row.street, row.from);
        const double position = from + row.share * (Along(row.street, row.to) - from) + row.beyond;
        const Point2<double> expected = street.OffsetPointAtDistance(position, row.offset);
        const Point2<double> at(estimate.Contour(0).At(0));
        // One map unit of tolerance, 1/32 m, leaves room for rounding the coordinates.
        EXPECT_NEAR(at.x, expected.x, 1);
        EXPECT_NEAR(at.y, expected.y, 1);
        PointToContour details;
        // Measures back from the estimate to the street. This checks the distance and the side on
        // their own, without relying on the offset calculation that gave the expected point.
        EXPECT_NEAR(street.DistanceFromPoint(at, &details), std::abs(row.offset), 1);
        EXPECT_EQ(details.left, row.offset > 0);

        // The object's indices hold the packed match, which is unpacked here. The estimate's
        // building grade is MatchWithEdits and its houseDistance 25, whereas a building that
        // carries the number gets MatchWhole and 15 in the next test, so the two can be told apart
        // by their keys.
        const TAddressMatch match = TAddressMatch::FromKey(estimate.Indices());
        EXPECT_EQ(match.buildingGrade, MatchWithEdits);
        EXPECT_EQ(match.streetGrade, MatchWhole);
        EXPECT_EQ(match.houseDistance, 25);
    }
}

TEST(MapDataBaseAddressFind, ABuildingCarryingTheNumberIsHandedOverWithoutItsStreet) {
    const MapObjectList found = FindAddress(Request("Kungsgatan", "16", "Göteborg"));
    // Without this the loop below would pass on an empty list. The count is left open, as more
    // than one building may carry the number.
    ASSERT_FALSE(found.empty());
    for (const MapObjectPointer& object : found) {
        // Each object must be a polygon, so the street, which is a line, would fail here if it
        // were handed over beside its buildings.
        EXPECT_EQ(object->ObjectType(), MapObjectType::Polygon);
        EXPECT_EQ(Attribute(*object, u"addr:housenumber"), "16");
        EXPECT_EQ(Attribute(*object, u"addr:street"), "Kungsgatan");
        const TAddressMatch match = TAddressMatch::FromKey(object->Indices());
        EXPECT_EQ(match.buildingGrade, MatchWhole);
        EXPECT_EQ(match.streetGrade, MatchWhole);
        EXPECT_EQ(match.placeGrade, MatchWhole);
        EXPECT_EQ(match.houseDistance, 15);
    }
}

TEST(MapDataBaseAddressFind, WithoutBuildingTheStreetIsHandedOverInOnePiece) {
    struct TCase {
        const char* name;
        AddressFindParam request;
        double metres;
        bool inCity;
    };
    // Both rows ask for the same street, narrowed once by city and once by postcode. The shorter
    // length in the second row shows that ways outside the postcode area are left out before the
    // rest are joined.
    const TCase cases[] = {
        {"its three ways in the city", Request("Kungsgatan", "", "Göteborg"), 617, true},
        {"the two ways whose middle lies in the postcode area", Request("Kungsgatan", "", "", "411 38"), 481, false},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        MapObjectList found = FindAddress(row.request);
        // Lilla Kungsgatan holds the text too.
        std::erase_if(found, [](const auto& street) { return street->Label().ToUtf8() != "Kungsgatan"; });
        // One object with one contour shows that the ways were joined end to end; ways merely
        // collected would give several objects or several contours.
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0]->ContourCount(), 1u);
        // Lengths are in map units, 32 to the metre, so 617 m is about 19744 units.
        EXPECT_NEAR(found[0]->Length() / 32, row.metres, 1);
        const TAddressMatch match = TAddressMatch::FromKey(found[0]->Indices());
        EXPECT_EQ(match.streetGrade, MatchWhole);
        // A part that was not in the request grades NoMatch, even though the street was found.
        // Each row therefore expects one of the two grades to be whole and the other to be none.
        EXPECT_EQ(match.placeGrade, row.inCity ? MatchWhole : NoMatch);
        EXPECT_EQ(match.postcodeGrade, row.inCity ? NoMatch : MatchWhole);
    }
}

// "4294967316" is 2^32 + 20: read as a 32-bit number it wrapped to 20 and
// gave the estimate "[20]". No house number, no estimate: the street comes.
TEST(MapDataBaseAddressFind, DigitsBeyondThirtyTwoBitsAreNoHouseNumber) {
    const MapObjectList found = FindAddress(Request("Lorensbergsgatan", "4294967316"));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->ObjectType(), MapObjectType::Line);
    EXPECT_EQ(found[0]->Label().ToUtf8(), "Lorensbergsgatan");
}

// A street of its own along the x axis, and numbered points beside it.
TEST(MapDataBaseAddressFind, InterpolateHouseNumber) {
    // The street runs towards positive x, so positive y is its left side and negative y its right.
    // At 32 units to the metre it is 200 m long, a house at y = 480 stands 15 m off and one at y =
    // 960 stands 30 m off.
    const auto street = MakeObject({.type = MapObjectType::Line,
                                    .word = RouteTypeWord(FeatureType::ResidentialRoad),
                                    .attributes = u"Storgatan",
                                    .points = {{0, 0}, {6400, 0}}});
    const auto unnamed = MakeObject({.type = MapObjectType::Line,
                                     .word = RouteTypeWord(FeatureType::ResidentialRoad),
                                     .points = {{0, 0}, {6400, 0}}});
    // The attribute text starts with a zero character, which leaves the label empty and begins the
    // first name=value entry. The s suffix is needed because a plain literal would be cut off at
    // that zero.
    const auto house = [](const char* number, int32_t x, int32_t y, const char* named = "") {
        std::u16string attributes = u"\0addr:housenumber="s + std::u16string(String(number).View());
        // A house given no street name gets no addr:street entry at all, rather than an empty one.
        if (*named)
            attributes += u"\0addr:street="s + std::u16string(String(named).View());
        return TObjectSpec{.layer = "building", .attributes = attributes, .points = {{x, y}}};
    };
    struct TCase {
        const char* name;
        const MapObject* street;
        std::vector<TObjectSpec> candidates;
        int32_t number;
        // None: no estimate.
        std::optional<Point> at;
    };
    // In the first row 5 lies 3/4 of the way from 2 to 6, so x = 1000 + 0.75 x 2000 = 2500, and y
    // = -160 puts it on the right. In the fourth row 4 lies halfway, so x = 2000, on the left at y
    // = 160.
    const TCase cases[] = {
        {"the right side gives none: the left side's estimate, put on the right",
         street.get(),
         {house("2", 1000, 480), house("6", 3000, 480), house("4", 2000, -480), house("4b", 2500, -480)},
         5,
         Point(2500, -160)},
        {"a street without a label gives none",
         unnamed.get(),
         {house("2", 1000, 480), house("6", 3000, 480)},
         4,
         std::nullopt},
        {"buildings beyond 20 m naming another street are no samples",
         street.get(),
         {house("2", 1000, 960, "Kungsgatan"), house("6", 3000, 960, "Kungsgatan")},
         4,
         std::nullopt},
        {"buildings beyond 20 m naming the street in other case are samples",
         street.get(),
         {house("2", 1000, 960, "STORGATAN"), house("6", 3000, 960, "storgatan")},
         4,
         Point(2000, 160)},
        // 4294967308 is 2^32 + 12, once taken as 12 and the estimate put between 10 and it.
        {"a number beyond 32 bits is no sample",
         street.get(),
         {house("10", 1000, 480), house("4294967308", 3000, 480)},
         11,
         std::nullopt},
    };
    // The data base stays empty, because the street and the candidates are passed to the call
    // directly.
    MapDataBaseSpec spec;
    const CMemoryMapDataBase dataBase(spec);
    const String none;
    const String streetText(u"Storgatan");
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        MapObjectList candidates;
        for (const TObjectSpec& candidate : row.candidates)
            candidates.push_back(MakeObject(candidate));
        // A new query for each row keeps anything the call leaves in it from reaching the next
        // row.
        TAddressQuery query(nullptr, none, streetText, none, none);
        const MapObjectPointer estimate = dataBase.InterpolateHouseNumber(*row.street, candidates, row.number, query);
        // Once this holds, an estimate implies that row.at has a value, so it can be dereferenced
        // below. The rows that expect none leave the loop body at the next check.
        ASSERT_EQ(estimate != nullptr, row.at.has_value());
        if (!estimate)
            continue;
        const OutlinePoint at = estimate->Contour(0).At(0);
        // Compared without tolerance: the street lies on the x axis and the expected positions
        // come out as whole units.
        EXPECT_EQ(at.x, row.at->x);
        EXPECT_EQ(at.y, row.at->y);
        EXPECT_EQ(Attribute(*estimate, u"addr:housenumber"), "[" + std::to_string(row.number) + "]");
    }
}

} // namespace
