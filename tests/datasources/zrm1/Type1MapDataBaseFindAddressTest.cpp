#include "datasources/zrm1/Type1MapDataBase.h"
#include "foundation/core/Result.h"
#include "foundation/text/StringCompare.h"
#include "geometry/projection/Projection.h"
#include "geometry/projection/ProjectionBuilders.h"
#include "mapdata/addresses/AddressFindParam.h"
#include "mapdata/addresses/AddressMatch.h"
#include "mapdata/find/FoundObject.h"
#include "mapdata/find/RankFoundObjects.h"
#include "mapdata/objects/BasicMapObject.h"
#include "mapdata/objects/FeatureTypes.h"
#include "mapdata/objects/MapObject.h"
#include "support/AddressTestMap.h"
#include "support/zrm1/Zrm1ObjectMap.h"
#include "support/zrm1/Zrm1TestSupport.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

using Testing::BuildZrm1ObjectMap;
using Testing::WriteZrm1;
using Testing::Zrm1File;
using Testing::Zrm1ObjectMap;
using Testing::Zrm1ObjectMapOptions;
using Testing::Zrm1ProjectionSpec;
using Testing::Zrm1StreetArea;

// A corner of Göteborg in UTM zone 32 north, metres.
constexpr int32_t KEasting = 675000;
constexpr int32_t KNorthing = 6400000;

constexpr uint16_t KCity = FeatureType::FromLetters("cit");
constexpr uint16_t KSuburb = FeatureType::FromLetters("sub");
constexpr uint16_t KPostcode = FeatureType::FromLetters("pco");

struct TObjectSpec {
    const char* layer;
    MapObjectType type;
    uint16_t featureType;
    // The label, then name=value parts after zero units.
    std::u16string attributes;
    // Metres east and north of the corner.
    std::vector<std::pair<int32_t, int32_t>> points;
};

// Indices into KObjects.
enum : size_t {
    KGoteborg,
    KMajorna,
    KPostcode41101,
    KKungsgatanCentre,
    KKungsgatanMajorna,
    KStorgatan,
    KFarRoad,
};

// A city and a suburb polygon apart from it, a postcode area in the city's
// south-west quarter, two streets of one name (one in each place), a street
// in the city outside the postcode area and one in neither place.
const TObjectSpec KObjects[] = {
    {"place/city", MapObjectType::Polygon, KCity, u"Göteborg", {{0, 0}, {0, 2000}, {2000, 2000}, {2000, 0}}},
    {"place/suburb", MapObjectType::Polygon, KSuburb, u"Majorna", {{3000, 0}, {3000, 1000}, {4000, 1000}, {4000, 0}}},
    {"postcode/area",
     MapObjectType::Polygon,
     KPostcode,
     std::u16string(u"\0pco=411 01", 11),
     {{0, 0}, {0, 1000}, {1000, 1000}, {1000, 0}}},
    {"road/minor", MapObjectType::Line, FeatureType::ResidentialRoad, u"Kungsgatan", {{100, 500}, {900, 500}}},
    {"road/minor", MapObjectType::Line, FeatureType::ResidentialRoad, u"Kungsgatan", {{3100, 500}, {3900, 500}}},
    {"road/minor", MapObjectType::Line, FeatureType::ResidentialRoad, u"Storgatan", {{1200, 1500}, {1800, 1500}}},
    {"road/minor", MapObjectType::Line, FeatureType::ResidentialRoad, u"Fjärrvägen", {{6000, 6000}, {6500, 6000}}},
};

struct TFixture {
    std::shared_ptr<const Projection> projection = MakeUtmProjection({32, true, 0});
    MapObjectList objects;
    Zrm1ObjectMap map;
    Zrm1File file;
    std::unique_ptr<CType1MapDataBase> db;

    explicit TFixture(bool withStreetAreas = true) {
        uint64_t identifier = 1;
        for (const TObjectSpec& spec : KObjects) {
            auto object =
                NewBasicMapObject(std::make_shared<const String>(spec.layer), spec.type, projection, identifier++, 0);
            Contour& contour = object->AppendContour();
            for (const auto& [x, y] : spec.points)
                contour.AppendPoint(OutlinePoint((KEasting + x) * 32, (KNorthing + y) * 32));
            contour.SetClosed(spec.type == MapObjectType::Polygon);
            object->SetStringAttributes(String(spec.attributes.data(), spec.attributes.size()));
            object->SetFeatureInfo(FeatureInfo(spec.featureType));
            objects.push_back(std::move(object));
        }
        std::vector<const MapObject*> pointers;
        for (const auto& object : objects)
            pointers.push_back(object.get());
        Zrm1ObjectMapOptions options;
        options.projection = Zrm1ProjectionSpec::Utm(32, 1, 0);
        options.withStreetAreas = withStreetAreas;
        map = BuildZrm1ObjectMap(pointers, options);
        file = WriteZrm1(map.spec);
        db = Testing::OpenZrm1(file.bytes);
    }

