/*
 * Hands out one shared Projection, which MakeProjection builds from the grid's PROJ text when the
 * holder needs it.
 */
#include "geometry/projection/BritishNationalGrid.h"

#include "foundation/core/ProcessHolder.h"
#include "geometry/projection/Projection.h"

namespace ZandrivelCore {

const Projection& BritishNationalGridProjection() {
    return BritishNationalGridProjectionHolder().GetOrCreate<Projection>(
        [] { return MakeProjection(String(BritishNationalGridText)); });
}

} // namespace ZandrivelCore
