/*
 * Builds 3-D buildings from small footprints and checks the resulting triangles: their heights,
 * ridge points, shading and facing. Most tests take the same path: point lists become an Outline,
 * height and roof texts become TBuildingAttributes, and TBuildingGeometry writes vertices into a
 * TBuiltBuilding that the test then queries. The checks look at sets of heights or of plan
 * positions rather than at vertex order, so the triangles may be emitted in another order. Metres
 * in the attributes turn into tile units at 8 per metre, so a top of "10" stands at z = 80.
 */
#include "gpu/groups/BuildingGeometry.h"

#include "geometry/shapes/Contour.h"
#include "geometry/shapes/Outline.h"
#include "geometry/shapes/Point.h"

#include <algorithm>
#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;

namespace {

// Tile units per metre in these tests.
constexpr double KBuildingTestUnitsPerMetre = 8;

using BuildingTestPoints = std::vector<std::pair<int32_t, int32_t>>;

// Makes one closed contour per point list, in the order given. The winding stays as the points
// run, which lets a test choose it by reversing a list.
Outline BuildingTestFootprint(const std::vector<BuildingTestPoints>& contours) {
    Outline outline;
    for (const BuildingTestPoints& points : contours) {
        Contour& contour = outline.AppendContour();
        for (const auto& [x, y] : points)
            contour.Points().emplace_back(x, y);
        contour.SetClosed(true);
    }
    return outline;
}

// Output buffers of one building, with the vertices as a plain triangle list. Vertex i takes the
// three floats from positions[i * 3], and each three successive vertices form one triangle without
// an index buffer.
struct TBuiltBuilding {
    std::vector<float> positions;
    std::vector<uint8_t> colours;

