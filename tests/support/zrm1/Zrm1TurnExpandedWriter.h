#pragma once

#include "support/zrm1/Zrm1Bytes.h"
#include "support/zrm1/Zrm1Writer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ZandrivelCore {
namespace Router {
struct TExtendedRoadType;
}
namespace TurnExpanded {
class CTurnExpandedRouter;
}
namespace Testing {

// One stored road type laid out for the file version given, with its
// reverse-type index after the word when asked (table 18 stores it, table 13 not).
void AppendZrm1RoadType(Bytes& bytes, const Router::TExtendedRoadType& type, uint16_t major, uint16_t minor,
                        bool withReverseIndex);

// Table 13 of a router's graph: its nodes (without route points) with their
// turns, the road types without reverse index (laid out for the file version
// given) and the texts; table version 0.
Bytes EncodeZrm1TurnExpandedTable(const TurnExpanded::CTurnExpandedRouter& router, uint16_t major, uint16_t minor,
                                  const std::vector<std::string>& texts = {});

// The map of the spec with table 13 of the graph that the turn-expanded router
// builds at run time from the roads the spec's layers hold, whose object ids
// are thus the file positions of their records. No table 10 is written.
Zrm1File WriteZrm1WithTurnExpandedTable(Zrm1Spec spec);

} // namespace Testing
} // namespace ZandrivelCore
