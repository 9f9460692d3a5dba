/*
 * Checks the XML form of route profiles in both directions: the exact text the writer gives, what
 * the reader accepts, ignores or rejects, and which values survive a round trip. Written turns a
 * profile into a string, ReadProfile parses a string, and ReadCode parses one for its result code,
 * so most tests are short chains of these helpers. Failures surface in two ways: ReadRouteProfile
 * returns the profile itself and reports errors by throwing, while WriteRouteProfileXml and
 * ReadRouteProfileFromStream return a code.
 */
#include "mapdata/routes/RouteProfileXml.h"

#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "foundation/io/OutputStream.h"
#include "mapdata/routes/RouteProfile.h"
#include "support/StreamTestSupport.h"

#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

// A failed write is recorded as a test failure but does not stop here: the caller still gets
// whatever bytes reached the stream, so a later text comparison may fail as well.
std::string Written(const RouteProfile& profile) {
    MemoryOutputStream stream;
    EXPECT_EQ(WriteRouteProfileXml(profile, stream), Result::Success);
    return std::string(stream.Bytes().begin(), stream.Bytes().end());
}

// Lets exceptions from the reader pass through, which ReadCode depends on to obtain the code of a
// failed read.
RouteProfile ReadProfile(const std::string& xml) {
    MemoryInputStream stream(xml.data(), xml.size());
    return ReadRouteProfile(stream);
}

uint32_t ReadCode(const std::string& xml) {
    return ResultOf([&] { ReadProfile(xml); });
}

// The walk profile as the writer must give it, line by line.
const char* const KWalkProfileXml = "<ZandrivelRouteProfile name='walk' turn_time='2' u_turn_time='0' "
                                    "cross_traffic_turn_time='4' traffic_light_time='5' shortest='false' "
                                    "shortest_by_time='false' obey_one_way='false' toll_penalty='0'>\n"
                                    "<vehicle type='pedestrian'/>\n"
                                    "<road type='trunk road' speed='5' bonus='-2'/>\n"
                                    "<road type='trunk road link' speed='5' bonus='-2'/>\n"
                                    "<road type='primary road' speed='5' bonus='-1'/>\n"
                                    "<road type='primary road link' speed='5' bonus='-1'/>\n"
                                    "<road type='secondary road' speed='5' bonus='0'/>\n"
                                    "<road type='secondary road link' speed='5' bonus='0'/>\n"
                                    "<road type='tertiary road' speed='5' bonus='0'/>\n"
                                    "<road type='unclassified road' speed='5' bonus='0'/>\n"
                                    "<road type='residential road' speed='5' bonus='0'/>\n"
                                    "<road type='track' speed='5' bonus='0'/>\n"
                                    "<road type='service road' speed='5' bonus='0'/>\n"
                                    "<road type='pedestrian road' speed='5' bonus='0'/>\n"
                                    "<road type='vehicular ferry' speed='30' bonus='-29'/>\n"
                                    "<road type='passenger ferry' speed='30' bonus='-29'/>\n"
                                    "<road type='living street' speed='5' bonus='0'/>\n"
                                    "<road type='cycleway' speed='5' bonus='-4'/>\n"
                                    "<road type='path' speed='5' bonus='0'/>\n"
                                    "<road type='footway' speed='5' bonus='0'/>\n"
                                    "<road type='bridleway' speed='5' bonus='0'/>\n"
                                    "<road type='steps' speed='2' bonus='0'/>\n"
                                    "<road type='road' speed='5' bonus='0'/>\n"
                                    "<road type='unpaved road' speed='5' bonus='0'/>\n"
                                    "<gradients_apply_to type='trunk road'/>\n"
                                    "<gradients_apply_to type='trunk road link'/>\n"
                                    "<gradients_apply_to type='primary road'/>\n"
                                    "<gradients_apply_to type='primary road link'/>\n"
                                    "<gradients_apply_to type='secondary road'/>\n"
                                    "<gradients_apply_to type='secondary road link'/>\n"
                                    "<gradients_apply_to type='tertiary road'/>\n"
                                    "<gradients_apply_to type='unclassified road'/>\n"
                                    "<gradients_apply_to type='residential road'/>\n"
                                    "<gradients_apply_to type='track'/>\n"
                                    "<gradients_apply_to type='service road'/>\n"
                                    "<gradients_apply_to type='pedestrian road'/>\n"
                                    "<gradients_apply_to type='living street'/>\n"
                                    "<gradients_apply_to type='cycleway'/>\n"
                                    "<gradients_apply_to type='path'/>\n"
                                    "<gradients_apply_to type='footway'/>\n"
                                    "<gradients_apply_to type='bridleway'/>\n"
                                    "<gradients_apply_to type='road'/>\n"
                                    "<gradients_apply_to type='unpaved road'/>\n"
                                    "<gradient type='up1' speed='-0.5' bonus='0'/>\n"
                                    "<gradient type='up2' speed='-1' bonus='0'/>\n"
                                    "<gradient type='up3' speed='-1.5' bonus='0'/>\n"
                                    "<gradient type='down1' speed='0.5' bonus='0'/>\n"
                                    "<gradient type='down2' speed='1' bonus='0'/>\n"
                                    "<gradient type='down3' speed='1' bonus='0'/>\n"
                                    "</ZandrivelRouteProfile>\n";

