/*
 * Builds the full instruction sentence for a navigation state. Some states return nothing or a
 * fixed phrase at once; for the others the vehicle and the road select distance limits, and the
 * distance to the turn decides between staying on the road, announcing the turn ahead and giving
 * the turn alone. TurnInstruction collects the pieces in one buffer, which is copied out as the
 * result and then reused for the remaining distance and time in brackets.
 */
#include "foundation/core/String.h"
#include "mapdata/instructions/NavigationState.h"
#include "mapdata/instructions/TurnInstruction.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/routes/NavigatorTurn.h"
#include "mapdata/routes/RouteProfile.h"

namespace ZandrivelCore {

namespace {

// When a turn is first announced and when only the turn itself is said, and
// the step short distances are rounded to, by vehicle and road.
struct TAnnouncementLimits {
    // The limits are metres in both unit systems, as they are compared with Distance directly:
    // 804.672 is half a mile and 91.44 is 100 yards.
    double FarMetric;
    double FarImperial;
    double NearMetric;
    double NearImperial;
    // Counts the unit that is written, so 100 rounds to 100 metres or to 100 yards.
    int32_t RoundingStep;
};

// Imperial limits are round numbers of miles, yards and feet.
constexpr TAnnouncementLimits KMotorwayLimits = {3000, 3218.688, 300, 274.32, 100};
constexpr TAnnouncementLimits KMainRoadLimits = {1000, 804.672, 100, 91.44, 100};
constexpr TAnnouncementLimits KOtherRoadLimits = {500, 457.2, 50, 45.72, 100};
constexpr TAnnouncementLimits KCycleLimits = {200, 182.88, 50, 45.72, 25};
constexpr TAnnouncementLimits KPedestrianLimits = {50, 45.72, 8, 8, 5};

// A following turn this close is announced together with the first.
constexpr double KThenDistance = 25;

// Flags are tested in order, so a vehicle with several of them gets the limits of the first match,
// motor vehicles before bicycles and pedestrians.
const TAnnouncementLimits& LimitsFor(uint32_t vehicleFlags, uint32_t fromFeatureInfo) noexcept {
    if (vehicleFlags & VehicleType::KMotorVehicle) {
        const FeatureInfo from = FeatureInfo::FromWord(fromFeatureInfo);
        if (!from.IsRoute())
            return KOtherRoadLimits;
        const uint16_t type = from.GetFeatureType();
        if (type == 0 || type == 2)
            return KMotorwayLimits;
        if (type == 1 || type == 3 || type == 4)
            return KMainRoadLimits;
        return KOtherRoadLimits;
    }
    if (vehicleFlags & VehicleType::KBicycle)
        return KCycleLimits;
    if (vehicleFlags & VehicleType::KPedestrian)
        return KPedestrianLimits;
    return KOtherRoadLimits;
}

String Finished(std::string text) {
    String result(text);
    result.CapitalizeFirst();
    return result;
}

} // namespace

String NavigatorTurn::MakeInstructionText(const RouteProfile& profile, const TurnTextOptions& options,
                                          NavigationState kind, const NavigatorTurn* next, double remainingDistance,
                                          double remainingTime, TurnNearness* nearness) const {
    // Set before the early returns, so that the caller gets a defined value for the fixed phrases
    // too.
    if (nearness != nullptr)
        *nearness = TurnNearness::Far;
    TurnInstruction instruction(options, profile.Vehicle);
    // A reference to the instruction's own buffer: what the Append methods write shows up here at
    // once.
    std::string& text = instruction.Text();
    switch (kind) {
        case NavigationState::None:
        case NavigationState::NoPosition:
            return String();
        case NavigationState::Routing:
            return Finished(instruction.Phrases()[TurnPhrase::Rerouting]);
        case NavigationState::TurnRound:
            return Finished(std::string(instruction.Phrases()[TurnPhrase::TurnAround]) + ".");
        case NavigationState::Arrival:
            return Finished(std::string(instruction.Phrases()[TurnPhrase::YouHaveArrived]) + ".");
        default:
            break;
    }

    const TAnnouncementLimits& limits = LimitsFor(profile.Vehicle.AccessFlags, FromFeatureInfo);
    const bool metric = options.Units == UnitSystem::Metric;
    const double far = metric ? limits.FarMetric : limits.FarImperial;
    const double near = metric ? limits.NearMetric : limits.NearImperial;
    // A distance equal to a limit counts as the closer class: with 500 and 50, 500 m is Middle and
    // 50 m is Near.
    const TurnNearness closeness =
        Distance > far ? TurnNearness::Far : (Distance > near ? TurnNearness::Middle : TurnNearness::Near);
    if (nearness != nullptr)
        *nearness = closeness;
    // Must be set before any distance is appended, because the rounding reads it.
    instruction.RoundingStep = limits.RoundingStep;

    if (kind == NavigationState::Departure) {
        instruction.AppendDepartureText(*this);
    } else if (closeness == TurnNearness::Far || Turn.Type == TurnType::None) {
        instruction.AppendContinueText(FromFeatureInfo, FromName, FromRef, Distance, 0);
    } else {
        // With imperial units on other roads, 48 m is Middle (above 45.72) but not above half the
        // step of 100, so the turn is given without a distance.
        if (closeness == TurnNearness::Middle && Distance > limits.RoundingStep / 2.0) {
            instruction.AppendAfterText(Distance, 0);
            text += ' ';
        }
        instruction.AppendTurnText(*this);
        if (Turn.Roundabout == RoundaboutState::None && next != nullptr && next->Turn.Type != TurnType::None &&
            next->Distance <= KThenDistance) {
            text += ' ';
            text += instruction.Phrases()[TurnPhrase::Then];
            text += ' ';
            instruction.AppendTurnText(*next);
        }
    }
    // A phrase may bring its own full stop, which must not be doubled.
    if (!text.empty() && text.back() != '.')
        text += '.';
    String result = Finished(text);
    if (remainingDistance > 0 && remainingTime > 0) {
        // With a step of 100, 60 m left would be written as 100; a step of 1 keeps it at 60.
        if (remainingDistance < instruction.RoundingStep)
            instruction.RoundingStep = 1;
        // The result holds its own copy by now, so the buffer can be reused.
        text.clear();
        text += "\n[";
        instruction.AppendDistanceText(remainingDistance);
        text += "; ";
        instruction.AppendTimeText(remainingTime);
        text += ']';
        result.Append(text);
    }
    return result;
}

} // namespace ZandrivelCore
