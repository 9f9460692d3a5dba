#include "support/SyntheticTown.h"

#include "geometry/ops/ClipRegion.h"
#include "mapdata/objects/MapObject.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

// The road loader hands out every road of the town, and the minor layer holds
// the signals and junction objects the junction tests rely on.
TEST(SyntheticTownTest, RoadLoaderSeesEveryRoad) {
    const std::shared_ptr<CMemoryMapDataBase> town = Town::MakeSyntheticTown();
    std::vector<uint64_t> roads;
    town->LoadRoads(
        [&](MapObjectPointer road) {
            roads.push_back(road->Identifier());
            return true;
        },
        Rect(Rect::Lowest, Rect::Lowest, Rect::Highest, Rect::Highest), nullptr, KAllRouteTypes);
    std::vector<uint64_t> expected;
    for (uint64_t id = Town::Id(Town::Object::MainStreetWest); id <= Town::Id(Town::Object::ExitLink); ++id)
        expected.push_back(id);
    EXPECT_EQ(roads, expected);

    std::vector<MapObjectPointer> minor;
    const String condition(u"(@feature_type=='jct') or (@feature_type=='trf')");
    town->FindInLayerWithFunction(String(Town::KMinorLayer),
                                  ClipRegion(Rect(Rect::Lowest, Rect::Lowest, Rect::Highest, Rect::Highest)), minor,
                                  &condition);
    EXPECT_EQ(minor.size(), 4u);
}

} // namespace