// A profile that uses every field the writer writes, with values that are not
// whole numbers and texts that need escaping.
RouteProfile RichProfile() {
    RouteProfile profile(RouteProfileType::Car);
    // Holds all five characters that XML escapes, plus two-byte UTF-8 letters. The hex escapes end
    // where they should because the t after \xA9 is not a hex digit.
    profile.Name = "Bob's \"van\" <&> \xC3\xA9t\xC3\xA9";
    // Leaves out KObeysOneWay, so the round trip also covers a motor vehicle that does not follow
    // one-way rules.
    profile.Vehicle.AccessFlags = VehicleType::KMotorVehicle | VehicleType::KEmergencyVehicle;
    profile.Vehicle.Weight = 7.5;
    profile.Vehicle.AxleLoad = 2.25;
    // Neither 0.1 nor 1e-7 has an exact binary form, so they read back equal only if the writer
    // gives enough digits.
    profile.Vehicle.DoubleAxleLoad = 0.1;
    profile.Vehicle.TripleAxleLoad = 1e-7;
    profile.Vehicle.Height = 3.1;
    profile.Vehicle.Width = 2.55;
    profile.Vehicle.Length = 12;
    profile.Vehicle.HazMat = true;
    // Needed for the round trip: the reader sets KOther when there are dimensions, so a profile
    // left without that bit would not compare equal to what is read back.
    profile.Vehicle.Normalize();
    profile.Speed[37] = 123456.789;
    profile.Bonus[37] = -0.3;
    // Speed[63] stays 0, so this road has to be written on the strength of its bonus alone.
    profile.Bonus[63] = 4;
    profile.RestrictionOverride[10] =
        int32_t(VehicleType::KBicycle | VehicleType::KPedestrian | VehicleType::KObeysOneWay);
    // Has no KObeysOneWay bit, unlike slot 10, so both values of a road's obey_one_way attribute
    // take part in the round trip.
    profile.RestrictionOverride[40] = int32_t(VehicleType::KEmergencyVehicle);
    profile.TurnTime = -3;
    // The largest int32_t; together with the negative turn time above it checks sign and range.
    profile.UTurnTime = 2147483647;
    profile.Shortest = true;
    profile.ShortestByTime = true;
    profile.TollPenalty = 0.25;
    // The car has gradient speed 0 in slots 0 and 6, so these two gradients are written only
    // because of their bonuses.
    profile.GradientBonus[0] = 0.7;
    profile.GradientBonus[6] = -2.5;
    profile.GradientsApplyTo = ~uint64_t(0);
    return profile;
}

} // namespace

// The text fixes the order vehicle, road, gradients_apply_to, gradient, and shows what is skipped:
// roads with speed and bonus both 0, such as slots 0 and 1, and gradient slots 0 and 4. A road
// with speed 5 and bonus 0 is still written. Any change to spacing, quoting or number format
// breaks this comparison.
TEST(RouteProfileXml, WalkProfileIsWrittenExactly) {
    EXPECT_EQ(Written(RouteProfile(RouteProfileType::Walk)), KWalkProfileXml);
}

