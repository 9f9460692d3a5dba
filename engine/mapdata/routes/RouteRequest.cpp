/*
 * Serialises a route request as a flat run of fields with no names or tags, so a reader must take
 * them in exactly this order. The profile text and the point list are each preceded by their
 * length, and every point carries a flag that tells whether its match values follow.
 */
#include "mapdata/routes/RouteRequest.h"

#include "foundation/core/Result.h"
#include "foundation/io/OutputStream.h"
#include "mapdata/routes/RouteProfileXml.h"

namespace ZandrivelCore {

namespace {

constexpr uint64_t KFormatVersion = 2;

// Bits of the options word.
constexpr uint64_t KBestOrder = 1;
constexpr uint64_t KStartFixed = 2;
constexpr uint64_t KEndFixed = 4;
constexpr uint64_t KRouterOption = 8;
constexpr uint64_t KKeepArrivalDirection = 16;

void WritePoint(OutputStream& stream, const RoutePoint& point) {
    stream.WriteVarInt(point.Position.x);
    stream.WriteVarInt(point.Position.y);
    stream.WriteDoubleBigEndian(point.Heading);
    stream.WriteVarInt(point.HeadingVector.x);
    stream.WriteVarInt(point.HeadingVector.y);
    const LocationMatchParam& match = point.MatchParam;
    // Any nonzero value sends all three: accuracies of 0 and a MaxRoadDistance of 50 give 1, 0, 0,
    // 50, while three zeros give just a 0.
    const bool given = match.LocationAccuracy != 0 || match.HeadingAccuracy != 0 || match.MaxRoadDistance != 0;
    stream.WriteVarUint(given ? 1 : 0);
    if (!given)
        return;
    stream.WriteDoubleBigEndian(match.LocationAccuracy);
    stream.WriteDoubleBigEndian(match.HeadingAccuracy);
    stream.WriteDoubleBigEndian(match.MaxRoadDistance);
}

} // namespace

void RouteRequest::Write(OutputStream& stream) const {
    // The profile goes first to memory, to learn its length; a profile that
    // could not be written whole must not be sent as if it had been.
    MemoryOutputStream profileText;
    // Throwing here comes before the first write to the stream, so a failed profile leaves the
    // caller's stream untouched.
    if (const uint32_t code = WriteRouteProfileXml(Profile, profileText))
        throw Result(code);
    stream.WriteVarUint(KFormatVersion);
    stream.WriteVarInt(ProfileIndex);
    stream.WriteVarUint(profileText.Bytes().size());
    stream.Write(profileText.Bytes().data(), profileText.Bytes().size());
    stream.WriteVarUint(Points.size());
    for (const RoutePoint& point : Points)
        WritePoint(stream, point);
    stream.WriteVarUint(Iterations);
    // A request with default flags gives 2 + 4 + 16 = 22.
    const uint64_t options = (BestOrder ? KBestOrder : 0u) | (StartFixed ? KStartFixed : 0u) |
                             (EndFixed ? KEndFixed : 0u) | (RouterOption ? KRouterOption : 0u) |
                             (KeepArrivalDirection ? KKeepArrivalDirection : 0u);
    stream.WriteVarUint(options);
}

} // namespace ZandrivelCore
