/*
 * Builds a route piece by piece from router arcs, ready segments or finished legs, keeping its
 * segments, path and totals in step. AddSegmentToRoute does the real work: it adds the arc to
 * totals and path, derives the turn from the junction, lets DecideContinue and then
 * DecideRoundabout settle the flags, and finally stores the segment or merges it into the previous
 * one. Arcs have to arrive in travel order, because each decision looks back at the segments
 * already stored. The two append functions take over finished turns and decide nothing anew.
 */
#include "routing/route/RouteAssembly.h"

#include "geometry/shapes/Contour.h"
#include "mapdata/objects/FeatureTypes.h"
#include "mapdata/routes/Route.h"
#include "mapdata/routes/RouteSegment.h"
#include "mapdata/routes/Turn.h"
#include "routing/internal/RoadWord.h"
#include "routing/junctions/JunctionInfo.h"
#include "routing/junctions/PathEndAngles.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace ZandrivelCore {

namespace {

bool IsLink(uint16_t type) noexcept {
    return type == FeatureType::MotorwayLink || type == FeatureType::TrunkRoadLink ||
           type == FeatureType::PrimaryRoadLink || type == FeatureType::SecondaryRoadLink;
}

// Cycleways to steps and the ski runs.
bool IsNonMotor(uint16_t type) noexcept {
    // The range test relies on the FeatureType values from Cycleway to Steps being consecutive.
    return (type >= FeatureType::Cycleway && type <= FeatureType::Steps) || type == FeatureType::SkiDownhill ||
           type == FeatureType::SkiNordic;
}

// Appends the path's points, leaving out its first one where it repeats the route's last.
void JoinPath(OnCurveContour& routePath, const OnCurveContour& path) {
    // Points A, B followed by B, C become A, B, C, while A, B followed by C, D keep all four.
    // Skipping the first added point is only valid because joins requires a non-empty path.
    std::vector<Point>& points = routePath.Points();
    const std::vector<Point>& added = path.Points();
    const bool joins = !points.empty() && !added.empty() && points.back() == added.front();
    points.insert(points.end(), added.begin() + (joins ? 1 : 0), added.end());
}

std::span<const Point> PointsOf(const OnCurveContour& contour) { return contour.Points(); }

// In radians, the unit in which BearingOf and the turn take it.
float StartAngle(const OnCurveContour& path) {
    return GetPointEndAngles(PointsOf(path), RunDirection::Forward, KEndAngleLookBack).start;
}

float EndAngle(const OnCurveContour& path) {
    return GetPointEndAngles(PointsOf(path), RunDirection::Forward, KEndAngleLookBack).end;
}

// The compass bearing of a direction, worked in single precision.
double BearingOf(float angle) {
    // Turns an angle counted anticlockwise from the x axis into one counted clockwise from north:
    // 0 gives 90, a quarter turn gives 0, and a half turn gives -90 and so 270. The correction
    // below is needed because fmod keeps the sign of its first argument.
    float bearing = std::fmod(90.0f - angle * 180.0f / std::numbers::pi_v<float>, 360.0f);
    if (bearing < 0)
        bearing += 360.0f;
    return bearing;
}

bool IsAlongTheRoad(TurnType type) noexcept {
    return type == TurnType::Ahead || type == TurnType::BearRight || type == TurnType::BearLeft;
}

// Decides the continue flag of the new segment's turn after the previous segment.
void DecideContinue(RouteSegment& segment, const RouteSegment& previous, const JunctionInfo& junction) {
    Turn& turn = segment.Turn;
    const int32_t choices = junction.Choices;
    const uint16_t inType = RoadWord::Type(junction.InFeatureInfo);
    // With a single choice the turn's type does not matter, but the incoming road must be known.
    // With two or three choices the turn has to lead roughly straight on; any other count starts
    // without the flag.
    turn.IsContinue = (choices == 1 && inType != FeatureType::UnknownRoute) ||
                      ((choices == 2 || choices == 3) && IsAlongTheRoad(turn.Type));
    // Remembered because the block below may only withdraw a flag set here, or grant one that was
    // not.
    const bool setByChoices = turn.IsContinue;
    // From here on f is the type of the incoming road, g that of the outgoing one and e the lowest
    // type among the others. Lower values are the more important roads: with e 2 and g 4 the flag
    // is withdrawn.
    const uint32_t inWord = inType == FeatureType::UnknownRoute ? previous.FeatureInfo : junction.InFeatureInfo;
    const uint16_t f = RoadWord::Type(inWord);
    const uint16_t g = RoadWord::Type(junction.OutFeatureInfo);
    const uint16_t e = junction.MinOtherType;
    if (e != FeatureType::UnknownRoute && inType != FeatureType::UnknownRoute) {
        if (setByChoices) {
            // A more important road meets the junction.
            if (e < g || e < f)
                turn.IsContinue = false;
        } else if (f == g && g < e &&
                   ((!IsLink(g) && IsLink(e)) || (g < FeatureType::SecondaryRoad && e >= FeatureType::SecondaryRoad))) {
            // The route stays on a main road while only lesser roads branch off.
            turn.IsContinue = true;
        }
    }
    if (turn.IsContinue) {
        const bool otherGroup = RoadTypeGroup(f) != RoadTypeGroup(g);
        const bool otherToll = RoadWord::HasFlags(inWord, FeatureInfo::KToll) !=
                               RoadWord::HasFlags(junction.OutFeatureInfo, FeatureInfo::KToll);
        const bool otherRef = segment.Ref != previous.Ref;
        // The name counts only where the segment has no ref, so a numbered road keeps its flag
        // when the street name changes along it.
        const bool otherName = segment.Ref.Empty() && segment.Name != previous.Name;
        if (otherGroup || otherToll || otherRef || otherName)
            turn.IsContinue = false;
        else if (choices > 1 && (IsNonMotor(g) || IsNonMotor(f)))
            turn.IsContinue = false;
    }
    // A new section starts at a waypoint, whose turn must stay visible even on the same road.
    if (segment.Section != previous.Section)
        turn.IsContinue = false;
}

bool InRoundabout(RoundaboutState state) noexcept {
    return state == RoundaboutState::Enter || state == RoundaboutState::Continue;
}

// Sets the roundabout state and, when the roundabout is left, the exit number
// of the passage through it.
void DecideRoundabout(Route& route, RouteSegment& segment, const JunctionInfo& junction, uint32_t inWord) {
    // Runs after DecideContinue because it overrides the flag. Clearing it on the roundabout also
    // prevents merging there, which keeps one stored segment per arc for the exit count.
    Turn& turn = segment.Turn;
    const bool outIn = RoadWord::HasFlags(junction.OutFeatureInfo, FeatureInfo::KRoundabout);
    const bool inIn = RoadWord::HasFlags(inWord, FeatureInfo::KRoundabout);
    if (outIn) {
        turn.Roundabout = inIn ? RoundaboutState::Continue : RoundaboutState::Enter;
        turn.IsContinue = false;
        return;
    }
    if (!inIn) {
        turn.Roundabout = RoundaboutState::None;
        return;
    }
    turn.Roundabout = RoundaboutState::Exit;
    turn.IsContinue = false;
    // The leaving segment is not stored yet, so the walk starts at the last segment of the passage
    // and goes back to its first. The count begins with the exit being taken and adds one for each
    // stored turn that had a choice: choices of 1, 2 and 2 give exit 3.
    size_t first = route.Segments.size();
    int32_t exitNumber = 1;
    while (first > 0 && InRoundabout(route.Segments[first - 1]->Turn.Roundabout)) {
        --first;
        if (route.Segments[first]->Turn.Choices > 1)
            ++exitNumber;
    }
    for (size_t i = first; i < route.Segments.size(); ++i) {
        Turn& passed = route.Segments[i]->Turn;
        passed.ExitNumber = exitNumber;
        if (passed.Choices > 1)
            passed.IsContinue = false;
    }
}

} // namespace

