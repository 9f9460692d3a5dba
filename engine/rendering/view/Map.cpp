/*
 * Keeps the view of a map together with the style compiled for it, and hands drawing to
 * CMapDrawer. Coordinates are converted by way of map units, using the view transform and the data
 * set's main map. Methods that move or zoom the view change the transform and then call
 * UpdateScale, which drops the compiled style when the scale or its rounded form changes; a change
 * of style settings drops it too. EnsureStyle compiles a style again when one is next needed. The
 * scale depends on the main map's projection, so the constructor refuses a data set without a main
 * map.
 */
#include "rendering/view/Map.h"

#include "foundation/core/Angles.h"
#include "foundation/core/Result.h"
#include "foundation/core/WorkerPool.h"
#include "geometry/projection/Geodesic.h"
#include "geometry/projection/Projection.h"
#include "geometry/shapes/MapGeometry.h"
#include "geometry/shapes/Outline.h"
#include "geometry/shapes/PointSequence.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "graphics/context/Engine.h"
#include "graphics/context/GraphicsContext.h"
#include "graphics/icons/Icon.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/heights/TerrainHeightFinder.h"
#include "mapdata/objects/MapObject.h"
#include "rendering/dataset/FrameworkEngine.h"
#include "rendering/dataset/FrameworkMapDataSet.h"
#include "rendering/draw/MapDrawParam.h"
#include "rendering/draw/StripWorkers.h"
#include "rendering/draw/internal/KeptMapStore.h"
#include "rendering/draw/internal/MapDrawer.h"
#include "rendering/labels/Label.h"
#include "rendering/labels/LabelTestContexts.h"
#include "rendering/notices/NoticeManager.h"
#include "rendering/style/DrawingStyle.h"
#include "rendering/style/MapStyle.h"
#include "rendering/view/internal/CreateMapStyle.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace ZandrivelCore {

namespace {

// Millimetres per point (25.4 / 72): the resolution in points gives a pixel's size on paper.
constexpr double KMillimetresPerPoint = 0.35277777777777775;
// The alpha the night set gives an opaque night colour.
constexpr uint32_t KTranslucentNightAlpha = 0xBF;

// Rounds to two significant digits above 100, so that small moves of the view
// keep the scale styles are compiled for: 155 gives 160, 1001 gives 1000 and
// 12345 gives 12000; up to 100 a value stays.
int64_t RoundToTwoDigits(int64_t value) {
    if (value <= 100)
        return value;
    // The power of ten f with f x 100 the first at or above the value, that is 10^(ceil(log10 value) - 2).
    int64_t step = 1;
    while (step * 100 < value)
        step *= 10;
    // Half a step is added first so that the integer division rounds to the nearest step, halves
    // upwards: 1250 has step 100, and (1250 + 50) / 100 * 100 gives 1300.
    return (value + step / 2) / step * step;
}

// Coordinate i of an array whose values lie strideBytes apart.
double& StridedValue(double* base, size_t strideBytes, size_t index) {
    // The offset is counted in bytes, so the doubles may be members of a larger struct; the stride
    // must be the distance from one element to the next.
    return *reinterpret_cast<double*>(reinterpret_cast<char*>(base) + strideBytes * index);
}

// One box around the vertices of all contours together, in the geometry's own coordinates: callers
// convert the geometry first.
RectFP BoundsOf(const MapGeometry& geometry) {
    TPointBounds bounds;
    for (const MapGeometry::VertexList& contour : geometry.contours) {
        for (const MapGeometry::Vertex& vertex : contour)
            bounds.Add({vertex.x, vertex.y});
    }
    return bounds.Bounds();
}

// A value that is not a finite number would stay in the view transform for
// good: every later move keeps it.
void RequireFinite(double value) {
    if (!std::isfinite(value))
        throw Result(Result::InvalidArgument);
}

void RequireFinite(const Point2<double>& point) {
    RequireFinite(point.x);
    RequireFinite(point.y);
}

Point2<double> CentreOf(const RectFP& box) { return {(box.minX + box.maxX) * 0.5, (box.minY + box.maxY) * 0.5}; }

// A closed four-point geometry around the rectangle.
MapGeometry RectGeometry(const RectFP& rect, CoordType type) {
    MapGeometry geometry;
    geometry.coordType = type;
    geometry.closed = true;
    // The corners run counter-clockwise where y points up. The first is not repeated at the end,
    // since closed already joins the ring.
    geometry.contours.push_back(
        {{rect.minX, rect.minY, 0}, {rect.maxX, rect.minY, 0}, {rect.maxX, rect.maxY, 0}, {rect.minX, rect.maxY, 0}});
    return geometry;
}

} // namespace