    uint64_t RecordOf(size_t object) const {
        return file.RecordPosition(map.layers.at(object), map.recordTags.at(object));
    }
};

struct TFoundAddress {
    uint64_t identifier;
    std::string label;
    TAddressMatch match;
};

std::vector<TFoundAddress> FindAddress(CMapDataBase& db, const AddressFindParam& param) {
    std::vector<TFoundAddress> found;
    db.FindAddress(
        [&](MapObjectPointer object) {
            found.push_back(
                {object->Identifier(), object->Label().ToUtf8(), TAddressMatch::FromKey(object->Indices())});
            return true;
        },
        param, nullptr);
    return found;
}

AddressFindParam Request(const char16_t* street, const char16_t* locality, const char16_t* postcode,
                         uint16_t flags = StringMatchFlags::Loose) {
    AddressFindParam param;
    param.street = String(street);
    param.locality = String(locality);
    param.postcode = String(postcode);
    param.flags = StringMatchFlags(flags);
    return param;
}

TEST(Type1MapDataBaseFindAddress, TheWriterFilesStreetsUnderTheAreasTheyLieIn) {
    const TFixture fixture;
    const std::vector<Zrm1StreetArea> places = {
        {KKungsgatanCentre, KGoteborg}, {KStorgatan, KGoteborg}, {KKungsgatanMajorna, KMajorna}};
    const std::vector<Zrm1StreetArea> postcodes = {{KKungsgatanCentre, KPostcode41101}};
    EXPECT_EQ(fixture.map.streetPlaces, places);
    EXPECT_EQ(fixture.map.streetPostcodes, postcodes);
    ASSERT_TRUE(fixture.db->TextIndex());
    ASSERT_TRUE(fixture.db->SecondTextIndex());
}

TEST(Type1MapDataBaseFindAddress, StreetsInTheirPlacesAndPostcodeAreas) {
    TFixture fixture;
    const uint64_t centre = fixture.RecordOf(KKungsgatanCentre);
    const uint64_t majorna = fixture.RecordOf(KKungsgatanMajorna);
    const uint64_t storgatan = fixture.RecordOf(KStorgatan);
    const struct {
        const char* name;
        AddressFindParam request;
        std::vector<uint64_t> streets;
    } cases[] = {
        {"the street alone, every street of the name", Request(u"Kungsgatan", u"", u""), {centre, majorna}},
        {"no street text finds nothing", Request(u"", u"Göteborg", u"411 01"), {}},
        {"the place picks one of them", Request(u"Kungsgatan", u"Göteborg", u""), {centre}},
        {"the suburb the other", Request(u"kungsgatan", u"Majorna", u""), {majorna}},
        {"a street outside the place", Request(u"Storgatan", u"Majorna", u""), {}},
        {"a locality that names no place", Request(u"Kungsgatan", u"Lund", u""), {}},
        {"the postcode area alone decides", Request(u"Kungsgatan", u"", u"41101"), {centre}},
        {"a street outside the postcode area", Request(u"Storgatan", u"", u"411 01"), {}},
        {"place and postcode area together", Request(u"Kungsgatan", u"Göteborg", u"411 01"), {centre}},
        {"a place of the street and a postcode area of none",
         Request(u"Storgatan", u"Göteborg", u"411 01"),
         {storgatan}},
        {"fuzzy", Request(u"Kungsgtan", u"Goteborg", u"", StringMatchFlags::Fuzzy), {centre}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint64_t> streets;
        for (const TFoundAddress& found : FindAddress(*fixture.db, c.request))
            streets.push_back(found.identifier);
        EXPECT_EQ(streets, c.streets);
    }
}

TEST(Type1MapDataBaseFindAddress, EachReadingRanksWithItsOwnPlaceAndPostcodeArea) {
    TFixture fixture;
    const std::vector<TFoundAddress> found = FindAddress(*fixture.db, Request(u"Kungsgatan", u"Göteborg", u"411 01"));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].label, "Kungsgatan");
    EXPECT_EQ(found[0].match.streetGrade, MatchWhole);
    EXPECT_EQ(found[0].match.placeGrade, MatchWhole);
    EXPECT_EQ(found[0].match.placeLevel, fixture.objects[KGoteborg]->AddressLevel());
    EXPECT_EQ(found[0].match.postcodeGrade, MatchWhole);
}

