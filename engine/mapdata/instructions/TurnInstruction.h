#pragma once

#include "mapdata/instructions/TurnPhraseTable.h"
#include "mapdata/instructions/Wording.h"
#include "mapdata/routes/VehicleType.h"

#include <cstdint>
#include <string>

namespace ZandrivelCore {

class AbbreviationDictionary;
class MString;
struct NavigatorTurn;

// The units distances and speeds are written in.
enum class UnitSystem : uint32_t {
    // Metres, kilometres, km/h.
    Metric = 0,
    // Yards, miles, mph.
    Imperial = 1,
};

// The language and the forms an instruction text is written in.
struct TurnTextOptions {
    // A language code such as "de" or "sv-SE"; null gives English.
    const char* Language = nullptr;
    UnitSystem Units = UnitSystem::Metric;
    ZandrivelCore::Wording Wording = ZandrivelCore::Wording::Full;
    // Shortens road names in the abbreviated wording; none leaves them whole.
    const AbbreviationDictionary* Abbreviations = nullptr;
};

// Builds one instruction text from the phrases of a language; every Append
// adds to the text.
class TurnInstruction {
public:
    // A builder for the options' language (GetTurnPhraseTable), units and
    // wording; the vehicle (a car unless given) chooses the travel verb and
    // whether roundabouts are spoken of.
    explicit TurnInstruction(const TurnTextOptions& options, const VehicleType& vehicle = VehicleType());

    // The text built so far, UTF-8.
    const std::string& Text() const noexcept { return m_text; }
    std::string& Text() noexcept { return m_text; }
    const TurnPhraseTable& Phrases() const noexcept { return *m_phrases; }
    // Short distances are rounded to a multiple of this many metres or yards.
    int32_t RoundingStep = 1;

    // Appends a distance in the builder's units, switching to kilometres or
    // miles for long distances.
    void AppendDistanceText(double metres);
    // Appends hours and minutes, or minutes and seconds under five minutes;
    // nothing for less than one second.
    void AppendTimeText(double seconds);
    // Appends the average speed with one decimal below 10; nothing for a time
    // that is not positive.
    void AppendAverageSpeed(double metres, double seconds);
    // Appends a road's name, with its reference in brackets for classified
    // roads, or the reference alone; nothing for neither.
    void AppendRoadName(uint32_t featureInfo, const MString& name, const MString& ref);
    // Appends "after" and the distance, then the time in brackets, each when positive.
    void AppendAfterText(double metres, double seconds);
    // Appends "stay on" the road, or "continue" for a road without name and
    // reference, with the toll mark and the distance and time when positive.
    void AppendContinueText(uint32_t featureInfo, const MString& name, const MString& ref, double metres,
                            double seconds);
    // Appends the travel verb, the compass direction of leaving and the road
    // left on, for the turn's to-road.
    void AppendDepartureText(const NavigatorTurn& turn);
    // Appends the manoeuvre of the turn: the ferry, the roundabout exit or the
    // turn phrase, the road turned on to and the destination.
    void AppendTurnText(const NavigatorTurn& turn);

private:
    void AppendPhrase(TurnPhrase phrase);
    // The phrase of the turn type, or of the motorway exit it stands for.
    void AppendTurnPhrase(const NavigatorTurn& turn);
    // "{count} {unit}", the singular for a count of 1.
    void AppendCount(int64_t count, TurnPhrase singular, TurnPhrase plural);
    void AppendDistanceCount(int64_t count, const char* shortUnit, TurnPhrase singular, TurnPhrase plural);
    void AppendTenths(int64_t tenths, const char* shortUnit, TurnPhrase singular, TurnPhrase plural);
    void AppendShortDistance(double units, const char* shortUnit, TurnPhrase singular, TurnPhrase plural);

    std::string m_text;
    const TurnPhraseTable* m_phrases;
    UnitSystem m_units;
    bool m_abbreviated;
    const AbbreviationDictionary* m_abbreviations;
    VehicleType m_vehicle;
};

} // namespace ZandrivelCore
