#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace ZandrivelCore {

class InputStream;
class Projection;
struct Zrm1TableDirectory;

// The kinds of projection a ZRM1 file names.
enum class Zrm1ProjectionType : uint32_t {
    // Two kinds this reader does not implement.
    Unsupported2 = 2,
    Unsupported3 = 3,
    // Equidistant cylindrical on the web-Mercator sphere, centred on 0, 0.
    EquidistantCylindrical = 4,
    // Zone, hemisphere and ellipsoid follow the parameter block.
    UniversalTransverseMercator = 5,
    // A central meridian follows the parameter block.
    SphericalMercator = 6,
    // A central meridian follows the parameter block.
    MillerCylindrical = 7,
    BritishNationalGrid = 8,
    PlateCarree = 9,
    // A zero-terminated PROJ definition text follows the parameter block.
    ProjText = 10,
};

// The projection of a map file with the texts its metadata shows.
struct Zrm1Projection {
    // Null when the file names no projection this reader knows.
    std::shared_ptr<Projection> projection;
    // A descriptive name, empty when none is known.
    std::string name;
    // The PROJ definition text of the projection.
    std::string parameters;
};

// Reads the projection table. An absent table, and a type this reader does not
// know, give no projection. Result::Unimplemented for types 2 and 3,
// Result::Corrupt for a PROJ text without its terminating zero inside the
// table; a text that PROJ refuses fails as the projection reports it.
Zrm1Projection ReadZrm1ProjectionTable(InputStream& stream, const Zrm1TableDirectory& directory);

} // namespace ZandrivelCore
