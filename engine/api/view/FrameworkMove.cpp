/*
 * Converts coordinates and moves the view: panning, zooming, rotating, scaling, resizing and
 * switching perspective. Public calls run their work inside ResultOf, which turns a thrown failure
 * into a code, and the calls that move the view finish with ViewChangeSteps once the map has its
 * new transform. Conversions pass the perspective context, which is null while perspective is off,
 * so the same code serves flat and tilted views. The view limits are kept in map units and
 * converted to display pixels whenever the view is checked against them.
 */
#include "api/framework/Framework.h"
#include "api/view/FrameworkView.h"
#include "foundation/core/Result.h"
#include "geometry/shapes/Outline.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "graphics/context/PerspectiveGraphicsContext.h"
#include "rendering/dataset/FrameworkMapDataSet.h"
#include "rendering/view/Map.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ZandrivelCore {

// The stride is the distance in bytes from one x to the next, and likewise for y, so coordinates
// can be converted inside larger records.
uint32_t Framework::ConvertCoords(double* x, double* y, size_t strideBytes, size_t count, CoordType from,
                                  CoordType to) {
    if (from == to)
        return Result::Success;
    return ResultOf([&] { m_map->ConvertCoords(x, y, strideBytes, count, from, to, PerspectiveContext()); });
}

Point2<double> Framework::ConvertPoint(const Point2<double>& point, CoordType from, CoordType to, uint32_t& code) {
    code = Result::Success;
    if (from == to)
        return point;
    Point2<double> result;
    code = ResultOf([&] { result = ConvertPointNoError(point, from, to); });
    // A failure gives (0, 0), which can also be a real result, so callers must look at the code.
    return code == Result::Success ? result : Point2<double>(0, 0);
}

// Despite its name this lets a conversion failure be thrown; it is meant to be called inside a
// ResultOf.
Point2<double> Framework::ConvertPointNoError(const Point2<double>& point, CoordType from, CoordType to) {
    if (from == to)
        return point;
    return m_map->ConvertPoint(point, from, to, PerspectiveContext());
}

uint32_t Framework::ConvertMapGeometry(MapGeometry& geometry, CoordType to) {
    return ResultOf([&] { ConvertMapGeometrySteps(geometry, to); });
}

// Rewrites the vertices in place and sets the new type only after every contour has been
// converted. The checks against m_viewLimits therefore convert a copy, which keeps the stored
// limits in map units.
void Framework::ConvertMapGeometrySteps(MapGeometry& geometry, CoordType to) {
    if (geometry.coordType != to) {
        for (MapGeometry::VertexList& contour : geometry.contours) {
            if (contour.empty())
                continue;
            // A vertex is x, y, then its type: x at the start, y 8 bytes on.
            m_map->ConvertCoords(&contour.front().x, &contour.front().y, sizeof(MapGeometry::Vertex), contour.size(),
                                 geometry.coordType, to, PerspectiveContext());
        }
    }
    geometry.coordType = to;
}

Outline Framework::ToMapOutline(const MapGeometry& geometry) {
    return m_map->GeometryToMapOutline(geometry, PerspectiveContext());
}

uint32_t Framework::Pan(const Point2<double>& from, CoordType fromType, const Point2<double>& to, CoordType toType) {
    return ResultOf([&] { PanSteps(from, fromType, to, toType); });
}

// The map point under the first position ends up under the second. The two may have different
// types, which lets SetViewCentre bring a point given in degrees to the display centre in pixels.
void Framework::PanSteps(const Point2<double>& from, CoordType fromType, const Point2<double>& to, CoordType toType) {
    m_map->Pan(from.x, from.y, fromType, to.x, to.y, toType, PerspectiveContext());
    ViewChangeSteps();
}

uint32_t Framework::SetViewCentre(const Point2<double>& point, CoordType type) {
    return ResultOf([&] {
        PanSteps(point, type, Point2<double>(m_view->Width() * 0.5, m_view->Height() * 0.5), CoordType::DisplayPixels);
    });
}

uint32_t Framework::PanDisplay(const Point& from, const Point& to) {
    return ResultOf([&] {
        PanSteps(Point2<double>(from.x, from.y), CoordType::DisplayPixels, Point2<double>(to.x, to.y),
                 CoordType::DisplayPixels);
    });
}

