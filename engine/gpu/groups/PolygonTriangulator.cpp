/*
 * Turns the contours of a path into independent triangles by the odd winding rule and appends them
 * to a caller's array. Both variants drop contours that cannot enclose an area, tessellate the
 * rest together, so that inner contours cut holes, and convert the corners. One writes x and y as
 * shorts, the other x, y and z as floats.
 */
#include "gpu/groups/PolygonTriangulator.h"

#include "geometry/shapes/Path.h"
#include "gpu/drawdata/TileUnits.h"
#include "gpu/groups/GluTessellation.h"

namespace ZandrivelCore {

namespace {

// A contour whose points all share x or all share y encloses nothing; the
// tessellator would only spend time on it.
bool TriangulatorContourIsStraight(const ContourView& contour) {
    // Needs at least one point, which the caller's count check ensures. Slanted straight contours
    // are not caught: (0,0), (1,1), (2,2) shares neither x nor y.
    bool sameX = true, sameY = true;
    const OutlinePoint first = contour.At(0);
    for (size_t i = 1; i < contour.PointCount() && (sameX || sameY); i++) {
        const OutlinePoint p = contour.At(i);
        sameX = sameX && p.x == first.x;
        sameY = sameY && p.y == first.y;
    }
    return sameX || sameY;
}

double TriangulatorHeightAt(std::span<const double> heights, TriangulationHeights mode, size_t index) {
    if (heights.empty())
        return 0;
    if (mode == TriangulationHeights::Constant)
        return heights[0];
    // The index restarts with each contour, so all contours read the same heights from the start;
    // a point beyond the list gets 0.
    return index < heights.size() ? heights[index] : 0;
}

std::vector<std::vector<TTessellatorVertex>> TriangulatorContours(const MPath& path, std::span<const double> heights,
                                                                  TriangulationHeights mode) {
    std::vector<std::vector<TTessellatorVertex>> contours;
    for (size_t c = 0; c < path.ContourCount(); c++) {
        const ContourView contour = path.Contour(c);
        if (contour.PointCount() < 3 || TriangulatorContourIsStraight(contour))
            continue;
        std::vector<TTessellatorVertex>& vertices = contours.emplace_back();
        vertices.reserve(contour.PointCount());
        for (size_t i = 0; i < contour.PointCount(); i++) {
            const OutlinePoint p = contour.At(i);
            vertices.push_back({double(p.x), double(p.y), TriangulatorHeightAt(heights, mode, i)});
        }
    }
    return contours;
}

} // namespace

size_t TPolygonTriangulator::Triangulate(const MPath& path) {
    const auto contours = TriangulatorContours(path, {}, TriangulationHeights::Constant);
    std::vector<TTessellatorVertex> corners;
    // Failure leaves the target untouched, as corners are copied only afterwards. A square gives 6
    // corners, so 12 shorts are added and 6 is returned.
    if (contours.empty() || !TessellateOddWinding(contours, corners))
        return 0;
    m_target->reserve(m_target->size() + corners.size() * 2);
    for (const TTessellatorVertex& corner : corners) {
        m_target->push_back(TileUnitsToShort(corner.x));
        m_target->push_back(TileUnitsToShort(corner.y));
    }
    return corners.size();
}

size_t TFloatPolygonTriangulator::Triangulate(const MPath& path, std::span<const double> heights,
                                              TriangulationHeights mode) {
    const auto contours = TriangulatorContours(path, heights, mode);
    std::vector<TTessellatorVertex> corners;
    if (contours.empty() || !TessellateOddWinding(contours, corners))
        return 0;
    m_target->reserve(m_target->size() + corners.size() * 3);
    for (const TTessellatorVertex& corner : corners) {
        m_target->push_back(float(corner.x));
        m_target->push_back(float(corner.y));
        // Where contours cross, z is a weighted blend: heights 0, 0, 4 and 4 at equal weights give
        // 2.
        m_target->push_back(float(corner.z));
    }
    return corners.size();
}

} // namespace ZandrivelCore
