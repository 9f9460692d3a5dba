// Structured address search over a map: on the address test map in memory
// (its data bases' default address find), as users type addresses.

#include "datasources/zrm1/Type1MapDataBase.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/io/MemoryMappedFileInputStream.h"
#include "foundation/text/StringCompare.h"
#include "mapdata/addresses/Address.h"
#include "mapdata/addresses/AddressFindParam.h"
#include "mapdata/addresses/AddressMatch.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/db/MapDataContext.h"
#include "mapdata/objects/MapObject.h"
#include "rendering/dataset/FrameworkEngine.h"
#include "rendering/dataset/FrameworkMapDataSet.h"
#include "rendering/queries/MapAddress.h"
#include "rendering/view/Map.h"
#include "support/AddressTestMap.h"
#include "support/FoundObjectTestSupport.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

// Checks FindStructuredAddress from typed address parts to ranked map objects. Find turns a
// TAddressParts into an Address and searches one address map, which is built on first use, shared
// by the tests and handed out as const; the objects found are then compared by label or attribute.
// Two tests wrap a data base of their own with MapOf instead: one that echoes the locality it was
// asked for, to show the order of finds and the ranking, and the sample map file, to show a find
// through a text index.
std::unique_ptr<CMap> MapOf(std::unique_ptr<CMapDataBase> dataBase) {
    return std::make_unique<CMap>(
        std::make_shared<FrameworkMapDataSet>(std::make_shared<FrameworkEngine>(), std::move(dataBase)), 800, 600);
}

const CMap& AddressMap() {
    static const std::unique_ptr<CMap> map = MapOf(MakeAddressTestMap());
    return *map;
}

// Parts a case leaves out keep the defaults given here. Designated initialisers must name the
// fields in the order of declaration, so moving a field can stop the cases below from compiling.
struct TAddressParts {
    const char* building = "";
    const char* feature = "";
    const char* street = "";
    const char* subLocality = "";
    const char* locality = "";
    const char* island = "";
    const char* subAdminArea = "";
    const char* adminArea = "";
    const char* country = "";
    const char* postCode = "";
};

Address AddressOf(const TAddressParts& parts) {
    Address address;
    address.building.Set(parts.building);
    address.feature.Set(parts.feature);
    address.street.Set(parts.street);
    address.subLocality.Set(parts.subLocality);
    address.locality.Set(parts.locality);
    address.island.Set(parts.island);
    address.subAdminArea.Set(parts.subAdminArea);
    address.adminArea.Set(parts.adminArea);
    address.country.Set(parts.country);
    address.postCode.Set(parts.postCode);
    return address;
}

// Matching comes before the count here, the other way round from FindStructuredAddress, so that a
// case can choose the matching and keep the limit of 100.
MapObjectList Find(const TAddressParts& parts, AddressMatching matching = AddressMatching::Loose,
                   uint64_t maxCount = 100) {
    return FindStructuredAddress(AddressMap(), AddressOf(parts), maxCount, matching);
}

std::string Attribute(const MapObject& object, const char16_t* name) {
    return object.StringAttribute(Text(name)).ToUtf8();
}

// "street number" of a building, the label of anything else.
std::string Described(const MapObject& object) {
    // An estimate carries its number in this same attribute, in brackets, so number 14 estimated
    // on Kungsgatan is described as "Kungsgatan [14]".
    const std::string number = Attribute(object, u"addr:housenumber");
    return number.empty() ? object.Label().ToUtf8() : Attribute(object, u"addr:street") + " " + number;
}

TEST(MapAddressFind, AnEmptyAddressFindsNothing) { EXPECT_TRUE(Find({}).empty()); }

// Typed as users type them in the find-address dialog, fuzzy: the building
// first, or for a number no building carries its estimate.
TEST(MapAddressFind, AddressesAsUsersTypeThem) {
    struct TCase {
        const char* name;
        TAddressParts parts;
        const char* first;
    };
    const TCase cases[] = {
        {"a letter missing", {.building = "16", .street = "Kungsgtan", .locality = "Göteborg"}, "Kungsgatan 16"},
        {"the abbreviation of gatan", {.building = "16", .street = "Kungsg."}, "Kungsgatan 16"},
        {"no accent", {.building = "12", .street = "Ostra Hamngatan"}, "Östra Hamngatan 12"},
        {"a number no building carries",
         {.building = "14", .street = "Kungsgatan", .locality = "Göteborg"},
         "Kungsgatan [14]"},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        const MapObjectList found = Find(row.parts, AddressMatching::Fuzzy);
        // Guards found[0] below. A failing ASSERT leaves the whole test, so the rows after it are
        // not run.
        ASSERT_FALSE(found.empty());
        EXPECT_EQ(Described(*found[0]), row.first);
    }
}

