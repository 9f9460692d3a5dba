#include "mapdata/find/FindParam.h"

namespace ZandrivelCore {

namespace {

// One empty open contour in map units: what callers fill point by point.
MapGeometry EmptyMapUnitGeometry() {
    MapGeometry geometry;
    geometry.contours.emplace_back();
    geometry.coordType = CoordType::MapUnits;
    geometry.closed = false;
    return geometry;
}

} // namespace

FindParam::FindParam() : clip(EmptyMapUnitGeometry()), location(EmptyMapUnitGeometry()) {}

} // namespace ZandrivelCore
