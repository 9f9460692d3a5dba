/*
 * Checks that a Route survives being written as XML and read back, and that broken documents fail
 * with the right code. Most tests build a route with SampleRoute or AddSegment, write it through
 * WrittenXml and either compare the text exactly or pass it to a reader; others start from
 * hand-written documents. Positions go through the route's projection in both directions, so tests
 * that state exact coordinates use the degree projection, while the web Mercator round trip allows
 * one map unit of difference. Reader errors are thrown and compared as codes through ResultOf,
 * whereas the writer returns its code.
 */
#include "foundation/core/Result.h"
#include "mapdata/routes/Route.h"
#include "mapdata/routes/RouteTestSupport.h"
#include "support/StreamTestSupport.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

// A short profile, so that expected documents stay readable.
RouteProfile SmallProfile() {
    RouteProfile profile;
    profile.Name = "p";
    // KSmallProfileXml holds no gradient entries, and this value goes with that. A profile read
    // from a document without gradients is also expected to have 0 here.
    profile.GradientsApplyTo = 0;
    return profile;
}

// What the writer must give for SmallProfile(), so a changed default or a new profile attribute
// has to be entered here too. The closing newline lets the text be spliced in straight after the
// root's opening line.
const char* const KSmallProfileXml =
    "<ZandrivelRouteProfile name='p' turn_time='4' u_turn_time='300' cross_traffic_turn_time='12' "
    "traffic_light_time='10' shortest='false' shortest_by_time='false' obey_one_way='true' toll_penalty='0'>\n"
    "<vehicle type='motor_vehicle'/>\n"
    "</ZandrivelRouteProfile>\n";

// Two legs with every written field set; the second segment starts where the
// first ends.
Route SampleRoute(std::shared_ptr<const Projection> projection) {
    // The walking profile makes a lost or replaced profile show up after reading, since a route
    // read without one has the car profile. The exact-text test swaps it for SmallProfile().
    Route route(RouteProfile(RouteProfileType::Walk), std::move(projection));
    route.Distance = 1234.5;
    route.Time = 987.25;
    RouteSegment& first = AddSegment(route, {Degrees(10, 51.5), Degrees(10.03125, 51.5)});
    // The apostrophe matters because the writer puts attribute values in single quotes; left
    // unescaped it would end the value early.
    first.Name = String("O'Neil Street");
    first.Ref = String("A1 \"north\" & <south>");
    // The top bit is set, so this is above the signed 32-bit maximum and has to be written as the
    // unsigned decimal 2225324227.
    first.FeatureInfo = 0x84A3C0C3;
    first.Distance = 600.5;
    first.Time = 480.125;
    first.TurnTime = 4;
    first.Turn.Type = TurnType::SharpLeft;
    // A false flag leaves the continue attribute out of the turn element. The second segment keeps
    // the default, true, and is written with continue='yes'.
    first.Turn.IsContinue = false;
    first.Turn.Roundabout = RoundaboutState::Exit;
    first.Turn.TurnAngle = -135.5;
    first.Turn.ExitNumber = 3;
    // The start repeats the end of the first segment. Each segment therefore holds two points,
    // while the route's own path, filled by AppendPointUnlessRepeated, holds three rather than
    // four.
    RouteSegment& second = AddSegment(route, {Degrees(10.03125, 51.5), Degrees(10.03125, -0.25)});
    // The literal is split because a hex escape takes in all hex digits that follow it: \x9C
    // followed by B, or \xBC followed by c, would be read as one longer escape.
    second.Name = String("\xE2\x80\x9C"
                         "Br\xC3\xBC"
                         "cke\xE2\x80\x9D");
    // FeatureInfo and TurnTime are left alone on this segment, so the expected document shows
    // their defaults, 2048 and 0.
    second.Section = 1;
    second.Distance = 634;
    second.Time = 507.125;
    second.Turn.Type = TurnType::BearRight;
    second.Turn.TurnAngle = 30;
    return route;
}

