// Route XML: what reads must write as route XML and GPX, and read back.

#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/io/InputStream.h"
#include "foundation/io/OutputStream.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/RouteProfileCompare.h"
#include "geometry/projection/Projection.h"
#include "mapdata/routes/Route.h"

#include <cstddef>
#include <cstdint>
#include <memory>

using namespace ZandrivelCore;

namespace {

// Reads the input as route XML and, if that succeeds, exports the route as GPX, writes it as route
// XML and reads that text again. The two routes are then compared by their totals, profile,
// segments and path. An input the reader refuses ends the run with nothing to compare.
constexpr size_t KMaxInput = 64 * 1024;

// Map units of 1/32 degree, so ten significant digits of a written point read
// back to the same map unit anywhere the projection accepts it.
const std::shared_ptr<const Projection>& DegreeProjection() {
    // Built at the first call and shared by both reads of every input, so the points compared are
    // in the same map units.
    static const auto projection = std::make_shared<const Projection>(String("+proj=latlong +datum=WGS84"));
    return projection;
}

// The segment first read goes second: a value there that is not finite lets any reread value pass,
// while a time of 12.5 must come back as exactly 12.5.
void RequireSameSegment(const RouteSegment& reread, const RouteSegment& read) {
    Fuzz::Require(Fuzz::AsAttributeValue(reread.Name.ToUtf8()) == Fuzz::AsAttributeValue(read.Name.ToUtf8()) &&
                      Fuzz::AsAttributeValue(reread.Ref.ToUtf8()) == Fuzz::AsAttributeValue(read.Ref.ToUtf8()),
                  "segment texts read back");
    Fuzz::Require(reread.FeatureInfo == read.FeatureInfo && reread.Section == read.Section,
                  "segment numbers read back");
    Fuzz::Require(Fuzz::SameWrittenNumber(reread.Distance, read.Distance) &&
                      Fuzz::SameWrittenNumber(reread.Time, read.Time) &&
                      Fuzz::SameWrittenNumber(reread.TurnTime, read.TurnTime),
                  "segment distance and times read back");
    // Compared for every segment, so a turn of no type must come back as TurnType::None too; only
    // its other fields are exempt below.
    Fuzz::Require(reread.Turn.Type == read.Turn.Type, "the turn type reads back");
    // A turn of no type is not written: it reads back as the default turn.
    if (read.Turn.Type != TurnType::None)
        Fuzz::Require(reread.Turn.IsContinue == read.Turn.IsContinue &&
                          reread.Turn.Roundabout == read.Turn.Roundabout &&
                          reread.Turn.ExitNumber == read.Turn.ExitNumber &&
                          Fuzz::SameWrittenNumber(reread.Turn.TurnAngle, read.Turn.TurnAngle),
                      "the turn's flag, roundabout state, exit and angle read back");
    // Points are compared exactly, with no tolerance. This rests on the coarse units of
    // DegreeProjection: neighbouring units lie 0.03125 degrees apart, far more than the rounding
    // of a written coordinate.
    Fuzz::Require(reread.Path.Points() == read.Path.Points(), "segment points read back");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > KMaxInput)
        return 0;
    std::unique_ptr<Route> route;
    MemoryInputStream stream(data, size);
    if (ResultOf([&] { route = Route::ReadXml(stream, DegreeProjection()); }) != Result::Success)
        return 0;
    MemoryOutputStream gpx;
    // The export only has to succeed; its text is not read back.
    Fuzz::Require(route->WriteGpx(gpx) == Result::Success, "a route read can be exported as GPX");
    MemoryOutputStream written;
    Fuzz::Require(route->WriteXml(written) == Result::Success, "a route read can be written");
    MemoryInputStream again(written.Bytes().data(), written.Bytes().size());
    std::unique_ptr<Route> reread;
    Fuzz::Require(ResultOf([&] { reread = Route::ReadXml(again, DegreeProjection()); }) == Result::Success,
                  "written route XML reads back");
    Fuzz::Require(Fuzz::SameWrittenNumber(reread->Distance, route->Distance) &&
                      Fuzz::SameWrittenNumber(reread->Time, route->Time),
                  "the route's distance and time read back");
    Fuzz::RequireSameWrittenProfile(reread->Profile, route->Profile);
    // The counts are compared before the loop, which indexes both lists by the count of the first
    // route.
    Fuzz::Require(reread->Segments.size() == route->Segments.size(), "every segment reads back");
    for (size_t i = 0; i < route->Segments.size(); ++i)
        RequireSameSegment(*reread->Segments[i], *route->Segments[i]);
    Fuzz::Require(reread->Path.Points() == route->Path.Points(), "the route path reads back");
    return 0;
}
