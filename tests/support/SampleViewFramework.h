#pragma once

#include "api/framework/Framework.h"
#include "foundation/core/Result.h"
#include "geometry/shapes/CoordType.h"
#include "support/SampleMapParam.h"

#include <cstdint>
#include <memory>

#include <gtest/gtest.h>

namespace ZandrivelCore::Testing {

// A framework on the sample map showing its usual middle at the scale, with
// views set at once rather than animated; null (and a failure) when it
// cannot be made.
inline std::unique_ptr<Framework> SampleViewFramework(int32_t width, int32_t height, double scaleDenominator) {
    uint32_t code = Result::Success;
    std::unique_ptr<Framework> framework = Framework::New(SampleMapParam(width, height), code);
    EXPECT_TRUE(framework) << code;
    if (!framework)
        return nullptr;
    framework->SetAnimateTransitions(false);
    framework->SetViewCentre(KSampleViewCentreDegrees, CoordType::Degrees);
    framework->SetScaleDenominator(scaleDenominator);
    return framework;
}

} // namespace ZandrivelCore::Testing
