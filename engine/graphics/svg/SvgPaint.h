#pragma once

#include "graphics/context/GraphicsContext.h"

#include <memory>
#include <vector>

namespace ZandrivelCore {

class MString;
class PaintServer;
class TSvgState;

// The paint of a paint text: "url(#id)" takes the first server of the list
// with that name, or else the gradient of the state's frame with that id; any
// other text, and a url that finds nothing without a state, is read as a colour.
Paint ParsePaint(const MString& text, const std::vector<std::shared_ptr<PaintServer>>* servers, TSvgState* state);

} // namespace ZandrivelCore