// The label test contexts are made at the size of the display and include such a bitmap, so the
// widest display allowed has to fit into one.
static_assert(CMap::KMaxDisplaySide <= C32BitColorBitmapGraphicsContext::KMaxWidth);

// Limits each side and the area. A side below 1 counts as 1 in the area, so zero and negative
// sizes pass here; the constructor then raises negative ones to 0 and Resize raises both to 1. The
// product is taken in 64 bits so that it does not overflow before it is compared.
void CMap::CheckDisplaySize(int32_t width, int32_t height) {
    if (width > KMaxDisplaySide || height > KMaxDisplaySide ||
        int64_t(std::max(width, 1)) * std::max(height, 1) > KMaxDisplayPixels)
        throw Result(Result::InvalidArgument);
}

CMap::CMap(std::shared_ptr<FrameworkMapDataSet> dataSet, int32_t width, int32_t height)
    : m_dataSet(std::move(dataSet)), m_geometry{ViewTransform(), std::max(width, 0), std::max(height, 0), nullptr} {
    CheckDisplaySize(width, height);
    // Every conversion to degrees and every scale goes through the main map.
    if (!m_dataSet || !m_dataSet->MainMap())
        throw Result(Result::InvalidArgument);
    m_engine = m_dataSet->Engine() ? m_dataSet->Engine()->Engine() : nullptr;
    m_styleSheets.push_back(nullptr);
    m_firstLight = Point3::Normalized(Point3{-1, 1, 1});
    m_secondLight = Point3::Normalized(Point3{0, 0.25, 1});
    m_noticeManager = std::make_shared<CNoticeManager>();
    m_dayBlendStyles = MakeBlendStyleSet({});
    m_currentBlendStyles = m_dayBlendStyles;
    SetNightModeColor(Color(String(KDefaultNightColorText)));
    // Mirrors y before the first scale and fit, because map y runs up and display y down.
    m_geometry.transform.FlipY();
    // Gives the map a scale even when the display has no area and the fit to the extent below is
    // skipped.
    UpdateScale();
    if (m_geometry.width > 0 && m_geometry.height > 0)
        SetView(RectGeometry(m_dataSet->Extent(), CoordType::MapUnits), 0, KInitialMinimumScale,
                ExtentClamp::ToMapExtent, nullptr);
}

// Defined here because the types behind the owning pointers, such as CKeptMapStore and
// CStripWorkers, are complete in this place.
CMap::~CMap() = default;

// Only the pointer is copied: both maps use the same manager afterwards, and this map lets go of
// its own.
void CMap::CopyNoticeManager(const CMap& other) { m_noticeManager = other.m_noticeManager; }

// Stores the direction with length 1, so (3, 4) becomes (0.6, 0.8). A vector of zero length, or
// with an infinite or NaN part, has no usable direction and gives (0, 1).
void CMap::SetRotationVector(double x, double y) noexcept {
    const double length = std::hypot(x, y);
    if (length == 0 || !std::isfinite(length)) {
        m_labelRotationVector = {0, 1};
        return;
    }
    m_labelRotationVector = {x / length, y / length};
}

// The key is derived from the locale and has to change with it: "de" gives "name:de", and an empty
// locale clears the key.
void CMap::SetLocale(const MString& locale) {
    m_locale = String(locale);
    if (m_locale.Length() == 0) {
        m_localizedNameKey = String();
        return;
    }
    m_localizedNameKey = String("name:");
    m_localizedNameKey.Append(m_locale);
}

std::shared_ptr<CMapDataBase> CMap::MainDataBase() const { return m_dataSet->MainMap(); }

std::shared_ptr<const CMapDataBaseArray> CMap::MapDataBaseArray() const { return m_dataSet->MapDataBaseArray(); }

Point2<double> CMap::DegreesToMapPoint(const Point2<double>& degrees) const {
    return MainDataBase()->DegreesToMapUnits(degrees);
}

Point2<double> CMap::MapPointToDegrees(const Point2<double>& mapUnits) const {
    return MainDataBase()->MapUnitsToDegrees(mapUnits);
}

Point2<double> CMap::ClampToExtent(Point2<double> mapPoint) const {
    // A set whose maps store no extent has an empty one at the origin: holding
    // points to it would move every view there.
    const RectFP extent = m_dataSet->Extent();
    if (extent.IsEmpty())
        return mapPoint;
    return {std::clamp(mapPoint.x, extent.minX, extent.maxX), std::clamp(mapPoint.y, extent.minY, extent.maxY)};
}

