/*
 * Compares navigation texts as whole strings, working up from small parts to full sentences. It
 * first checks which phrase table a locale selects, then the Append methods of TurnInstruction,
 * which add their wording to the string held in Text(), and last the sentences that
 * NavigatorTurn::MakeInstructionText assembles. Small helpers build the options, the turns and a
 * fresh TurnInstruction, so no text carries over from one case to the next. Since the expected
 * strings are exact, a changed phrase, rounding rule or separator shows up here.
 */
#include "mapdata/instructions/TurnInstruction.h"

#include "mapdata/instructions/NavigationState.h"
#include "mapdata/instructions/TurnPhraseTable.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/routes/NavigatorTurn.h"
#include "mapdata/routes/RouteProfile.h"

#include <string>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

// Builds the word the way the road-name code receives it: the feature type encoded by FeatureInfo,
// with extra bits such as KToll or KOneWay ORed in. The flags must already be in their position
// within that word.
uint32_t RouteWord(uint16_t routeType, uint32_t flags = 0) { return FeatureInfo(routeType).Word() | flags; }

// Sets language and units only. The wording keeps its default, which spells English units out; a
// test that wants short units changes Wording on the result, as AbbreviatedDistances does.
TurnTextOptions Options(const char* language, UnitSystem units = UnitSystem::Metric) {
    TurnTextOptions options;
    options.Language = language;
    options.Units = units;
    return options;
}

