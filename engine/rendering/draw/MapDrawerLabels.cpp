/*
 * Places and draws the text, icons and line symbols of one label item's objects, so that later
 * ones give way to what is already placed. DrawObjectLabels fills up to two reused labels per
 * object, and PlaceObjectLabel hands each to the point, line or polygon routine. Those propose
 * positions, and text goes through PlaceLabel, which tests a position before drawing and whose
 * failure code sends the caller on to the next one. Object geometry is in 1/64 pixel, while label
 * sizes and FlatPath distances are in pixels. The placement routines rely on m_labelPerspective,
 * which DrawObjectLabels sets first, and they share m_flatPath and the test contexts.
 */
#include "foundation/core/Result.h"
#include "geometry/ops/FlatPath.h"
#include "geometry/transform/AffineTransform.h"
#include "geometry/transform/ViewTransform.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "graphics/context/Engine.h"
#include "graphics/context/LabelHandler.h"
#include "graphics/icons/BitmapIcon.h"
#include "graphics/icons/Icon.h"
#include "graphics/icons/IconsAlongPath.h"
#include "graphics/labels/TraceMaskToContour.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/objects/MapObject.h"
#include "rendering/draw/internal/MapDrawer.h"
#include "rendering/labels/Label.h"
#include "rendering/labels/LabelPlacement.h"
#include "rendering/labels/LabelTestContexts.h"
#include "rendering/style/DrawingStyle.h"
#include "rendering/style/LayerStyle.h"
#include "rendering/style/MapStyle.h"
#include "rendering/view/Map.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <optional>

