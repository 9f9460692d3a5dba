#pragma once

#include "api/framework/FrameworkParam.h"
#include "foundation/core/String.h"

#include <cstdint>

namespace ZandrivelCore::Testing {

// A framework's parameters for the Göteborg sample map (ZC_SAMPLE_MAP, which
// the test program defines), drawn with the standard style sheet on a display
// of the size.
inline FrameworkParam SampleMapParam(int32_t width, int32_t height) {
    FrameworkParam param;
    param.mapFileName = String(ZC_SAMPLE_MAP);
    param.styleSheetFileName = String(ZC_SOURCE_DIR "/resources/style/standard.zrstyle");
    param.viewWidth = width;
    param.viewHeight = height;
    return param;
}

} // namespace ZandrivelCore::Testing
