#pragma once

#include <memory>

namespace ZandrivelCore {

// The dash list of a stroke; defined with the graphics context, which is the
// only code that dashes. The stroke outliner never looks at it.
class DashArray;

// Line caps of the stroke outliner, with the codes style sheets give them.
enum class LineCap : int {
    Butt = 0,
    Round = 1,
    Square = 2,
};

// Line joins: only Round is round; every other value mitres (Bevel and Miter
// are the codes callers use; both are mitred, cut at the miter limit).
enum class LineJoin : int {
    Round = 0,
    Bevel = 1,
    Miter = 2,
};

// How a line is stroked: width in whole pixels, cap and join, miter limit and
// an optional shared dash list.
struct StrokeParam {
    double width = 1.0;
    LineCap lineCap = LineCap::Round;
    LineJoin lineJoin = LineJoin::Round;
    double miterLimit = 2.0;
    std::shared_ptr<const DashArray> dashArray;
};

} // namespace ZandrivelCore