// Distances, times and angles as a router measures them: numbers whose
// shortest text has 16 or 17 significant digits, each of which the number
// reader once read one bit off.
void SetMeasuredNumbers(Route& route) {
    // Needs a route with at least two segments, such as the one from SampleRoute, and changes them
    // in place.
    route.Distance = 1848.4211680474587;
    route.Time = 1386.8769650824781;
    RouteSegment& first = *route.Segments[0];
    first.Distance = 927.8689224465691;
    first.Time = 419.43482945922227;
    first.TurnTime = 1056.7625323409575;
    first.Turn.TurnAngle = -121.13131380516671;
    RouteSegment& second = *route.Segments[1];
    second.Distance = 914.6597631991153;
    second.Time = 1960.7178823485842;
    second.Turn.TurnAngle = 111.63854625396067;
}

// Compares just what the document carries. The ASSERT lines return from this helper alone, so the
// calling test goes on after a failure; they stand before the loops that index both sides by the
// size of one.
void ExpectSameWrittenFields(const Route& read, const Route& written) {
    // Exact equality of doubles is meant: the written text must identify the number to its last
    // bit, so a tolerance would hide a reader that rounds wrongly.
    EXPECT_EQ(read.Distance, written.Distance);
    EXPECT_EQ(read.Time, written.Time);
    EXPECT_EQ(read.Profile, written.Profile);
    ASSERT_EQ(read.Segments.size(), written.Segments.size());
    for (size_t i = 0; i < read.Segments.size(); ++i) {
        SCOPED_TRACE(i);
        const RouteSegment& a = *read.Segments[i];
        const RouteSegment& b = *written.Segments[i];
        EXPECT_EQ(a.Name, b.Name);
        EXPECT_EQ(a.Ref, b.Ref);
        EXPECT_EQ(a.FeatureInfo, b.FeatureInfo);
        EXPECT_EQ(a.Distance, b.Distance);
        EXPECT_EQ(a.Time, b.Time);
        EXPECT_EQ(a.TurnTime, b.TurnTime);
        EXPECT_EQ(a.Section, b.Section);
        EXPECT_EQ(a.Turn.Type, b.Turn.Type);
        EXPECT_EQ(a.Turn.IsContinue, b.Turn.IsContinue);
        EXPECT_EQ(a.Turn.Roundabout, b.Turn.Roundabout);
        EXPECT_EQ(a.Turn.TurnAngle, b.Turn.TurnAngle);
        EXPECT_EQ(a.Turn.ExitNumber, b.Turn.ExitNumber);
        ASSERT_EQ(a.Path.PointCount(), b.Path.PointCount());
        // Ten significant digits of degrees hold a position to within one map unit.
        for (size_t j = 0; j < a.Path.PointCount(); ++j) {
            EXPECT_LE(std::abs(a.Path.Points()[j].x - b.Path.Points()[j].x), 1) << "point " << j;
            EXPECT_LE(std::abs(a.Path.Points()[j].y - b.Path.Points()[j].y), 1) << "point " << j;
        }
    }
    // Counting is enough to show that the joining point was merged again. It is written twice with
    // the same text, so both copies read back as the same point even where the projection rounds.
    EXPECT_EQ(read.Path.PointCount(), written.Path.PointCount());
}

} // namespace

