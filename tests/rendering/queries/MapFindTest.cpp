#include "foundation/core/String.h"
#include "geometry/shapes/Contour.h"
#include "geometry/shapes/MapGeometry.h"
#include "mapdata/db/MemoryMapDataBase.h"
#include "mapdata/find/FindParam.h"
#include "mapdata/objects/FeatureInfo.h"
#include "rendering/view/Map.h"
#include "support/MapUnitTestSupport.h"
#include "support/MapViewTestSupport.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

using Testing::KMetre;

// A map view of 640 x 480 pixels with a labelled pin at the map point shown
// at each of the pixels.
struct TPinnedMap {
    std::unique_ptr<CMap> map;

    explicit TPinnedMap(const std::vector<std::pair<const char*, Point2<double>>>& pinsAtPixels)
        : map(Testing::MakeTestMap(Testing::UnitScaleProjection(), 200000 * KMetre, 640, 480)) {
        auto& main = dynamic_cast<CMemoryMapDataBase&>(*map->MainDataBase());
        for (const auto& [label, pixel] : pinsAtPixels) {
            const Point2<double> at = map->ConvertPoint(pixel, CoordType::DisplayPixels, CoordType::MapUnits, nullptr);
            Contour point;
            point.Points().push_back(OutlinePoint(RoundHalfAway(at.x), RoundHalfAway(at.y)));
            main.AddObject(MapObjectType::Point, String(u"pin"), point, String(label), FeatureInfo());
        }
    }

    std::set<std::string> Find(const MapGeometry& clip) const {
        FindParam param;
        param.layers = String(u"pin");
        param.clip = clip;
        std::set<std::string> labels;
        for (const auto& object : map->Find(param, nullptr))
            labels.insert(object->Label().ToUtf8());
        return labels;
    }
};

TEST(MapFind, ClipInDisplayPixelsOrDegreesFindsOnlyInside) {
    const TPinnedMap pinned({{"centre", {320, 240}}, {"corner", {10, 10}}, {"beyond", {-2000, 240}}});
    const CMap& map = *pinned.map;
    struct TCase {
        const char* name;
        RectFP rect;
        CoordType type;
        std::set<std::string> found;
    };
    const auto degrees = [&](double x, double y) {
        return map.ConvertPoint({x, y}, CoordType::DisplayPixels, CoordType::Degrees, nullptr);
    };
    const Point2<double> a = degrees(300, 220);
    const Point2<double> b = degrees(340, 260);
    const TCase cases[] = {
        {"the whole display in pixels", RectFP(0, 0, 640, 480), CoordType::DisplayPixels, {"centre", "corner"}},
        {"a box about the centre in pixels", RectFP(300, 220, 340, 260), CoordType::DisplayPixels, {"centre"}},
        {"a box about the centre in degrees",
         RectFP(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)),
         CoordType::Degrees,
         {"centre"}},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(pinned.Find(MapGeometry(row.rect, row.type)), row.found);
    }
    // The default clip has no points: the whole map.
    EXPECT_EQ(pinned.Find(FindParam().clip), (std::set<std::string>{"centre", "corner", "beyond"}));
}

} // namespace
} // namespace ZandrivelCore
