#pragma once

#include <string_view>

namespace ZandrivelCore {

class InputStream;
class Projection;
struct GpxData;
struct XmlErrorLocation;

// GPX reading keeps the position and name of each waypoint and the name and
// points of each track and route; positions become map units of the
// projection, rounded half away from zero.
//
// Failures: Result::InvalidArgument for an empty text; Result::Corrupt for
// malformed XML (the location's byte index then counts from the start of the
// text, a byte-order mark included, and its line and column are -1), for
// elements nested deeper than the XML adaptor accepts, for a root element
// other than "gpx", for a point without "lat" or "lon", and for a position
// that is not finite, lies beyond +-180 degrees of longitude or +-90 of
// latitude, or gives map units beyond 32 bits; a failure of the projection is
// passed on. After a failure the data holds what was read before it.

// Empties the data, reads the stream from its start to its end and reads that
// text as GPX.
void ReadGpxStream(GpxData& data, const Projection& projection, InputStream& stream, XmlErrorLocation& location);

// Empties the data and fills it from the UTF-8 text of a GPX file.
void ReadGpx(GpxData& data, const Projection& projection, std::string_view text, XmlErrorLocation& location);

} // namespace ZandrivelCore
