#pragma once

#include "api/framework/FrameworkParam.h"
#include "foundation/core/String.h"
#include "geometry/shapes/Point.h"

#include <cstdint>

namespace ZandrivelCore::Testing {

// The view most pictures of the sample map show: 1024 × 768 display pixels
// about the middle of Göteborg.
inline constexpr int32_t KSampleViewWidth = 1024;
inline constexpr int32_t KSampleViewHeight = 768;
inline const Point2<double> KSampleViewCentreDegrees(11.9690, 57.7072);
// A scale denominator is ground per display length, and the display is measured in inches.
inline constexpr double KMetresPerInch = 0.0254;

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
