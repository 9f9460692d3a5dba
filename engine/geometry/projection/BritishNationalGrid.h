#pragma once

namespace ZandrivelCore {

class Projection;

// The Transverse Mercator of the British National Grid on the Airy ellipsoid,
// with the shift of its datum from WGS84; eastings and northings in metres.
inline constexpr const char* BritishNationalGridText =
    "+proj=tmerc +lat_0=49 +lon_0=-2 +k=0.9996012717 +x_0=400000 +y_0=-100000 +a=6377563 +b=6356256.161 "
    "+towgs84=446.448,-125.157,542.060,0.1502,0.2470,0.8421,-20.4894 +units=m +no_defs";

// The process-wide grid projection, made on first use and kept until the
// program ends; safe to convert through from any thread. Throws the Result of
// its construction when PROJ refuses it.
const Projection& BritishNationalGridProjection();

} // namespace ZandrivelCore