// First half of every conversion. Map units, and any type without a case here, pass through
// unchanged.
Point2<double> CMap::ToMapUnits(Point2<double> point, CoordType from, const MapViewGeometry& view) const {
    switch (from) {
        case CoordType::Degrees:
            return DegreesToMapPoint(point);
        case CoordType::DisplayPixels:
            return view.DisplayToMap(point);
        case CoordType::MapMetres:
            return MainDataBase()->ProjectedToMapUnits(point);
        default:
            return point;
    }
}

Point2<double> CMap::FromMapUnits(Point2<double> point, CoordType to, const MapViewGeometry& view) const {
    switch (to) {
        case CoordType::Degrees:
            return MapPointToDegrees(point);
        case CoordType::DisplayPixels:
            return view.MapToDisplay(point);
        case CoordType::MapMetres:
            return MainDataBase()->MapUnitsToProjected(point);
        default:
            return point;
    }
}

// Converts in place. The two base pointers and the shared stride let one loop serve packed
// doubles, points and vertices. Equal types return at once, which spares the values the rounding
// of a trip to map units and back.
void CMap::ConvertCoords(double* xBase, double* yBase, size_t strideBytes, size_t count, CoordType from, CoordType to,
                         GraphicsContext* perspective) const {
    if (from == to || count == 0)
        return;
    // The view is combined with the perspective once for all points, so a whole call is converted
    // under the same transform.
    const MapViewGeometry view = m_geometry.Through(perspective);
    for (size_t i = 0; i < count; ++i) {
        double& x = StridedValue(xBase, strideBytes, i);
        double& y = StridedValue(yBase, strideBytes, i);
        const Point2<double> converted = FromMapUnits(ToMapUnits({x, y}, from, view), to, view);
        x = converted.x;
        y = converted.y;
    }
}

void CMap::ConvertPoints(double* coordinates, size_t doubleCount, CoordType from, CoordType to,
                         GraphicsContext* perspective) const {
    // The y values start one double after the x values. An odd double at the end is left as it is:
    // 7 doubles make 3 points.
    ConvertCoords(coordinates, coordinates + 1, 2 * sizeof(double), doubleCount / 2, from, to, perspective);
}

Point2<double> CMap::ConvertPoint(const Point2<double>& point, CoordType from, CoordType to,
                                  GraphicsContext* perspective) const {
    Point2<double> converted = point;
    ConvertCoords(&converted.x, &converted.y, sizeof(Point2<double>), 1, from, to, perspective);
    return converted;
}

MapGeometry CMap::ConvertedGeometry(const MapGeometry& geometry, CoordType to, GraphicsContext* perspective) const {
    // Works on a copy in which only x and y of the vertices change. Each contour is read in the
    // type of the source geometry, and the new type is set once all are converted.
    MapGeometry converted = geometry;
    for (MapGeometry::VertexList& contour : converted.contours) {
        // A vertex is x, y, then its type: x at the start, y 8 bytes on.
        if (!contour.empty())
            ConvertCoords(&contour.front().x, &contour.front().y, sizeof(MapGeometry::Vertex), contour.size(),
                          geometry.coordType, to, perspective);
    }
    converted.coordType = to;
    return converted;
}

Outline CMap::GeometryToMapOutline(const MapGeometry& geometry, GraphicsContext* perspective) const {
    if (geometry.coordType == CoordType::MapUnits)
        return geometry.ToOutline();
    MapGeometry mapGeometry = ConvertedGeometry(geometry, CoordType::MapUnits, perspective);
    // Display y runs down, map y up: a closed contour given in pixels is
    // reversed so that it keeps its winding on the map.
    if (geometry.closed && geometry.coordType == CoordType::DisplayPixels) {
        for (MapGeometry::VertexList& contour : mapGeometry.contours)
            std::reverse(contour.begin(), contour.end());
    }
    return mapGeometry.ToOutline();
}

RectFP CMap::DisplayBoundsInMapUnits(GraphicsContext* perspective) const {
    return m_geometry.Through(perspective).DisplayBoundsInMapUnits();
}

double CMap::DistanceInMetres(double x1, double y1, double x2, double y2, CoordType type,
                              GraphicsContext* perspective) const {
    // Both ends are taken to degrees because the distance is measured on the WGS 84 ellipsoid;
    // distances in map units would carry the distortion of the projection.
    const Point2<double> a = ConvertPoint({x1, y1}, type, CoordType::Degrees, perspective);
    const Point2<double> b = ConvertPoint({x2, y2}, type, CoordType::Degrees, perspective);
    return Wgs84Distance(a.x, a.y, b.x, b.y);
}

