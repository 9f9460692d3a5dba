#pragma once

#include "support/zrm1/Zrm1Writer.h"

namespace ZandrivelCore::Testing {

// The map of issue 18's Goteborg fixture (tests/datasources/data): its 834
// ways as road objects in four layers, with their route types, one-way,
// roundabout and speed bits from the OpenStreetMap tags, their names as
// labels and their tags as attributes, in UTM zone 32 N map units.
Zrm1Spec GoteborgZrm1Spec();

} // namespace ZandrivelCore::Testing
