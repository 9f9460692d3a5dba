/*
 * Checks a context that projects a ground plane through an eye and draws the result into a wrapped
 * 32-bit target. A PerspectiveView is turned into matrices by SetPerspectiveView, and the context
 * built from them maps points, cuts paths to the part of the plane in front of the eye and
 * forwards the drawing. Results are read from the returned codes, from the mapped points and from
 * the pixels of the target. Two views serve most tests: one from straight above that maps the
 * plane to itself, and a tilted one that has ground behind the eye. The last test compares the
 * mapping with a camera built independently from GLM matrices.
 */
#include "graphics/context/PerspectiveGraphicsContext.h"

#include "foundation/core/Result.h"
#include "geometry/shapes/Outline.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "graphics/context/Engine.h"
#include "graphics/context/GraphicsContextTransformer.h"
#include "graphics/paint/DashArray.h"
#include "support/OutlineTestSupport.h"
#include "support/RasterTestSupport.h"

#include <cmath>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <memory>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

constexpr double KRadians = std::numbers::pi / 180;

// The eye straight above the centre of a square view of half side 100 at the
// height where a field of view of 60 degrees takes in exactly the view.
PerspectiveView TopDown() {
    PerspectiveView view;
    view.eyeX = 100;
    view.eyeY = 100;
    // Half the field of view is 30 degrees, and a half side of 100 fills it at a height of 100 /
    // tan 30, about 173.2.
    view.eyeZ = 100 / std::tan(30 * KRadians);
    view.declinationDegrees = 90;
    view.fieldOfViewDegrees = 60;
    view.viewX1 = 200;
    view.viewY1 = 200;
    return view;
}

// Looking north at a tilt of 30 degrees from 100 pixels above (100, 300):
// ground points beyond y = 356 lie behind the near plane.
PerspectiveView Tilted() {
    // The distance of a ground point along the line of sight is (300 - y) * cos 30 + 100 * sin 30.
    // At y 250 that is about 93.3, in front of the eye; at y 400 it is about -36.6, behind it,
    // which is why the tests use 400 for points that cannot be projected.
    PerspectiveView view = TopDown();
    view.eyeY = 300;
    view.eyeZ = 100;
    view.declinationDegrees = 30;
    return view;
}

// The bitmap-backed context that receives the projected drawing. The perspective context draws
// into it and does not own a bitmap, so the target is declared first and outlives it.
struct TTarget {
    TTarget() : wrapped(std::make_shared<CEngine>(), 200, 200) {}
    C32BitColorBitmapGraphicsContext wrapped;

    uint32_t DrawnPixels() {
        const Bitmap& bitmap = *wrapped.GetBitmap();
        uint32_t count = 0;
        for (int32_t y = 0; y < bitmap.Height(); y++)
            for (int32_t x = 0; x < bitmap.Width(); x++)
                count += bitmap.Row(y)[x * 4] != 0 ? 1u : 0u;
        return count;
    }
};

TEST(CPerspectiveGraphicsContext, TopDownEyeMapsThePlaneToItself) {
    TTarget target;
    CPerspectiveGraphicsContext context(target.wrapped, SetPerspectiveView(TopDown()));
    EXPECT_EQ(context.Bounds(), target.wrapped.Bounds());
    // These bounds are in 1/64 pixel, those checked just before in pixels.
    EXPECT_EQ(context.VisibleBounds64(), Rect(0, 0, 200 * 64, 200 * 64));
    for (const Point2<double> ground :
         {Point2<double>(0, 0), Point2<double>(100, 100), Point2<double>(17.5, 180.25), Point2<double>(199, 3)}) {
        Point2<double> p = ground;
        EXPECT_EQ(context.TransformPoint(p, 0), Result::Success);
        EXPECT_NEAR(p.x, ground.x, 1e-9);
        EXPECT_NEAR(p.y, ground.y, 1e-9);
        // The same point again in 1/64 pixel with 6 fraction bits. The tolerance grows along with
        // the scale, from 1e-9 to 1e-7.
        Point2<double> q(ground.x * 64, ground.y * 64);
        EXPECT_EQ(context.TransformPoint(q, 6), Result::Success);
        EXPECT_NEAR(q.x, ground.x * 64, 1e-7);
        EXPECT_NEAR(q.y, ground.y * 64, 1e-7);
    }
}

