// Dash text, and a short stroke dashed by what it reads: the first byte picks
// the line width and the scale of the transform the line is drawn with, the
// rest is the dash text. The transform scales the line far beyond the target,
// as map coordinates do, so the stroke must bound its work by what is visible.

#include "foundation/core/Result.h"
#include "fuzz/FuzzSupport.h"
#include "geometry/shapes/Contour.h"
#include "geometry/stroke/StrokeParam.h"
#include "geometry/transform/AffineTransform.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "graphics/context/Engine.h"
#include "graphics/paint/DashArray.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

using namespace ZandrivelCore;

namespace {

constexpr size_t KMaxInput = 1024;

constexpr double KScales[] = {1, 0.01, 1000, 1e6};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > KMaxInput)
        return 0;
    Fuzz::TInput input(data, size);
    const uint8_t options = input.Byte();
    const String text(input.Rest());
    std::shared_ptr<DashArray> dashes;
    if (ResultOf([&] { dashes = std::make_shared<DashArray>(text); }) != 0)
        return 0;
    // Numbers past the double range read as infinite lengths, which the stroke
    // must take as it takes any other; only NaN is never a length.
    for (double length : dashes->Lengths())
        Fuzz::Require(!std::isnan(length), "no dash length is NaN");

    static const auto engine = std::make_shared<CEngine>();
    C32BitColorBitmapGraphicsContext context(engine, 32, 32);
    StrokeParam stroke;
    stroke.width = 1 + (options & 3);
    stroke.lineCap = LineCap((options >> 2) % 3);
    stroke.dashArray = dashes;
    context.SetStrokeParam(stroke);
    Contour line;
    // A bent line through the target, in 1/64 pixels.
    line.Points() = {OutlinePoint(-640, -640), OutlinePoint(40 * 64, 20 * 64), OutlinePoint(0, 40 * 64)};
    const double scale = KScales[(options >> 4) & 3];
    const AffineTransform transform(scale, 0, 0, scale, 16, 16);
    Fuzz::Keep(context.StrokePath(line, options & 0x40 ? &transform : nullptr, options & 0x80));
    return 0;
}
