#pragma once

#include <memory>

namespace ZandrivelCore {

// The dash list of a stroke; defined with the graphics context, which is the
// only code that dashes. The stroke outliner never looks at it.
class DashArray;

// Line cap codes of the stroke outliner.
enum LineCap : int {
    ButtCap = 0,
    RoundCap = 1,
    SquareCap = 2,
};

// Line join codes: 0 is round, every other value mitres (1 and 2 are the codes
// callers use for bevel and mitre; both are mitred, cut at the miter limit).
enum LineJoin : int {
    RoundJoin = 0,
    BevelJoin = 1,
    MiterJoin = 2,
};

// How a line is stroked: width in whole pixels, cap and join codes, miter limit
// and an optional shared dash list.
struct StrokeParam {
    double width = 1.0;
    int lineCap = RoundCap;
    int lineJoin = RoundJoin;
    double miterLimit = 2.0;
    std::shared_ptr<const DashArray> dashArray;
};

} // namespace ZandrivelCore
