/*
 * Writes the parts of an instruction into one string, m_text, in the chosen language, units and
 * wording. The small methods for counts, distances, times and road names are the building blocks
 * from which the continue, departure and turn texts are put together. Nothing here clears the
 * string or adds a closing full stop, so the caller controls both, and RoundingStep has to be set
 * before a distance is written. Several phrases are found by adding a number to a TurnPhrase
 * value, which ties this code to the order of that enumeration.
 */
#include "mapdata/instructions/TurnInstruction.h"

#include "foundation/core/String.h"
#include "foundation/text/AbbreviationDictionary.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/routes/NavigatorTurn.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <fmt/format.h>

namespace ZandrivelCore {

namespace {

constexpr double KYardsPerMetre = 1.093613298;
constexpr double KYardsPerMile = 1760;
constexpr double KKilometresPerMile = 1.609344;
// Up to this many yards a distance is written in yards, beyond it in miles.
constexpr double KLongestYardText = 440;

constexpr uint16_t KMotorwayType = FeatureType::Motorway;
constexpr uint16_t KTrunkRoadType = FeatureType::TrunkRoad;
constexpr uint16_t KVehicleFerryType = FeatureType::VehicularFerry;
constexpr uint16_t KPassengerFerryType = FeatureType::PassengerFerry;
// Motorways to secondary road links show their reference beside the name.
constexpr uint16_t KFirstUnclassifiedType = FeatureType::TertiaryRoad;

// Instruction numbers round half away from zero; what is not finite counts as 0.
int64_t Rounded(double value) noexcept {
    if (!std::isfinite(value))
        return 0;
    // The cast cuts toward zero, so moving by a half first turns 2.5 into 3 and -2.5 into -3.
    return int64_t(value < 0 ? value - 0.5 : value + 0.5);
}

// The route type of a road, or none for what is not a route.
std::optional<uint16_t> RouteType(uint32_t word) noexcept {
    const FeatureInfo info = FeatureInfo::FromWord(word);
    if (!info.IsRoute())
        return std::nullopt;
    return info.GetFeatureType();
}

bool HasNameOrRef(const MString& name, const MString& ref) noexcept { return name.Length() > 0 || ref.Length() > 0; }

} // namespace

TurnInstruction::TurnInstruction(const TurnTextOptions& options, const VehicleType& vehicle)
    : m_phrases(&GetTurnPhraseTable(options.Language)), m_units(options.Units),
      m_abbreviated(options.Wording == Wording::Abbreviated), m_abbreviations(options.Abbreviations),
      m_vehicle(vehicle) {}

void TurnInstruction::AppendPhrase(TurnPhrase phrase) { m_text += (*m_phrases)[phrase]; }

// The singular is used for exactly 1, so 0 takes the plural.
void TurnInstruction::AppendCount(int64_t count, TurnPhrase singular, TurnPhrase plural) {
    m_text += fmt::format("{} {}", count, (*m_phrases)[count == 1 ? singular : plural]);
}

void TurnInstruction::AppendDistanceCount(int64_t count, const char* shortUnit, TurnPhrase singular,
                                          TurnPhrase plural) {
    if (m_abbreviated)
        m_text += fmt::format("{} {}", count, shortUnit);
    else
        AppendCount(count, singular, plural);
}

// Takes the value in tenths, so that rounding is done before the text is split: 15 gives 1.5 with
// the language's separator, while 20 goes on as a whole 2 and 10 can take the singular. A broken
// number takes the plural.
void TurnInstruction::AppendTenths(int64_t tenths, const char* shortUnit, TurnPhrase singular, TurnPhrase plural) {
    if (tenths % 10 == 0) {
        AppendDistanceCount(tenths / 10, shortUnit, singular, plural);
        return;
    }
    const char* unit = m_abbreviated ? shortUnit : (*m_phrases)[plural];
    m_text += fmt::format("{}{}{} {}", tenths / 10, (*m_phrases)[TurnPhrase::DecimalSeparator], tenths % 10, unit);
}

void TurnInstruction::AppendShortDistance(double units, const char* shortUnit, TurnPhrase singular, TurnPhrase plural) {
    // A step of zero or less counts as 1, which avoids dividing by zero.
    const int64_t step = RoundingStep > 0 ? RoundingStep : 1;
    // With a step of 100, 130 becomes 100 and 160 becomes 200.
    int64_t count = step * Rounded(units / double(step));
    // A coarse step would hide a short but real distance; tens still say it.
    if (count == 0 && step > 10)
        count = Rounded(units / 10) * 10;
    // Tens lose what is below five, so 4 metres at a step of 100 ends up here and is written as 4.
    if (count == 0)
        count = Rounded(units);
    AppendDistanceCount(count, shortUnit, singular, plural);
}

void TurnInstruction::AppendDistanceText(double metres) {
    if (m_units == UnitSystem::Imperial) {
        // The yard limit is a quarter of a mile. 500 m is 546.8 yards, beyond that limit, and is
        // written as 0.3 miles.
        const double yards = metres * KYardsPerMetre;
        if (yards <= KLongestYardText) {
            AppendShortDistance(yards, "yd", TurnPhrase::Yard, TurnPhrase::Yards);
            return;
        }
        const double miles = yards / KYardsPerMile;
        if (miles < 10)
            AppendTenths(Rounded(miles * 10), "mi", TurnPhrase::Mile, TurnPhrase::Miles);
        else
            AppendDistanceCount(Rounded(miles), "mi", TurnPhrase::Mile, TurnPhrase::Miles);
        return;
    }
    // The unrounded distance picks the branch. 9960 m still goes through the tenths, rounds to 100
    // of them and is written as a whole 10.
    if (metres < 1000)
        AppendShortDistance(metres, "m", TurnPhrase::Metre, TurnPhrase::Metres);
    else if (metres < 10000)
        AppendTenths(Rounded(metres / 100), "km", TurnPhrase::Kilometre, TurnPhrase::Kilometres);
    else
        AppendDistanceCount(Rounded(metres / 1000), "km", TurnPhrase::Kilometre, TurnPhrase::Kilometres);
}

void TurnInstruction::AppendTimeText(double seconds) {
    // The negated test also turns away NaN. Less than a second writes nothing.
    if (!(seconds >= 1))
        return;
    // The cap keeps the conversion within 64 bits, for infinity as well.
    const int64_t whole = seconds < 9.0e18 ? int64_t(seconds) : int64_t(9.0e18);
    int64_t hours = whole / 3600;
    int64_t minutes = whole / 60 % 60;
    const int64_t restSeconds = whole % 60;
    // Seconds are shown just for times under five minutes: 200 s gives 3 minutes 20 seconds. An
    // even 120 s has no seconds to show and is written below as 2 minutes.
    if (hours == 0 && minutes < 5 && restSeconds > 0) {
        if (minutes > 0)
            AppendCount(minutes, TurnPhrase::Minute, TurnPhrase::Minutes);
        if (minutes > 0)
            m_text += ' ';
        AppendCount(restSeconds, TurnPhrase::Second, TurnPhrase::Seconds);
        return;
    }
    // From five minutes on, the seconds are rounded into the minutes, so 330 s becomes 6 minutes.
    if (restSeconds >= 30)
        ++minutes;
    // Rounding 59 minutes and a half up makes a full hour, not "60 minutes".
    if (minutes == 60) {
        ++hours;
        minutes = 0;
    }
    // The minutes follow the hours even when they are 0: 3600 s gives 1 hour 0 minutes.
    if (hours > 0) {
        AppendCount(hours, TurnPhrase::Hour, TurnPhrase::Hours);
        m_text += ' ';
        AppendCount(minutes, TurnPhrase::Minute, TurnPhrase::Minutes);
    } else if (minutes > 0) {
        AppendCount(minutes, TurnPhrase::Minute, TurnPhrase::Minutes);
    }
}

void TurnInstruction::AppendAverageSpeed(double metres, double seconds) {
    if (!(seconds > 0))
        return;
    // Metres per second times 3.6 is kilometres per hour: 1000 m in 60 s gives 60, or 37 in miles
    // per hour. Speeds below 10 keep one decimal.
    double speed = metres / seconds * 3.6;
    if (m_units == UnitSystem::Imperial)
        speed /= KKilometresPerMile;
    const char* unit =
        (*m_phrases)[m_units == UnitSystem::Imperial ? TurnPhrase::MilesPerHour : TurnPhrase::KilometresPerHour];
    if (speed < 10)
        m_text += fmt::format("{:.1f} {}", speed, unit);
    else
        m_text += fmt::format("{:.0f} {}", speed, unit);
}

void TurnInstruction::AppendRoadName(uint32_t featureInfo, const MString& name, const MString& ref) {
    // Without a name the reference stands alone, whatever the type of road; with a name it is
    // added in brackets only for the higher route types.
    if (name.Length() == 0) {
        m_text += ref.ToUtf8();
        return;
    }
    // Abbreviating changes the string, so it works on a copy and leaves the road's name alone.
    String shownName(name);
    if (m_abbreviated && m_abbreviations != nullptr)
        shownName.Abbreviate(*m_abbreviations, AbbreviationMode::Abbreviate);
    m_text += shownName.ToUtf8();
    const auto type = RouteType(featureInfo);
    if (ref.Length() > 0 && type && *type < KFirstUnclassifiedType)
        m_text += fmt::format(" ({})", ref.ToUtf8());
}

void TurnInstruction::AppendAfterText(double metres, double seconds) {
    if (metres > 0) {
        AppendPhrase(TurnPhrase::After);
        m_text += ' ';
        AppendDistanceText(metres);
    }
    if (seconds > 0) {
        m_text += " (";
        AppendTimeText(seconds);
        m_text += ')';
    }
}

// Names the road when it has a name or a reference and otherwise just says to continue. Zero
// metres or zero seconds leaves that part out; MakeInstructionText passes no time.
void TurnInstruction::AppendContinueText(uint32_t featureInfo, const MString& name, const MString& ref, double metres,
                                         double seconds) {
    if (HasNameOrRef(name, ref)) {
        AppendPhrase(TurnPhrase::StayOn);
        m_text += ' ';
        AppendRoadName(featureInfo, name, ref);
    } else {
        AppendPhrase(TurnPhrase::Continue);
    }
    if (FeatureInfo::FromWord(featureInfo).HasRouteFlags(FeatureInfo::KToll)) {
        m_text += " (";
        AppendPhrase(TurnPhrase::Toll);
        m_text += ')';
    }
    if (metres > 0) {
        m_text += ' ';
        AppendPhrase(TurnPhrase::For);
        m_text += ' ';
        AppendDistanceText(metres);
    }
    if (seconds > 0) {
        m_text += " (";
        AppendTimeText(seconds);
        m_text += ')';
    }
}

void TurnInstruction::AppendDepartureText(const NavigatorTurn& turn) {
    const uint32_t flags = m_vehicle.AccessFlags;
    // The motor vehicle flag wins over the bicycle flag, and a vehicle with neither gets the
    // pedestrian wording.
    if (flags & VehicleType::KMotorVehicle)
        AppendPhrase(TurnPhrase::DriveMotorVehicle);
    else if (flags & VehicleType::KBicycle)
        AppendPhrase(TurnPhrase::GoCycle);
    else
        AppendPhrase(TurnPhrase::GoPedestrian);
    m_text += ' ';
    // Adding half a sector centres each of the eight 45 degree sectors on its direction: 350
    // becomes 12.5 and falls in sector 0, North, as 10 does.
    double bearing = std::fmod(turn.Turn.OutDirection + 22.5, 360.0);
    // fmod keeps the sign of its first argument: -90 gives -67.5, which becomes 292.5 and so
    // sector 6.
    if (bearing < 0)
        bearing += 360;
    // A direction that is not finite counts as North, since it cannot be converted. The cap at 7
    // catches a tiny negative bearing that adding 360 rounds to exactly 360.
    const int64_t sector = std::isfinite(bearing) ? std::min<int64_t>(int64_t(bearing / 45), 7) : 0;
    // Relies on the eight directions following one another in TurnPhrase, starting with North.
    AppendPhrase(TurnPhrase(uint32_t(TurnPhrase::North) + uint32_t(sector)));
    if (HasNameOrRef(turn.ToName, turn.ToRef)) {
        m_text += ' ';
        AppendPhrase(TurnPhrase::On);
        m_text += ' ';
        AppendRoadName(turn.ToFeatureInfo, turn.ToName, turn.ToRef);
    }
}

// A ferry comes before all else, then the roundabout wording, which is for motor vehicles; other
// travellers get the plain turn phrase at a roundabout. The new road and the destination are added
// after whichever was chosen.
void TurnInstruction::AppendTurnText(const NavigatorTurn& turn) {
    const Turn& junction = turn.Turn;
    const auto toType = RouteType(turn.ToFeatureInfo);
    const bool ferry = toType && (*toType == KVehicleFerryType || *toType == KPassengerFerryType);
    if (ferry) {
        AppendPhrase(TurnPhrase::TakeTheFerry);
    } else if ((m_vehicle.AccessFlags & VehicleType::KMotorVehicle) && junction.Roundabout != RoundaboutState::None) {
        const auto appendExit = [&] {
            if (junction.ExitNumber >= 1 && junction.ExitNumber <= 5) {
                // The phrases for exits 1 to 5 must directly follow TurnSlightlyLeft in
                // TurnPhrase. Other exit numbers are written as digits.
                AppendPhrase(TurnPhrase(uint32_t(TurnPhrase::TurnSlightlyLeft) + uint32_t(junction.ExitNumber)));
                return;
            }
            AppendPhrase(TurnPhrase::TakeExitNumber);
            m_text += fmt::format(" {}", junction.ExitNumber);
        };
        if (junction.Roundabout == RoundaboutState::Enter) {
            AppendPhrase(TurnPhrase::EnterRoundabout);
            m_text += ' ';
            AppendPhrase(TurnPhrase::And);
            m_text += ' ';
            appendExit();
        } else if (junction.Roundabout == RoundaboutState::Continue) {
            // The traveller is already on the roundabout, so the words for entering it are left
            // out.
            appendExit();
        } else {
            AppendPhrase(TurnPhrase::TakeNextExit);
        }
    } else {
        AppendTurnPhrase(turn);
    }
    // The road is named only if its name or its reference differs from the road being left, so
    // that going on along the same road does not repeat it.
    if (!ferry && HasNameOrRef(turn.ToName, turn.ToRef) &&
        (!(turn.ToName == turn.FromName) || !(turn.ToRef == turn.FromRef))) {
        m_text += ' ';
        AppendPhrase(TurnPhrase::OnTo);
        m_text += ' ';
        AppendRoadName(turn.ToFeatureInfo, turn.ToName, turn.ToRef);
    }
    if (turn.ToDestination.Length() > 0) {
        m_text += ' ';
        AppendPhrase(TurnPhrase::To);
        m_text += ' ';
        m_text += turn.ToDestination.ToUtf8();
    }
}

// Picks the phrase for a turn outside the ferry and roundabout cases. Leaving a one-way motorway
// or trunk road for a lower rank road by going ahead or bearing to a side is worded as an exit,
// with the junction when it is known.
void TurnInstruction::AppendTurnPhrase(const NavigatorTurn& turn) {
    const Turn& junction = turn.Turn;
    const auto fromType = RouteType(turn.FromFeatureInfo);
    const bool oneWayFrom = FeatureInfo::FromWord(turn.FromFeatureInfo).HasRouteFlags(FeatureInfo::KOneWay);
    const bool motorwayExit = junction.IntoLowerRankRoad && oneWayFrom && fromType &&
                              (*fromType == KMotorwayType || *fromType == KTrunkRoadType);
    const bool junctionText = junction.JunctionRef.Length() > 0 || junction.JunctionName.Length() > 0;
    const auto type = junction.Type;
    // These types have no phrase of their own, and going on would compute a wrong one from the
    // number.
    if (type == TurnType::None || uint32_t(type) > uint32_t(TurnType::BearLeft))
        return;
    const bool keepsDirection = type == TurnType::Ahead || type == TurnType::BearRight || type == TurnType::BearLeft;
    // An exit that turns more sharply keeps its ordinary turn phrase.
    if (!(motorwayExit && keepsDirection)) {
        // The turn phrases must stand at the start of TurnPhrase in the order of TurnType, one
        // lower because TurnType::None has none.
        AppendPhrase(TurnPhrase(uint32_t(type) - 1));
        return;
    }
    if (!junctionText) {
        AppendPhrase(TurnPhrase::TakeTheExit);
        return;
    }
    AppendPhrase(TurnPhrase::ExitAtJunction);
    m_text += ' ';
    m_text += junction.JunctionRef.ToUtf8();
    // Either part may be missing, so the comma is written only between two.
    if (junction.JunctionRef.Length() > 0 && junction.JunctionName.Length() > 0)
        m_text += ", ";
    m_text += junction.JunctionName.ToUtf8();
}

} // namespace ZandrivelCore
