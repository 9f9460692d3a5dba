/*
 * Formats PROJ definition texts from projection parameters, and reads such parameters from a
 * big-endian stream. The builders all end in MakeProjection, while the readers begin by passing
 * the block's eight leading words, so a reader must be called exactly at the start of a block.
 * What a reader returns can go straight to a builder: a longitude in degrees or a filled
 * UtmProjectionParam.
 */
#include "geometry/projection/ProjectionBuilders.h"

#include "foundation/core/String.h"
#include "foundation/io/InputStream.h"
#include "geometry/projection/Projection.h"

#include <fmt/format.h>

namespace ZandrivelCore {

namespace {
std::unique_ptr<Projection> MakeFromUtf8(const std::string& text) { return MakeProjection(String(text)); }
// Nothing in the engine reads the eight words; they are passed over.
void SkipLeadingWords(InputStream& stream) {
    for (int i = 0; i < 8; ++i)
        stream.ReadUint32BigEndian();
}
} // namespace

std::unique_ptr<Projection> MakeEqcProjection(const Point2<double>& centralLongitudeAndTrueScaleLatitude) {
    // The point's y goes in first: (10, 50) gives lat_ts=50 and lon_0=10.
    return MakeFromUtf8(fmt::format("+proj=eqc +lat_ts={} +lon_0={} +x_0=0 +y_0=0 +R_A +a=6378137 +b=6378137 +no_defs",
                                    centralLongitudeAndTrueScaleLatitude.y, centralLongitudeAndTrueScaleLatitude.x));
}

std::unique_ptr<Projection> MakeMercatorProjection(double centralLongitude) {
    // For longitude 0 the text has to equal Projection::WebMercatorText character for character,
    // since that selects the built-in projection; reordering a term here would lose it.
    return MakeFromUtf8(
        fmt::format("+proj=merc +lon_0={} +k=1 +x_0=0 +y_0=0 +a=6378137 +b=6378137 +no_defs", centralLongitude));
}

std::unique_ptr<Projection> MakeMillerProjection(double centralLongitude) {
    return MakeFromUtf8(
        fmt::format("+proj=mill +lon_0={} +k=1 +x_0=0 +y_0=0 +R_A +a=6378137 +b=6378137 +no_defs", centralLongitude));
}

std::unique_ptr<Projection> MakeUtmProjection(const UtmProjectionParam& param) {
    const char* ellipsoid = param.ellipsoidCode == 0 ? "WGS84" : param.ellipsoidCode == 1 ? "WGS72" : "WGS66";
    // Zone 33 in the south with ellipsoid code 0 gives "+proj=utm +zone=33 +south +ellps=WGS84
    // +no_defs".
    return MakeFromUtf8(
        fmt::format("+proj=utm +zone={}{} +ellps={} +no_defs", param.zone, param.north ? "" : " +south", ellipsoid));
}

void ReadEqcProjectionParam(InputStream& stream, Point2<double>&) { SkipLeadingWords(stream); }

double ReadCentralMeridianProjectionParam(InputStream& stream) {
    SkipLeadingWords(stream);
    // The cast comes before the division so that western longitudes keep their sign: 0xFFFFFFFF
    // gives -1e-7, not 429.4967295.
    return int32_t(stream.ReadUint32BigEndian()) / 1e7;
}

UtmProjectionParam ReadUtmProjectionParam(InputStream& stream) {
    SkipLeadingWords(stream);
    UtmProjectionParam param;
    // ReadByte would give 0 past the end; a truncated block must fail instead.
    param.zone = int32_t(stream.ReadUintBigEndian(1));
    param.north = stream.ReadUintBigEndian(1) != 0;
    param.ellipsoidCode = int32_t(stream.ReadUintBigEndian(1));
    return param;
}

void SkipProjectionParam(InputStream& stream) { SkipLeadingWords(stream); }

} // namespace ZandrivelCore
