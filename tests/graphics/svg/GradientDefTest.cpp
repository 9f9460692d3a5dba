/*
 * Checks the way from SVG gradient elements to paint. Attributes, stops and ranges are read into a
 * GradientDef, which keeps coordinates as text. CreatePaintServer later resolves that text against
 * the element's box or the viewport, applies the transforms and fills the colour table. ParsePaint
 * then finds a server by a url(#name) reference, first in a given list and then among the
 * gradients of the state's frame. Malformed values surface as Result::Corrupt, whereas unknown
 * keywords and missing names fall back quietly.
 */
#include "graphics/svg/GradientDef.h"

#include "foundation/core/Result.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "graphics/context/Engine.h"
#include "graphics/paint/Gradient.h"
#include "graphics/svg/SvgPaint.h"
#include "graphics/svg/SvgState.h"
#include "support/SvgTestSupport.h"

#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

// Black to white: table entry i is grey i, so a colour tells its table position.
void BlackToWhite(GradientDef& definition) { definition.stops = {{0, Color(0xFF000000)}, {1, Color(0xFFFFFFFF)}}; }

// Red stands for the whole grey, so with black to white stops the result is the table index at
// that pixel.
uint32_t Entry(const PaintServer& server, int32_t column, int32_t row) { return server.ColorAt(column, row).Red(); }

// Coordinates are stored as text because a percentage has no length until the box or viewport is
// known. An attribute that was not given stays empty, which later selects its default.
TEST(SvgGradientAttributes, ReadIntoADefinition) {
    const TAttributeList attributes{{u"id", u"sky"},
                                    {u"gradientUnits", u"userSpaceOnUse"},
                                    {u"spreadMethod", u"reflect"},
                                    {u"x1", u"10%"},
                                    {u"r", u"0123456789abcdefghij"},
                                    {u"fy", u"3"},
                                    {u"gradientTransform", u"rotate(90)"},
                                    {u"href", u"#other"}};
    const std::unique_ptr<GradientDef> definition = ReadGradientAttributes(attributes, GradientKind::Radial);
    EXPECT_EQ(definition->id.ToUtf8(), "sky");
    EXPECT_EQ(definition->kind, GradientKind::Radial);
    EXPECT_TRUE(definition->userSpace);
    EXPECT_EQ(definition->spread, SpreadMethod::Reflect);
    EXPECT_EQ(definition->x1.ToUtf8(), "10%");
    // The input has 20 units, so the last four are dropped without an error.
    EXPECT_EQ(definition->r.ToUtf8(), "0123456789abcdef") << "attribute texts keep their first 16 units";
    EXPECT_EQ(definition->fy.ToUtf8(), "3");
    EXPECT_TRUE(definition->x2.Empty());
    Point2<double> point(1, 0);
    definition->transform.Transform(point);
    // The cosine of 90 degrees is not exactly zero in floating point, hence the tolerance.
    EXPECT_NEAR(point.x, 0, 1e-12) << "rotation about (0, 0)";
    EXPECT_NEAR(point.y, 1, 1e-12);
}

// Attributes are applied in list order, so a later known keyword wins over an earlier one. An
// unknown keyword changes nothing, which is why reflect survives the mirror that follows it.
TEST(SvgGradientAttributes, KeywordsAndDefaults) {
    const struct Case {
        const char* name;
        TAttributeList attributes;
        bool userSpace;
        SpreadMethod spread;
    } cases[] = {
        {"defaults", {}, false, SpreadMethod::Pad},
        {"repeat", {{u"spreadMethod", u"repeat"}}, false, SpreadMethod::Repeat},
        {"unknown spread leaves it",
         {{u"spreadMethod", u"reflect"}, {u"spreadMethod", u"mirror"}},
         false,
         SpreadMethod::Reflect},
        {"object bounding box clears user space",
         {{u"gradientUnits", u"userSpaceOnUse"}, {u"gradientUnits", u"objectBoundingBox"}},
         false,
         SpreadMethod::Pad},
        {"unknown units leave it",
         {{u"gradientUnits", u"userSpaceOnUse"}, {u"gradientUnits", u"pixels"}},
         true,
         SpreadMethod::Pad},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<GradientDef> definition = ReadGradientAttributes(c.attributes, GradientKind::Linear);
        EXPECT_EQ(definition->userSpace, c.userSpace);
        EXPECT_EQ(definition->spread, c.spread);
    }
    // A malformed transform is an error, unlike an unknown keyword.
    const TAttributeList broken{{u"gradientTransform", u"rotate(90),scale(2)"}};
    EXPECT_EQ(ResultOf([&] { ReadGradientAttributes(broken, GradientKind::Linear); }), Result::Corrupt);
}

