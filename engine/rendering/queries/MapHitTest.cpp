#include "foundation/core/Result.h"
#include "foundation/core/Saturate.h"
#include "geometry/ops/ClipRegion.h"
#include "geometry/shapes/Contour.h"
#include "geometry/shapes/Outline.h"
#include "geometry/shapes/PointSequence.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "graphics/context/GraphicsContextTransformer.h"
#include "graphics/icons/Icon.h"
#include "mapdata/db/LayerRequest.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/find/MergeFoundObjects.h"
#include "mapdata/objects/MapObject.h"
#include "rendering/draw/MapDrawParam.h"
#include "rendering/labels/LabelTestContexts.h"
#include "rendering/style/DrawingStyle.h"
#include "rendering/style/LayerStyle.h"
#include "rendering/style/MapStyle.h"
#include "rendering/view/Map.h"

#include <algorithm>
#include <array>

namespace ZandrivelCore {

namespace {

// Radii beyond this would overflow drawing units (1/64 pixel) in 32 bits.
constexpr int32_t KLargestHitRadius = 32767;
// Drawing units are 1/64 pixel: six fractional bits.
constexpr int KDrawingUnitBits = 6;
// The icon's start colour when it is asked for; its colour does not matter to a test.
constexpr uint32_t KIconStartColor = 0xFF000000;

// Closed boxes meet when they share a point: a point object's box has no area.
bool Meets(const Rect& a, const Rect& b) {
    return a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY && b.minY <= a.maxY;
}

// One candidate at a time, "drawn" with its style into the test contexts,
// which answer whether it touched the disc already filled into the label bitmap.
class THitTester {
public:
    THitTester(CMap& map, const CMapStyle& style, GraphicsContext* perspective, const Rect& searchArea)
        : m_map(map), m_style(style), m_perspective(perspective), m_searchArea(searchArea),
          m_bitmap(map.LabelTestContext()), m_test(*map.LabelTestContexts().labelTest) {}

    // True when the object is drawn over the disc.
    bool IsHit(const MapObject& object) {
        const TDrawingStyle* style = StyleOf(object);
        if (!style || object.ObjectType() == MapObjectType::Array)
            return false;
        for (size_t i = 0; i < object.ContourCount(); ++i) {
            const ContourView contour = object.Contour(i);
            if (!Meets(contour.BoundingBox(), m_searchArea))
                continue;
            Contour display(contour);
            m_map.View().TransformContour(display);
            if (TestContour(object, *style, display))
                return true;
        }
        return false;
    }

private:
    // The style the object was fetched for, or null when its indices fit no style.
    const TDrawingStyle* StyleOf(const MapObject& object) const {
        const int32_t layer = object.RequestIndex();
        const int32_t condition = object.ConditionIndex();
        if (layer < 0 || size_t(layer) >= m_style.layers.size())
            return nullptr;
        const CLayerStyle& layerStyle = *m_style.layers[size_t(layer)];
        if (condition < 0 || size_t(condition) >= layerStyle.styles.size())
            return nullptr;
        return &layerStyle.styles[size_t(condition)].style;
    }

    bool TestContour(const MapObject& object, const TDrawingStyle& style, const Contour& display) {
        switch (object.ObjectType()) {
            case MapObjectType::Point:
                return TestPoint(object, style, display);
            case MapObjectType::Line:
                return display.PointCount() >= 2 && TestLine(style, display);
            case MapObjectType::Polygon:
                return display.PointCount() >= 2 && TestPolygon(display);
            case MapObjectType::Array:
                break;
        }
        return false;
    }

    bool TestPoint(const MapObject& object, const TDrawingStyle& style, const Contour& display) {
        Color color(KIconStartColor);
        const std::shared_ptr<CIcon> icon = m_map.IconForObject(color, style, object);
        if (icon && style.iconCanOverlap && display.PointCount() > 0) {
            Point pixel;
            if (!ToPixel(display.Point(0), pixel))
                return false;
            // Clipping allowed: an icon half off the display is still hit where it shows.
            return icon->TestOverlap(m_bitmap, pixel, true) == CLabelGraphicsContext::Occupied;
        }
        const Rect bounds = m_test.Bounds();
        for (size_t i = 0; i < display.PointCount(); ++i) {
            Point pixel;
            if (!ToPixel(display.Point(i), pixel))
                continue;
            const Rect onePixel(pixel.x, pixel.y, ClampToInt32(int64_t(pixel.x) + 1),
                                ClampToInt32(int64_t(pixel.y) + 1));
            if (onePixel.minX < bounds.minX || onePixel.minY < bounds.minY || onePixel.maxX > bounds.maxX ||
                onePixel.maxY > bounds.maxY)
                continue;
            if (m_test.FillRect(onePixel) == CLabelGraphicsContext::Occupied)
                return true;
        }
        return false;
    }

    bool TestLine(const TDrawingStyle& style, const Contour& display) {
        StrokeParam stroke;
        stroke.width = RoundHalfAway(style.line.width);
        stroke.lineCap = LineCap::Round;
        stroke.lineJoin = LineJoin::Round;
        stroke.miterLimit = 2;
        m_test.SetStrokeParam(stroke);
        if (!m_perspective)
            return m_test.StrokePath(display, nullptr, true) == CLabelGraphicsContext::Occupied;
        Outline projected;
        if (!ThroughPerspective(display, projected))
            return false;
        return m_test.StrokePath(projected, nullptr, true) == CLabelGraphicsContext::Occupied;
    }

