/*
 * Formats a few parameters into PROJ definition strings and passes each to MakeProjection, whose
 * result is returned unchanged.
 */
#include "geometry/ProjectionBuilders.h"

#include "foundation/String.h"
#include "geometry/Projection.h"

#include <fmt/format.h>

namespace ZandrivelCore {

namespace {
std::unique_ptr<Projection> MakeFromUtf8(const std::string& text) {
    return MakeProjection(String(text));
}
} // namespace

std::unique_ptr<Projection> MakeEqcProjection(const Point2<double>& centralLongitudeAndTrueScaleLatitude) {
    // The pair is read crosswise: y becomes lat_ts and x becomes lon_0, so {10.5, 45.5} gives
    // "+lat_ts=45.5 +lon_0=10.5". Equal a and b make the earth a sphere.
    return MakeFromUtf8(fmt::format("+proj=eqc +lat_ts={} +lon_0={} +x_0=0 +y_0=0 +R_A +a=6378137 +b=6378137 +no_defs",
                                    centralLongitudeAndTrueScaleLatitude.y, centralLongitudeAndTrueScaleLatitude.x));
}

std::unique_ptr<Projection> MakeMercatorProjection(double centralLongitude) {
    return MakeFromUtf8(
        fmt::format("+proj=merc +lon_0={} +k=1 +x_0=0 +y_0=0 +a=6378137 +b=6378137 +no_defs", centralLongitude));
}

std::unique_ptr<Projection> MakeMillerProjection(double centralLongitude) {
    return MakeFromUtf8(
        fmt::format("+proj=mill +lon_0={} +k=1 +x_0=0 +y_0=0 +R_A +a=6378137 +b=6378137 +no_defs", centralLongitude));
}

std::unique_ptr<Projection> MakeUtmProjection(const UtmProjectionParam& param) {
    // Codes other than 0 and 1 fall through to WGS66. Zone 33 with north false yields "+zone=33
    // +south"; the northern hemisphere adds no flag.
    const char* ellipsoid = param.ellipsoidCode == 0 ? "WGS84" : param.ellipsoidCode == 1 ? "WGS72" : "WGS66";
    return MakeFromUtf8(fmt::format("+proj=utm +zone={}{} +ellps={} +no_defs", param.zone,
                                    param.north ? "" : " +south", ellipsoid));
}

} // namespace ZandrivelCore
