/*
 * Checks the shortening of names such as those of streets, from the lookup of a word to the
 * finished text. A dictionary is filled with Add, from a built-in record for a language or entry
 * by entry. Find looks a word up for a given position, and Abbreviate on a text replaces what the
 * dictionary holds or, in Delete mode, drops it. The tests also fix the case variants of an entry
 * and what happens with limited capacity, overlong entries and unknown codes.
 */
#include "foundation/core/Result.h"
#include "foundation/text/AbbreviationDictionary.h"

#include <string>

#include <gtest/gtest.h>

using namespace ZandrivelCore;

namespace {

// An unknown code gives an empty dictionary and no failure, so a mistyped language in the table
// below would show up as a text left unchanged.
AbbreviationDictionary BuiltIn(const char* code) {
    AbbreviationDictionary dictionary;
    const BuiltInAbbreviations* record = FindBuiltInAbbreviations(code);
    if (record)
        dictionary.Add(*record);
    return dictionary;
}

// Abbreviate changes a text in place, so each call works on a String of its own.
std::string Abbreviated(const AbbreviationDictionary& dictionary, const char* text,
                        AbbreviationMode mode = AbbreviationMode::Abbreviate) {
    String s(text);
    s.Abbreviate(dictionary, mode);
    return s.ToUtf8();
}

struct Case {
    const char* language;
    const char* text;
    AbbreviationMode mode;
    const char* expected;
};

} // namespace

TEST(Abbreviate, EachLanguage) {
    constexpr AbbreviationMode A = AbbreviationMode::Abbreviate;
    constexpr AbbreviationMode D = AbbreviationMode::Delete;
    // The position of a word decides whether an entry applies: Street becomes St at the end of a
    // name but stays when it comes first. Outer spaces are dropped, while a double space between
    // words is kept, as in "Upr  L Rd". A suffix is handled inside its word: Hauptstraße becomes
    // Hauptstr., or Haupt when deleting.
    const Case cases[] = {
        {"en", "North Main Street", A, "N Main St"},
        {"en", "Street Lane", A, "Street La"},    // street is the first word: no entry at any position
        {"en", "Main Street ", A, "Main Street"}, // with a trailing space street is not the last word
        {"en", "  Upper  Lake Road", A, "Upr  L Rd"},
        {"en", "MOUNT PLEASANT AVENUE", A, "MT PLEASANT AVE"},
        {"en", "Street", A, "Street"}, // a single word is looked up at any position only
        {"en", "River", A, "R"},
        {"en", "The Old Mill", D, "Old Mill"},
        {"en", "Mill of the Glen", D, "Mill Glen"},
        {"en", "High Street", D, "High"},
        {"en", "Mill of the Glen", A, "Mill of the Glen"}, // small words stay when abbreviating
        {"en", "St Street", A, "St St"},
        {"de", "Hauptstraße", A, "Hauptstr."},
        {"de", "Straße", A, "Str."},
        {"de", "Hauptstr.", A, "Hauptstr."},
        {"de", "Große Bergstraße", A, "Gr. Bergstr."},
        {"de", "Kleiner Weg am Berg", A, "Kl. Weg am B."},
        {"de", "Hauptstraße", D, "Haupt"},
        {"de", "Bahnhof der Stadt", D, "Stadt"},
        {"fr", "Rue de la Paix", A, "R. de la Paix"},
        {"fr", "Rue de la Paix", D, "Paix"},
        {"fr", "Avenue des Champs", A, "Av. des Champs"},
        {"es", "Calle de Alcalá", A, "C. de Alcalá"},
        {"es", "Plaza de la Villa", D, "Villa"},
        {"ca", "Carrer de Balmes", A, "C. de Balmes"},
        {"ca", "Plaça Reial", A, "P Reial"},
        {"ca", "Carrer de Balmes", D, "de Balmes"},
        {"da", "Store Kongensgade", A, "St Kongensgade"},
        {"da", "Søndre Boulevard", A, "Sdr Boulevard"},
        {"da", "Gammel Kongevej", D, "Kongevej"},
        {"se", "Kungsgatan", A, "Kungsg."},
        {"se", "Gamla Stan", A, "G:la Stan"},
        {"se", "Norra Hamngatan", A, "N.  Hamng."}, // the abbreviation of norra ends in a space
        {"se", "Lilla Bommen", A, "L. Bommen"},
        {"se", "Östra Hamngatan", D, "Hamn"},
    };
    for (const Case& c : cases) {
        // Names the language and the text in a failure message, as the table has many similar
        // rows.
        SCOPED_TRACE(std::string(c.language) + ": " + c.text);
        EXPECT_EQ(Abbreviated(BuiltIn(c.language), c.text, c.mode), c.expected);
    }
}