void AddSegmentToRoute(Route& route, const JunctionInfo& junction, const TArcSegment& arc) {
    // Tested before anything is changed, so a rejected arc leaves the route untouched.
    if (!arc.Path || arc.Path->ContourCount() == 0 || arc.Path->Contour(0).PointCount() < 2)
        return;
    auto segment = std::make_shared<RouteSegment>(arc.FeatureInfo, arc.Name, arc.Ref, arc.Destination, arc.Distance,
                                                  arc.TravelTime, double(junction.TurnTime), *arc.Path, arc.Section,
                                                  Turn(), String());
    segment->Turn.IsContinue = false;
    // Done before the merge decision, since a merged arc counts as well, and before the segment
    // pointer is moved away.
    route.Distance += segment->Distance;
    route.Time += segment->Time;
    JoinPath(route.Path, segment->Path);
    // The first segment has no incoming road, so its own starting bearing serves as both
    // directions and the junction is not consulted.
    if (route.Segments.empty()) {
        const double bearing = BearingOf(StartAngle(segment->Path));
        segment->Turn.InDirection = bearing;
        segment->Turn.OutDirection = bearing;
        route.Segments.push_back(std::move(segment));
        return;
    }
    RouteSegment& previous = *route.Segments.back();
    Turn& turn = segment->Turn;
    // Has to precede the decisions below: they read the type and the number of choices from this
    // turn, and later roundabout exits read the choices again from the stored segment.
    turn.SetFromJunction(TJunctionPassage{EndAngle(previous.Path), StartAngle(segment->Path), DirectionUnit::ArcRadians,
                                          junction.Choices, junction.LeftAlternatives, junction.RightAlternatives,
                                          junction.NearParallelRoad, junction.IntoLowerRankRoad});
    turn.JunctionName = arc.JunctionName;
    turn.JunctionRef = arc.JunctionRef;
    DecideContinue(*segment, previous, junction);
    const uint32_t inWord = RoadWord::Type(junction.InFeatureInfo) == FeatureType::UnknownRoute
                                ? previous.FeatureInfo
                                : junction.InFeatureInfo;
    DecideRoundabout(route, *segment, junction, inWord);
    // Merging drops the segment's turn, which is acceptable only when it tells the driver nothing.
    // The whole feature word is compared, so a change in any of its flags keeps the segments
    // apart.
    const bool merges = turn.Choices == 1 && turn.IsContinue && segment->FeatureInfo == previous.FeatureInfo &&
                        segment->Name == previous.Name && segment->Ref == previous.Ref &&
                        segment->Section == previous.Section;
    if (!merges) {
        route.Segments.push_back(std::move(segment));
        return;
    }
    previous.Distance += segment->Distance;
    previous.Time += segment->Time;
    // The first point is skipped without a comparison, so consecutive arcs must share the point
    // where they meet.
    const std::vector<Point>& points = segment->Path.Points();
    if (points.size() > 1)
        previous.Path.Points().insert(previous.Path.Points().end(), points.begin() + 1, points.end());
}

