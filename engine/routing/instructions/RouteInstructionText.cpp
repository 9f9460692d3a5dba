#include "routing/instructions/RouteInstructionText.h"

#include "graphics/context/Engine.h"
#include "mapdata/instructions/TurnInstruction.h"
#include "mapdata/routes/NavigatorTurn.h"
#include "mapdata/routes/Route.h"
#include "rendering/view/Map.h"
#include "routing/instructions/WaypointName.h"

#include <string>
#include <utility>

#include <fmt/format.h>

namespace ZandrivelCore {

namespace {

// One line of the text before it is written: the instruction, and the
// distance and time it covers.
struct TInstructionLine {
    std::string Words;
    double Distance = 0;
    double Time = 0;
};

// The builder's text, leaving the builder empty for the next piece.
std::string TakeText(TurnInstruction& builder) {
    std::string text = std::move(builder.Text());
    builder.Text().clear();
    return text;
}

// "[hh:mm:ss] " of a running time, rounded to whole seconds.
std::string TimeStamp(double seconds) {
    const int64_t whole = RoundHalfAway(seconds);
    return fmt::format("[{:02d}:{:02d}:{:02d}] ", whole / 3600, whole / 60 % 60, whole % 60);
}

// "A => B\n" when both ends of the route are named, else nothing.
void AppendHeader(std::string& text, const Route& route, const RoutePointDescriber& describe) {
    const auto& first = route.Segments.front()->Path.Points();
    const auto& last = route.Segments.back()->Path.Points();
    if (first.empty() || last.empty())
        return;
    const String start = describe(first.front());
    const String end = describe(last.back());
    if (start.Length() == 0 || end.Length() == 0)
        return;
    text += start.ToUtf8();
    text += " => ";
    text += end.ToUtf8();
    text += '\n';
}

// The line of the segment at the index, from a directions service's own text
// or from the instruction item starting there; the index moves past what the
// line covers.
TInstructionLine NextLine(const Route& route, size_t& index, TurnInstruction& builder) {
    const RouteSegment& segment = *route.Segments[index];
    if (segment.Instructions.Length() > 0) {
        ++index;
        return {segment.Instructions.ToUtf8(), 0, segment.Time};
    }
    const RouteSegment* previous = index > 0 ? route.Segments[index - 1].get() : nullptr;
    const RouteSegment item = route.NextInstructionItem(index);
    const NavigatorTurn turn = NavigatorTurn::FromSegments(item, previous, -1, item.Distance, item.Time);
    if (turn.Turn.Type != TurnType::None)
        builder.AppendTurnText(turn);
    else
        builder.AppendDepartureText(turn);
    return {TakeText(builder), item.Distance, item.Time};
}

// "\n[hh:mm:ss] Sentence. (distance; time; speed)" for a line with words.
void AppendLine(std::string& text, TInstructionLine line, double runningTime, TurnInstruction& builder) {
    if (line.Words.empty())
        return;
    if (line.Words.back() != '.')
        line.Words += '.';
    String sentence(line.Words);
    sentence.CapitalizeFirst();
    text += '\n';
    text += TimeStamp(runningTime);
    text += sentence.ToUtf8();
    if (!(line.Distance > 0))
        return;
    builder.Text() += " (";
    builder.AppendDistanceText(line.Distance);
    builder.Text() += "; ";
    builder.AppendTimeText(line.Time);
    if (line.Time > 0) {
        builder.Text() += "; ";
        builder.AppendAverageSpeed(line.Distance, line.Time);
    }
    builder.Text() += ')';
    text += TakeText(builder);
}

} // namespace

String RouteInstructionText(const Route& route, const TurnTextOptions& options, const RoutePointDescriber& describe) {
    const auto& segments = route.Segments;
    if (segments.empty())
        return String();
    // Whole-route texts give every distance to the metre or yard.
    TurnInstruction builder(options, route.Profile.Vehicle);
    builder.RoundingStep = 1;
    std::string text;
    AppendHeader(text, route, describe);
    builder.AppendDistanceText(route.Distance);
    builder.Text() += " (";
    builder.AppendTimeText(route.Time);
    builder.Text() += ")\n";
    text += TakeText(builder);

    double runningTime = 0;
    size_t index = 0;
    while (index < segments.size()) {
        const RouteSegment& segment = *segments[index];
        // A new leg starts at a waypoint, which the text names.
        if (index > 0 && segment.Section != segments[index - 1]->Section && !segment.Path.Points().empty()) {
            text += "\n\n";
            text += describe(segment.Path.Points().front()).ToUtf8();
            text += '\n';
        }
        const TInstructionLine line = NextLine(route, index, builder);
        AppendLine(text, line, runningTime, builder);
        runningTime += line.Time;
    }
    return String(text);
}

String RouteInstructionText(const Route& route, CMap& map, const TurnTextOptions& options) {
    TurnTextOptions withDictionary = options;
    if (withDictionary.Abbreviations == nullptr && map.Engine() != nullptr)
        withDictionary.Abbreviations = &map.Engine()->Abbreviations();
    const String language(options.Language != nullptr ? options.Language : "");
    return RouteInstructionText(route, withDictionary,
                                [&map, &language](Point point) { return WaypointName(map, language, point); });
}

} // namespace ZandrivelCore
