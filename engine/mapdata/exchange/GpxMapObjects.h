#pragma once

#include "mapdata/objects/MapObject.h"

#include <memory>

namespace ZandrivelCore {

class Projection;
struct GpxData;

// The layers GPX items are loaded into.
inline constexpr const char* KGpxWaypointLayer = "gpx/wpt";
inline constexpr const char* KGpxTrackLayer = "gpx/trk";
inline constexpr const char* KGpxRouteLayer = "gpx/rte";

// The feature-info words of loaded GPX items: the feature types "wpt", "trp"
// and "rut" of non-routes at level 4.
FeatureInfo GpxWaypointFeatureInfo() noexcept;
FeatureInfo GpxTrackFeatureInfo() noexcept;
FeatureInfo GpxRouteFeatureInfo() noexcept;

// One object per waypoint (a point), then per track and per route (open
// lines), each list in file order: identifier 0, both indices -1, the item's
// name as label, one shared layer name per layer and the projection given.
MapObjectList GpxMapObjects(const GpxData& data, const std::shared_ptr<const Projection>& projection);

} // namespace ZandrivelCore