void AppendSegmentToRoute(Route& route, const RouteSegment& segment) {
    if (segment.Path.PointCount() < 2)
        return;
    route.Distance += segment.Distance;
    route.Time += segment.Time;
    JoinPath(route.Path, segment.Path);
    // The segment keeps its own turn and section; no junction is evaluated for it.
    route.Segments.push_back(std::make_shared<RouteSegment>(segment));
}

void AppendRouteSection(Route& route, const Route& leg) {
    // Taken before the loop, which makes the list non-empty. The leg must be a different object
    // from the route, because the loop walks its segments while the route's list grows.
    const bool firstLeg = route.Segments.empty();
    const int32_t section = firstLeg ? 0 : route.Segments.back()->Section + 1;
    for (const std::shared_ptr<RouteSegment>& segment : leg.Segments) {
        auto copy = std::make_shared<RouteSegment>(*segment);
        // Replaces whatever section the leg's segments carried, so a third leg becomes section 2
        // when the first two are 0 and 1.
        copy->Section = section;
        route.Segments.push_back(std::move(copy));
    }
    std::vector<Point>& points = route.Path.Points();
    points.insert(points.end(), leg.Path.Points().begin(), leg.Path.Points().end());
    route.Distance += leg.Distance;
    route.Time += leg.Time;
    // The first leg's start stretch is the route's, as the last leg's end stretch is.
    if (firstLeg)
        route.StartStretch = leg.StartStretch;
    route.EndStretch = leg.EndStretch;
}

} // namespace ZandrivelCore