TEST(RouteXml, WriterGivesTheDocumentExactly) {
    Route route = SampleRoute(DegreeProjection());
    // The profile is replaced after the route is built, which keeps the expected text short and
    // leaves the segments as SampleRoute made them.
    route.Profile = SmallProfile();
    // The leading std::string is needed because two character pointers cannot be added. In the
    // text, whole numbers have no decimal point, UTF-8 names pass through byte for byte, and the
    // second turn has no roundabout or exit attribute because both are at their defaults.
    const std::string expected = std::string("<ZandrivelRoute distance='1234.5' time='987.25'>\n") + KSmallProfileXml +
                                 "<segment name='O&apos;Neil Street' ref='A1 &quot;north&quot; &amp; &lt;south&gt;' "
                                 "featureinfo='2225324227' distance='600.5' time='480.125' turntime='4' section='0'>\n"
                                 "<turn type='sharp-left' roundabout='exit' angle='-135.5' exit='3'/>\n"
                                 "<point lat='51.5' lon='10'/>\n"
                                 "<point lat='51.5' lon='10.03125'/>\n"
                                 "</segment>\n"
                                 "<segment name='\xE2\x80\x9C"
                                 "Br\xC3\xBC"
                                 "cke\xE2\x80\x9D' ref='' featureinfo='2048' "
                                 "distance='634' time='507.125' turntime='0' section='1'>\n"
                                 "<turn type='bear-right' continue='yes' angle='30'/>\n"
                                 "<point lat='51.5' lon='10.03125'/>\n"
                                 "<point lat='-0.25' lon='10.03125'/>\n"
                                 "</segment>\n"
                                 "</ZandrivelRoute>\n";
    EXPECT_EQ(WrittenXml(route), expected);
}

TEST(RouteXml, EmptyRouteWritesRootProfileAndClosingTag) {
    // No projection is needed here, since without segments there is no point to convert to
    // degrees.
    const Route route(SmallProfile(), nullptr);
    EXPECT_EQ(WrittenXml(route),
              std::string("<ZandrivelRoute distance='0' time='0'>\n") + KSmallProfileXml + "</ZandrivelRoute>\n");
}

TEST(RouteXml, CoordinatesKeepTenSignificantDigits) {
    Route degrees(SmallProfile(), DegreeProjection());
    // These are map units of 1/32 degree, x first: -5760 / 32 is longitude -180 and 1 / 32 is
    // latitude 0.03125. The document gives them the other way round, lat before lon.
    AddSegment(degrees, {Point(-5760, 1), Point(5759, -2878), Point(3, 0)});
    std::string xml = WrittenXml(degrees);
    EXPECT_NE(xml.find("<point lat='0.03125' lon='-180'/>\n"
                       "<point lat='-89.9375' lon='179.96875'/>\n"
                       "<point lat='0' lon='0.09375'/>\n"),
              std::string::npos)
        << xml;
    // Expected texts from Python: the spherical Mercator inverse with radius
    // 6378137 and "%.10g".
    Route mercator(SmallProfile(), MercatorProjection());
    // The second point lies so close to the origin that its degrees need an exponent. The ten
    // digits count from the first one that is not zero, not from the decimal point.
    AddSegment(mercator, {Point(123456789, -98765432), Point(1, 2)});
    xml = WrittenXml(mercator);
    EXPECT_NE(xml.find("<point lat='-26.70304394' lon='34.65722515'/>\n"
                       "<point lat='5.614470589e-07' lon='2.807235263e-07'/>\n"),
              std::string::npos)
        << xml;
}

TEST(RouteXml, WrittenRoutesReadBack) {
    struct TCase {
        const char* name;
        std::shared_ptr<const Projection> projection;
    };
    const TCase cases[] = {{"degrees", DegreeProjection()}, {"web Mercator", MercatorProjection()}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        Route written = SampleRoute(c.projection);
        // Replaces the short sample numbers, which would read back correctly even with a slightly
        // inexact number reader.
        SetMeasuredNumbers(written);
        const std::string xml = WrittenXml(written);
        // How the stream is cut into chunks must not change the result, so the same document is
        // read once for each size.
        for (size_t chunk : ChunkSizes) {
            SCOPED_TRACE(chunk);
            ChunkedInputStream stream(Bytes(xml.begin(), xml.end()), chunk);
            const std::unique_ptr<Route> read = Route::ReadXml(stream, c.projection);
            ExpectSameWrittenFields(*read, written);
            // Compares shared pointers: the route must hold the very projection object passed to
            // the reader, not an equal one.
            EXPECT_EQ(read->Projection, c.projection);
        }
    }
}

