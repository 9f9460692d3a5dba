// What the road maps of the Göteborg fixture and the sample map make of
// OpenStreetMap tags: the feature-info word of a way and its attributes. The
// rows follow OpenStreetMap's tagging rules, including cases the Göteborg data
// does not have.

#include "support/zrm1/Zrm1RoadMap.h"

#include "mapdata/objects/FeatureInfo.h"

#include <string>

#include <gtest/gtest.h>

namespace ZandrivelCore::Testing {
namespace {

using namespace std::string_literals;

// Both tests are tables of tags with hand-written results: the first compares a packed 32-bit
// word, the second a string with embedded NULs. The expected words are put together from these
// constants and the helpers below, joined with OR, so the parts must not share bits. The status
// goes in unshifted and Level starts at bit 2, which leaves it bits 0 and 1. Each row uses exactly
// one status: a bridge or tunnel replaces Route and is not added to it.
constexpr uint32_t KRoute = uint32_t(RouteStatus::Route);
constexpr uint32_t KBridge = uint32_t(RouteStatus::Bridge);
constexpr uint32_t KTunnel = uint32_t(RouteStatus::Tunnel);

// The type starts at bit 6, just above the four level bits, and the speed starts at bit 15.
// Nothing is masked here, so a type above 511 would run into the speed.
constexpr uint32_t Type(uint16_t routeType) { return uint32_t(routeType) << 6; }
// A signed level in four bits of two's complement, from -8 to 7: -1 becomes 15 and then 60 in the
// word, -2 becomes 14 and then 56. Without the mask, the sign bits of a negative level would fill
// the type and speed fields above. Level(12) would keep the bits of -4, which is why the row for
// layer 12 expects Level(7).
constexpr uint32_t Level(int32_t level) { return (uint32_t(level) & 15) << 2; }
// Whole km/h from bit 15 up. Rows without a usable maxspeed leave this part out and so expect zero
// there. 30 mph is 48.28 km/h, hence Speed(48).
constexpr uint32_t Speed(uint32_t kmh) { return kmh << 15; }

// Several rows differ in one tag to fix which tag wins: a written oneway=no beats the direction a
// roundabout implies, layer=0 on a tunnel differs from no layer at all, and foot=yes lifts only
// the walkers' part of access=no.
TEST(Zrm1RoadMap, FeatureInfoOfTags) {
    const struct {
        const char* name;
        Zrm1Tags tags;
        uint32_t word;
    } cases[] = {
        {"a plain residential road", {{"highway", "residential"}}, KRoute | Type(FeatureType::ResidentialRoad)},
        {"a motorway link by its name", {{"highway", "motorway_link"}}, KRoute | Type(FeatureType::MotorwayLink)},
        {"a tertiary link goes with tertiary roads",
         {{"highway", "tertiary_link"}},
         KRoute | Type(FeatureType::TertiaryRoad)},
        {"a class without a route type", {{"highway", "construction"}}, KRoute | Type(FeatureType::UnknownRoute)},
        {"oneway=yes",
         {{"highway", "primary"}, {"oneway", "yes"}},
         KRoute | Type(FeatureType::PrimaryRoad) | FeatureInfo::KOneWay},
        {"oneway=-1 runs against the drawing",
         {{"highway", "primary"}, {"oneway", "-1"}},
         KRoute | Type(FeatureType::PrimaryRoad) | FeatureInfo::KOneWay | FeatureInfo::KOneWayBackward},
        {"a roundabout is one-way",
         {{"highway", "secondary"}, {"junction", "roundabout"}},
         KRoute | Type(FeatureType::SecondaryRoad) | FeatureInfo::KRoundabout | FeatureInfo::KOneWay},
        {"a roundabout with oneway=no is not",
         {{"highway", "secondary"}, {"oneway", "no"}, {"junction", "roundabout"}},
         KRoute | Type(FeatureType::SecondaryRoad) | FeatureInfo::KRoundabout},
        {"a speed in km/h",
         {{"highway", "trunk"}, {"maxspeed", "70"}},
         KRoute | Type(FeatureType::TrunkRoad) | Speed(70)},
        {"a speed in mph, rounded",
         {{"highway", "trunk"}, {"maxspeed", "30 mph"}},
         KRoute | Type(FeatureType::TrunkRoad) | Speed(48)},
        {"a speed that is no number",
         {{"highway", "trunk"}, {"maxspeed", "signals"}},
         KRoute | Type(FeatureType::TrunkRoad)},
        {"bridge=yes", {{"highway", "footway"}, {"bridge", "yes"}}, KBridge | Type(FeatureType::Footway)},
        {"a viaduct is a bridge",
         {{"highway", "motorway"}, {"bridge", "viaduct"}},
         KBridge | Type(FeatureType::Motorway)},
        {"tunnel=yes without a layer lies below the ground",
         {{"highway", "service"}, {"tunnel", "yes"}},
         KTunnel | Type(FeatureType::ServiceRoad) | Level(-1)},
        {"a tunnel at its layer",
         {{"highway", "trunk"}, {"tunnel", "yes"}, {"layer", "-2"}},
         KTunnel | Type(FeatureType::TrunkRoad) | Level(-2)},
        {"a tunnel at layer 0 stays on the ground",
         {{"highway", "trunk"}, {"tunnel", "yes"}, {"layer", "0"}},
         KTunnel | Type(FeatureType::TrunkRoad)},
        {"a bridge at its layer",
         {{"highway", "motorway"}, {"bridge", "yes"}, {"layer", "2"}},
         KBridge | Type(FeatureType::Motorway) | Level(2)},
        {"a bridge without a layer stays at 0",
         {{"highway", "motorway"}, {"bridge", "yes"}},
         KBridge | Type(FeatureType::Motorway)},
        {"a layer without a structure",
         {{"highway", "residential"}, {"layer", "-1"}},
         KRoute | Type(FeatureType::ResidentialRoad) | Level(-1)},
        {"a layer beyond the word is held at its end",
         {{"highway", "residential"}, {"layer", "12"}},
         KRoute | Type(FeatureType::ResidentialRoad) | Level(7)},
        {"a layer that is no whole number counts as none",
         {{"highway", "service"}, {"tunnel", "yes"}, {"layer", "-1.5"}},
         KTunnel | Type(FeatureType::ServiceRoad) | Level(-1)},
        {"a building passage is no tunnel",
         {{"highway", "service"}, {"tunnel", "building_passage"}},
         KRoute | Type(FeatureType::ServiceRoad)},
        {"access=no bars everyone",
         {{"highway", "service"}, {"access", "no"}},
         KRoute | Type(FeatureType::ServiceRoad) | FeatureInfo::KNoPedestrians | FeatureInfo::KNoCycles |
             FeatureInfo::KNoMotorVehicles},
        {"access=no with foot=yes lets walkers through",
         {{"highway", "service"}, {"access", "no"}, {"foot", "yes"}},
         KRoute | Type(FeatureType::ServiceRoad) | FeatureInfo::KNoCycles | FeatureInfo::KNoMotorVehicles},
        {"access=private, motor_vehicle=yes",
         {{"highway", "service"}, {"access", "private"}, {"motor_vehicle", "yes"}},
         KRoute | Type(FeatureType::ServiceRoad) | FeatureInfo::KNoPedestrians | FeatureInfo::KNoCycles},
        {"vehicle=delivery bars cycles and motor vehicles",
         {{"highway", "pedestrian"}, {"vehicle", "delivery"}},
         KRoute | Type(FeatureType::PedestrianRoad) | FeatureInfo::KNoCycles | FeatureInfo::KNoMotorVehicles},
        {"motorcar=no bars motor vehicles though motor_vehicle=yes",
         {{"highway", "residential"}, {"motor_vehicle", "yes"}, {"motorcar", "no"}},
         KRoute | Type(FeatureType::ResidentialRoad) | FeatureInfo::KNoMotorVehicles},
        {"designated and permissive allow",
         {{"highway", "cycleway"}, {"access", "permissive"}, {"bicycle", "designated"}},
         KRoute | Type(FeatureType::Cycleway)},
        {"a value that is not a restriction allows",
         {{"highway", "footway"}, {"foot", "crossing"}},
         KRoute | Type(FeatureType::Footway)},
    };
    for (const auto& c : cases) {
        // The rows share one expectation, so the trace is what names the failing row; it lasts
        // until the end of the iteration.
        SCOPED_TRACE(c.name);
        // Comparing the whole word makes a stray extra bit fail as well as a missing one. EXPECT
        // lets the remaining rows run after a failure.
        EXPECT_EQ(Zrm1RoadFeatureInfo(c.tags), c.word);
    }
}

// The name comes first, then each tag as a NUL and key=value, with no NUL at the end, so an empty
// name leaves a leading NUL. Blocks holding NULs need the s suffix: converted from a plain
// literal, "\0ref=E 45" would end up empty. A key starting with an octal digit would also be
// swallowed by the \0 escape.
TEST(Zrm1RoadMap, AttributesOfAWay) {
    const struct {
        const char* name;
        Zrm1RoadWay way;
        std::string block;
    } cases[] = {
        {"a name alone", {"Avenyn", {}, {}}, "Avenyn"},
        {"no name, two tags", {"", {{"highway", "service"}, {"oneway", "yes"}}, {}}, "\0highway=service\0oneway=yes"s},
        {"the destination as _d",
         {"Munkebäcksmotet", {{"highway", "motorway_link"}, {"destination", "Munkebäckstorget;Sävenäs"}}, {}},
         "Munkebäcksmotet\0highway=motorway_link\0_d=Munkebäckstorget, Sävenäs"s},
        {"a ref of two roads",
         {"", {{"highway", "motorway"}, {"ref", "E 6;E 20"}}, {}},
         "\0highway=motorway\0ref=E 6 / E 20"s},
        {"a single ref as it is", {"", {{"ref", "E 45"}}, {}}, "\0ref=E 45"s},
        {"spaces and empty items of the list dropped",
         {"", {{"destination", "Oslo;Hisingen; Hamnar;"}}, {}},
         "\0_d=Oslo, Hisingen, Hamnar"s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected block is a std::string that keeps its full length, so text after the first
        // NUL counts too.
        EXPECT_EQ(Zrm1RoadAttributes(c.way), c.block);
    }
}

} // namespace
} // namespace ZandrivelCore::Testing
