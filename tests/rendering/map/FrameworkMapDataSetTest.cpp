/*
 * Checks a data set that pairs a given main map with a writable map of its own. The tests follow
 * the set from construction through sharing copies to changes in its extent, and add objects
 * through the writable map to see who notices them. One further test pins the defaults of the
 * drawing parameters.
 */
#include "rendering/map/FrameworkMapDataSet.h"

#include "foundation/core/Result.h"
#include "geometry/projection/Projection.h"
#include "geometry/projection/ProjectionBuilders.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/db/MapDataBaseSpec.h"
#include "mapdata/db/MemoryMapData.h"
#include "mapdata/db/MemoryMapDataBase.h"
#include "rendering/map/FrameworkEngine.h"
#include "rendering/map/MapDrawParam.h"
#include "support/OutlineTestSupport.h"

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using ZandrivelCore::Testing::MakeContour;

namespace {

// The polygon's bounds, (-1000, -2000) to (3000, 4000), are the extent the tests expect from the
// set.
std::unique_ptr<CMapDataBase> MainMapWithSquare() {
    MapDataBaseSpec spec;
    spec.projection = MakeMercatorProjection(0);
    auto main = std::make_unique<CMemoryMapDataBase>(spec);
    main->AddObject(MapObjectType::Polygon, String("land"),
                    MakeContour({{-1000, -2000}, {3000, -2000}, {3000, 4000}, {-1000, 4000}}, true), String(),
                    FeatureInfo());
    return main;
}

// The cast is unchecked, so the argument must be a CMemoryMapDataBase. The count is read while the
// guard still holds the mutex of the shared data.
size_t ObjectCount(CMapDataBase& dataBase) {
    auto& memory = static_cast<CMemoryMapDataBase&>(dataBase);
    const std::lock_guard lock(memory.SharedData().Mutex());
    return memory.SharedData().Objects().size();
}

} // namespace

TEST(FrameworkMapDataSet, HoldsTheMainMapAndAWritableMap) {
    FrameworkMapDataSet set(std::make_shared<FrameworkEngine>(), MainMapWithSquare());
    int32_t counter = 0;
    auto array = set.MapDataBaseArray(&counter);
    ASSERT_EQ(array->size(), 2u);
    EXPECT_EQ(counter, 1);
    // Handles are consecutive from 65536, with the main map first.
    EXPECT_EQ((*array)[0]->MapHandle(), 65536u);
    EXPECT_EQ((*array)[1]->MapHandle(), 65537u);
    EXPECT_EQ((*array)[0], set.MainMap());
    EXPECT_NE((*array)[1]->Writable(), nullptr);
    EXPECT_TRUE((*array)[0]->HasSameProjection(*(*array)[1]));
    // The writable map is still empty, so the main map alone decides the extent.
    RectFP extent = set.Extent();
    EXPECT_EQ(extent.minX, -1000);
    EXPECT_EQ(extent.minY, -2000);
    EXPECT_EQ(extent.maxX, 3000);
    EXPECT_EQ(extent.maxY, 4000);
}

TEST(FrameworkMapDataSet, RefusesAMissingMainMap) {
    // Catching the Result by hand lets the test check its code as well as its type.
    try {
        FrameworkMapDataSet set(std::make_shared<FrameworkEngine>(), nullptr);
        FAIL() << "no error";
    } catch (const Result& result) {
        EXPECT_EQ(result.Code(), Result::InvalidArgument);
    }
}

TEST(FrameworkMapDataSet, CopySharesTheWritableMapsObjects) {
    FrameworkMapDataSet set(std::make_shared<FrameworkEngine>(), MainMapWithSquare());
    auto copy = set.Copy(CloneMode::Share);
    EXPECT_EQ(copy->MapCount(), 2u);
    EXPECT_EQ(copy->ChangeCounter(), set.ChangeCounter());
    EXPECT_EQ(copy->Extent().maxY, 4000);
    // A shared copy has a writable map object of its own, but both maps work on the same objects.
    // Adding through either one therefore shows in the other: the count goes to 1, then to 2.
    EXPECT_NE(copy->WritableMap(), set.WritableMap());
    EXPECT_EQ(copy->Engine(), set.Engine());
    auto& original = static_cast<CMemoryMapDataBase&>(*set.WritableMap());
    original.AddObject(MapObjectType::Point, String("pins"), MakeContour({{5, 5}}), String(), FeatureInfo());
    EXPECT_EQ(ObjectCount(*copy->WritableMap()), 1u);
    auto& copied = static_cast<CMemoryMapDataBase&>(*copy->WritableMap());
    copied.AddObject(MapObjectType::Point, String("pins"), MakeContour({{60000, 60000}}), String("Inn"), FeatureInfo());
    EXPECT_EQ(ObjectCount(original), 2u);
}

TEST(FrameworkMapDataSet, UpdateExtentTellsWhetherItChanged) {
    FrameworkMapDataSet set(std::make_shared<FrameworkEngine>(), MainMapWithSquare());
    auto& writable = static_cast<CMemoryMapDataBase&>(*set.WritableMap());
    // The mutex of the set is held around the extent updates and the change between them.
    const std::lock_guard lock(set.Mutex());
    // Construction has already worked out the extent, so there is nothing to change yet.
    EXPECT_FALSE(set.UpdateExtent());
    writable.AddObject(MapObjectType::Point, String("pins"), MakeContour({{9000, 9000}}), String(), FeatureInfo());
    // Adding the point did not update the set's extent by itself. (9000, 9000) lies beyond the old
    // maximum (3000, 4000), so this call finds a difference.
    EXPECT_TRUE(set.UpdateExtent());
}

TEST(CMapDrawParam, Defaults) {
    // Callers that leave a field alone get these values, so changing one here changes what they
    // draw.
    CMapDrawParam param;
    EXPECT_TRUE(param.disabledLayers.empty());
    EXPECT_TRUE(param.drawBackground);
    EXPECT_TRUE(param.clearFirst);
    EXPECT_FALSE(param.clipToMapExtent);
    EXPECT_TRUE(param.drawObjects);
    EXPECT_TRUE(param.drawLabels);
    EXPECT_FALSE(param.fixedLabels);
    EXPECT_FALSE(param.buildings3D);
    EXPECT_FALSE(param.animateTransitions);
    EXPECT_TRUE(param.iconsMayBeCut);
    EXPECT_EQ(param.labelUpdateFrequency, 2);
}