void CMap::UpdateScale() {
    // 1000 / Scale() is the ground in millimetres that one pixel covers, and the divisor is the
    // pixel's size on paper. A transform scale of 0.1 at a resolution of 1 gives 10000 / 0.35278,
    // rounded to 28346.
    const double exact = std::round(1000 / m_geometry.transform.Scale() / (m_resolution * KMillimetresPerPoint));
    if (exact != m_scale)
        DropStyle();
    m_scale = exact;
    // Takes the projection's enlargement at the centre out of the scale: where it enlarges by 2, a
    // denominator of 20000 is a true 10000. The factor varies over the map, so a pan can change
    // the rounded scale, and with it the style, while m_scale stays the same.
    const double corrected = std::round(m_scale / CentreScaleFactor());
    // Written so that a NaN factor gives 0 rather than an undefined conversion.
    const int64_t clamped = corrected >= 0 ? int64_t(std::min(corrected, double(INT32_MAX))) : 0;
    const int32_t rounded = int32_t(std::min<int64_t>(RoundToTwoDigits(clamped), INT32_MAX));
    if (rounded != m_roundedScale)
        DropStyle();
    m_roundedScale = rounded;
}

// The mean of the projection's x and y scale factors at the middle of the display. It reads the
// current transform, so the transform has to be up to date before UpdateScale or SetTrueScale uses
// this value.
double CMap::CentreScaleFactor() const {
    const Point2<double> centre = m_geometry.transform.DisplayToMap({m_geometry.width * 0.5, m_geometry.height * 0.5});
    const std::shared_ptr<CMapDataBase> main = MainDataBase();
    const Point2<double> degrees = main->MapUnitsToDegrees(centre);
    const Point2<double> factors = main->GetProjection()->ScaleAt(degrees);
    return (factors.x + factors.y) * 0.5;
}

void CMap::SetResolution(double pointsPerPixel) {
    // Infinities are held to the limits like any other value.
    if (std::isnan(pointsPerPixel))
        throw Result(Result::InvalidArgument);
    // The transform stays as it is and the denominator follows: twice the points per pixel gives
    // half the denominator, before rounding.
    m_resolution = std::clamp(pointsPerPixel, KLowestResolution, KHighestResolution);
    UpdateScale();
}

void CMap::SetScaleLimits(double minimum, double maximum) {
    // Written so that NaN, like zero and negative values, selects the highest limit.
    if (!(maximum > 0))
        maximum = KHighestScaleLimit;
    m_minimumScale = std::clamp(minimum, KLowestScaleLimit, KHighestScaleLimit);
    // The maximum is never held below the minimum: a minimum of 5000 with a maximum of 1000 gives
    // 5000 for both. The present view is not zoomed; the limits take effect at the next zoom.
    m_maximumScale = std::min(std::max(maximum, m_minimumScale), KHighestScaleLimit);
}

void CMap::SetScale(double denominator) {
    RequireFinite(denominator);
    // A smaller denominator means a closer view, so going from 10000 to 5000 zooms by 2.
    // ZoomAndRotate still applies the scale limits, and the scale reached may differ from the one
    // asked for.
    if (denominator != m_scale)
        ZoomAndRotate(0, m_scale / denominator, m_geometry.width * 0.5, m_geometry.height * 0.5);
}

void CMap::SetTrueScale(double denominator) {
    RequireFinite(denominator);
    // Reverses the correction made in UpdateScale: where the projection enlarges by 2, a true
    // scale of 10000 needs a map scale of 20000.
    const double target = CentreScaleFactor() * denominator;
    if (target != m_scale)
        ZoomAndRotate(0, m_scale / target, m_geometry.width * 0.5, m_geometry.height * 0.5);
}

double CMap::Rotation() const noexcept {
    // std::fmod keeps the sign of its first argument, so an angle of -90 stays negative here and
    // becomes 270 below.
    double degrees = std::fmod(m_geometry.transform.Forward().RotationAngle() * KDegreesPerRadian, 360.0);
    if (degrees < 0)
        degrees += 360;
    return degrees;
}

void CMap::SetRotation(double degrees) {
    RequireFinite(degrees);
    // Turns about the middle of the display, so the centre and the scale stay and UpdateScale is
    // not needed.
    m_geometry.transform.SetRotationAbout(degrees * KRadiansPerDegree, m_geometry.width * 0.5, m_geometry.height * 0.5);
}

void CMap::SetViewTransform(const ViewTransform& view) {
    m_geometry.transform = view;
    UpdateScale();
}

