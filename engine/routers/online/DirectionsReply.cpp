/*
 * Turns the JSON text of a directions reply into route segments. ParseDirectionsReply looks at the
 * reply's code first, then takes the cost from the first route and passes each step of its first
 * leg to AppendDirectionsStep, which reads the whole step before it appends a segment. The small
 * member readers do the checking: they throw Result::Corrupt on a wrong kind of value, so the code
 * that calls them uses the values without testing again. The views and references they return
 * point into the rapidjson document, which lives only as long as the ParseDirectionsReply call.
 */
#include "routers/online/DirectionsReply.h"

#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/routes/Route.h"
#include "mapdata/routes/RouteSegment.h"
#include "mapdata/routes/Turn.h"
#include "routers/online/Polyline.h"
#include "routing/route/RouteAssembly.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include <rapidjson/document.h>

namespace ZandrivelCore {

namespace {

using TDirectionsJson = rapidjson::Value;

// The service's road classes and the route types they stand for; any other
// class is an unknown route.
constexpr struct {
    std::string_view roadClass;
    // Goes into the segment's word above the two route bits, see AppendDirectionsStep.
    uint32_t routeType;
} KDirectionsRoadClasses[] = {
    {"motorway", 0}, {"motorway_link", 1}, {"trunk", 2},   {"trunk_link", 3},  {"primary", 4}, {"primary_link", 5},
    {"tertiary", 8}, {"tertiary_link", 8}, {"street", 10}, {"pedestrian", 13}, {"path", 18},
};
constexpr uint32_t KDirectionsUnknownRoute = 31;
// Both route bits: a road open in both directions.
constexpr uint32_t KDirectionsRouteBits = 3;

// The value must already be known to be a string. The view borrows the document's memory, so a
// text that outlives the parse has to be copied into a String.
std::string_view DirectionsView(const TDirectionsJson& value) { return {value.GetString(), value.GetStringLength()}; }

// The member, or null when the object lacks it.
const TDirectionsJson* OptionalMember(const TDirectionsJson& object, const char* name) {
    // FindMember needs a JSON object, so callers test for one beforehand: ParseDirectionsReply for
    // the document, ObjectMember and FirstObjectOf for what they return, and the step code for
    // steps, intersections and street data.
    const auto found = object.FindMember(name);
    return found == object.MemberEnd() ? nullptr : &found->value;
}

const TDirectionsJson& RequiredMember(const TDirectionsJson& object, const char* name) {
    const TDirectionsJson* member = OptionalMember(object, name);
    if (!member)
        throw Result(Result::Corrupt);
    return *member;
}

const TDirectionsJson& ObjectMember(const TDirectionsJson& object, const char* name) {
    const TDirectionsJson& member = RequiredMember(object, name);
    if (!member.IsObject())
        throw Result(Result::Corrupt);
    return member;
}

const TDirectionsJson& ArrayMember(const TDirectionsJson& object, const char* name) {
    const TDirectionsJson& member = RequiredMember(object, name);
    if (!member.IsArray())
        throw Result(Result::Corrupt);
    return member;
}

std::string_view StringMember(const TDirectionsJson& object, const char* name) {
    const TDirectionsJson& member = RequiredMember(object, name);
    if (!member.IsString())
        throw Result(Result::Corrupt);
    return DirectionsView(member);
}

// An absent member is an empty text.
String OptionalText(const TDirectionsJson& object, const char* name) {
    const TDirectionsJson* member = OptionalMember(object, name);
    if (!member)
        return String();
    // Only a missing member counts as absent; an explicit JSON null is not a string and fails
    // here.
    if (!member->IsString())
        throw Result(Result::Corrupt);
    return String(member->GetString(), member->GetStringLength());
}

double NumberMember(const TDirectionsJson& object, const char* name) {
    const TDirectionsJson& member = RequiredMember(object, name);
    // Whole numbers pass as well as fractions, since GetDouble converts either.
    if (!member.IsNumber())
        throw Result(Result::Corrupt);
    return member.GetDouble();
}

// An integer as the JSON text writes it: 90.0 is not one.
int64_t IntegerMember(const TDirectionsJson& object, const char* name) {
    const TDirectionsJson& member = RequiredMember(object, name);
    if (!member.IsInt64())
        throw Result(Result::Corrupt);
    return member.GetInt64();
}

// The first element of a member array; Result::Corrupt when it has none.
const TDirectionsJson& FirstObjectOf(const TDirectionsJson& object, const char* name) {
    const TDirectionsJson& array = ArrayMember(object, name);
    if (array.Empty() || !array[0].IsObject())
        throw Result(Result::Corrupt);
    return array[0];
}

// The leg's cost from the route's weight, else its duration: the service
// sends fractions, so it is rounded, and held to what 64 bits take.
uint64_t DirectionsCost(const TDirectionsJson& route) {
    const TDirectionsJson* weight = OptionalMember(route, "weight");
    if (!weight)
        weight = &RequiredMember(route, "duration");
    if (!weight->IsNumber())
        throw Result(Result::Corrupt);
    // Halves round away from zero: 412.5 becomes 413.
    const double rounded = std::round(weight->GetDouble());
    // 2^64 is the first double beyond the range.
    constexpr double KBeyond = 18446744073709551616.0;
    // Written as a negation so that a NaN would end here too. A weight of 0.4 rounds to 0 and one
    // of -3 stays negative; both cost 0, as a negative double has no defined conversion to an
    // unsigned integer.
    if (!(rounded > 0))
        return 0;
    // The largest 64-bit value, 2^64 - 1, has no exact double, so the test is against 2^64 itself;
    // converting that or more would be undefined.
    return rounded >= KBeyond ? std::numeric_limits<uint64_t>::max() : uint64_t(rounded);
}

// Matches the whole name, case included; the table is short enough for a linear search.
uint32_t RouteTypeOfClass(std::string_view roadClass) {
    for (const auto& entry : KDirectionsRoadClasses)
        if (entry.roadClass == roadClass)
            return entry.routeType;
    return KDirectionsUnknownRoute;
}

// The route type and bearing count from a step's last intersection.
struct TDirectionsJunction {
    uint32_t routeType = KDirectionsUnknownRoute;
    int32_t bearings = 0;
};

// Reads the last element of the step's intersections. A missing array is Corrupt, while an empty
// one leaves the defaults: unknown route type and no bearings.
TDirectionsJunction JunctionOfStep(const TDirectionsJson& step) {
    const TDirectionsJson& intersections = ArrayMember(step, "intersections");
    TDirectionsJunction junction;
    if (intersections.Empty())
        return junction;
    const TDirectionsJson& last = intersections[intersections.Size() - 1];
    if (!last.IsObject())
        throw Result(Result::Corrupt);
    const TDirectionsJson& bearings = ArrayMember(last, "bearings");
    // Clamped while still a size_t, so that the narrowing to int32_t cannot turn a count negative.
    junction.bearings = int32_t(std::min<size_t>(bearings.Size(), size_t(std::numeric_limits<int32_t>::max())));
    // Street data is optional, and so is the class within it: without either the type stays
    // unknown and the bearing count is kept. Present but of the wrong kind, they fail the reply.
    if (const TDirectionsJson* streets = OptionalMember(last, "mapbox_streets_v8")) {
        if (!streets->IsObject())
            throw Result(Result::Corrupt);
        if (const TDirectionsJson* roadClass = OptionalMember(*streets, "class")) {
            if (!roadClass->IsString())
                throw Result(Result::Corrupt);
            junction.routeType = RouteTypeOfClass(DirectionsView(*roadClass));
        }
    }
    return junction;
}

// A compass bearing in [0, 360).
int64_t BearingInCircle(int64_t degrees) {
    // The remainder takes the sign of the dividend: -90 gives -90 and then 270, while 360 gives 0.
    const int64_t remainder = degrees % 360;
    return remainder < 0 ? remainder + 360 : remainder;
}

// Expects an angle from -180 to 180, positive to the right. Each limit belongs to the class below
// it: 45 is BearRight, 15 is Ahead, -15 is BearLeft and -120 is SharpLeft.
TurnType TurnTypeOfAngle(int64_t angle) {
    if (angle > 120)
        return TurnType::SharpRight;
    if (angle > 45)
        return TurnType::Right;
    if (angle > 15)
        return TurnType::BearRight;
    if (angle > -15)
        return TurnType::Ahead;
    if (angle > -45)
        return TurnType::BearLeft;
    if (angle > -120)
        return TurnType::Left;
    return TurnType::SharpLeft;
}

Turn TurnOfManeuver(const TDirectionsJson& maneuver, int32_t bearings, bool first) {
    const int64_t before = BearingInCircle(IntegerMember(maneuver, "bearing_before"));
    const int64_t after = BearingInCircle(IntegerMember(maneuver, "bearing_after"));
    // Read only for the check that it is there and is a string; the turn is classed by angle
    // alone.
    StringMember(maneuver, "type");
    // Two bearings in [0, 360) differ by up to 359 either way, so the difference is folded onto
    // the shorter way round. From 350 to 10 it is -340, which becomes 20, a BearRight; from 10 to
    // 350 it is 340, which becomes -20, a BearLeft.
    int64_t angle = after - before;
    if (angle > 180)
        angle -= 360;
    else if (angle < -180)
        angle += 360;
    Turn turn;
    // The first segment has no turn type, yet its angle and directions are still filled in below.
    turn.Type = first ? TurnType::None : TurnTypeOfAngle(angle);
    turn.IsContinue = false;
    turn.TurnAngle = double(angle);
    turn.InDirection = double(before);
    turn.OutDirection = double(after);
    turn.Choices = bearings;
    return turn;
}

void AppendDirectionsStep(const TDirectionsJson& step, const CMapDataBase* dataBase, Route& route) {
    if (!step.IsObject())
        throw Result(Result::Corrupt);
    // Everything that can be malformed is read ahead of AppendSegmentToRoute, so a step that fails
    // a check adds nothing to the route.
    const double duration = NumberMember(step, "duration");
    const double distance = NumberMember(step, "distance");
    const OnCurveContour path = DecodePolyline(StringMember(step, "geometry"), dataBase);
    const String name = OptionalText(step, "name");
    const String ref = OptionalText(step, "ref");
    const TDirectionsJunction junction = JunctionOfStep(step);
    // The route type sits above bit 5 and the route bits are the lowest two: primary, type 4,
    // gives 4 * 64 + 3 = 259.
    uint32_t word = junction.routeType << 6 | KDirectionsRouteBits;
    if (StringMember(step, "driving_side") == "left")
        word |= FeatureInfo::KDriveOnLeft;
    const TDirectionsJson& maneuver = ObjectMember(step, "maneuver");
    // Whether this is the first step is judged by the route, not by the leg: a route that already
    // holds segments gets a classed turn for the leg's first step too.
    const Turn turn = TurnOfManeuver(maneuver, junction.bearings, route.Segments.empty());
    const std::string_view instruction = StringMember(maneuver, "instruction");
    const RouteSegment segment(word, name, ref, String(), distance, duration, 0, path, 0, turn,
                               String(instruction.data(), instruction.size()));
    AppendSegmentToRoute(route, segment);
}

} // namespace

void ParseDirectionsReply(std::string_view reply, const CMapDataBase* dataBase, Route& route, uint64_t* cost) {
    rapidjson::Document document;
    // Iterative parsing: deep nesting cannot exhaust the stack.
    document.Parse<rapidjson::kParseIterativeFlag>(reply.data(), reply.size());
    if (document.HasParseError() || !document.IsObject())
        throw Result(Result::Corrupt);
    // Tested before the routes are touched, so that a refusal is reported by its own code and not
    // as a missing member.
    const std::string_view code = StringMember(document, "code");
    if (code == "NoRoute")
        throw Result(Result::NotConnected);
    if (code == "NoSegment")
        throw Result(Result::NoRoadNearPoint);
    if (code != "Ok")
        throw Result(Result::General);
    const TDirectionsJson& first = FirstObjectOf(document, "routes");
    // Set before the steps are read, so it stays written when a later step fails. Without a cost
    // pointer the weight and duration of the route are not checked at all.
    if (cost)
        *cost = DirectionsCost(first);
    const TDirectionsJson& leg = FirstObjectOf(first, "legs");
    for (const TDirectionsJson& step : ArrayMember(leg, "steps").GetArray())
        AppendDirectionsStep(step, dataBase, route);
}

} // namespace ZandrivelCore
