/*
 * Builds the turn a navigator reports from route segments and joins two successive turns into one
 * manoeuvre. FromSegments takes the road entered from the segment, and the road left, with
 * distance and time, from the previous one. Merge derives the turn anew from the junction figures,
 * adds up distance and time, and moves the record on to the following junction.
 */
#include "mapdata/routes/NavigatorTurn.h"

#include "mapdata/routes/RouteSegment.h"

namespace ZandrivelCore {

namespace {

// Junctions closer than this are one junction: their roads are counted together.
constexpr double KSameJunctionDistance = 10;
// A from-road shorter than this does not change what the turn is said to come from.
constexpr double KShortFromRoad = 16;

} // namespace

NavigatorTurn NavigatorTurn::FromSegments(const RouteSegment& segment, const RouteSegment* previous, int32_t index,
                                          double distanceOverride, double timeOverride) {
    NavigatorTurn turn;
    turn.Turn = segment.Turn;
    turn.ToName = segment.Name;
    turn.ToRef = segment.Ref;
    turn.ToDestination = segment.Destination;
    turn.ToFeatureInfo = segment.FeatureInfo;
    turn.Index = index;
    // The turn lies at the segment's start, so the previous segment's whole length leads up to it.
    // Without one, distance and time stay 0 unless overridden.
    if (previous != nullptr) {
        turn.Distance = previous->Distance;
        turn.Time = previous->Time;
        turn.FromName = previous->Name;
        turn.FromRef = previous->Ref;
        turn.FromFeatureInfo = previous->FeatureInfo;
    }
    if (distanceOverride >= 0)
        turn.Distance = distanceOverride;
    if (timeOverride >= 0)
        turn.Time = timeOverride;
    if (!segment.Path.Points().empty())
        turn.Position = segment.Path.Points().front();
    return turn;
}

void NavigatorTurn::Merge(const NavigatorTurn& following) {
    const ZandrivelCore::Turn& next = following.Turn;
    TJunctionPassage passage;
    passage.OutDirection = next.OutDirection;
    // At 8 m apart, 2 and 1 choices add up to 3 and this turn's incoming direction is kept; at 50
    // m, with no roundabout entered, the next junction's figures stand alone.
    if (following.Distance < KSameJunctionDistance || Turn.Roundabout == RoundaboutState::Enter ||
        next.Roundabout == RoundaboutState::Enter) {
        passage.InDirection = Turn.InDirection;
        passage.Choices = Turn.Choices + next.Choices;
        passage.LeftAlternatives = Turn.LeftAlternatives + next.LeftAlternatives;
        passage.RightAlternatives = Turn.RightAlternatives + next.RightAlternatives;
        passage.NearParallelRoad = Turn.NearParallelRoad || next.NearParallelRoad ? 1 : 0;
        passage.IntoLowerRankRoad = Turn.IntoLowerRankRoad || next.IntoLowerRankRoad ? 1 : 0;
    } else {
        passage.InDirection = next.InDirection;
        passage.Choices = next.Choices;
        passage.LeftAlternatives = next.LeftAlternatives;
        passage.RightAlternatives = next.RightAlternatives;
        passage.NearParallelRoad = next.NearParallelRoad;
        passage.IntoLowerRankRoad = next.IntoLowerRankRoad;
    }
    // Must be read before SetFromJunction works on the turn: without it, a turn that had no type
    // would come out of the merge as an Ahead.
    const bool hadType = Turn.Type != TurnType::None;
    Turn.SetFromJunction(passage);
    if (!hadType && Turn.Type == TurnType::Ahead)
        Turn.Type = TurnType::None;
    if (!(Turn.IsContinue && next.IsContinue)) {
        Turn.IsContinue = false;
        Turn.JunctionName = next.JunctionName;
        Turn.JunctionRef = next.JunctionRef;
    }
    Distance += following.Distance;
    Time += following.Time;
    // Once the link is 16 m or longer, a from-name or ref the two turns do not share is emptied,
    // since it no longer holds for the whole way.
    if (following.Distance >= KShortFromRoad) {
        if (!(FromRef == following.FromRef))
            FromRef = String();
        if (!(FromName == following.FromName))
            FromName = String();
    }
    ToName = following.ToName;
    ToRef = following.ToRef;
    ToFeatureInfo = following.ToFeatureInfo;
    // A roundabout state already set keeps its own exit number; the two are taken over together.
    if (Turn.Roundabout == RoundaboutState::None) {
        Turn.Roundabout = next.Roundabout;
        Turn.ExitNumber = next.ExitNumber;
    }
    Position = following.Position;
    Index = following.Index;
}

} // namespace ZandrivelCore