void CMap::Pan(double x1, double y1, CoordType type1, double x2, double y2, CoordType type2,
               GraphicsContext* perspective) {
    // Both points are read through the view as it was before the move, and both are checked before
    // the transform changes; a point that fails leaves the view untouched.
    const MapViewGeometry view = m_geometry.Through(perspective);
    const Point2<double> from = ToMapUnits({x1, y1}, type1, view);
    const Point2<double> to = ToMapUnits({x2, y2}, type2, view);
    RequireFinite(from);
    RequireFinite(to);
    m_geometry.transform.TranslateMap(to.x - from.x, to.y - from.y);
    UpdateScale();
}

void CMap::Resize(int32_t width, int32_t height, GraphicsContext* perspectiveBefore,
                  GraphicsContext* perspectiveAfter) {
    if (width == m_geometry.width && height == m_geometry.height)
        return;
    CheckDisplaySize(width, height);
    // Everything that may throw comes before the size changes.
    const int32_t newWidth = std::max(width, 1), newHeight = std::max(height, 1);
    const MapViewGeometry before = m_geometry.Through(perspectiveBefore);
    // A copy with the new size, so that the new centre can be worked out while m_geometry still
    // holds the old one.
    MapViewGeometry after = m_geometry.Through(perspectiveAfter);
    after.width = newWidth;
    after.height = newHeight;
    // The map point in the middle of the old display is brought to the middle of the new one:
    // going from 800 to 1000 pixels wide, it moves from pixel 400 to 500. A centre outside the
    // map's extent is pulled to its edge on the way.
    const Point2<double> centre = ClampToExtent(before.DisplayToMap({before.width * 0.5, before.height * 0.5}));
    const Point2<double> shown = after.DisplayToMap({after.width * 0.5, after.height * 0.5});
    RequireFinite(centre);
    RequireFinite(shown);
    m_geometry.width = newWidth;
    m_geometry.height = newHeight;
    m_geometry.transform.TranslateMap(shown.x - centre.x, shown.y - centre.y);
    UpdateScale();
    // The contexts were made for the old size; LabelTestContexts makes new ones when next asked.
    m_labelTestContexts.reset();
}

// Turns and zooms about a display point, where a factor above 1 moves closer. The factor is cut so
// that the scale stays within its limits: at 10000 with a minimum of 5000, a factor of 4 would
// reach 2500 and becomes 2.
void CMap::ZoomAndRotate(double angle, double factor, double x, double y) {
    // A zero, negative or very small factor counts as no zoom, and the rotation is still carried
    // out.
    if (factor <= KSmallestZoomFactor)
        factor = 1;
    if (factor != 1) {
        const double zoomed = m_scale / factor;
        if (m_minimumScale > zoomed)
            factor = m_scale / m_minimumScale;
        else if (zoomed > m_maximumScale)
            factor = m_scale / m_maximumScale;
    }
    // A zoom that is already at its limit ends up with factor 1 and stops here, so the transform
    // and the compiled style stay as they are.
    if (angle == 0 && factor == 1)
        return;
    m_geometry.transform.RotateAndScaleAbout(angle, factor, x, y);
    UpdateScale();
}

void CMap::SetViewCentre(const Point2<double>& point, CoordType type, const Point2<double>& offset, ExtentClamp clamp,
                         GraphicsContext* perspective) {
    RequireFinite(point);
    RequireFinite(offset);
    const MapViewGeometry view = m_geometry.Through(perspective);
    Point2<double> mapPoint = ToMapUnits(point, type, view);
    if (clamp == ExtentClamp::ToMapExtent)
        mapPoint = ClampToExtent(mapPoint);
    // The offset is a fraction of the display measured from its middle: 0.25 on a width of 800
    // puts the point at pixel 200 + 400 = 600.
    const Point2<double> target(m_geometry.width * offset.x + m_geometry.width * 0.5,
                                m_geometry.height * offset.y + m_geometry.height * 0.5);
    const Point2<double> shown = view.DisplayToMap(target);
    // A finite point may still convert to one that is not, so the results are checked again before
    // they reach the transform.
    RequireFinite(mapPoint);
    RequireFinite(shown);
    m_geometry.transform.TranslateMap(shown.x - mapPoint.x, shown.y - mapPoint.y);
    UpdateScale();
}

RectFP CMap::DisplayBounds(const MapGeometry& mapGeometry, GraphicsContext* perspective) const {
    return BoundsOf(ConvertedGeometry(mapGeometry, CoordType::DisplayPixels, perspective));
}

