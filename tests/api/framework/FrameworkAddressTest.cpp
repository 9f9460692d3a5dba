// Addresses through the framework: of found objects, of display points as
// the view shows them, and as the names that group found objects.

#include "api/find/internal/GroupFoundObjects.h"
#include "api/framework/Framework.h"
#include "api/framework/FrameworkParam.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "mapdata/addresses/Address.h"
#include "mapdata/addresses/AddressAtPoint.h"
#include "mapdata/db/MemoryMapDataBase.h"
#include "mapdata/find/FindParam.h"
#include "mapdata/find/MapObjectGroup.h"
#include "mapdata/objects/FeatureInfo.h"
#include "rendering/dataset/FrameworkEngine.h"
#include "rendering/dataset/FrameworkMapDataSet.h"
#include "rendering/queries/MapAddress.h"
#include "rendering/view/Map.h"
#include "support/AddressTestMap.h"
#include "support/FoundObjectTestSupport.h"
#include "support/MapUnitTestSupport.h"
#include "support/MapViewTestSupport.h"
#include "support/OutlineTestSupport.h"

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;
using namespace std::literals;

namespace {

// A side of 100 km in map units.
constexpr int32_t KHalfSide = 50000 * KMetre;

// Takes corners in metres and scales them to map units, going round from x0, y0 by way of x1, y0.
Contour Box(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return MakeContour({{x0 * KMetre, y0 * KMetre},
                        {x1 * KMetre, y0 * KMetre},
                        {x1 * KMetre, y1 * KMetre},
                        {x0 * KMetre, y1 * KMetre}},
                       true);
}

// A 400 x 300 view over a small town at the origin: building 8 of Station
// Road in Newtown, the building knowing only its number.
class FrameworkAddress : public ::testing::Test {
protected:
    // Lays out the map so that the parts of an address come from different objects: the number
    // from the building, the street from a road 10 m below the building's lower edge, the town
    // from a polygon around both. Moving any of them can change the addresses the tests expect.
    void SetUp() override {
        auto dataSet = MakeMapDataSet(UnitScaleProjection(), Rect(-KHalfSide, -KHalfSide, KHalfSide, KHalfSide));
        // The cast to a reference throws if the main map is of another class, so a wrong data set
        // fails here and not later.
        auto& main = dynamic_cast<CMemoryMapDataBase&>(*dataSet->MainMap());
        // The sv suffix keeps the NUL at the start, where a plain literal would end. With nothing
        // before that NUL the building has attributes but no label.
        main.AddObject(MapObjectType::Polygon, String("building"), Box(-10, -10, 10, 10),
                       String(u"\0addr:housenumber=8"sv), FeatureInfo(FeatureType::FromLetters("bui")));
        main.AddObject(MapObjectType::Line, String("road"),
                       MakeContour({{-100 * KMetre, -20 * KMetre}, {100 * KMetre, -20 * KMetre}}),
                       String("Station Road"), FeatureInfo(FeatureType::ResidentialRoad));
        main.AddObject(MapObjectType::Polygon, String("place/major"), Box(-3000, -3000, 3000, 3000), String("Newtown"),
                       FeatureInfo(FeatureType::FromLetters("tow")));
        framework = std::make_unique<Framework>();
        FrameworkParam param;
        param.mapFileName = String("test");
        param.viewWidth = 400;
        param.viewHeight = 300;
        uint32_t code = 1;
        framework->Init(code, param, dataSet->Engine(), dataSet);
        // Init reports through code, not by a return value. A fatal failure in SetUp keeps the
        // test's body from running on a framework that isn't ready.
        ASSERT_EQ(code, Result::Success);
        // Puts the building at the origin in the middle of the view, where the tests with display
        // points look for it.
        ASSERT_EQ(framework->SetViewCentre({0, 0}, CoordType::MapUnits), Result::Success);
        ASSERT_EQ(framework->SetScaleDenominator(5000), Result::Success);
    }

    // Hands the building over to the caller, or null unless exactly one object is found, so
    // callers assert the pointer first. EXPECT is used because ASSERT can't stand in a function
    // that returns a value.
    MapObjectPointer Building() {
        FindParam param;
        param.layers = String("building");
        MapObjectList found;
        EXPECT_EQ(framework->Find(found, param), Result::Success);
        return found.size() == 1 ? std::move(found[0]) : nullptr;
    }

