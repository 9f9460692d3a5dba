/*
 * Checks how a drawing state takes up SVG presentation attributes and hands them down a tree of
 * elements. A state starts from fixed values on a target context, ApplyAttributes changes it entry
 * by entry, and ChildState makes the state of a nested element from the result. Opacity below full
 * swaps the state's context for a temporary one, which Composite later draws into the target.
 * Transforms and viewport mappings accumulate, so several tests trace a point through them to pin
 * the order. Malformed values are expected to fail with Result::Corrupt, which ResultOf turns into
 * a comparable code.
 */
#include "graphics/svg/SvgState.h"

#include "foundation/core/Result.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "graphics/context/Engine.h"
#include "graphics/paint/DashArray.h"
#include "support/SvgTestSupport.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

class SvgState : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so no drawing or paint setting carries over.
    // The width of 4 leaves column 3 unpainted in the opacity test.
    C32BitColorBitmapGraphicsContext m_context{std::make_shared<CEngine>(), 4, 4};
};

TEST_F(SvgState, OutermostStartValues) {
    const TSvgState state(m_context);
    EXPECT_EQ(state.context, &m_context);
    // Colour words hold alpha in the top byte and red in the lowest, so this is opaque black,
    // while the stroke's 0 has no alpha at all.
    EXPECT_EQ(state.fill.color.Word(), 0xFF000000u);
    EXPECT_EQ(state.stroke.color.Word(), 0u);
    EXPECT_EQ(state.strokeParam.width, 1.0);
    EXPECT_EQ(state.strokeParam.lineCap, LineCap::Butt);
    EXPECT_EQ(state.strokeParam.lineJoin, LineJoin::Miter);
    EXPECT_EQ(state.strokeParam.miterLimit, 4.0);
    EXPECT_EQ(state.opacity, 255);
    // The em size and the font size start apart, 16 against 12; they agree only once a font size
    // is applied.
    EXPECT_EQ(state.lengthParams.emSize, 16);
    EXPECT_FALSE(state.lengthParams.percentagesAccepted);
    EXPECT_EQ(state.font.size, 12);
}

