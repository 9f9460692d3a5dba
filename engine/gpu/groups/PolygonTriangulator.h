#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ZandrivelCore {

class MPath;

// How a float triangulation gives its vertices a height.
enum class TriangulationHeights {
    // Every vertex at the first height.
    Constant,
    // One height a point, starting again at the first for each contour.
    PerVertex,
};

// Fills of paths as independent triangles in a tile's 16-bit position array,
// by the odd winding rule: a point is inside when an odd number of contours
// surround it, so holes and overlaps come out unfilled. Contours of fewer
// than three points, and straight horizontal or vertical ones, add nothing.
class TPolygonTriangulator {
public:
    explicit TPolygonTriangulator(std::vector<int16_t>& target) noexcept : m_target(&target) {}
    // Appends x, y of every triangle corner (tile units cut toward zero);
    // returns the number of vertices appended, 0 when the tessellation failed.
    size_t Triangulate(const MPath& path);

private:
    std::vector<int16_t>* m_target;
};

// The same with x, y, z floats, for buildings.
class TFloatPolygonTriangulator {
public:
    explicit TFloatPolygonTriangulator(std::vector<float>& target) noexcept : m_target(&target) {}
    // Appends x, y, z of every triangle corner with the heights as the mode
    // says (a missing height counts as 0); returns the number of vertices appended.
    size_t Triangulate(const MPath& path, std::span<const double> heights, TriangulationHeights mode);

private:
    std::vector<float>* m_target;
};

} // namespace ZandrivelCore
