#pragma once

#include "foundation/core/String.h"
#include "foundation/text/StringMatchFlags.h"
#include "geometry/shapes/MapGeometry.h"

#include <cstdint>

namespace ZandrivelCore {

// The parameters of a find over map data bases.
struct FindParam {
    // The maximum object count that sets no limit.
    static constexpr uint64_t KNoLimit = UINT64_MAX;

    uint64_t maxObjectCount = KNoLimit;
    // The area searched; a geometry without area searches everywhere.
    MapGeometry clip;
    // Where results are preferred: the find looks near it first and ranks
    // nearer objects higher. A geometry without area is no location.
    MapGeometry location;
    // Layer patterns separated by spaces or commas; empty: every layer.
    String layers;
    // Attribute names separated by spaces or commas ("$" the label, a name
    // ending in "*" every name beginning with the rest); empty: every attribute.
    String attributes;
    // The text looked for; empty: every object of the layers.
    String text;
    StringMatchFlags flags;
    // An expression every object found must meet; empty: none.
    String condition;
    // Joins the pieces of one street into one object marked "_merged".
    bool merge = false;
    // Seconds; 0 or less sets no time limit, and any limit is at least 10 ms.
    double timeOut = 0.5;

    // No limit, clip and location each one empty open contour in map units, no
    // texts, no flags, no condition, no merging, half a second.
    FindParam();
};

} // namespace ZandrivelCore