// Letter case and the character after the two letters don't matter: "EN" finds English and "fr_CA"
// finds French just as "sv-SE" finds Swedish. A language without a table falls back to English,
// and so does input too short to hold a code, including a null pointer.
TEST(TurnPhraseTableTest, LocalesChooseTablesByTheirFirstTwoLetters) {
    struct TCase {
        const char* Name;
        const char* Locale;
        const char* Language;
    };
    const TCase cases[] = {
        {"Swedish with region", "sv-SE", "sv"},
        {"upper-case English", "EN", "en"},
        {"Italian has no table", "it", "en"},
        {"German", "de", "de"},
        {"French region", "fr_CA", "fr"},
        {"Spanish", "es", "es"},
        {"Portuguese", "pt-BR", "pt"},
        {"null", nullptr, "en"},
        {"empty", "", "en"},
        {"one letter", "d", "en"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Language() is compared as a C string, by its characters; EXPECT_EQ would compare the two
        // pointers.
        EXPECT_STREQ(GetTurnPhraseTable(c.Locale).Language(), c.Language);
    }
}

TEST(TurnPhraseTableTest, EveryLanguageHasEveryPhrase) {
    // These are the six languages the locale test expects to find. A new table has to be added to
    // this list by hand, because an unknown code would quietly check the English table again.
    for (const char* language : {"en", "de", "fr", "es", "sv", "pt"}) {
        SCOPED_TRACE(language);
        const TurnPhraseTable& table = GetTurnPhraseTable(language);
        // Rows are visited by number up to KPhraseCount, so a phrase added to the enumeration is
        // checked in each language without a change here. The row number is printed because the
        // phrase has no readable name at this point.
        for (uint32_t row = 0; row < TurnPhraseTable::KPhraseCount; ++row)
            EXPECT_STRNE(table[TurnPhrase(row)], "") << row;
    }
}

// Text() starts out empty in the new instruction, so the result is this one distance and nothing
// else. RoundingStep has to be set before the append, since the number is turned into text at that
// moment.
std::string Distance(double metres, UnitSystem units = UnitSystem::Metric, int32_t step = 1,
                     const char* language = "en") {
    TurnInstruction instruction(Options(language, units));
    instruction.RoundingStep = step;
    instruction.AppendDistanceText(metres);
    return instruction.Text();
}

// The rows sit on the edges of the rounding rules. A step of 100 turns 999.4 into 1000 but leaves
// the unit at metres, and it doesn't flatten short distances: 30 and 4 stay as they are.
// Kilometres have one decimal below ten, and a zero decimal is dropped: 1049 m gives 1.0 and reads
// "1 kilometre" in the singular, while 1050 m gives 1.1. 9960 m rounds to 10.0 in tenths and must
// read "10", not "10.0". In yards, 400 / 0.9144 = 437.4, hence 437.
TEST(TurnInstructionTest, DistanceTexts) {
    struct TCase {
        const char* Name;
        double Metres;
        UnitSystem Units;
        int32_t Step;
        const char* Language;
        const char* Expected;
    };
    constexpr auto metric = UnitSystem::Metric;
    constexpr auto imperial = UnitSystem::Imperial;
    const TCase cases[] = {
        {"under half a metre", 0.4, metric, 1, "en", "0 metres"},
        {"one metre", 1, metric, 1, "en", "1 metre"},
        {"step 1", 999.4, metric, 1, "en", "999 metres"},
        {"step 100 rounds up to 1000", 999.4, metric, 100, "en", "1000 metres"},
        {"step 100, short distance in tens", 30, metric, 100, "en", "30 metres"},
        {"step 100, under five metres", 4, metric, 100, "en", "4 metres"},
        {"one kilometre", 1049, metric, 1, "en", "1 kilometre"},
        {"tenths", 1050, metric, 1, "en", "1.1 kilometres"},
        {"ten kilometres from tenths", 9960, metric, 1, "en", "10 kilometres"},
        {"half rounds away from zero", 10500, metric, 1, "en", "11 kilometres"},
        {"yards", 400, imperial, 1, "en", "437 yards"},
        {"one mile", 1609.344, imperial, 1, "en", "1 mile"},
        {"tenths of a mile", 2414, imperial, 1, "en", "1.5 miles"},
        {"whole miles", 20000, imperial, 1, "en", "12 miles"},
        {"German decimal comma", 1500, metric, 1, "de", "1,5 km"},
        {"German metres", 300, metric, 100, "de", "300 m"},
        {"Swedish metres", 300, metric, 100, "sv", "300 meter"},
        {"Portuguese miles", 2414, imperial, 1, "pt", "1,5 milhas"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Distance(c.Metres, c.Units, c.Step, c.Language), c.Expected);
    }
}

// The bar is written straight into Text(), which gives access to the string being built. It shows
// that the second distance is appended without any space of its own, so a caller has to supply
// separators.
TEST(TurnInstructionTest, AbbreviatedDistances) {
    TurnTextOptions options = Options("en");
    options.Wording = Wording::Abbreviated;
    TurnInstruction instruction(options);
    instruction.AppendDistanceText(1500);
    instruction.Text() += '|';
    instruction.AppendDistanceText(20);
    EXPECT_EQ(instruction.Text(), "1.5 km|20 m");
}

// The precision falls as the time grows: seconds alone below a minute, minutes with seconds below
// five minutes, then whole minutes, then hours with minutes. Zero seconds are left out ("2
// minutes"), but zero minutes after an hour are kept. From five minutes on the nearest minute
// counts: 329 s is 5.48 minutes and gives 5, 330 s is 5.5 and gives 6. Rounding has to come before
// the split into hours: 7199 s is 119.98 minutes, rounds to 120 and becomes 2 hours 0 minutes.
TEST(TurnInstructionTest, TimeTexts) {
    struct TCase {
        const char* Name;
        double Seconds;
        const char* Expected;
    };
    const TCase cases[] = {
        {"seconds", 29, "29 seconds"},
        {"one second", 1, "1 second"},
        {"minutes and seconds under five minutes", 90, "1 minute 30 seconds"},
        {"rounded down", 329, "5 minutes"},
        {"rounded up", 330, "6 minutes"},
        {"whole minutes", 120, "2 minutes"},
        {"an hour", 3600, "1 hour 0 minutes"},
        {"hours", 7380, "2 hours 3 minutes"},
        {"nothing", 0, ""},
        {"under a second", 0.9, ""},
        // Rounding 59 and a half minutes up used to give "60 minutes".
        {"rounded-up hour carries", 3599, "1 hour 0 minutes"},
        {"rounded-up hour carries past an hour", 7199, "2 hours 0 minutes"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TurnInstruction instruction(Options("en"));
        instruction.AppendTimeText(c.Seconds);
        EXPECT_EQ(instruction.Text(), c.Expected);
    }
}

// Runs the carry into the hour through another table: 3599 s rounds to 60 minutes. One hour takes
// the singular, zero minutes the plural.
TEST(TurnInstructionTest, GermanTimes) {
    TurnInstruction instruction(Options("de"));
    instruction.AppendTimeText(3599);
    EXPECT_EQ(instruction.Text(), "1 Stunde 0 Minuten");
}

// 1000 m in 400 s is 2.5 m/s, or 9.0 km/h. Unlike distances, speeds below ten keep a zero decimal.
// A time of zero gives no text at all, so there is never a division by zero to print.
TEST(TurnInstructionTest, AverageSpeeds) {
    struct TCase {
        const char* Name;
        double Metres;
        double Seconds;
        UnitSystem Units;
        const char* Expected;
    };
    const TCase cases[] = {
        {"one decimal below ten", 1000, 400, UnitSystem::Metric, "9.0 km/h"},
        {"whole from ten", 1000, 100, UnitSystem::Metric, "36 km/h"},
        {"miles per hour", 1609.344, 60, UnitSystem::Imperial, "60 mph"},
        {"no time", 1000, 0, UnitSystem::Metric, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TurnInstruction instruction(Options("en", c.Units));
        instruction.AppendAverageSpeed(c.Metres, c.Seconds);
        EXPECT_EQ(instruction.Text(), c.Expected);
    }
}

// The road's class decides whether the reference follows the name in brackets: motorway, primary
// road and secondary link show it, tertiary and unclassified roads don't. Without a name the
// reference stands alone and loses its brackets, and with neither nothing is appended, so callers
// must cope with an empty road name.
TEST(TurnInstructionTest, RoadNamesShowReferencesOnClassifiedRoads) {
    struct TCase {
        const char* Name;
        uint16_t RouteType;
        const char* RoadName;
        const char* Ref;
        const char* Expected;
    };
    const TCase cases[] = {
        {"unclassified road, name only", FeatureType::UnclassifiedRoad, "Mill Lane", "C12", "Mill Lane"},
        {"primary road with reference", FeatureType::PrimaryRoad, "London Road", "A4", "London Road (A4)"},
        {"motorway with reference", FeatureType::Motorway, "Ring", "E6", "Ring (E6)"},
        {"secondary link with reference", FeatureType::SecondaryRoadLink, "Spur", "B2", "Spur (B2)"},
        {"tertiary road, name only", FeatureType::TertiaryRoad, "High Street", "B3", "High Street"},
        {"reference alone", FeatureType::Motorway, "", "E6", "E6"},
        {"neither", FeatureType::Motorway, "", "", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TurnInstruction instruction(Options("en"));
        instruction.AppendRoadName(RouteWord(c.RouteType), String(c.RoadName), String(c.Ref));
        EXPECT_EQ(instruction.Text(), c.Expected);
    }
}

// Covers both extremes of the optional parts. With everything present they come in a fixed order:
// name and reference, toll, distance, time. With no name and zero distance and time, only
// "continue" is left, without stray brackets or spaces. These fragments start in lower case; the
// capital and the full stop appear only in the sentences of MakeInstructionText.
TEST(TurnInstructionTest, ContinueAndAfterTexts) {
    TurnInstruction instruction(Options("en"));
    instruction.AppendContinueText(RouteWord(FeatureType::Motorway, FeatureInfo::KToll), String("Ring"), String("E6"),
                                   2500, 90);
    EXPECT_EQ(instruction.Text(), "stay on Ring (E6) (toll) for 2.5 kilometres (1 minute 30 seconds)");
    TurnInstruction unnamed(Options("en"));
    unnamed.AppendContinueText(RouteWord(FeatureType::ResidentialRoad), String(), String(), 0, 0);
    unnamed.Text() += '|';
    unnamed.AppendAfterText(200, 20);
    EXPECT_EQ(unnamed.Text(), "continue|after 200 metres (20 seconds)");
}

// The verb follows the vehicle's access flags and the direction follows the bearing. North ends
// just below 22.5 degrees, and 22.5 itself already counts as northeast. Near the top of the circle
// the sectors wrap, so 350 is north again and must not run past the last direction.
TEST(TurnInstructionTest, DepartureNamesVerbCompassAndRoad) {
    struct TCase {
        const char* Name;
        uint32_t VehicleFlags;
        double Bearing;
        const char* Language;
        const char* Expected;
    };
    const TCase cases[] = {
        {"car north", VehicleType::KCarFlags, 0, "en", "drive north on Station Road"},
        {"just below the northeast sector", VehicleType::KCarFlags, 22.4, "en", "drive north on Station Road"},
        {"northeast", VehicleType::KCarFlags, 22.5, "en", "drive northeast on Station Road"},
        {"northwest wraps to north", VehicleType::KCarFlags, 350, "en", "drive north on Station Road"},
        {"cycle west, Swedish", VehicleType::KBicycle, 270, "sv", "cykla västerut på Station Road"},
        {"pedestrian south, German", VehicleType::KPedestrian, 180, "de", "geh nach Süden auf Station Road"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        VehicleType vehicle;
        vehicle.AccessFlags = c.VehicleFlags;
        TurnInstruction instruction(Options(c.Language), vehicle);
        NavigatorTurn turn;
        // The compass word comes from the direction in which the route leaves, so a departure
        // needs only the outgoing bearing and the To fields. The From side keeps its defaults.
        turn.Turn.OutDirection = c.Bearing;
        turn.ToName = String("Station Road");
        turn.ToFeatureInfo = RouteWord(FeatureType::ResidentialRoad);
        instruction.AppendDepartureText(turn);
        EXPECT_EQ(instruction.Text(), c.Expected);
    }
}

// The common starting point for the sentence tests, which change single fields of the copy they
// get. The two roads have different names so that an expected text shows which one was used: the
// From name while following the road, the To name at the turn.
NavigatorTurn RightTurn(double metres) {
    NavigatorTurn turn;
    turn.Turn.Type = TurnType::Right;
    turn.Turn.IsContinue = false;
    turn.Distance = metres;
    turn.FromName = String("Mill Lane");
    turn.FromFeatureInfo = RouteWord(FeatureType::ResidentialRoad);
    turn.ToName = String("High Street");
    turn.ToFeatureInfo = RouteWord(FeatureType::ResidentialRoad);
    return turn;
}

// Passes zero for the remaining distance and time, which leaves out the bracketed second line; the
// test of that line therefore calls MakeInstructionText directly. The next turn and the nearness
// result are optional, and null is accepted for both.
std::string Instruction(const NavigatorTurn& turn, NavigationState kind, const char* language = "en",
                        const NavigatorTurn* next = nullptr, TurnNearness* nearness = nullptr) {
    const RouteProfile profile;
    return turn.MakeInstructionText(profile, Options(language), kind, next, 0, 0, nearness).ToUtf8();
}

// The turn handed in is an ordinary one with names and a distance, and none of that may leak into
// these texts: here the navigation state alone decides the wording. None and NoPosition produce an
// empty string in each language.
TEST(TurnInstructionTest, FixedTextsInEveryLanguage) {
    struct TCase {
        const char* Language;
        const char* Arrival;
        const char* Routing;
        const char* TurnRound;
    };
    const TCase cases[] = {
        {"en", "You have arrived.", "Rerouting...", "Turn around where possible."},
        {"de", "Sie haben Ihr Ziel erreicht.", "Route wird neu berechnet...", "Wenden Sie, wenn möglich."},
        {"fr", "Vous êtes arrivé.", "Recalcul de l'itinéraire...", "Faites demi-tour dès que possible."},
        {"es", "Has llegado a tu destino.", "Recalculando la ruta...", "Cambia de sentido cuando sea posible."},
        {"sv", "Du har kommit fram.", "Beräknar ny rutt...", "Vänd när det är möjligt."},
        {"pt", "Chegou ao seu destino.", "A recalcular a rota...", "Inverta a marcha quando possível."},
    };
    const NavigatorTurn turn = RightTurn(300);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Language);
        EXPECT_EQ(Instruction(turn, NavigationState::Arrival, c.Language), c.Arrival);
        EXPECT_EQ(Instruction(turn, NavigationState::Routing, c.Language), c.Routing);
        EXPECT_EQ(Instruction(turn, NavigationState::TurnRound, c.Language), c.TurnRound);
        EXPECT_EQ(Instruction(turn, NavigationState::None, c.Language), "");
        EXPECT_EQ(Instruction(turn, NavigationState::NoPosition, c.Language), "");
    }
}

// Nearness selects the form of the sentence. At 30 m the distance is dropped and the turn is given
// at once, at 300 m the distance comes first, and at 800 m the turn isn't mentioned yet and the
// present road is followed. The 829 m row shows that the sentence rounds more coarsely than the
// default step of the Distance helper, which would give 829.
TEST(TurnInstructionTest, RightTurnByDistance) {
    struct TCase {
        const char* Name;
        double Metres;
        const char* Language;
        TurnNearness Nearness;
        const char* Expected;
    };
    const TCase cases[] = {
        {"middle distance", 300, "en", TurnNearness::Middle, "After 300 metres turn right on to High Street."},
        {"near", 30, "en", TurnNearness::Near, "Turn right on to High Street."},
        {"far: the road is followed", 800, "en", TurnNearness::Far, "Stay on Mill Lane for 800 metres."},
        {"far distance rounded to the step", 829, "en", TurnNearness::Far, "Stay on Mill Lane for 800 metres."},
        {"German middle", 300, "de", TurnNearness::Middle, "Nach 300 m biegen Sie rechts ab auf High Street."},
        {"French middle", 300, "fr", TurnNearness::Middle, "Dans 300 m tournez à droite sur High Street."},
        {"Spanish middle", 300, "es", TurnNearness::Middle, "En 300 m gira a la derecha hacia High Street."},
        {"Swedish middle", 300, "sv", TurnNearness::Middle, "Om 300 meter sväng höger in på High Street."},
        {"Portuguese middle", 300, "pt", TurnNearness::Middle, "Após 300 m vire à direita para High Street."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The start value differs from Near and Middle, so the rows expecting those prove that the
        // call writes its result through the pointer.
        TurnNearness nearness = TurnNearness::Far;
        EXPECT_EQ(Instruction(RightTurn(c.Metres), NavigationState::Turn, c.Language, nullptr, &nearness), c.Expected);
        EXPECT_EQ(nearness, c.Nearness);
    }
}

// The second turn's own distance is the stretch between the two turns, and it decides whether both
// fit in one sentence: 20 m is chained, 26 m is not. The first turn is near in both calls, so
// nothing but that stretch changes the outcome.
TEST(TurnInstructionTest, CloseSecondTurnIsChained) {
    NavigatorTurn next = RightTurn(20);
    next.Turn.Type = TurnType::Left;
    next.FromName = String("High Street");
    next.ToName = String("Church Lane");
    EXPECT_EQ(Instruction(RightTurn(30), NavigationState::Turn, "en", &next),
              "Turn right on to High Street then turn left on to Church Lane.");
    next.Distance = 26;
    EXPECT_EQ(Instruction(RightTurn(30), NavigationState::Turn, "en", &next), "Turn right on to High Street.");
}

// The turn itself is near and so has no distance in its sentence; the numbers in the brackets can
// only be the remaining ones. They follow the usual rounding: 12345 m becomes 12 kilometres, and
// 700 s is 11.67 minutes and becomes 12. The short remainder of 42 m isn't rounded to a coarser
// step.
TEST(TurnInstructionTest, RemainingDistanceAndTimeFollowOnTheirOwnLine) {
    const RouteProfile profile;
    const String text =
        RightTurn(30).MakeInstructionText(profile, Options("en"), NavigationState::Turn, nullptr, 12345, 700);
    EXPECT_EQ(text.ToUtf8(), "Turn right on to High Street.\n[12 kilometres; 12 minutes]");
    const String shortRest =
        RightTurn(30).MakeInstructionText(profile, Options("en"), NavigationState::Turn, nullptr, 42, 20);
    EXPECT_EQ(shortRest.ToUtf8(), "Turn right on to High Street.\n[42 metres; 20 seconds]");
}

TEST(TurnInstructionTest, RoundaboutsAndMotorwayExits) {
    // The turn type stays Right, yet the text mentions no direction: entering a roundabout takes
    // precedence, and the exit number describes the way out.
    NavigatorTurn roundabout = RightTurn(30);
    roundabout.Turn.Roundabout = RoundaboutState::Enter;
    roundabout.Turn.ExitNumber = 2;
    EXPECT_EQ(Instruction(roundabout, NavigationState::Turn),
              "Enter the roundabout and take the second exit on to High Street.");
    // The second exit is written as an ordinal word, while the seventh falls back to a phrase with
    // the plain number.
    roundabout.Turn.ExitNumber = 7;
    EXPECT_EQ(Instruction(roundabout, NavigationState::Turn, "de"),
              "Fahren Sie in den Kreisverkehr und nehmen Sie die Ausfahrt Nummer 7 auf High Street.");

    // Describes leaving a motorway: bearing off a one-way motorway on to a motorway link of lower
    // rank. This combination makes the text speak of an exit where RightTurn alone would give
    // "turn right".
    NavigatorTurn exit = RightTurn(30);
    exit.Turn.Type = TurnType::BearRight;
    exit.Turn.IntoLowerRankRoad = 1;
    exit.Turn.JunctionRef = String("12");
    exit.Turn.JunctionName = String("Airport");
    exit.FromName = String();
    exit.FromRef = String("M4");
    exit.FromFeatureInfo = RouteWord(FeatureType::Motorway, FeatureInfo::KOneWay);
    // The name and reference of the link are cleared so that the signposted destination is what
    // remains to name the way ahead, giving "to Slough" in place of a road name.
    exit.ToName = String();
    exit.ToRef = String();
    exit.ToDestination = String("Slough");
    exit.ToFeatureInfo = RouteWord(FeatureType::MotorwayLink, FeatureInfo::KOneWay);
    EXPECT_EQ(Instruction(exit, NavigationState::Turn), "Exit at junction 12, Airport to Slough.");
    // With neither number nor name for the junction, the sentence uses a wording that doesn't
    // mention one, and the destination still follows.
    exit.Turn.JunctionRef = String();
    exit.Turn.JunctionName = String();
    EXPECT_EQ(Instruction(exit, NavigationState::Turn, "sv"), "Ta avfarten mot Slough.");
}

} // namespace
} // namespace ZandrivelCore
