#include "mapdata/db/LayerRequest.h"

#include "geometry/shapes/Outline.h"

namespace ZandrivelCore {

// The region of an empty shape is the zero rectangle with no outline, flagged
// as a rectangle: exactly the default a request starts with.
TLayerRequest::TLayerRequest() : region(Outline()) {}

} // namespace ZandrivelCore