uint32_t Framework::PanFromCentre(int32_t dx, int32_t dy) {
    // Integer halves, as the limits use: the centre pixel of an odd size.
    const int32_t x = m_view->Width() / 2, y = m_view->Height() / 2;
    return ResultOf([&] {
        // The centre is dragged against the offset, so the view itself moves by (dx, dy): in a
        // display 801 wide, dx = 10 takes pixel 400 to 390. Subtracting as doubles keeps an
        // extreme offset from overflowing.
        PanSteps(Point2<double>(x, y), CoordType::DisplayPixels, Point2<double>(double(x) - dx, double(y) - dy),
                 CoordType::DisplayPixels);
    });
}

// Holds the map's view transform only; the perspective settings are not part of it.
Framework::SavedView Framework::SaveView() { return {m_map->View()}; }

// The transform itself comes back: rotating, zooming and panning a transform
// that holds a NaN keeps the NaN.
void Framework::RestoreView(const SavedView& saved) { m_map->SetViewTransform(saved); }

uint32_t Framework::ZoomAndRotate(double angleDegrees, double factor, const Point2<double>& point, CoordType type) {
    return ResultOf([&] { ZoomAndRotateSteps(angleDegrees, factor, point, type); });
}

void Framework::ZoomAndRotateSteps(double angleDegrees, double factor, const Point2<double>& point, CoordType type) {
    // Taken before anything moves, for the way back when the zoom leaves the display centre
    // without a valid map position.
    const SavedView saved = SaveView();
    Point2<double> display = point;
    if (type != CoordType::MapUnits)
        display = m_map->ConvertPoint(point, type, CoordType::MapUnits, PerspectiveContext());
    // The fixed point goes through map units in two steps: the first undoes the perspective, the
    // second, without a context, gives the flat display pixel that the map's own zoom is called
    // with.
    display = m_map->ConvertPoint(display, CoordType::MapUnits, CoordType::DisplayPixels, nullptr);
    // A zoom to a centre that is not a number fails already while the
    // scale is measured there; it is undone all the same.
    const uint32_t zoomed =
        ResultOf([&] { m_map->ZoomAndRotate(angleDegrees * std::numbers::pi / 180, factor, display.x, display.y); });
    const Point2<double> centre(m_map->DisplayWidth() * 0.5, m_map->DisplayHeight() * 0.5);
    const Point2<double> mapCentre =
        m_map->ConvertPoint(centre, CoordType::DisplayPixels, CoordType::MapUnits, nullptr);
    // Tested before the zoom's own code, so that a view turned into NaN is put back and reported
    // as an overflow whether or not the zoom itself failed.
    if (std::isnan(mapCentre.x) || std::isnan(mapCentre.y)) {
        RestoreView(saved);
        throw Result(Result::ProjectionOverflow);
    }
    if (zoomed != Result::Success)
        throw Result(zoomed);
    if (!m_viewLimits.contours.front().empty()) {
        MapGeometry limits = m_viewLimits;
        if (ResultOf([&] { ConvertMapGeometrySteps(limits, CoordType::DisplayPixels); }) == Result::Success) {
            const RectFP box = limits.Bounds();
            const double w = box.maxX - box.minX, h = box.maxY - box.minY;
            const double width = m_view->Width(), height = m_view->Height();
            // Applies only when the limits are smaller than the display both ways. The smaller
            // ratio makes them fill one direction without exceeding the other: limits of 400 by
            // 200 in an 800 by 600 display give ratios 2 and 3, so the zoom by 2 makes them 800 by
            // 400. Requiring positive sizes also avoids dividing by zero.
            if (w > 0 && w < width && h > 0 && h < height)
                m_map->ZoomAndRotate(0, std::min(height / h, width / w), display.x, display.y);
        }
    }
    ViewChangeSteps();
}

uint32_t Framework::Zoom(double factor) {
    return ResultOf([&] {
        ZoomAndRotateSteps(0, factor, Point2<double>(m_view->Width() * 0.5, m_view->Height() * 0.5),
                           CoordType::DisplayPixels);
    });
}

uint32_t Framework::ZoomAt(double factor, const Point2<double>& point, CoordType type) {
    return ResultOf([&] { ZoomAndRotateSteps(0, factor, point, type); });
}

double Framework::Rotation() const { return m_map->Rotation(); }

uint32_t Framework::SetRotation(double degrees) {
    return ResultOf([&] {
        m_map->SetRotation(degrees);
        ViewChangeSteps();
    });
}

double Framework::ScaleDenominator() const { return m_map->ScaleDenominator(); }