TEST(MapAddressFind, AStreetWithoutBuildingIsItself) {
    const MapObjectList found = Find({.street = "Kungsgatan", .locality = "Göteborg"});
    std::vector<std::string> labels;
    for (const MapObjectPointer& street : found)
        labels.push_back(street->Label().ToUtf8());
    // The whole list is compared, so the exact name must come before the longer name that contains
    // it, and a building among the results would fail the test.
    EXPECT_EQ(labels, (std::vector<std::string>{"Kungsgatan", "Lilla Kungsgatan"}));
}

// A main map that answers every address find with one object named by the
// locality it was asked for, the city's graded lower than the suburb's.
class TLocalityEchoDataBase final : public CMapDataBase {
public:
    TLocalityEchoDataBase() {
        SetProjection(AddressTestMapProjection());
        SetExtent(Rect(21600000, 204740000, 21720000, 204840000));
    }
    // Throws, so this data base can answer through FindAddress but not through a context.
    std::unique_ptr<CMapDataContext> CreateContext() override { throw Result(Result::Unimplemented); }
    void FindAddress(MapObjectCallback callback, const AddressFindParam& param,
                     const AbbreviationDictionary*) override {
        // Recorded before the grading below, so the size is already 1 on the first call: the first
        // locality gets place grade 4 - 1 = 3, the second 4 - 2 = 2. The street grade is the same
        // for both, which leaves the place grade to decide their order.
        localities.push_back(param.locality.ToUtf8());
        TAddressMatch match{.streetGrade = MatchWhole, .placeGrade = int32_t(4 - localities.size())};
        callback(MakeObject({.attributes = std::u16string(param.locality.View()),
                             .identifier = localities.size(),
                             .key = match.Key()}));
    }
    std::vector<std::string> localities;
};

TEST(MapAddressFind, AStreetInLocalityAndSubLocalityIsSearchedInBothAndRankedTogether) {
    auto echo = std::make_unique<TLocalityEchoDataBase>();
    // Taken before the move: the map then owns the data base, but the object itself stays where it
    // is, so the reference holds as long as the map lives.
    const TLocalityEchoDataBase& asked = *echo;
    const auto map = MapOf(std::move(echo));
    const MapObjectList found = FindStructuredAddress(
        *map, AddressOf({.street = "Kungsgatan", .subLocality = "Inom Vallgraven", .locality = "Göteborg"}), 100,
        AddressMatching::Loose);
    // The order matters, since the echo grades by call: asking for the suburb first would give it
    // the better grade and turn round the ranking expected below.
    EXPECT_EQ(asked.localities, (std::vector<std::string>{"Göteborg", "Inom Vallgraven"}));
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0]->Label().ToUtf8(), "Göteborg") << "the better place grade first";
    EXPECT_EQ(found[1]->Label().ToUtf8(), "Inom Vallgraven");

    // The same address on the shared map, where the grades come from a real address find instead
    // of the echo's fixed ones.
    const MapObjectList real = Find({.street = "Kungsgatan", .subLocality = "Inom Vallgraven", .locality = "Göteborg"});
    ASSERT_FALSE(real.empty());
    EXPECT_EQ(real[0]->Label().ToUtf8(), "Kungsgatan");
}

TEST(MapAddressFind, APostcodeAloneIsComparedAsWritten) {
    struct TCase {
        const char* postCode;
        uint64_t maxCount;
        size_t found;
    };
    // The start of a postcode is enough ("411 3" finds "411 38"), but the space counts even with
    // fuzzy matching, so "41138" finds nothing. The last row shows that a limit of 0 gives an
    // empty list and not an unlimited one.
    const TCase cases[] = {{"411 38", 100, 1}, {"411 3", 100, 1}, {"41138", 100, 0}, {"411 38", 0, 0}};
    for (const TCase& row : cases) {
        SCOPED_TRACE(std::string(row.postCode) + " at most " + std::to_string(row.maxCount));
        const MapObjectList found = Find({.postCode = row.postCode}, AddressMatching::Fuzzy, row.maxCount);
        ASSERT_EQ(found.size(), row.found);
        if (!found.empty()) {
            EXPECT_EQ(Attribute(*found[0], u"pco"), "411 38");
        }
    }
}

// Building 12 stands on four streets of the city; 11 and 13 beside them.
TEST(MapAddressFind, AShortNumberInsideATownIsMatchedWithoutEdits) {
    const MapObjectList found = Find({.building = "12", .locality = "Göteborg"}, AddressMatching::Fuzzy);
    size_t buildings = 0;
    for (const MapObjectPointer& object : found) {
        // The town can be among the results for its own name. It is no building, so it is neither
        // counted nor checked for a number.
        if (object->Label().ToUtf8() == "Göteborg")
            continue;
        ++buildings;
        EXPECT_EQ(Attribute(*object, u"addr:housenumber"), "12") << Described(*object);
    }
    // The loop alone would also pass if buildings were missing; the count shows that the exact
    // numbers are all there.
    EXPECT_EQ(buildings, 4u);
}