// The 'other' line appears although Normalize is not called here, so the writer derives it from
// the height. One dimension brings out the full attribute list, zeros included, and no line break
// follows that element; the expected text keeps this layout exactly.
TEST(RouteProfileXml, DimensionsFollowTheOtherLineOnTheSameLine) {
    RouteProfile profile;
    profile.Name = "lorry";
    profile.Vehicle.Height = 4;
    const std::string xml = Written(profile);
    EXPECT_NE(xml.find("<vehicle type='motor_vehicle'/>\n<vehicle type='other'/>\n"
                       "<vehicle weight='0' axleload='0' doubleaxleload='0' tripleaxleload='0' height='4' "
                       "width='0' length='0' hazmat='false'/><gradients_apply_to type='motorway'/>\n"),
              std::string::npos)
        << xml;
}

TEST(RouteProfileXml, WriterEscapesTheName) {
    RouteProfile profile;
    profile.Name = "O'Neil \"&\" <x>";
    // Calling rfind with position 0 can match only at the start, so this is a prefix test.
    // Attributes are written in single quotes, which is why a bare apostrophe in the name would
    // end the value early.
    EXPECT_EQ(Written(profile).rfind("<ZandrivelRouteProfile name='O&apos;Neil &quot;&amp;&quot; &lt;x&gt;' ", 0), 0u);
}

TEST(RouteProfileXml, GradientsApplyToAllIsOneElement) {
    RouteProfile profile;
    profile.GradientsApplyTo = ~uint64_t(0);
    const std::string xml = Written(profile);
    // The closing root tag directly after the element shows that no single road types are listed
    // besides 'all'. That short form stands for all 64 bits; the default mask, which lacks three
    // of them, is written type by type.
    EXPECT_NE(xml.find("\n<gradients_apply_to type='all'/>\n</ZandrivelRouteProfile>\n"), std::string::npos) << xml;
    profile.GradientsApplyTo = 0;
    // An empty mask writes no element at all, and the reader takes a missing element as an empty
    // mask.
    EXPECT_EQ(Written(profile).find("gradients_apply_to"), std::string::npos);
}

// The one-way bit has the opposite sense in an override: KObeysOneWay set, as in slot 10, is
// written as obey_one_way='false', and clear, as in slot 33, as 'true'. KOther has no override
// element, so slot 10 lists only the bicycle. Both roads are written despite speed and bonus 0,
// because they carry an override.
TEST(RouteProfileXml, OverridesAreWrittenInsideTheirRoad) {
    RouteProfile profile;
    profile.RestrictionOverride[10] = int32_t(VehicleType::KBicycle | VehicleType::KObeysOneWay | VehicleType::KOther);
    profile.RestrictionOverride[33] = int32_t(VehicleType::KPedestrian);
    const std::string xml = Written(profile);
    EXPECT_NE(xml.find("<road type='residential road' speed='0' bonus='0' obey_one_way='false'>\n"
                       "<override type='bicycle'/>\n</road>\n"),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<road type='custom1' speed='0' bonus='0' obey_one_way='true'>\n"
                       "<override type='pedestrian'/>\n</road>\n"),
              std::string::npos)
        << xml;
}

TEST(RouteProfileXml, WrittenProfilesReadBackEqual) {
    struct TCase {
        const char* name;
        RouteProfile profile;
    };
    const TCase cases[] = {
        {"car", RouteProfile(RouteProfileType::Car)},     {"walk", RouteProfile(RouteProfileType::Walk)},
        {"cycle", RouteProfile(RouteProfileType::Cycle)}, {"hike", RouteProfile(RouteProfileType::Hike)},
        {"ski", RouteProfile(RouteProfileType::Ski)},     {"every field", RichProfile()},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string xml = Written(c.profile);
        // The same text is fed in pieces of different sizes, so names, values and escapes split
        // between two reads must still be joined correctly.
        for (size_t chunk : ChunkSizes) {
            SCOPED_TRACE(chunk);
            ChunkedInputStream stream(Bytes(xml.begin(), xml.end()), chunk);
            EXPECT_EQ(ReadRouteProfile(stream), c.profile);
        }
    }
}

