/*
 * Draws a map view into a graphics context. Draw fetches the objects of the visible area, paints
 * the background and then takes the style's layers stratum by stratum, objects before labels.
 * DrawObjects cuts each level into runs of one drawing group, and DrawLayerGroup draws a run's
 * areas and textures before its lines. Paths are in 1/64 pixel but stroke widths in pixels, so
 * style lengths are multiplied by 64 where they become path distances. The target, the label
 * bitmap and the z-test keep state between calls, so the order of setting and restoring it
 * matters.
 */
#include "rendering/draw/internal/MapDrawer.h"

#include "foundation/core/Result.h"
#include "geometry/shapes/PointSequence.h"
#include "geometry/transform/AffineTransform.h"
#include "geometry/transform/ViewTransform.h"
#include "graphics/bitmap/Texture.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "graphics/context/Engine.h"
#include "graphics/icons/Icon.h"
#include "graphics/icons/IconsAlongPath.h"
#include "graphics/paint/DashArray.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/objects/MapObject.h"
#include "rendering/dataset/FrameworkMapDataSet.h"
#include "rendering/draw/MapDrawParam.h"
#include "rendering/draw/internal/DrawAttributes.h"
#include "rendering/draw/internal/KeptMapStore.h"
#include "rendering/labels/Label.h"
#include "rendering/labels/LabelTestContexts.h"
#include "rendering/style/DrawingStyle.h"
#include "rendering/style/LayerStyle.h"
#include "rendering/style/MapStyle.h"
#include "rendering/view/Map.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace ZandrivelCore {

