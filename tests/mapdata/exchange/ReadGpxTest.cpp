/*
 * Runs GPX text through ReadGpx and compares the waypoints, tracks and routes that come out, or
 * the result code and error location when reading fails. The helpers compose small documents and
 * turn a thrown Result into its code, so a case is a text beside what it should give. Expected
 * positions go through the same projection as the text's and are rounded to whole map units, so
 * they can be compared for equality. Further tests cover positions that are no place, deep
 * nesting, cut-off files and a long track.
 */
#include "mapdata/exchange/ReadGpx.h"

#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "foundation/xml/Sax.h"
#include "geometry/projection/Projection.h"
#include "geometry/projection/ProjectionBuilders.h"
#include "mapdata/exchange/GpxData.h"
#include "support/StreamTestSupport.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;

namespace {

// Built on first use and kept until the program ends, so the reference stays valid for the cases
// that hold it.
const Projection& Utm32North() {
    static const std::unique_ptr<Projection> projection = MakeUtmProjection({32, true, 0});
    return *projection;
}

const Projection& WebMercator() {
    static const std::unique_ptr<Projection> projection = MakeMercatorProjection(0);
    return *projection;
}

// Takes longitude first, while PointElement takes latitude first, so a case names the same place
// in opposite orders in its text and in its expectation. Halves round away from zero.
Point MapUnits(double longitude, double latitude) {
    const Point2<double> units = Utm32North().DegreesToMapUnits({longitude, latitude});
    return {RoundHalfAway(units.x), RoundHalfAway(units.y)};
}

// The result code of reading the text; the data and location are left as the
// reader left them.
uint32_t Read(const std::string& text, GpxData& data, XmlErrorLocation& location,
              const Projection& projection = Utm32North()) {
    // Only a Result becomes a code; an exception of another type passes through and fails the
    // test.
    try {
        ReadGpx(data, projection, text, location);
        return Result::Success;
    } catch (const Result& result) {
        return result.Code();
    }
}

uint32_t Read(const std::string& text, const Projection& projection = Utm32North()) {
    GpxData data;
    XmlErrorLocation location;
    return Read(text, data, location, projection);
}

std::string Gpx(const std::string& body) { return "<gpx version='1.1'>" + body + "</gpx>"; }

std::string PointElement(const char* element, const char* latitude, const char* longitude) {
    return std::string("<") + element + " lat='" + latitude + "' lon='" + longitude + "'/>";
}

// Three bytes long, which is why the malformed text's byte index of 22 becomes 25 with the mark in
// front.
const std::string KBom = "\xEF\xBB\xBF";

struct TTrack {
    std::string name;
    std::vector<Point> points;
};

struct TWaypoint {
    std::string name;
    Point position;
};

struct TContents {
    std::vector<TWaypoint> waypoints;
    std::vector<TTrack> tracks;
    std::vector<TTrack> routes;
};

void ExpectTracks(const std::vector<GpxTrack>& actual, const std::vector<TTrack>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(actual[i].name.ToUtf8(), expected[i].name);
        EXPECT_EQ(actual[i].points, expected[i].points);
    }
}

void ExpectContents(const GpxData& data, const TContents& expected) {
    // A failed ASSERT returns from this function but not from the calling test: with unequal
    // waypoint counts the tracks and routes go uncompared.
    ASSERT_EQ(data.waypoints.size(), expected.waypoints.size());
    for (size_t i = 0; i < data.waypoints.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(data.waypoints[i].name.ToUtf8(), expected.waypoints[i].name);
        EXPECT_EQ(data.waypoints[i].position, expected.waypoints[i].position);
    }
    ExpectTracks(data.tracks, expected.tracks);
    ExpectTracks(data.routes, expected.routes);
}

} // namespace

