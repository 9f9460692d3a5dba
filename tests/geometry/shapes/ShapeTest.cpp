/*
 * Checks that the single-contour shapes, the path containers and MapGeometry keep the rules of the
 * shared contour interface. Shapes are filled point by point, read back through Point() or a
 * ContourView by PointsOf, and compared with literal point lists. Storage comes in two kinds:
 * typed points keep their control kind, plain points read back as on-curve, and many expectations
 * turn on that difference. The later tests cover appending, moving, assigning and clearing, where
 * a view may look into storage that the same call changes.
 */
#include "geometry/shapes/Contour.h"
#include "geometry/shapes/Envelope.h"
#include "geometry/shapes/FastPath.h"
#include "geometry/shapes/FixedSizeContour.h"
#include "geometry/shapes/MapGeometry.h"
#include "geometry/shapes/Outline.h"

#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

// Reads through the interface alone, so it serves plain storage as well as typed: Point() supplies
// the type either way.
std::vector<OutlinePoint> PointsOf(const MContour& contour) {
    std::vector<OutlinePoint> points;
    for (size_t i = 0; i < contour.PointCount(); i++)
        points.push_back(contour.Point(i));
    return points;
}

// The cast selects the overload above. Without it the call would pick this overload again and
// recurse without end.
std::vector<OutlinePoint> PointsOf(const ContourView& view) { return PointsOf(static_cast<const MContour&>(view)); }

// The middle point is a control point so that a shape which loses or keeps the type gives a
// different answer.
const std::vector<OutlinePoint> kTriangle = {{0, 0}, {10, 0, OutlinePoint::QuadraticControl}, {10, 10}};

