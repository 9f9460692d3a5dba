/*
 * Classifies the passage through a junction as a turn and writes turns as XML. Both directions are
 * first brought to compass bearings, their difference gives a signed angle, and the angle gives
 * the type, which a fork or a lesser road may still change. The word tables are indexed by the
 * enum values, so they must stay in the order of the enums.
 */
#include "mapdata/routes/Turn.h"

#include "foundation/io/OutputStream.h"

#include <cmath>
#include <iterator>
#include <numbers>
#include <string>

#include <fmt/format.h>

namespace ZandrivelCore {

const char* TurnTypeWord(TurnType type) noexcept {
    static constexpr const char* KWords[] = {"none",   "ahead",      "bear-right", "right",    "sharp-right",
                                             "around", "sharp-left", "left",       "bear-left"};
    const uint32_t index = uint32_t(type);
    return index < std::size(KWords) ? KWords[index] : "unknown";
}

const char* RoundaboutStateWord(RoundaboutState state) noexcept {
    static constexpr const char* KWords[] = {"none", "enter", "continue", "exit"};
    const uint32_t index = uint32_t(state);
    return index < std::size(KWords) ? KWords[index] : "unknown";
}

namespace {

double BearingDegrees(double direction, DirectionUnit unit) noexcept {
    // An arc of 0 (east) becomes bearing 90; an arc of pi (west) becomes -90, and 270 after the
    // wrap below.
    double bearing = unit == DirectionUnit::ArcRadians ? 90 - direction * 180 / std::numbers::pi : direction;
    bearing = std::fmod(bearing, 360.0);
    // fmod keeps the sign of its first argument, so a negative bearing is still negative here.
    if (bearing < 0)
        bearing += 360;
    return bearing;
}

// Each bound belongs to the range below it: exactly 15 is Ahead, but exactly -15 is BearLeft.
TurnType TypeOfAngle(double degrees) noexcept {
    if (degrees > 120)
        return TurnType::SharpRight;
    if (degrees > 45)
        return TurnType::Right;
    if (degrees > 15)
        return TurnType::BearRight;
    if (degrees > -15)
        return TurnType::Ahead;
    if (degrees > -45)
        return TurnType::BearLeft;
    if (degrees > -120)
        return TurnType::Left;
    return TurnType::SharpLeft;
}

} // namespace

void Turn::SetFromJunction(const TJunctionPassage& passage) noexcept {
    InDirection = BearingDegrees(passage.InDirection, passage.Unit);
    OutDirection = BearingDegrees(passage.OutDirection, passage.Unit);
    TurnAngle = OutDirection - InDirection;
    // Takes the short way round across north: in 350 and out 10 give -340, then 20, a BearRight.
    if (TurnAngle > 180)
        TurnAngle -= 360;
    else if (TurnAngle < -180)
        TurnAngle += 360;
    Type = TypeOfAngle(TurnAngle);
    Choices = passage.Choices;
    LeftAlternatives = passage.LeftAlternatives;
    RightAlternatives = passage.RightAlternatives;
    NearParallelRoad = passage.NearParallelRoad;
    IntoLowerRankRoad = passage.IntoLowerRankRoad;
    const bool forkOrLesserRoad = IntoLowerRankRoad != 0 || (NearParallelRoad != 0 && Choices == 2);
    // Only the type changes, TurnAngle stays: 5 degrees with a near-parallel road, two choices and
    // an alternative on the left is BearRight. Alternatives on both sides also give BearRight.
    if (Type == TurnType::Ahead && forkOrLesserRoad)
        Type = LeftAlternatives != 0 ? TurnType::BearRight : TurnType::BearLeft;
}

void Turn::WriteXml(OutputStream& stream) const {
    if (Type == TurnType::None)
        return;
    // Each optional attribute brings its own leading space, so one left out leaves no gap.
    const std::string roundabout =
        Roundabout == RoundaboutState::None ? "" : fmt::format(" roundabout='{}'", RoundaboutStateWord(Roundabout));
    const std::string exit = ExitNumber == 0 ? "" : fmt::format(" exit='{}'", ExitNumber);
    const std::string text = fmt::format("<turn type='{}'{}{} angle='{}'{}/>\n", TurnTypeWord(Type),
                                         IsContinue ? " continue='yes'" : "", roundabout, TurnAngle, exit);
    stream.Write(text.data(), text.size());
}

} // namespace ZandrivelCore