// Two things do not survive writing: the KOther bit of an override, and any override in slot 31,
// the unknown route. The expected profile drops exactly these, so losing anything more would fail
// the test.
TEST(RouteProfileXml, WhatTheWriterLeavesOutIsLost) {
    RouteProfile profile(RouteProfileType::Car);
    profile.RestrictionOverride[10] = int32_t(VehicleType::KBicycle | VehicleType::KOther);
    profile.RestrictionOverride[31] = int32_t(VehicleType::KBicycle);
    RouteProfile expected = profile;
    expected.RestrictionOverride[10] = int32_t(VehicleType::KBicycle);
    expected.RestrictionOverride[31] = 0;
    EXPECT_EQ(ReadProfile(Written(profile)), expected);
}

// Once the root element is seen, the vehicle flags and the gradient mask count only what the
// document names, so both end at 0 instead of the defaults 0x24000000 and 0xFFFFFFFFFFDF3FFF.
// Missing turn times, in contrast, keep their default values.
TEST(RouteProfileXml, EmptyRootNamesNoVehicleTypeAndNoGradients) {
    const RouteProfile profile = ReadProfile("<ZandrivelRouteProfile name='x'/>");
    RouteProfile expected;
    expected.Name = "x";
    expected.Vehicle.AccessFlags = 0;
    expected.GradientsApplyTo = 0;
    EXPECT_EQ(profile, expected);
}

// Without the root element nothing is cleared: the default flags and gradient mask stay, and the
// name "car" comes from the motor vehicle flag. Unknown elements are passed over without an error.
TEST(RouteProfileXml, DocumentWithoutProfileGivesTheDefaultNamedCar) {
    RouteProfile expected;
    expected.Name = "car";
    EXPECT_EQ(ReadProfile("<profiles><other speed='3'/></profiles>"), expected);
}

