#pragma once

#include "foundation/core/String.h"

#include <cstdint>

namespace ZandrivelCore {

// A square of the British National Grid in metres.
struct GridSquare {
    double minEasting = -1;
    double minNorthing = -1;
    double maxEasting = -1;
    double maxNorthing = -1;
};

// The grid reference of an easting and northing in metres: the two letters of
// the 100 km square, then the first digits (0 .. 5) of the easting and of the
// northing within it, each after a space. Empty outside the 700 km by 1300 km
// grid, in the eight squares that hold no land, and for values that are not
// numbers.
String FormatGridReference(double eastingMetres, double northingMetres, int32_t digits);

// The square a reference names, spaces and letter case ignored; all four
// values -1 for a text that is no reference.
GridSquare ParseGridReference(const MString& text);

} // namespace ZandrivelCore
