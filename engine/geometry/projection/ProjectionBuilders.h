#pragma once

#include "geometry/shapes/Point.h"

#include <cstdint>
#include <memory>

namespace ZandrivelCore {

class InputStream;
class Projection;

// The parameters of a UTM projection as map files store them.
struct UtmProjectionParam {
    int32_t zone = 0;
    // True for the northern hemisphere.
    bool north = true;
    // 0 WGS84, 1 WGS72, anything else WGS66.
    int32_t ellipsoidCode = 0;
};

// Each builder formats the PROJ definition text of one map-file projection kind
// (doubles in their shortest exact form) and makes the projection from it; a
// text that PROJ refuses throws Result::Unimplemented.

// Equirectangular on the web-Mercator sphere: x is the central longitude, y the latitude of true scale.
std::unique_ptr<Projection> MakeEqcProjection(const Point2<double>& centralLongitudeAndTrueScaleLatitude);
// Mercator on the web-Mercator sphere; central longitude 0 gives the built-in web Mercator.
std::unique_ptr<Projection> MakeMercatorProjection(double centralLongitude);
// Miller cylindrical on the web-Mercator sphere.
std::unique_ptr<Projection> MakeMillerProjection(double centralLongitude);
// UTM for a zone, hemisphere and ellipsoid.
std::unique_ptr<Projection> MakeUtmProjection(const UtmProjectionParam& param);

// Readers of the projection parameter block of a map file, called after its
// projection code: each skips the eight 32-bit words every block begins with,
// then reads its own parameters. Failures of the stream propagate.

// Equirectangular blocks carry nothing more; the parameters are left as they are.
void ReadEqcProjectionParam(InputStream& stream, Point2<double>& centralLongitudeAndTrueScaleLatitude);
// Mercator and Miller blocks: a signed big-endian central longitude in units of
// 10^-7 degree; gives it in degrees.
double ReadCentralMeridianProjectionParam(InputStream& stream);
// UTM blocks: zone, north flag and ellipsoid code, one byte each.
UtmProjectionParam ReadUtmProjectionParam(InputStream& stream);
// Blocks of the kinds without parameters.
void SkipProjectionParam(InputStream& stream);

} // namespace ZandrivelCore