// Fits the geometry into the display in stages: centre on its map bounds, zoom to a fixed
// measuring scale, measure its box in pixels there, zoom by the ratio of display to box, then
// centre once more on the box as shown. Each stage relies on the view left by the one before.
void CMap::SetView(const MapGeometry& geometry, double marginPixels, double minimumScale, ExtentClamp clamp,
                   GraphicsContext* perspective) {
    const MapGeometry mapGeometry = ConvertedGeometry(geometry, CoordType::MapUnits, perspective);
    const RectFP mapBounds = BoundsOf(mapGeometry);
    SetViewCentre(CentreOf(mapBounds), CoordType::MapUnits, {0, 0}, clamp, perspective);

    // Zooming out to measure and in again drops the compiled style although a
    // view that ends at the scale it began at needs no new one.
    const double startScale = m_scale;
    const std::shared_ptr<const CMapStyle> startStyle = m_style;
    const double centreX = m_geometry.width * 0.5, centreY = m_geometry.height * 0.5;
    if (m_scale != KMeasuringScale)
        ZoomAndRotate(0, m_scale / KMeasuringScale, centreX, centreY);
    RectFP box;
    try {
        box = DisplayBounds(mapGeometry, perspective);
    } catch (const Result&) {
        // The zoom to the measuring scale is taken back before the failure goes on to the caller.
        SetScale(startScale);
        throw;
    }
    // A box without width or height would make a division below divide by zero. A point becomes 1
    // by 1 pixel, and a level line of 300 pixels becomes 301 by 1.
    if (box.maxX - box.minX <= 0) {
        box.maxX += 1;
        box.maxY += 1;
    } else if (box.maxY - box.minY <= 0) {
        box.maxX += 1;
        box.maxY += 1;
    }
    double margin = std::max(marginPixels, 0.0);
    // A margin takes at most a quarter of either side, which leaves at least half of the display:
    // on 800 by 600, a margin of 500 is cut to 200 and then to 150, leaving 500 by 300.
    margin = std::min(margin, m_geometry.width * 0.25);
    margin = std::min(margin, m_geometry.height * 0.25);
    const double fy = (m_geometry.height - 2 * margin) / (box.maxY - box.minY);
    const double fx = (m_geometry.width - 2 * margin) / (box.maxX - box.minX);
    // The smaller factor lets both sides fit: a box of 100 by 50 in a space of 500 by 300 gives 5
    // and 6, and 5 is used.
    ZoomAndRotate(0, std::min(fx, fy), centreX, centreY);
    // Backs out again when the fit came too close, as it does for a single point: a scale of 400
    // with a minimum of 1000 zooms by 0.4.
    if (minimumScale > m_scale)
        ZoomAndRotate(0, m_scale / minimumScale, centreX, centreY);
    if (m_scale == startScale)
        m_style = startStyle;

    // Centring the geometry's display box also centres it when a perspective view distorts it.
    const RectFP shownBox = DisplayBounds(mapGeometry, perspective);
    SetViewCentre(CentreOf(shownBox), CoordType::DisplayPixels, {0, 0}, clamp, perspective);
}

// Made on first use at the present display size. A reference from here ends with the next Resize
// that changes the size, because that drops the contexts.
TLabelTestContexts& CMap::LabelTestContexts() {
    if (!m_labelTestContexts)
        m_labelTestContexts = std::make_unique<TLabelTestContexts>(m_engine, m_geometry.width, m_geometry.height);
    return *m_labelTestContexts;
}

const std::shared_ptr<TLabelMeasures>& CMap::LabelMeasures() {
    if (!m_labelMeasures)
        m_labelMeasures = NewLabelMeasures();
    return m_labelMeasures;
}

C32BitColorBitmapGraphicsContext& CMap::LabelTestContext() { return *LabelTestContexts().bitmap; }

// -- Style settings --

void CMap::SetStyleSheets(const StyleSheetList* styleSheets, const VariableDictionary* variables,
                          const std::vector<BlendStyle>* blendStyles, XmlErrorLocation* location) {
    // A null argument leaves its setting as it is, and with all three null nothing is compiled.
    if (!styleSheets && !variables && !blendStyles)
        return;
    if (styleSheets && styleSheets != &m_styleSheets)
        m_styleSheets = *styleSheets;
    if (variables && variables != &m_variables)
        m_variables = *variables;
    // An equal list keeps the current set object. The night and monochrome modes are recognised by
    // that object's address, so replacing it with an equal copy would make the map forget its
    // mode.
    if (blendStyles && BlendStyleListsDiffer(*blendStyles, *m_currentBlendStyles))
        m_currentBlendStyles = MakeBlendStyleSet(*blendStyles);
    // EnsureStyle returns early while a style is present, so without this drop the new settings
    // would be neither compiled nor validated. Compiling at once lets the caller get errors from
    // this call rather than from a later draw.
    DropStyle();
    EnsureStyle(location, StyleValidation::AllSections);
}