TEST(RouteProfileXml, UnnamedProfilesAreNamedAfterTheirVehicle) {
    struct TCase {
        const char* name;
        const char* body;
        const char* profileName;
    };
    // The bicycle wins over the motor vehicle even though it comes second in the document. For
    // pedestrians, a bonus of 1 on 'path' gives "hike", while the same bonus on 'unclassified
    // road' leaves "walk". A root without vehicles gives "other", unlike a document with no root,
    // which gives "car".
    const TCase cases[] = {
        {"bicycle first", "<vehicle type='motor_vehicle'/><vehicle type='bicycle'/>", "cycle"},
        {"motor vehicle", "<vehicle type='car'/>", "car"},
        {"pedestrian on better paths", "<vehicle type='pedestrian'/><road type='path' speed='5' bonus='1'/>", "hike"},
        {"pedestrian, paths no better",
         "<vehicle type='pedestrian'/><road type='path' speed='5'/>"
         "<road type='unclassified road' speed='4' bonus='1'/>",
         "walk"},
        {"emergency", "<vehicle type='emergency'/>", "emergency"},
        {"no vehicle type", "", "other"},
        {"empty name", "<vehicle type='all_motor'/>", "car"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The row is picked by its label, so renaming "empty name" would quietly turn it into a
        // case with no name attribute. An empty name is treated like a missing one.
        const std::string root =
            std::string(c.name) == "empty name" ? "<ZandrivelRouteProfile name=''>" : "<ZandrivelRouteProfile>";
        EXPECT_EQ(ReadProfile(root + c.body + "</ZandrivelRouteProfile>").Name, c.profileName);
    }
}

// One document mixes accepted spellings with unknown ones. Unknown words in attribute values do
// not fail the read: an unknown road type falls to slot 31, and the unknown gradient 'up9' is
// dropped.
TEST(RouteProfileXml, ReaderWords) {
    const RouteProfile profile = ReadProfile("<ZandrivelRouteProfile name='w' shortest='yes' shortest_by_time='no' "
                                             "obey_one_way='yes' toll_penalty='0.5' turn_time='-7'>"
                                             "<vehicle type='all' hazmat='yes'/>"
                                             "<road type='custom5' speed='7' bonus='-1'/>"
                                             "<road type='no such road' speed='3'/>"
                                             "<road type='steps' obey_one_way='no'/>"
                                             "<gradient type='UP2' speed='-1'/>"
                                             "<gradient type='up9' speed='-4' bonus='3'/>"
                                             "<gradients_apply_to type='path'/>"
                                             "<gradients_apply_to type='nonsense'/>"
                                             "<Road type='motorway' speed='99'/>"
                                             "</ZandrivelRouteProfile>");
    EXPECT_TRUE(profile.Shortest);
    EXPECT_FALSE(profile.ShortestByTime);
    EXPECT_EQ(profile.TollPenalty, 0.5);
    EXPECT_EQ(profile.TurnTime, -7);
    // The sum is 0x38000000 from 'all', 0x04000000 from obey_one_way and 0x80000000 from hazmat.
    EXPECT_EQ(profile.Vehicle.AccessFlags, 0xBC000000u) << "all, one-way, other for hazardous materials";
    EXPECT_TRUE(profile.Vehicle.HazMat);
    EXPECT_EQ(profile.Speed[37], 7) << "custom5";
    EXPECT_EQ(profile.Bonus[37], -1);
    EXPECT_EQ(profile.Speed[31], 3) << "unknown names give the unknown route";
    // Saying 'no' sets the bit, since in an override it means that the one-way rule is lifted.
    EXPECT_EQ(profile.RestrictionOverride[21], int32_t(VehicleType::KObeysOneWay));
    EXPECT_EQ(profile.GradientSpeed[2], -1) << "UP2";
    EXPECT_EQ(profile.GradientBonus[2], 0);
    // Makes sure the -4 of 'up9' did not land in some other slot.
    for (size_t g : {0u, 1u, 3u, 4u, 5u, 6u, 7u})
        EXPECT_EQ(profile.GradientSpeed[g], 0) << g;
    // Bit 18 is 'path'; bit 31 comes from 'nonsense', which maps to the unknown route as road
    // names do.
    EXPECT_EQ(profile.GradientsApplyTo, (1ull << 18) | (1ull << 31));
    // The element is spelled Road, so it is skipped as unknown and its speed 99 is lost. Gradient
    // type values are looser: 'UP2' was accepted above.
    EXPECT_EQ(profile.Speed[0], 0) << "names compare case-sensitively";
}

// An unrecognized name and the literal 'unknown route' both lead to slot 31, where overrides are
// dropped. The path road in the same document shows that overrides work elsewhere, and that
// several inside one road are combined.
TEST(RouteProfileXml, OverridesOnUnknownRoadTypesAreIgnored) {
    for (const char* type : {"no such road", "unknown route"}) {
        SCOPED_TRACE(type);
        const RouteProfile profile = ReadProfile(std::string("<ZandrivelRouteProfile><road type='") + type +
                                                 "' obey_one_way='true'><override type='bicycle'/></road>"
                                                 "<road type='path'><override type='bicycle'/><override type='car'/>"
                                                 "</road></ZandrivelRouteProfile>");
        EXPECT_EQ(profile.RestrictionOverride[31], 0);
        EXPECT_EQ(profile.RestrictionOverride[18], int32_t(VehicleType::KBicycle | VehicleType::KMotorVehicle));
    }
}

// A second element for the same road adds to the first instead of replacing it, with one
// exception: the one-way bit is set anew each time. The first element sets it with 'false'; the
// second has no such attribute, which counts as true and clears the bit, while the bicycle bit
// stays.
TEST(RouteProfileXml, ARoadElementKeepsTheOtherOverrideBits) {
    const RouteProfile profile = ReadProfile("<ZandrivelRouteProfile><road type='path' obey_one_way='false'>"
                                             "<override type='bicycle'/></road><road type='path' speed='2'/>"
                                             "</ZandrivelRouteProfile>");
    EXPECT_EQ(profile.RestrictionOverride[18], int32_t(VehicleType::KBicycle));
    EXPECT_EQ(profile.Speed[18], 2);
}

TEST(RouteProfileXml, MisplacedElementsAreCorrupt) {
    struct TCase {
        const char* name;
        const char* xml;
        // Zero-based position of the '<' that opens the misplaced element. The root tag is 23
        // characters long, so its first child is at 23; a vehicle after the 18 characters of <road
        // type='path'> is at 23 + 18 = 41.
        uint32_t column;
    };
    const TCase cases[] = {
        {"a second root inside the first", "<ZandrivelRouteProfile><ZandrivelRouteProfile/></ZandrivelRouteProfile>",
         23},
        {"a vehicle inside a road",
         "<ZandrivelRouteProfile><road type='path'><vehicle type='bicycle'/></road></ZandrivelRouteProfile>", 41},
        {"an override directly under the root",
         "<ZandrivelRouteProfile><override type='bicycle'/></ZandrivelRouteProfile>", 23},
        {"a road inside a gradient",
         "<ZandrivelRouteProfile><gradient type='up1'><road/></gradient></ZandrivelRouteProfile>", 44},
        {"a vehicle outside the root", "<profile><vehicle/></profile>", 9},
        {"a gradient inside a vehicle", "<ZandrivelRouteProfile><vehicle><gradient/></vehicle></ZandrivelRouteProfile>",
         32},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadCode(c.xml), Result::Xml(0, 1, c.column).Code());
    }
}