namespace {

const String KBorderColorAttribute(u"_border_color");

// The whole of a 32-bit coordinate range, as unclipped targets report
// bounds that reach it.
int32_t ClampedToInt32(int64_t value) {
    return int32_t(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The key of a roof: after every wall of its shape, which it covers, but held
// to the range, where a wall at the lowest display row would make it wrap to
// the first key.
int32_t RoofKey(int32_t largestWallKey) {
    return largestWallKey == std::numeric_limits<int32_t>::max() ? largestWallKey : largestWallKey + 1;
}

// The colour an object's attribute gives, when it has a non-empty one.
bool AttributeColor(const MapObject& object, const String& name, Paint& paint) {
    const Text text = object.StringAttribute(name);
    if (text.Empty())
        return false;
    // The colour replaces the whole paint, so a pattern or gradient of the style is dropped for
    // this object. Without the attribute the paint is left as it was and the caller fills it in.
    paint = Paint{Color(text), nullptr};
    return true;
}

// The paint a fill is drawn with. Hachures, patterns and gradients become
// a style's fill leaving its colour as it was, and a context takes the
// colour's alpha as the opacity of a paint server: a server on a style
// that never had a fill colour draws opaque rather than not at all.
Paint FillPaint(const Paint& fill) {
    if (fill.server && fill.color.Alpha() == 0)
        return Paint{Color(Color::OpaqueBlack), fill.server};
    return fill;
}

// The width is in pixels, unlike path coordinates. The join is round whatever the cap, and without
// a dash array the line is solid.
StrokeParam Stroke(double width, LineCap cap, std::shared_ptr<const DashArray> dashArray = nullptr) {
    StrokeParam param;
    param.width = width;
    param.lineCap = cap;
    param.lineJoin = LineJoin::Round;
    param.miterLimit = 2;
    param.dashArray = std::move(dashArray);
    return param;
}

bool IsTruncated(const TLineStyle& line) { return line.truncationAtStart != 0 || line.truncationAtEnd != 0; }

// The line as drawn: shortened at its ends when the style says so.
const MPath& ShortenedPath(const MapObject& object, double start, double end, Outline& storage) {
    // The result refers either to the object itself or to the storage, so both must outlive its
    // use. The cuts are given in pixels: a cut of 2 trims 128 path units.
    if (start == 0 && end == 0)
        return object;
    storage = object.Trimmed(start * 64, end * 64);
    return storage;
}

// Highlight borders get a pass of their own in DrawLines; this spares that pass when no highlight
// in the list has a border.
bool HasHighlightBorder(const TLineStyle& line) {
    for (const THighlightStyle* highlight = line.highlights.get(); highlight; highlight = highlight->next.get()) {
        if (highlight->line.borderWidth != 0)
            return true;
    }
    return false;
}

bool HasLines(const CMapStore::TLayerGroup& group, uint64_t condition) {
    return !group.Objects(condition, MapObjectType::Line).empty();
}

// Both indices must belong to this style, so the group has to come from a store made with it.
const TDrawingStyle& StyleOfCondition(const CMapStyle& style, const CMapStore::TLayerGroup& group, uint64_t condition) {
    return style.layers[group.styleLayerIndex]->styles[condition].style;
}

// Walls seen from outside face the viewer when their quadrilateral turns clockwise.
bool FacesViewer(const Contour& wall) { return wall.IsClockwise(); }

Contour ClosedContour(std::initializer_list<Point> points) {
    Contour contour;
    for (const Point& point : points)
        contour.AppendPoint(OutlinePoint(point.x, point.y));
    contour.SetClosed(true);
    return contour;
}

// Turned the other way round, so that under the non-zero rule it cuts a hole.
Contour Reversed(const Contour& contour) {
    Contour reversed;
    for (size_t i = contour.PointCount(); i > 0; --i)
        reversed.AppendPoint(contour.Point(i - 1));
    reversed.SetClosed(contour.IsClosed());
    return reversed;
}

// The shade of a wall along its base edge from p to c, lit from the light direction.
int32_t WallShade(const Point& p, const Point& c, const Point3& light) {
    // With fx and fy as the edge's unit direction, y turned upwards, the wall's outward normal on
    // the display is (fy, fx), and the sum is the light's part along it. An edge to the right
    // gives 255 * light.y, an edge upwards 255 * light.x, which is 127 for light.x 0.5. A wall
    // turned away from the light comes out negative and is held at 0.
    const double dx = double(c.x) - p.x, dy = double(c.y) - p.y;
    const double length = std::sqrt(dx * dx + dy * dy);
    const double fx = length == 0 ? 0 : dx / length;
    const double fy = length == 0 ? 1 : -dy / length;
    return std::max(0, int32_t(255 * (fx * light.y + fy * light.x)));
}

// Calls wall(p, c, roofContour) for each edge from p to c of the polygon's
// contours of three points or more, each contour starting a closed contour of
// the roof; a wall that gives false ends the walk, and the walk gives false.
// Every contour is walked so that the outside lies to the same side of its
// edges: an outer contour anticlockwise on the display, a hole (inside an odd
// number of the others) clockwise. A contour stored the other way round is
// walked backwards, so that its walls face the viewer as those of any other.
template <typename TWall>
bool ForEachWall(const MPath& polygon, Outline& roof, TWall&& wall) {
    for (size_t i = 0; i < polygon.ContourCount(); ++i) {
        const ContourView contour = polygon.Contour(i);
        const size_t count = contour.PointCount();
        if (count < 3)
            continue;
        const OutlinePoint start = contour.Point(0);
        // Each containing contour flips the flag: a lake in an outer ring lies in one other
        // contour and is a hole, an island in that lake lies in two and is not. The first point
        // stands for the whole contour, so contours must not cross.
        bool hole = false;
        for (size_t j = 0; j < polygon.ContourCount(); ++j)
            if (j != i && polygon.Contour(j).Contains(start.x, start.y))
                hole = !hole;
        // An outer contour stored clockwise gives true != false and is read from its end: of 4
        // points, k = 0 takes point 3.
        const bool backwards = contour.IsClockwise() != hole;
        const auto pointAt = [&](size_t k) { return contour.Point(backwards ? count - 1 - k : k); };
        Contour& roofContour = roof.AppendContour();
        roofContour.SetClosed(true);
        // Starting from the last point makes the closing edge the first wall. Equal neighbours are
        // passed over below, also a stored last point that repeats the first, so no wall has
        // length zero.
        Point p = pointAt(count - 1);
        for (size_t k = 0; k < count; ++k) {
            const Point c = pointAt(k);
            if (c == p)
                continue;
            if (!wall(p, c, roofContour))
                return false;
            p = c;
        }
    }
    return true;
}

} // namespace

// The map, the target and the label contexts found in the map are borrowed and must outlive the
// drawer. A null target is allowed; Draw then prepares the store and stops.
CMapDrawer::CMapDrawer(CMap& map, GraphicsContext* target, std::shared_ptr<const CMapDrawParam> drawParam,
                       MapDrawerMode mode)
    : m_map(map), m_style(map.Style()), m_engine(map.Engine()), m_target(target), m_drawParam(std::move(drawParam)),
      m_mode(mode) {
    TLabelTestContexts& contexts = map.LabelTestContexts();
    m_labelBitmap = contexts.bitmap.get();
    m_labelTest = contexts.labelTest.get();
    m_zTest = contexts.zTest.get();
    InitViewArea();
}

CMapDrawer::~CMapDrawer() = default;

void CMapDrawer::InitViewArea() {
    if (m_target)
        m_clip = m_target->Clip();
    if (m_drawParam) {
        m_drawObjects = m_drawParam->drawObjects;
        m_drawLabels = m_drawParam->drawLabels;
    }
    // One pixel more than the display each way: a width of 256 gives 257 pixels, or 257 * 64 =
    // 16448 path units. The product is formed in 64 bits and clamped, because a width of 2 to the
    // 25th would already pass the 32-bit range.
    const int32_t width = m_map.DisplayWidth(), height = m_map.DisplayHeight();
    m_displayRect = Rect(0, 0, width + 1, height + 1);
    m_drawingRect = Rect(0, 0, ClampedToInt32((int64_t(width) + 1) * 64), ClampedToInt32((int64_t(height) + 1) * 64));
    // A target that does not clip to its bounds is drawn over all of them instead of the display,
    // so the area to fetch follows the bounds too.
    if (m_target && m_target->NoClipToBounds()) {
        const Rect bounds = m_target->Bounds();
        m_drawingRect = Rect(ClampedToInt32(int64_t(bounds.minX) * 64), ClampedToInt32(int64_t(bounds.minY) * 64),
                             ClampedToInt32(int64_t(bounds.maxX) * 64), ClampedToInt32(int64_t(bounds.maxY) * 64));
        m_clip.Intersect(bounds);
    }
}

// Polled for each object in the drawing loops, so that a long frame ends soon after an interrupt.
// The target then keeps what was drawn up to that point.
void CMapDrawer::ThrowIfInterrupted() const {
    if (m_engine->Interrupted())
        throw Result(Result::Interrupted);
}

void CMapDrawer::Draw() {
    if (m_map.DisplayWidth() <= 0 || m_map.DisplayHeight() <= 0 || m_clip.IsEmpty())
        return;
    // Drops a request made before this frame; one that comes later is seen by ThrowIfInterrupted.
    m_engine->ClearInterrupt();
    Prepare();
    if (!m_target)
        return;
    const size_t layerCount = m_style->layers.size();
    // A negative split index means no split and becomes the layer count; one that is too large is
    // held to that count.
    const size_t split = m_style->splitIndex < 0 ? layerCount : std::min(size_t(m_style->splitIndex), layerCount);
    for (size_t i = 0; i < layerCount;) {
        // A stratum runs up to and including its StratumEnd layer, or to the last layer when none
        // follows. Its labels are drawn before the objects of the next stratum, which may
        // therefore cover them.
        size_t end = i;
        while (end < layerCount && m_style->layers[end]->type != LayerStyleType::StratumEnd)
            ++end;
        end = std::min(end + 1, layerCount);
        // With a stratum of layers 0 to 9 and a split at 4, the two calls take 0 to 3 and 4 to 9.
        // A stratum wholly on one side of the split makes one of the ranges empty, and DrawObjects
        // leaves at once.
        if (m_drawObjects) {
            // A drawing group spanning the split index is drawn in two parts.
            DrawObjects(i, std::min(split, end));
            DrawObjects(std::max(i, split), end);
        }
        if (m_drawLabels)
            DrawLabels(i, end);
        i = end;
    }
}

void CMapDrawer::Prepare() {
    PrepareStore();
    if (m_target)
        PrepareTarget();
}

// Fetches once: a store that is already there is used again, while the label marks of an earlier
// use are cleared in either case.
void CMapDrawer::PrepareStore() {
    m_labelBitmap->ClearDrawn();
    if (!m_store) {
        const RectFP drawing(m_drawingRect.minX, m_drawingRect.minY, m_drawingRect.maxX, m_drawingRect.maxY);
        RectFP mapRect = m_map.View().DisplayRectToMapFP(drawing, DisplayUnits::SixtyFourths);
        // An object lying just outside can still reach in by its width or its symbols, so the area
        // grows by the style's extent: x from 100 to 200 with an extent of 5 is read from 95 to
        // 205.
        const double extent = m_style->extentInMapUnits;
        mapRect = RectFP(mapRect.minX - extent, mapRect.minY - extent, mapRect.maxX + extent, mapRect.maxY + extent);
        // A clipped object ends where the view cuts it, so labels placed on it would shift with
        // the view; fixed labels therefore ask for whole objects.
        const bool fixedLabels = m_drawLabels && m_drawParam && m_drawParam->fixedLabels;
        const ClipMode clipMode = fixedLabels ? ClipMode::Whole : ClipMode::Clip;
        // The kept store combines the icons itself, which is why the choice is passed along and
        // this branch returns before the combining below.
        if (m_keptStore) {
            m_store = m_keptStore->StoreFor(m_map, m_drawParam, mapRect, clipMode,
                                            m_drawLabels ? StoreIcons::Combined : StoreIcons::AsFetched);
            return;
        }
        m_store = std::make_shared<CMapStore>(m_map, m_drawParam, mapRect, m_mode == MapDrawerMode::Drawing, clipMode);
        if (m_drawLabels)
            m_store->CombineIcons(mapRect, m_map.View());
    }
}

// The background counts as part of the objects, so a frame of labels alone gets none. Without
// drawing parameters it is drawn.
void CMapDrawer::PrepareTarget() {
    if (m_drawObjects && (!m_drawParam || m_drawParam->drawBackground))
        DrawBackground();
    m_target->SetDrawMode(m_style->backgroundPaint.color.Word());
}

void CMapDrawer::DrawBackground() {
    // The border paint has precedence, and the background paint serves when that one is not
    // visible. A paint server or a translucent colour lets old pixels show through, so with these
    // the context is cleared first.
    const Paint& paint = m_style->borderPaint.IsVisible() ? m_style->borderPaint : m_style->backgroundPaint;
    bool clear = paint.server != nullptr || paint.color.Alpha() != 0xFF;
    bool fill = paint.IsVisible();
    Rect fillRect = m_clip;
    if (fill && m_drawParam && m_drawParam->clipToMapExtent) {
        const RectFP extent = m_map.DataSet()->Extent();
        const ViewTransform& view = m_map.View();
        const double width = m_map.DisplayWidth(), height = m_map.DisplayHeight();
        // The display's corners are taken back through the target's transform and the view into
        // map units, and their bounds are cut to the map extent. If x from 0 to 100 is shown and
        // the maps reach from 20 to 300, x from 20 to 100 is left to fill.
        std::array<Point2<double>, 4> shown = {{{0, 0}, {width, 0}, {width, height}, {0, height}}};
        for (Point2<double>& corner : shown) {
            m_target->InverseTransformPoint(corner, 0);
            corner = view.DisplayToMap(corner);
        }
        RectFP visible = BoundsOfPoints(shown);
        if (!(visible.minX >= extent.minX && visible.minY >= extent.minY && visible.maxX <= extent.maxX &&
              visible.maxY <= extent.maxY)) {
            visible = RectFP(std::max(visible.minX, extent.minX), std::max(visible.minY, extent.minY),
                             std::min(visible.maxX, extent.maxX), std::min(visible.maxY, extent.maxY));
            // All four corners go forward again, not just two opposite ones, since a rotated view
            // turns the rectangle. What is filled is the upright box around them, cut to the clip.
            std::array<Point2<double>, 4> corners = {{{visible.minX, visible.minY},
                                                      {visible.maxX, visible.minY},
                                                      {visible.maxX, visible.maxY},
                                                      {visible.minX, visible.maxY}}};
            for (Point2<double>& corner : corners) {
                view.Forward().Transform(corner);
                corner = Point2<double>(corner.x / 64, corner.y / 64);
                if (m_target->TransformPoint(corner, 0) != Result::Success)
                    throw Result(Result::ProjectionOverflow);
            }
            const RectFP box = BoundsOfPoints(corners);
            fillRect = Rect(RectFP(std::max(box.minX, double(m_clip.minX)), std::max(box.minY, double(m_clip.minY)),
                                   std::min(box.maxX, double(m_clip.maxX)), std::min(box.maxY, double(m_clip.maxY))));
            // The fill no longer covers the whole clip, so what lies beside it has to be cleared
            // even under an opaque paint.
            clear = true;
        }
    }
    if (!fill)
        clear = true;
    if (clear && (!m_drawParam || m_drawParam->clearFirst))
        m_target->Clear();
    if (!fill)
        return;
    m_target->SetPaint(paint);
    // The rectangle is already in display coordinates, the corners having passed the target's
    // transform above, so perspective is off for the fill and is put back afterwards.
    const bool perspective = m_target->EnablePerspective(false);
    m_target->FillRect(fillRect);
    m_target->EnablePerspective(perspective);
}

void CMapDrawer::DrawObjects(size_t first, size_t end) {
    if (first >= end)
        return;
    for (const CMapStore::TLevel& level : m_store->Levels()) {
        // The scan only moves forward, so it relies on the groups being in ascending order of
        // their style layer.
        const auto& groups = level.groups;
        size_t index = 0;
        while (index < groups.size() && groups[index]->styleLayerIndex < first)
            ++index;
        while (index < groups.size() && groups[index]->styleLayerIndex < end) {
            // Extends j to the last following layer of the same drawing group; the limit then cuts
            // that to the range asked for. If layers 3, 4 and 5 share a group and end is 5, this
            // run takes 3 and 4, and layer 5 is left to the next call.
            size_t j = groups[index]->styleLayerIndex;
            while (j + 1 < m_style->layers.size() && m_style->layers[j + 1]->group == m_style->layers[j]->group)
                ++j;
            const size_t limit = std::min(j, end - 1);
            size_t runEnd = index;
            while (runEnd < groups.size() && groups[runEnd]->styleLayerIndex <= limit)
                ++runEnd;
            DrawLayerGroup(level, index, runEnd);
            index = runEnd;
        }
    }
}

void CMapDrawer::DrawLabels(size_t first, size_t end) {
    if (!m_drawLabels)
        return;
    m_labelBitmap->ClearDrawn();
    std::vector<CMapStore::TLabelItem> items;
    for (size_t i = first; i < end;) {
        // A run takes ordinary layers up to and including the first of another type. Of layers 0
        // to 4 with only layer 2 of another type, the runs are 0 to 2 and 3 to 4.
        size_t k = i;
        while (k + 1 < end && m_style->layers[k]->type == LayerStyleType::Ordinary)
            ++k;
        m_store->LabelList(items, i, k);
        for (const CMapStore::TLabelItem& item : items)
            DrawObjectLabels(item);
        if (m_target) {
            if (!m_labelBitmap->LabelHandler()) {
                // The bitmap holds display pixels already, so it is copied at full alpha and
                // without perspective.
                m_target->SetAlpha(255);
                const bool perspective = m_target->EnablePerspective(false);
                // Drawn as it is: blending would tint every label with the target's last colour.
                m_target->DrawBitmapParts(*m_labelBitmap->GetBitmap(), Point(0, 0), m_labelBitmap->DrawnRects());
                m_target->EnablePerspective(perspective);
            }
            // Only rectangles marked as drawn are copied, so without this the next run would copy
            // these labels once more.
            m_labelBitmap->ClearDrawn();
        }
        i = k + 1;
    }
}

// The areas of all groups in the run come before any of its lines, so a line lies over the areas
// of every layer it shares the run with.
void CMapDrawer::DrawLayerGroup(const CMapStore::TLevel& level, size_t first, size_t end) {
    m_target->SetClip(m_clip);
    for (size_t index = first; index < end; ++index) {
        const CMapStore::TLayerGroup& group = *level.groups[index];
        for (uint64_t condition = 0; condition < group.conditionCount; ++condition) {
            const TDrawingStyle& style = StyleOfCondition(*m_style, group, condition);
            const MapObjectList& polygons = group.Objects(condition, MapObjectType::Polygon);
            if (!polygons.empty())
                DrawPolygons(polygons, style);
            // Queued parts carry no style of their own, so they are drawn at once with that of the
            // condition that queued them. They lie over the condition's flat areas and under its
            // textures.
            if (!m_extrusionQueue.empty())
                DrawExtrusionQueue(style);
            const MapObjectList& arrays = group.Objects(condition, MapObjectType::Array);
            if (!arrays.empty())
                DrawTextures(arrays, style);
        }
    }
    for (size_t index = first; index < end; ++index) {
        const CMapStore::TLayerGroup& group = *level.groups[index];
        for (uint64_t condition = 0; condition < group.conditionCount; ++condition) {
            if (HasLines(group, condition)) {
                // One call serves the rest of the run, because DrawLines makes each of its passes
                // over all groups from this one on. Calling it for each group would lay one
                // group's borders over another's interiors.
                DrawLines(level, index, end);
                return;
            }
        }
    }
}

void CMapDrawer::DrawPolygons(const MapObjectList& polygons, const TDrawingStyle& style) {
    const bool fillVisible = style.fill.IsVisible();
    const bool borderVisible = style.borderWidth != 0 && style.border.IsVisible();
    const bool extrude = style.extrude && m_drawParam && m_drawParam->buildings3D;
    // Picks out the border that lies wholly inside the polygon's edge, such as an offset of -1
    // with a width of 2.
    const bool insetBorder = style.borderOffset == -0.5 * style.borderWidth;
    // Drops parts left behind when an interrupt ended an earlier call before they were drawn.
    m_extrusionQueue.clear();
    for (const auto& polygon : polygons) {
        ThrowIfInterrupted();
        if (extrude) {
            const double top = polygon->TopHeight(), bottom = polygon->BottomHeight();
            // A queued shape gets no flat form. One that DrawExtrudedShape refuses falls through
            // and is drawn flat like any other polygon.
            if (top > bottom && DrawExtrudedShape(*polygon, top, bottom))
                continue;
        }
        Paint paint;
        if (fillVisible) {
            if (!AttributeColor(*polygon, KColorAttribute, paint))
                paint = FillPaint(style.fill);
            m_target->SetPaint(paint);
            m_target->FillPath(*polygon);
        }
        if (!borderVisible)
            continue;
        if (!AttributeColor(*polygon, KBorderColorAttribute, paint))
            paint = style.border;
        m_target->SetPaint(paint);
        if (insetBorder) {
            // The polygon less its shrunk copy leaves a ring of the border width inside it.
            Outline ring(*polygon);
            // A width of 2 shrinks the copy by 128 path units. When the offset gives no contour at
            // all, there is no hole to cut and the whole polygon takes the border paint.
            const Outline inner = polygon->Offset(-style.borderWidth * 64, 0, false);
            for (const Contour& contour : inner.Contours())
                ring.AppendContour() = Reversed(contour);
            m_target->FillPath(ring);
            continue;
        }
        // Round caps would lengthen each dash by half the width at both its ends, so dashed
        // borders are cut flat.
        m_target->SetStrokeParam(
            Stroke(style.borderWidth, style.dashArray ? LineCap::Butt : LineCap::Round, style.dashArray));
        if (style.borderOffset == 0) {
            m_target->StrokePath(*polygon, nullptr, true);
        } else {
            // The stroke is centred on its path, so the path itself is moved by the offset: 1.5
            // pixels become 96 path units.
            const Outline moved = polygon->EnvelopeOutline(style.borderOffset * 64).Flattened(32);
            m_target->StrokePath(moved, nullptr, true);
        }
    }
}

void CMapDrawer::DrawTextures(const MapObjectList& arrays, const TDrawingStyle& style) {
    const bool image = arrays.front()->LayerName()->LayerMatch("image/");
    // The mode set by PrepareTarget holds for the whole frame, so it is remembered here and put
    // back after the list. The first object's layer name decides for all of the list.
    const uint32_t drawMode = m_target->DrawMode();
    if (image)
        m_target->SetDrawMode(0);
    for (const auto& object : arrays) {
        ThrowIfInterrupted();
        const Bitmap* bitmap = object->ArrayData();
        const AffineTransform* placement = object->ArrayTransform();
        if (!bitmap || !placement)
            continue;
        // The steps lead from the bitmap to map units, by the view to 1/64 pixel, and by the last
        // scaling to pixels, where 128 becomes 2. The order must stay, as each step takes the
        // units the one before it gives.
        AffineTransform transform = *placement;
        transform.Concat(m_map.View().Forward());
        transform.Concat(AffineTransform(1.0 / 64, 0, 0, 1.0 / 64, 0, 0));
        m_target->SetPaint(FillPaint(style.fill));
        // The object owns its bitmap for as long as the texture is drawn.
        const BitmapTexture texture(std::shared_ptr<const Bitmap>(std::shared_ptr<const Bitmap>(), bitmap));
        m_target->DrawTexture(texture, Point2<double>(0, 0), transform);
    }
    m_target->SetDrawMode(drawMode);
}

// Gives true when the walls and the roof are queued for DrawExtrusionQueue, and false when the
// caller must draw the polygon flat.
bool CMapDrawer::DrawExtrudedShape(const MPath& polygon, double top, double bottom) {
    if (m_target->NoClipToBounds())
        return DrawExtrudedShapeInPerspective(polygon, top, bottom);
    const double s = m_map.View().Scale();
    const Point3& oblique = m_map.SecondLightDirection();
    // Walls rise by a slant, not by projection: the height times the scale, against the second
    // light direction, in path units. With oblique.y 0.5, a scale of 2 and a height of 10, the
    // offset is -640, which is 10 pixels up the display.
    const auto offsetFor = [&](double height) {
        return Point(RoundHalfAway(-oblique.x * s * height * 64), RoundHalfAway(-oblique.y * s * height * 64));
    };
    const Point topOffset = offsetFor(top);
    const Point base = bottom == 0 ? Point(0, 0) : offsetFor(bottom);
    const Point d(topOffset.x - base.x, topOffset.y - base.y);
    // 32 path units are half a pixel; a shape whose walls stay below that in both directions is
    // left to its flat form.
    if (std::abs(d.x) < 32 && std::abs(d.y) < 32)
        return false;
    Outline roof;
    int32_t largestKey = 0;
    ForEachWall(polygon, roof, [&](Point p, Point c, Contour& roofContour) {
        // The foot of the wall is the edge moved by the bottom's offset, and d leads from there to
        // the top. The key is the y of the lower end, so walls further down the display are drawn
        // later and cover those behind them.
        const Point cb(c.x + base.x, c.y + base.y), pb(p.x + base.x, p.y + base.y);
        QueueWall(p, c, {cb, pb, Point(pb.x + d.x, pb.y + d.y), Point(cb.x + d.x, cb.y + d.y)},
                  std::max(c.y, p.y) + base.y, roofContour, largestKey);
        return true;
    });
    QueueRoof(largestKey, std::move(roof));
    return true;
}

bool CMapDrawer::DrawExtrudedShapeInPerspective(const MPath& polygon, double top, double bottom) {
    const double s = m_map.View().Scale();
    const double zt = s * top, zb = s * bottom;
    // Heights are multiplied by the scale first, so this refuses walls less than one unit high
    // after scaling.
    if (zt - zb < 1)
        return false;
    // An abandoned shape takes back the walls it queued, so that no wall of
    // it is drawn over or under its flat form.
    const size_t queueStart = m_extrusionQueue.size();
    Outline roof;
    // Keys of positive depths are negative here, so a start of 0 would win over all of them and
    // lift the roof above nearer shapes.
    int32_t largestKey = std::numeric_limits<int32_t>::min();
    const bool whole = ForEachWall(polygon, roof, [&](Point p, Point c, Contour& roofContour) {
        Point3 corners[4] = {{c.x / 64.0, c.y / 64.0, zb},
                             {p.x / 64.0, p.y / 64.0, zb},
                             {p.x / 64.0, p.y / 64.0, zt},
                             {c.x / 64.0, c.y / 64.0, zt}};
        for (Point3& corner : corners) {
            if (m_target->TransformPoint3D(corner) != Result::Success)
                return false;
        }
        // A shape is also given up when a top corner projects to a greater z than the foot below
        // it. Giving false ends the walk, and the queue is cut back further down.
        if (corners[3].z > corners[0].z || corners[2].z > corners[1].z)
            return false;
        std::array<Point, 4> projected;
        for (size_t n = 0; n < 4; ++n)
            projected[n] = Point(RoundHalfAway(corners[n].x * 64), RoundHalfAway(corners[n].y * 64));
        // A smaller z is nearer and must be drawn later, hence the minus: z 0.25 gives -262144 and
        // sorts after z 0.5 with -524288. The smaller z of the two top corners decides for the
        // wall.
        const int32_t key = -std::min(int32_t(corners[2].z * 1024 * 1024), int32_t(corners[3].z * 1024 * 1024));
        QueueWall(p, c, projected, key, roofContour, largestKey);
        return true;
    });
    if (!whole) {
        m_extrusionQueue.resize(queueStart);
        return false;
    }
    QueueRoof(largestKey, std::move(roof));
    return true;
}

void CMapDrawer::QueueWall(Point p, Point c, const std::array<Point, 4>& corners, int32_t key, Contour& roofContour,
                           int32_t& largestKey) {
    Contour wall = ClosedContour({corners[0], corners[1], corners[2], corners[3]});
    // Only a wall facing the viewer is queued and counts for the roof's key. Its upper edge joins
    // the roof in either case, or the roof would have gaps.
    if (FacesViewer(wall)) {
        largestKey = std::max(largestKey, key);
        Outline part;
        part.AppendContour() = std::move(wall);
        QueueExtrusionPart(key, WallShade(p, c, m_map.FirstLightDirection()), std::move(part));
    }
    // The first wall of a contour gives both its upper corners, each later one just its end. The
    // walls p to a, a to b and b to p thus give the points p, a, b, p.
    if (roofContour.PointCount() == 0)
        roofContour.AppendPoint(OutlinePoint(corners[2].x, corners[2].y));
    roofContour.AppendPoint(OutlinePoint(corners[3].x, corners[3].y));
}

// A roof lies level, so the light's z alone gives its shade: 0.5 gives 127.
void CMapDrawer::QueueRoof(int32_t largestWallKey, Outline roof) {
    QueueExtrusionPart(RoofKey(largestWallKey), int32_t(255 * m_map.FirstLightDirection().z), std::move(roof));
}

void CMapDrawer::QueueExtrusionPart(int32_t key, int32_t shade, Outline outline) {
    m_extrusionQueue.push_back(TExtrusionPart{key, shade, std::move(outline)});
}

void CMapDrawer::DrawExtrusionQueue(const TDrawingStyle& style) {
    // Equal keys keep their queue order, so a roof stays after walls of its own height.
    std::stable_sort(m_extrusionQueue.begin(), m_extrusionQueue.end(),
                     [](const TExtrusionPart& a, const TExtrusionPart& b) { return a.key < b.key; });
    // The outlines were projected when they were queued; with perspective on they would be
    // transformed a second time.
    const bool perspective = m_target->EnablePerspective(false);
    const Paint remembered = m_target->GetPaint();
    Paint border{Color(0), nullptr};
    if (style.borderWidth != 0 && style.border.IsVisible()) {
        m_target->SetStrokeParam(
            Stroke(style.borderWidth, style.dashArray ? LineCap::Butt : LineCap::Round, style.dashArray));
        border = style.border;
    }
    const bool fillVisible = style.fill.IsVisible();
    for (const TExtrusionPart& part : m_extrusionQueue) {
        if (fillVisible) {
            Color color = style.fill.color;
            // The white gets the fill's own alpha, so that blending changes the colour but not the
            // opacity: an alpha of 0x80 blends with 0x80FFFFFF.
            color.BlendWeighted(Color(0xFFFFFF | (uint32_t(color.Alpha()) << 24)), part.shade);
            m_target->SetColor(color);
        }
        m_target->DrawShapeWithShadow(part.outline, border, nullptr);
    }
    m_extrusionQueue.clear();
    m_target->EnablePerspective(perspective);
    m_target->SetPaint(remembered);
}

// The result must stay a reference into the style: DrawLines and DrawHighlights compare its
// address to tell which line style an object has.
const TLineStyle& CMapDrawer::LineStyleOf(const TDrawingStyle& style, const MapObject& object) const {
    switch (object.GetFeatureInfo().GetRouteStatus()) {
        case RouteStatus::Bridge:
            return style.bridge.line;
        case RouteStatus::Tunnel:
            return style.tunnel.line;
        default:
            return style.line;
    }
}

// Works in passes over all groups from first to end: bridge sides, borders, interiors with
// symbols, then highlights if there are any. A pass ends before the next begins, so where two
// lines cross, their interiors join over the borders of both.
void CMapDrawer::DrawLines(const CMapStore::TLevel& level, size_t first, size_t end) {
    const auto forEachCondition = [&](auto&& function) {
        for (size_t index = first; index < end; ++index) {
            const CMapStore::TLayerGroup& group = *level.groups[index];
            for (uint64_t condition = 0; condition < group.conditionCount; ++condition) {
                if (HasLines(group, condition))
                    function(group, StyleOfCondition(*m_style, group, condition),
                             group.Objects(condition, MapObjectType::Line));
            }
        }
    };

    // Bridge sides: every bridge surface of an entry is marked before its sides are tested.
    for (size_t index = first; index < end; ++index) {
        const CMapStore::TLayerGroup& group = *level.groups[index];
        // Level 0 becomes 1 and level -1 becomes 0. Lower levels are held at 0 too, since the
        // argument is unsigned.
        m_zTest->SetLevel(uint32_t(std::max(group.level + 1, 0)));
        // DrawBridge leaves the context in test mode, so marking has to be switched on again for
        // the next group.
        m_zTest->SetMode(ZTestMode::Mark);
        for (int round = 0; round < 2; ++round) {
            for (uint64_t condition = 0; condition < group.conditionCount; ++condition) {
                const TDrawingStyle& style = StyleOfCondition(*m_style, group, condition);
                if (!HasLines(group, condition) || !(style.bridge.borderWidth > 0))
                    continue;
                for (const auto& object : group.Objects(condition, MapObjectType::Line)) {
                    ThrowIfInterrupted();
                    if (object->GetFeatureInfo().GetRouteStatus() != RouteStatus::Bridge)
                        continue;
                    if (round == 0) {
                        m_zTest->SetMode(ZTestMode::Mark);
                        m_zTest->SetStrokeParam(Stroke(style.line.width, LineCap::Round));
                        m_zTest->StrokePath(*object, nullptr, true);
                        if (m_scratchMarks)
                            NoteScratchMark(*object, style.line.width);
                    } else {
                        DrawBridge(*object, style.bridge, group.level);
                    }
                }
            }
        }
    }

    // Borders, all before any interior so that the casings of a group join.
    bool anyHighlight = false;
    forEachCondition([&](const CMapStore::TLayerGroup& group, const TDrawingStyle& style, const MapObjectList& lines) {
        // Noted before the early return below, since a line without a border can still have
        // highlights.
        if (style.line.highlights)
            anyHighlight = true;
        if (style.line.borderWidth == 0)
            return;
        const TLineStyle* current = nullptr;
        bool drawBorder = false;
        for (const auto& object : lines) {
            ThrowIfInterrupted();
            const TLineStyle& line = LineStyleOf(style, *object);
            // Stroke and paint are set when the line style differs from that of the object before,
            // as bridges and tunnels have their own. Whatever changes them for a single object
            // must therefore restore them.
            if (&line != current) {
                current = &line;
                // A solid line needs a width of 2 and a border of 0.5 to get its border: one of
                // width 1.5 goes without, while a dashed line is held to neither limit.
                drawBorder =
                    line.border.IsVisible() && (line.dashArray || (line.width >= 2 && line.borderWidth >= 0.5));
                // The border is stroked without dashes, so it would fill the gaps that set such a
                // tunnel apart from the solid open line.
                if (&line == &style.tunnel.line && line.dashArray && !style.line.dashArray)
                    drawBorder = false;
                if (drawBorder) {
                    // A round cap reaches half the width past the end of the path and would undo
                    // part of a truncation.
                    const bool flat = IsTruncated(line) || group.level > 0;
                    m_target->SetStrokeParam(Stroke(line.width, flat ? LineCap::Butt : LineCap::Round));
                    m_target->SetPaint(line.border);
                }
            }
            if (!drawBorder)
                continue;
            Outline storage;
            const MPath& path = ShortenedPath(*object, line.truncationAtStart, line.truncationAtEnd, storage);
            // A strip passes over most lines: it leaves them before looking up their colour.
            if (!m_target->StrokeMayReach(path))
                continue;
            Paint paint;
            if (AttributeColor(*object, KBorderColorAttribute, paint)) {
                m_target->SetPaint(paint);
                m_target->StrokePath(path, nullptr, true);
                // The next object of the same style does not set the paint again, so the style's
                // own is put back here.
                m_target->SetPaint(line.border);
            } else {
                m_target->StrokePath(path, nullptr, true);
            }
        }
    });

    // Interiors with their symbols.
    forEachCondition([&](const CMapStore::TLayerGroup&, const TDrawingStyle& style, const MapObjectList& lines) {
        const TLineStyle* current = nullptr;
        bool symbols = false;
        bool endSymbols = false;
        for (const auto& object : lines) {
            ThrowIfInterrupted();
            const TLineStyle& line = LineStyleOf(style, *object);
            if (&line != current) {
                current = &line;
                // A width of 6 with a border of 1 leaves an interior of 4, so 1 pixel of the
                // border stroked before shows on either side.
                const double width = line.borderWidth > 0 ? line.width - 2 * line.borderWidth : line.width;
                const bool round = !line.dashArray && !IsTruncated(line);
                m_target->SetStrokeParam(Stroke(width, round ? LineCap::Round : LineCap::Butt, line.dashArray));
                m_target->SetPaint(line.fill);
                // Symbols flagged for the label pass are left out here, both those along the line
                // and those at its ends.
                symbols = line.symbol && !(line.symbolFlags & SymbolInLabelPass);
                endSymbols = (line.startSymbol || line.endSymbol) && !(line.symbolFlags & SymbolInLabelPass);
            }
            Outline storage;
            const MPath& path = ShortenedPath(*object, line.truncationAtStart, line.truncationAtEnd, storage);
            Paint paint;
            if (!m_target->StrokeMayReach(path)) {
                // Out of a strip's rows; its symbols may still reach them.
            } else if (AttributeColor(*object, KColorAttribute, paint)) {
                m_target->SetPaint(paint);
                m_target->StrokePath(path, nullptr, true);
                m_target->SetPaint(line.fill);
            } else {
                m_target->StrokePath(path, nullptr, true);
            }
            if (endSymbols) {
                // Taken from the shortened path, so the symbols sit at the truncated ends and not
                // at those of the object.
                for (size_t i = 0; i < path.ContourCount(); ++i) {
                    DrawEndSymbols(*m_target, m_labelBitmap, path.Contour(i), line.startSymbol.get(),
                                   line.endSymbol.get(), SymbolReach::BeyondTarget, line.symbolColor);
                }
            }
            const FeatureInfo info = object->GetFeatureInfo();
            // A symbol flagged OneWayArrow is drawn on one-way objects alone, one without the flag
            // also on others. The paint is kept around the call, because later objects of this
            // style rely on it.
            if (symbols && (info.HasRouteFlags(FeatureInfo::KOneWay) || !(line.symbolFlags & OneWayArrow))) {
                const Paint kept = m_target->GetPaint();
                DrawIconsAlongPath(*line.symbol, *m_target, m_labelBitmap, path,
                                   info.HasRouteFlags(FeatureInfo::KOneWayBackward), line.symbolFlags,
                                   line.symbolInterval, line.symbolColor);
                m_target->SetPaint(kept);
            }
        }
    });

    if (!anyHighlight)
        return;
    // Same order as for the lines themselves: the borders of all highlights come first, then their
    // interiors and symbols, so that interiors join where highlights meet.
    forEachCondition([&](const CMapStore::TLayerGroup&, const TDrawingStyle& style, const MapObjectList& lines) {
        if (!HasHighlightBorder(style.line))
            return;
        for (const auto& object : lines) {
            ThrowIfInterrupted();
            DrawHighlights(style, *object, {.borders = true});
        }
    });
    forEachCondition([&](const CMapStore::TLayerGroup&, const TDrawingStyle& style, const MapObjectList& lines) {
        if (!style.line.highlights)
            return;
        for (const auto& object : lines) {
            ThrowIfInterrupted();
            DrawHighlights(style, *object, {.interiors = true, .symbols = true});
        }
    });
}

void CMapDrawer::DrawHighlights(const TDrawingStyle& style, const MapObject& object, THighlightParts parts) {
    const TLineStyle& line = LineStyleOf(style, object);
    const bool tunnel = &line == &style.tunnel.line;
    const FeatureInfo info = object.GetFeatureInfo();
    // Turns the highlight to the other side for a route that is one-way backwards or driven on the
    // left; the symbols along it are reversed with it.
    const bool flip = info.IsRoute() && (info.HasRouteFlags(FeatureInfo::KOneWayBackward) ||
                                         info.HasRouteFlags(FeatureInfo::KDriveOnLeft));
    for (const THighlightStyle* highlight = line.highlights.get(); highlight; highlight = highlight->next.get()) {
        const TLineStyle& own = highlight->line;
        Outline storage;
        // A highlight's truncation adds to that of the line it follows: 2 and 3 pixels together
        // trim 320 path units.
        const MPath& path = ShortenedPath(object, own.truncationAtStart + line.truncationAtStart,
                                          own.truncationAtEnd + line.truncationAtEnd, storage);
        // The sign of the distance chooses the side and flip swaps it: unflipped, 3 lies right and
        // -3 left; flipped, 3 lies left. The right side takes a negative envelope distance, so 3
        // becomes -192 there.
        const bool rightSide = (highlight->distance < 0) == flip;
        Outline side;
        const MPath* drawn = &path;
        if (highlight->distance != 0) {
            // Display y grows downwards: the side on the display's right is the left one with y up.
            const double distance = std::abs(highlight->distance) * 64;
            // Simplified first, so that small turns do not tangle the side line.
            Outline simplified;
            for (size_t i = 0; i < path.ContourCount(); ++i)
                simplified.AppendContour() = path.Contour(i).SimplifiedContour(distance);
            side = simplified.EnvelopeOutline(rightSide ? -distance : distance);
            drawn = &side;
        }
        const auto faded = [&](const Paint& paint) {
            // Only a centre line in a tunnel fades. Blending needs a plain colour, so a pattern or
            // gradient is dropped in that case.
            if (!(highlight->centreLine && tunnel))
                return paint;
            Color color = paint.color;
            color.BlendWeighted(Color(0xFFFFFFFF), style.tunnel.fade);
            return Paint{color, nullptr};
        };
        double width = own.width;
        if (parts.borders && own.borderWidth > 0) {
            m_target->SetStrokeParam(Stroke(width, LineCap::Round, own.dashArray));
            m_target->SetPaint(faded(own.border));
            m_target->StrokePath(*drawn, nullptr, true);
        }
        // Reduced after the border has been stroked at full width, and also when this call draws
        // no borders, so that both passes agree on the interior. A width of 2 with borders of 1
        // leaves 0, and no interior is drawn.
        if (own.borderWidth > 0)
            width -= 2 * own.borderWidth;
        if (parts.interiors && width > 0) {
            m_target->SetStrokeParam(Stroke(width, LineCap::Round, own.dashArray));
            m_target->SetPaint(faded(own.fill));
            m_target->StrokePath(*drawn, nullptr, true);
        }
        if (parts.symbols && own.symbol && !(own.symbolFlags & SymbolInLabelPass) &&
            (info.HasRouteFlags(FeatureInfo::KOneWay) || !(own.symbolFlags & OneWayArrow))) {
            const Paint kept = m_target->GetPaint();
            DrawIconsAlongPath(*own.symbol, *m_target, m_labelBitmap, *drawn, flip, own.symbolFlags, own.symbolInterval,
                               own.symbolColor);
            m_target->SetPaint(kept);
        }
    }
}

void CMapDrawer::DrawBridge(const MapObject& object, const TBridgeStyle& style, int32_t level) {
    if (style.borderWidth == 0 && style.shadowWidth == 0)
        return;
    m_zTest->SetLevel(uint32_t(std::max(level + 1, 0)));
    m_zTest->SetMode(ZTestMode::Test);
    // Contours are handled one by one, so each gets its own test. One with fewer than two points
    // has no direction to offset from and is passed over.
    for (size_t i = 0; i < object.ContourCount(); ++i) {
        const ContourView contour = object.Contour(i);
        if (contour.PointCount() < 2)
            continue;
        Outline line;
        line.AppendContour() = Contour(static_cast<const MContour&>(contour));
        if (style.shadowWidth > 0 && style.shadow.IsVisible()) {
            m_target->SetStrokeParam(Stroke(style.shadowWidth, LineCap::Butt));
            m_target->SetPaint(style.shadow);
            // The offsets are pixels and the shift is applied in path units, so 2 pixels become
            // 128. The shadow is laid first, and the sides drawn below may cover it.
            const AffineTransform shift(1, 0, 0, 1, style.shadowOffsetX * 64, style.shadowOffsetY * 64);
            m_target->StrokePath(line, &shift, true);
        }
        if (!(style.borderWidth > 0))
            continue;
        // A width of 8 gives 256, which puts the two sides at -256 and 256 path units from the
        // middle line.
        const double half = style.width * 0.5 * 64;
        for (const double distance : {-half, half}) {
            const Outline side = line.EnvelopeOutline(distance);
            m_zTest->SetStrokeParam(Stroke(style.borderWidth, LineCap::Round));
            // The test uses the same width and caps as the stroke below, so what is tested is what
            // would be drawn. A result other than 0 leaves out this side, while the other is
            // tested for itself.
            if (m_zTest->StrokePath(side, nullptr, true) != 0)
                continue;
            m_target->SetStrokeParam(Stroke(style.borderWidth, LineCap::Round));
            m_target->SetPaint(style.border);
            m_target->StrokePath(side, nullptr, true);
            if (style.endIcon && side.ContourCount() > 0) {
                DrawEndSymbols(*m_target, m_labelBitmap, side.Contour(0), style.endIcon.get(), style.endIcon.get(),
                               SymbolReach::BeyondTarget, Color(0));
            }
        }
    }
}

namespace {

// The symbol at the point (1/64 pixel) turned along the segment from one point to the other.
uint32_t DrawTurnedSymbol(CIcon& symbol, const TIconDrawParam& param, const Point& at, const Point& from,
                          const Point& to) {
    // The translation is written after the rotation, so the symbol turns about its own origin and
    // then lands on the point. A segment straight down the display, from (0, 0) to (0, 64), gives
    // a quarter turn.
    AffineTransform placement;
    placement.Rotate(std::atan2(double(to.y) - from.y, double(to.x) - from.x));
    placement.tx = at.x;
    placement.ty = at.y;
    return symbol.DrawPlaced(param, placement, Point2<double>(from.x, from.y), Point2<double>(to.x, to.y), IconDraw);
}

} // namespace

// Gives the first result that is not 0, so a failing start symbol keeps the end symbol from being
// drawn. A contour of fewer than two points has no direction; nothing is drawn and the result is
// 0.
uint32_t DrawEndSymbols(GraphicsContext& target, CLabelGraphicsContext* labelBitmap, const MContour& contour,
                        CIcon* startSymbol, CIcon* endSymbol, SymbolReach reach, Color color) {
    const size_t count = contour.PointCount();
    if (count < 2)
        return 0;
    TIconDrawParam param;
    param.context = &target;
    param.labelContext = labelBitmap;
    param.clip = target.Bounds();
    param.color = color;
    param.outside = reach == SymbolReach::BeyondTarget;
    if (startSymbol) {
        const uint32_t result =
            DrawTurnedSymbol(*startSymbol, param, contour.Point(0), contour.Point(0), contour.Point(1));
        if (result != 0)
            return result;
    }
    if (!endSymbol)
        return 0;
    // Both symbols point along the contour: the start symbol from the first point to the second,
    // this one from the last but one to the last. With two points both use the same segment.
    return DrawTurnedSymbol(*endSymbol, param, contour.Point(count - 1), contour.Point(count - 2),
                            contour.Point(count - 1));
}

} // namespace ZandrivelCore