// The address test map in memory and as a map file written from the same objects.
struct TAddressMap {
    std::unique_ptr<CMemoryMapDataBase> memory = Testing::MakeAddressTestMap();
    MapObjectList objects;
    Zrm1ObjectMap map;
    Zrm1File file;
    std::unique_ptr<CType1MapDataBase> db;

    explicit TAddressMap(bool withStreetAreas = true) {
        std::vector<const MapObject*> pointers;
        for (const Testing::TAddressMapObject& spec : Testing::AddressTestMapObjects()) {
            auto object = NewBasicMapObject(std::make_shared<const String>(spec.layer), spec.type,
                                            Testing::AddressTestMapProjection(), objects.size() + 1, 0);
            Contour& contour = object->AppendContour();
            for (const Point& point : spec.points)
                contour.AppendPoint(OutlinePoint(point));
            contour.SetClosed(spec.type == MapObjectType::Polygon);
            object->SetStringAttributes(String(spec.attributes.data(), spec.attributes.size()));
            object->SetFeatureInfo(FeatureInfo::FromWord(spec.featureWord));
            pointers.push_back(object.get());
            objects.push_back(std::move(object));
        }
        Zrm1ObjectMapOptions options;
        options.projection = Zrm1ProjectionSpec::Utm(32, 1, 0);
        options.boundaries = {memory.get()};
        options.withStreetAreas = withStreetAreas;
        map = BuildZrm1ObjectMap(pointers, options);
        file = WriteZrm1(map.spec);
        db = Testing::OpenZrm1(file.bytes);
    }
};

AddressFindParam WithBuilding(AddressFindParam param, const char16_t* building) {
    param.building = String(building);
    return param;
}

