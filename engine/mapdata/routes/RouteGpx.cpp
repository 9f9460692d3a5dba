#include "foundation/core/Result.h"
#include "foundation/io/OutputStream.h"
#include "geometry/projection/Projection.h"
#include "mapdata/routes/Route.h"

#include <string>
#include <string_view>

#include <fmt/format.h>

namespace ZandrivelCore {

namespace {

constexpr std::string_view KGpxStart =
    "<gpx creator='Zandrivel' version='1.1' xmlns='http://www.topografix.com/GPX/1/1' "
    "xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' "
    "xsi:schemaLocation='http://www.topografix.com/GPX/1/1 http://www.topografix.com/GPX/1/1/gpx.xsd'>\n"
    "<rte>\n";
constexpr std::string_view KGpxEnd = "</rte>\n</gpx>\n";

// Degrees with 10 significant digits and no trailing zeros. GPX types them as
// xsd:decimal, which has no exponent, so the few values below 1e-4 that "{:.10g}"
// would write with one (points within metres of the equator or the prime
// meridian) are written out in full instead.
std::string GpxDegrees(double degrees) {
    std::string text = fmt::format("{:.10g}", degrees);
    const size_t e = text.find('e');
    if (e == std::string::npos || text[e + 1] != '-')
        return text;
    const int exponent = std::stoi(text.substr(e + 1));
    text = fmt::format("{:.{}f}", degrees, 9 - exponent);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.')
        text.pop_back();
    return text;
}

} // namespace

uint32_t Route::WriteGpx(OutputStream& stream) const {
    return ResultOf([&] {
        stream.Write(KGpxStart.data(), KGpxStart.size());
        if (!Path.Points().empty() && !Projection)
            throw Result(Result::NoProjection);
        for (const Point& point : Path.Points()) {
            const Point2<double> degrees = Projection->MapUnitsToDegrees(Point2<double>(point.x, point.y));
            const std::string line =
                fmt::format("<rtept lat='{}' lon='{}'/>\n", GpxDegrees(degrees.y), GpxDegrees(degrees.x));
            stream.Write(line.data(), line.size());
        }
        stream.Write(KGpxEnd.data(), KGpxEnd.size());
    });
}

} // namespace ZandrivelCore
