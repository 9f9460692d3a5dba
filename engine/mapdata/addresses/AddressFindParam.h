#pragma once

#include "foundation/core/String.h"
#include "foundation/text/StringMatchFlags.h"
#include "geometry/ops/ClipRegion.h"
#include "geometry/shapes/Rect.h"

namespace ZandrivelCore {

// What an address search asks of one map data base's address find.
struct AddressFindParam {
    // The building number or name (or the feature's name when the address has no building).
    String building;
    // The street name; a request without one finds nothing.
    String street;
    // The place holding the street (or the sub-locality when the address has no locality).
    String locality;
    String postcode;
    // The area searched; an empty rectangle searches everywhere.
    ClipRegion clip{Rect()};
    // How texts are compared.
    StringMatchFlags flags;
};

} // namespace ZandrivelCore