TEST(CPerspectiveGraphicsContext, PointsBehindTheEyeAreNotFound) {
    TTarget target;
    CPerspectiveGraphicsContext context(target.wrapped, SetPerspectiveView(Tilted()));
    Point3 behind{100, 400, 0};
    EXPECT_EQ(context.TransformPoint3D(behind), Result::NotFound);
    // A failed mapping must leave the point as it was, so callers can go on using their own
    // coordinates.
    EXPECT_EQ(behind, (Point3{100, 400, 0}));
    Point2<double> p(100, 400);
    EXPECT_EQ(context.TransformPoint(p, 0), Result::NotFound);
    EXPECT_EQ(p, Point2<double>(100, 400));
    // TransformPoint3D ignores the switch; TransformPoint with perspective off leaves every point.
    EXPECT_TRUE(context.EnablePerspective(false));
    EXPECT_EQ(context.TransformPoint3D(behind), Result::NotFound);
    EXPECT_EQ(context.TransformPoint(p, 0), Result::Success);
    EXPECT_EQ(p, Point2<double>(100, 400));
    // The switch returns the state it replaces: false here, because it was off, and true on the
    // next line, because it is on by then.
    EXPECT_FALSE(context.EnablePerspective(true));
    EXPECT_TRUE(context.EnablePerspective(true));
}

TEST(CPerspectiveGraphicsContext, InverseOfAProjectionIsTheGroundPoint) {
    TTarget target;
    CPerspectiveGraphicsContext context(target.wrapped, SetPerspectiveView(Tilted()));
    // All three points lie nearer than the limit of about y 356, so the projection succeeds; y 340
    // is the closest to the eye and the most sensitive to rounding.
    for (const Point2<double> ground : {Point2<double>(100, 250), Point2<double>(30, 120), Point2<double>(180, 340)}) {
        SCOPED_TRACE(ground.x);
        Point2<double> p = ground;
        // Asserted, since an unmapped point would make the inverse check meaningless.
        ASSERT_EQ(context.TransformPoint(p, 0), Result::Success);
        context.InverseTransformPoint(p, 0);
        EXPECT_NEAR(p.x, ground.x, 1e-6);
        EXPECT_NEAR(p.y, ground.y, 1e-6);
        Point2<double> q(ground.x * 64, ground.y * 64);
        ASSERT_EQ(context.TransformPoint(q, 6), Result::Success);
        context.InverseTransformPoint(q, 6);
        EXPECT_NEAR(q.x, ground.x * 64, 1e-4);
        EXPECT_NEAR(q.y, ground.y * 64, 1e-4);
    }
    context.EnablePerspective(false);
    Point2<double> p(1, 2);
    // With perspective off the inverse is the identity too, in step with the forward mapping.
    context.InverseTransformPoint(p, 0);
    EXPECT_EQ(p, Point2<double>(1, 2));
}

TEST(CPerspectiveGraphicsContext, RectanglesBehindTheEyeFailWhilePathsAreCut) {
    TTarget target;
    CPerspectiveGraphicsContext context(target.wrapped, SetPerspectiveView(Tilted()));
    context.SetColor(Color(Color::OpaqueWhite));
    // The two corners at y 400 are behind the eye, and a rectangle is refused as a whole when a
    // corner cannot be mapped. The same area given as a path is cut before it is projected, so its
    // visible part is drawn.
    EXPECT_EQ(context.FillRect(Rect(0, 0, 200, 400)), Result::NotFound);
    EXPECT_EQ(target.DrawnPixels(), 0u);
    EXPECT_EQ(context.FillPath(PixelSquare(0, 0, 200, 400)), Result::Success);
    EXPECT_GT(target.DrawnPixels(), 0u);
    // Wholly behind the eye: nothing is drawn, and that is no failure.
    target.wrapped.Clear();
    EXPECT_EQ(context.FillPath(PixelSquare(0, 500, 200, 600)), Result::Success);
    EXPECT_EQ(target.DrawnPixels(), 0u);
}