// The writer leaves out road types and gradient classes whose values are 0.
// Read on top of the car profile, a walking route came back allowing
// motorways at 100 km/h; it must come back with the profile it was written with.
TEST(RouteXml, EmbeddedProfileReadsBackAsWritten) {
    for (RouteProfileType type : {RouteProfileType::Walk, RouteProfileType::Ski, RouteProfileType::Cycle}) {
        SCOPED_TRACE(int(type));
        Route route(RouteProfile(type), DegreeProjection());
        const std::unique_ptr<Route> read = ReadXml(WrittenXml(route));
        EXPECT_EQ(read->Profile, RouteProfile(type));
        // Already covered by the comparison above, but a failure here names the entry that would
        // let a walker onto motorways.
        EXPECT_EQ(read->Profile.Speed[0], 0) << "no motorways";
    }
    const std::unique_ptr<Route> handWritten =
        ReadXml("<ZandrivelRoute><ZandrivelRouteProfile name='mine'><vehicle type='pedestrian'/>"
                "<road type='path' speed='4'/></ZandrivelRouteProfile></ZandrivelRoute>");
    // Starts from a default profile and sets what the document states. The road type 'path'
    // belongs to entry 18 of Speed, and the other entries stay at 0.
    RouteProfile expected;
    expected.Name = "mine";
    expected.Vehicle.AccessFlags = VehicleType::KPedestrian;
    expected.GradientsApplyTo = 0;
    expected.Speed[18] = 4;
    EXPECT_EQ(handWritten->Profile, expected) << "entries a file omits mean 0";
}

TEST(RouteXml, EmbeddedProfileIsNamedAsAStandAloneOne) {
    const std::unique_ptr<Route> read = ReadXml("<ZandrivelRoute><ZandrivelRouteProfile>"
                                                "<vehicle type='bicycle'/></ZandrivelRouteProfile></ZandrivelRoute>");
    // The element has no name attribute, so the name follows from the vehicle: bicycle gives
    // "cycle".
    EXPECT_EQ(read->Profile.Name, "cycle");
}

TEST(RouteXml, RouteWithoutProfileKeepsTheCarProfile) {
    // A route element with no profile inside is valid. Here the car profile stays whole, whereas
    // an embedded profile element starts from entries of 0.
    const std::unique_ptr<Route> read = ReadXml("<ZandrivelRoute distance='5'/>");
    EXPECT_EQ(read->Profile, RouteProfile(RouteProfileType::Car));
    EXPECT_EQ(read->Distance, 5);
    EXPECT_TRUE(read->Segments.empty());
}

TEST(RouteXml, TurnsThatAreNotWritten) {
    Route route(SmallProfile(), DegreeProjection());
    RouteSegment& none = AddSegment(route, {});
    // This value is lost on purpose: a turn of type None is not written at all, so its flag has no
    // place in the document.
    none.Turn.IsContinue = false;
    RouteSegment& unknown = AddSegment(route, {});
    // 9 and the 4 below have no word of their own. The writer gives 'unknown' for both instead of
    // failing.
    unknown.Turn.Type = TurnType(9);
    unknown.Turn.Roundabout = RoundaboutState(4);
    const std::string xml = WrittenXml(route);
    EXPECT_NE(xml.find("section='0'>\n</segment>\n"), std::string::npos) << "type 0 writes no turn: " << xml;
    EXPECT_NE(xml.find("<turn type='unknown' continue='yes' roundabout='unknown' angle='0'/>"), std::string::npos)
        << xml;
    const std::unique_ptr<Route> read = ReadXml(xml);
    ASSERT_EQ(read->Segments.size(), 2u);
    EXPECT_EQ(read->Segments[0]->Turn.Type, TurnType::None);
    // Without a turn element the reader leaves the new segment's turn untouched, so the flag comes
    // back true although false was set before writing.
    EXPECT_TRUE(read->Segments[0]->Turn.IsContinue) << "the default turn";
    EXPECT_EQ(read->Segments[1]->Turn.Type, TurnType::None) << "unknown reads as none";
    EXPECT_EQ(read->Segments[1]->Turn.Roundabout, RoundaboutState::None);
}

