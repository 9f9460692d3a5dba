#pragma once

#include "foundation/core/String.h"
#include "geometry/shapes/Point.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/objects/FeatureTypes.h"
#include "mapdata/routes/Turn.h"

#include <cstdint>

namespace ZandrivelCore {

// A turn as the navigator reports it: the turn with the roads before and after
// it and how far ahead it lies.
struct NavigatorTurn {
    // The feature-info word of a route whose type is not known.
    static constexpr uint32_t KUnknownRouteWord = ZandrivelCore::FeatureInfo(FeatureType::UnknownRoute).Word();

    ZandrivelCore::Turn Turn;
    // Metres and seconds to the turn.
    double Distance = 0;
    double Time = 0;
    String FromName;
    String FromRef;
    uint32_t FromFeatureInfo = KUnknownRouteWord;
    String ToName;
    String ToRef;
    String ToDestination;
    uint32_t ToFeatureInfo = KUnknownRouteWord;
    // The junction in map units; (0, 0) when unknown.
    Point Position;
    String InstructionText;
    // The segment index, -1 when none.
    int32_t Index = -1;
};

} // namespace ZandrivelCore
