#pragma once

#include <cstdint>

namespace ZandrivelCore {

class InputStream;
class OutputStream;
class RouteProfile;

// Writes the profile as route-profile XML (UTF-8, no declaration, one element
// a line). Returns Result::Success, or the code of what was thrown while writing
// (Result::NoMemory when memory ran out); what was written stays in the stream,
// which is not finished.
uint32_t WriteRouteProfileXml(const RouteProfile& profile, OutputStream& stream);

// Reads a route-profile document, starting from the default-constructed
// profile. Throws the XML reader's codes; a known element in the wrong place
// is Result::Corrupt, reported as an XML error at its position.
RouteProfile ReadRouteProfile(InputStream& stream);

// ReadRouteProfile into the profile, which changes only when the whole read
// succeeds; returns the code as WriteRouteProfileXml does.
uint32_t ReadRouteProfileFromStream(RouteProfile& profile, InputStream& stream);

} // namespace ZandrivelCore
