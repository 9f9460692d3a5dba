/*
 * Turns the waypoints, tracks and routes read from a GPX file into one list of map objects.
 * GpxMapObjects walks the three lists in turn, and each item passes through NewGpxObject, which
 * copies its name and points, so the result does not depend on the GpxData afterwards. The layer
 * name and projection are shared pointers held in common by the objects of a list.
 */
#include "mapdata/exchange/GpxMapObjects.h"

#include "mapdata/exchange/GpxData.h"
#include "mapdata/objects/BasicMapObject.h"
#include "mapdata/objects/FeatureInfo.h"

#include <span>

namespace ZandrivelCore {

namespace {

// Both 32-bit object values -1: the objects were selected by no condition
// and no request.
constexpr int64_t KNoIndices = -1;

MapObjectPointer NewGpxObject(const std::shared_ptr<const String>& layer, MapObjectType type,
                              const std::shared_ptr<const Projection>& projection, FeatureInfo featureInfo,
                              const String& name, std::span<const Point> points) {
    // Held by a unique_ptr while the name and points are copied, so an exception there frees the
    // object; release() then hands it to the MapObjectPointer.
    auto object = std::make_unique<COnCurveMapObject>(layer, type, projection, 0, KNoIndices);
    object->SetFeatureInfo(featureInfo);
    object->SetStringAttributes(name);
    // Every point as the file gives it, repeats included.
    object->AppendContour().Points().assign(points.begin(), points.end());
    return MapObjectPointer(object.release());
}

void AppendLines(MapObjectList& objects, const std::vector<GpxTrack>& lines, const char* layerName,
                 const std::shared_ptr<const Projection>& projection, FeatureInfo featureInfo) {
    // Made once, outside the loop, so that a thousand tracks share one string instead of holding a
    // thousand copies.
    const auto layer = std::make_shared<const String>(layerName);
    for (const GpxTrack& line : lines)
        objects.push_back(NewGpxObject(layer, MapObjectType::Line, projection, featureInfo, line.name, line.points));
}

} // namespace

FeatureInfo GpxWaypointFeatureInfo() noexcept {
    // Level 4: bits 2, 3 and 5 clear, bit 4 set.
    const uint32_t word = FeatureInfo(FeatureType::FromLetters("wpt")).Word();
    return FeatureInfo::FromWord((word & ~uint32_t(0x2C)) | 0x10);
}

FeatureInfo GpxTrackFeatureInfo() noexcept {
    // Starts from the waypoint word and replaces only the feature type, so a change of level made
    // there reaches tracks and routes too.
    FeatureInfo info = GpxWaypointFeatureInfo();
    info.SetFeatureType(FeatureType::FromLetters("trp"));
    return info;
}

FeatureInfo GpxRouteFeatureInfo() noexcept {
    FeatureInfo info = GpxWaypointFeatureInfo();
    info.SetFeatureType(FeatureType::FromLetters("rut"));
    return info;
}

MapObjectList GpxMapObjects(const GpxData& data, const std::shared_ptr<const Projection>& projection) {
    MapObjectList objects;
    // Each item gives exactly one object, so this is the final size: 2 waypoints, 1 track and 3
    // routes reserve 6.
    objects.reserve(data.waypoints.size() + data.tracks.size() + data.routes.size());
    const auto waypointLayer = std::make_shared<const String>(KGpxWaypointLayer);
    for (const GpxWaypoint& waypoint : data.waypoints)
        objects.push_back(NewGpxObject(waypointLayer, MapObjectType::Point, projection, GpxWaypointFeatureInfo(),
                                       waypoint.name, std::span<const Point>(&waypoint.position, 1)));
    AppendLines(objects, data.tracks, KGpxTrackLayer, projection, GpxTrackFeatureInfo());
    AppendLines(objects, data.routes, KGpxRouteLayer, projection, GpxRouteFeatureInfo());
    return objects;
}

} // namespace ZandrivelCore
