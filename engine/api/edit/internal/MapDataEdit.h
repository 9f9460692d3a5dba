#pragma once

#include "geometry/shapes/Point.h"
#include "mapdata/objects/MapObject.h"

#include <cstdint>
#include <functional>

namespace ZandrivelCore {

class FrameworkMapDataSet;
class MPath;
class MWritableMapDataBase;

// A coordinate in map units rounded half away from zero; Result::FixedPointOverflow
// for one that is not a number or lies outside the 32-bit range.
int32_t CheckedMapUnit(double value);
// Both coordinates as CheckedMapUnit.
Point CheckedMapPoint(const Point2<double>& mapUnits);

// Runs an edit on the writable face of the map with the handle, under the
// set's mutex and through the set, so that the framework and its observers
// hear of it. Result::InvalidArgument when no map has the handle,
// Result::ReadOnlyMap when the map is not writable; a failed edit is not reported.
void EditWritableMap(FrameworkMapDataSet& dataSet, int32_t handle,
                     const std::function<void(MWritableMapDataBase&)>& edit);

// The object type a path makes: a single point a point, open contours a line,
// closed ones a polygon. Result::InvalidArgument for no contours, open and
// closed contours mixed, a closed contour of fewer than 3 points or a single
// point among other contours.
MapObjectType ObjectTypeOfPath(const MPath& path);

} // namespace ZandrivelCore