    std::unique_ptr<Framework> framework;
};

TEST_F(FrameworkAddress, ABuildingGivesItsNumberStreetAndTown) {
    const auto building = Building();
    ASSERT_TRUE(building);
    Address address;
    // A stale value that must be gone afterwards: the expected text has no post code.
    address.postCode.Set("left over");
    ASSERT_EQ(framework->GetAddress(address, *building), Result::Success);
    EXPECT_EQ(address.ToString().ToUtf8(), "building=8, street=Station Road, locality=Newtown");

    // The same address as plain text: parts joined by commas without their names, and the old
    // content replaced.
    String text("left over");
    ASSERT_EQ(framework->GetAddressText(text, *building), Result::Success);
    EXPECT_EQ(text.ToUtf8(), "8, Station Road, Newtown");
}

// The building that GetAddress completes from its surroundings is not enough here, as its own
// attributes hold only a number. The second object carries number, street, city and country itself
// and is never added to the map.
TEST_F(FrameworkAddress, TheDetailedAddressOfAnObjectIsFoundOnlyWhenComplete) {
    const auto building = Building();
    ASSERT_TRUE(building);
    Address address;
    address.postCode.Set("left over");
    EXPECT_EQ(framework->GetAddressDetailed(address, *building), Result::NotFound);
    // Checked after NotFound, so the address is cleared even when the call fails.
    EXPECT_EQ(address.postCode.ToUtf8(), "") << "emptied first";

    const auto complete =
        MakeObject({.word = FeatureInfo(FeatureType::FromLetters("bui")).Word(),
                    .attributes = u"\0addr:housenumber=12\0addr:street=High Street\0addr:city=Oxford\0_c=GB"s});
    ASSERT_EQ(framework->GetAddressDetailed(address, *complete), Result::Success);
    // The country GB is in the attributes but not in this text.
    EXPECT_EQ(address.ToStringWithPosition(false, nullptr).ToUtf8(), "12, High Street, Oxford");
}

TEST_F(FrameworkAddress, AnAddressAtADisplayPointIsTheBuildersAsTheViewShowsIt) {
    // Lies inside the building, which reaches 10 m from the origin each way.
    const Point2<double> mapPoint{3 * KMetre, 2 * KMetre};
    struct Case {
        const char* name;
        bool perspective;
        bool complete;
    } cases[] = {
        {"complete", false, true},
        {"building and street only", false, false},
        {"complete in perspective", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before ConvertPoint: the pixel belongs to the view as it is then, and a later
        // change of perspective would make it stand for another place.
        ASSERT_EQ(framework->SetPerspective(c.perspective), Result::Success);
        uint32_t code = 1;
        const Point2<double> pixel =
            framework->ConvertPoint(mapPoint, CoordType::MapUnits, CoordType::DisplayPixels, code);
        ASSERT_EQ(code, Result::Success);
        // The builder is called directly with the view's own perspective, and the framework must
        // give the same text.
        const Address expected = BuildAddressAtPoint(
            *framework->Map(), pixel.x, pixel.y, CoordType::DisplayPixels, framework->PerspectiveContext(), "",
            c.complete ? AddressCompleteness::Complete : AddressCompleteness::BuildingAndStreet);
        Address address;
        ASSERT_EQ(framework->GetAddressAtPoint(address, pixel, CoordType::DisplayPixels, c.complete), Result::Success);
        EXPECT_EQ(address.ToString().ToUtf8(), expected.ToString().ToUtf8());
        // Fixed values as well, since two empty addresses would also agree. The locality is there
        // only when a complete address is asked for.
        EXPECT_EQ(address.building.ToUtf8(), "8");
        EXPECT_EQ(address.locality.Empty(), !c.complete);
    }
}

// 1e12 is far above the 2.1e9 or so that an int32_t can hold. NaN fits no integer either and must
// give the same error, not an arbitrary point. The stale street shows that the address is emptied
// on failure too.
TEST_F(FrameworkAddress, APointOffTheCoordinateRangeFailsWithAnEmptyAddress) {
    struct Case {
        const char* name;
        Point2<double> point;
    } cases[] = {
        {"beyond the range", {1e12, 0}},
        {"no number", {std::numeric_limits<double>::quiet_NaN(), 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Address address;
        address.street.Set("left over");
        EXPECT_EQ(framework->GetAddressAtPoint(address, c.point, CoordType::MapMetres, true),
                  Result::FixedPointOverflow);
        EXPECT_EQ(address.ToString().ToUtf8(), "");
    }
}

TEST_F(FrameworkAddress, TwoObjectsWithOneAddressShareAGroupNamedByIt) {
    // Without their address the matches would name the two pieces apart.
    const uint32_t building = FeatureInfo(FeatureType::FromLetters("bui")).Word();
    // The s suffix keeps the embedded NULs. As the text begins with one, it can be appended to
    // "ref=K1" and its first attribute stays separate.
    const std::u16string address = u"\0addr:housenumber=12\0addr:street=High Street\0addr:city=Oxford\0_c=GB"s;
    MapObjectList found;
    found.push_back(MakeObject({.word = building, .attributes = u"\0ref=K1"s + address, .identifier = 1, .key = 2}));
    found.push_back(MakeObject({.attributes = u"\0ref=K3"s, .identifier = 2, .key = 3}));
    found.push_back(MakeObject({.word = building, .attributes = u"\0ref=K2"s + address, .identifier = 3, .key = 1}));
    FindParam param;
    // As a prefix, "K" matches the ref of all three objects, so only the shared address can bring
    // the first and third together. The second has no address and is named by its match.
    param.text = String("K");
    param.flags = StringMatchFlags(StringMatchFlags::Prefix, StringMatchFlags::Fold);
    std::vector<MapObjectGroup> groups;
    GroupFoundObjects(*framework, groups, std::move(found), param);
    std::vector<std::string> names;
    for (const MapObjectGroup& group : groups)
        names.push_back(group.name.ToUtf8());
    // The short form: no country.
    ASSERT_EQ(names, (std::vector<std::string>{"12, High Street, Oxford", "[ref=K3]"}));
    // The comparison of names above stops the test if the groups differ, so groups[0] exists here.
    // The expected order 3, 1 is the reverse of the order of insertion and agrees with the keys, 1
    // before 2.
    std::vector<uint64_t> identifiers;
    for (const auto& object : groups[0].objects)
        identifiers.push_back(object->Identifier());
    EXPECT_EQ(identifiers, (std::vector<uint64_t>{3, 1}));
}

// As the find-address dialog asks: at most 100 objects, fuzzy.
TEST(FrameworkFindAddress, FindsTheBuildingOfAStreetTypedWrongInItsLocality) {
    auto dataSet = std::make_shared<FrameworkMapDataSet>(std::make_shared<FrameworkEngine>(), MakeAddressTestMap());
    Framework framework;
    FrameworkParam param;
    param.mapFileName = String("address test map");
    param.viewWidth = 400;
    param.viewHeight = 300;
    uint32_t code = 1;
    framework.Init(code, param, dataSet->Engine(), dataSet);
    ASSERT_EQ(code, Result::Success);

    MapObjectList found;
    // Something for FindAddress to clear; the loop further down looks for its label among the
    // results.
    found.push_back(MakeObject({.attributes = u"left over"}));
    Address address;
    address.building.Set("16");
    // One letter short of "Kungsgatan", so that only the fuzzy search can find it.
    address.street.Set("Kungsgtan");
    address.locality.Set("Göteborg");
    ASSERT_EQ(framework.FindAddress(found, 100, address, true), Result::Success);
    ASSERT_FALSE(found.empty());
    EXPECT_LE(found.size(), 100u);
    // Only the first result is held to the exact building; others may follow it, up to the limit
    // of 100.
    EXPECT_EQ(found[0]->StringAttribute(Text(u"addr:housenumber")).ToUtf8(), "16");
    EXPECT_EQ(found[0]->StringAttribute(Text(u"addr:street")).ToUtf8(), "Kungsgatan");
    for (const auto& object : found)
        EXPECT_NE(object->Label().ToUtf8(), "left over") << "emptied first";

    // Without edits the typing error finds nothing.
    ASSERT_EQ(framework.FindAddress(found, 100, address, false), Result::Success);
    // The list still held the fuzzy results before this call, so an empty one also shows that a
    // search without matches clears it, and that finding nothing counts as Success.
    EXPECT_TRUE(found.empty());
}

} // namespace