uint32_t Framework::SetScaleDenominator(double denominator) {
    return ResultOf([&] {
        m_map->SetScale(denominator);
        ViewChangeSteps();
    });
}

uint32_t Framework::SetTrueScaleDenominator(double denominator) {
    return ResultOf([&] {
        m_map->SetTrueScale(denominator);
        ViewChangeSteps();
    });
}

// An unchanged size returns early, so ViewChangeSteps does not run for it.
uint32_t Framework::Resize(int32_t width, int32_t height) {
    if (width == m_map->DisplayWidth() && height == m_map->DisplayHeight())
        return Result::Success;
    return ResultOf([&] {
        m_view->SetSize(width, height);
        ViewChangeSteps();
    });
}

uint32_t Framework::SetViewLimits(double minimumScale, double maximumScale) {
    return ResultOf([&] {
        // The limits are a snapshot of the data's extent at the time of the call.
        m_viewLimits = MapGeometry(m_mapDataSet->Extent(), CoordType::MapUnits);
        m_viewLimitsFollowExtent = true;
        m_map->SetScaleLimits(minimumScale, maximumScale);
    });
}

// Brings the view back inside the limits and returns true if it had to move it. It calls the map
// directly rather than PanSteps, so it does not start another ViewChangeSteps. Without limits, or
// when they cannot be converted, the view stays as it is.
bool Framework::ViewChanged() {
    if (m_viewLimits.contours.empty() || m_viewLimits.contours.front().empty())
        return false;
    MapGeometry limits = m_viewLimits;
    if (ResultOf([&] { ConvertMapGeometrySteps(limits, CoordType::DisplayPixels); }) != Result::Success)
        return false;
    const RectFP box = limits.Bounds();
    const int32_t width = m_view->Width(), height = m_view->Height();
    // The limits must fall short by more than a pixel in both directions before the view is fitted
    // to them again. In an 800 by 600 display a box of 790 by 590 is refitted, one of 799.5 by 590
    // is not.
    if (width - 1 > box.maxX - box.minX && height - 1 > box.maxY - box.minY) {
        m_map->SetView(m_viewLimits, 0, 0, ExtentClamp::None, PerspectiveContext());
        return true;
    }
    // Pulls an edge that left a gap back to the display edge, but never
    // further than the other side overhangs.
    const auto shift = [](double min, double max, int32_t size) {
        // Whole pixels only, so a gap of less than one pixel is ignored. With a size of 800, a box
        // from -50 to 770 has lead -50 and trail 30 and gives -30, closing the gap. A box from 40
        // to 820 gives 20, since moving further would open a gap on the other side. When both
        // sides overhang or both leave a gap, the result is 0.
        const double lead = std::trunc(min), trail = std::trunc(size - max);
        if (lead < 0 && trail > 0)
            return -std::min(trail, -lead);
        if (lead > 0 && trail < 0)
            return std::min(-trail, lead);
        return 0.0;
    };
    const double shiftX = shift(box.minX, box.maxX, width);
    const double shiftY = shift(box.minY, box.maxY, height);
    if (shiftX == 0 && shiftY == 0)
        return false;
    // Subtracting the shift moves the map the other way: -30 takes the centre from 400 to 430.
    const double x = width / 2, y = height / 2;
    m_map->Pan(x, y, CoordType::DisplayPixels, x - shiftX, y - shiftY, CoordType::DisplayPixels, PerspectiveContext());
    return true;
}

bool Framework::Perspective() const { return m_view->Perspective(); }

uint32_t Framework::SetPerspective(bool on) {
    if (on == m_view->Perspective())
        return Result::Success;
    return ResultOf([&] {
        m_view->SetPerspective(on);
        ViewChangeSteps();
    });
}

PerspectiveParam Framework::GetPerspectiveParam() const { return m_view->Param(); }

uint32_t Framework::SetPerspectiveParam(const PerspectiveParam& param) {
    return ResultOf([&] {
        // Saved before the settings are applied, because a fixed azimuth or position among them
        // already moves the map.
        const SavedView saved = SaveView();
        m_view->SetPerspectiveParam(param);
        // With perspective off the settings are stored for later and the view needs no update.
        if (!m_view->Perspective())
            return;
        // A view that cannot be updated falls back to the one before, silently.
        if (ResultOf([&] { ViewChangeSteps(); }) != Result::Success)
            RestoreView(saved);
    });
}

GraphicsContext* Framework::PerspectiveContext() { return m_view->PerspectiveContext(); }

} // namespace ZandrivelCore