// A stop starts at offset 0 in opaque black, and each attribute changes just its own part. Opacity
// and colour can therefore come in either order: opacity 0 followed by red gives 0x000000FF. The
// colour is kept unpremultiplied here; the server's table does that step later.
TEST(SvgGradientStop, OffsetColourAndOpacity) {
    const struct Case {
        const char* name;
        TAttributeList attributes;
        double offset;
        uint32_t color;
    } cases[] = {
        {"defaults", {}, 0, 0xFF000000},
        {"offset as a number", {{u"offset", u"0.25"}, {u"stop-color", u"#ff0000"}}, 0.25, 0xFF0000FF},
        {"offset as a percentage", {{u"offset", u"50%"}, {u"color", u"blue"}}, 0.5, 0xFFFF0000},
        {"opacity 0.5 gives alpha 128", {{u"stop-color", u"#ff0000"}, {u"stop-opacity", u"0.5"}}, 0, 0x800000FF},
        {"opacity before the colour", {{u"opacity", u"0"}, {u"stop-color", u"#ff0000"}}, 0, 0x000000FF},
        {"style text", {{u"style", u"offset:1;stop-color:#00ff00;stop-opacity:50%"}}, 1, 0x8000FF00},
        {"bare names are not style properties", {{u"style", u"color:#00ff00;opacity:0"}}, 0, 0xFF000000},
        {"offsets are not limited", {{u"offset", u"150%"}}, 1.5, 0xFF000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GradientDef definition;
        ReadStopElement(definition, c.attributes, TLengthParam());
        ASSERT_EQ(definition.stops.size(), 1u);
        EXPECT_DOUBLE_EQ(definition.stops[0].offset, c.offset);
        EXPECT_EQ(definition.stops[0].color.Word(), c.color);
    }
}

// The stop is added after all its attributes have been read. The colour comes first and is valid,
// so the bad offset must not leave a half-read stop behind.
TEST(SvgGradientStop, AFailingStopAddsNothing) {
    GradientDef definition;
    const TAttributeList attributes{{u"stop-color", u"red"}, {u"offset", u"1x"}};
    EXPECT_EQ(ResultOf([&] { ReadStopElement(definition, attributes, TLengthParam()); }), Result::Corrupt);
    EXPECT_TRUE(definition.stops.empty());
    // A style property without a colon and value is malformed too.
    const TAttributeList style{{u"style", u"offset"}};
    EXPECT_EQ(ResultOf([&] { ReadStopElement(definition, style, TLengthParam()); }), Result::Corrupt);
    EXPECT_TRUE(definition.stops.empty());
}

// Feet are rounded to whole numbers, then divided with the fraction dropped. Up to 18,000 feet an
// entry covers 100 feet and sea level is entry 15, so 18,000 gives 180 + 15 = 195. Above that an
// entry covers 200 feet: 18,300 is 1.5 steps further and gives 196, and 30,000 is 60 steps further
// and gives 255. Results are held between 1 and 255, so no height reaches entry 0.
TEST(SvgRampFeet, HeightsToTableIndices) {
    const struct Case {
        const char* name;
        double feet;
        double index;
    } cases[] = {
        {"far below sea level", -100000, 1},
        {"-1500 feet", -1500, 1},
        {"-1400 feet", -1400, 1},
        {"-1300 feet", -1300, 2},
        {"sea level", 0, 15},
        {"rounded to whole feet", 99.5, 16},
        {"18,000 feet", 18000, 195},
        {"18,099 feet", 18099, 195},
        {"18,100 feet", 18100, 195},
        {"18,300 feet, one entry per 200", 18300, 196},
        {"30,000 feet", 30000, 255},
        {"higher still", 1e9, 255},
    };
    TRampFeetUnitConverter converter;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double value = c.feet;
        // The converter replaces the value in place, so each row needs its own copy.
        converter.Convert(Text(u"ft-height"), value);
        EXPECT_EQ(value, c.index);
    }
    // Plain ft is refused rather than taken for a height.
    double value = 100;
    EXPECT_EQ(ResultOf([&] { converter.Convert(Text(u"ft"), value); }), Result::Corrupt);
}

