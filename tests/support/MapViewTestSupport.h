#pragma once

// Map views over in-memory map data, for the tests of map rendering.

#include "foundation/core/String.h"
#include "geometry/projection/Projection.h"
#include "geometry/shapes/Rect.h"
#include "graphics/context/PerspectiveView.h"
#include "mapdata/db/MapDataBaseSpec.h"
#include "mapdata/db/MemoryMapDataBase.h"
#include "mapdata/objects/MapObject.h"
#include "rendering/dataset/FrameworkEngine.h"
#include "rendering/dataset/FrameworkMapDataSet.h"
#include "rendering/view/Map.h"
#include "support/OutlineTestSupport.h"

#include <cmath>
#include <memory>

namespace ZandrivelCore::Testing {

// A map-data set whose main map has the projection and one "land" polygon
// covering the extent (map units), so that the set's extent is that rectangle.
// The main map is handed out through `main` when asked for; the set draws
// with the engine given, or a new one.
inline std::shared_ptr<FrameworkMapDataSet> MakeMapDataSet(std::shared_ptr<const Projection> projection,
                                                           const Rect& extent,
                                                           std::shared_ptr<CEngine> engine = nullptr,
                                                           CMemoryMapDataBase** main = nullptr) {
    MapDataBaseSpec spec;
    spec.projection = std::move(projection);
    auto dataBase = std::make_unique<CMemoryMapDataBase>(spec);
    dataBase->AddObject(MapObjectType::Polygon, String("land"),
                        MakeContour({{extent.minX, extent.minY},
                                     {extent.maxX, extent.minY},
                                     {extent.maxX, extent.maxY},
                                     {extent.minX, extent.maxY}},
                                    true),
                        String(), FeatureInfo());
    if (main)
        *main = dataBase.get();
    auto frameworkEngine =
        engine ? std::make_shared<FrameworkEngine>(std::move(engine)) : std::make_shared<FrameworkEngine>();
    return std::make_shared<FrameworkMapDataSet>(std::move(frameworkEngine), std::move(dataBase));
}

// The map point (whole map units) shown at the display pixel.
inline OutlinePoint MapPointAt(const CMap& map, double x, double y) {
    const Point2<double> point =
        map.ConvertPoint(Point2<double>(x, y), CoordType::DisplayPixels, CoordType::MapUnits, nullptr);
    return OutlinePoint(int32_t(std::lround(point.x)), int32_t(std::lround(point.y)));
}

// A transverse Mercator with scale factor 1 on the meridian 0: at the origin
// (map point 0, 0) the projection's scale factor is 1, so a view centred there
// has a rounded scale that is its scale rounded to two significant digits.
inline std::shared_ptr<const Projection> UnitScaleProjection() {
    return MakeProjection(String("+proj=tmerc +lat_0=0 +lon_0=0 +k=1 +x_0=0 +y_0=0 +ellps=WGS84 +units=m +no_defs"));
}

// A view of the display size over a map whose extent is the square of the
// half side (map units) around the origin, on the projection.
inline std::unique_ptr<CMap> MakeTestMap(std::shared_ptr<const Projection> projection, int32_t halfSide, int32_t width,
                                         int32_t height) {
    return std::make_unique<CMap>(MakeMapDataSet(std::move(projection), Rect(-halfSide, -halfSide, halfSide, halfSide)),
                                  width, height);
}

// A 400 x 300 display looking north at a tilt of 30 degrees, with a field of
// view of 60 degrees, from 100 pixels above the flat display point (200, 300).
inline PerspectiveView TiltedNorthView() {
    PerspectiveView view;
    view.eyeX = 200;
    view.eyeY = 300;
    view.eyeZ = 100;
    view.declinationDegrees = 30;
    view.fieldOfViewDegrees = 60;
    view.viewX1 = 400;
    view.viewY1 = 300;
    return view;
}

} // namespace ZandrivelCore::Testing
