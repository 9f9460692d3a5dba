#pragma once

#include "support/zrm1/Zrm1Writer.h"

namespace ZandrivelCore::Testing {

// A small map of two layers with object trees, a generalized level, arrays,
// string-table references and a text index of the names ("Storgatan",
// "Stora Torget", "Kungsgatan", "Stampgatan", "Oak"): the file the hostile
// tests damage and the seed of the query fuzz target.
Zrm1Spec HostileZrm1Spec();

} // namespace ZandrivelCore::Testing