TEST(Abbreviate, VariantsOfAnEntry) {
    AbbreviationDictionary dictionary;
    // The entry is given in lower case, and Add makes the other variants from it: street and st
    // also serve as Street with St and STREET with ST.
    dictionary.Add(String(u"street"), String(u"st"), AbbreviationPosition::AnyWord);
    dictionary.Add(String(u"united states"), String(u"US"), AbbreviationPosition::AnyWord);
    const AbbreviationPosition any = AbbreviationPosition::AnyWord;
    EXPECT_EQ(dictionary.Find(String(u"Street"), any).abbreviation->ToUtf8(), "St");
    EXPECT_EQ(dictionary.Find(String(u"STREET"), any).abbreviation->ToUtf8(), "ST");
    EXPECT_EQ(dictionary.Find(String(u"street"), any).abbreviation->ToUtf8(), "st");
    // An abbreviation given in capitals keeps them in the title-case variant too, so this is US
    // and not Us.
    EXPECT_EQ(dictionary.Find(String(u"United States"), any).abbreviation->ToUtf8(), "US");
    EXPECT_EQ(dictionary.Find(String(u"UNITED STATES"), any).abbreviation->ToUtf8(), "US");
    // An empty abbreviation means that the word is known and needs no change. A word that is not
    // found gives a null pointer instead, as in the next check.
    EXPECT_TRUE(dictionary.Find(String(u"St"), any).abbreviation->Empty()); // already abbreviated
    EXPECT_EQ(dictionary.Find(String(u"Street"), AbbreviationPosition::LastWord).abbreviation, nullptr);
    // Words holds the variants made by Add as well, not just the spelling it was given.
    EXPECT_EQ(dictionary.Words().count(String(u"STREET")), 1u);
}

TEST(Abbreviate, SuffixNeedsALongerWord) {
    AbbreviationDictionary dictionary;
    dictionary.Add(String(u"gatan"), String(u"g."), AbbreviationPosition::Suffix);
    // A lookup for AnyWord also tries the suffix entries. The suffixLength tells how many units at
    // the end of the word the abbreviation stands for, here the five of gatan.
    const auto match = dictionary.Find(String(u"Kungsgatan"), AbbreviationPosition::AnyWord);
    ASSERT_NE(match.abbreviation, nullptr);
    EXPECT_EQ(match.suffixLength, 5u);
    // The word is the suffix itself with nothing before it, so a suffix entry does not match.
    EXPECT_EQ(dictionary.Find(String(u"gatan"), AbbreviationPosition::AnyWord).abbreviation, nullptr);
}

TEST(Abbreviate, NothingToDo) {
    AbbreviationDictionary empty;
    // With an empty dictionary even the outer spaces stay, although they are dropped when a
    // dictionary has entries.
    EXPECT_EQ(Abbreviated(empty, "  North Street  "), "  North Street  ");
    Text view(u"North Street");
    // The text stays as it is, although the dictionary has entries for both words.
    view.Abbreviate(BuiltIn("en"), AbbreviationMode::Abbreviate);
    EXPECT_EQ(view.ToUtf8(), "North Street");
    TextBuffer<8> small;
    small.Set(u"Main Rd");
    AbbreviationDictionary longer;
    longer.Add(String(u"rd"), String(u"roadway"), AbbreviationPosition::AnyWord);
    // "Main Roadway" needs 12 units and the buffer holds 8, so the result is cut short without a
    // failure.
    small.Abbreviate(longer, AbbreviationMode::Abbreviate);
    EXPECT_EQ(small.ToUtf8(), "Main Roa"); // the title-case variant, as much as the capacity holds
}

TEST(Abbreviate, OverlongEntryIsRefused) {
    AbbreviationDictionary dictionary;
    // One unit more than the longest form accepted, 65,535, which is also the largest 16-bit
    // number.
    const String longForm(std::u16string(65536, u'a'));
    // Caught by hand because the code inside the thrown Result is checked, not just its type.
    try {
        dictionary.Add(longForm, String(u"a"), AbbreviationPosition::AnyWord);
        FAIL() << "an entry of 65,536 units must be refused";
    } catch (const Result& result) {
        EXPECT_EQ(result.Code(), Result::InvalidArgument);
    }
    // A refused entry must leave nothing behind, not even one of its variants.
    EXPECT_TRUE(dictionary.Empty());
    EXPECT_NO_THROW(dictionary.Add(String(std::u16string(65535, u'a')), String(u"a"), AbbreviationPosition::AnyWord));
}

TEST(BuiltInAbbreviations, Records) {
    struct Record {
        const char* code;
        size_t entries;
    };
    // These counts have to follow whenever an entry is added to a built-in record or removed from
    // one.
    const Record records[] = {{"en", 61}, {"ca", 9}, {"da", 5}, {"de", 39}, {"es", 26}, {"fr", 31}, {"se", 23}};
    for (const Record& r : records) {
        const BuiltInAbbreviations* record = FindBuiltInAbbreviations(r.code);
        // Has to stop the test on failure, as the next line reads through the pointer.
        ASSERT_NE(record, nullptr) << r.code;
        EXPECT_EQ(record->entryCount, r.entries) << r.code;
    }
    const BuiltInAbbreviations* english = FindBuiltInAbbreviations("en");
    EXPECT_EQ(english->titleCaseLowerWordCount, 25u);
    EXPECT_EQ(english->titleCaseUnchangedWordCount, 14u);
    // A record may come without any such words.
    EXPECT_EQ(FindBuiltInAbbreviations("de")->titleCaseLowerWordCount, 0u);
    // A code has to match as a whole: "e" is only the start of "en", and "eng" goes on beyond it.
    for (const char* unknown : {"e", "", "nl", "eng"})
        EXPECT_EQ(FindBuiltInAbbreviations(unknown), nullptr) << unknown;
    // A null code is allowed and finds nothing.
    EXPECT_EQ(FindBuiltInAbbreviations(nullptr), nullptr);
}
