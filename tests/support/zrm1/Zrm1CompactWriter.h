#pragma once

#include "support/zrm1/Zrm1Bytes.h"
#include "support/zrm1/Zrm1Writer.h"

#include <cstdint>

namespace ZandrivelCore {
namespace TurnExpanded {
class CTurnExpandedRouter;
}
namespace Testing {

// Table 18 of a turn-expanded router's graph (without route points): one "_route" object per road
// piece (the piece's points with its road's feature-info word and attribute
// block), placed in the skipped header bytes after the layer's offset, then
// the pieces in object-id order with their turns, then the road types with
// reverse index, laid out for the spec's version and extent.
Bytes EncodeZrm1CompactTable(const TurnExpanded::CTurnExpandedRouter& router, const Zrm1Spec& spec);

// The map of the spec with table 18 of the graph that the turn-expanded
// router builds at run time from the roads the spec's layers hold.
Zrm1File WriteZrm1WithCompactTable(Zrm1Spec spec);

} // namespace Testing
} // namespace ZandrivelCore