TEST_F(SvgState, PresentationProperties) {
    // Each row spells out the complete resulting state, so a property that disturbs a neighbouring
    // one fails too.
    const struct Case {
        const char* name;
        // Order matters: entries take effect from first to last, and a style entry is expanded at
        // its own place in the list. Style therefore has no precedence over a plain attribute that
        // follows it.
        TAttributeList attributes;
        // Opacity and colour combine in either order: fill-opacity 0.5 before red still gives
        // 0x800000FF, so setting the colour must keep the alpha already given.
        uint32_t fill;
        uint32_t stroke;
        double strokeWidth;
        LineCap cap;
        LineJoin join;
        // Limits under 1 are raised to 1, and text without a leading number also ends as 1 rather
        // than failing. Text after a number is dropped, so "6 px" gives 6.
        double miterLimit;
        std::vector<double> dashes;
        // On the scale of 0 to 255, 0.5 becomes 128.
        int opacity;
    } cases[] = {
        {"nothing", {}, 0xFF000000, 0, 1, LineCap::Butt, LineJoin::Miter, 4, {}, 255},
        {"fill and stroke colours",
         {{u"fill", u"red"}, {u"stroke", u"#00f"}},
         0xFF0000FF,
         0xFFFF0000,
         1,
         LineCap::Butt,
         LineJoin::Miter,
         4,
         {},
         255},
        {"fill none", {{u"fill", u"none"}}, 0, 0, 1, LineCap::Butt, LineJoin::Miter, 4, {}, 255},
        {"the last fill wins",
         {{u"fill", u"red"}, {u"style", u"fill:blue"}},
         0xFFFF0000,
         0,
         1,
         LineCap::Butt,
         LineJoin::Miter,
         4,
         {},
         255},
        {"attribute after the style wins",
         {{u"style", u"fill:blue"}, {u"fill", u"red"}},
         0xFF0000FF,
         0,
         1,
         LineCap::Butt,
         LineJoin::Miter,
         4,
         {},
         255},
        {"fill opacity given before the fill",
         {{u"fill-opacity", u"0.5"}, {u"fill", u"red"}},
         0x800000FF,
         0,
         1,
         LineCap::Butt,
         LineJoin::Miter,
         4,
         {},
         255},
        {"stroke opacity on the inherited stroke",
         {{u"stroke-opacity", u"25%"}},
         0xFF000000,
         0x40000000,
         1,
         LineCap::Butt,
         LineJoin::Miter,
         4,
         {},
         255},
        {"stroke width and keywords",
         {{u"stroke-width", u"3"}, {u"stroke-linecap", u"round"}, {u"stroke-linejoin", u"bevel"}},
         0xFF000000,
         0,
         3,
         LineCap::Round,
         LineJoin::Bevel,
         4,
         {},
         255},
        {"square cap and round join",
         {{u"style", u"stroke-linecap:square;stroke-linejoin:round"}},
         0xFF000000,
         0,
         1,
         LineCap::Square,
         LineJoin::Round,
         4,
         {},
         255},
        {"unknown keywords are ignored",
         {{u"stroke-linecap", u"pointed"}, {u"stroke-linejoin", u"arcs"}},
         0xFF000000,
         0,
         1,
         LineCap::Butt,
         LineJoin::Miter,
         4,
         {},
         255},
        {"miter limit", {{u"stroke-miterlimit", u"8"}}, 0xFF000000, 0, 1, LineCap::Butt, LineJoin::Miter, 8, {}, 255},
        {"miter limit below 1",
         {{u"stroke-miterlimit", u"0.5"}},
         0xFF000000,
         0,
         1,
         LineCap::Butt,
         LineJoin::Miter,
         1,
         {},
         255},
        {"miter limit with trailing text",
         {{u"stroke-miterlimit", u"6 px"}},
         0xFF000000,
         0,
         1,
         LineCap::Butt,
         LineJoin::Miter,
         6,
         {},
         255},
        {"miter limit without a number",
         {{u"stroke-miterlimit", u"big"}},
         0xFF000000,
         0,
         1,
         LineCap::Butt,
         LineJoin::Miter,
         1,
         {},
         255},
        {"dash list",
         {{u"stroke-dasharray", u"5, 3 2"}},
         0xFF000000,
         0,
         1,
         LineCap::Butt,
         LineJoin::Miter,
         4,
         {5, 3, 2},
         255},
        {"opacity", {{u"opacity", u"0.5"}}, 0xFF000000, 0, 1, LineCap::Butt, LineJoin::Miter, 4, {}, 128},
        {"unknown names are ignored",
         {{u"visibility", u"hidden"}, {u"style", u"display:none"}},
         0xFF000000,
         0,
         1,
         LineCap::Butt,
         LineJoin::Miter,
         4,
         {},
         255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the state so that it is destroyed after it: the state keeps a pointer to
        // this context.
        C32BitColorBitmapGraphicsContext withoutTemporaries(std::make_shared<CEngine>(), 1, 1);
        TSvgState state(withoutTemporaries);
        // No row has a transform, so the centre passed for rotations plays no part and stays zero.
        state.ApplyAttributes(c.attributes, 0, 0, 0, 0);
        EXPECT_EQ(state.fill.color.Word(), c.fill);
        EXPECT_EQ(state.stroke.color.Word(), c.stroke);
        EXPECT_EQ(state.strokeParam.width, c.strokeWidth);
        EXPECT_EQ(state.strokeParam.lineCap, c.cap);
        EXPECT_EQ(state.strokeParam.lineJoin, c.join);
        EXPECT_EQ(state.strokeParam.miterLimit, c.miterLimit);
        // A missing dash array is a null pointer, read here as an empty list so that one column
        // covers both.
        EXPECT_EQ(state.strokeParam.dashArray ? state.strokeParam.dashArray->Lengths() : std::vector<double>(),
                  c.dashes);
        EXPECT_EQ(state.opacity, c.opacity);
    }
}

// Three outcomes must stay distinct: "none" leaves the inherited list alone, a blank list clears
// it, and two commas in a row are an error.
TEST_F(SvgState, DashListsNoneAndEmpty) {
    TSvgState state(m_context);
    state.ApplyAttributes(TAttributeList{{u"stroke-dasharray", u"4 4"}}, 0, 0, 0, 0);
    std::unique_ptr<TSvgState> child = state.ChildState();
    child->ApplyAttributes(TAttributeList{{u"stroke-dasharray", u"none"}}, 0, 0, 0, 0);
    ASSERT_NE(child->strokeParam.dashArray, nullptr) << "none keeps the inherited list";
    child->ApplyAttributes(TAttributeList{{u"stroke-dasharray", u" "}}, 0, 0, 0, 0);
    EXPECT_EQ(child->strokeParam.dashArray, nullptr) << "a list that turns out empty sets none";
    EXPECT_EQ(ResultOf([&] {
                  child->ApplyAttributes(TAttributeList{{u"stroke-dasharray", u"4,,4"}}, 0, 0, 0, 0);
              }),
              Result::Corrupt);
}

TEST_F(SvgState, TransformsBuildOntoTheElementTransformAboutTheCentre) {
    TSvgState state(m_context);
    state.ApplyAttributes(TAttributeList{{u"transform", u"rotate(90)"}}, 5, 10, 5, 10);
    // Relative to the centre (5, 10) the point is (-5, -10); a quarter turn from x towards y makes
    // that (10, -5), which lands on (15, 5). The tolerance is there because the cosine of 90
    // degrees is not exactly zero in floating point.
    Point2<double> corner(0, 0);
    state.elementTransform.Transform(corner);
    EXPECT_NEAR(corner.x, 15, 1e-12) << "(0, 0) turned about the centre (5, 10)";
    EXPECT_NEAR(corner.y, 5, 1e-12);
    std::unique_ptr<TSvgState> child = state.ChildState();
    child->ApplyAttributes(TAttributeList{{u"transform", u"translate(1 0)"}}, 0, 0, 0, 0);
    // The child's translation gives (1, 0), which is (-4, -10) from the parent's centre; the turn
    // makes it (10, -4), hence (15, 6). With the order reversed the result would be (16, 5).
    Point2<double> origin(0, 0);
    child->elementTransform.Transform(origin);
    EXPECT_NEAR(origin.x, 15, 1e-12) << "translated first, then the parent's turn";
    EXPECT_NEAR(origin.y, 6, 1e-12);
    EXPECT_EQ(ResultOf([&] {
                  child->ApplyAttributes(TAttributeList{{u"transform", u"scale(2),rotate(1)"}}, 0, 0, 0, 0);
              }),
              Result::Corrupt);
}

TEST_F(SvgState, StrokeWidthPercentagesNeedTheParameters) {
    TSvgState state(m_context);
    state.viewportWidth = 200;
    EXPECT_EQ(ResultOf([&] {
                  state.ApplyAttributes(TAttributeList{{u"stroke-width", u"10%"}}, 0, 0, 0, 0);
              }),
              Result::Corrupt)
        << "the outermost parameters accept no percentages";
    // The refused call leaves the state usable: the same attribute succeeds once percentages are
    // accepted, and 10% of 200 gives 20.
    state.lengthParams.percentagesAccepted = true;
    state.ApplyAttributes(TAttributeList{{u"stroke-width", u"10%"}}, 0, 0, 0, 0);
    EXPECT_EQ(state.strokeParam.width, 20) << "a percentage of the viewport width";
}

TEST_F(SvgState, FontPropertiesSetTheEmSize) {
    TSvgState state(m_context);
    state.ApplyAttributes(TAttributeList{{u"font-size", u"20"}, {u"font-weight", u"bold"}}, 0, 0, 0, 0);
    EXPECT_EQ(state.font.size, 20);
    EXPECT_EQ(state.font.style, uint32_t(FontStyleBold));
    // Applying a font size must also refresh the length parameters, otherwise later lengths in em
    // would still be measured against 16.
    EXPECT_EQ(state.lengthParams.emSize, 20);
    EXPECT_EQ(state.lengthParams.exSize, 5);
    std::unique_ptr<TSvgState> child = state.ChildState();
    EXPECT_EQ(child->font.size, 12) << "fonts are not inherited";
    EXPECT_EQ(child->font.style, 0u);
    // The child's font is back at 12, so 150% gives 18; taken from the parent's 20 it would be 30.
    child->ApplyAttributes(TAttributeList{{u"font-size", u"150%"}}, 0, 0, 0, 0);
    EXPECT_EQ(child->font.size, 18) << "percentages of the element's own font size";
}

TEST_F(SvgState, ChildStatesCopyAllButOpacityFontAndServers) {
    TSvgState state(m_context);
    state.ApplyAttributes(
        TAttributeList{{u"fill", u"red"}, {u"stroke-width", u"3"}, {u"font-size", u"30"}, {u"opacity", u"0.5"}}, 0, 0,
        0, 0);
    // The comparison further down is between pointers: parent and child must hold the same object,
    // so that a position changed through one is seen by the other.
    state.textParam = std::make_shared<CTextParam>();
    std::unique_ptr<TSvgState> child = state.ChildState();
    EXPECT_EQ(child->fill.color.Word(), 0xFF0000FFu);
    EXPECT_EQ(child->strokeParam.width, 3);
    // The parent's fade is applied when its temporary context is composited; a child that
    // inherited 128 would be faded twice.
    EXPECT_EQ(child->opacity, 255);
    EXPECT_EQ(child->font.size, 12);
    EXPECT_EQ(child->lengthParams.emSize, 30) << "the em size is a length parameter and is inherited";
    EXPECT_EQ(child->textParam, state.textParam) << "text positions are shared";
    // The parent's opacity of 0.5 has already replaced its context, so this is the temporary one
    // and not m_context.
    EXPECT_EQ(child->context, state.context) << "children draw into the parent's temporary context";
}

TEST_F(SvgState, OpacityDrawsIntoATemporaryContextCompositedOnce) {
    // Held by pointer so that the test can destroy the state while the target is still there to be
    // inspected.
    auto state = std::make_unique<TSvgState>(m_context);
    state->ApplyAttributes(TAttributeList{{u"opacity", u"0.5"}, {u"fill", u"#ff0000"}}, 0, 0, 0, 0);
    ASSERT_NE(state->context, &m_context);
    EXPECT_EQ(state->context->GetBitmap()->Width(), 4);
    state->context->SetColor(Color(0xFF0000FF));
    // The two opaque rectangles cover columns 0 to 2 and overlap in column 1. Drawn straight onto
    // the target at half opacity, the overlap would reach an alpha of about 192 instead of 128.
    state->context->FillRect(Rect(0, 0, 2, 4));
    state->context->FillRect(Rect(1, 0, 3, 4));
    EXPECT_EQ(m_context.GetBitmap()->Row(0)[0], 0) << "nothing reaches the target before the end";
    // Composite draws the finished layer once at the group's opacity and points the state back at
    // the target.
    state->Composite();
    EXPECT_EQ(state->context, &m_context);
    const uint8_t* row = m_context.GetBitmap()->Row(0);
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(row[4 * x], 128) << "alpha of pixel " << x << ": the overlap is not darker";
    // Byte 12 is the alpha of column 3, which neither rectangle touches.
    EXPECT_EQ(row[12], 0);
    EXPECT_EQ(m_context.GetPaint().color.Alpha(), 255u) << "the target's alpha comes back";
    // Destroying a state that was already composited must not draw the layer again; a second pass
    // would raise the alpha above 128.
    state.reset();
    EXPECT_EQ(m_context.GetBitmap()->Row(0)[0], 128) << "composited once only";
}

TEST_F(SvgState, ViewportMappingComesBeforeTheCurrentTransform) {
    TSvgState state(m_context);
    state.currentTransform = AffineTransform(1, 0, 0, 1, 100, 0);
    // The box at (5, 5) of size 10 is fitted into the 20 by 20 viewport at the origin, a scale of
    // 2. Corner (5, 5) goes to (0, 0) and then, by the existing shift, to (100, 0). Were the shift
    // applied first, x would be (105 - 5) * 2 = 200.
    state.MapViewport(0, 0, 20, 20, 5, 5, 10, 10);
    // Percentages inside the viewport refer to the box's own units, so its width of 10 is kept and
    // not the 20 it is drawn at.
    EXPECT_EQ(state.viewportWidth, 10);
    Point2<double> corner(5, 5);
    state.currentTransform.Transform(corner);
    EXPECT_EQ(corner.x, 100);
    EXPECT_EQ(corner.y, 0);
    Point2<double> far(15, 15);
    state.currentTransform.Transform(far);
    EXPECT_EQ(far.x, 120);
    EXPECT_EQ(far.y, 20);
    // A box with no width or no height has no finite scale, so each is refused on its own.
    EXPECT_EQ(ResultOf([&] { state.MapViewport(0, 0, 1, 1, 0, 0, 0, 1); }), Result::Corrupt);
    EXPECT_EQ(ResultOf([&] { state.MapViewport(0, 0, 1, 1, 0, 0, 1, 0); }), Result::Corrupt);
}

} // namespace
