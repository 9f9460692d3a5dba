/*
 * Checks the searches for places, postcodes and addresses over a list of data bases, and the area
 * that belongs to a found place. Prepared data bases record the requests they get, which shows
 * what is asked and how the answers are graded, sorted and cut. Maps built in memory are used
 * where layer, attributes and geometry decide the result. The last tests go from a place to its
 * radius and outline with PlaceArea, and from there to the streets that FindInPlaceArea passes to
 * a callback.
 */
#include "mapdata/find/FindPlaces.h"

#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/text/StringCompare.h"
#include "geometry/ops/ClipRegion.h"
#include "mapdata/addresses/AddressFindParam.h"
#include "mapdata/addresses/MatchAddressText.h"
#include "mapdata/find/PlaceArea.h"
#include "support/FindDataBaseSupport.h"
#include "support/MapUnitTestSupport.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;
using namespace std::literals;

namespace {

const ClipRegion KEmptyRegion{Rect()};

std::vector<std::string> PlaceLabels(const MapObjectList& objects) {
    std::vector<std::string> labels;
    for (const auto& object : objects)
        labels.push_back(object->Label().ToUtf8());
    return labels;
}

// Places graded 4, 3, 2 and 1 against "Borås".
const char16_t* const KWhole = u"Borås";
const char16_t* const KWords = u"Borås kyrkby";
// One letter more than the text, an s before the å, so it matches only with an edit.
const char16_t* const KEdits = u"Borsås";
// Holds the text inside a longer word and in lower case: Gamla-borås-en.
const char16_t* const KInside = u"Gamlaboråsen";

TEST(FindPlaces, KeepsTheGoodGradesOrTheFirstFour) {
    const String text(KWhole);
    const char16_t* const labels[] = {KWhole, KWords, KEdits, KInside};
    const MatchType grades[] = {MatchWhole, MatchWords, MatchWithEdits, MatchInside};
    // The cases below are worked out from these grades, so the test stops here if the matcher
    // grades a label in another way.
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(String(labels[i]).ToUtf8());
        ASSERT_EQ(MatchAddressText(*MakeObject({.word = KTownWord, .attributes = labels[i]}), text, nullptr),
                  grades[i]);
    }
    struct TCase {
        const char* name;
        std::vector<const char16_t*> found;
        std::vector<std::string> kept;
    };
    // In the first case the grades arrive as 1, 2, 4, 3 and are sorted to 4, 3, 2, 1; two are
    // above 2, so only those stay. In the second none is above 2, so the sorted 2, 2, 1, 1, 1 is
    // cut after the fourth.
    const TCase cases[] = {
        {"grades 4, 3, 2, 1 keep those above 2", {KInside, KEdits, KWhole, KWords}, {"Borås", "Borås kyrkby"}},
        {"grades 2, 2, 1, 1, 1 keep the first four after sorting",
         {KInside, KEdits, KInside, KEdits, KInside},
         {"Borsås", "Borsås", "Gamlaboråsen", "Gamlaboråsen"}},
        {"nothing found", {}, {}},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        std::vector<TObjectSpec> places;
        for (const char16_t* label : row.found)
            places.push_back({.layer = "place/major", .word = KTownWord, .attributes = label});
        TPreparedFindDataBase dataBase(places);
        const MapObjectList found = FindPlaces({&dataBase}, StringMatchFlags::Fuzzy, text, KEmptyRegion, nullptr);
        EXPECT_EQ(PlaceLabels(found), row.kept);
        ASSERT_EQ(dataBase.requests.size(), 1u);
        EXPECT_EQ(dataBase.requests[0].layers, std::vector<String>{String(u"place/")});
        EXPECT_TRUE(dataBase.requests[0].attributes.empty());
        EXPECT_EQ(dataBase.requests[0].flags, StringMatchFlags(StringMatchFlags::Fuzzy));
        // A kept object carries its grade in its indices, where a caller can read it without
        // matching again.
        for (const auto& place : found)
            EXPECT_EQ(place->Indices(), MatchAddressText(*place, text, nullptr));
    }
}

TEST(FindPlaces, EmptyTextIsAnInvalidArgument) {
    TPreparedFindDataBase dataBase({});
    try {
        FindPlaces({&dataBase}, StringMatchFlags::Fuzzy, String(), KEmptyRegion, nullptr);
        // FAIL returns from the test rather than throwing, so the handler below sees only failures
        // of the search itself.
        FAIL() << "no failure";
    } catch (const Result& result) {
        EXPECT_EQ(result.Code(), Result::InvalidArgument);
    }
}

