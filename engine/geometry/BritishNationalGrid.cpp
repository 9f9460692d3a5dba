/*
 * Hands out the British National Grid projection through a process holder, with a lambda that
 * makes it from text.
 */
#include "geometry/BritishNationalGrid.h"

#include "foundation/ProcessHolder.h"
#include "geometry/Projection.h"

namespace ZandrivelCore {

const Projection& BritishNationalGridProjection() {
    return BritishNationalGridProjectionHolder().GetOrCreate<Projection>(
        [] { return MakeProjection(String(BritishNationalGridText)); });
}

} // namespace ZandrivelCore