TEST(ReadGpx, FilesReadToTheirItems) {
    const std::string waypoint = "<wpt lat='57.7' lon='11.97'><name>Brunnsparken</name></wpt>";
    const TContents oneWaypoint{{{"Brunnsparken", MapUnits(11.97, 57.7)}}, {}, {}};
    // Several cases show what is left out. An element counts only under its proper parent and in
    // lower case: in the last case the wpt inside extensions, the trkpt outside a trkseg and the
    // WPT give nothing. Of two names the first is kept, with its text, entity and character data
    // joined. A second sign ends the number before it starts, so +-57 reads as 0.
    const struct {
        const char* name;
        std::string text;
        TContents expected;
    } cases[] = {
        {"without a byte-order mark", Gpx(waypoint), oneWaypoint},
        {"with a byte-order mark", KBom + Gpx(waypoint), oneWaypoint},
        {"a declaration, comments and the GPX namespace",
         "<?xml version='1.0' encoding='UTF-8'?>\n<!-- made by hand -->\n"
         "<gpx xmlns='http://www.topografix.com/GPX/1/1' version='1.1'><!-- x -->" +
             waypoint + "</gpx>\n",
         oneWaypoint},
        {"a waypoint without a name",
         Gpx(PointElement("wpt", "57.7", "11.97")),
         {{{"", MapUnits(11.97, 57.7)}}, {}, {}}},
        {"two segments of 3 and 2 points give one track of 5",
         Gpx("<trk><name>walk</name><trkseg>" + PointElement("trkpt", "57.70", "11.96") +
             PointElement("trkpt", "57.71", "11.96") + PointElement("trkpt", "57.71", "11.97") + "</trkseg><trkseg>" +
             PointElement("trkpt", "57.72", "11.98") + PointElement("trkpt", "57.73", "11.99") + "</trkseg></trk>"),
         {{},
          {{"walk",
            {MapUnits(11.96, 57.70), MapUnits(11.96, 57.71), MapUnits(11.97, 57.71), MapUnits(11.98, 57.72),
             MapUnits(11.99, 57.73)}}},
          {}}},
        {"a route",
         Gpx("<rte><name>r</name>" + PointElement("rtept", "57.7", "11.9") + PointElement("rtept", "57.8", "11.8") +
             "</rte>"),
         {{}, {}, {{"r", {MapUnits(11.9, 57.7), MapUnits(11.8, 57.8)}}}}},
        {"an empty trk or rte gives nothing",
         Gpx("<trk><name>none</name></trk><trk><trkseg/><trkseg></trkseg></trk><rte><name>none</name></rte><rte/>"),
         {}},
        {"a lat that is no number reads as latitude 0",
         Gpx(PointElement("wpt", "north", "11")),
         {{{"", MapUnits(11, 0)}}, {}, {}}},
        {"trailing text after a number",
         Gpx(PointElement("wpt", "57.5deg", "11.25 E")),
         {{{"", MapUnits(11.25, 57.5)}}, {}, {}}},
        {"white space and a plus sign before a number",
         Gpx(PointElement("wpt", " \t\n+57.5", "+11.25")),
         {{{"", MapUnits(11.25, 57.5)}}, {}, {}}},
        {"no number after a plus sign", Gpx(PointElement("wpt", "+-57", "++11")), {{{"", MapUnits(0, 0)}}, {}, {}}},
        {"an exponent, and a number too small for a double",
         Gpx(PointElement("wpt", "5.75e1", "1e-400")),
         {{{"", MapUnits(0, 57.5)}}, {}, {}}},
        {"metadata only",
         Gpx("<metadata><name>nothing</name><bounds minlat='1' minlon='1' maxlat='2' maxlon='2'/>"
             "</metadata>"),
         {}},
        {"names with entities, character data and UTF-8",
         Gpx("<wpt lat='57.7' lon='11.97'><name>K&amp;A <![CDATA[<Östra>]]> ok</name><name>second</name></wpt>"),
         {{{"K&A <Östra> ok", MapUnits(11.97, 57.7)}}, {}, {}}},
        {"a name ends at a coded zero, which would start the attributes",
         Gpx("<wpt lat='57.7' lon='11.97'><name>pin&#0;_hidden=1</name></wpt>"),
         {{{"pin", MapUnits(11.97, 57.7)}}, {}, {}}},
        {"waypoints, tracks and routes in any order; other elements ignored",
         Gpx("<rte>" + PointElement("rtept", "1", "2") + "</rte><extensions><wpt lat='5' lon='5'/></extensions>" +
             "<trk><trkseg>" + PointElement("trkpt", "3", "4") + "</trkseg><trkpt lat='9' lon='9'/></trk>" +
             "<wpt lat='5' lon='6' ele='1'><ele>3</ele><time>now</time></wpt><WPT lat='7' lon='7'/>"),
         {{{"", MapUnits(6, 5)}}, {{"", {MapUnits(4, 3)}}}, {{"", {MapUnits(2, 1)}}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GpxData data;
        // This entry must be gone after reading: the reader replaces the data and does not add to
        // it, or the counts would be one too high.
        data.waypoints.push_back({});
        XmlErrorLocation location;
        ASSERT_EQ(Read(c.text, data, location), Result::Success);
        ExpectContents(data, c.expected);
        EXPECT_EQ(location.byteIndex, -1);
    }
}

TEST(ReadGpx, TheStreamIsReadWholeFromItsStart) {
    const std::string text = Gpx("<wpt lat='57.7' lon='11.97'><name>Brunnsparken</name></wpt>");
    for (const size_t chunkSize : Testing::ChunkSizes) {
        SCOPED_TRACE(chunkSize);
        Testing::ChunkedInputStream stream(Testing::Bytes(text.begin(), text.end()), chunkSize);
        // Moves past the first seven characters, into the middle of the root tag. Reading on from
        // there could not give a valid document, so success shows that the reader goes back to the
        // start.
        stream.Seek(7);
        GpxData data;
        XmlErrorLocation location;
        ReadGpxStream(data, Utm32North(), stream, location);
        ExpectContents(data, {{{"Brunnsparken", MapUnits(11.97, 57.7)}}, {}, {}});
    }
}

TEST(ReadGpx, FailuresGiveAResult) {
    // The unquoted 2 stands at index 22: before it come 5 characters of root tag, 13 through the
    // space before lon and 4 for lon= itself.
    const std::string malformed = "<gpx><wpt lat='1' lon=2/></gpx>";
    // The index is -1 for text that is empty or blank, and for XML that parses but lacks the
    // expected root or attributes. A position is given where parsing itself stops; for the
    // unclosed elements that is 26, the length of the text.
    const struct {
        const char* name;
        std::string text;
        uint32_t code;
        int64_t byteIndex;
    } cases[] = {
        {"an empty text", "", Result::InvalidArgument, -1},
        {"a byte-order mark alone", KBom, Result::Corrupt, -1},
        {"white space alone", " \n", Result::Corrupt, -1},
        {"another root element", "<kml><wpt lat='1' lon='2'/></kml>", Result::Corrupt, -1},
        {"a root in a namespace", "<g:gpx xmlns:g='http://www.topografix.com/GPX/1/1'/>", Result::Corrupt, -1},
        {"malformed XML: the byte index is rapidxml's", malformed, Result::Corrupt, 22},
        {"the byte index counts a byte-order mark", KBom + malformed, Result::Corrupt, 25},
        {"unclosed elements", "<gpx><wpt lat='1' lon='2'>", Result::Corrupt, 26},
        {"a wpt without lat", Gpx("<wpt lon='11'/>"), Result::Corrupt, -1},
        {"a trkpt without lon", Gpx("<trk><trkseg><trkpt lat='1'/></trkseg></trk>"), Result::Corrupt, -1},
        {"an rtept with LAT", Gpx("<rte><rtept LAT='1' lon='2'/></rte>"), Result::Corrupt, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GpxData data;
        XmlErrorLocation location;
        EXPECT_EQ(Read(c.text, data, location), c.code);
        EXPECT_EQ(location.byteIndex, c.byteIndex);
        // Where a byte index is known, line and column still stay at -1, so a caller has to work
        // them out from the index.
        if (c.byteIndex >= 0) {
            EXPECT_EQ(location.lineNumber, -1);
            EXPECT_EQ(location.columnNumber, -1);
        }
    }
}

TEST(ReadGpx, WhatWasReadBeforeAFailureStays) {
    GpxData data;
    XmlErrorLocation location;
    EXPECT_EQ(Read(Gpx(PointElement("wpt", "1", "2") + "<trk><trkseg>" + PointElement("trkpt", "1", "2") +
                       "<trkpt lat='1'/></trkseg></trk>"),
                   data, location),
              Result::Corrupt);
    // The waypoint was complete and stays. The track already had one good point when its second
    // failed, yet it is absent: a track is added only once it has been read whole.
    EXPECT_EQ(data.waypoints.size(), 1u);
    EXPECT_TRUE(data.tracks.empty());
}

// Differs from WebMercator in its argument, 10 in place of 0, and in its behaviour near the pole:
// at latitude 89.9999 that one refuses with a Result of its own, while this one gives a number
// that the reader has to check.
const Projection& MercatorThroughProj() {
    static const std::unique_ptr<Projection> projection = MakeMercatorProjection(10);
    return *projection;
}

// A number that is no place was rounded, which clamps it to the edge of the
// 32-bit range: "nan" became 0 and "1e999" the far corner of the map.
TEST(ReadGpx, PositionsThatAreNoPlaceAreCorrupt) {
    // The cases keep a pointer into this string, so it must outlive them. A number of 400 digits
    // exceeds the largest double, about 1.8e308.
    const std::string KFourHundredNines(400, '9');
    const struct {
        const char* name;
        const char* latitude;
        const char* longitude;
        const Projection& projection;
        uint32_t code;
    } cases[] = {
        {"nan", "nan", "11", Utm32North(), Result::Corrupt},
        {"nan longitude", "57", "-NaN", Utm32North(), Result::Corrupt},
        {"infinity", "inf", "11", Utm32North(), Result::Corrupt},
        {"1e999", "1e999", "11", Utm32North(), Result::Corrupt},
        {"-1e999", "57", "-1e999", Utm32North(), Result::Corrupt},
        {"a number longer than any double", KFourHundredNines.c_str(), "11", Utm32North(), Result::Corrupt},
        {"latitude 91", "91", "11", Utm32North(), Result::Corrupt},
        {"latitude -90.0001", "-90.0001", "11", Utm32North(), Result::Corrupt},
        {"longitude -181", "57", "-181", Utm32North(), Result::Corrupt},
        {"longitude 180.5", "57", "180.5", Utm32North(), Result::Corrupt},
        // PROJ's Mercator answers near the pole with metres that no 32-bit
        // map unit holds, and at the pole with no finite number.
        {"map units beyond 32 bits", "89.9999", "0", MercatorThroughProj(), Result::Corrupt},
        {"latitude 90 under Mercator", "90", "0", MercatorThroughProj(), Result::Corrupt},
        // The built-in web Mercator refuses the poles itself; its Result is passed on.
        {"near the pole under the built-in Mercator", "89.9999", "0", WebMercator(), Result::ProjectionOverflow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* element : {"wpt", "trkpt", "rtept"}) {
            SCOPED_TRACE(element);
            const std::string point = PointElement(element, c.latitude, c.longitude);
            // A trkpt outside a trkseg is ignored, so the points need their proper parents here;
            // without them the read would succeed and the position would go untested.
            const std::string body = std::string(element) == "wpt"     ? point
                                     : std::string(element) == "trkpt" ? "<trk><trkseg>" + point + "</trkseg></trk>"
                                                                       : "<rte>" + point + "</rte>";
            EXPECT_EQ(Read(Gpx(body), c.projection), c.code);
        }
    }
    // The edges themselves are places.
    EXPECT_EQ(Read(Gpx(PointElement("wpt", "-90", "-180") + PointElement("wpt", "90", "180"))), Result::Success);
    // At 89.99 this Mercator's result still fits 32 bits, so it is the size of the projected value
    // that decides and not closeness to the pole.
    EXPECT_EQ(Read(Gpx(PointElement("wpt", "89.99", "180")), MercatorThroughProj()), Result::Success);
}

// rapidxml recurses once per element level: nested a million deep, a file
// ran the stack out before the nesting was bounded.
TEST(ReadGpx, DeepNestingIsRefusedBeforeParsing) {
    for (const size_t depth : {size_t(100000), size_t(1000000)}) {
        SCOPED_TRACE(depth);
        std::string text = "<gpx>";
        // A level takes 3 characters to open and 4 to close, and the root's two tags take 11, so
        // 12 leaves one to spare.
        text.reserve(depth * 7 + 12);
        for (size_t i = 0; i < depth; ++i)
            text += "<a>";
        for (size_t i = 0; i < depth; ++i)
            text += "</a>";
        text += "</gpx>";
        GpxData data;
        XmlErrorLocation location;
        EXPECT_EQ(Read(text, data, location), Result::Corrupt);
        // Where the first level too deep opens.
        EXPECT_EQ(location.byteIndex, 5 + 3 * 255 + 1);
    }
}

TEST(ReadGpx, AFileCutAtAnyByteGivesAResult) {
    // Holds a byte-order mark, a declaration, an entity, character data, a comment, and points
    // both self-closing and with an end tag, so that cuts fall inside each of these.
    const std::string text =
        KBom + "<?xml version='1.0'?><gpx><wpt lat='57.7' lon='11.97'><name>A&amp;B</name></wpt>"
               "<trk><name>t</name><trkseg><trkpt lat='57.7' lon='11.9'/><trkpt lat='57.8' lon='11.8'></trkpt>"
               "</trkseg></trk><rte><rtept lat='1' lon='2'/><![CDATA[x]]><!-- c --></rte></gpx>";
    for (size_t length = 0; length < text.size(); ++length) {
        SCOPED_TRACE(length);
        const uint32_t code = Read(text.substr(0, length));
        EXPECT_TRUE(code == Result::Corrupt || code == Result::InvalidArgument) << code;
    }
    // The uncut text has to succeed, or the failures above would say nothing about the cuts.
    EXPECT_EQ(Read(text), Result::Success);
}

TEST(ReadGpx, ALongTrackReadsWhole) {
    constexpr size_t KPoints = 200000;
    std::string text = "<gpx><trk><trkseg>";
    // The counter supplies the decimals, so the latitudes stay between 57 and 58 but do not rise
    // steadily: 9 gives 57.9 and 10 gives 57.10. The last counter, 199999, gives the 57.199999
    // that is checked at the end.
    for (size_t i = 0; i < KPoints; ++i)
        text += "<trkpt lat='57." + std::to_string(i) + "' lon='11.9'/>";
    text += "</trkseg></trk></gpx>";
    GpxData data;
    XmlErrorLocation location;
    ASSERT_EQ(Read(text, data, location), Result::Success);
    ASSERT_EQ(data.tracks.size(), 1u);
    ASSERT_EQ(data.tracks[0].points.size(), KPoints);
    EXPECT_EQ(data.tracks[0].points.back(), MapUnits(11.9, 57.199999));
}
