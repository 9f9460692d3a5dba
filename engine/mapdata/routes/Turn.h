#pragma once

#include "foundation/core/String.h"

#include <cstdint>

namespace ZandrivelCore {

class OutputStream;

// The kind of a turn, as route files number it.
enum class TurnType : uint32_t {
    None = 0,
    Ahead = 1,
    BearRight = 2,
    Right = 3,
    SharpRight = 4,
    Around = 5,
    SharpLeft = 6,
    Left = 7,
    BearLeft = 8,
};

// Where a turn stands to a roundabout.
enum class RoundaboutState : uint32_t {
    None = 0,
    Enter = 1,
    Continue = 2,
    Exit = 3,
};

// How the directions given to Turn::SetFromJunction are measured.
enum class DirectionUnit : uint32_t {
    // Compass bearings in degrees, 0 north, clockwise.
    CompassDegrees = 0,
    // Radians counter-clockwise from +x, y north.
    ArcRadians = 1,
};

// The roads met at a junction passage, as a turn is set from them.
struct TJunctionPassage {
    double InDirection = 0;
    double OutDirection = 0;
    DirectionUnit Unit = DirectionUnit::CompassDegrees;
    int32_t Choices = 0;
    int32_t LeftAlternatives = 0;
    int32_t RightAlternatives = 0;
    uint8_t NearParallelRoad = 0;
    uint8_t IntoLowerRankRoad = 0;
};

// The turn at the start of a route segment.
struct Turn {
    TurnType Type = TurnType::None;
    // The turn continues the road it comes from; a new turn starts with it set.
    bool IsContinue = true;
    RoundaboutState Roundabout = RoundaboutState::None;
    // Degrees in (-180, 180], positive to the right.
    double TurnAngle = 0;
    // Compass bearings (0 north, clockwise) of travel into and out of the junction.
    double InDirection = 0;
    double OutDirection = 0;
    // The roundabout exit to take, 0 when none.
    int32_t ExitNumber = 0;
    // Usable roads leaving the junction, the chosen one included.
    int32_t Choices = 0;
    // Roads that may be taken to the left and to the right of the chosen one.
    int32_t LeftAlternatives = 0;
    int32_t RightAlternatives = 0;
    // Another road leaves almost in the same direction.
    uint8_t NearParallelRoad = 0;
    // The outgoing road ranks lower than the incoming one.
    uint8_t IntoLowerRankRoad = 0;
    String JunctionName;
    // The junction's "_jr" attribute.
    String JunctionRef;

    // Sets the bearings, the angle and the type from the directions into and
    // out of the junction and copies the counts and flags; a near-straight
    // passage onto a lesser road or past a near-parallel fork becomes a bear
    // to the side the main road does not take. Never gives Around; the
    // continue flag, roundabout, exit number and junction texts stay.
    void SetFromJunction(const TJunctionPassage& passage) noexcept;

    // Writes the turn element of a route document and a line feed; nothing
    // for a turn of type None. Throws what the stream throws.
    void WriteXml(OutputStream& stream) const;
};

// The word of a turn type in route documents; "unknown" above BearLeft.
const char* TurnTypeWord(TurnType type) noexcept;
// The word of a roundabout state in route documents; "unknown" above Exit.
const char* RoundaboutStateWord(RoundaboutState state) noexcept;

} // namespace ZandrivelCore