namespace ZandrivelCore {

namespace {

// Looked up on polygons only, and only when the label style's once is at least 1.
const String KReferencePointAttribute(u"_c");

// Labels are tested and reserved at this level: a pixel counts when drawn or reserved at all.
constexpr uint32_t KLabelLevel = 1;

// Both halves are needed: without SymbolInLabelPass the style's symbols do not count as work here,
// so they neither keep an object without text alive nor get drawn by DrawLineLabel.
bool HasLabelPassSymbols(const TLineStyle& line) {
    return (line.symbol || line.startSymbol || line.endSymbol) && (line.symbolFlags & SymbolInLabelPass);
}

// The turned offset: x along the map's reading direction, y across it.
Point2<double> Turned(const Point2<double>& offset, const Point2<double>& rotation) {
    // The rotation vector is (0, 1) upright; the reading direction is (y, x) of it.
    const double ux = rotation.y, uy = rotation.x;
    // Upright, ux is 1 and uy is 0, so the offset comes back unchanged. With rotation (1, 0), ux
    // is 0 and uy is 1, and the offset (10, 0) becomes (0, 10).
    return Point2<double>(offset.x * ux - offset.y * uy, offset.x * uy + offset.y * ux);
}

// A reference point given as "x,y": two decimal integers with one separator.
bool ParseReferencePoint(const MString& text, Point2<double>& point) {
    // "12,34" gives used = 2, text[2] is the comma, and the rest "34" must be consumed whole.
    // "12," fails because nothing follows the comma, and "12,34x" because usedY is 2 while the
    // rest has 3 characters.
    size_t used = 0;
    const int64_t x = text.ToInt64(&used);
    if (used == 0 || used >= text.Length() || text[used] != u',')
        return false;
    const Text rest(text.Data() + used + 1, text.Length() - used - 1);
    size_t usedY = 0;
    const int64_t y = rest.ToInt64(&usedY);
    if (usedY == 0 || usedY != rest.Length())
        return false;
    // Written only once both numbers have parsed, so a failed call leaves the caller's point as it
    // was.
    point = Point2<double>(double(x), double(y));
    return true;
}

// A straight open contour between two points (1/64 pixel).
Contour Segment(const Point2<double>& from, const Point2<double>& to) {
    Contour contour;
    contour.AppendPoint(OutlinePoint(int32_t(std::lround(from.x)), int32_t(std::lround(from.y))));
    contour.AppendPoint(OutlinePoint(int32_t(std::lround(to.x)), int32_t(std::lround(to.y))));
    return contour;
}

// The segment lengthened at both ends for a label of the width (pixels),
// within the style's limits on how far beyond the polygon's span it may run.
Contour ExtendLabelSegment(const TLabelSegment& segment, double labelWidth, const TLabelStyle& style) {
    const Point& left = segment.first;
    const Point& right = segment.second;
    const double dx = double(right.x) - left.x;
    const double dy = double(right.y) - left.y;
    const double s = std::hypot(dx, dy);
    // Each end first asks for a share of the label's width, then the total is capped. A 100 pixel
    // segment with a 40 pixel label and an extra of 0.5 asks for 20 pixels per end, 140 in all.
    // With a length limit of 1.2 only 120 are allowed, so e becomes 10 pixels (640 units). The max
    // with zero keeps a limit below 1 from shortening the segment.
    double e = labelWidth * 64 * style.maximumPolygonLabelExtra;
    if (2 * e + s > s * style.maximumPolygonLabelLength)
        e = std::max(0.0, (s * style.maximumPolygonLabelLength - s) / 2);
    // The fallback direction only avoids dividing by zero: with s = 0 the cap above has already
    // brought e down to 0, so the segment stays a single point.
    const double ux = s > 0 ? dx / s : 1, uy = s > 0 ? dy / s : 0;
    return Segment(Point2<double>(left.x - ux * e, left.y - uy * e),
                   Point2<double>(right.x + ux * e, right.y + uy * e));
}

// Saturates instead of wrapping when a projected coordinate leaves the 32-bit range: 3,000,000,000
// becomes 2,147,483,647.
int32_t Held(int64_t value) noexcept { return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

// Remembers the text a label was last tried with, so that a variant that
// changes nothing (a name without abbreviations) is not tried again.
class TTriedText {
public:
    // True when the label's layout differs from the one tried before; remembers it.
    bool IsNew(const TLabel& label) {
        // A box that is still pending counts as a box, so a layout made with
        // LabelBoxLayout::Deferred compares equal to the same layout with its box built. The same
        // words boxed and unboxed count as different layouts.
        const bool boxed = label.textBox != nullptr || label.boxPending;
        if (m_any && boxed == m_boxed && label.workingText.Equals(m_text))
            return false;
        m_any = true;
        m_boxed = boxed;
        m_text.Set(label.workingText);
        return true;
    }

private:
    String m_text;
    bool m_boxed = false;
    bool m_any = false;
};

// The union, in pixels, of the glyph images queued since the ring position start, which the caller
// must take before it draws. Records without an image add nothing to the box.
Rect QueuedGlyphBox(const CEngine& engine, size_t start) {
    Rect box;
    engine.Typefaces().VisitDrawnSince(start, [&](const CTypefaceStore::DrawnGlyph& record) {
        if (record.image)
            box.Combine(Rect(record.left, record.top, record.left + int32_t(record.image->Width()),
                             record.top + int32_t(record.image->Height())));
    });
    return box;
}

// Places the icon on the label bitmap at the point, turned towards the
// direction, testing or drawing it as the placing says. Outside: the icon may
// reach beyond the bitmap's edges.
uint32_t PlaceIconTowards(CIcon& icon, C32BitColorBitmapGraphicsContext& labelBitmap, Color color, bool outside,
                          const Point& point, const Point& direction, uint32_t placing) {
    // The same bitmap serves as context and label context, and placing decides whether the call
    // tests or draws. TestIcon and DrawIcon come here only when point and direction differ, so the
    // angle below has a real direction to work from.
    TIconDrawParam param;
    param.context = &labelBitmap;
    param.labelContext = &labelBitmap;
    param.clip = labelBitmap.Bounds();
    param.color = color;
    param.label = true;
    param.outside = outside;
    param.flat = true;
    AffineTransform placement;
    // The angle runs from the point to the direction: from (10, 10) towards (20, 10) it is 0,
    // towards (10, 20) a quarter turn. Whole pixels come in, so the placement and both points are
    // scaled by 64.
    placement.Rotate(std::atan2(double(direction.y) - point.y, double(direction.x) - point.x));
    placement.tx = point.x * 64.0;
    placement.ty = point.y * 64.0;
    return icon.DrawPlaced(param, placement, Point2<double>(point.x * 64.0, point.y * 64.0),
                           Point2<double>(direction.x * 64.0, direction.y * 64.0), placing);
}

} // namespace

void CMapDrawer::DrawObjectLabels(const CMapStore::TLabelItem& item) {
    const CMapStore::TLayerGroup& group = *item.group;
    const TDrawingStyle& style = m_style->layers[group.styleLayerIndex]->styles[item.condition].style;
    // Icons and symbols can be drawn without any text, so they keep an object in play even when
    // the style has no label or the object has no string attributes.
    const bool iconOrSymbols = style.icon || !style.iconReferenceAttribute.Empty() || HasLabelPassSymbols(style.line);
    if (!iconOrSymbols && !style.hasLabel)
        return;
    // Created once and then refilled for each object by BuildLabelText. Rotation and measures are
    // set only here, so they hold for as long as the two labels live.
    if (!m_label) {
        m_label = std::make_unique<TLabel>();
        m_extraLabel = std::make_unique<TLabel>();
        m_label->SetRotation(m_map.RotationVector());
        m_extraLabel->SetRotation(m_map.RotationVector());
        m_label->measures = m_extraLabel->measures = m_map.LabelMeasures();
    }
    // EnablePerspective returns the setting it replaces, so it is switched off to read the current
    // state and put back at once. Without a target the flag stays false, which is why code that
    // finds it true may use m_target unchecked.
    m_labelPerspective = false;
    if (m_target) {
        m_labelPerspective = m_target->EnablePerspective(false);
        m_target->EnablePerspective(m_labelPerspective);
    }
    // The order gives precedence: within an item, points claim their space first, then lines, then
    // polygons, since a later label is tested against what is already there.
    for (const MapObjectType type : {MapObjectType::Point, MapObjectType::Line, MapObjectType::Polygon}) {
        for (const auto& object : group.Objects(item.condition, type)) {
            if (!iconOrSymbols && object->StringAttributes().Empty())
                continue;
            // Checked between objects, so an interruption raised here leaves by exception outside
            // the stretch where DrawPolygonLabel has switched perspective off.
            ThrowIfInterrupted();
            std::array<TLabel*, 2> labels{};
            const size_t count = BuildObjectLabels(style, *object, iconOrSymbols, labels);
            for (size_t i = 0; i < count; ++i)
                PlaceObjectLabel(*labels[i], *object);
        }
    }
}

// Fills the main and the extra label for one object and returns how many entries of labels are to
// be placed. Only that many entries are set, the rest stay null.
size_t CMapDrawer::BuildObjectLabels(const TDrawingStyle& style, const MapObject& object, bool iconOrSymbols,
                                     std::array<TLabel*, 2>& labels) {
    const TLineStyle* line = &style.line;
    const TLabelStyle* labelStyle = &style.label;
    if (object.ObjectType() == MapObjectType::Line) {
        // A bridge or tunnel replaces the line style in every case, but the label style only if it
        // brings its own. Otherwise the ordinary label style stays in force.
        const RouteStatus status = object.GetFeatureInfo().GetRouteStatus();
        if (status == RouteStatus::Bridge) {
            line = &style.bridge.line;
            if (style.bridge.label)
                labelStyle = style.bridge.label.get();
        } else if (status == RouteStatus::Tunnel) {
            line = &style.tunnel.line;
            if (style.tunnel.label)
                labelStyle = style.tunnel.label.get();
        }
    }
    // Both labels are rebuilt even if one goes unused, because they still hold the previous
    // object's content and the nothingToDraw flags below must describe this one.
    BuildLabelText(*m_label, m_map, style, labelStyle, *line, object);
    BuildLabelText(*m_extraLabel, m_map, style, labelStyle->extraLabel.get(), *line, object);
    size_t count = 0;
    // With an icon or symbols in the style the main label is kept even when it has nothing to
    // draw, since DrawLineLabel reaches the line symbols through it. The extra label gets no such
    // exception.
    if (!(m_label->nothingToDraw && !iconOrSymbols))
        labels[count++] = m_label.get();
    if (!m_extraLabel->nothingToDraw)
        labels[count++] = m_extraLabel.get();
    if (count == 2) {
        // Opposite placements make the two labels search a path from different ends, so they do
        // not compete for the same stretch. A lone label, main or extra, is centred.
        labels[0]->placement = LabelPlacement::FromStart;
        labels[1]->placement = LabelPlacement::FromEnd;
        if (!labels[0]->allowOtherLabels) {
            // The object's area is reserved only after both labels.
            labels[0]->allowOtherLabels = true;
            labels[1]->allowOtherLabels = false;
        }
    } else if (count == 1) {
        labels[0]->placement = LabelPlacement::Centred;
    }
    return count;
}

void CMapDrawer::PlaceObjectLabel(TLabel& label, const MapObject& object) {
    switch (object.ObjectType()) {
        case MapObjectType::Point: {
            // Only the first contour counts for a point object: its first point is the place and
            // its second the direction. With a single point both are equal, which DrawIcon and
            // TestIcon take to mean an icon that is not turned.
            if (object.ContourCount() == 0 || object.Contour(0).PointCount() == 0)
                return;
            const ContourView points = object.Contour(0);
            const OutlinePoint first = points.Point(0);
            const OutlinePoint second = points.PointCount() > 1 ? points.Point(1) : first;
            DrawPointLabel(label, Point(first.x, first.y), Point(second.x, second.y),
                           !m_drawParam || m_drawParam->iconsMayBeCut);
            return;
        }
        case MapObjectType::Line:
            // Each contour is treated as a line of its own and can get its own label and symbols.
            for (size_t c = 0; c < object.ContourCount(); ++c)
                DrawLineLabel(label, object.Contour(c), object.GetFeatureInfo());
            return;
        case MapObjectType::Polygon: {
            Point2<double> reference;
            // The attribute is parsed only if the style asks for it. When it is missing or
            // malformed the polygon is labelled without a reference, and PlacePolygonLabel then
            // skips its once check.
            if (label.labelStyle->once >= 1 &&
                ParseReferencePoint(object.StringAttribute(KReferencePointAttribute), reference)) {
                // Map units to 1/64 pixel.
                m_map.View().Forward().Transform(reference);
                const Point at(Held(std::llround(reference.x)), Held(std::llround(reference.y)));
                DrawPolygonLabel(label, object, &at);
            } else {
                DrawPolygonLabel(label, object, nullptr);
            }
            return;
        }
        default:
            return;
    }
}

// Lists the layouts to try, in order of preference: as it is, abbreviated, wrapped, then both.
// Returns how many entries of variants are filled, at least 1 and at most 4. With both flags set
// and a short plain label all four appear.
size_t CMapDrawer::LabelVariants(TLabel& label, bool allowWrap, std::array<uint32_t, 4>& variants) {
    const TLabelStyle& style = *label.labelStyle;
    const bool abbreviate = (style.flags & Abbreviate) != 0;
    const bool wrap = allowWrap && (style.flags & Wrap) != 0;
    uint32_t base = label.variant;
    bool wrapped = (base & LabelWrapped) != 0;
    // A label wider than wrapWidth is wrapped from the start, so its single-line form is not
    // offered. With Abbreviate set the list is then just wrapped and wrapped with abbreviation.
    // The label is laid out here at once, so callers see its new width.
    if (label.HasText() && style.wrapWidth > 0 && label.width > style.wrapWidth && !wrapped && allowWrap) {
        base |= LabelWrapped;
        label.LayOut(*m_engine, base);
        wrapped = true;
    }
    size_t count = 0;
    variants[count++] = base;
    if (abbreviate && !(base & LabelAbbreviated))
        variants[count++] = base | LabelAbbreviated;
    if (wrap && !wrapped) {
        variants[count++] = base | LabelWrapped;
        if (abbreviate && !(base & LabelAbbreviated))
            variants[count++] = base | LabelWrapped | LabelAbbreviated;
    }
    return count;
}

// Tests one position and, if it is free, draws the label there. The position is in 1/64 pixel and
// iconPosition in whole pixels. Any code other than Success means the place was refused or drawing
// failed, and the callers move on to their next candidate.
uint32_t CMapDrawer::PlaceLabel(TLabel& label, Point2<double> position, const Point* iconPosition) {
    if (!label.HasText() && !iconPosition)
        return Result::Success;
    const TLabelStyle& style = *label.labelStyle;
    const bool atIcon = style.position == LabelPosition::Icon;
    if (atIcon) {
        position.x += style.iconLabelOffsetX * 64.0;
        position.y += style.iconLabelOffsetY * 64.0;
    }
    const Point2<double> pixels(position.x / 64, position.y / 64);
    CTypefaceStore& typefaces = m_engine->Typefaces();
    // Drawing to m_labelTest queues glyphs in the typeface store. This mark tells QueuedGlyphBox,
    // the duplicate check and DrawLabelText which of them belong to this label.
    const size_t start = typefaces.RingPosition();
    Rect box;
    if (label.HasText()) {
        uint32_t code = Result::Success;
        if (label.textBox) {
            Point offset(0, 0);
            code = label.textBox->Draw(*m_labelTest, label.text,
                                       Point(int32_t(std::lround(pixels.x)), int32_t(std::lround(pixels.y))), offset,
                                       false, &box);
        } else {
            TextRunResult result;
            code = DrawTextRun(label.font, m_labelTest, label.workingText, pixels, label.text.run, result);
        }
        // A missing glyph does not reject the place. Running outside is tolerated only for text
        // tied to an icon; other labels that would be cut go on to the next candidate.
        if (!(code == Result::Success || code == TextRunNoGlyph || (atIcon && code == CLabelGraphicsContext::Outside)))
            return code;
        box.Combine(QueuedGlyphBox(*m_engine, start));
    }
    // A text icon placed with the label below queues its glyphs after these:
    // they are the icon's, drawn already in its own colour.
    const size_t textEnd = typefaces.RingPosition();

    String key;
    const int32_t duplicate = style.duplicate;
    // Equal texts are refused within one grid cell of duplicate pixels, found from the first
    // glyph's corner. For a width of 1000 and duplicate 200, left edges 150 and 190 give 550 / 200
    // and 590 / 200, both cell 2, while 210 gives cell 3. The second ring test makes sure a glyph
    // was queued at start.
    if (duplicate > 0 && label.HasText() && start != typefaces.RingPosition()) {
        const CTypefaceStore::DrawnGlyph& first = typefaces.DrawnGlyphs()[start];
        const int64_t width = m_map.DisplayWidth(), height = m_map.DisplayHeight();
        const int64_t cellX = ((width - duplicate) / 2 + first.left) / duplicate;
        const int64_t cellY = ((height - duplicate) / 2 + first.top) / duplicate;
        // Built from the raw text, not the working text, so an abbreviated or wrapped variant
        // still matches the full name placed before.
        key = label.rawText;
        const char16_t cells[2] = {char16_t(cellX), char16_t(cellY)};
        key.Append(Text(cells, 2));
        if (m_placedKeys.count(key) != 0)
            return CLabelGraphicsContext::Occupied;
    }

    if (label.HasText() && label.NeedsBand()) {
        Contour band;
        if (label.text.run.path) {
            FlatPath& path = *label.text.run.path;
            // Finds where the text begins, measured from the path's own start. On a path of 200
            // with a width of 80, Fit centres it at 60. For reversed text startOffset counts from
            // the far end, so an offset of 90 gives 200 - 90 - 80 = 30.
            double from = label.text.run.startOffset;
            if (label.text.run.flags & TextRunFit)
                from = (path.TotalLength() - label.width) / 2;
            else if (label.text.run.flags & TextRunReverse)
                from = path.TotalLength() - from - label.width;
            if (auto section = path.SectionContour(from, label.width))
                band = *section;
        } else {
            // Text without a path runs straight from position along the reading direction for the
            // label's width, scaled from pixels to 1/64 pixel.
            const Point2<double> end = Turned(Point2<double>(label.width * 64, 0), m_map.RotationVector());
            band = Segment(position, Point2<double>(position.x + end.x, position.y + end.y));
        }
        const double lines = label.textBox ? double(label.textBox->Size()) : 1;
        // Two pixels are added per line and a box counts all its lines: a first metric of 12 with
        // two lines gives a band 28 pixels wide.
        const double width = (label.font.MetricsFirstValue() + 2) * lines;
        StrokeParam stroke;
        stroke.width = width;
        // Butt caps end the band where the text ends, so it claims nothing beyond the label's
        // width.
        stroke.lineCap = LineCap::Butt;
        m_labelTest->SetStrokeParam(stroke);
        if (m_labelTest->StrokePath(band, nullptr, true) != Result::Success)
            return CLabelGraphicsContext::Occupied;
        // The band is marked only after m_labelTest has accepted it. Mode, level and stroke are
        // set again each time because MarkLabelArea uses the same context with a different stroke.
        m_zTest->SetMode(ZTestMode::Mark);
        m_zTest->SetLevel(KLabelLevel);
        m_zTest->SetStrokeParam(stroke);
        if (const uint32_t code = m_zTest->StrokePath(band, nullptr, true))
            return code;
    }

    // The icon is tested and drawn before its text, so a refused icon also stops the text. An icon
    // that reaches outside is accepted and the text still follows.
    if (atIcon && label.icon && iconPosition) {
        const uint32_t code = PlaceIcon(label, *iconPosition, *iconPosition);
        if (code != Result::Success && code != CLabelGraphicsContext::Outside)
            return code;
    }
    if (label.triangleInUse && m_labelTest->FillPath(label.triangle) != Result::Success)
        return CLabelGraphicsContext::Occupied;
    if (!label.HasText())
        return Result::Success;

    // Remembered only now that the tests have passed. Inserting it earlier would let a refused
    // position block the same name from its own next candidate.
    if (!key.Empty())
        m_placedKeys.insert(key);
    // The pixels and the box are already display positions, so perspective is off while the text
    // is drawn and the bitmap's earlier setting is put back afterwards. textEnd keeps glyphs
    // queued by a text icon out of this label.
    const bool perspective = m_labelBitmap->EnablePerspective(false);
    const uint32_t code = DrawLabelText(label, *m_labelBitmap, pixels, box, start, textEnd);
    m_labelBitmap->EnablePerspective(perspective);
    return code;
}

// Tries the positions around a rectangle given in 1/64 pixel, variant by variant, and stops at the
// first one PlaceLabel accepts. A less preferred variant is reached only after the better one has
// failed in every row.
bool CMapDrawer::PlaceLabelAroundRect(TLabel& label, const RectFP& rect) {
    const TLabelStyle& style = *label.labelStyle;
    const Point2<double> rotation = m_map.RotationVector();
    const bool upright = rotation.x == 0 && rotation.y == 1;
    double width = (rect.maxX - rect.minX) / 64, height = (rect.maxY - rect.minY) / 64;
    // On a turned map the sides no longer match the reading direction, so the diagonal stands in
    // for both: 30 by 40 becomes 50 by 50, which clears the rectangle at any angle.
    if (!upright)
        width = height = std::hypot(width, height);
    const bool triangle = style.triangleColor.Alpha() != 0 && style.triangleSize >= 1;
    const double margin = triangle ? style.triangleSize : 0;
    const Point2<double> centre((rect.minX + rect.maxX) / 2, (rect.minY + rect.maxY) / 2);
    // The direction of each row from the rectangle, for the pointer triangle.
    const Point2<double> directions[KAroundRectRows] = {{1, 0},  {-1, 0}, {0, -1}, {0, 1},
                                                        {0, -1}, {0, 1},  {0, -1}, {0, 1}};
    std::array<uint32_t, 4> variants{};
    const size_t variantCount = LabelVariants(label, style.position != LabelPosition::Icon, variants);
    TTriedText tried;
    for (size_t v = 0; v < variantCount; ++v) {
        label.LayOut(*m_engine, variants[v]);
        if (!tried.IsNew(label))
            continue;
        const auto offsets = AroundRectOffsets(width, height, margin, label.width, label.height, label.depth);
        // A Point label without a triangle has a single place, centred on the rectangle by moving
        // back half its width. All others go through the rows of AroundRectOffsets.
        const size_t rows = style.position == LabelPosition::Point && !triangle ? 1 : KAroundRectRows;
        for (size_t row = 0; row < rows; ++row) {
            Point2<double> offset = rows == 1 ? Point2<double>(-label.width / 2, 0) : offsets[row];
            offset = Turned(offset, rotation);
            const Point2<double> position(centre.x + offset.x * 64, centre.y + offset.y * 64);
            // Cleared for each row, because PlaceLabel tests whatever triangle is marked as in
            // use.
            label.triangleInUse = false;
            if (triangle && rows > 1) {
                const Point2<double> d = Turned(directions[row], rotation);
                // Half a side in 1/64 pixel is the pixel size times 32: a width of 20 puts the tip
                // 640 units, or 10 pixels, from the centre, on the rectangle's edge.
                const Point2<double> tip(centre.x + d.x * width * 32, centre.y + d.y * height * 32);
                // For a triangle size of 8 the base lies 544 units (8.5 pixels) beyond the tip,
                // and its corners 256 units (4 pixels) to either side, at right angles to the
                // row's direction.
                const double reach = 64.0 * style.triangleSize + 32, half = 32.0 * style.triangleSize;
                const Point2<double> base(tip.x + d.x * reach, tip.y + d.y * reach);
                label.triangle = Contour();
                label.triangle.AppendPoint(OutlinePoint(int32_t(std::lround(tip.x)), int32_t(std::lround(tip.y))));
                label.triangle.AppendPoint(
                    OutlinePoint(int32_t(std::lround(base.x - d.y * half)), int32_t(std::lround(base.y + d.x * half))));
                label.triangle.AppendPoint(
                    OutlinePoint(int32_t(std::lround(base.x + d.y * half)), int32_t(std::lround(base.y - d.x * half))));
                label.triangle.SetClosed(true);
                label.triangleInUse = true;
            }
            if (PlaceLabel(label, position, nullptr) == Result::Success)
                return true;
        }
    }
    // After the last refusal the flag would still be set from the final row, and a later
    // PlaceLabel call with this label would test a triangle that has no place.
    label.triangleInUse = false;
    return false;
}

// Tries the label's variants at several distances along the path and returns true at the first
// success. Curved text follows the path. Horizontal and Icon labels are set straight, at a point
// taken from it.
bool CMapDrawer::PlaceLabelAlongPath(TLabel& label, FlatPath& path, const Point* iconPoint) {
    const TLabelStyle& style = *label.labelStyle;
    const double length = path.TotalLength();
    // Gives up early when even a shorter variant has little chance: a 100 pixel label on a 30
    // pixel path stops here, an 80 pixel one goes on. A path of zero length is let through, since
    // DrawPointLabel passes a single point that way.
    if (length > 0 && label.width > 3 * length)
        return false;
    const Point2<double> rotation = m_map.RotationVector();
    const bool straight = style.position == LabelPosition::Horizontal || style.position == LabelPosition::Icon;
    FlatPath* const ownPath = label.text.run.path;
    const uint32_t ownFlags = label.text.run.flags;
    const auto restore = [&] {
        label.text.run.path = ownPath;
        label.text.run.flags = ownFlags;
        label.text.run.startOffset = 0;
    };
    std::array<uint32_t, 4> variants{};
    const size_t variantCount = LabelVariants(label, style.position != LabelPosition::Icon, variants);
    TTriedText tried;
    // Text along a path is never boxed, so a wrapped variant is tried for
    // nothing; it is taken only when a later variant or the caller starts
    // from it, as it would have been in turn. Only that it is wrapped counts
    // here, so its text box waits until a placing that draws boxes asks for it.
    bool boxedPending = false;
    uint32_t boxedVariant = 0;
    const auto layOutBoxed = [&] {
        if (!boxedPending)
            return;
        label.LayOut(*m_engine, boxedVariant, LabelBoxLayout::Deferred);
        // Called for its side effect only: the layout must be remembered as tried, just as if the
        // variant had been laid out in its turn.
        static_cast<void>(tried.IsNew(label));
        boxedPending = false;
    };
    for (size_t v = 0; v < variantCount; ++v) {
        if (!straight && (variants[v] & LabelWrapped)) {
            // A later wrapped variant overwrites an earlier one, so only the last is laid out.
            // With all four variants, wrapped and then wrapped with abbreviation are skipped, and
            // the second is laid out once at the end.
            boxedVariant = variants[v];
            boxedPending = true;
            continue;
        }
        layOutBoxed();
        label.LayOut(*m_engine, variants[v]);
        if (!tried.IsNew(label))
            continue;
        const double L = label.width;
        // Text that follows the path must fit on it and cannot be a box. Straight text is not held
        // to the path's length.
        if (!straight && (L > length || label.textBox))
            continue;
        std::array<double, KMaxPathLabelTries> distances{};
        // Straight text is passed as zero length here, because it need not fit within the path.
        // The label's placement decides which distances are proposed.
        const size_t tries = LabelPathStartDistances(length, straight ? 0 : L, label.placement, distances);
        for (size_t i = 0; i < tries; ++i) {
            const double f = distances[i];
            uint32_t code = 0;
            if (straight) {
                Point2<double> at = path.PointAtDistance(f + L / 2);
                at = Point2<double>(at.x * 64, at.y * 64);
                if (style.position == LabelPosition::Icon && label.icon && iconPoint) {
                    Point2<double> offset;
                    // A bitmap icon says where its label belongs, relative to its hot spot: label
                    // point (20, 8) and hot spot (10, 10) move the text by 10 and -2 pixels before
                    // turning.
                    if (CBitmapIcon* bitmapIcon = label.icon->AsBitmapIcon()) {
                        const Point labelPoint = bitmapIcon->LabelPosition();
                        const Point hotSpot = bitmapIcon->HotSpot();
                        offset = Point2<double>(labelPoint.x - hotSpot.x, labelPoint.y - hotSpot.y);
                    }
                    offset = Turned(offset, rotation);
                    at = Point2<double>(at.x + offset.x * 64, at.y + offset.y * 64);
                }
                // Goes back half the label's width along the reading direction, so the text is
                // centred on the point.
                const Point2<double> half = Turned(Point2<double>(-L / 2, 0), rotation);
                code = PlaceLabel(label, Point2<double>(at.x + half.x * 64, at.y + half.y * 64), iconPoint);
            } else {
                const Point2<double> from = path.PointAtDistance(f);
                const Point2<double> to = path.PointAtDistance(f + L);
                const double dx = to.x - from.x, dy = to.y - from.y;
                label.text.run.path = &path;
                // True when the stretch runs against the reading direction, on an upright map from
                // right to left; the text would otherwise stand on its head. The offset is then
                // counted from the other end: with length 200, f = 30 and L = 80 it is 90, which
                // PlaceLabel turns back into 30 for its band.
                if (-dy * rotation.x - dx * rotation.y > 0) {
                    label.text.run.flags = ownFlags | TextRunReverse;
                    label.text.run.startOffset = length - f - L;
                } else {
                    label.text.run.flags = ownFlags & ~uint32_t(TextRunReverse);
                    label.text.run.startOffset = f;
                }
                code = PlaceLabel(label, Point2<double>(0, 0), nullptr);
                // Undone before the result is looked at, so on success too the label does not keep
                // a pointer to the caller's path, which DrawLineLabel and PlacePolygonLabel refill
                // for later labels.
                restore();
            }
            if (code == Result::Success)
                return true;
        }
    }
    // Leaves the label in the layout its last skipped variant calls for, because DrawLineLabel and
    // PlacePolygonLabel may try the same label again and start from its width.
    layOutBoxed();
    return false;
}

void CMapDrawer::DrawPointLabel(TLabel& label, Point point, Point direction, bool iconsMayBeCut) {
    const TDrawingStyle& style = *label.drawingStyle;
    const TLabelStyle& labelStyle = *label.labelStyle;
    // Text that belongs on its icon is placed together with it: a path of zero length at the point
    // leads to PlaceLabel, which tests and draws both. The code below is for labels set around the
    // icon.
    if (label.icon && labelStyle.position == LabelPosition::Icon && style.hasLabel) {
        FlatPath path;
        const Point2<double> at(point.x / 64.0, point.y / 64.0);
        path.AppendSegment(at, at);
        const Point pixel(int32_t(std::lround(at.x)), int32_t(std::lround(at.y)));
        PlaceLabelAlongPath(label, path, &pixel);
        return;
    }
    Rect iconRect;
    Point pixel(int32_t(std::lround(point.x / 64.0)), int32_t(std::lround(point.y / 64.0)));
    Point towards(int32_t(std::lround(direction.x / 64.0)), int32_t(std::lround(direction.y / 64.0)));
    // Both points are whole pixels here, hence the 0, where 1/64 pixel coordinates are passed with
    // 6. A point that cannot be projected gets neither icon nor text.
    if (m_target && (m_target->TransformPoint(pixel, 0) != Result::Success ||
                     m_target->TransformPoint(towards, 0) != Result::Success))
        return;
    const Rect clip = m_clip;
    const bool inClip = pixel.x >= clip.minX && pixel.x < clip.maxX && pixel.y >= clip.minY && pixel.y < clip.maxY;
    if (label.icon) {
        const Rect bounds = label.icon->Bounds();
        iconRect = Rect(pixel.x + bounds.minX, pixel.y + bounds.minY, pixel.x + bounds.maxX, pixel.y + bounds.maxY);
        // An icon that may not be cut is pushed inside the clip, but only if its point lies there.
        // With a clip starting at 0 and an icon from -4 to 12, dx is 4. The direction point moves
        // along, so the icon's angle is unchanged.
        if (!iconsMayBeCut && inClip) {
            int32_t dx = 0, dy = 0;
            if (iconRect.minX < clip.minX)
                dx = clip.minX - iconRect.minX;
            else if (iconRect.maxX > clip.maxX)
                dx = clip.maxX - iconRect.maxX;
            if (iconRect.minY < clip.minY)
                dy = clip.minY - iconRect.minY;
            else if (iconRect.maxY > clip.maxY)
                dy = clip.maxY - iconRect.maxY;
            iconRect = Rect(iconRect.minX + dx, iconRect.minY + dy, iconRect.maxX + dx, iconRect.maxY + dy);
            pixel = Point(pixel.x + dx, pixel.y + dy);
            towards = Point(towards.x + dx, towards.y + dy);
        }
        // Unlike PlaceLabel, this accepts only Success, so an icon reported as Outside is dropped
        // together with its text.
        if (TestIcon(label, pixel, towards) != Result::Success)
            return;
    }
    bool placed = false;
    // Compares the point as given, before projection and pushing. The far edges are excluded, so a
    // point on the common edge of two adjoining rectangles falls into just one of them.
    const bool inDrawing = point.x >= m_drawingRect.minX && point.x < m_drawingRect.maxX &&
                           point.y >= m_drawingRect.minY && point.y < m_drawingRect.maxY;
    if (style.hasLabel && inDrawing && label.HasText()) {
        // Without an icon the text goes around an empty rectangle at the point itself.
        const RectFP around =
            label.icon ? RectFP(iconRect.minX * 64.0, iconRect.minY * 64.0, iconRect.maxX * 64.0, iconRect.maxY * 64.0)
                       : RectFP(pixel.x * 64.0, pixel.y * 64.0, pixel.x * 64.0, pixel.y * 64.0);
        placed = PlaceLabelAroundRect(label, around);
    }
    if (!label.icon)
        return;
    // This also drops the icon of an object with no text, or one outside the drawing rectangle, as
    // placed stays false there. The icon is drawn last because this cannot be known before the
    // text has been tried.
    if (!placed && style.iconNeedsLabel)
        return;
    DrawIcon(label, pixel, towards);
}

uint32_t CMapDrawer::TestIcon(TLabel& label, const Point& point, const Point& direction) {
    // A missing icon has nothing to collide and an overlapping one need not be tested, so both
    // count as free.
    if (!label.icon || label.drawingStyle->iconCanOverlap)
        return Result::Success;
    const bool iconsMayBeCut = !m_drawParam || m_drawParam->iconsMayBeCut;
    if (point == direction)
        return uint32_t(label.icon->TestOverlap(*m_labelBitmap, point, iconsMayBeCut));
    return PlaceIconTowards(*label.icon, *m_labelBitmap, Color(0), iconsMayBeCut, point, direction, IconTest);
}

uint32_t CMapDrawer::DrawIcon(TLabel& label, const Point& point, const Point& direction) {
    if (!label.icon)
        return Result::Success;
    if (!(point == direction))
        return PlaceIconTowards(*label.icon, *m_labelBitmap, label.iconColor, true, point, direction, IconDraw);
    // A label handler gets the icon as a picture of its own, besides the drawing on the label
    // bitmap. Bounds from (-8, -8) to (8, 8) give a 16 by 16 bitmap with the icon drawn at (8, 8),
    // so its corner lands on the origin. Empty bounds are skipped, and turned icons have returned
    // before this.
    if (MLabelHandler* handler = m_labelBitmap->LabelHandler()) {
        const Rect bounds = label.icon->Bounds();
        if (!bounds.IsEmpty()) {
            C32BitColorBitmapGraphicsContext own(m_engine, int32_t(bounds.Width()), int32_t(bounds.Height()));
            label.icon->Draw(own, Point(-bounds.minX, -bounds.minY), label.iconColor);
            handler->HandleLabel(*own.GetBitmap(), Rect(point.x + bounds.minX, point.y + bounds.minY,
                                                        point.x + bounds.maxX, point.y + bounds.maxY));
        }
    }
    label.icon->Draw(*m_labelBitmap, point, label.iconColor);
    return Result::Success;
}

uint32_t CMapDrawer::PlaceIcon(TLabel& label, const Point& point, const Point& direction) {
    const uint32_t code = TestIcon(label, point, direction);
    // An icon that is merely Outside is still drawn, and the code is passed on so that the caller
    // can tell.
    if (code != Result::Success && code != CLabelGraphicsContext::Outside)
        return code;
    DrawIcon(label, point, direction);
    return code;
}

// Reserves an object's area against later labels: a positive width marks the line with round caps
// and joins, any other fills the path. Callers do this after placing their own label, which would
// otherwise collide with it.
void CMapDrawer::MarkLabelArea(const MPath& path, double width) {
    m_zTest->SetMode(ZTestMode::Mark);
    m_zTest->SetLevel(KLabelLevel);
    if (width > 0) {
        StrokeParam stroke;
        stroke.width = width;
        stroke.lineCap = LineCap::Round;
        stroke.lineJoin = LineJoin::Round;
        m_zTest->SetStrokeParam(stroke);
        m_zTest->StrokePath(path, nullptr, true);
    } else {
        m_zTest->FillPath(path);
    }
}

// Places a line's text first and its symbols after. The work is done on a copy of the contour, so
// smoothing and trimming do not touch the object.
void CMapDrawer::DrawLineLabel(TLabel& label, const MContour& contour, FeatureInfo info) {
    const TLineStyle& line = *label.lineStyle;
    const TLabelStyle& style = *label.labelStyle;
    Outline path;
    path.AppendContour() = Contour(contour);
    // Stays 0 without text, which switches smoothing off and keeps the division below from being
    // reached.
    const int32_t em = label.HasText() ? label.font.MetricsFirstValue() : 0;
    // Smooths when the line is thin compared with its text. With a factor of 1 and an em of 12, a
    // 6 pixel line is smoothed and a 24 pixel one is not. The tolerance is squared: an em of 12 is
    // 768 units, so 768 * 768 is passed.
    const bool smoothed = em > 0 && double(style.pathLabelFactor) > line.width / em;
    if (smoothed)
        path.Contours()[0].Simplify(double(em) * 64 * double(em) * 64);
    if (line.truncationAtStart != 0 || line.truncationAtEnd != 0)
        path = path.Trimmed(line.truncationAtStart * 64, line.truncationAtEnd * 64);

    // Projected in place by ToDisplay, so it has to be a copy: the symbols below start again from
    // the unprojected path.
    Outline shown = path;
    if (label.drawingStyle->hasLabel && label.HasText() && shown.ContourCount() > 0 &&
        shown.Contour(0).PointCount() >= 2 && ToDisplay(shown)) {
        m_flatPath.Set(shown, 6, 1);
        bool placed = PlaceLabelAlongPath(label, m_flatPath, nullptr);
        // A second attempt with one and a half times the tolerance: a straighter line may offer a
        // stretch where the text fits. It is made only if the style asked for smoothing in the
        // first place.
        if (!placed && smoothed) {
            Outline smoother = shown;
            smoother.Contours()[0].Simplify(1.5 * em * 64 * 1.5 * em * 64);
            m_flatPath.Set(smoother, 6, 1);
            placed = PlaceLabelAlongPath(label, m_flatPath, nullptr);
        }
        if (placed && !label.allowOtherLabels)
            MarkLabelArea(shown, line.width);
    }

    // Symbols flagged OneWayArrow appear only on one-way objects, others on every line. Start and
    // end symbols do not depend on this.
    const bool symbols = line.symbol && (info.HasRouteFlags(FeatureInfo::KOneWay) || !(line.symbolFlags & OneWayArrow));
    if (!(line.symbolFlags & SymbolInLabelPass) || !m_target || !(symbols || line.startSymbol || line.endSymbol))
        return;
    // The label bitmap is flat: in perspective the symbols go where the line
    // shows, as the labels do, not where it lies on the unprojected map.
    Outline along = std::move(path);
    if (!ToDisplay(along))
        return;
    if (symbols)
        DrawIconsAlongPath(*line.symbol, *m_target, m_labelBitmap, along,
                           info.HasRouteFlags(FeatureInfo::KOneWayBackward), line.symbolFlags, line.symbolInterval,
                           line.symbolColor);
    if (line.startSymbol || line.endSymbol) {
        for (size_t i = 0; i < along.ContourCount(); ++i)
            DrawEndSymbols(*m_target, m_labelBitmap, along.Contour(i), line.startSymbol.get(), line.endSymbol.get(),
                           SymbolReach::WithinTarget, line.symbolColor);
    }
}

// Unlike a line, a polygon has its area marked even when its label found no place.
void CMapDrawer::DrawPolygonLabel(TLabel& label, const MPath& polygon, const Point* reference) {
    if (!m_labelPerspective) {
        PlacePolygonLabel(label, polygon, polygon.BoundingBox(), reference);
        if (!label.allowOtherLabels)
            MarkLabelArea(polygon, 0);
        return;
    }
    Outline shown(polygon);
    Point2<double> at = reference ? Point2<double>(reference->x, reference->y) : Point2<double>();
    // The reference point must be projected with the outline, since PlacePolygonLabel compares it
    // with the projected box. If either fails, the polygon is neither labelled nor marked.
    if (!ToDisplay(shown) || (reference && m_target->TransformPoint(at, 6) != Result::Success))
        return;
    const Point shownReference(int32_t(std::lround(at.x)), int32_t(std::lround(at.y)));
    // The places are on the display already: an icon placed inside is not projected again.
    m_target->EnablePerspective(false);
    PlacePolygonLabel(label, shown, shown.BoundingBox(), reference ? &shownReference : nullptr);
    // Set to true instead of to a saved value, because this branch is reached only when
    // perspective was on.
    m_target->EnablePerspective(true);
    if (!label.allowOtherLabels)
        MarkLabelArea(shown, 0);
}

// Projects the path in place and does nothing on a flat map. On failure the points already handled
// stay converted, so callers pass a copy and give it up when this returns false.
bool CMapDrawer::ToDisplay(Outline& path) const {
    if (!m_labelPerspective)
        return true;
    for (Contour& contour : path.Contours()) {
        for (size_t i = 0; i < contour.PointCount(); ++i) {
            const OutlinePoint point = contour.Point(i);
            Point2<double> shown(point.x, point.y);
            if (m_target->TransformPoint(shown, 6) != Result::Success)
                return false;
            contour.SetPoint(i, OutlinePoint(Held(std::llround(shown.x)), Held(std::llround(shown.y)), point.type));
        }
    }
    return true;
}

bool CMapDrawer::PlacePolygonLabel(TLabel& label, const MPath& polygon, const Rect& box, const Point* reference) {
    const TLabelStyle& style = *label.labelStyle;
    if (!label.icon && !label.HasText())
        return false;
    const double minimum = style.minimumPolygonSize;
    // Too small only if both sides are: with a minimum of 20 pixels, a polygon of 10 by 50 is
    // still labelled.
    if (double(box.Width()) / 64 < minimum && double(box.Height()) / 64 < minimum)
        return false;
    Rect visible = box;
    visible.Intersect(m_drawingRect);
    if (visible.IsEmpty())
        return false;
    if (style.once > 0 && reference) {
        // With KOnceYes the label belongs to the drawing whose visible part holds the reference
        // point; where the polygon shows without it, no label is placed.
        if (style.once == TLabelStyle::KOnceYes) {
            if (!(reference->x >= visible.minX && reference->x < visible.maxX && reference->y >= visible.minY &&
                  reference->y < visible.maxY))
                return false;
        } else {
            // Other values repeat the label on a grid through the reference point. With spacing
            // 100 and origin 30, the range 120 to 180 holds the line at 130 (floor 1.5 = 1, ceil
            // 0.9 = 1), while 140 to 180 holds none (1 against 2). Both axes must hold a line.
            const double spacing = style.once * 64.0;
            const auto holdsGridLine = [&](double from, double to, double origin) {
                return std::floor((to - origin) / spacing) >= std::ceil((from - origin) / spacing);
            };
            if (!holdsGridLine(visible.minX, visible.maxX, reference->x) ||
                !holdsGridLine(visible.minY, visible.maxY, reference->y))
                return false;
        }
    }
    const bool central =
        style.position == LabelPosition::CentralPath || style.position == LabelPosition::CentralPathHorizontal;
    // The central path is used only for a single contour without an icon. Everything else looks
    // for straight segments inside the polygon.
    if (polygon.ContourCount() > 1 || label.icon || !central) {
        const Point2<double> rotation = m_map.RotationVector();
        Rect area = visible;
        // Fixed labels search well beyond the drawing, by its larger side in each direction: 0 to
        // 16384 becomes -16384 to 32768. The sums are made in 64 bits and then held to the 32-bit
        // range.
        if (m_drawParam && m_drawParam->fixedLabels) {
            const int64_t grow = std::max(m_drawingRect.Width(), m_drawingRect.Height());
            area = Rect(Held(m_drawingRect.minX - grow), Held(m_drawingRect.minY - grow),
                        Held(m_drawingRect.maxX + grow), Held(m_drawingRect.maxY + grow));
        }
        std::array<TLabelSegment, 3> candidates;
        // The least length allows for the later lengthening: a 120 pixel label with a limit of 1.5
        // needs a segment of only 80 pixels. The max with 1 keeps a smaller limit from demanding
        // more than the label's width.
        const size_t count = PolygonLabelSegments(
            polygon, int32_t(std::lround(label.width * 64 / std::max(1.0, style.maximumPolygonLabelLength))),
            int32_t(std::ceil(label.height)), int32_t(std::ceil(label.depth)), rotation, box, area, candidates);
        for (size_t i = 0; i < count; ++i) {
            const TLabelSegment& candidate = candidates[i];
            // An icon uses the middle of the first candidate only, and true is returned whether or
            // not DrawPointLabel found room for it.
            if (label.icon) {
                const Point middle((candidate.first.x + candidate.second.x) / 2,
                                   (candidate.first.y + candidate.second.y) / 2);
                DrawPointLabel(label, middle, middle, !m_drawParam || m_drawParam->iconsMayBeCut);
                return true;
            }
            Outline segment;
            segment.AppendContour() = ExtendLabelSegment(candidate, label.width, style);
            m_flatPath.Set(segment, 6, 1);
            if (PlaceLabelAlongPath(label, m_flatPath, nullptr))
                return true;
        }
        return false;
    }
    std::pair<Point, Point> chord;
    // Besides the centre line the trace yields a chord, horizontal or principal as the style asks,
    // which is kept as the fallback below.
    const Contour centre =
        TraceMaskToContour(polygon.Contour(0), m_engine, m_drawingRect, chord,
                           style.position == LabelPosition::CentralPathHorizontal ? ChordDirection::Horizontal
                                                                                  : ChordDirection::Principal);
    if (centre.PointCount() < 2)
        return false;
    Outline path;
    path.AppendContour() = centre;
    m_flatPath.Set(path, 6, 1);
    if (PlaceLabelAlongPath(label, m_flatPath, nullptr))
        return true;
    // Equal ends mean there is no chord to fall back on. Otherwise the label gets a last attempt
    // on the straight chord, lengthened within the style's limits.
    if (chord.first == chord.second)
        return false;
    Outline extended;
    extended.AppendContour() = ExtendLabelSegment(chord, label.width, style);
    m_flatPath.Set(extended, 6, 1);
    return PlaceLabelAlongPath(label, m_flatPath, nullptr);
}

} // namespace ZandrivelCore