    size_t Vertices() const { return positions.size() / 3; }
    Point3 Vertex(size_t i) const { return {positions[i * 3], positions[i * 3 + 1], positions[i * 3 + 2]}; }
    // The distinct x, y of the vertices at the height.
    std::set<std::pair<float, float>> PointsAt(double z) const {
        // Heights are compared exactly, so z is first rounded to float as the stored positions
        // are. The set merges the corners that neighbouring triangles share, so a ridge yields its
        // end points once each.
        std::set<std::pair<float, float>> points;
        for (size_t i = 0; i < Vertices(); i++)
            if (positions[i * 3 + 2] == float(z))
                points.insert({positions[i * 3], positions[i * 3 + 1]});
        return points;
    }
    // Distinct z values in ascending order: the first is the lowest point of the building and the
    // last its highest.
    std::set<float> Heights() const {
        std::set<float> heights;
        for (size_t i = 0; i < Vertices(); i++)
            heights.insert(positions[i * 3 + 2]);
        return heights;
    }
};

// Runs the builder on one footprint and checks what holds for any building: as many colour bytes
// as position floats, thus three channels per vertex, and whole triangles. The target points into
// built, which is therefore declared before geometry and outlives it.
TBuiltBuilding BuildTestBuilding(const Outline& footprint, const TBuildingAttributes& attributes) {
    TBuiltBuilding built;
    TBuildingGeometry geometry(TBuildingTarget{&built.positions, &built.colours, KBuildingTestUnitsPerMetre, 0});
    geometry.AddBuilding(footprint, attributes, Color(0xFF808080), Color(Color::OpaqueWhite));
    EXPECT_EQ(built.positions.size(), built.colours.size());
    EXPECT_EQ(built.Vertices() % 3, 0u);
    return built;
}

// Attributes hold text, as the builder parses numbers and words itself; heights are in metres.
// Bottom, direction and orientation are left unset for the tests that need them.
TBuildingAttributes BuildingTestAttributes(std::u16string_view top, std::u16string_view shape = u"",
                                           std::u16string_view roofHeight = u"") {
    TBuildingAttributes attributes;
    attributes.top = Text(top);
    attributes.roofShape = Text(shape);
    attributes.roofHeight = Text(roofHeight);
    return attributes;
}

// Cross product of b − a and c − a. Its z is twice the signed area seen from above, positive when
// the corners run counter-clockwise with y north: (0, 0), (1, 0), (0, 1) gives 1. Its x and y
// point to the side that a vertical triangle faces.
Point3 BuildingTestCross(const Point3& a, const Point3& b, const Point3& c) {
    const Point3 u{b.x - a.x, b.y - a.y, b.z - a.z}, v{c.x - a.x, c.y - a.y, c.z - a.z};
    return {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
}

// Every triangle faces the viewer from its outer side in a frame, which maps
// tile axes (y north) to the window without a mirror: a triangle that is not
// vertical must face up (its cross product in tile axes pointing up), and a
// vertical one must have the footprint's inside behind it (against its cross
// product) and the outside before it. Returns the number of triangles that do not.
size_t BuildingTestBackFacing(const TBuiltBuilding& built, const Outline& footprint) {
    size_t wrong = 0;
    for (size_t v = 0; v + 2 < built.Vertices(); v += 3) {
        const Point3 a = built.Vertex(v), b = built.Vertex(v + 1), c = built.Vertex(v + 2);
        const Point3 cross = BuildingTestCross(a, b, c);
        const double horizontal = std::hypot(cross.x, cross.y);
        // The bound grows with the triangle's horizontal part, so rounding in a large wall does
        // not make it count as a sloped face. The floor of 1 keeps the bound above zero for small
        // or level triangles.
        if (std::fabs(cross.z) > 1e-6 * std::max(horizontal, 1.0)) {
            wrong += cross.z > 0 ? 0 : 1;
            continue;
        }
        // A triangle without area has no facing to check, and the division below would be by zero.
        if (horizontal == 0)
            continue;
        const double mx = (a.x + b.x + c.x) / 3, my = (a.y + b.y + c.y) / 3;
        // Probe points lie 5 units before and behind the wall, level with the triangle's centroid.
        // For the square's wall on y = 0 the centroid has x near 333 or 667, well off the corners;
        // facing south, it needs (333, −5) outside and (333, 5) inside. Parts of a footprint
        // thinner than 5 units would defeat this probe.
        const double ux = cross.x / horizontal * 5, uy = cross.y / horizontal * 5;
        if (footprint.Contains(mx + ux, my + uy) || !footprint.Contains(mx - ux, my - uy))
            wrong++;
    }
    return wrong;
}

// With y north this square and the inner one run counter-clockwise and the reversed one clockwise.
// A side is 1000 units, or 125 metres, and the courtyard leaves 300 units of building around it.
const BuildingTestPoints KSquareFootprint = {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}};
const BuildingTestPoints KCourtyardInner = {{300, 300}, {700, 300}, {700, 700}, {300, 700}};
const BuildingTestPoints KSquareReversed = {{0, 1000}, {1000, 1000}, {1000, 0}, {0, 0}};

TEST(BuildingGeometry, SkillionDirectionsAsCompassWordsOrNumbers) {
    const struct {
        std::u16string_view text;
        bool valid;
        double degrees;
    } cases[] = {
        {u"NE", true, 45},     {u"ne", true, 45},   {u"nE", true, 45},   {u"ese", true, 112.5},
        {u"nnw", true, 337.5}, {u"300", true, 300}, {u"-90", true, 270}, {u"north-east", false, 0},
        {u"12 m", false, 0},   {u"", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        // None of the expected angles is −1, so a call that reports success without storing an
        // angle fails below.
        double degrees = -1;
        EXPECT_EQ(SkillionDirectionDegrees(Text(c.text), degrees), c.valid);
        if (c.valid) {
            EXPECT_EQ(degrees, c.degrees);
        }
    }
}

TEST(BuildingGeometry, RoofShapesFromTheEdgeList) {
    const Outline square = BuildingTestFootprint({KSquareFootprint});
    const double top = 10 * KBuildingTestUnitsPerMetre;
    {
        SCOPED_TRACE("a roof higher than the building takes its whole height and leaves no walls");
        const TBuiltBuilding built = BuildTestBuilding(square, BuildingTestAttributes(u"10", u"gabled", u"20"));
        // Six triangles: two for each slope and one for each gable end. Walls would add two
        // triangles, or 6 vertices, per side.
        EXPECT_EQ(built.Vertices(), 18u);
        EXPECT_EQ(*built.Heights().begin(), 0.0f);
        EXPECT_EQ(*built.Heights().rbegin(), float(top));
    }
    {
        SCOPED_TRACE("a roof of at most 0.1 units is flat");
        // 0.0125 metres × 8 is 0.1 units, the limit itself. A pitched roof would add a third
        // height at the eaves, just under 80.
        const TBuiltBuilding built = BuildTestBuilding(square, BuildingTestAttributes(u"10", u"gabled", u"0.0125"));
        EXPECT_EQ(built.Heights(), (std::set<float>{0.0f, float(top)}));
    }
    {
        SCOPED_TRACE("a square gabled roof has its ridge along P0P1, across along P1P2");
        // The ridge's two end points are the only ones at z = 80. Equal y means that it runs along
        // x, like P0P1 from (0, 0) to (1000, 0); turned across, the two share x instead.
        const std::set<std::pair<float, float>> along =
            BuildTestBuilding(square, BuildingTestAttributes(u"10", u"gabled", u"4")).PointsAt(top);
        ASSERT_EQ(along.size(), 2u);
        EXPECT_EQ(along.begin()->second, std::next(along.begin())->second);
        TBuildingAttributes across = BuildingTestAttributes(u"10", u"gabled", u"4");
        across.roofOrientation = Text(u"across");
        const std::set<std::pair<float, float>> turned = BuildTestBuilding(square, across).PointsAt(top);
        ASSERT_EQ(turned.size(), 2u);
        EXPECT_EQ(turned.begin()->first, std::next(turned.begin())->first);
    }
    {
        SCOPED_TRACE("a square hipped roof is a pyramid");
        const auto hipped = BuildTestBuilding(square, BuildingTestAttributes(u"10", u"hipped", u"4")).PointsAt(top);
        const auto pyramid = BuildTestBuilding(square, BuildingTestAttributes(u"10", u"pyramidal", u"4")).PointsAt(top);
        // With equal sides the ridge shrinks to a single point over the centre, so both shapes
        // have the same top.
        EXPECT_EQ(hipped, (std::set<std::pair<float, float>>{{500.0f, 500.0f}}));
        EXPECT_EQ(pyramid, hipped);
    }
    {
        SCOPED_TRACE("domes of 30 and 6 metres have 10 and 8 rings");
        // Counts rings by their distinct heights, with the apex as the last ring. The 30 metre
        // dome on a 40 metre building has the ground at 0, the eaves at 80 and ten more levels up
        // to 320.
        const auto rings = [&](std::u16string_view height) {
            const std::set<float> heights =
                BuildTestBuilding(square, BuildingTestAttributes(u"40", u"dome", height)).Heights();
            // Less the bottom and the eaves.
            return heights.size() - 2;
        };
        EXPECT_EQ(rings(u"30"), 10u);
        EXPECT_EQ(rings(u"6"), 8u);
    }
    {
        SCOPED_TRACE("a direction that is no word and no number gives the flat roof");
        TBuildingAttributes attributes = BuildingTestAttributes(u"10", u"skillion", u"4");
        attributes.roofDirection = Text(u"north-east");
        EXPECT_EQ(BuildTestBuilding(square, attributes).Heights(), (std::set<float>{0.0f, float(top)}));
    }
}

TEST(BuildingGeometry, ACourtyardSkillionIsRoofedContourByContourWithWallsAroundBoth) {
    const Outline courtyard = BuildingTestFootprint({KSquareFootprint, KCourtyardInner});
    TBuildingAttributes attributes = BuildingTestAttributes(u"10", u"skillion", u"4");
    attributes.roofSlopeDirection = Text(u"e");
    const TBuiltBuilding built = BuildTestBuilding(courtyard, attributes);
    // Walls stand on the ground under both contours' points.
    const std::set<std::pair<float, float>> grounded = built.PointsAt(0);
    for (const auto& [x, y] : KCourtyardInner)
        EXPECT_TRUE(grounded.count({float(x), float(y)})) << x << ", " << y;
    for (const auto& [x, y] : KSquareFootprint)
        EXPECT_TRUE(grounded.count({float(x), float(y)})) << x << ", " << y;
    // Each contour slopes on its own: the inner one reaches the top too.
    const double top = 10 * KBuildingTestUnitsPerMetre;
    // The eaves are at 48 and the roof falls eastwards from 80. One slope shared with the outer
    // contour would put x = 300 at 80 − 32 × 0.3 = 70.4, so a point at 80 there shows that the
    // inner contour has its own.
    const std::set<std::pair<float, float>> high = built.PointsAt(top);
    EXPECT_TRUE(high.count({300.0f, 300.0f}));
    EXPECT_TRUE(high.count({0.0f, 0.0f}));
}

TEST(BuildingGeometry, FacesAreShadedByTheLightFromMinusOneMinusOneTwo) {
    const Color white(Color::OpaqueWhite);
    const Point3 toward = Point3::Normalized({-1, -1, 2});
    const Point3 away = Point3::Normalized({1, 1, -2});
    // s = ((n · L) + 1) × 0.25 + 0.5: 1 toward, 0.5 away, 0.5 + 0.25 × (1 − 1/√6) for a wall facing +x.
    EXPECT_EQ(TBuildingGeometry::ShadedColour(white, toward), Color::FromChannels(255, 255, 255));
    // 255 × 0.5 is 127.5, so the expected 127 shows that channels are cut off, not rounded. The
    // wall facing +x gives 255 × 0.648 = 165.2.
    EXPECT_EQ(TBuildingGeometry::ShadedColour(white, away), Color::FromChannels(127, 127, 127));
    EXPECT_EQ(TBuildingGeometry::ShadedColour(white, {1, 0, 0}), Color::FromChannels(165, 165, 165));
}

// The general gabled roof of an L-shape: its ridge is the split line of the
// contour's halves, and the two sloped halves cover the footprint. With only
// axis-parallel edges no edge picks the ridge direction: the split then runs
// along x, and both halves must still slope away from it.
TEST(BuildingGeometry, GeneralGabledRoofSlopesAwayFromTheSplitOfTheFootprint) {
    // Angles are in radians: the first tilts all edges off the axes, the second leaves them
    // parallel to the axes.
    for (const double angle : {0.5, 0.0}) {
        SCOPED_TRACE(angle);
        BuildingTestPoints lShape;
        for (const auto& [x, y] :
             BuildingTestPoints{{0, 0}, {6000, 0}, {6000, 2000}, {2000, 2000}, {2000, 5000}, {0, 5000}})
            lShape.emplace_back(RoundHalfAway(x * std::cos(angle) - y * std::sin(angle)),
                                RoundHalfAway(x * std::sin(angle) + y * std::cos(angle)));
        const Outline footprint = BuildingTestFootprint({lShape});
        const TBuiltBuilding built = BuildTestBuilding(footprint, BuildingTestAttributes(u"10", u"gabled", u"4"));
        const double top = 10 * KBuildingTestUnitsPerMetre;
        const double eaves = 6 * KBuildingTestUnitsPerMetre;
        const std::set<std::pair<float, float>> ridge = built.PointsAt(top);
        ASSERT_GE(ridge.size(), 2u);
        // The ridge points lie on one line through the centroid.
        Point2<double> centroid, direction;
        footprint.Contour(0).CentroidAndOrientation(centroid, direction);
        // The set is ordered by x, then y, so its first and last entries are the two ends of a
        // straight ridge, even an upright one. At least two points are required above, which keeps
        // length from being zero.
        const auto& [fx, fy] = *ridge.begin();
        const auto& [lx, ly] = *ridge.rbegin();
        const double length = std::hypot(lx - fx, ly - fy);
        const Point2<double> along{(lx - fx) / length, (ly - fy) / length};
        // The cross product with the unit vector along the ridge is the distance from the line
        // through the centroid. Two units of slack, a quarter of a metre, absorb the rounding of
        // points.
        for (const auto& [x, y] : ridge)
            EXPECT_NEAR(along.x * (y - centroid.y) - along.y * (x - centroid.x), 0, 2) << x << ", " << y;
        // The roof's triangles seen from above cover what the split makes of the footprint.
        Outline pieces;
        MPath::TransformedAndClipped(footprint.Contour(0), pieces, centroid, along);
        double piecesArea = 0;
        // The sign of an area follows the winding, so absolute values keep pieces from cancelling
        // out.
        for (size_t i = 0; i < pieces.ContourCount(); i++)
            piecesArea += std::fabs(pieces.Contour(i).SignedArea());
        double roofArea = 0;
        for (size_t v = 0; v + 2 < built.Vertices(); v += 3) {
            const Point3 a = built.Vertex(v), b = built.Vertex(v + 1), c = built.Vertex(v + 2);
            // Wall triangles have a corner on the ground and drop out here. Upright gable
            // triangles may pass, but add nothing, as their area seen from above is zero.
            if (std::min({a.z, b.z, c.z}) >= eaves - 0.01)
                roofArea += std::fabs(BuildingTestCross(a, b, c).z) / 2;
        }
        EXPECT_NEAR(roofArea, piecesArea, piecesArea * 1e-4);
        EXPECT_EQ(BuildingTestBackFacing(built, footprint), 0u);
    }
}

TEST(BuildingGeometry, EveryFaceShowsItsOuterSideWhateverTheContoursWinding) {
    const struct {
        const char* name;
        std::vector<BuildingTestPoints> contours;
        std::u16string_view shape;
    } cases[] = {
        {"box stored one way", {KSquareFootprint}, u""},
        {"box stored the other way", {KSquareReversed}, u""},
        {"courtyard", {KSquareFootprint, KCourtyardInner}, u""},
        {"courtyard wound alike", {KSquareReversed, KCourtyardInner}, u""},
        {"gabled", {KSquareReversed}, u"gabled"},
        {"hipped", {KSquareFootprint}, u"hipped"},
        {"pyramidal", {KSquareReversed}, u"pyramidal"},
        {"dome", {KSquareFootprint}, u"dome"},
        {"skillion courtyard", {KSquareReversed, KCourtyardInner}, u"skillion"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outline footprint = BuildingTestFootprint(c.contours);
        TBuildingAttributes attributes = BuildingTestAttributes(u"10", c.shape, u"4");
        // Set for each case alike; the skillion is the shape that slopes by a direction.
        attributes.roofDirection = Text(u"sw");
        const TBuiltBuilding built = BuildTestBuilding(footprint, attributes);
        // An empty building would have no wrong faces and pass the check below without testing
        // anything.
        ASSERT_GT(built.Vertices(), 0u);
        EXPECT_EQ(BuildingTestBackFacing(built, footprint), 0u);
    }
}

// Feeds heights that overflow a float (1e40), are not numbers or are infinite, and checks that
// positions stay finite and the vertex count bounded.
TEST(BuildingGeometry, HostileHeightsGiveFiniteVerticesAndBoundedDomes) {
    const struct {
        const char* name;
        std::u16string_view top, bottom, roofHeight, shape;
    } cases[] = {
        {"1e40", u"1e40", u"", u"", u""},
        {"nan", u"nan", u"nan", u"nan", u"gabled"},
        {"-inf", u"20", u"-inf", u"", u""},
        {"dome of 10000", u"10000", u"", u"10000", u"dome"},
        {"dome of 1e40", u"1e40", u"", u"1e40", u"dome"},
    };
    const Outline square = BuildingTestFootprint({KSquareFootprint});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TBuildingAttributes attributes = BuildingTestAttributes(c.top, c.shape, c.roofHeight);
        attributes.bottom = Text(c.bottom);
        const TBuiltBuilding built = BuildTestBuilding(square, attributes);
        EXPECT_TRUE(
            std::all_of(built.positions.begin(), built.positions.end(), [](float v) { return std::isfinite(v); }));
        // A dome of 64 rings: 4 sides × (63 quads + 1 apex triangle); nothing
        // else of this building has more vertices.
        EXPECT_LE(built.Vertices(), size_t(4 * (63 * 6 + 3) + 4 * 6));
        // 64 rings, the ground and the eaves.
        EXPECT_LE(built.Heights().size(), 64u + 2);
    }
    // Ring counts stay within 8 to 64: an infinite dome gets the upper limit and a NaN height the
    // lower one.
    EXPECT_EQ(DomeRingCount(HUGE_VAL, 8), 64);
    EXPECT_EQ(DomeRingCount(NAN, 8), 8);
    // Heights are limited to 10000 metres either way, which is 80000 units at 8 per metre.
    EXPECT_EQ(BuildingHeightUnits(Text(u"1e40"), 8), 80000);
    EXPECT_EQ(BuildingHeightUnits(Text(u"-1e40"), 8), -80000);
}

} // namespace