bool CMap::SetStyleSheetVariable(const MString& name, const MString& value) {
    // A variable that already has this value keeps the compiled style, and false tells the caller
    // that nothing changed.
    const String* present = m_variables.Value(name);
    if (present && present->Equals(value))
        return false;
    m_variables.Set(name, value);
    DropStyle();
    return true;
}

void CMap::SetStyleScale(double denominator) {
    if (denominator == m_styleScale)
        return;
    m_styleScale = denominator;
    DropStyle();
}

// Sets are compared by address, not by content. The result tells whether the set changed, and only
// a change drops the style.
bool CMap::MakeCurrent(const std::shared_ptr<const BlendStyleSet>& set) {
    if (set == m_currentBlendStyles)
        return false;
    m_currentBlendStyles = set;
    DropStyle();
    return true;
}

// Null goes back to the day set. A list equal to the current one changes nothing.
bool CMap::SetBlendStyle(const std::vector<BlendStyle>* blendStyles) {
    if (!blendStyles)
        return MakeCurrent(m_dayBlendStyles);
    if (!BlendStyleListsDiffer(*blendStyles, *m_currentBlendStyles))
        return false;
    return MakeCurrent(MakeBlendStyleSet(*blendStyles));
}

// Returns the former state. Switching off while the night set is not current does nothing, so a
// monochrome or custom set stays; switching off from night leads to the day set, whatever was
// current before night.
bool CMap::SetNightMode(bool on) {
    const bool previous = m_currentBlendStyles == m_nightBlendStyles;
    if (on != previous)
        MakeCurrent(on ? m_nightBlendStyles : m_dayBlendStyles);
    return previous;
}

bool CMap::SetMonochrome(bool on) {
    const bool previous = m_monochromeBlendStyles && m_currentBlendStyles == m_monochromeBlendStyles;
    if (on == previous)
        return previous;
    // The set can be missing here only when switching on, since without one the former state is
    // false. It is made once and kept, so that later calls can recognise it by address.
    if (!m_monochromeBlendStyles)
        m_monochromeBlendStyles = MakeBlendStyleSet(MonochromeBlendStyles());
    MakeCurrent(on ? m_monochromeBlendStyles : m_dayBlendStyles);
    return previous;
}

void CMap::SetNightModeColor(Color color) {
    // The entry for every other layer, the last, carries the night colour
    // itself, made translucent when it was opaque. (The road entry's main
    // colour is the half-transparent lighter form, which never equals it.)
    if (m_nightBlendStyles && !m_nightBlendStyles->empty()) {
        // Undoes the translucency for the comparison: an opaque 0xFF102030 is held as 0xBF102030,
        // and setting the top bits gives 0xFF102030 back. The same colour then leaves the set and
        // the style alone.
        uint32_t main = m_nightBlendStyles->back().main.Word();
        if ((main >> 24) == KTranslucentNightAlpha)
            main |= 0xFF000000;
        if (main == color.Word())
            return;
    }
    // Has to be read before the night set is replaced: afterwards the current set would no longer
    // match it, and a map in night mode would stay on the old colour.
    const bool wasCurrent = m_nightBlendStyles && m_currentBlendStyles == m_nightBlendStyles;
    m_nightBlendStyles = MakeBlendStyleSet(NightBlendStyles(color));
    if (wasCurrent) {
        m_currentBlendStyles = m_nightBlendStyles;
        DropStyle();
    }
}

// -- Compiled style --

void CMap::EnsureStyle(XmlErrorLocation* location, StyleValidation validation) {
    if (m_style)
        return;
    std::shared_ptr<const CMapStyle> style = CreateMapStyle(*this, nullptr, 0, 0, location, validation);
    // A colour is the current style's: after a change to a style without the
    // layer, the colour of an earlier style would paint what this one never asked for.
    m_outlineColor = Color(KDefaultOutlineColor);
    m_mapBorderColor = Color(KDefaultMapBorderColor);
    int found = 0;
    for (const std::shared_ptr<CLayerStyle>& layer : style->layers) {
        if (found == 2)
            break;
        const bool outline = layer->name.Equals("outline");
        const bool border = !outline && layer->name.Equals("map-border");
        if (!outline && !border)
            continue;
        ++found;
        // A layer without styles counts as found but leaves the default colour in place.
        if (layer->styles.empty())
            continue;
        (outline ? m_outlineColor : m_mapBorderColor) = layer->styles.front().style.fill.color;
    }
    m_style = std::move(style);
}

// The caller shares ownership, so the style it got stays alive even if the map drops its own
// afterwards.
std::shared_ptr<const CMapStyle> CMap::Style() {
    EnsureStyle(nullptr, StyleValidation::None);
    return m_style;
}

