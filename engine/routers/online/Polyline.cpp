#include "routers/online/Polyline.h"

#include "foundation/core/Result.h"
#include "geometry/shapes/Point.h"
#include "mapdata/db/MapDataBase.h"

#include <cstdint>
#include <limits>

namespace ZandrivelCore {

namespace {

// Characters carry 5 bits each, offset by 63; one above '^' has a follower.
constexpr int KPolylineOffset = 63;
constexpr unsigned char KPolylineLastGroupMax = '^';
constexpr double KPolylineUnitsPerDegree = 100000;

// The next zigzag value from the text; Result::Corrupt when the text ends
// inside it or its bits go beyond 32.
int64_t NextPolylineValue(std::string_view text, size_t& position) {
    uint64_t bits = 0;
    for (int shift = 0;; shift += 5) {
        if (position >= text.size() || shift >= 32)
            throw Result(Result::Corrupt);
        const auto unit = static_cast<unsigned char>(text[position++]);
        bits |= uint64_t((int(unit) - KPolylineOffset) & 0x1F) << shift;
        if (bits > std::numeric_limits<uint32_t>::max())
            throw Result(Result::Corrupt);
        if (unit <= KPolylineLastGroupMax)
            break;
    }
    return (bits & 1) ? -int64_t(bits >> 1) - 1 : int64_t(bits >> 1);
}

} // namespace

OnCurveContour DecodePolyline(std::string_view text, const CMapDataBase* dataBase) {
    if (!dataBase)
        throw Result(Result::General);
    OnCurveContour contour;
    int64_t latitude = 0;
    int64_t longitude = 0;
    size_t position = 0;
    while (position < text.size()) {
        // In 64 bits no text that fits in memory takes the sums out of range.
        latitude += NextPolylineValue(text, position);
        longitude += NextPolylineValue(text, position);
        const Point2<double> mapUnits = dataBase->DegreesToMapUnits(
            {double(longitude) / KPolylineUnitsPerDegree, double(latitude) / KPolylineUnitsPerDegree});
        contour.Points().push_back(Point(RoundHalfAway(mapUnits.x), RoundHalfAway(mapUnits.y)));
    }
    return contour;
}

} // namespace ZandrivelCore
