#pragma once

#include "foundation/core/String.h"
#include "mapdata/objects/FeatureInfo.h"

#include <cstdint>

namespace ZandrivelCore::ImportRules {

// An object being built by import rules, and one they committed.
struct TImportedObject {
    String layer;
    // 0 point, 1 line, 2 polygon, -1 unknown.
    int32_t objectType = -1;
    uint32_t featureInfo = FeatureInfo::KDefaultWord;
    // The label, then zero-separated key=value parts, as map objects hold them.
    String attributes;
};

} // namespace ZandrivelCore::ImportRules