Color CMap::OutlineColor() {
    // The colour is taken from the style while it is compiled, so a dropped style has to be
    // compiled again before the member is read.
    EnsureStyle(nullptr, StyleValidation::None);
    return m_outlineColor;
}

Color CMap::MapBorderColor() {
    EnsureStyle(nullptr, StyleValidation::None);
    return m_mapBorderColor;
}

bool CMap::FindDrawingStyle(const CMapDrawParam& param, const MString& attributes, MapObjectType objectType,
                            const MString& layerName, FeatureInfo featureInfo, const MString& label,
                            const TDrawingStyle** style) {
    // Cleared first so that the early return below leaves no old pointer with the caller. The
    // argument may be null when only the yes or no matters.
    if (style)
        *style = nullptr;
    if (!param.drawObjects)
        return false;
    EnsureStyle(nullptr, StyleValidation::None);
    const TDrawingStyle* found = m_style->FindStyle(&param, attributes, objectType, layerName, featureInfo, label);
    if (style)
        *style = found;
    return found != nullptr;
}

// Picks the icon named by the object's attribute, or else the style's own, then the colour, then
// the text. Without any icon it returns null and leaves color unchanged.
std::shared_ptr<CIcon> CMap::IconForObject(Color& color, const TDrawingStyle& style, const MapObject& object) {
    EnsureStyle(nullptr, StyleValidation::None);
    std::shared_ptr<CIcon> icon;
    if (style.iconReferenceAttribute.Length() > 0) {
        const Text reference = object.StringAttribute(style.iconReferenceAttribute);
        for (const std::shared_ptr<CIcon>& candidate : m_style->icons) {
            if (candidate && candidate->Name().Equals(reference)) {
                icon = candidate;
                break;
            }
        }
    }
    if (!icon)
        icon = style.icon;
    if (!icon)
        return nullptr;
    // The style's colour is the starting value, and an object's own colour text is parsed over it.
    // An attribute named by the style takes the place of "_color": if it is empty on the object,
    // "_color" is not tried.
    color = style.iconColor;
    const Text defaultColorAttribute(u"_color");
    const Text colorText = style.iconColorAttribute.Length() > 0 ? object.StringAttribute(style.iconColorAttribute)
                                                                 : object.StringAttribute(defaultColorAttribute);
    if (colorText.Length() > 0)
        color.Parse(colorText);
    // The style's icon is shared with every drawing of the style and stays as compiled.
    const Text text = style.textAttribute.Length() > 0 ? object.StringAttribute(style.textAttribute) : Text();
    // When no copy is made, the shared icon itself is returned.
    if (std::shared_ptr<CIcon> shown = icon->CopyWithText(text))
        return shown;
    return icon;
}

void CMap::Draw(GraphicsContext& target, std::shared_ptr<const CMapDrawParam> drawParam) {
    const CEngine::TDrawingScope scope(*m_engine);
    // Read before drawParam is moved into the drawer. No parameters, like a count of 0, means that
    // the number of threads is chosen here.
    const size_t threads = DrawThreadCount(drawParam ? drawParam->drawThreads : 0);
    CMapDrawer drawer(*this, &target, std::move(drawParam), MapDrawerMode::Drawing);
    // Made at the first draw and handed to each later drawer, so what it keeps can outlast a
    // single draw.
    if (!m_keptStore)
        m_keptStore = std::make_unique<CKeptMapStore>();
    drawer.UseKeptStore(*m_keptStore);
    if (threads > 1 && drawer.CanDrawInStrips()) {
        // The workers are kept between draws and replaced only when the thread count changes. The
        // old ones are released before the new ones are made, so the two groups never exist side
        // by side.
        if (!m_stripWorkers || m_stripWorkers->Threads() != threads) {
            m_stripWorkers.reset();
            m_stripWorkers = std::make_unique<CStripWorkers>(m_dataSet->Engine().get(), m_engine, threads);
        }
        drawer.DrawInStrips(*m_stripWorkers);
        return;
    }
    drawer.Draw();
}

// Empties the store but keeps the object for the next Draw; before the first draw there is nothing
// to do.
void CMap::DropKeptStore() noexcept {
    if (m_keptStore)
        m_keptStore->Drop();
}

uint64_t CMap::StoreReads() const noexcept { return m_keptStore ? m_keptStore->Reads() : 0; }

// A wanted count is only capped, while 0 takes the usable number of threads, held between 1 and
// the same cap, so the result is at least 1 either way.
size_t CMap::DrawThreadCount(uint32_t wanted) noexcept {
    if (wanted > 0)
        return std::min<size_t>(wanted, KMaxDrawThreads);
    return std::clamp<size_t>(UsableThreadCount(), 1, KMaxDrawThreads);
}

} // namespace ZandrivelCore
