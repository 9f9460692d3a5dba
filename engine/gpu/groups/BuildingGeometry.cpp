/*
 * Turns a building's footprint and attribute texts into coloured triangles for a tile. AddBuilding
 * gathers heights and colours in one TBuildingState, runs the roof method for the shape, falls
 * back to a flat roof when nothing was built, and adds walls up to the eaves unless the roof
 * method made its own. Positions come from AddTriangle or the triangulator; FinishPlanarFace or
 * AddShadedColours then colours everything from a remembered first vertex to the end of the array.
 * A face must therefore be coloured before the next one is begun, or positions and colours fall
 * out of step.
 */
#include "gpu/groups/BuildingGeometry.h"

#include "foundation/core/Angles.h"
#include "geometry/shapes/Contour.h"
#include "geometry/shapes/Outline.h"
#include "geometry/shapes/Path.h"
#include "gpu/groups/PolygonTriangulator.h"
#include "mapdata/objects/MapObject.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace ZandrivelCore {

namespace {

// Heights beyond this many metres are map errors; holding them keeps every
// vertex, and every dome, within bounds.
constexpr double KBuildingHeightLimitMetres = 10000;
constexpr int32_t KDomeMinRings = 8;
constexpr int32_t KDomeMaxRings = 64;
constexpr double KDomeMetresPerRing = 3;
// Roofs lower than this many tile units are flat.
constexpr double KFlatRoofHeightUnits = 0.1;
// A sloped roof's edge more than this below its top gets a wall under it.
constexpr double KSlopedWallMinimumDrop = 0.01;

struct TCompassWord {
    std::string_view word;
    double degrees;
};

// Degrees run clockwise from north, so east is 90 and west 270. The words must stay in lower case,
// because the comparison folds only the attribute text.
constexpr std::array<TCompassWord, 20> KCompassWords = {{
    {"n", 0},       {"north", 0}, {"nne", 22.5},  {"ne", 45},     {"ene", 67.5},  {"e", 90},      {"east", 90},
    {"ese", 112.5}, {"se", 135},  {"sse", 157.5}, {"s", 180},     {"south", 180}, {"ssw", 202.5}, {"sw", 225},
    {"wsw", 247.5}, {"w", 270},   {"west", 270},  {"wnw", 292.5}, {"nw", 315},    {"nnw", 337.5},
}};

bool EqualsAsciiIgnoringCase(const MString& text, std::string_view word) {
    if (text.Length() != word.size())
        return false;
    for (size_t i = 0; i < word.size(); i++) {
        char16_t unit = text.Data()[i];
        if (unit >= u'A' && unit <= u'Z')
            unit = char16_t(unit - u'A' + u'a');
        if (unit != char16_t(word[i]))
            return false;
    }
    return true;
}

// Cross product of b - a and c - a. It points to the side from which a, b, c run
// counter-clockwise, which the winding tests below rely on: (0,0,0), (1,0,0), (0,1,0) gives
// (0,0,1).
Point3 BuildingCross(const Point3& a, const Point3& b, const Point3& c) {
    const Point3 u{b.x - a.x, b.y - a.y, b.z - a.z};
    const Point3 v{c.x - a.x, c.y - a.y, c.z - a.z};
    return {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
}

double BuildingDot(const Point3& a, const Point3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

bool BuildingIsZero(const Point3& v) { return v.x == 0 && v.y == 0 && v.z == 0; }

Point3 BuildingNegated(const Point3& v) { return {-v.x, -v.y, -v.z}; }

// A colour text that parses over its whole length to a colour that is not 0.
bool ParseBuildingColour(const MString& text, Color& colour) {
    if (text.Empty())
        return false;
    Color parsed;
    if (parsed.Parse(text) != text.Length() || parsed.Word() == 0)
        return false;
    // Written only on success, so a text that fails to parse leaves the caller's colour as it was.
    colour = parsed;
    return true;
}

Point2<double> BuildingContourCentroid(const MContour& contour) {
    Point2<double> centroid, direction;
    contour.CentroidAndOrientation(centroid, direction);
    return centroid;
}

// Whether each contour is a hole: its first point lies inside an odd number
// of the object's other contours.
std::vector<bool> BuildingHoleFlags(const MPath& footprint) {
    // An island inside a courtyard lies in two other contours, so its flag toggles twice and it
    // counts as solid again. Testing one point is enough only while contours do not cross each
    // other.
    const size_t count = footprint.ContourCount();
    std::vector<bool> holes(count, false);
    for (size_t c = 0; c < count; c++) {
        const ContourView contour = footprint.Contour(c);
        if (contour.PointCount() == 0)
            continue;
        const OutlinePoint first = contour.At(0);
        bool inside = false;
        for (size_t other = 0; other < count; other++)
            if (other != c && footprint.Contour(other).PointCount() >= 3 &&
                footprint.Contour(other).Contains(first.x, first.y))
                inside = !inside;
        holes[c] = inside;
    }
    return holes;
}

} // namespace

// Working values of one building, shared by the roof and wall methods. It holds references to
// AddBuilding's arguments, so it must not outlive that call. Heights are in tile units.
struct TBuildingGeometry::TBuildingState {
    const MPath& footprint;
    const TBuildingAttributes& attributes;
    std::vector<bool> holes;
    double top = 0;
    double bottom = 0;
    double roofHeight = 0;
    // Height where AddWalls stops. It starts as top less roofHeight, and AddBuilding raises it to
    // the top when the roof turns out flat.
    double eaves = 0;
    Color wallColour;
    Color roofColour;
};

TBuildingAttributes TBuildingAttributes::Of(const MapObject& object) {
    TBuildingAttributes attributes;
    attributes.top = object.StringAttribute(Text(u"_t"));
    attributes.bottom = object.StringAttribute(Text(u"_b"));
    attributes.roofHeight = object.StringAttribute(Text(u"_roof:height"));
    attributes.buildingColour = object.StringAttribute(Text(u"_building:colour"));
    attributes.roofColour = object.StringAttribute(Text(u"_roof:colour"));
    attributes.roofShape = object.StringAttribute(Text(u"_roof:shape"));
    attributes.roofDirection = object.StringAttribute(Text(u"_roof:direction"));
    attributes.roofSlopeDirection = object.StringAttribute(Text(u"_roof:slope:direction"));
    attributes.roofOrientation = object.StringAttribute(Text(u"_roof:orientation"));
    return attributes;
}

double BuildingHeightUnits(const MString& text, double unitsPerMetre) noexcept {
    double metres = text.ToDistance();
    // This test must come before the clamp: a NaN would pass through std::clamp unchanged, and an
    // infinite height becomes 0 rather than the limit. A finite 20000 is held to 10000.
    if (!std::isfinite(metres))
        metres = 0;
    metres = std::clamp(metres, -KBuildingHeightLimitMetres, KBuildingHeightLimitMetres);
    const double units = metres * unitsPerMetre;
    return std::isfinite(units) ? units : 0;
}

int32_t DomeRingCount(double roofHeightUnits, double unitsPerMetre) noexcept {
    const double steps = roofHeightUnits / unitsPerMetre / KDomeMetresPerRing;
    // Written as a negated comparison so that NaN, as from 0 / 0, also ends at the minimum. With
    // one unit per metre, a roof of 45 units gives 15 rings, one of 10 gives 8 and one of 300
    // gives 64.
    if (!(steps >= KDomeMinRings))
        return KDomeMinRings;
    if (steps >= KDomeMaxRings)
        return KDomeMaxRings;
    return int32_t(steps);
}

bool SkillionDirectionDegrees(const MString& text, double& degrees) {
    for (const TCompassWord& compass : KCompassWords)
        if (EqualsAsciiIgnoringCase(text, compass.word)) {
            degrees = compass.degrees;
            return true;
        }
    size_t used = 0;
    const double number = text.ToDouble(&used);
    // The number must use up the whole text, so trailing characters make it fail and the caller
    // falls back to a flat roof. One turn is added to a negative value, so -90 becomes 270; larger
    // values are left as they are.
    if (text.Empty() || used != text.Length() || !std::isfinite(number))
        return false;
    degrees = number < 0 ? number + 360 : number;
    return true;
}

TBuildingGeometry::TBuildingGeometry(const TBuildingTarget& target) : m_target(target) {}

// The share of white is what the alpha lacks: alpha 55 blends white in with weight 200. The alpha
// byte is set to 255 before the blend and again after it, so the result is opaque whatever the
// blend leaves there.
Color TBuildingGeometry::OpaqueShadeBase(Color colour) noexcept {
    const uint32_t alpha = colour.Alpha();
    if (alpha == 255)
        return colour;
    Color opaque(colour.Word() | 0xFF000000u);
    opaque.BlendWeighted(Color(Color::OpaqueWhite), int(255 - alpha));
    return Color(opaque.Word() | 0xFF000000u);
}

Color TBuildingGeometry::ShadedColour(Color colour, const Point3& normal) noexcept {
    const Point3 light = Point3::Normalized({-1, -1, 2});
    // Maps the cosine between normal and light from -1..1 to 0.5..1, so a face turned away from
    // the light keeps half its brightness. A flat roof has a cosine of about 0.816 and a shade of
    // about 0.954, which takes a channel of 200 to 190.
    const double shade = (BuildingDot(normal, light) + 1) * 0.5 * 0.5 + 0.5;
    const Color base = OpaqueShadeBase(colour);
    return Color::FromChannels(uint32_t(double(base.Red()) * shade), uint32_t(double(base.Green()) * shade),
                               uint32_t(double(base.Blue()) * shade));
}

void TBuildingGeometry::AddBuilding(const MPath& footprint, const TBuildingAttributes& attributes, Color styleColour,
                                    Color buildingColour) {
    TBuildingState building{footprint, attributes, BuildingHoleFlags(footprint), 0, 0, 0, 0, Color(), Color()};
    const double unitsPerMetre = m_target.unitsPerMetre;
    building.top = BuildingHeightUnits(attributes.top, unitsPerMetre);
    building.bottom = BuildingHeightUnits(attributes.bottom, unitsPerMetre);
    building.wallColour = OpaqueShadeBase(styleColour);
    // Attribute colours are softened with white and then blended with the frame's building colour.
    // The style colour does not pass through here; it is only made opaque.
    const auto styled = [&](Color parsed) {
        parsed.BlendWeighted(Color(Color::OpaqueWhite), 128);
        parsed.Blend(buildingColour);
        return parsed;
    };
    Color parsed;
    if (ParseBuildingColour(attributes.buildingColour, parsed))
        building.wallColour = styled(parsed);
    // Must follow the wall colour's final value, since a roof without a usable colour of its own
    // takes that of the walls.
    building.roofColour = building.wallColour;
    if (ParseBuildingColour(attributes.roofColour, parsed))
        building.roofColour = styled(parsed);
    // The roof cannot reach below the building's bottom: with top 20, bottom 5 and a roof of 30,
    // it is held to 15 and the eaves land on 5, leaving no wall for AddWalls. A top below the
    // bottom makes this negative, which leads to the flat roof.
    building.roofHeight =
        std::min(building.top - building.bottom, BuildingHeightUnits(attributes.roofHeight, unitsPerMetre));
    building.eaves = building.top - building.roofHeight;

    // Stays at not built for an unknown shape word or a roof too low to slope. The roof methods
    // that can refuse do so before adding any vertex, so the flat roof can take over without
    // leftovers.
    TRoofResult roof;
    if (building.roofHeight > KFlatRoofHeightUnits) {
        const Text& shape = attributes.roofShape;
        if (shape.Equals("skillion")) {
            roof = AddSkillionRoof(building);
        } else if (shape.Equals("gabled")) {
            roof = AddGabledRoof(building, false);
        } else if (shape.Equals("hipped")) {
            roof = AddGabledRoof(building, true);
        } else if (shape.Equals("pyramidal")) {
            AddPyramidalRoof(building);
            roof.built = true;
        } else if (shape.Equals("dome")) {
            AddDomeRoof(building);
            roof.built = true;
        }
    }
    if (!roof.built) {
        building.eaves = building.top;
        AddFlatRoof(building);
    }
    // Gabled roofs on four corners, pyramids, domes and flat roofs get their walls here. Sloped
    // roofs have made theirs already, because their walls end at a different height at each point.
    if (!roof.wallsBuilt && building.bottom < building.eaves)
        AddWalls(building);
}

void TBuildingGeometry::AddFlatRoof(TBuildingState& building) {
    const size_t first = VertexCount();
    // A single height serves all points in Constant mode. The whole footprint goes in as one path,
    // so the triangulator sees its contours together.
    const double heights[1] = {building.top};
    TFloatPolygonTriangulator(*m_target.positions)
        .Triangulate(building.footprint, heights, TriangulationHeights::Constant);
    FinishPlanarFace(first, {0, 0, 1}, building.roofColour);
}

void TBuildingGeometry::AddWalls(TBuildingState& building) {
    for (size_t c = 0; c < building.footprint.ContourCount(); c++) {
        const ContourView contour = building.footprint.Contour(c);
        const std::vector<double> tops(contour.PointCount(), building.eaves);
        // The limit of HUGE_VAL lets every edge pass the height test, and equal tops make each
        // wall a rectangle.
        AddContourWalls(contour, building.holes[c], building.bottom, tops, HUGE_VAL, building.wallColour);
    }
}

// The tops hold one height per contour point, in the same order. All walls of the contour are
// coloured as one face, with the normal of the first edge that gets a wall.
void TBuildingGeometry::AddContourWalls(const MContour& contour, bool hole, double bottom,
                                        const std::vector<double>& tops, double wallBelow, Color colour) {
    const size_t count = contour.PointCount();
    if (count == 0)
        return;
    // The walls' outer side is left of each edge (y north) for a contour of
    // negative signed area, the other way for a hole; each wall triangle turns
    // counter-clockwise seen from there.
    const bool outwardIsLeft = (contour.SignedArea() < 0) != hole;
    const size_t first = VertexCount();
    Point3 normal{1, 0, 0};
    bool normalSet = false;
    for (size_t i = 0; i < count; i++) {
        const size_t previous = i == 0 ? count - 1 : i - 1;
        const OutlinePoint c = contour.Point(i);
        const OutlinePoint p = contour.Point(previous);
        // An edge is skipped only when both its ends are above the limit, so a wall that tapers to
        // nothing at one end is still built.
        if (!(tops[i] <= wallBelow || tops[previous] <= wallBelow))
            continue;
        const Point3 cBottom{double(c.x), double(c.y), bottom}, cTop{double(c.x), double(c.y), tops[i]};
        const Point3 pBottom{double(p.x), double(p.y), bottom}, pTop{double(p.x), double(p.y), tops[previous]};
        // Both branches emit the same quad with opposite winding. For p (0,0) and c (10,0) with
        // the outside on the left, the first triangle's cross product points to +y, as does the
        // normal set below.
        if (outwardIsLeft) {
            AddTriangle(cBottom, pBottom, cTop);
            AddTriangle(pBottom, pTop, cTop);
        } else {
            AddTriangle(cBottom, cTop, pBottom);
            AddTriangle(pBottom, cTop, pTop);
        }
        if (!normalSet) {
            normalSet = true;
            const double dx = double(c.x) - double(p.x), dy = double(c.y) - double(p.y);
            // An edge without length has no direction to normalize, so the default normal stays.
            if (dx != 0 || dy != 0)
                normal = Point3::Normalized(outwardIsLeft ? Point3{-dy, dx, 0} : Point3{dy, -dx, 0});
        }
    }
    AddShadedColours(first, normal, colour);
}

TBuildingGeometry::TRoofResult TBuildingGeometry::AddSkillionRoof(TBuildingState& building) {
    const TBuildingAttributes& attributes = building.attributes;
    // The first attribute wins whenever it is present. If its text cannot be read, the second is
    // not tried and the roof becomes flat.
    const Text& text = attributes.roofDirection.Empty() ? attributes.roofSlopeDirection : attributes.roofDirection;
    double degrees = 0;
    if (text.Empty() || !SkillionDirectionDegrees(text, degrees))
        return {};
    // Turns a bearing from true north into one from the tile's grid north, then brings it toward
    // -180..180. A bearing of 270 in a tile with azimuth 10 becomes 260 and then -100.
    double angle = degrees - m_target.northAzimuthDegrees;
    if (angle < 0)
        angle += 360;
    if (angle > 180)
        angle -= 360;
    angle *= KRadiansPerDegree;
    for (size_t c = 0; c < building.footprint.ContourCount(); c++)
        AddSlopedRoof(building, building.footprint.Contour(c), building.holes[c], angle, true);
    return {true, true};
}

// Adds one plane that falls by the roof height in the direction of the angle, measured clockwise
// from +y, and the walls under its edges. The skillion roof calls it for each contour, the general
// gabled roof for each half of the split footprint.
void TBuildingGeometry::AddSlopedRoof(TBuildingState& building, const MContour& contour, bool hole, double angle,
                                      bool wallsAlways) {
    const size_t count = contour.PointCount();
    if (count < 3)
        return;
    const double cosine = std::cos(angle), sine = std::sin(angle);
    std::vector<double> rotatedY(count);
    double minY = HUGE_VAL, maxY = -HUGE_VAL;
    for (size_t i = 0; i < count; i++) {
        const OutlinePoint p = contour.Point(i);
        // The point's distance along the downhill direction. At 90 degrees it equals x, so the
        // eastern side becomes the lowest.
        rotatedY[i] = double(p.x) * sine + double(p.y) * cosine;
        minY = std::min(minY, rotatedY[i]);
        maxY = std::max(maxY, rotatedY[i]);
    }
    const double span = maxY - minY;
    const double rh = building.roofHeight;
    std::vector<double> heights(count, building.top);
    // A contour without extent across the slope has no slope: it stays at the top.
    if (span > 0)
        for (size_t i = 0; i < count; i++)
            heights[i] = building.top - rh * (rotatedY[i] - minY) / span;
    const size_t first = VertexCount();
    TFloatPolygonTriangulator(*m_target.positions).Triangulate(contour, heights, TriangulationHeights::PerVertex);
    // The plane falls rh over span, so its normal leans downhill by rh for every span upward. The
    // next line turns it from the slope's axis back to the tile's.
    const Point3 planeNormal = Point3::Normalized({0, rh, span});
    FinishPlanarFace(first, {planeNormal.y * sine, planeNormal.y * cosine, planeNormal.z}, building.roofColour);
    // For a half of a gabled roof, this leaves out the wall under the cut along the ridge, where
    // both ends are at the top; such a wall would stand inside the building.
    const double wallBelow = wallsAlways ? HUGE_VAL : building.top - KSlopedWallMinimumDrop;
    AddContourWalls(contour, hole, building.bottom, heights, wallBelow, building.wallColour);
}

TBuildingGeometry::TRoofResult TBuildingGeometry::AddGabledRoof(TBuildingState& building, bool hipped) {
    const MPath& footprint = building.footprint;
    if (footprint.ContourCount() != 1)
        return {};
    const ContourView contour = footprint.Contour(0);
    size_t count = contour.PointCount();
    // A contour that repeats its first point at the end is still a quadrilateral, so five points
    // can count as four corners.
    if (count == 5 && contour.At(4) == contour.At(0))
        count = 4;
    if (count < 3)
        return {};
    if (count != 4)
        return AddGabledRoofGeneral(building);
    const double eaves = building.top - building.roofHeight;
    std::array<Point3, 4> corners;
    for (size_t i = 0; i < 4; i++)
        corners[i] = {double(contour.At(i).x), double(contour.At(i).y), eaves};
    const double l01 = std::hypot(corners[1].x - corners[0].x, corners[1].y - corners[0].y);
    const double l12 = std::hypot(corners[2].x - corners[1].x, corners[2].y - corners[1].y);
    // The ridge will run from the middle of v0-v1 to the middle of v2-v3, along v1-v2. Without
    // "across" it should follow the longer side: sides 20 and 10 compare false == false, so the
    // corners move on by one; sides 10 and 20 stay. The word "across" reverses both cases.
    if (building.attributes.roofOrientation.Equals("across") == (l12 > l01))
        std::rotate(corners.begin(), corners.begin() + 1, corners.end());
    const auto& [v0, v1, v2, v3] = corners;
    Point3 r1{(v0.x + v1.x) / 2, (v0.y + v1.y) / 2, building.top};
    Point3 r2{(v2.x + v3.x) / 2, (v2.y + v3.y) / 2, building.top};
    if (hipped) {
        // Moves each ridge end inward by half the shorter side. On a 10 by 20 rectangle with the
        // ridge along the long side, the ridge shrinks from 20 to 10; on a square both ends meet
        // at the centre and form a pyramid.
        const double inset = std::min(l01, l12) / 2;
        const double ridge = std::hypot(r2.x - r1.x, r2.y - r1.y);
        if (ridge > 0) {
            const double ux = (r2.x - r1.x) / ridge * inset, uy = (r2.y - r1.y) / ridge * inset;
            r1 = {r1.x + ux, r1.y + uy, r1.z};
            r2 = {r2.x - ux, r2.y - uy, r2.z};
        }
    }
    // The end triangles of a gabled roof stand upright above the eaves and continue the walls, so
    // they take the wall colour. Hipped ends slope and belong to the roof.
    const Color endColour = hipped ? building.roofColour : building.wallColour;
    // Every face's outer side points away from the middle of the eaves.
    const Point3 centre{(v0.x + v1.x + v2.x + v3.x) / 4, (v0.y + v1.y + v2.y + v3.y) / 4, eaves};
    // Emits the triangles of one face and takes the normal from the first alone. Comparing it with
    // the direction from the centre makes the result independent of which way round the footprint
    // runs.
    const auto face = [&](std::initializer_list<std::array<Point3, 3>> triangles, Color colour) {
        const size_t first = VertexCount();
        Point3 sum{0, 0, 0};
        for (const std::array<Point3, 3>& triangle : triangles) {
            AddTriangle(triangle[0], triangle[1], triangle[2]);
            for (const Point3& corner : triangle)
                sum = {sum.x + corner.x, sum.y + corner.y, sum.z + corner.z};
        }
        const std::array<Point3, 3>& firstTriangle = *triangles.begin();
        Point3 normal = BuildingCross(firstTriangle[0], firstTriangle[1], firstTriangle[2]);
        const double cornerCount = double(triangles.size() * 3);
        const Point3 away{sum.x / cornerCount - centre.x, sum.y / cornerCount - centre.y,
                          sum.z / cornerCount - centre.z};
        if (BuildingDot(normal, away) < 0)
            normal = BuildingNegated(normal);
        FinishPlanarFace(first, Point3::Normalized(normal), colour);
    };
    face({{v0, v1, r1}}, endColour);
    // The triangle with the eaves edge must stay first. On a square hipped roof r1 equals r2, so
    // the second triangle has no area and could not supply a normal.
    face({{v2, r2, v1}, {v1, r2, r1}}, building.roofColour);
    face({{v2, v3, r2}}, endColour);
    face({{v0, r1, v3}, {v3, r1, r2}}, building.roofColour);
    return {true, false};
}

// Handles footprints of three, five or more points by cutting them along a line through the
// centroid and sloping both sides away from it. The line takes the direction of the edge that best
// fits the contour's orientation.
TBuildingGeometry::TRoofResult TBuildingGeometry::AddGabledRoofGeneral(TBuildingState& building) {
    const ContourView contour = building.footprint.Contour(0);
    const size_t count = contour.PointCount();
    if (count < 3)
        return {};
    Point2<double> centroid, direction;
    contour.CentroidAndOrientation(centroid, direction);
    if (building.attributes.roofOrientation.Equals("across"))
        direction = {-direction.y, direction.x};
    const Rect box = contour.BoundingBox();
    // Edges at least a quarter of the larger box side long are preferred, so a short notch does
    // not set the ridge: a box of 40 by 20 asks for 10.
    const double threshold = 0.25 * std::max(double(box.Width()), double(box.Height()));
    Point2<double> bestEdge{0, 0}, bestLongEdge{0, 0};
    double bestAlignment = -1, bestLongAlignment = -1;
    for (size_t i = 0; i < count; i++) {
        const OutlinePoint c = contour.At(i);
        const OutlinePoint p = contour.At(i == 0 ? count - 1 : i - 1);
        const double dx = double(c.x) - double(p.x), dy = double(c.y) - double(p.y);
        if (dx == 0 || dy == 0)
            continue;
        const double length = std::hypot(dx, dy);
        const Point2<double> unit{dx / length, dy / length};
        // The absolute value treats an edge and its reverse alike: 1 is parallel to the wanted
        // direction, 0 is square to it.
        const double alignment = std::fabs(unit.x * direction.x + unit.y * direction.y);
        if (alignment > bestAlignment) {
            bestAlignment = alignment;
            bestEdge = unit;
        }
        if (length >= threshold && alignment > bestLongAlignment) {
            bestLongAlignment = alignment;
            bestLongEdge = unit;
        }
    }
    // The long alignment starts at -1 and real ones are not negative, so this test tells whether
    // any long edge was found.
    Point2<double> ridge = bestLongAlignment >= 0 ? bestLongEdge : bestEdge;
    // With no slanted edge (a footprint of axis-parallel sides) the split runs
    // along +x, as it does for a zero direction; both halves must then slope
    // away from that line, not one of them toward it.
    if (ridge.x == 0 && ridge.y == 0)
        ridge = {1, 0};
    Outline pieces;
    const size_t firstSide = MPath::TransformedAndClipped(contour, pieces, centroid, ridge);
    // With this angle, distance along the slope grows to the left of the ridge, and with the
    // second one to its right. For a ridge of (1, 0) they become y and -y, so both halves are
    // highest at the cut.
    const double firstAngle = std::atan2(-ridge.y, ridge.x);
    const double secondAngle = std::atan2(ridge.y, -ridge.x);
    for (size_t i = 0; i < pieces.ContourCount(); i++)
        AddSlopedRoof(building, pieces.Contour(i), false, i < firstSide ? firstAngle : secondAngle, false);
    return {true, true};
}

void TBuildingGeometry::AddPyramidalRoof(TBuildingState& building) {
    const double eaves = building.top - building.roofHeight;
    for (size_t c = 0; c < building.footprint.ContourCount(); c++) {
        const ContourView contour = building.footprint.Contour(c);
        const size_t count = contour.PointCount();
        if (count < 3)
            continue;
        const Point2<double> centre = BuildingContourCentroid(contour);
        const Point3 apex{centre.x, centre.y, building.top};
        // Each side is its own face with its own normal. Forcing that normal upward makes the
        // result the same for either direction of the contour.
        for (size_t i = 0; i < count; i++) {
            const OutlinePoint current = contour.At(i);
            const OutlinePoint previous = contour.At(i == 0 ? count - 1 : i - 1);
            const Point3 a{double(previous.x), double(previous.y), eaves};
            const Point3 b{double(current.x), double(current.y), eaves};
            const size_t first = VertexCount();
            AddTriangle(a, b, apex);
            Point3 normal = BuildingCross(a, b, apex);
            if (normal.z < 0)
                normal = BuildingNegated(normal);
            FinishPlanarFace(first, Point3::Normalized(normal), building.roofColour);
        }
    }
}

// Each footprint edge becomes a column of strips rising to the apex over the centroid. With 8
// rings that is seven quads and a closing triangle, 15 triangles for an edge.
void TBuildingGeometry::AddDomeRoof(TBuildingState& building) {
    const double rh = building.roofHeight;
    const double eaves = building.top - rh;
    const int32_t rings = DomeRingCount(rh, m_target.unitsPerMetre);
    for (size_t c = 0; c < building.footprint.ContourCount(); c++) {
        const ContourView contour = building.footprint.Contour(c);
        const size_t count = contour.PointCount();
        if (count < 3)
            continue;
        const Point2<double> m = BuildingContourCentroid(contour);
        // Follows a quarter circle: rings move toward the centroid by 1 - cos and rise by sin.
        // Ring 4 of 8 is at 45 degrees, about 29% of the way in and 71% of the way up. Ring 0 is
        // the footprint at the eaves, so it meets the walls.
        const auto ringPoint = [&](size_t index, int32_t ring) {
            const double angle = double(ring) * (KPi / 2) / double(rings);
            const double shrink = ring == 0 ? 0 : 1 - std::cos(angle);
            const double height = ring == 0 ? eaves : eaves + std::sin(angle) * rh;
            const OutlinePoint q = contour.At(index);
            return Point3{double(q.x) + (m.x - double(q.x)) * shrink, double(q.y) + (m.y - double(q.y)) * shrink,
                          height};
        };
        const Point3 apex{m.x, m.y, building.top};
        for (size_t i = 0; i < count; i++) {
            const size_t previous = i == 0 ? count - 1 : i - 1;
            for (int32_t ring = 1; ring <= rings; ring++) {
                const size_t first = VertexCount();
                const Point3 c0 = ringPoint(i, ring - 1), p0 = ringPoint(previous, ring - 1);
                Point3 normal;
                if (ring < rings) {
                    const Point3 c1 = ringPoint(i, ring), p1 = ringPoint(previous, ring);
                    AddTriangle(c0, c1, p0);
                    AddTriangle(p0, c1, p1);
                    // One normal serves both triangles, because the ends of an edge shrink toward
                    // the same point by the same factor and the strip stays flat.
                    normal = BuildingCross(c0, c1, p0);
                } else {
                    AddTriangle(c0, apex, p0);
                    normal = BuildingCross(c0, apex, p0);
                }
                if (normal.z < 0)
                    normal = BuildingNegated(normal);
                FinishPlanarFace(first, Point3::Normalized(normal), building.roofColour);
            }
        }
    }
}

void TBuildingGeometry::AddTriangle(const Point3& a, const Point3& b, const Point3& c) {
    std::vector<float>& positions = *m_target.positions;
    for (const Point3* corner : {&a, &b, &c}) {
        positions.push_back(float(corner->x));
        positions.push_back(float(corner->y));
        positions.push_back(float(corner->z));
    }
}

// The outward normal need only be on the right side for the winding, but the shading takes it as a
// unit vector.
void TBuildingGeometry::FinishPlanarFace(size_t firstVertex, const Point3& outwardNormal, Color colour) {
    std::vector<float>& positions = *m_target.positions;
    // Tile y runs north as the map's, and the frame's matrix takes the map to
    // the window without a mirror, so a triangle is front-facing in the
    // window when its cross product in tile axes points to its outer side.
    for (size_t v = firstVertex; v + 3 <= VertexCount(); v += 3) {
        float* corner = positions.data() + v * 3;
        const Point3 a{corner[0], corner[1], corner[2]};
        const Point3 b{corner[3], corner[4], corner[5]};
        const Point3 c{corner[6], corner[7], corner[8]};
        // Swapping the second and third corners reverses the triangle without moving it.
        if (BuildingDot(BuildingCross(a, b, c), outwardNormal) < 0)
            std::swap_ranges(corner + 3, corner + 6, corner + 6);
    }
    AddShadedColours(firstVertex, BuildingIsZero(outwardNormal) ? Point3{1, 0, 0} : outwardNormal, colour);
}

// Expects the colours to be filled exactly up to firstVertex. It appends rather than overwrites,
// so calling it twice for the same vertices would shift the colours of all later ones.
void TBuildingGeometry::AddShadedColours(size_t firstVertex, const Point3& normal, Color colour) {
    const Color shaded = ShadedColour(colour, normal);
    std::vector<uint8_t>& colours = *m_target.colours;
    for (size_t v = firstVertex; v < VertexCount(); v++) {
        colours.push_back(uint8_t(shaded.Red()));
        colours.push_back(uint8_t(shaded.Green()));
        colours.push_back(uint8_t(shaded.Blue()));
    }
}

} // namespace ZandrivelCore