    bool TestPolygon(const Contour& display) {
        if (!m_perspective)
            return m_test.FillPath(display) == CLabelGraphicsContext::Occupied;
        Outline projected;
        if (!ThroughPerspective(display, projected))
            return false;
        return m_test.FillPath(projected) == CLabelGraphicsContext::Occupied;
    }

    // The display point (1/64 pixel) as a whole pixel, through the perspective
    // when there is one; false when the perspective cannot show it.
    bool ToPixel(Point point, Point& pixel) const {
        if (m_perspective && m_perspective->TransformPoint(point, KDrawingUnitBits) != Result::Success)
            return false;
        pixel = Point(point.x >> KDrawingUnitBits, point.y >> KDrawingUnitBits);
        return true;
    }

    bool ThroughPerspective(const Contour& display, Outline& projected) const {
        TGraphicsContextTransformer transformer(*m_perspective);
        uint32_t result = Result::Success;
        projected = display.TransformedOutline(transformer, KDrawingUnitBits, result);
        return result == Result::Success;
    }

    CMap& m_map;
    const CMapStyle& m_style;
    GraphicsContext* m_perspective;
    Rect m_searchArea;
    C32BitColorBitmapGraphicsContext& m_bitmap;
    TTestLabelGraphicsContext& m_test;
};

// The map-unit box of a display rectangle (pixels). Through a perspective the
// rectangle shows a four-sided piece of the map, which lies within the box of
// its corners; a corner above the horizon shows the map out to the horizon,
// so the piece has no bound at all.
Rect DisplayRectInMapUnits(const CMap& map, const Rect& pixels, GraphicsContext* perspective) {
    if (!perspective)
        return map.View().DisplayRectToMap(pixels);
    std::array<Point2<double>, 4> corners = {{{double(pixels.minX), double(pixels.minY)},
                                              {double(pixels.maxX), double(pixels.minY)},
                                              {double(pixels.maxX), double(pixels.maxY)},
                                              {double(pixels.minX), double(pixels.maxY)}}};
    for (Point2<double>& corner : corners) {
        const uint32_t code = ResultOf(
            [&] { corner = map.ConvertPoint(corner, CoordType::DisplayPixels, CoordType::MapUnits, perspective); });
        if (code == Result::ProjectionOverflow)
            return Rect::Unbounded();
        if (code != Result::Success)
            throw Result(code);
    }
    return Rect(BoundsOfPoints(corners));
}

// The layers the draw parameters switch off, in the form the data bases take.
LayerNameSet SkippedLayers(const CMapDrawParam* param) {
    LayerNameSet layers;
    if (param)
        for (const String& layer : param->disabledLayers)
            layers.insert(layer);
    return layers;
}

} // namespace

MapObjectList CMap::FindInDisplay(const Point& pixel, int32_t radius, uint64_t maxCount,
                                  const std::shared_ptr<const CMapDrawParam>& param, GraphicsContext* perspective) {
    MapObjectList found;
    if (m_geometry.width <= 0 || m_geometry.height <= 0)
        return found;

    C32BitColorBitmapGraphicsContext& bitmap = LabelTestContext();
    bitmap.Clear();
    const int32_t d = std::clamp(radius, 1, KLargestHitRadius);
    Contour disc;
    disc.SetCircle(double(pixel.x) * 64, double(pixel.y) * 64, double(d) * 64);
    bitmap.FillPath(disc);

    EnsureStyle(nullptr, StyleValidation::None);
    const std::shared_ptr<const CMapStyle> style = m_style;
    const int64_t reach = int64_t(d) + style->extentInPixels;
    const Rect displayArea(ClampToInt32(pixel.x - reach), ClampToInt32(pixel.y - reach), ClampToInt32(pixel.x + reach),
                           ClampToInt32(pixel.y + reach));
    // Through a tilted view the flat view's area around the pixel would be
    // another part of the map than the one shown there.
    const Rect searchArea = DisplayRectInMapUnits(*this, displayArea, perspective);

    // The objects come as a collecting draw pass fetches them: the style's
    // layer requests over the view, from every enabled data base that may hold some.
    Rect fetchArea = DisplayRectInMapUnits(*this, Rect(0, 0, m_geometry.width + 1, m_geometry.height + 1), perspective);
    fetchArea.Intersect(searchArea);
    if (fetchArea.IsEmpty())
        return found;
    std::vector<TLayerRequest> requests;
    style->LayerRequests(requests, ClipRegion(fetchArea), ClipMode::Clip, RequestSelector::Normal);
    const LayerNameSet skipped = SkippedLayers(param.get());

    THitTester tester(*this, *style, perspective, searchArea);
    const std::shared_ptr<const CMapDataBaseArray> dataBases = MapDataBaseArray();
    for (const std::shared_ptr<CMapDataBase>& dataBase : *dataBases) {
        if (!dataBase->Enabled() || !Meets(dataBase->Extent(), fetchArea))
            continue;
        dataBase->LoadObjects(
            [&](std::unique_ptr<MapObject> object) {
                if (found.size() < maxCount && tester.IsHit(*object))
                    found.push_back(std::move(object));
                return true;
            },
            requests, skipped.empty() ? nullptr : &skipped, nullptr);
    }

    MergeFoundObjects(found, 0, LineLinks::AnyPoint);
    return found;
}

} // namespace ZandrivelCore
