// GPX text read in the UTM 32N projection of the sample map, as a GPX file
// loaded into the viewer's writable map is.
//
// Promises checked: any text ends in success or a Result of the reader's
// (malformed or unusable text, or the projection's own failure), never a
// crash or hang; a read text gives the same items when read again behind a
// byte-order mark; every track and route read has a point; a text refused as
// malformed XML names a byte within it.

#include "foundation/core/Result.h"
#include "foundation/xml/Sax.h"
#include "fuzz/FuzzSupport.h"
#include "geometry/projection/Projection.h"
#include "geometry/projection/ProjectionBuilders.h"
#include "mapdata/exchange/GpxData.h"
#include "mapdata/exchange/ReadGpx.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

using namespace ZandrivelCore;

namespace {

constexpr size_t KMaxInput = 64 * 1024;

const Projection& Utm32North() {
    static const std::unique_ptr<Projection> projection = MakeUtmProjection({32, true, 0});
    return *projection;
}

bool SameTracks(const std::vector<GpxTrack>& a, const std::vector<GpxTrack>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!a[i].name.Equals(b[i].name) || a[i].points != b[i].points)
            return false;
    }
    return true;
}

bool SameData(const GpxData& a, const GpxData& b) {
    if (a.waypoints.size() != b.waypoints.size())
        return false;
    for (size_t i = 0; i < a.waypoints.size(); ++i) {
        if (!a.waypoints[i].name.Equals(b.waypoints[i].name) || a.waypoints[i].position != b.waypoints[i].position)
            return false;
    }
    return SameTracks(a.tracks, b.tracks) && SameTracks(a.routes, b.routes);
}

bool IsReaderFailure(uint32_t code) {
    return code == Result::Corrupt || code == Result::InvalidArgument || code == Result::ProjectionOverflow ||
           code == Result::ProjectionError;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > KMaxInput)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    GpxData read;
    XmlErrorLocation location;
    try {
        ReadGpx(read, Utm32North(), text, location);
    } catch (const Result& result) {
        Fuzz::Require(IsReaderFailure(result.Code()), "a failure is one of the reader's");
        Fuzz::Require(location.byteIndex <= int64_t(size), "an XML error lies within the text");
        return 0;
    }
    Fuzz::Require(location.byteIndex == -1, "a text read has no error position");
    for (const GpxTrack& track : read.tracks)
        Fuzz::Require(!track.points.empty(), "a track has a point");
    for (const GpxTrack& route : read.routes)
        Fuzz::Require(!route.points.empty(), "a route has a point");

    // A text with a mark of its own would then carry two.
    if (text.rfind("\xEF\xBB\xBF", 0) != 0) {
        GpxData marked;
        ReadGpx(marked, Utm32North(), "\xEF\xBB\xBF" + text, location);
        Fuzz::Require(SameData(read, marked), "a byte-order mark changes nothing");
    }
    return 0;
}