// What a find hands out, best first as the address search ranks it: each
// object's house number, or its label when it has none.
std::vector<std::string> Ranked(CMapDataBase& db, const AddressFindParam& param) {
    FoundObjectList found;
    db.FindAddress(
        [&](MapObjectPointer object) {
            found.push_back(TFoundObject{std::move(object), &db});
            return true;
        },
        param, nullptr);
    RankAddressMatches(found);
    std::vector<std::string> names;
    for (const TFoundObject& object : found) {
        const Text number = object.object->StringAttribute(Text(u"addr:housenumber"));
        names.push_back((number.Empty() ? object.object->Label() : number).ToUtf8());
    }
    return names;
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

// How the finds of the two forms of a map compare.
enum class TForms {
    // They find the same objects.
    Same,
    // Through the text indexes a street is found under the names that match
    // its text as a whole (within the edits the fuzzy search of the index
    // allows); the find of every data base grades every street of the place,
    // and takes names that hold the text among other words too. The first
    // found is the same.
    IndexNarrower,
    // A street alone is found through the text index of a map file in
    // either find, and both agree; an in-memory data base has a text find of
    // its own, which is not compared.
    ThroughIndex,
};

TEST(Type1MapDataBaseFindAddress, FindsWhatTheFindOfEveryDataBaseFinds) {
    TAddressMap address;
    TAddressMap withoutStreetAreas(false);
    ASSERT_FALSE(withoutStreetAreas.db->SecondTextIndex());
    const uint16_t fuzzy = StringMatchFlags::Fuzzy;
    const struct {
        const char* name;
        AddressFindParam request;
        TForms forms;
        // The first object found.
        const char* first;
    } cases[] = {
        {"a street alone, with a typo", Request(u"Kungsgtan", u"", u"", fuzzy), TForms::ThroughIndex, "Kungsgatan"},
        {"in a suburb", Request(u"Kungsgatan", u"Inom Vallgraven", u"", fuzzy), TForms::IndexNarrower, "Kungsgatan"},
        {"in a postcode area", Request(u"Kungsgatan", u"", u"411 38", fuzzy), TForms::Same, "Kungsgatan"},
        {"in the city, without the accent", Request(u"Ostra Hamngatan", u"Göteborg", u"", fuzzy), TForms::IndexNarrower,
         "Östra Hamngatan"},
        {"a building", WithBuilding(Request(u"Kungsgtan", u"Inom Vallgraven", u"", fuzzy), u"16"), TForms::Same, "16"},
        {"an abbreviation ending inside the name",
         WithBuilding(Request(u"Kungsg.", u"Inom Vallgraven", u"", fuzzy), u"16"), TForms::Same, "16"},
        {"a building in a postcode area", WithBuilding(Request(u"Kungsgatan", u"", u"411 38", fuzzy), u"11"),
         TForms::Same, "11"},
        {"a building without the accent", WithBuilding(Request(u"Ostra Hamngatan", u"Göteborg", u"", fuzzy), u"12"),
         TForms::Same, "12"},
        {"a number no building carries", WithBuilding(Request(u"Kungsgatan", u"Inom Vallgraven", u"", fuzzy), u"14"),
         TForms::Same, "[14]"},
        {"no street", WithBuilding(Request(u"", u"Inom Vallgraven", u"411 38", fuzzy), u"16"), TForms::Same, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> found = Ranked(*address.db, c.request);
        // Without table 19 a map file falls back on the find of every data base.
        const std::vector<std::string> fallback = Ranked(*withoutStreetAreas.db, c.request);
        if (c.forms == TForms::ThroughIndex) {
            EXPECT_EQ(Sorted(found), Sorted(fallback));
        } else {
            const std::vector<std::string> memory = Ranked(*address.memory, c.request);
            EXPECT_EQ(Sorted(fallback), Sorted(memory));
            if (c.forms == TForms::Same) {
                EXPECT_EQ(Sorted(found), Sorted(memory));
            } else {
                const std::vector<std::string> all = Sorted(memory);
                const std::vector<std::string> some = Sorted(found);
                EXPECT_TRUE(std::includes(all.begin(), all.end(), some.begin(), some.end()));
                EXPECT_LT(found.size(), memory.size());
                ASSERT_FALSE(memory.empty());
                EXPECT_EQ(memory[0], c.first);
            }
        }
        if (c.first) {
            ASSERT_FALSE(found.empty());
            EXPECT_EQ(found[0], c.first);
        } else {
            EXPECT_TRUE(found.empty());
        }
    }
}

TEST(Type1MapDataBaseFindAddress, ALocalityThatNamesNoPlace) {
    // The find of every data base then looks for the street anywhere; through
    // the text indexes a street counts only inside the places table 19 files
    // it under.
    TAddressMap address;
    const AddressFindParam request = Request(u"Kungsgatan", u"Lund", u"");
    EXPECT_TRUE(Ranked(*address.db, request).empty());
    EXPECT_FALSE(Ranked(*address.memory, request).empty());
}

uint32_t BigEndian32(const Testing::Bytes& bytes, size_t at) {
    return uint32_t(bytes.at(at)) << 24 | uint32_t(bytes.at(at + 1)) << 16 | uint32_t(bytes.at(at + 2)) << 8 |
           bytes.at(at + 3);
}

// The Result of opening the bytes and finding a street by place and postcode in them.
uint32_t FindResult(const Testing::Bytes& bytes) {
    return ResultOf([&] {
        auto db = Testing::OpenZrm1(bytes);
        FindAddress(*db, Request(u"Kungsgatan", u"Göteborg", u"411 01"));
    });
}

TEST(Type1MapDataBaseFindAddress, DamagedStreetAreasGiveAResult) {
    const TFixture fixture;
    ASSERT_EQ(FindResult(fixture.file.bytes), Result::Success);
    constexpr uint16_t KStreetAreas = 19;
    // Each node of table 19 stating more values, then more children, than the table holds.
    for (size_t node : fixture.file.indexNodes.at(KStreetAreas)) {
        const size_t values = node + 1 + fixture.file.bytes.at(node);
        const size_t children = values + 4 + 4 * size_t(BigEndian32(fixture.file.bytes, values));
        for (size_t field : {values, children}) {
            SCOPED_TRACE("node at " + std::to_string(node) + ", count at " + std::to_string(field));
            Zrm1File damaged = fixture.file;
            damaged.Put(field, 0x40000000, 4);
            EXPECT_EQ(FindResult(damaged.bytes), Result::Corrupt);
        }
    }
    // The file cut anywhere inside the table.
    for (size_t end = fixture.file.tableStarts.at(KStreetAreas); end < fixture.file.bytes.size(); ++end) {
        SCOPED_TRACE("cut at " + std::to_string(end));
        const uint32_t code = FindResult(fixture.file.Prefix(end));
        EXPECT_TRUE(code == Result::Corrupt || code == Result::EndOfData) << code;
    }
}

} // namespace
} // namespace ZandrivelCore
