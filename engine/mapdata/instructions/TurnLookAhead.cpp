/*
 * Looks ahead from a route match and reports the next turn, perhaps a second one close behind it,
 * and the nearest junction. LookAheadTurns walks the segments after the match, makes a
 * NavigatorTurn from each neighbouring pair and keeps one accumulated turn, which MergesInto
 * either lets grow or closes. The first junction that does not merge closes the first turn and
 * starts the candidate for the second. The walk stays within the section of the matched segment.
 * What remains in the first turn, together with the previous section, then decides between
 * departure, arrival and turn.
 */
#include "mapdata/instructions/TurnLookAhead.h"

#include "foundation/core/Result.h"
#include "mapdata/routes/Route.h"

namespace ZandrivelCore {

namespace {

// Closer than this a following junction is part of the turn before it.
constexpr double KWiggleDistance = 10;
// A second turn is reported only when the road before it is at most this long.
constexpr double KSecondTurnRoad = 100;
// Closer than this to the end of the section the traveller has arrived.
constexpr double KArrivalDistance = 25;

// How far after a straight-on junction a turn to a side without other roads
// still belongs to it: the fork is taken as part of the turn.
double ForkLimit(uint32_t vehicleFlags) noexcept {
    if (vehicleFlags & VehicleType::KPedestrian)
        return 5;
    if (vehicleFlags & VehicleType::KBicycle)
        return 15;
    return 50;
}

bool InRoundabout(RoundaboutState state) noexcept {
    return state == RoundaboutState::Enter || state == RoundaboutState::Continue;
}

// Whether the new turn belongs to the accumulated manoeuvre.
bool MergesInto(const NavigatorTurn& accumulated, const NavigatorTurn& next, uint32_t vehicleFlags) {
    const Turn& a = accumulated.Turn;
    const Turn& p = next.Turn;
    // These tests come before the IsContinue test so that a roundabout is never absorbed into
    // continuing junctions ahead of it, and a passage once entered takes in only its further
    // junctions and its exit.
    if (vehicleFlags & VehicleType::KObeysOneWay) {
        if (InRoundabout(a.Roundabout))
            return p.Roundabout == RoundaboutState::Continue || p.Roundabout == RoundaboutState::Exit;
        if (p.Roundabout != RoundaboutState::None)
            return false;
    }
    if (a.IsContinue)
        return true;
    if (!p.IsContinue && p.Type != TurnType::Ahead && next.Distance < KWiggleDistance)
        return true;
    // The sign of the angle selects the side to check. For a car, an accumulated Ahead turn with
    // Choices 1 and LeftAlternatives 0 joins a turn of angle -40 that follows after 30 m, since 30
    // is below 50; for a pedestrian the limit of 5 keeps them apart.
    const bool turnsToFreeSide =
        (p.TurnAngle < 0 && a.LeftAlternatives == 0) || (p.TurnAngle > 0 && a.RightAlternatives == 0);
    return a.Type == TurnType::Ahead && p.Type != TurnType::Ahead && next.Distance < ForkLimit(vehicleFlags) &&
           a.Choices > 0 && turnsToFreeSide;
}

void TakeFromRoad(NavigatorTurn& turn, const RouteSegment& segment, size_t segmentCount) {
    turn.FromName = segment.Name;
    turn.FromRef = segment.Ref;
    turn.FromFeatureInfo = segment.FeatureInfo;
    turn.Index = int32_t(segmentCount - 1);
}

} // namespace

TTurnLookAhead LookAheadTurns(const Route& route, const TRouteMatch& match, uint32_t vehicleFlags) {
    const auto& segments = route.Segments;
    const size_t count = segments.size();
    if (match.SegmentIndex >= count)
        throw Result(Result::InvalidArgument);
    TTurnLookAhead result;
    const RouteSegment* segment = segments[match.SegmentIndex].get();
    result.Section = segment->Section;
    // Only the rest of the matched segment counts, and its time shrinks in proportion: at 150 m of
    // a 200 m segment taking 40 s, 50 m and 10 s remain. A segment of zero length gets time 0
    // instead of a division by zero.
    double distance = segment->Distance - match.SegmentDistance;
    double time = segment->Distance > 0 ? segment->Time * distance / segment->Distance : 0;
    result.First.Distance = distance;
    result.First.Time = time;

    // With no earlier match the walk begins at the matched segment itself, otherwise at the
    // junction behind it.
    size_t k = match.PreviousSection == -1 ? match.SegmentIndex : match.SegmentIndex + 1;
    const RouteSegment* previous = segment;
    const RouteSegment* lastExamined = segment;
    std::optional<NavigatorTurn> accumulated;
    bool firstOpen = true;
    bool reachedEnd = false;
    for (;;) {
        if (k >= count) {
            reachedEnd = true;
            break;
        }
        if (segments[k]->Section != result.Section)
            break;
        segment = segments[k].get();
        lastExamined = segment;
        NavigatorTurn next = NavigatorTurn::FromSegments(*segment, previous, int32_t(k) - 1, distance, time);
        if (!accumulated) {
            accumulated = next;
        } else if (MergesInto(*accumulated, next, vehicleFlags)) {
            accumulated->Merge(next);
        } else if (firstOpen) {
            accumulated = next;
            firstOpen = false;
        } else {
            break;
        }
        ++k;
        // Copied once, at the first junction, so later merges into the accumulated turn do not
        // change it.
        if (!result.Continuation)
            result.Continuation = accumulated;
        if (firstOpen) {
            result.First = *accumulated;
        } else if (segment->Distance > KSecondTurnRoad) {
            break;
        } else if (!segment->Turn.IsContinue) {
            result.Second = accumulated;
        }
        distance = segment->Distance;
        time = segment->Time;
        previous = segment;
    }

    // Nothing but continuing junctions up to the end: the turn runs to the destination.
    if (result.First.Turn.IsContinue && match.SegmentIndex + 1 < count && reachedEnd) {
        NavigatorTurn end;
        end.Distance = lastExamined->Distance;
        end.Time = lastExamined->Time;
        end.FromName = lastExamined->Name;
        end.FromRef = lastExamined->Ref;
        end.FromFeatureInfo = lastExamined->FeatureInfo;
        if (!lastExamined->Path.Points().empty())
            end.Position = lastExamined->Path.Points().back();
        result.First.Merge(end);
        result.First.Turn.JunctionName = String();
        result.First.Turn.JunctionRef = String();
        result.First.Turn.Type = TurnType::None;
    }

    // Read only after the step above, which may itself reset the type to None.
    const bool untyped = result.First.Turn.Type == TurnType::None;
    if (match.PreviousSection == -1) {
        result.Kind = NavigationState::Departure;
        if (untyped)
            TakeFromRoad(result.First, *lastExamined, count);
    } else if (untyped) {
        result.Kind = result.First.Distance < KArrivalDistance ? NavigationState::Arrival : NavigationState::Turn;
        TakeFromRoad(result.First, *lastExamined, count);
    } else {
        result.Kind = NavigationState::Turn;
    }
    // At an equal distance the continuation is no nearer than the first turn and would only repeat
    // its junction.
    if (result.Continuation && result.Continuation->Distance == result.First.Distance)
        result.Continuation.reset();
    return result;
}

} // namespace ZandrivelCore
