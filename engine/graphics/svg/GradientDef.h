#pragma once

#include "foundation/core/String.h"
#include "geometry/transform/AffineTransform.h"
#include "graphics/paint/Gradient.h"
#include "graphics/svg/LengthParam.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ZandrivelCore {

class PaintServer;

namespace Sax {
class MAttributes;
}

// The kinds of gradient element; any value but Linear and Radial makes a ramp.
enum class GradientKind : int32_t {
    Linear = 0,
    Radial = 1,
    Ramp = 2,
};

// One gradient element as read: its geometry stays text until a paint server
// is made, since percentages refer to the box of the element that uses it.
struct GradientDef {
    // Longest attribute text kept; longer values keep their start.
    using AttributeText = TextBuffer<16>;

    String id;
    GradientKind kind = GradientKind::Linear;
    // gradientUnits="userSpaceOnUse"; otherwise the element's box.
    bool userSpace = false;
    AffineTransform transform;
    SpreadMethod spread = SpreadMethod::Pad;
    AttributeText x1, x2, y1, y2, cx, cy, r, fx, fy;
    std::vector<GradientStop> stops;
    std::vector<GradientRange> ranges;
};

// Turns heights given in "ft-height" into ramp table indices 1-255: one entry
// per 100 feet below 18,100 feet, one per 200 feet above, 0 feet at entry 15.
class TRampFeetUnitConverter final : public Svg::MUnitConverter {
public:
    // Throws Result::Corrupt for any unit but "ft-height".
    void Convert(const MString& unit, double& value) override;
};

// A definition of the kind from the attributes of a gradient element. Throws
// Result::Corrupt for a malformed gradientTransform.
std::unique_ptr<GradientDef> ReadGradientAttributes(const Sax::MAttributes& attributes, GradientKind kind);

// Appends the stop of a stop element (offset, colour, opacity, also in its
// style text); lengths read with the parameters and percentages of 1. Throws
// Result::Corrupt for a malformed value, adding nothing.
void ReadStopElement(GradientDef& definition, const Sax::MAttributes& attributes, const TLengthParam& param);

// Appends the range of a range element (start and end as table indices or in
// ft-height, colour, opacity). Throws Result::Corrupt for a malformed value, adding nothing.
void ReadRangeElement(GradientDef& definition, const Sax::MAttributes& attributes);

// A new paint server for the definition as used by an element whose box has
// the half sizes, in a viewport of the size, drawn through the element's own
// and then its current transform (either may be null). Its geometry ends in
// drawing pixels. Throws Result::Corrupt for a malformed length.
std::shared_ptr<PaintServer> CreatePaintServer(const GradientDef& definition, const TLengthParam& param,
                                               double halfWidth, double halfHeight, double viewportWidth,
                                               double viewportHeight, const AffineTransform* elementTransform,
                                               const AffineTransform* currentTransform);

} // namespace ZandrivelCore