// Fixed fault: strokes were cut to the clip, which lies in the display
// coordinates of the wrapped target, while they are outlined in the tilted
// plane; lines beyond the flat view's edges never showed. They are cut to the
// visible part of the plane, which draws what the uncut stroke draws, dashes
// too.
TEST(CPerspectiveGraphicsContext, StrokesReachAsFarAsThePlaneIsVisible) {
    // Across the view at y -50, beyond the top edge of the flat view.
    const Contour line = MakeContour({{-100 * 64, -50 * 64}, {300 * 64, -50 * 64}});
    struct Case {
        const char* name;
        std::vector<double> dashes;
    };
    // The solid case leaves the dash list null; an empty list would not mean a solid line.
    const Case cases[] = {{"solid", {}}, {"dashed", {4, 4}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StrokeParam stroke;
        stroke.width = 4;
        if (!c.dashes.empty())
            stroke.dashArray = std::make_shared<DashArray>(c.dashes);
        std::vector<std::vector<uint8_t>> drawn;
        // The same stroke is drawn with cutting on and then off, each into a fresh target, and the
        // two pictures are kept in that order.
        for (const bool cut : {true, false}) {
            TTarget target;
            CPerspectiveGraphicsContext context(target.wrapped, SetPerspectiveView(Tilted()));
            // Makes sure that the view really shows ground beyond the line at y -50; otherwise two
            // empty pictures could match.
            ASSERT_LT(context.Bounds().minY, -100) << "the plane beyond the flat view's top edge shows";
            context.SetStrokeParam(stroke);
            context.SetColor(Color(Color::OpaqueWhite));
            // A dashed stroke cuts the path to the visible plane whatever the flag.
            EXPECT_EQ(context.StrokePath(line, nullptr, cut), Result::Success);
            EXPECT_GT(target.DrawnPixels(), 50u);
            const Bitmap& bitmap = *target.wrapped.GetBitmap();
            // The pixels are copied because the target goes out of scope at the end of this round.
            drawn.emplace_back(bitmap.Pixels(), bitmap.Pixels() + bitmap.StorageBytes());
        }
        // Cutting may save work but must not change a single byte, for the dash pattern no more
        // than for the outline.
        EXPECT_EQ(drawn[0], drawn[1]);
    }
}

TEST(CPerspectiveGraphicsContext, FillRectWithPerspectiveOffGoesStraightThrough) {
    TTarget target;
    CPerspectiveGraphicsContext context(target.wrapped, SetPerspectiveView(Tilted()));
    context.SetColor(Color(Color::OpaqueWhite));
    context.EnablePerspective(false);
    EXPECT_EQ(context.FillRect(Rect(10, 10, 20, 30)), Result::Success);
    // The rectangle is 10 by 20 pixels, so 200 of them are drawn, in place and unprojected.
    EXPECT_EQ(target.DrawnPixels(), 200u);
    // The drawing state went along with it.
    EXPECT_EQ(target.wrapped.GetPaint().color, Color(Color::OpaqueWhite));
}

TEST(CPerspectiveGraphicsContext, BitmapsGoToTheProjectedCorner) {
    TTarget target;
    CPerspectiveGraphicsContext context(target.wrapped, SetPerspectiveView(TopDown()));
    Bitmap bitmap(BitmapType::Color32, 2, 2);
    // All bytes are set to 255, so that the alpha byte is set as well and the pixels can be
    // counted.
    std::fill(bitmap.Pixels(), bitmap.Pixels() + bitmap.StorageBytes(), uint8_t(255));
    EXPECT_EQ(context.DrawBitmap(bitmap, Point(50, 60)), Result::Success);
    // From straight above, the ground corner (50, 60) stays at (50, 60). The bitmap itself keeps
    // its size, hence 2 * 2 = 4 pixels in all.
    EXPECT_NE(target.wrapped.GetBitmap()->Row(60)[50 * 4], 0);
    EXPECT_EQ(target.DrawnPixels(), 4u);
    CPerspectiveGraphicsContext tilted(target.wrapped, SetPerspectiveView(Tilted()));
    // The corner at y 400 is behind the eye. Both ways of drawing a bitmap depend on that one
    // corner and pass on the failure of its mapping.
    EXPECT_EQ(tilted.DrawBitmap(bitmap, Point(100, 400)), Result::NotFound);
    EXPECT_EQ(tilted.DrawBitmapBlended(bitmap, Point(100, 400)), Result::NotFound);
}

TEST(CPerspectiveGraphicsContext, NothingKnownInFrontLeavesNoVisibleBounds) {
    PerspectiveView up = TopDown();
    // At -90 degrees the eye above the plane looks straight away from it, so no ground can be
    // seen.
    up.declinationDegrees = -90;
    // So far away that unprojecting gives no number, which was converted to
    // an integer as it came.
    PerspectiveView far = TopDown();
    // The value is still a finite double, but the products needed to unproject a corner leave the
    // range of a double.
    far.eyeZ = 1e305;
    const struct {
        const char* name;
        PerspectiveView view;
    } cases[] = {
        {"looking up", up},
        {"an eye too far away", far},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        TTarget target;
        CPerspectiveGraphicsContext context(target.wrapped, SetPerspectiveView(row.view));
        // An empty rectangle is the agreed answer when no visible ground can be determined;
        // building the context does not fail.
        EXPECT_EQ(context.Bounds(), Rect(0, 0, 0, 0));
        EXPECT_EQ(context.VisibleBounds64(), Rect(0, 0, 0, 0));
    }
}

TEST(CPerspectiveGraphicsContext, TexturesAndShadowsAreIgnored) {
    TTarget target;
    CPerspectiveGraphicsContext context(target.wrapped, SetPerspectiveView(TopDown()));
    EXPECT_TRUE(context.NoClipToBounds());
    // No bitmap is offered, although the wrapped target has one.
    EXPECT_EQ(context.GetBitmap(), nullptr);
    context.SetShadow(Color(Color::OpaqueWhite), 2, Point2<double>(1, 1));
    // The locals start with the same values that were set, so a GetShadow that wrote nothing would
    // fail the colour check below.
    Color color(Color::OpaqueWhite);
    double radius = 1;
    Point2<double> offset(1, 1);
    context.GetShadow(color, radius, offset);
    EXPECT_EQ(color, Color(0));
}

TEST(TGraphicsContextTransformer, RoundsTheContextsMappingAndPassesItsCode) {
    TTarget target;
    CPerspectiveGraphicsContext context(target.wrapped, SetPerspectiveView(Tilted()));
    TGraphicsContextTransformer transformer(context);
    // The context's own mapping in doubles gives the reference; the transformer must return the
    // same point rounded to integers, half away from zero.
    Point2<double> exact(100 * 64, 250 * 64);
    ASSERT_EQ(context.TransformPoint(exact, 6), Result::Success);
    Point p(100 * 64, 250 * 64);
    EXPECT_EQ(transformer.Transform(p, 6), Result::Success);
    EXPECT_EQ(p, Point(RoundHalfAway(exact.x), RoundHalfAway(exact.y)));
    Point behind(100 * 64, 400 * 64);
    // The code of the context comes through unchanged, and the integer point is not overwritten.
    EXPECT_EQ(transformer.Transform(behind, 6), Result::NotFound);
    EXPECT_EQ(behind, Point(100 * 64, 400 * 64));
}

// An independent pinhole camera: GLM's look-at and perspective matrices in a
// right-handed world (x east, y north, z up), against the context's matrices
// in display coordinates (y down). GLM's window y points up, ours down.
TEST(CPerspectiveGraphicsContext, AgreesWithAPinholeCamera) {
    struct Case {
        double heading;
        double declination;
        double fieldOfView;
        double rotation;
        bool flip;
    };
    // The first six cases vary heading, declination and field of view; the last two add a rotation
    // of 15 degrees and the flipped plane.
    const Case cases[] = {
        {0, 90, 60, 0, false},   {0, 45, 60, 0, false},   {30, 20, 45, 0, false},  {135, 70, 90, 0, false},
        {270, 35, 30, 0, false}, {359, 60, 75, 0, false}, {90, 50, 60, 15, false}, {200, 40, 60, 0, true},
    };
    const double x0 = 10, y0 = 20, x1 = 410, y1 = 320;
    // The eye is over the centre of the view: (10 + 410) / 2 = 210 and (20 + 320) / 2 = 170.
    const glm::dvec3 eye(210, 170, 150);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "heading " << c.heading << ", declination " << c.declination << ", fov "
                                        << c.fieldOfView << ", rotation " << c.rotation << ", flip " << c.flip);
        PerspectiveView view;
        view.eyeX = eye.x;
        view.eyeY = eye.y;
        view.eyeZ = eye.z;
        view.headingDegrees = c.heading;
        view.declinationDegrees = c.declination;
        view.fieldOfViewDegrees = c.fieldOfView;
        view.rotationDegrees = c.rotation;
        view.viewX0 = x0;
        view.viewY0 = y0;
        view.viewX1 = x1;
        view.viewY1 = y1;
        view.flip = c.flip;
        TTarget target;
        CPerspectiveGraphicsContext context(target.wrapped, SetPerspectiveView(view));

        const double h = c.heading * KRadians, d = c.declination * KRadians, r = c.rotation * KRadians;
        // World y points north and display y points down, so the sign of the eye's y is turned.
        const glm::dvec3 eyeWorld(eye.x, -eye.y, eye.z);
        // Heading 0 looks north, and growing headings turn towards the west: at 90 degrees the
        // first component is -1. A declination of 90 gives (0, 0, -1), straight down.
        const glm::dvec3 forward(-std::sin(h) * std::cos(d), std::cos(h) * std::cos(d), -std::sin(d));
        // Perpendicular to the forward direction. It still points along the heading when looking
        // straight down, where a fixed vertical axis would be parallel to the line of sight and
        // leave lookAt undefined.
        const glm::dvec3 up(-std::sin(h) * std::sin(d), std::cos(h) * std::sin(d), std::cos(d));
        const glm::dvec3 right(std::cos(h), std::sin(h), 0);
        // Follows the line of sight to the ground, eye height / sin d away: 150 for a declination
        // of 90. This needs a declination above 0, which the cases keep to.
        const glm::dvec3 lookedAt = eyeWorld + forward * (eye.z / std::sin(d));
        // The roll tilts the up vector towards the right-hand side by the rotation angle.
        const glm::dmat4 camera = glm::lookAt(eyeWorld, lookedAt, std::sin(r) * right + std::cos(r) * up);
        // The aspect is 1 although the view is 400 by 300, so the field of view spans the width
        // and the height alike.
        const glm::dmat4 lens = glm::perspective(c.fieldOfView * KRadians, 1.0, 1.0, 10 * (x1 - x0));
        const glm::dvec4 viewport(x0, y0, x1 - x0, y1 - y0);

        int compared = 0;
        for (double gx = -400; gx <= 800; gx += 37) {
            for (double gy = -400; gy <= 800; gy += 41) {
                Point2<double> p(gx, gy);
                if (context.TransformPoint(p, 0) != Result::Success)
                    continue;
                // Without the flip a ground point is mirrored like the eye; with it the plane's y
                // already runs north and keeps its sign.
                const glm::dvec3 world(gx, c.flip ? gy : -gy, 0);
                const glm::dvec3 window = glm::project(world, camera, lens, viewport);
                EXPECT_NEAR(p.x, window.x, 1e-3) << gx << ", " << gy;
                // Window y is measured upwards from y0, so it is mirrored within the view: a
                // window y of 20 is 320 on the display.
                EXPECT_NEAR(p.y, y0 + y1 - window.y, 1e-3) << gx << ", " << gy;
                compared++;
            }
        }
        // Points the context refuses are skipped, so this guards against a pass in which next to
        // nothing of the 33 by 30 grid was compared.
        EXPECT_GT(compared, 100);
    }
}

} // namespace