TEST(FindPostcodes, AsksForPcoUnfolded) {
    // The s suffix keeps the zero unit at the start of the literal; as a plain pointer the text
    // would end there and be empty. The label is thus empty and pco is the first attribute.
    TPreparedFindDataBase dataBase({{.layer = "postcode/minor", .attributes = u"\0pco=503 30"s},
                                    {.layer = "postcode/minor", .attributes = u"\0pco=503 31"s}});
    const MapObjectList found = FindPostcodes({&dataBase}, String(u"503 3"), KEmptyRegion);
    EXPECT_EQ(found.size(), 2u);
    ASSERT_EQ(dataBase.requests.size(), 1u);
    const TFindRequest& request = dataBase.requests[0];
    EXPECT_EQ(request.text.ToUtf8(), "503 3");
    EXPECT_EQ(request.layers, std::vector<String>{String(u"postcode/")});
    EXPECT_EQ(request.attributes, std::vector<String>{String(u"pco")});
    // A postcode is asked for as it is written, without folding or fuzzy matching, unlike the
    // place search above.
    EXPECT_TRUE(request.flags.Empty());
    try {
        FindPostcodes({&dataBase}, String(), KEmptyRegion);
        FAIL() << "no failure";
    } catch (const Result& result) {
        EXPECT_EQ(result.Code(), Result::InvalidArgument);
    }
}

TEST(FindPostcodes, ExactComparisonInAMap) {
    // The last three objects each miss in one way: the second lacks the space, the third has the
    // code as its label and not in pco, and the fourth lies in another layer. Only the first is
    // left.
    const auto map = MakeMemoryMap({{.layer = "postcode/minor", .attributes = u"\0pco=503 30"s, .points = {{1, 1}}},
                                    {.layer = "postcode/minor", .attributes = u"\0pco=50330"s, .points = {{2, 2}}},
                                    {.layer = "postcode/minor", .attributes = u"503 30"s, .points = {{3, 3}}},
                                    {.layer = "elsewhere", .attributes = u"\0pco=503 30"s, .points = {{4, 4}}}});
    const MapObjectList found = FindPostcodes({map.get()}, String(u"503 30"), KEmptyRegion);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->StringAttribute(Text(u"pco")).ToUtf8(), "503 30");
}

TEST(FindAddressInDataBases, EachDataBaseInTurnWithItsObjects) {
    // Both data bases hold an object 1, so an identifier alone does not name an object; each
    // result therefore carries its data base too.
    TPreparedFindDataBase first({{.attributes = u"a1", .identifier = 1}, {.attributes = u"a2", .identifier = 2}});
    TPreparedFindDataBase second({{.attributes = u"b1", .identifier = 1}});
    AddressFindParam request;
    // No label holds this street, yet all three objects come back: the prepared data bases do not
    // compare, which leaves order and pairing as the things tested.
    request.street = String(u"Storgatan");
    const FoundObjectList found = FindAddressInDataBases({&first, &second}, request, nullptr);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].object->Label().ToUtf8(), "a1");
    EXPECT_EQ(found[1].object->Label().ToUtf8(), "a2");
    EXPECT_EQ(found[2].object->Label().ToUtf8(), "b1");
    EXPECT_EQ(found[0].dataBase, &first);
    EXPECT_EQ(found[2].dataBase, &second);
    EXPECT_EQ(first.addressFinds, 1);
    EXPECT_EQ(second.addressFinds, 1);
}

// -- The area around a place --

TEST(PlaceArea, RadiusByLevel) {
    struct TCase {
        const char* name;
        TObjectSpec place;
        double radius;
    };
    // The first row is told apart by its layer, the others by the letters in their type word.
    const TCase cases[] = {
        {"a postcode area", {.layer = "postcode", .points = {{0, 0}}}, 50},
        {"a town", {.word = LetterTypeWord("tow"), .points = {{0, 0}}}, 5000},
        {"a city", {.word = LetterTypeWord("cit"), .points = {{0, 0}}}, 10000},
        {"a county", {.word = LetterTypeWord("cou"), .points = {{0, 0}}}, 10000},
        {"a village", {.word = LetterTypeWord("vil"), .points = {{0, 0}}}, 1000},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        const PlaceArea area(*MakeObject(row.place), {});
        EXPECT_EQ(area.radiusMetres, row.radius);
        EXPECT_FALSE(area.hasOutline);
        // For the town 5000 metres become 5000 * KMetre map units, and the square reaches that far
        // from the origin on each side.
        const int32_t half = int32_t(row.radius) * KMetre;
        EXPECT_EQ(area.areaRect, Rect(-half, -half, half, half));
    }
}