TEST(RouteXml, TurnWords) {
    const std::unique_ptr<Route> read =
        ReadXml("<ZandrivelRoute><segment><turn type='around' continue='no' roundabout='enter' angle='180' "
                "exit='-2'/></segment><segment><turn type='Left' roundabout='continue' continue='yes'/></segment>"
                "<segment><turn type='none'/></segment></ZandrivelRoute>");
    ASSERT_EQ(read->Segments.size(), 3u);
    const Turn& first = read->Segments[0]->Turn;
    EXPECT_EQ(first.Type, TurnType::Around);
    EXPECT_FALSE(first.IsContinue);
    EXPECT_EQ(first.Roundabout, RoundaboutState::Enter);
    EXPECT_EQ(first.TurnAngle, 180);
    EXPECT_EQ(first.ExitNumber, -2);
    const Turn& second = read->Segments[1]->Turn;
    // 'Left' matches no known word, and an unmatched word gives None rather than an error. The
    // other attributes of the element are still read.
    EXPECT_EQ(second.Type, TurnType::None) << "words compare case-sensitively";
    EXPECT_TRUE(second.IsContinue);
    EXPECT_EQ(second.Roundabout, RoundaboutState::Continue);
    // Differs from a segment with no turn element, whose flag stays true: once the element is
    // present, continue='yes' is needed to set it.
    EXPECT_FALSE(read->Segments[2]->Turn.IsContinue) << "a turn element clears the continue flag";
}

TEST(RouteXml, SharedJoiningPointIsOnceInTheRoutePath) {
    const std::unique_ptr<Route> read =
        ReadXml("<ZandrivelRoute><segment><point lat='1' lon='2'/><point lat='1' lon='3'/></segment>"
                "<segment><point lat='1' lon='3'/><point lat='1' lon='3'/><point lat='4' lon='3'/></segment>"
                "</ZandrivelRoute>");
    // Degrees takes longitude first, so lat='1' lon='2' is Degrees(2, 1). Of the five points in
    // the document three remain: the joining point and the repeat inside the second segment are
    // both dropped from the route path.
    EXPECT_EQ(read->Path.Points(), (std::vector<Point>{Degrees(2, 1), Degrees(3, 1), Degrees(3, 4)}));
    ASSERT_EQ(read->Segments.size(), 2u);
    EXPECT_EQ(read->Segments[0]->Path.Points(), (std::vector<Point>{Degrees(2, 1), Degrees(3, 1)}));
    EXPECT_EQ(read->Segments[1]->Path.Points(), (std::vector<Point>{Degrees(3, 1), Degrees(3, 1), Degrees(3, 4)}))
        << "each segment keeps its points as the file gives them";
}