// The text stops in the middle of a tag. Only the range of XML codes is checked, both ends
// included, so the test does not depend on which syntax error the reader chooses.
TEST(RouteProfileXml, MalformedXmlGivesTheReadersCode) {
    const uint32_t code = ReadCode("<ZandrivelRouteProfile name='x'><road");
    EXPECT_GE(code, uint32_t(Result::XmlErrorBase));
    EXPECT_LE(code, uint32_t(Result::XmlErrorLast));
}

TEST(RouteProfileXml, ReadFromStreamReplacesOnlyOnSuccess) {
    RouteProfile profile(RouteProfileType::Ski);
    const std::string bad = "<ZandrivelRouteProfile name='x'><override/></ZandrivelRouteProfile>";
    MemoryInputStream badStream(bad.data(), bad.size());
    // The opening tag with its name attribute takes 32 characters, so the override starts at
    // column 32.
    EXPECT_EQ(ReadRouteProfileFromStream(profile, badStream), Result::Xml(0, 1, 32).Code());
    // The name 'x' had already been parsed when the error came, yet the Ski profile is untouched:
    // the target is assigned only after a complete read.
    EXPECT_EQ(profile, RouteProfile(RouteProfileType::Ski));

    const std::string good = Written(RouteProfile(RouteProfileType::Hike));
    MemoryInputStream goodStream(good.data(), good.size());
    EXPECT_EQ(ReadRouteProfileFromStream(profile, goodStream), Result::Success);
    EXPECT_EQ(profile, RouteProfile(RouteProfileType::Hike));
}

TEST(RouteProfileXml, WriterReturnsTheCodeOfAFailure) {
    struct TCase {
        const char* name;
        size_t allowed;
        // A plain function pointer, so the lambdas below must not capture anything.
        void (*fail)();
        uint32_t code;
    };
    // The writer lets no exception out in these cases: a thrown Result gives its own code,
    // bad_alloc gives NoMemory, and another standard exception gives General. The limits of 0, 100
    // and 500 put the failure at the start and partway through the text, which is far longer than
    // 500 characters.
    const TCase cases[] = {
        {"stream error at the start", 0, [] { throw Result(Result::IoError); }, Result::IoError},
        {"stream error later", 500, [] { throw Result(Result::IoError); }, Result::IoError},
        {"out of memory", 100, [] { throw std::bad_alloc(); }, Result::NoMemory},
        {"anything else", 100, [] { throw std::runtime_error("x"); }, Result::General},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        FailingOutputStream stream(c.allowed, c.fail);
        EXPECT_EQ(WriteRouteProfileXml(RouteProfile(RouteProfileType::Walk), stream), c.code);
    }
}