// Reading a range neither clips nor orders its ends. Indices 300 to 400 and the reversed 3 to -3
// are stored as they come, and limiting them to the table is left to the server. Halves round away
// from zero, so 2.5 becomes 3 and -2.5 becomes -3.
TEST(SvgGradientRange, RangesColourTableEntries) {
    const struct Case {
        const char* name;
        TAttributeList attributes;
        int32_t start;
        int32_t end;
        uint32_t color;
    } cases[] = {
        {"heights in feet",
         {{u"start", u"0ft-height"}, {u"end", u"1000ft-height"}, {u"color", u"red"}},
         15,
         25,
         0xFF0000FF},
        {"plain numbers are indices", {{u"start", u"300"}, {u"end", u"400"}}, 300, 400, 0xFF000000},
        {"rounded", {{u"start", u"2.5"}, {u"end", u"-2.5"}}, 3, -3, 0xFF000000},
        {"range colour and opacity", {{u"range-color", u"#0000ff"}, {u"range-opacity", u"0.5"}}, 0, 0, 0x80FF0000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GradientDef definition;
        ReadRangeElement(definition, c.attributes);
        ASSERT_EQ(definition.ranges.size(), 1u);
        EXPECT_EQ(definition.ranges[0].start, c.start);
        EXPECT_EQ(definition.ranges[0].end, c.end);
        EXPECT_EQ(definition.ranges[0].color.Word(), c.color);
    }
    // As with stops, a range that fails to read leaves the definition unchanged.
    GradientDef definition;
    const TAttributeList metres{{u"start", u"10m"}};
    EXPECT_EQ(ResultOf([&] { ReadRangeElement(definition, metres); }), Result::Corrupt);
    EXPECT_TRUE(definition.ranges.empty());
}

// Sea level and 1000 feet are entries 15 and 25, and the end is exclusive, so 15 to 24 are red.
TEST(SvgGradientRange, RampServerOfRanges) {
    GradientDef definition;
    definition.kind = GradientKind::Ramp;
    ReadRangeElement(definition,
                     TAttributeList{{u"start", u"0ft-height"}, {u"end", u"1000ft-height"}, {u"color", u"#ff0000"}});
    ReadRangeElement(definition, TAttributeList{{u"start", u"300"}, {u"end", u"400"}, {u"color", u"#00ff00"}});
    const std::shared_ptr<PaintServer> server =
        CreatePaintServer(definition, TLengthParam(), 128, 128, 256, 256, nullptr, nullptr);
    ASSERT_NE(dynamic_cast<CRampGradient*>(server.get()), nullptr);
    const Color* table = server->ColorTable();
    EXPECT_EQ(table[14].Word(), 0u);
    for (int i = 15; i <= 24; ++i)
        EXPECT_EQ(table[i].Word(), 0xFF0000FFu) << "entry " << i;
    EXPECT_EQ(table[25].Word(), 0u);
    // The range from 300 to 400 must vanish. Column lookups of a ramp wrap at 256, but ranges must
    // not, or green would turn up from entry 44 on.
    for (int i = 0; i < 256; ++i)
        EXPECT_NE(table[i].Word(), 0xFF00FF00u) << "entry " << i;
}

// The box is passed as half its width and height, so 10 and 5 mean 20 by 10. With no coordinates
// given the line runs along the full width. The viewport of 999 would spoil the positions if it
// were used by mistake.
TEST(SvgPaintServer, LinearInBoundingBoxUnitsSpansTheBoxFromTheOrigin) {
    GradientDef definition;
    BlackToWhite(definition);
    // An element box 20 wide and 10 high, wherever it lies: the box position is not an input.
    const std::shared_ptr<PaintServer> server =
        CreatePaintServer(definition, TLengthParam(), 10, 5, 999, 999, nullptr, nullptr);
    EXPECT_EQ(Entry(*server, 0, 0), 0u);
    EXPECT_EQ(Entry(*server, 20, 0), 255u);
    EXPECT_EQ(Entry(*server, 10, 7), 128u) << "horizontal";
    EXPECT_EQ(Entry(*server, -5, 0), 0u) << "padded";
    // The element's transform moves the end points, so the same entries now appear 100 further
    // right and 50 further down.
    const AffineTransform moved(1, 0, 0, 1, 100, 50);
    const std::shared_ptr<PaintServer> translated =
        CreatePaintServer(definition, TLengthParam(), 10, 5, 999, 999, &moved, nullptr);
    EXPECT_EQ(Entry(*translated, 100, 50), 0u);
    EXPECT_EQ(Entry(*translated, 120, 50), 255u);
}

// A percentage radius is taken from the width: 50% of a 200 by 100 viewport is 100. Empty texts
// stand for attributes that were not given; the centre then falls in the middle and the radius is
// half the width.
TEST(SvgPaintServer, RadialGeometry) {
    const struct Case {
        const char* name;
        bool userSpace;
        const char16_t* cx;
        const char16_t* cy;
        const char16_t* r;
        double halfWidth, halfHeight, viewportWidth, viewportHeight;
        Point centre;
        int32_t radius;
    } cases[] = {
        {"user space radius 50% of a viewport 200 wide", true, u"0", u"0", u"50%", 1, 1, 200, 100, {0, 0}, 100},
        {"user space defaults: the middle of the viewport", true, u"", u"", u"", 1, 1, 200, 100, {100, 50}, 100},
        {"bounding box cx 25% on a box 100 wide", false, u"25%", u"", u"", 50, 30, 999, 999, {0, 30}, 50},
        {"bounding box defaults", false, u"", u"", u"", 50, 30, 999, 999, {50, 30}, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GradientDef definition;
        definition.kind = GradientKind::Radial;
        definition.userSpace = c.userSpace;
        definition.cx.Set(c.cx);
        definition.cy.Set(c.cy);
        definition.r.Set(c.r);
        BlackToWhite(definition);
        const std::shared_ptr<PaintServer> server = CreatePaintServer(
            definition, TLengthParam(), c.halfWidth, c.halfHeight, c.viewportWidth, c.viewportHeight, nullptr, nullptr);
        EXPECT_EQ(Entry(*server, c.centre.x, c.centre.y), 0u);
        // Entry 255 also fills everything beyond the radius, so this check alone would accept a
        // radius that is too small.
        EXPECT_EQ(Entry(*server, c.centre.x + c.radius, c.centre.y), 255u);
        // Two pixels further in the gradient must not have ended yet. For radius 100 that is 98 /
        // 100 of 255, about entry 250.
        EXPECT_LT(Entry(*server, c.centre.x + c.radius - 2, c.centre.y), 255u);
    }
}

// The end point shows the order of the first two transforms. Moving by 5 and then doubling takes x
// from 10 to 30, while doubling first would give 25 and shift every expected entry.
TEST(SvgPaintServer, TransformsApplyElementGradientCurrent) {
    GradientDef definition;
    definition.userSpace = true;
    definition.x1.Set(u"0");
    definition.x2.Set(u"10");
    definition.transform = AffineTransform(2, 0, 0, 2, 0, 0);
    BlackToWhite(definition);
    const AffineTransform element(1, 0, 0, 1, 5, 0);
    const AffineTransform current(1, 0, 0, 1, 0, 7);
    // Start (0, 0) -> (5, 0) -> (10, 0) -> (10, 7); end (10, 0) -> (15, 0) -> (30, 0) -> (30, 7).
    const std::shared_ptr<PaintServer> server =
        CreatePaintServer(definition, TLengthParam(), 1, 1, 100, 100, &element, &current);
    EXPECT_EQ(Entry(*server, 10, 7), 0u);
    // Halfway between 10 and 30, so 127.5 rounds to 128.
    EXPECT_EQ(Entry(*server, 20, 7), 128u);
    EXPECT_EQ(Entry(*server, 30, 7), 255u);
}

// The stops fill the table first and the ranges are laid over them. In the opposite order the
// stops would wipe out the green of entry 0.
TEST(SvgPaintServer, SpreadStopsAndName) {
    GradientDef definition;
    definition.id = String("ramp");
    definition.spread = SpreadMethod::Repeat;
    definition.userSpace = true;
    definition.x2.Set(u"100");
    definition.stops = {{0, Color(0xFF0000FF)}, {1, Color(0xFFFF0000)}};
    definition.ranges = {{0, 1, Color(0xFF00FF00)}};
    const std::shared_ptr<PaintServer> server =
        CreatePaintServer(definition, TLengthParam(), 1, 1, 100, 100, nullptr, nullptr);
    auto* linear = dynamic_cast<CLinearOrRadialGradient*>(server.get());
    ASSERT_NE(linear, nullptr);
    EXPECT_EQ(linear->Spread(), SpreadMethod::Repeat);
    EXPECT_EQ(server->Name().ToUtf8(), "ramp");
    EXPECT_EQ(linear->Entries()[0].Word(), 0xFF00FF00u) << "ranges override the stops";
    EXPECT_EQ(linear->Entries()[255].Blue(), 255u) << "the stops colour the rest";
    // Creating a server leaves the definition intact, so one gradient can serve several elements.
    EXPECT_EQ(definition.stops.size(), 2u);
    // A bad coordinate is found when the server is created, because until then it is just text.
    definition.x1.Set(u"1q");
    EXPECT_EQ(ResultOf([&] { CreatePaintServer(definition, TLengthParam(), 1, 1, 1, 1, nullptr, nullptr); }),
              Result::Corrupt);
}

// A match returns the very server from the list, not a copy, and leaves the colour opaque black.
// Text that is no usable reference is parsed as a colour, and since that fails as well it gives
// opaque black without a server. The word none is a real colour value and gives transparent.
TEST(SvgPaint, ColoursAndNamedServers) {
    auto sky = std::make_shared<CLinearGradient>(Point(0, 0), Point(1, 0));
    sky->SetName(String("sky"));
    auto sea = std::make_shared<CRadialGradient>(Point(0, 0), 1);
    sea->SetName(String("sea"));
    const std::vector<std::shared_ptr<PaintServer>> servers{sky, sea};
    const struct Case {
        const char* name;
        const char16_t* text;
        const std::vector<std::shared_ptr<PaintServer>>* servers;
        uint32_t color;
        const PaintServer* server;
    } cases[] = {
        {"colour", u"red", &servers, 0xFF0000FF, nullptr},
        {"named server", u"url(#sea)", &servers, 0xFF000000, sea.get()},
        {"first server with the name", u"url(#sky)", &servers, 0xFF000000, sky.get()},
        {"unknown name without a state is read as a colour", u"url(#land)", &servers, 0xFF000000, nullptr},
        {"no list", u"url(#sky)", nullptr, 0xFF000000, nullptr},
        {"too short to be a url", u"url(#)", &servers, 0xFF000000, nullptr},
        {"not closed", u"url(#sky", &servers, 0xFF000000, nullptr},
        {"none", u"none", &servers, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The null state means there are no frame gradients to fall back on, so the list alone
        // decides.
        const Paint paint = ParsePaint(Text(c.text), c.servers, nullptr);
        EXPECT_EQ(paint.color.Word(), c.color);
        EXPECT_EQ(paint.server.get(), c.server);
    }
}

// With a state, a name is looked up among the definitions of its frame and the server is created
// on demand.
TEST(SvgPaint, GradientsOfAState) {
    C32BitColorBitmapGraphicsContext context(std::make_shared<CEngine>(), 8, 8);
    TSvgFrame frame(100, 100);
    TSvgState state(context);
    // The state refers to the frame by plain pointer, so the frame has to outlive its use here.
    state.frame = &frame;
    frame.gradients.push_back(ReadGradientAttributes(TAttributeList{{u"id", u"fade"}}, GradientKind::Linear));
    BlackToWhite(*frame.gradients.back());
    // This second definition has the same id but another kind, so the type of the server tells
    // which of the two was chosen.
    frame.gradients.push_back(ReadGradientAttributes(TAttributeList{{u"id", u"fade"}}, GradientKind::Radial));

    const Paint paint = ParsePaint(Text(u"url(#fade)"), nullptr, &state);
    ASSERT_NE(paint.server, nullptr);
    EXPECT_EQ(paint.color.Word(), 0xFF000000u);
    EXPECT_NE(dynamic_cast<CLinearGradient*>(paint.server.get()), nullptr) << "the first with the id";
    // The created server is also kept in the state, and the paint shares that same object.
    ASSERT_EQ(state.gradientServers.size(), 1u);
    EXPECT_EQ(state.gradientServers[0], paint.server);

    const Paint missing = ParsePaint(Text(u"url(#gone)"), nullptr, &state);
    EXPECT_EQ(missing.server, nullptr);
    EXPECT_EQ(missing.color.Word(), 0xFF000000u) << "a missing gradient paints opaque black";

    // An empty list differs from a null one, and neither may stop the search in the state.
    const std::vector<std::shared_ptr<PaintServer>> servers;
    EXPECT_NE(ParsePaint(Text(u"url(#fade)"), &servers, &state).server, nullptr)
        << "a list without the name falls back on the state";
    // The state still holds a server made for fade, yet nothing is found: the lookup goes through
    // the frame's definitions, not through the servers already created.
    state.frame = nullptr;
    EXPECT_EQ(ParsePaint(Text(u"url(#fade)"), nullptr, &state).server, nullptr) << "no frame, no gradients";
}

} // namespace