TEST(RouteXml, WhatIsNotWrittenReadsBackEmpty) {
    Route route = SampleRoute(DegreeProjection());
    RouteSegment& segment = *route.Segments[0];
    // From here on fields are given values that differ from their defaults, so an empty or zero
    // value after reading shows that the document did not carry them.
    segment.Destination = String("Harbour");
    segment.Instructions = String("Keep left");
    segment.Turn.InDirection = 90;
    segment.Turn.OutDirection = 180;
    segment.Turn.Choices = 3;
    segment.Turn.LeftAlternatives = 1;
    segment.Turn.RightAlternatives = 1;
    segment.Turn.NearParallelRoad = 1;
    segment.Turn.IntoLowerRankRoad = 1;
    segment.Turn.JunctionName = String("Cross");
    segment.Turn.JunctionRef = String("12");
    route.StartStretch.Path.AppendPoint(OutlinePoint(1, 1));
    route.StartStretch.Length = 5;
    const std::unique_ptr<Route> read = ReadXml(WrittenXml(route));
    const RouteSegment& back = *read->Segments[0];
    EXPECT_TRUE(back.Destination.Empty());
    EXPECT_TRUE(back.Instructions.Empty());
    EXPECT_EQ(back.Turn.InDirection, 0);
    EXPECT_EQ(back.Turn.OutDirection, 0);
    EXPECT_EQ(back.Turn.Choices, 0);
    EXPECT_EQ(back.Turn.LeftAlternatives, 0);
    EXPECT_EQ(back.Turn.RightAlternatives, 0);
    EXPECT_EQ(back.Turn.NearParallelRoad, 0);
    EXPECT_EQ(back.Turn.IntoLowerRankRoad, 0);
    EXPECT_TRUE(back.Turn.JunctionName.Empty());
    EXPECT_TRUE(back.Turn.JunctionRef.Empty());
    EXPECT_EQ(read->StartStretch.Path.PointCount(), 0u);
    EXPECT_EQ(read->StartStretch.Length, 0);
    EXPECT_EQ(read->EndStretch.Path.PointCount(), 0u);
}

TEST(RouteXml, MisplacedElementsAreCorrupt) {
    struct TCase {
        const char* name;
        const char* xml;
        // Counts the characters before the '<' of the offending element, from 0. The root tag is
        // 16 characters long, so its first child is at 16; a child of a segment is at 16 + 9 = 25.
        uint32_t column;
    };
    const TCase cases[] = {
        {"a second root", "<ZandrivelRoute><ZandrivelRoute/></ZandrivelRoute>", 16},
        {"a segment inside a segment", "<ZandrivelRoute><segment><segment/></segment></ZandrivelRoute>", 25},
        {"a turn outside a segment", "<ZandrivelRoute><turn type='left'/></ZandrivelRoute>", 16},
        {"a turn inside a turn", "<ZandrivelRoute><segment><turn><turn/></turn></segment></ZandrivelRoute>", 31},
        {"a point outside a segment", "<ZandrivelRoute><point lat='1' lon='1'/></ZandrivelRoute>", 16},
        {"a point inside a point",
         "<ZandrivelRoute><segment><point lat='1' lon='1'><point/></point></segment></ZandrivelRoute>", 48},
        {"a profile inside a segment", "<ZandrivelRoute><segment><ZandrivelRouteProfile/></segment></ZandrivelRoute>",
         25},
        {"a profile outside the root", "<routes><ZandrivelRouteProfile/></routes>", 8},
        {"a second root inside the embedded profile",
         "<ZandrivelRoute><ZandrivelRouteProfile><ZandrivelRouteProfile/></ZandrivelRouteProfile></ZandrivelRoute>",
         39},
        {"an override outside a road in the embedded profile",
         "<ZandrivelRoute><ZandrivelRouteProfile><override/></ZandrivelRouteProfile></ZandrivelRoute>", 39},
        {"a point without lon", "<ZandrivelRoute><segment><point lat='1'/></segment></ZandrivelRoute>", 25},
        {"a point without lat", "<ZandrivelRoute><segment><point lon='1'/></segment></ZandrivelRoute>", 25},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // An element lacking lat or lon is reported at its own start, the same way as a misplaced
        // one.
        EXPECT_EQ(ResultOf([&] { ReadXml(c.xml); }), Result::Xml(0, 1, c.column).Code());
    }
}

