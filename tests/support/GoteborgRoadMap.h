#pragma once

#include "support/zrm1/Zrm1Writer.h"

namespace ZandrivelCore::Testing {

// The road map of issue 18's Goteborg fixture (tests/datasources/data/
// goteborg-ways.tsv) as the road-map writer makes it, every layer's first
// level marked as holding roads so that the road loader reads them.
Zrm1Spec GoteborgRoadMapSpec();

} // namespace ZandrivelCore::Testing
