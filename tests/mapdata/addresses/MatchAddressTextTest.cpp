/*
 * Checks how an object is graded against a piece of address text: the text is compared with the
 * names the object's kind allows, and the best grade counts. Table rows settle which attributes
 * are names, a second test ties the grade to GetMatchType, and a third shows what an abbreviation
 * dictionary adds. The objects are built from short specs, and the dictionary is an optional last
 * argument that is null in the first two tests.
 */
#include "mapdata/addresses/MatchAddressText.h"

#include "foundation/core/String.h"
#include "foundation/text/AbbreviationDictionary.h"
#include "foundation/text/StringCompare.h"
#include "mapdata/objects/FeatureInfo.h"
#include "support/FoundObjectTestSupport.h"

#include <string>

using namespace std::literals;

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

// One row: an object described by its spec, the text to look for and the grade expected. The rows
// differ in the feature word or layer as well as in the attributes, since both decide what counts
// as a name.
struct TMatchCase {
    const char* name;
    TObjectSpec spec;
    const char16_t* text;
    MatchType grade;
};

TEST(MatchAddressText, WhichAttributesNameTheObject) {
    // In the attribute strings the label comes first and a zero character separates the entries
    // after it, so "X" followed by "ref=E6" is an object labelled X with a ref. X never matches
    // the text, which leaves the attribute as the sole source of a match. The s suffix keeps the
    // part after the zero.
    const TMatchCase cases[] = {
        {"an empty text", {.word = KResidentialWord, .attributes = u"Vasagatan"}, u"", NoMatch},
        {"the label", {.word = KResidentialWord, .attributes = u"Vasagatan"}, u"Vasagatan", MatchWhole},
        {"a name: value", {.word = KResidentialWord, .attributes = u"X\0name:sv=Vasagatan"s}, u"Vasagatan", MatchWhole},
        {"alt_name", {.word = KResidentialWord, .attributes = u"X\0alt_name=Vasagatan"s}, u"Vasagatan", MatchWhole},
        {"int_name", {.word = KResidentialWord, .attributes = u"X\0int_name=Vasagatan"s}, u"Vasagatan", MatchWhole},
        {"another attribute is no name",
         {.word = KResidentialWord, .attributes = u"X\0note=Vasagatan"s},
         u"Vasagatan",
         NoMatch},
        {"ref names a road", {.word = KResidentialWord, .attributes = u"X\0ref=E6"s}, u"E6", MatchWhole},
        {"ref does not name a building", {.word = KBuildingWord, .attributes = u"X\0ref=E6"s}, u"E6", NoMatch},
        {"a house number names a building",
         {.word = KBuildingWord, .attributes = u"\0addr:housenumber=12"s},
         u"12",
         MatchWhole},
        {"a house name names a building",
         {.word = KBuildingWord, .attributes = u"\0addr:housename=Villa"s},
         u"Villa",
         MatchWhole},
        {"a house number does not name a park",
         {.word = KParkWord, .attributes = u"\0addr:housenumber=12"s},
         u"12",
         NoMatch},
        {"pco names a postcode area", {.layer = "postcode", .attributes = u"\0pco=41101"s}, u"41101", MatchWhole},
        {"pco does not name a road", {.word = KResidentialWord, .attributes = u"X\0pco=41101"s}, u"41101", NoMatch},
        {"the best of several names",
         {.word = KResidentialWord, .attributes = u"Gamla Vasagatan\0name:sv=Vasagatan"s},
         u"Vasagatan",
         MatchWhole},
    };
    for (const TMatchCase& row : cases) {
        SCOPED_TRACE(row.name);
        // With no dictionary the names are compared as they stand. The last row needs the best
        // grade to win, because its label merely contains the text while its name:sv equals it.
        EXPECT_EQ(MatchAddressText(*MakeObject(row.spec), String(row.text), nullptr), row.grade);
    }
}

// The expected value comes from GetMatchType itself, so this test holds the two functions together
// without fixing the grades. The texts run from the full name through its start, its end and a
// swapped pair of letters to another name.
TEST(MatchAddressText, GradesAsTheTextComparison) {
    // The grade of a single name is GetMatchType's, whatever it is.
    const char16_t* const texts[] = {u"Vasagatan", u"vasa", u"gatan", u"Vasagaatn", u"Kungsgatan"};
    const auto object = MakeObject({.word = KResidentialWord, .attributes = u"Vasagatan"});
    for (const char16_t* text : texts) {
        SCOPED_TRACE(String(text).ToUtf8());
        EXPECT_EQ(MatchAddressText(*object, String(text), nullptr), GetMatchType(String(u"Vasagatan"), String(text)));
    }
}

TEST(MatchAddressText, DictionaryFormsRaiseTheGrade) {
    // The dictionary knows one word with a short form and two without, so abbreviating and leaving
    // words out can be seen separately.
    AbbreviationDictionary dictionary;
    dictionary.Add(String(u"street"), String(u"st"), AbbreviationPosition::AnyWord);
    // Known words without an abbreviation stay when abbreviating and go when reducing.
    dictionary.Add(String(u"north"), String(), AbbreviationPosition::AnyWord);
    dictionary.Add(String(u"boulevard"), String(), AbbreviationPosition::AnyWord);
    const auto street = MakeObject({.word = KResidentialWord, .attributes = u"High Street"});
    const String abbreviated(u"High St");
    // The same pair is graded first without the dictionary, to show that the rise to MatchWhole on
    // the next check comes from the dictionary alone.
    EXPECT_EQ(MatchAddressText(*street, abbreviated, nullptr), GetMatchType(String(u"High Street"), abbreviated));
    // Abbreviating turns "High Street" into "High St", which then equals the text.
    EXPECT_EQ(MatchAddressText(*street, abbreviated, &dictionary), MatchWhole);
    // With every word the dictionary knows left out, both are "Quay": a match,
    // but only ever MatchInside.
    const auto quay = MakeObject({.word = KResidentialWord, .attributes = u"North Quay"});
    // The text is longer than the name, so it cannot be found inside it. Abbreviating does not
    // help either, as neither north nor boulevard has a short form; leaving both out is what makes
    // the two sides equal.
    const String longer(u"North Quay Boulevard");
    EXPECT_EQ(MatchAddressText(*quay, longer, nullptr), NoMatch);
    EXPECT_EQ(MatchAddressText(*quay, longer, &dictionary), MatchInside);
}

} // namespace
