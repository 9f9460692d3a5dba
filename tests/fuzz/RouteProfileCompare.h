#pragma once

#include "fuzz/FuzzSupport.h"
#include "mapdata/routes/RouteProfile.h"
#include "mapdata/routes/VehicleType.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

namespace ZandrivelCore::Fuzz {

// Attribute values lose tab, line feed and carriage return to the parser's
// normalisation when they are written raw; the writers escape only the five
// predefined entities, so names are compared with those as spaces.
inline std::string AsAttributeValue(std::string text) {
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return text;
}

// A double written as text reads back as itself. Infinities are written as
// text that is no number, and are left out.
inline bool SameWrittenNumber(double reread, double read) { return !std::isfinite(read) || reread == read; }

// The vehicle's dimensions read back as written; they are written only when
// the normalised vehicle has some.
inline void RequireSameWrittenDimensions(VehicleType reread, VehicleType read) {
    reread.Normalize();
    read.Normalize();
    if (!(read.AccessFlags & VehicleType::KOther))
        return;
    Require(SameWrittenNumber(reread.Weight, read.Weight) && SameWrittenNumber(reread.AxleLoad, read.AxleLoad) &&
                SameWrittenNumber(reread.DoubleAxleLoad, read.DoubleAxleLoad) &&
                SameWrittenNumber(reread.TripleAxleLoad, read.TripleAxleLoad) &&
                SameWrittenNumber(reread.Height, read.Height) && SameWrittenNumber(reread.Width, read.Width) &&
                SameWrittenNumber(reread.Length, read.Length),
            "the vehicle's dimensions read back");
}

// What a written and re-read profile must keep of the profile that was read:
// everything, with the override bits the writer leaves out cleared: "other"
// on every road type, and all but the one-way bit on the catch-all type.
inline void RequireSameWrittenProfile(const RouteProfile& reread, const RouteProfile& read) {
    Require(AsAttributeValue(reread.Name) == AsAttributeValue(read.Name), "the profile name reads back");
    Require(reread.Vehicle.AccessFlags == read.Vehicle.AccessFlags, "the vehicle flags read back");
    Require(reread.Vehicle.HazMat == read.Vehicle.HazMat, "the hazardous-materials flag reads back");
    for (size_t i = 0; i < RouteProfile::KRoadTypeCount; ++i) {
        const uint32_t kept = i == 31 ? VehicleType::KObeysOneWay : ~VehicleType::KOther;
        Require(uint32_t(reread.RestrictionOverride[i]) == (uint32_t(read.RestrictionOverride[i]) & kept),
                "overrides read back");
        Require(SameWrittenNumber(reread.Speed[i], read.Speed[i]) && SameWrittenNumber(reread.Bonus[i], read.Bonus[i]),
                "road speeds and bonuses read back");
    }
    for (size_t g = 0; g < RouteProfile::KGradientCount; ++g)
        Require(SameWrittenNumber(reread.GradientSpeed[g], read.GradientSpeed[g]) &&
                    SameWrittenNumber(reread.GradientBonus[g], read.GradientBonus[g]),
                "gradient speeds and bonuses read back");
    Require(SameWrittenNumber(reread.TollPenalty, read.TollPenalty), "the toll penalty reads back");
    RequireSameWrittenDimensions(reread.Vehicle, read.Vehicle);
    Require(reread.TurnTime == read.TurnTime && reread.UTurnTime == read.UTurnTime &&
                reread.CrossTrafficTurnTime == read.CrossTrafficTurnTime &&
                reread.TrafficLightTime == read.TrafficLightTime,
            "turn times read back");
    Require(reread.Shortest == read.Shortest && reread.ShortestByTime == read.ShortestByTime,
            "the shortest-route flags read back");
    Require(reread.GradientsApplyTo == read.GradientsApplyTo, "the gradient road types read back");
}

} // namespace ZandrivelCore::Fuzz