TEST(RouteXml, SegmentElementsInsideTheProfileAreIgnored) {
    const std::unique_ptr<Route> read =
        ReadXml("<ZandrivelRoute><ZandrivelRouteProfile name='x'><segment><point/></segment>"
                "</ZandrivelRouteProfile><segment/></ZandrivelRoute>");
    // The segment within the profile is skipped along with its point, which would be corrupt
    // elsewhere for having no coordinates. Just the segment after the profile counts.
    EXPECT_EQ(read->Segments.size(), 1u);
    EXPECT_EQ(read->Profile.Name, "x");
}

// A position beyond the 32-bit range of map units used to be clamped or
// wrapped onto the map; it is not a place on it.
TEST(RouteXml, PointsOutsideTheMapUnitRangeAreCorrupt) {
    struct TCase {
        const char* name;
        const char* point;
        // Either the reader's own XML error, placed at the point's column 25, or the code of the
        // projection, which must not be turned into an XML error.
        uint32_t code;
    };
    // One degree of longitude is about 3562224 web Mercator units, so 700 degrees give about 2.49
    // billion, above the 32-bit limit of 2147483647. Latitude 89.998 gives about 2.24 billion.
    const TCase cases[] = {
        {"far north in web Mercator", "<point lat='89.998' lon='0'/>", Result::Xml(0, 1, 25).Code()},
        {"far south in web Mercator", "<point lat='-89.998' lon='0'/>", Result::Xml(0, 1, 25).Code()},
        {"longitude of two turns", "<point lat='0' lon='700'/>", Result::Xml(0, 1, 25).Code()},
        {"the projection's own failure passes through", "<point lat='91' lon='0'/>", Result::ProjectionOverflow},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string xml = std::string("<ZandrivelRoute><segment>") + c.point + "</segment></ZandrivelRoute>";
        EXPECT_EQ(ResultOf([&] { ReadXml(xml, MercatorProjection()); }), c.code);
    }
    // The counterpart just within the limit: longitude -600 gives about -2.137 billion and
    // latitude 89.99 about 1.91 billion. Longitudes past a full turn are kept as they are, not
    // wrapped.
    const std::unique_ptr<Route> inside = ReadXml(
        "<ZandrivelRoute><segment><point lat='89.99' lon='-600'/></segment></ZandrivelRoute>", MercatorProjection());
    EXPECT_LT(inside->Path.Points()[0].x, -2000000000) << "near the range, still inside";
    EXPECT_GT(inside->Path.Points()[0].y, 1800000000);
}

TEST(RouteXml, PointsNeedAProjection) {
    EXPECT_EQ(ResultOf([] {
                  ReadXml("<ZandrivelRoute><segment><point lat='1' lon='1'/></segment></ZandrivelRoute>", nullptr);
              }),
              Result::NoProjection);
    // The projection is asked for when a point is met, so a document without points reads well
    // with none.
    EXPECT_EQ(ReadXml("<ZandrivelRoute><segment/></ZandrivelRoute>", nullptr)->Segments.size(), 1u);
    Route route(SmallProfile(), nullptr);
    // Building the segment works without a projection because the point is already in map units;
    // converting it to degrees for writing is what fails.
    AddSegment(route, {Point(1, 1)});
    MemoryOutputStream stream;
    EXPECT_EQ(route.WriteXml(stream), Result::NoProjection);
}

TEST(RouteXml, MalformedDocumentsGiveXmlErrors) {
    // An empty document, an unclosed root, a closing tag that does not match, and bytes that are
    // not valid UTF-8.
    for (const char* xml : {"", "<ZandrivelRoute>", "<ZandrivelRoute><segment></ZandrivelRoute>", "\xFF\xFE<"}) {
        SCOPED_TRACE(xml);
        const uint32_t code = ResultOf([&] { ReadXml(xml); });
        // Checks the range of XML codes alone, so the exact error and its position may change
        // without breaking this test.
        EXPECT_GE(code, uint32_t(Result::XmlErrorBase));
        EXPECT_LE(code, uint32_t(Result::XmlErrorLast));
    }
}
