#pragma once

#include "foundation/core/String.h"
#include "geometry/shapes/Point.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/objects/FeatureTypes.h"
#include "mapdata/routes/Turn.h"

#include <cstdint>
#include <memory>

namespace ZandrivelCore {

class Bitmap;
class CEngine;
class Color;
class RouteProfile;
struct RouteSegment;
struct TurnTextOptions;
enum class NavigationState : uint32_t;

// How close a turn is, which decides how it is announced.
enum class TurnNearness : int32_t {
    // Beyond the far limit: the road is followed on.
    Far = 0,
    // Between the limits: the distance is announced with the turn.
    Middle = 1,
    // Within the near limit: the turn alone.
    Near = 2,
};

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

    // The turn at the start of the segment, coming from the previous segment
    // when there is one; a distance or time override of 0 or more replaces
    // the previous segment's.
    static NavigatorTurn FromSegments(const RouteSegment& segment, const RouteSegment* previous, int32_t index,
                                      double distanceOverride, double timeOverride);
    // Makes this the empty turn: no turn, empty texts, unknown roads, index -1.
    void Clear() { *this = NavigatorTurn(); }
    // Joins the following turn into this one, as one manoeuvre up to the
    // following turn's junction; junctions closer than 10 m and roundabout
    // entries count their roads together.
    void Merge(const NavigatorTurn& following);

    // The capitalised instruction for this turn (what InstructionText keeps) as the instruction kind asks:
    // empty for None and NoPosition, fixed texts for Routing, TurnRound and
    // Arrival, else the turn (with a closely following next turn) or the road
    // to follow, by its distance; remaining distance and time, when both are
    // positive, follow on a line of their own. *nearness, when given, receives
    // how close the turn is.
    String MakeInstructionText(const RouteProfile& profile, const TurnTextOptions& options, NavigationState kind,
                               const NavigatorTurn* next, double remainingDistance, double remainingTime,
                               TurnNearness* nearness = nullptr) const;

    // The arrow picturing this turn in the colour, on a square of the requested
    // size in pixels (at least 12), trimmed to its drawn pixels; a roundabout
    // entry gets a circle at its centre when the profile's vehicle obeys one-way
    // rules. Throws what the graphics context throws.
    Bitmap DrawIcon(std::shared_ptr<CEngine> engine, const RouteProfile& profile, int32_t sizePixels,
                    Color color) const;
};

} // namespace ZandrivelCore
