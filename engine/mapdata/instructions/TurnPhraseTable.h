#pragma once

#include <cstdint>

namespace ZandrivelCore {

// The phrases instruction texts are composed of, numbered as the tables hold
// them; the English wording names each.
enum class TurnPhrase : uint32_t {
    GoStraightAhead = 0,
    TurnSlightlyRight = 1,
    TurnRight = 2,
    TurnSharpRight = 3,
    TurnAround = 4,
    TurnSharpLeft = 5,
    TurnLeft = 6,
    TurnSlightlyLeft = 7,
    TakeFirstExit = 8,
    TakeSecondExit = 9,
    TakeThirdExit = 10,
    TakeFourthExit = 11,
    TakeFifthExit = 12,
    TakeExitNumber = 13,
    EnterRoundabout = 14,
    TakeNextExit = 15,
    YouHaveArrived = 16,
    DecimalSeparator = 17,
    Kilometre = 18,
    Kilometres = 19,
    Metre = 20,
    Metres = 21,
    Mile = 22,
    Miles = 23,
    Yard = 24,
    Yards = 25,
    For = 26,
    After = 27,
    StayOn = 28,
    Continue = 29,
    And = 30,
    Toll = 31,
    Hour = 32,
    Hours = 33,
    Minute = 34,
    Minutes = 35,
    Second = 36,
    Seconds = 37,
    Rerouting = 38,
    Then = 39,
    OnTo = 40,
    DriveMotorVehicle = 41,
    GoCycle = 42,
    GoPedestrian = 43,
    North = 44,
    Northeast = 45,
    East = 46,
    Southeast = 47,
    South = 48,
    Southwest = 49,
    West = 50,
    Northwest = 51,
    On = 52,
    ExitAtJunction = 53,
    TakeTheExit = 54,
    To = 55,
    MilesPerHour = 56,
    KilometresPerHour = 57,
    TakeTheFerry = 58,
};

// The instruction phrases of one language.
class TurnPhraseTable {
public:
    static constexpr uint32_t KPhraseCount = 59;

    // The UTF-8 text of the phrase.
    const char* operator[](TurnPhrase phrase) const noexcept;
    // The two-letter code of the language ("en", "de", ...).
    const char* Language() const noexcept;

    // Which column of the phrase rows this table reads; only the tables below make one.
    explicit constexpr TurnPhraseTable(uint32_t column) noexcept : m_column(column) {}

private:
    uint32_t m_column;
};

// The table of a language code: by its first two characters, which must be
// "de", "es", "fr", "pt" or "sv" in lower case; English for anything else, an
// empty code or null.
const TurnPhraseTable& GetTurnPhraseTable(const char* language) noexcept;

} // namespace ZandrivelCore