// Every single-contour shape, filled with kTriangle, must answer the interface
// alike (plain storage answering type 0).
TEST(Shapes, SingleContourShapesAnswerTheInterface) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<MContour>()> make;
        bool typed;
    };
    // Static, because the captureless lambda below names it and the view made there goes on
    // reading it after the lambda has returned.
    static const ZandrivelCore::Point plain[] = {{0, 0}, {10, 0}, {10, 10}};
    const Case cases[] = {
        {"Contour",
         [] {
             auto c = std::make_unique<Contour>();
             for (const auto& p : kTriangle)
                 c->AppendPoint(p);
             c->SetClosed(true);
             return std::unique_ptr<MContour>(std::move(c));
         },
         true},
        {"OnCurveContour",
         [] {
             auto c = std::make_unique<OnCurveContour>();
             for (const auto& p : kTriangle)
                 c->AppendPoint(p);
             c->SetClosed(true);
             return std::unique_ptr<MContour>(std::move(c));
         },
         false},
        {"FixedSizeContour",
         [] { return std::unique_ptr<MContour>(new FixedSizeContour<3, 1>(kTriangle[0], kTriangle[1], kTriangle[2])); },
         true},
        {"typed ContourView", [] { return std::unique_ptr<MContour>(new ContourView(kTriangle.data(), 3, true)); },
         true},
        {"plain ContourView", [] { return std::unique_ptr<MContour>(new ContourView(plain, 3, true)); }, false},
        {"CFastPath",
         [] {
             auto c = std::make_unique<CFastPath>();
             // The argument sets the closed flag as the contour is begun, so this case needs no
             // SetClosed as the first two do.
             c->BeginContour(true);
             for (const auto& p : kTriangle)
                 c->AppendPoint(p);
             return std::unique_ptr<MContour>(std::move(c));
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<MContour> shape = c.make();
        std::vector<OutlinePoint> expected = kTriangle;
        // Plain storage keeps the coordinates and drops the kind: {10, 0, QuadraticControl} is
        // expected back as {10, 0, OnCurve}.
        if (!c.typed)
            expected[1].type = OutlinePoint::OnCurve;
        EXPECT_EQ(shape->ContourCount(), 1u);
        EXPECT_EQ(shape->MayHaveCurves(), c.typed);
        EXPECT_TRUE(shape->IsClosed());
        EXPECT_EQ(PointsOf(*shape), expected);
        // A single contour is also a path of one contour. The view of index 0 has to carry over
        // the storage kind, the closed flag and the points.
        const ContourView view = shape->Contour(0);
        EXPECT_EQ(view.Typed(), c.typed);
        EXPECT_TRUE(view.IsClosed());
        EXPECT_EQ(PointsOf(view), expected);
    }
}

TEST(Shapes, WritableContoursSetAndResize) {
    Contour typed;
    OnCurveContour plain;
    CFastPath fast;
    // SetClosed does nothing on a CFastPath with no contour begun, so one is begun before the
    // shared loop. The other two shapes need no such step.
    fast.BeginContour(false);
    MWritableContour* contours[] = {&typed, &plain, &fast};
    for (MWritableContour* c : contours) {
        SCOPED_TRACE(typeid(*c).name());
        c->SetSize(3);
        // Growing from zero fills the new places with on-curve points at the origin, in all three
        // storages.
        EXPECT_EQ(PointsOf(*c), (std::vector<OutlinePoint>{{0, 0}, {0, 0}, {0, 0}}));
        c->SetPoint(1, OutlinePoint(4, 5, OutlinePoint::CubicControl));
        EXPECT_EQ(c->Point(1).x, 4);
        // A non-null PointData() marks plain storage, where the cubic type just written must read
        // back as on-curve.
        EXPECT_EQ(c->Point(1).type, c->PointData() ? OutlinePoint::OnCurve : OutlinePoint::CubicControl);
        c->ReduceSize(2);
        EXPECT_EQ(c->PointCount(), 2u);
        c->SetClosed(true);
        EXPECT_TRUE(c->IsClosed());
        // Comparing the two tests with != is an exclusive or: exactly one of the pointers may be
        // set, so callers can tell the storage kind from them.
        EXPECT_TRUE((c->OutlinePointData() != nullptr) != (c->PointData() != nullptr));
    }
}

// Contour drops an on-curve point that repeats an on-curve last point, but keeps repeated control
// points. The count runs 1, still 1, then 3 after two controls, then 4.
TEST(Shapes, AppendRules) {
    Contour typed;
    typed.AppendPoint({5, 5});
    typed.AppendPoint({5, 5});
    EXPECT_EQ(typed.PointCount(), 1u);
    typed.AppendPoint({5, 5, OutlinePoint::QuadraticControl});
    typed.AppendPoint({5, 5, OutlinePoint::QuadraticControl});
    EXPECT_EQ(typed.PointCount(), 3u);
    typed.AppendPoint({5, 5});
    EXPECT_EQ(typed.PointCount(), 4u) << "an on-curve point after a control point is kept";

    // With no types stored, a control point at the same place is just a repeat, so the second
    // append is dropped here while typed storage keeps it.
    OnCurveContour plain;
    plain.AppendPoint({5, 5});
    plain.AppendPoint({5, 5, OutlinePoint::QuadraticControl});
    EXPECT_EQ(plain.PointCount(), 1u);

    // CFastPath does not look for repeats, so both points stay.
    CFastPath fast;
    fast.BeginContour(false);
    fast.AppendPoint({5, 5});
    fast.AppendPoint({5, 5});
    EXPECT_EQ(fast.PointCount(), 2u);
}

TEST(Shapes, AppendContourConvertsPointKinds) {
    const std::vector<OutlinePoint> typedSource = {{1, 2}, {3, 4, OutlinePoint::CubicControl}};
    const ZandrivelCore::Point plainSource[] = {{7, 8}, {9, 10}};
    const ContourView typedView(typedSource.data(), 2, false);
    const ContourView plainView(plainSource, 2, false);

    // Types are lost on the way into plain storage: {3, 4, CubicControl} arrives as {3, 4}, and
    // the point already there stays in front.
    OnCurveContour plain;
    plain.AppendPoint({0, 0});
    plain.AppendContour(typedView);
    EXPECT_EQ(PointsOf(plain), (std::vector<OutlinePoint>{{0, 0}, {1, 2}, {3, 4}}));

    Contour typed;
    typed.AppendContour(plainView);
    typed.AppendContour(typedView);
    // An empty view must add nothing and leave the earlier points alone.
    typed.AppendContour(ContourView());
    EXPECT_EQ(PointsOf(typed),
              (std::vector<OutlinePoint>{{7, 8}, {9, 10}, {1, 2}, {3, 4, OutlinePoint::CubicControl}}));
}

TEST(Shapes, AppendContourToItself) {
    Contour contour;
    // The points differ from each other because AppendPoint would drop repeats, and so that a
    // wrong order in the copy would show.
    for (int i = 0; i < 3; i++)
        contour.AppendPoint({i, i});
    // Growing reallocates the points being read; the copy must still be exact.
    contour.AppendContour(static_cast<const MPath&>(contour).Contour(0));
    EXPECT_EQ(PointsOf(contour), (std::vector<OutlinePoint>{{0, 0}, {1, 1}, {2, 2}, {0, 0}, {1, 1}, {2, 2}}));
}

// The standard library promises only a valid state for its own moved-from objects. These shapes
// promise more, an empty source, so reading the source after the move is intended here.
TEST(Shapes, MoveLeavesSourceEmpty) {
    Contour a;
    a.AppendPoint({1, 1});
    a.SetClosed(true);
    Contour b;
    b = std::move(a);
    EXPECT_EQ(b.PointCount(), 1u);
    EXPECT_TRUE(b.IsClosed());
    EXPECT_EQ(a.PointCount(), 0u);

    Outline outline;
    outline.AppendContour();
    Outline moved(std::move(outline));
    EXPECT_EQ(moved.ContourCount(), 1u);
    EXPECT_EQ(outline.ContourCount(), 0u);
}

TEST(Outline, SetRect) {
    Outline outline;
    // Leaves an old contour in place to show that SetRect replaces the content: the count must be
    // 1 afterwards, not 2.
    outline.AppendContour().AppendPoint({1, 1});
    outline.SetRect(Rect(0, 0, 10, 20));
    ASSERT_EQ(outline.ContourCount(), 1u);
    const ContourView c = outline.Contour(0);
    EXPECT_TRUE(c.IsClosed());
    // The corners run from the first one along x and then along y. The first corner is not
    // repeated at the end, as the closed flag stands for the last edge.
    EXPECT_EQ(PointsOf(c), (std::vector<OutlinePoint>{{0, 0}, {10, 0}, {10, 20}, {0, 20}}));
}

TEST(Outline, AssignKeepsEmptyContoursAndTypes) {
    CFastPath source;
    source.BeginContour(true);
    source.AppendPoint({1, 2, OutlinePoint::QuadraticControl});
    // Two begins in a row leave contour 1 without points. It must survive the copy, or the index
    // of the contour after it would shift.
    source.BeginContour(false);
    source.BeginContour(false);
    source.AppendPoint({3, 4});
    Outline outline(source);
    ASSERT_EQ(outline.ContourCount(), 3u);
    EXPECT_TRUE(outline.Contour(0).IsClosed());
    EXPECT_EQ(PointsOf(outline.Contour(0)), (std::vector<OutlinePoint>{{1, 2, OutlinePoint::QuadraticControl}}));
    EXPECT_EQ(outline.Contour(1).PointCount(), 0u);
    EXPECT_FALSE(outline.Contour(2).IsClosed());

    // Assigning an outline to itself must not clear the contours before they are copied.
    outline.Assign(outline);
    EXPECT_EQ(outline.ContourCount(), 3u);
    // Assigning a view of one of its own contours must not read freed points.
    outline.Assign(outline.Contour(0));
    ASSERT_EQ(outline.ContourCount(), 1u);
    EXPECT_EQ(PointsOf(outline.Contour(0)), (std::vector<OutlinePoint>{{1, 2, OutlinePoint::QuadraticControl}}));
}

TEST(CFastPath, ClearReusesStorageAndTrimsHugePaths) {
    CFastPath path;
    path.BeginContour(false);
    for (int i = 0; i < 20000; i++)
        path.AppendPoint({i, 0});
    path.Clear();
    EXPECT_EQ(path.ContourCount(), 0u);
    path.SetClosed(true); // no contour begun: nothing happens
    path.BeginContour(true);
    path.AppendPoint({7, 7});
    ASSERT_EQ(path.ContourCount(), 1u);
    const ContourView c = path.Contour(0);
    EXPECT_EQ(PointsOf(c), (std::vector<OutlinePoint>{{7, 7}}));
    // With a single contour, its view must start where the point storage starts, which shows that
    // no points from before Clear are left in front of it.
    EXPECT_EQ(path.OutlinePointData(), c.Data()) << "begins again at the start of the point vector";
    path.BeginContour(false);
    path.AppendPoint({8, 8});
    EXPECT_EQ(path.ContourCount(), 2u);
    // PointCount speaks for the contour begun last, not for the whole path, which holds two points
    // by now.
    EXPECT_EQ(path.PointCount(), 1u);
    EXPECT_EQ(PointsOf(path.Contour(1)), (std::vector<OutlinePoint>{{8, 8}}));
}

TEST(CEnvelope, ShowsFirstSideOnly) {
    CEnvelope envelope;
    envelope.First().BeginContour(true);
    envelope.First().AppendPoint({1, 1});
    // The second side gets two contours, so counting it by mistake would give 2 or 3 instead of 1.
    envelope.Second().BeginContour(true);
    envelope.Second().BeginContour(true);
    EXPECT_EQ(envelope.ContourCount(), 1u);
    EXPECT_EQ(PointsOf(envelope.Contour(0)), (std::vector<OutlinePoint>{{1, 1}}));
}

// Contours without points are skipped, so four begun contours give two vertex lists. The control
// type is not carried over, and the closed flag comes from the argument: it is false although the
// first two contours are closed.
TEST(MapGeometry, FromPath) {
    CFastPath path;
    path.BeginContour(true);
    path.BeginContour(true);
    path.AppendPoint({1, 2, OutlinePoint::CubicControl});
    path.BeginContour(false);
    path.BeginContour(false);
    path.AppendPoint({3, 4});
    const MapGeometry geometry(path, CoordType::MapUnits, false);
    EXPECT_EQ(geometry.coordType, CoordType::MapUnits);
    EXPECT_FALSE(geometry.closed);
    ASSERT_EQ(geometry.contours.size(), 2u);
    EXPECT_EQ(geometry.contours[0], (MapGeometry::VertexList{{1, 2, 0}}));
    EXPECT_EQ(geometry.contours[1], (MapGeometry::VertexList{{3, 4, 0}}));

    // A path with no contours still gives one empty vertex list, so contours[0] exists.
    const MapGeometry none(Outline(), CoordType::Degrees, true);
    ASSERT_EQ(none.contours.size(), 1u);
    EXPECT_TRUE(none.contours[0].empty());
}

} // namespace
} // namespace ZandrivelCore
