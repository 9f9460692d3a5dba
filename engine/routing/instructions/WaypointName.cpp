#include "routing/instructions/WaypointName.h"

#include "geometry/shapes/MapGeometry.h"
#include "mapdata/find/FindParam.h"
#include "mapdata/objects/MapObject.h"
#include "rendering/map/Map.h"

#include <limits>

namespace ZandrivelCore {

namespace {

// How far from the point (map units, 25 m) a pushpin or waypoint still names it.
constexpr double KPushpinReach = 800;

// The closed square of the reach around the point, in map units.
MapGeometry SquareAround(Point point) {
    const double x = point.x;
    const double y = point.y;
    return MapGeometry(RectFP(x - KPushpinReach, y - KPushpinReach, x + KPushpinReach, y + KPushpinReach),
                       CoordType::MapUnits);
}

// The label of the labelled pushpin or waypoint nearest the point, or empty.
String PushpinLabel(CMap& map, Point point) {
    FindParam param;
    param.layers = String(u"pushpin waypoint");
    param.clip = SquareAround(point);
    const MapObjectList found = map.Find(param, nullptr);
    const MapObject* nearest = nullptr;
    double nearestDistance = std::numeric_limits<double>::infinity();
    for (const std::unique_ptr<MapObject>& object : found) {
        if (object->Label().Empty())
            continue;
        const double distance = object->DistanceFromPoint(Point2<double>(point.x, point.y));
        if (distance < nearestDistance) {
            nearest = object.get();
            nearestDistance = distance;
        }
    }
    return nearest ? String(nearest->Label()) : String();
}

} // namespace

String WaypointName(CMap& map, [[maybe_unused]] const MString& language, Point point) {
    // Without a pushpin the address at the point would name it, but the map
    // view builds no addresses of points: the name is empty then.
    return PushpinLabel(map, point);
}

} // namespace ZandrivelCore