TEST(PlaceArea, TownPointTakesItsBoundary) {
    const std::vector<Point> square = {{-100 * KMetre, -100 * KMetre},
                                       {100 * KMetre, -100 * KMetre},
                                       {100 * KMetre, 100 * KMetre},
                                       {-100 * KMetre, 100 * KMetre}};
    const std::vector<Point> elsewhere = {
        {50000 * KMetre, 50000 * KMetre}, {50100 * KMetre, 50000 * KMetre}, {50100 * KMetre, 50100 * KMetre}};
    // Four boundaries compete for the point (0, 0). The first has the name and holds the point,
    // but the smaller second one is taken; the third has the name but lies 50 km away; the fourth
    // has the second's square under another name.
    const auto map = MakeMemoryMap({{.layer = "boundary/minor",
                                     .type = MapObjectType::Polygon,
                                     .word = LetterTypeWord("bou", 4),
                                     .attributes = u"Borås",
                                     .points = {{-500 * KMetre, -500 * KMetre},
                                                {500 * KMetre, -500 * KMetre},
                                                {500 * KMetre, 500 * KMetre},
                                                {-500 * KMetre, 500 * KMetre}}},
                                    {.layer = "boundary/minor",
                                     .type = MapObjectType::Polygon,
                                     .word = LetterTypeWord("bou", 8),
                                     .attributes = u"Borås",
                                     .points = square},
                                    {.layer = "boundary/minor",
                                     .type = MapObjectType::Polygon,
                                     .word = LetterTypeWord("bou", 7),
                                     .attributes = u"Borås",
                                     .points = elsewhere},
                                    {.layer = "boundary/minor",
                                     .type = MapObjectType::Polygon,
                                     .word = LetterTypeWord("bou", 9),
                                     .attributes = u"Ulricehamn",
                                     .points = square}});
    const auto town = MakeObject({.word = LetterTypeWord("tow"), .attributes = u"Borås", .points = {{0, 0}}});
    const PlaceArea area(*town, {map.get()});
    EXPECT_EQ(area.radiusMetres, 5000);
    ASSERT_TRUE(area.hasOutline);
    // The outline's bounds are those of the 200 metre square, while areaRect still follows the
    // town's radius.
    EXPECT_EQ(area.bounds, Rect(-100 * KMetre, -100 * KMetre, 100 * KMetre, 100 * KMetre));
    EXPECT_EQ(area.areaRect, Rect(-5000 * KMetre, -5000 * KMetre, 5000 * KMetre, 5000 * KMetre));

    // The same name at the same point gives no outline here, so the type of the place decides
    // whether a boundary is used.
    const auto village = MakeObject({.word = LetterTypeWord("pea"), .attributes = u"Borås", .points = {{0, 0}}});
    EXPECT_FALSE(PlaceArea(*village, {map.get()}).hasOutline);
}

TEST(FindInPlaceArea, PassesAndSkipsRoads) {
    const uint32_t residential = RouteTypeWord(FeatureType::ResidentialRoad);
    const uint32_t motorway = RouteTypeWord(FeatureType::Motorway);
    // Storgatan with the a and t after the g swapped, which counts as a match with edits.
    const String typo(u"Storgtaan");
    ASSERT_EQ(GetMatchType(typo, String(u"Storgatan")), MatchWithEdits);
    // The line rises by 10 units over its length, so with y at -5 it passes exactly through the
    // point (0, 0); with y at 20 * KMetre it runs 20 metres off.
    auto road = [](uint32_t word, const char16_t* name, int32_t y) {
        return TObjectSpec{.layer = "road",
                           .type = MapObjectType::Line,
                           .word = word,
                           .attributes = name,
                           .points = {{-100 * KMetre, y}, {100 * KMetre, y + 10}}};
    };
    // The unnamed road is in no expected list, and of the three labelled Storgatan each case
    // passes one.
    const auto map = MakeMemoryMap({road(residential, u"Storgatan", -5), road(motorway, u"Storgatan", -5),
                                    road(residential, u"", -5), road(residential, u"Storgtaan", -5),
                                    road(residential, u"Storgatan", 20 * KMetre), road(residential, u"Lillgatan", -5)});
    const auto town = MakeObject({.word = LetterTypeWord("tow"), .attributes = u"Borås", .points = {{0, 0}}});
    struct TCase {
        const char* name;
        uint16_t flags;
        const char16_t* text;
        std::vector<std::string> passed;
    };
    const TCase cases[] = {
        {"no text: every named street over the point",
         StringMatchFlags::Loose,
         u"",
         {"Storgatan", "Storgtaan", "Lillgatan"}},
        {"a text without fuzzy matching skips a grade of 2", StringMatchFlags::Loose, u"Storgatan", {"Storgatan"}},
        {"with fuzzy matching a grade of 2 passes", StringMatchFlags::Fuzzy, u"Storgatan", {"Storgatan", "Storgtaan"}},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> passed;
        FindInPlaceArea(
            {map.get()},
            [&](TFoundObject found) {
                EXPECT_EQ(found.dataBase, map.get());
                passed.push_back(found.object->Label().ToUtf8());
                return true;
            },
            *town, StringMatchFlags(row.flags), String(row.text), Rect());
        EXPECT_EQ(passed, row.passed);
    }
}

} // namespace