TEST(MapAddressFind, ABuildingInALocalityThatNamesNoPlaceIsFoundAnywhere) {
    const MapObjectList found = Find({.building = "16", .locality = "Mölndal"});
    // The loop below would pass on an empty list, so the find must first be shown to give
    // something.
    ASSERT_FALSE(found.empty());
    for (const MapObjectPointer& object : found)
        EXPECT_EQ(Attribute(*object, u"addr:housenumber"), "16") << Described(*object);
}

TEST(MapAddressFind, TheCountryKeepsWhatMeetsItsBoundary) {
    // The expected counts are relative to the same find without a country: Sverige and Norge must
    // keep everything, Danmark nothing. The check for more than one result keeps these rows from
    // agreeing merely because there was nothing to filter.
    const size_t unfiltered = Find({.building = "16", .locality = "Göteborg"}).size();
    ASSERT_GT(unfiltered, 1u);
    struct TCase {
        const char* country;
        size_t found;
    };
    const TCase cases[] = {
        {"Sverige", unfiltered},
        {"Danmark", 0},
        {"Norge", unfiltered},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.country);
        EXPECT_EQ(Find({.building = "16", .locality = "Göteborg", .country = row.country}).size(), row.found);
    }
}

// Without places, the street is found in the map file's text index, which
// forgives a typing error (a find in memory, which compares letter for
// letter, would not).
TEST(MapAddressFind, TheSampleMapFindsAStreetTypedWrong) {
    const auto map =
        MapOf(std::make_unique<CType1MapDataBase>(MemoryMappedFileInputStream::New(String(ZC_SAMPLE_MAP))));
    Address address;
    address.street.Set("Kungsgtan");
    const MapObjectList found = FindStructuredAddress(*map, address, 100, AddressMatching::Fuzzy);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found[0]->Label().ToUtf8(), "Kungsgatan");
}

// Hostile parts give a result (never an estimate for what is no house
// number) or a Result, within the finds' time-outs.
TEST(MapAddressFind, BadInputEndsWithoutHarm) {
    const std::u16string huge(10000, u'x');
    struct TCase {
        const char* name;
        // UTF-16 instead of the char pointers of TAddressParts, because a lone surrogate has no
        // valid UTF-8 form and could not be passed that way.
        std::u16string building;
        std::u16string street;
        std::u16string locality;
        // All ten parts, else the three above.
        bool everyPart;
    };
    // The numbers surround what a house number can be: below zero, zero, 2147483648, which is one
    // more than the largest int32_t, and 99999999999, which does not fit 32 bits even unsigned.
    const TCase cases[] = {
        {"ten parts of 10,000 characters", huge, huge, huge, true},
        {"symbols only", u"#%&", u"!?*.", u"/()=", false},
        {"spaces only", u"   ", u"  ", u" ", true},
        {"control characters", u"\x01\x02", u"Kungs\x7Fgatan\x1B", u"\t\r\n\0", false},
        {"lone surrogates", u"\xD800", u"Kungs\xDC00gatan", u"G\xDBFFteborg", false},
        {"-5", u"-5", u"Lorensbergsgatan", u"", false},
        {"0", u"0", u"Lorensbergsgatan", u"", false},
        {"2147483648", u"2147483648", u"Lorensbergsgatan", u"", false},
        {"99999999999", u"99999999999", u"Lorensbergsgatan", u"", false},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        Address address;
        address.building = String(row.building);
        address.street = String(row.street);
        address.locality = String(row.locality);
        // The seven parts not set above take the building's text, which makes ten with the three
        // that are.
        if (row.everyPart)
            for (String* part : {&address.feature, &address.subLocality, &address.island, &address.subAdminArea,
                                 &address.adminArea, &address.country, &address.postCode})
                *part = String(row.building);
        for (const AddressMatching matching : {AddressMatching::Loose, AddressMatching::Fuzzy}) {
            const auto start = std::chrono::steady_clock::now();
            // A Result is an accepted ending. An exception of another type is not caught here and
            // fails the test.
            try {
                // An estimate is recognised by the bracket in its number, as in "[14]", so no
                // result for these inputs may contain one.
                for (const MapObjectPointer& object : FindStructuredAddress(AddressMap(), address, 100, matching))
                    EXPECT_EQ(Attribute(*object, u"addr:housenumber").find('['), std::string::npos)
                        << "an estimate for no house number: " << Described(*object);
            } catch (const Result&) {
            }
            // Measured for each row and matching separately, and also after a find that ended in a
            // Result.
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        }
    }
}

} // namespace
