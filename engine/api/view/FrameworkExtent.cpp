/*
 * Answers where the map and the view lie in a requested coordinate type, and gives the transforms
 * behind those answers. Extents are found by converting the four corners of a rectangle and boxing
 * the results, since a rotated or tilted view need not keep the sides parallel to the axes; map
 * extents in degrees are instead merged map by map. The public calls wrap the throwing Steps
 * methods in ResultOf, so those can call one another and still report a single code.
 */
#include "api/framework/Framework.h"
#include "api/view/FrameworkView.h"
#include "foundation/core/Result.h"
#include "geometry/projection/Projection.h"
#include "mapdata/db/MapDataBase.h"
#include "rendering/dataset/FrameworkMapDataSet.h"
#include "rendering/view/Map.h"

#include <algorithm>
#include <array>

namespace ZandrivelCore {

namespace {

// The box of the points; the first sets it.
RectFP BoxOf(const Point2<double>* points, size_t count) {
    // Needs at least one point. Starting from the first point rather than from zero keeps the
    // origin out of the box.
    RectFP box(points[0].x, points[0].y, points[0].x, points[0].y);
    for (size_t i = 1; i < count; ++i) {
        box.minX = std::min(box.minX, points[i].x);
        box.minY = std::min(box.minY, points[i].y);
        box.maxX = std::max(box.maxX, points[i].x);
        box.maxY = std::max(box.maxY, points[i].y);
    }
    return box;
}

void Write(const RectFP& box, double& minX, double& minY, double& maxX, double& maxY) {
    minX = box.minX;
    minY = box.minY;
    maxX = box.maxX;
    maxY = box.maxY;
}

} // namespace

uint32_t Framework::ConvertCoordArray(double* coordinates, size_t doubleCount, CoordType from, CoordType to) {
    if (from == to)
        return Result::Success;
    return ResultOf([&] { m_map->ConvertPoints(coordinates, doubleCount, from, to, PerspectiveContext()); });
}

// Reports (1, 1), no distortion, when the main map has no projection or when a step fails; the
// caller cannot tell these from a true scale of 1.
Point2<double> Framework::ProjectionScaleAt(const Point2<double>& point, CoordType type) {
    Point2<double> scale(1, 1);
    const uint32_t code = ResultOf([&] {
        const Point2<double> degrees = ConvertPointNoError(point, type, CoordType::Degrees);
        const std::shared_ptr<const Projection>& projection = m_map->MainDataBase()->GetProjection();
        if (projection)
            scale = projection->ScaleAt(degrees);
    });
    return code == Result::Success ? scale : Point2<double>(1, 1);
}

ViewTransform Framework::MapTransform() const { return m_map->View(); }

Transform3D Framework::ProjectionTransform() const {
    Transform3D transform(m_map->View().Forward());
    // The view transform gives 1/64 pixels; z is scaled alike so that heights keep their proportion.
    transform.Scale(1.0 / 64, 1.0 / 64, 1.0 / 64);
    if (m_view->Perspective()) {
        // The projection works on flat display pixels, so it comes after the scaling: 6400 view
        // units are 100 pixels by the time they reach it.
        transform.Concat(m_view->Matrices().projection);
        transform.Translate(0, 0, -1);
    }
    return transform;
}

Transform3D Framework::PerspectiveTransform() const { return m_view->Matrices().projection; }

uint32_t Framework::GetMapExtent(CoordType type, double& minX, double& minY, double& maxX, double& maxY) {
    return ResultOf([&] { GetMapExtentSteps(type, minX, minY, maxX, maxY); });
}

void Framework::GetMapExtentSteps(CoordType type, double& minX, double& minY, double& maxX, double& maxY) {
    if (type == CoordType::Degrees) {
        const std::shared_ptr<const CMapDataBaseArray> maps = m_map->MapDataBaseArray();
        RectFP box(0, 0, 0, 0);
        // Tells an empty start from a real box. Without it the initial zeros would be merged in,
        // and a single map spanning 10 to 12 degrees would be reported as 0 to 12.
        bool any = false;
        for (const std::shared_ptr<CMapDataBase>& map : *maps) {
            const RectFP extent = map->ExtentInDegrees();
            if (extent.IsEmpty())
                continue;
            // Extents (10, 50, 12, 52) and (11, 49, 15, 51) merge to (10, 49, 15, 52).
            box = any ? RectFP(std::min(box.minX, extent.minX), std::min(box.minY, extent.minY),
                               std::max(box.maxX, extent.maxX), std::max(box.maxY, extent.maxY))
                      : extent;
            any = true;
        }
        // With no maps, or only empty ones, this writes four zeros.
        Write(box, minX, minY, maxX, maxY);
        return;
    }
    const RectFP extent = m_mapDataSet->Extent();
    std::array<Point2<double>, 4> corners = {
        Point2<double>(extent.minX, extent.minY), Point2<double>(extent.minX, extent.maxY),
        Point2<double>(extent.maxX, extent.maxY), Point2<double>(extent.maxX, extent.minY)};
    for (Point2<double>& corner : corners)
        corner = ConvertPointNoError(corner, CoordType::MapUnits, type);
    // The results are written last, so a conversion that throws leaves the caller's values as they
    // were.
    Write(BoxOf(corners.data(), corners.size()), minX, minY, maxX, maxY);
}

// The array receives minX, minY, maxX, maxY and must have room for four doubles.
uint32_t Framework::GetMapExtentRect(CoordType type, double* rect) {
    return ResultOf([&] { GetMapExtentSteps(type, rect[0], rect[1], rect[2], rect[3]); });
}

uint32_t Framework::GetViewCorners(CoordType type, Point2<double>* corners) {
    return ResultOf([&] { GetViewCornersSteps(type, corners); });
}

// The corners run around the display from (0, 0): an 800 by 600 view gives (0, 0), (800, 0), (800,
// 600), (0, 600). They are converted in place, so after a failure the array can hold a mix of
// display pixels and converted points.
void Framework::GetViewCornersSteps(CoordType type, Point2<double>* corners) {
    const double width = m_map->DisplayWidth(), height = m_map->DisplayHeight();
    corners[0] = {0, 0};
    corners[1] = {width, 0};
    corners[2] = {width, height};
    corners[3] = {0, height};
    if (type == CoordType::DisplayPixels)
        return;
    for (size_t i = 0; i < 4; ++i)
        m_map->ConvertCoords(&corners[i].x, &corners[i].y, sizeof(Point2<double>), 1, CoordType::DisplayPixels, type,
                             PerspectiveContext());
}

uint32_t Framework::GetViewExtent(CoordType type, double& minX, double& minY, double& maxX, double& maxY) {
    return ResultOf([&] { GetViewExtentSteps(type, minX, minY, maxX, maxY); });
}

void Framework::GetViewExtentSteps(CoordType type, double& minX, double& minY, double& maxX, double& maxY) {
    // A local array keeps such a half-converted state away from the caller.
    Point2<double> corners[4];
    GetViewCornersSteps(type, corners);
    Write(BoxOf(corners, 4), minX, minY, maxX, maxY);
}

uint32_t Framework::GetViewExtentRect(CoordType type, double* rect) {
    return ResultOf([&] { GetViewExtentSteps(type, rect[0], rect[1], rect[2], rect[3]); });
}

} // namespace ZandrivelCore
