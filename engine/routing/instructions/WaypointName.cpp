#include "routing/instructions/WaypointName.h"

#include "geometry/shapes/MapGeometry.h"
#include "mapdata/find/FindParam.h"
#include "mapdata/objects/MapObject.h"
#include "rendering/queries/MapAddress.h"
#include "rendering/view/Map.h"

#include <limits>
#include <string>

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
    for (const MapObjectPointer& object : found) {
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

String WaypointName(CMap& map, const MString& language, Point point) {
    String label = PushpinLabel(map, point);
    if (!label.Empty())
        return label;
    // A point is named by its building and street, as a user would say it.
    const std::string languageCode = language.ToUtf8();
    const Address address = BuildAddressAtPoint(map, point.x, point.y, CoordType::MapUnits, nullptr,
                                                languageCode.c_str(), AddressCompleteness::BuildingAndStreet);
    return address.ToStringWithPosition(false, nullptr);
}

} // namespace ZandrivelCore
