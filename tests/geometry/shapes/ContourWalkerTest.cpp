/*
 * Checks WalkContour, which turns a contour into move, line, quadratic and cubic calls on a sink,
 * and then the code that consumes contours. Both draw on one table of typed contours, each with
 * its expected walk. For the consumers, the walk is spelled out as a second contour, and
 * flattening, clipping or stroking either one must give the same description.
 */
#include "geometry/shapes/ContourWalker.h"

#include "geometry/ops/RectClipping.h"
#include "geometry/shapes/Envelope.h"
#include "geometry/shapes/Outline.h"
#include "geometry/stroke/StrokeOutline.h"
#include "support/TypedContourCases.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

using Testing::Describe;
using Testing::Spelled;
using Testing::TypedContourCase;
using Testing::TypedContourCases;
using Testing::Walk;

// The consumer tests below compare only against the walk, so a mistake shared by the walker and
// its consumers would pass them; the written-down walks here are what pins the curve itself.
TEST(ContourWalker, DecodesEveryRowAsWrittenDown) {
    for (const TypedContourCase& c : TypedContourCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Describe(Walk(c.View())), c.walk);
    }
}

TEST(ContourWalker, PlainContoursAreMovesAndLines) {
    const Point square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const Point back[] = {{0, 0}, {10, 0}, {0, 0}};
    // A closed contour gets a last line to its first point unless it already ends there, which
    // avoids a side of no length. A single point produces no step, not even a move.
    const struct {
        const char* name;
        ContourView contour;
        const char* walk;
    } cases[] = {
        {"closed: back to the first point", ContourView(square, 4, true), "M 0,0 L 10,0 L 10,10 L 0,10 L 0,0"},
        {"open: no closing segment", ContourView(square, 4, false), "M 0,0 L 10,0 L 10,10 L 0,10"},
        {"closed and already back at the first point", ContourView(back, 3, true), "M 0,0 L 10,0 L 0,0"},
        {"one point gives nothing", ContourView(square, 1, true), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Describe(Walk(c.contour)), c.walk);
    }
}

// A sink that stops the walk at its second call, as the scan converter does
// when its cells overflow.
struct TStoppingSink {
    // Counts calls of every kind together; the first returns true and the second false.
    int calls = 0;
    bool MoveTo(const Point&) { return ++calls < 2; }
    bool LineTo(const Point&) { return ++calls < 2; }
    bool QuadTo(const Point&, const Point&) { return ++calls < 2; }
    bool CubicTo(const Point&, const Point&, const Point&) { return ++calls < 2; }
};

TEST(ContourWalker, SinkReturningFalseStopsTheWalk) {
    for (const TypedContourCase& c : TypedContourCases()) {
        SCOPED_TRACE(c.name);
        TStoppingSink sink;
        const bool finished = WalkContour(c.View(), sink);
        const size_t steps = Walk(c.View()).size();
        // A walk of two steps counts as stopped, although the refusal comes at its very last step.
        // With five steps the sink is likewise called twice; with none or one it never refuses,
        // and the walk finishes.
        EXPECT_EQ(finished, steps < 2);
        EXPECT_EQ(sink.calls, int(std::min<size_t>(steps, 2)));
    }
}

// Every consumer treats a row exactly as it treats the row's walk spelled out,
// so all of them follow the walker's curve.

TEST(ContourWalker, FlattenerFollowsTheWalk) {
    for (const TypedContourCase& c : TypedContourCases()) {
        SCOPED_TRACE(c.name);
        // The closed flag is carried over because a consumer may treat a closed contour
        // differently from an open one that ends at its start.
        const Contour spelled = Spelled(Walk(c.View()), c.contour.IsClosed());
        EXPECT_EQ(Describe(c.contour.Flattened(1)), Describe(spelled.Flattened(1)));
    }
}

TEST(ContourWalker, RectangleClipperFollowsTheWalk) {
    // One rectangle holding every row but the one at the ends of the 32-bit
    // range, one cutting through all of them.
    const Rect rects[] = {Rect(-3000, -3000, 3000, 3000), Rect(-500, -700, 1500, 1200)};
    for (const TypedContourCase& c : TypedContourCases()) {
        SCOPED_TRACE(c.name);
        const Contour spelled = Spelled(Walk(c.View()), c.contour.IsClosed());
        for (const Rect& rect : rects)
            EXPECT_EQ(Describe(ClipPath(c.contour, rect)), Describe(ClipPath(spelled, rect)));
    }
}

TEST(ContourWalker, StrokerFollowsTheWalk) {
    // Both strokes share this parameter, so a difference in the result can come only from the
    // path.
    StrokeParam param;
    param.width = 3;
    for (const TypedContourCase& c : TypedContourCases()) {
        SCOPED_TRACE(c.name);
        const Contour spelled = Spelled(Walk(c.View()), c.contour.IsClosed());
        CEnvelope typedStroke, spelledStroke;
        StrokePathToOutline(typedStroke, c.contour, param, nullptr);
        StrokePathToOutline(spelledStroke, spelled, param, nullptr);
        EXPECT_EQ(Describe(typedStroke), Describe(spelledStroke));
    }
}

} // namespace
} // namespace ZandrivelCore
