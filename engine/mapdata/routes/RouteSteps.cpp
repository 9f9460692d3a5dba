#include "foundation/core/Result.h"
#include "mapdata/routes/Route.h"

namespace ZandrivelCore {

namespace {

// A junction where a named or numbered exit leaves for a lesser road: an
// instruction is always due there.
bool StartsNamedExit(const Turn& turn) noexcept {
    return turn.IntoLowerRankRoad != 0 && (turn.JunctionName.Length() > 0 || turn.JunctionRef.Length() > 0);
}

uint16_t RoadType(uint32_t featureInfo) noexcept { return FeatureInfo::FromWord(featureInfo).GetFeatureType(); }

// The following segment carries on the step's road.
bool ContinuesRoad(const RouteSegment& step, const RouteSegment& next) {
    if (next.Turn.IsContinue)
        return true;
    if (step.Ref.Length() > 0)
        return step.Ref == next.Ref;
    if (next.Ref.Length() > 0)
        return false;
    if (step.Name.Length() == 0)
        return next.Name.Length() == 0 && next.Turn.Type == TurnType::Ahead;
    return step.Name == next.Name;
}

} // namespace

void RouteSegment::MergeNext(const RouteSegment& next) {
    if (next.Turn.Roundabout == RoundaboutState::None) {
        if (!(Name == next.Name))
            Name = String();
        if (!(Ref == next.Ref))
            Ref = String();
    }
    Distance += next.Distance;
    Time += next.Time;
    auto& points = Path.Points();
    points.insert(points.end(), next.Path.Points().begin(), next.Path.Points().end());
    Instructions = String();
}

RouteSegment Route::NextStep(size_t& index) const {
    if (index >= Segments.size())
        throw Result(Result::InvalidArgument);
    RouteSegment step = *Segments[index++];
    if (step.Turn.Roundabout != RoundaboutState::None) {
        while (index < Segments.size() && Segments[index]->Section == step.Section &&
               (Segments[index]->Turn.Roundabout == RoundaboutState::Continue ||
                Segments[index]->Turn.Roundabout == RoundaboutState::Exit))
            step.MergeNext(*Segments[index++]);
        return step;
    }
    while (index < Segments.size()) {
        const RouteSegment& next = *Segments[index];
        if (next.Section != step.Section || StartsNamedExit(next.Turn) ||
            next.Turn.Roundabout != RoundaboutState::None || RoadType(next.FeatureInfo) != RoadType(step.FeatureInfo))
            break;
        if (!ContinuesRoad(step, next))
            break;
        step.MergeNext(next);
        ++index;
    }
    return step;
}

RouteSegment Route::RoundaboutAwareStep(size_t& index) const {
    RouteSegment step = NextStep(index);
    if (step.Turn.Roundabout == RoundaboutState::None)
        return step;
    // The junction analysis gives the exit state to the segment that leaves
    // the ring, so a passage often ends on the road it leaves by already.
    // Taking a further step then would swallow the next turn and name the
    // passage after the road beyond it.
    const RouteSegment& last = *Segments[index - 1];
    if (last.Turn.Roundabout == RoundaboutState::Exit && !(last.FeatureInfo & FeatureInfo::KRoundabout)) {
        step.FeatureInfo = last.FeatureInfo;
        step.Name = last.Name;
        step.Ref = last.Ref;
        return step;
    }
    if (index >= Segments.size() || Segments[index]->Section != step.Section)
        return step;
    const RouteSegment leaving = NextStep(index);
    step.MergeNext(leaving);
    step.FeatureInfo = leaving.FeatureInfo;
    step.Name = leaving.Name;
    step.Ref = leaving.Ref;
    return step;
}

RouteSegment Route::NextInstructionItem(size_t& index) const {
    RouteSegment item = RoundaboutAwareStep(index);
    while (index < Segments.size() && Segments[index]->Section == item.Section &&
           !StartsNamedExit(Segments[index]->Turn)) {
        const size_t remembered = index;
        const RouteSegment next = RoundaboutAwareStep(index);
        const bool sameRoad = item.Ref.Length() > 0
                                  ? item.Ref == next.Ref
                                  : next.Ref.Length() == 0 && item.Name.Length() > 0 && item.Name == next.Name;
        if (!sameRoad) {
            index = remembered;
            break;
        }
        item.MergeNext(next);
    }
    return item;
}

} // namespace ZandrivelCore
