/*
 * Checks how an address is built from a position or a found object on a map. TownMap supplies a
 * small town in memory whose building, street and town each contribute one part of the address, so
 * the expected text follows from its geometry. The same point is then given in several coordinate
 * types, with and without perspective, and must lead to the same address, while a point too far
 * away must fail. The last test replaces the main map by one that does its own reverse geocoding
 * and records what it was asked.
 */
#include "rendering/queries/MapAddress.h"

#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "graphics/context/PerspectiveGraphicsContext.h"
#include "graphics/context/PerspectiveView.h"
#include "mapdata/addresses/Address.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/db/MapDataContext.h"
#include "mapdata/db/MemoryMapDataBase.h"
#include "mapdata/find/FindParam.h"
#include "mapdata/objects/FeatureInfo.h"
#include "rendering/view/Map.h"
#include "support/MapUnitTestSupport.h"
#include "support/MapViewTestSupport.h"
#include "support/OutlineTestSupport.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;
using namespace std::literals;

namespace {

// A side of 100 km in map units.
constexpr int32_t KAddressHalfSide = 50000 * KMetre;

// A view of 400 x 300 pixels over a small town at the origin: a building
// with its number, its street, a town around them.
std::unique_ptr<CMap> TownMap() {
    auto map = MakeTestMap(UnitScaleProjection(), KAddressHalfSide, 400, 300);
    // The cast to a reference throws std::bad_cast if the test map's main data base is not in
    // memory, so the objects below cannot be lost unnoticed.
    auto& main = dynamic_cast<CMemoryMapDataBase&>(*map->MainDataBase());
    // Takes two opposite corners in metres and gives a closed contour in map units: box(-10, -10,
    // 10, 10) is a square of 20 m around the origin.
    const auto box = [](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        return MakeContour({{x0 * KMetre, y0 * KMetre},
                            {x1 * KMetre, y0 * KMetre},
                            {x1 * KMetre, y1 * KMetre},
                            {x0 * KMetre, y1 * KMetre}},
                           true);
    };
    // The text starts with a null character, so the number is an attribute and the label before it
    // is empty. The sv suffix keeps the full length; as a plain pointer the text would end at that
    // first null.
    main.AddObject(MapObjectType::Polygon, String("building"), box(-10, -10, 10, 10), String(u"\0addr:housenumber=8"sv),
                   FeatureInfo(FeatureType::FromLetters("bui")));
    // The road runs at y = -20 m, 10 m below the building's lower edge, so the street has to be
    // found near the building and not at it.
    main.AddObject(MapObjectType::Line, String("road"),
                   MakeContour({{-100 * KMetre, -20 * KMetre}, {100 * KMetre, -20 * KMetre}}), String("Station Road"),
                   FeatureInfo(FeatureType::ResidentialRoad));
    main.AddObject(MapObjectType::Polygon, String("place/major"), box(-3000, -3000, 3000, 3000), String("Newtown"),
                   FeatureInfo(FeatureType::FromLetters("tow")));
    return map;
}

TEST(MapAddress, FoundBuildingGivesItsStreetAndTown) {
    const auto map = TownMap();
    FindParam param;
    param.layers = String("building");
    const auto found = map->Find(param, nullptr);
    ASSERT_EQ(found.size(), 1u);
    Address address;
    map->GetAddress(address, *found[0], String());
    EXPECT_EQ(address.building.ToUtf8(), "8");
    EXPECT_EQ(address.street.ToUtf8(), "Station Road");
    EXPECT_EQ(address.locality.ToUtf8(), "Newtown");

    // Starts as true, so that the false expected below shows the call has set it.
    // GetAddressForObject gives just the building's own number, where GetAddress above also took
    // the street and town from around it.
    bool complete = true;
    const Address own = map->GetAddressForObject(*found[0], String(), complete);
    EXPECT_EQ(own.ToString().ToUtf8(), "building=8");
    EXPECT_FALSE(complete);
}

TEST(MapAddress, EveryCoordinateTypeGivesTheSameAddress) {
    const auto map = TownMap();
    // 3 m and 2 m from the origin, inside the building's square, so the house number belongs to
    // the address.
    const Point2<double> mapPoint{3 * KMetre, 2 * KMetre};
    const Address expected = BuildAddressAtPoint(*map, mapPoint.x, mapPoint.y, CoordType::MapUnits, nullptr, "",
                                                 AddressCompleteness::Complete);
    EXPECT_EQ(expected.ToString().ToUtf8(), "building=8, street=Station Road, locality=Newtown");

    // The size is that of the map's view, so that display pixels mean the same in both. It is
    // declared before the perspective context drawn on it and so is destroyed after it.
    C32BitColorBitmapGraphicsContext target(map->Engine(), 400, 300);
    const PerspectiveView view = Testing::TiltedNorthView();
    CPerspectiveGraphicsContext tilted(target, SetPerspectiveView(view));

    struct TCase {
        const char* name;
        CoordType type;
        GraphicsContext* perspective;
    };
    const TCase cases[] = {
        {"degrees", CoordType::Degrees, nullptr},
        {"display pixels", CoordType::DisplayPixels, nullptr},
        {"display pixels in perspective", CoordType::DisplayPixels, &tilted},
        {"map metres", CoordType::MapMetres, nullptr},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        // The point is converted with the same type and perspective that are passed on below, so
        // the address is right only if BuildAddressAtPoint undoes exactly this conversion.
        const Point2<double> at = map->ConvertPoint(mapPoint, CoordType::MapUnits, row.type, row.perspective);
        const Address address =
            BuildAddressAtPoint(*map, at.x, at.y, row.type, row.perspective, "", AddressCompleteness::Complete);
        EXPECT_EQ(address.ToString().ToUtf8(), expected.ToString().ToUtf8());
    }
}

TEST(MapAddress, PositionFarOffTheMapFails) {
    const auto map = TownMap();
    try {
        BuildAddressAtPoint(*map, 1e12, 0, CoordType::MapMetres, nullptr, "", AddressCompleteness::Complete);
        // Reached only if nothing was thrown. The position is 1e12 m out, 20 million times the
        // map's half side of 50 km.
        ADD_FAILURE() << "no failure";
    } catch (const Result& result) {
        EXPECT_EQ(result.Code(), Result::FixedPointOverflow);
    }
}

// A main map answering every address from its online service; it has no
// objects of its own to look at.
class TReverseGeocodingDataBase final : public CMapDataBase {
public:
    TReverseGeocodingDataBase() {
        SetProjection(UnitScaleProjection());
        SetExtent(Rect(-KAddressHalfSide, -KAddressHalfSide, KAddressHalfSide, KAddressHalfSide));
    }
    std::unique_ptr<CMapDataContext> CreateContext() override { throw Result(Result::Unimplemented); }
    bool CanReverseGeocode() const override { return true; }
    // Sets the street and nothing else, so any other part in the final address would have come
    // from elsewhere. The position arrives in degrees, although the test asks in display pixels.
    void ReverseGeocode(Address& address, const Point2<double>& degrees, const char* language) override {
        asked = degrees;
        // Stored as a std::string, which copies the text, so the check after the call does not
        // depend on the caller's pointer.
        askedLanguage = language;
        address.street.Set("Service Street");
    }

    Point2<double> asked;
    std::string askedLanguage;
};

TEST(MapAddress, ReverseGeocodingMainMapAnswers) {
    auto main = std::make_unique<TReverseGeocodingDataBase>();
    // Taken before the data set takes over ownership, to read afterwards what the service was
    // asked.
    TReverseGeocodingDataBase& service = *main;
    auto dataSet = std::make_shared<FrameworkMapDataSet>(std::make_shared<FrameworkEngine>(), std::move(main));
    CMap map(dataSet, 400, 300);
    // The expected position comes from the map's own conversion of the same pixel, so no projected
    // numbers need to be written down here.
    const Point2<double> degrees = map.ConvertPoint({100, 50}, CoordType::DisplayPixels, CoordType::Degrees, nullptr);
    const Address address =
        BuildAddressAtPoint(map, 100, 50, CoordType::DisplayPixels, nullptr, "de", AddressCompleteness::Complete);
    EXPECT_EQ(address.ToString().ToUtf8(), "street=Service Street");
    EXPECT_DOUBLE_EQ(service.asked.x, degrees.x);
    EXPECT_DOUBLE_EQ(service.asked.y, degrees.y);
    EXPECT_EQ(service.askedLanguage, "de");
}

} // namespace
