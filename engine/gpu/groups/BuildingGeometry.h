#pragma once

#include "foundation/core/String.h"
#include "graphics/paint/Color.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ZandrivelCore {

class MapObject;
class MContour;
class MPath;
struct Point3;

// The texts of a building's attributes, as its map object carries them:
// heights as distances, colours as colour text, the roof's shape words.
struct TBuildingAttributes {
    // "_t", "_b" and "_roof:height".
    Text top, bottom, roofHeight;
    // "_building:colour" and "_roof:colour".
    Text buildingColour, roofColour;
    // "_roof:shape", "_roof:direction", "_roof:slope:direction", "_roof:orientation".
    Text roofShape, roofDirection, roofSlopeDirection, roofOrientation;

    // Views of the object's attributes, valid while the object lives.
    static TBuildingAttributes Of(const MapObject& object);
};

// Where the building builder writes, and what it takes from its tile.
struct TBuildingTarget {
    // x, y, z floats in tile units, three vertices a triangle.
    std::vector<float>* positions = nullptr;
    // r, g, b bytes, one triple a vertex.
    std::vector<uint8_t>* colours = nullptr;
    double unitsPerMetre = 1;
    // Degrees: the tile's grid north, which skillion directions are turned by.
    double northAzimuthDegrees = 0;
};

// A distance attribute as tile units: not finite counts as 0, and the metres
// are held to ±10000 so that no vertex leaves the float range.
double BuildingHeightUnits(const MString& text, double unitsPerMetre) noexcept;
// The number of rings of a dome roof rh tile units high: one for every 3
// metres, at least 8 and at most 64.
int32_t DomeRingCount(double roofHeightUnits, double unitsPerMetre) noexcept;
// The angle in degrees of a skillion direction (compass word in any ASCII
// case, or a number over the whole text, negative ones turned by 360);
// false when the text is neither.
bool SkillionDirectionDegrees(const MString& text, double& degrees);

// Builds lit solids of buildings into a tile's building arrays: walls from
// the bottom to the eaves and a flat, skillion, gabled, hipped, pyramidal or
// dome roof, shaded per face by a light from (-1, -1, 2). Every triangle is
// wound so that its outer side faces the viewer once the tile matrix has
// flipped y: walls by their contour's orientation and nesting, roofs facing up.
class TBuildingGeometry {
public:
    explicit TBuildingGeometry(const TBuildingTarget& target);

    // Adds one building: its footprint in tile units, its attribute texts,
    // the default wall colour of its style and the frame's building colour.
    void AddBuilding(const MPath& footprint, const TBuildingAttributes& attributes, Color styleColour,
                     Color buildingColour);

    // A translucent colour made opaque by moving it toward white.
    static Color OpaqueShadeBase(Color colour) noexcept;
    // The shaded colour of a face with the unit normal.
    static Color ShadedColour(Color colour, const Point3& normal) noexcept;

private:
    struct TRoofResult {
        bool built = false;
        bool wallsBuilt = false;
    };
    struct TBuildingState;

    TRoofResult AddSkillionRoof(TBuildingState& building);
    void AddSlopedRoof(TBuildingState& building, const MContour& contour, bool hole, double angle, bool wallsAlways);
    TRoofResult AddGabledRoof(TBuildingState& building, bool hipped);
    TRoofResult AddGabledRoofGeneral(TBuildingState& building);
    void AddPyramidalRoof(TBuildingState& building);
    void AddDomeRoof(TBuildingState& building);
    void AddFlatRoof(TBuildingState& building);
    void AddWalls(TBuildingState& building);
    // Walls under every edge of the contour with an end at or below wallBelow,
    // from the bottom up to each point's top.
    void AddContourWalls(const MContour& contour, bool hole, double bottom, const std::vector<double>& tops,
                         double wallBelow, Color colour);

    void AddTriangle(const Point3& a, const Point3& b, const Point3& c);
    // Turns the triangles from the vertex on so that the normal is their outer
    // side, and colours them as one face.
    void FinishPlanarFace(size_t firstVertex, const Point3& outwardNormal, Color colour);
    // Colours the vertices from the first on as one face.
    void AddShadedColours(size_t firstVertex, const Point3& normal, Color colour);
    size_t VertexCount() const noexcept { return m_target.positions->size() / 3; }

    TBuildingTarget m_target;
};

} // namespace ZandrivelCore
