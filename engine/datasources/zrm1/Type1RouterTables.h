#pragma once

#include "datasources/zrm1/Type1Layer.h"

#include <memory>
#include <vector>

namespace ZandrivelCore {

class InputStream;
class RouteProfile;
struct Zrm1TableDirectory;

// What the router tables of a map add to it: a layer over each block of
// router data ("_route", then "_route1", "_route2", ... within a table), not
// taken from the layer table, and the route profiles the blocks carry, in
// file order.
struct Type1RouterLayers {
    Type1LayerList layers;
    std::vector<std::shared_ptr<const RouteProfile>> profiles;
};

// Reads the contraction-hierarchy table (11, else 14, else 16), the
// turn-expanded contraction-hierarchy table (15, else 17; a version above 4 is
// ignored) and the compact turn-expanded table (18). Blocks lie inside their
// table: a block at or beyond its table's end ends the chain, and an offset or
// string reaching past the end is Result::Corrupt; a contraction-hierarchy
// block of a version above 3 is Result::UnknownDataFormat; a profile that does
// not read throws the XML reader's code.
Type1RouterLayers ReadZrm1RouterTables(InputStream& stream, const Zrm1TableDirectory& directory);

} // namespace ZandrivelCore
