/*
 * Draws a legend panel into a bitmap, one row per line of content. DrawOver first settles colours,
 * scale and a snapshot of the navigation, then measures the rows, divides the width into a label
 * column and a sample area, inserts the sample objects into the legend's own framework, and
 * finally paints background, samples and rows. The measured heights must stay the same from layout
 * to painting, because samples and texts are placed by adding them up separately. Failing graphics
 * or map calls are thrown as Result, while a legend with nothing to show gives an empty bitmap.
 */
#include "api/framework/Framework.h"
#include "api/legend/FormatNumberWithGrouping.h"
#include "api/legend/Legend.h"
#include "api/legend/internal/LegendProfileBounds.h"
#include "api/legend/internal/LegendScaleStep.h"
#include "geometry/shapes/Contour.h"
#include "geometry/shapes/MapGeometry.h"
#include "geometry/shapes/Rect.h"
#include "geometry/stroke/StrokeParam.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "graphics/text/Font.h"
#include "graphics/text/TextBox.h"
#include "mapdata/db/ExistingObject.h"
#include "mapdata/instructions/TurnInstruction.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/objects/MapObject.h"
#include "mapdata/routes/NavigatorTurn.h"
#include "mapdata/routes/Route.h"
#include "rendering/dataset/FrameworkEngine.h"
#include "rendering/dataset/FrameworkMapDataSet.h"
#include "rendering/draw/MapDrawParam.h"
#include "rendering/notices/ThreadSafeNavigationState.h"
#include "rendering/style/BlendStyle.h"
#include "rendering/style/DrawingStyle.h"
#include "rendering/view/Map.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include <fmt/format.h>

namespace ZandrivelCore {

namespace {

// The samples are inserted under this handle and deleted under it at the start of the next
// drawing, so both steps have to use the same one.
constexpr int32_t KLegendSampleMapHandle = FrameworkMapDataSet::KWritableMapHandle;

// A line as measured for one drawing.
struct TLegendMeasuredLine {
    // Stays null for scale bars, height profiles and rows whose text is empty, so it is tested
    // before each use.
    std::unique_ptr<CVerticalTextBox> box;
    // The row's final height in pixels: the greatest of the line's own minimum, its text box and
    // its arrow.
    int32_t height = 0;
    bool visible = false;
    // A turn line's arrow and the room it takes before the text.
    Bitmap arrow;
    // Zero without an arrow, so the layout sums can add it unconditionally.
    int32_t arrowAllowance = 0;
};

// The alignment number is cast straight to TextAlignment, so the values stored in LegendLine have
// to agree with that enum.
std::unique_ptr<CVerticalTextBox> LegendTextBox(const std::shared_ptr<CEngine>& engine, const FontSpec& font,
                                                int32_t alignment, const MString& text, double wrapWidth) {
    LabelTextStyle style;
    style.alignment = TextAlignment(alignment);
    TextBoxStyle boxStyle;
    boxStyle.wrapWidth = wrapWidth;
    return CreateTextBox(engine, font, style, boxStyle, text, TextWrapMode::Before);
}

// Draws the text with its box's top left at the point; a box is drawn from
// its ascent point (the first baseline, or the middle of several lines).
void LegendDrawText(GraphicsContext& context, const std::shared_ptr<CEngine>& engine, const FontSpec& font,
                    const MString& text, Color color, const Point& topLeft) {
    LabelTextStyle style;
    style.alignment = TextAlignment::Left;
    std::unique_ptr<CVerticalTextBox> box =
        CreateTextBox(engine, font, style, TextBoxStyle(), text, TextWrapMode::Before);
    // Without a box the text is left out and the drawing goes on; only a failing draw call throws.
    if (!box)
        return;
    context.SetColor(color);
    Point offset(0, 0);
    const uint32_t code =
        box->Draw(context, style, Point(topLeft.x, topLeft.y + box->Ascent()), offset, false, nullptr);
    if (code != Result::Success)
        throw Result(code);
}

// Measures by building a box of its own for each call, and counts text that gives no box as 0
// wide.
int32_t LegendTextWidth(const std::shared_ptr<CEngine>& engine, const FontSpec& font, const MString& text) {
    std::unique_ptr<CVerticalTextBox> box = LegendTextBox(engine, font, 3, text, 0);
    return box ? box->Width() : 0;
}

// Each edge is rounded by itself rather than the width, so rectangles that share a fractional edge
// meet on the same pixel.
void LegendFillRect(GraphicsContext& context, Color color, double x0, double y0, double x1, double y1) {
    context.SetColor(color);
    const uint32_t code = context.FillRect(
        Rect(int32_t(std::lround(x0)), int32_t(std::lround(y0)), int32_t(std::lround(x1)), int32_t(std::lround(y1))));
    if (code != Result::Success)
        throw Result(code);
}

// Copies the bitmap as it is, over what lies below where it is translucent:
// a colour bitmap takes the context's alpha, so the colour is made opaque
// first, whatever the frame or the text left in it.
void LegendCopyBitmap(GraphicsContext& context, const Bitmap& bitmap, const Point& topLeft) {
    context.SetColor(Color(Color::OpaqueBlack));
    const uint32_t code = context.DrawBitmap(bitmap, topLeft);
    if (code != Result::Success)
        throw Result(code);
}

// The first entry whose layer tokens (space- or comma-separated) hold "[legend]".
const BlendStyle* LegendBlendEntry(const std::vector<BlendStyle>& entries) {
    for (const BlendStyle& entry : entries) {
        const std::string tokens = entry.layers.ToUtf8();
        size_t start = 0;
        // The tokens are compared whole. For "road,[legend]" the first pass compares 0 to 4, the
        // second starts at 5 and matches up to 13. After the last token start becomes size + 1,
        // which ends the loop; doubled separators only give empty tokens that never match.
        while (start <= tokens.size()) {
            size_t end = tokens.find_first_of(" ,", start);
            if (end == std::string::npos)
                end = tokens.size();
            if (tokens.compare(start, end - start, "[legend]") == 0)
                return &entry;
            start = end + 1;
        }
    }
    return nullptr;
}

// The colour the main style gives the route of the profile: its line, else
// its line's border, else its area; 0 when the style draws no route.
Color LegendRouteColor(CMap& map, const std::string& profileName) {
    String attributes;
    attributes.SetAttribute(String("_route:profile_name"), String(profileName));
    const CMapDrawParam param;
    const String layer("route");
    const TDrawingStyle* style = nullptr;
    Color color(0);
    if (map.FindDrawingStyle(param, attributes, MapObjectType::Line, layer, FeatureInfo::FromWord(2048), String(),
                             &style)) {
        color = style->line.fill.color;
        // Alpha 0 counts as not drawn, so a line style that has only a border still yields a
        // colour.
        if (color.Alpha() == 0)
            color = style->line.border.color;
    }
    // Tried both when no line style was found and when the one found has neither a visible line
    // nor a visible border.
    if (color.Alpha() == 0 && map.FindDrawingStyle(param, attributes, MapObjectType::Polygon, layer,
                                                   FeatureInfo::FromWord(2048), String(), &style))
        color = style->fill.color;
    return color;
}

// Replaces only the first "{scale}" and returns other text unchanged. A scale of 24999.6 is
// rounded to 25000 and written as "1:" and that number, grouped for the locale.
String LegendReplaceScale(const MString& text, double scale, const std::string& locale) {
    std::string utf8 = String(text).ToUtf8();
    const size_t at = utf8.find("{scale}");
    if (at == std::string::npos)
        return String(text);
    // Converting a double beyond the int64_t range is undefined, so values from 9.0e18 on become
    // the largest integer. Zero, negative and NaN values fail the comparison with 0 and give 0.
    const double rounded = std::round(scale);
    const int64_t denominator =
        rounded >= 9.0e18 ? std::numeric_limits<int64_t>::max() : (rounded > 0 ? int64_t(rounded) : 0);
    utf8.replace(at, 7, "1:" + FormatNumberWithGrouping(denominator, locale, {}).ToUtf8());
    return String(utf8);
}

} // namespace

// The main map is held weakly: the lock keeps it alive for the whole drawing, and once it is gone
// the result is an empty bitmap.
Bitmap Legend::Draw(double width, std::string_view widthUnit, const Point& position, double scaleDenominator) {
    const std::shared_ptr<CMap> mainMap = m_mainMap.lock();
    if (!mainMap)
        return Bitmap();
    return DrawOver(*mainMap, width, widthUnit, position, scaleDenominator);
}

// The map supplies blend styles, a default scale, route heights and distances, while the samples
// are drawn by m_framework. A scaleDenominator of 0 or less means the map's own scale.
Bitmap Legend::DrawOver(CMap& map, double width, std::string_view widthUnit, const Point& position,
                        double scaleDenominator) {
    if (m_lines.empty() || width < 0)
        return Bitmap();

    // The panel's own colours stay; a night or monochrome blend lasts for this drawing.
    Color background = m_backgroundColor;
    Color border = m_borderColor;
    // Reset on each drawing, so that a text blend from an earlier one does not linger when the map
    // has no legend entry now.
    m_hasTextBlend = false;
    const std::vector<BlendStyle> blendStyles =
        map.CurrentBlendStyles() ? *map.CurrentBlendStyles() : std::vector<BlendStyle>();
    if (const BlendStyle* entry = LegendBlendEntry(blendStyles)) {
        // Blends the local copies; writing to the members would apply the blend again on top of
        // itself at the next drawing.
        background.Blend(entry->main);
        border.Blend(entry->border);
        m_textBlend = entry->text;
        m_hasTextBlend = true;
    }
    m_framework->SetBlendStyle(&blendStyles);
    // Kept for DrawScaleBar and DrawHeightProfile, which choose their line colour by the blended
    // background.
    m_drawBackground = background;

    uint64_t deleted = 0;
    // Covers the full range of ids, so the samples of the previous drawing do not show up among
    // the new ones.
    const uint32_t deleteCode = m_framework->DeleteMapObjects(KLegendSampleMapHandle, 0,
                                                              std::numeric_limits<uint64_t>::max(), deleted, String());
    if (deleteCode != Result::Success)
        throw Result(deleteCode);

    const int32_t w = ToPixels(width, widthUnit);
    // The unclamped scale is what "{scale}" shows; only the framework that draws the samples is
    // held to at least 4000. At 1:1000 the text reads 1000 while the samples are drawn for 4000.
    const double scale = scaleDenominator > 0 ? scaleDenominator : map.ScaleDenominator();
    m_framework->SetScaleDenominator(std::max(4000.0, scale));

    // One snapshot serves the whole drawing, so turn text, arrow and profile position all describe
    // the same moment.
    const ThreadSafeNavigationState::TSnapshot navigation = m_navigationState->Snapshot();
    // The height profile and the route colour are worked out again only when the route count has
    // changed, and are otherwise reused from earlier drawings. Legends without turn or profile
    // lines skip the work entirely.
    if ((m_hasTurnLines || m_hasHeightProfile) && navigation.routeCount != m_routeCountSeen) {
        // Cleared even when there is no route any more, which makes the profile line invisible
        // below.
        m_heightProfile.clear();
        if (m_hasHeightProfile && navigation.route) {
            try {
                m_heightProfile = map.RouteHeightProfile(*navigation.route, 100);
            } catch (const Result&) {
                // A sample without height leaves the profile out, not the legend.
                m_heightProfile.clear();
            }
        }
        if (navigation.route)
            m_routeColor = LegendRouteColor(map, navigation.route->Profile.Name);
        m_routeCountSeen = navigation.routeCount;
    }

    const std::shared_ptr<CEngine>& engine = m_framework->Engine()->Engine();
    const std::string& locale = m_framework->Locale();

    // Measuring.
    std::vector<TLegendMeasuredLine> measured(m_lines.size());
    // Summed in 64 bits, so that many tall rows cannot overflow before the total is checked
    // against the display limit.
    int64_t total = 0;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        LegendLine& line = m_lines[i];
        TLegendMeasuredLine& out = measured[i];
        String text = line.text;
        if (line.kind == LegendLineKind::TurnInstruction) {
            // A turn line never shows its stored text: without a route it stays empty and the line
            // is hidden.
            text = String();
            if (navigation.route) {
                TurnTextOptions options;
                options.Language = locale.empty() ? nullptr : locale.c_str();
                options.Units = line.metric ? UnitSystem::Metric : UnitSystem::Imperial;
                options.Wording = line.abbreviated ? Wording::Abbreviated : Wording::Full;
                text = navigation.first.MakeInstructionText(navigation.route->Profile, options, navigation.state,
                                                            &navigation.second, navigation.distance, navigation.time);
                if (navigation.state == ZandrivelCore::NavigationState::Turn) {
                    // The arrow is at least 21 pt, and larger when three times the font size
                    // exceeds that.
                    const int32_t size = std::max(ToPixels(21, "pt"), int32_t(std::lround(3 * line.font.size)));
                    out.arrow = navigation.first.DrawIcon(engine, navigation.route->Profile, size, m_routeColor);
                    // The gap after the arrow is the margin or a twelfth of the arrow size,
                    // whichever is greater: size 96 with margin 4 gives a gap of 8.
                    out.arrowAllowance = out.arrow.Width() + std::max(m_margin, size / 12);
                }
            }
        }
        // The object type is tested before the kind, so a line with a sample is shown only if the
        // style draws that object, whatever its kind.
        if (line.objectType >= 0)
            line.visible = m_framework->FindStyleForObject(line.objectType, line.layer, line.featureInfo,
                                                           line.attributes) != nullptr;
        else if (line.kind == LegendLineKind::TurnInstruction)
            line.visible = text.Length() != 0 || !out.arrow.Empty();
        else if (line.kind == LegendLineKind::HeightProfile)
            line.visible = m_heightProfile.size() >= 2;
        else
            line.visible = true;
        out.visible = line.visible;
        if (!line.visible)
            continue;
        out.height = line.height;
        if (line.kind == LegendLineKind::Plain || line.kind == LegendLineKind::TurnInstruction) {
            const String shown = LegendReplaceScale(text, scale, locale);
            // Wrapping happens in the full panel width less margins and arrow, even for lines with
            // a sample; the label column is then fitted to the resulting boxes.
            if (shown.Length() != 0) {
                out.box = LegendTextBox(engine, line.font, line.alignment, shown,
                                        double(w - 2 * m_margin - out.arrowAllowance));
                if (out.box)
                    out.height = std::max(out.height, out.box->Height());
            }
        }
        out.height = std::max(out.height, out.arrow.Height());
        total += out.height;
    }
    // An empty bitmap also results when all lines are hidden or have no height.
    if (total <= 0 || total > CMap::KMaxDisplayPixels)
        return Bitmap();
    const int32_t H = int32_t(total);

    // Layout: the label column, then the sample area to its right.
    int32_t labelColumn = 0;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const LegendLine& line = m_lines[i];
        if (!measured[i].visible)
            continue;
        // Loses against the starting 0 of labelColumn, so a line with neither a text box nor a bar
        // does not affect the column.
        int32_t need = std::numeric_limits<int32_t>::min();
        if (line.kind == LegendLineKind::ScaleBar || line.kind == LegendLineKind::HeightProfile)
            need = ToPixels(2, "cm") - w;
        else if (measured[i].box)
            need = measured[i].box->Width() + measured[i].arrowAllowance + (line.objectType >= 0 ? m_margin : -w);
        labelColumn = std::max(labelColumn, need);
    }
    const int32_t sampleWidth = std::max(1, w - 2 * m_margin - labelColumn);
    bool anySample = false;
    for (size_t i = 0; i < m_lines.size(); ++i)
        anySample = anySample || (measured[i].visible && m_lines[i].objectType >= 0);
    // The samples are placed in display pixels of the sample area, so the
    // display takes its size first: resizing keeps the centre, and would move
    // samples placed before it.
    if (anySample) {
        const uint32_t code = m_framework->Resize(sampleWidth, H);
        if (code != Result::Success)
            throw Result(code);
    }
    {
        // Starts at 0 because the sample bitmap is copied in below the top margin; the painting
        // loop starts at m_margin instead. Both loops must skip the same hidden lines to keep
        // samples beside their labels.
        int32_t y = 0;
        for (size_t i = 0; i < m_lines.size(); ++i) {
            const LegendLine& line = m_lines[i];
            if (!measured[i].visible)
                continue;
            const double centre = y + measured[i].height / 2.0;
            y += measured[i].height;
            if (line.objectType < 0)
                continue;
            uint64_t id = 0;
            MapGeometry geometry;
            geometry.coordType = CoordType::DisplayPixels;
            const FeatureInfo info = FeatureInfo::FromWord(line.featureInfo);
            uint32_t code = Result::Success;
            if (line.objectType == 1) {
                // The line runs 24 points past both sides of the sample area, which keeps its ends
                // and their caps out of the picture.
                const double reach = 24 * m_pixelsPerPoint;
                geometry.contours.push_back({{-reach, centre, 0}, {sampleWidth + reach, centre, 0}});
                code = m_framework->InsertLineOrPolygon(KLegendSampleMapHandle, line.layer, geometry, line.attributes,
                                                        info, id, ExistingObject::Replace);
            } else if (line.objectType == 2) {
                // One point is kept free above and below, so that neighbouring polygons do not
                // touch.
                double halfHeight = measured[i].height / 2.0 - m_pixelsPerPoint;
                double halfWidth = w / 3.0;
                const double r = m_sampleRotation;
                if (r != 0) {
                    // A square turned by r reaches half its side times (sin r + cos r) up and
                    // down, for angles from 0 to a quarter turn. With 19 pixels available and 45
                    // degrees, 19 / 1.414 gives 13.4, whose corners reach 19 again.
                    halfHeight /= std::sin(r) + std::cos(r);
                    halfWidth = halfHeight;
                }
                const double cx = sampleWidth / 2.0;
                const double corners[4][2] = {{-halfWidth, -halfHeight},
                                              {halfWidth, -halfHeight},
                                              {halfWidth, halfHeight},
                                              {-halfWidth, halfHeight}};
                MapGeometry::VertexList contour;
                for (const auto& corner : corners)
                    contour.push_back({cx + corner[0] * std::cos(r) - corner[1] * std::sin(r),
                                       centre + corner[0] * std::sin(r) + corner[1] * std::cos(r), 0});
                geometry.contours.push_back(std::move(contour));
                geometry.closed = true;
                code = m_framework->InsertLineOrPolygon(KLegendSampleMapHandle, line.layer, geometry, line.attributes,
                                                        info, id, ExistingObject::Replace);
            } else {
                const bool hasAttributes = line.attributes.Length() != 0;
                // With attributes the point moves left and 4 points down, leaving more of the area
                // free to its right: in 150 pixels with margin 10 it sits at 47.5 instead of 75.
                const double x = hasAttributes ? sampleWidth / 4.0 + m_margin : sampleWidth / 2.0;
                const double py = hasAttributes ? centre + 4 * m_pixelsPerPoint : centre;
                code = m_framework->InsertPointMapObject(KLegendSampleMapHandle, line.layer, x, py,
                                                         CoordType::DisplayPixels, line.attributes, info, id,
                                                         ExistingObject::Replace);
            }
            if (code != Result::Success)
                throw Result(code);
        }
    }

    // Painting.
    C32BitColorBitmapGraphicsContext context(engine, std::max(w, 1), H + 2 * m_margin);
    const int32_t bitmapHeight = H + 2 * m_margin;
    if (m_borderWidth == 0 && m_cornerRadius == 0) {
        LegendFillRect(context, background, 0, 0, w, bitmapHeight);
    } else {
        // Outlines are in 1/64 pixel.
        const double half = m_borderWidth * 64 / 2.0;
        const double middle = bitmapHeight * 64 / 2.0;
        Contour frame;
        frame.SetRoundedRectAlongLine(half, middle, w * 64 - half, middle, bitmapHeight * 64 - 2 * half,
                                      m_cornerRadius * 64.0);
        context.SetColor(background);
        uint32_t code = context.FillPath(frame);
        if (code == Result::Success && m_borderWidth > 0) {
            StrokeParam stroke;
            stroke.width = m_borderWidth;
            context.SetStrokeParam(stroke);
            context.SetColor(border);
            code = context.StrokePath(frame, nullptr, false);
        }
        if (code != Result::Success)
            throw Result(code);
    }

    if (anySample) {
        uint32_t code = Result::Success;
        const Bitmap* samples = m_framework->GetMapBitmap(code);
        // A missing bitmap counts as a failure even when the code says success, and is then thrown
        // as General.
        if (code != Result::Success || !samples)
            throw Result(code != Result::Success ? code : uint32_t(Result::General));
        LegendCopyBitmap(context, *samples, Point(labelColumn + m_margin, m_margin));
    }

    int32_t y = m_margin;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const LegendLine& line = m_lines[i];
        const TLegendMeasuredLine& out = measured[i];
        if (!out.visible)
            continue;
        if (line.kind == LegendLineKind::ScaleBar) {
            DrawScaleBar(context, line, out.height, y, w, position, map);
        } else if (line.kind == LegendLineKind::HeightProfile) {
            DrawHeightProfile(context, line, out.height, y, w, navigation.route.get(), navigation.state,
                              navigation.distance, map);
        } else if ((out.box && out.box->Width() > 0) || !out.arrow.Empty()) {
            // labelColumn already includes one margin, so taking it off leaves exactly the width
            // of the widest label.
            const int32_t room = line.objectType < 0 ? w - 2 * m_margin : labelColumn - m_margin;
            const int32_t a = out.arrowAllowance;
            const int32_t textWidth = out.box ? out.box->Width() : 0;
            // Other alignments start at the left. For right alignment with w 300, margin 10 and a
            // 120 pixel text, room is 280 and n is 160, so the text runs from 170 to 290.
            int32_t n = 0;
            if (line.alignment == 4)
                n = room - a - textWidth;
            else if (line.alignment == 0)
                n = (room - a - textWidth) / 2;
            if (!out.arrow.Empty())
                LegendCopyBitmap(context, out.arrow, Point(n + m_margin, y + (out.height - out.arrow.Height()) / 2));
            if (textWidth > 0) {
                LabelTextStyle style;
                style.alignment = TextAlignment(line.alignment);
                context.SetColor(LineTextColor(line));
                Point offset(0, 0);
                // Text and arrow are each centred in the row on their own, so the smaller lines up
                // with the middle of the larger.
                const int32_t top = y + (out.height - out.box->Height()) / 2;
                const uint32_t code = out.box->Draw(context, style, Point(a + n + m_margin, top + out.box->Ascent()),
                                                    offset, false, nullptr);
                if (code != Result::Success)
                    throw Result(code);
            }
        }
        y += out.height;
    }
    return std::move(*context.GetBitmap());
}

// Draws nothing when the span cannot be measured or no step fits it. The row keeps its height,
// which was settled during measuring.
void Legend::DrawScaleBar(GraphicsContext& context, const LegendLine& line, int32_t lineHeight, int32_t y, int32_t w,
                          const Point& position, const CMap& map) {
    const std::shared_ptr<CEngine>& engine = m_framework->Engine()->Engine();
    const int32_t c = w - 2 * m_margin;
    const int32_t x0 = m_margin;
    ZandrivelCore::Font font(engine, line.font);
    const int32_t l = font.MetricsFirstValue();
    // Half the width of "0", rounded up: the first label is centred on the bar's left end and
    // would otherwise stick out into the margin.
    const int32_t t = (LegendTextWidth(engine, line.font, String("0")) + 1) / 2;
    // Top of the tick marks. For a row of 40 and l of 12 this is y + 6 + 8 + 12 = y + 26, so the
    // ticks end at y + 38 and the labels begin at y + 8.
    const double yb = y + l / 2 + std::max(0, (lineHeight - 2 * l) / 2) + l;

    double allowance = 0;
    double xs = x0 + t;
    // The room for the labels depends on the step, and the step on the length left for the bar.
    // The first pass measures the full span to find the label widths and the aligned start; the
    // second measures again with that room taken off and draws.
    for (int pass = 0; pass < 2; ++pass) {
        const double s = c - allowance - t;
        // Measured on the map at the place the bar will cover, with position as the panel's top
        // left corner, because the ground distance per pixel can differ across the map.
        const double d = map.DistanceInMetres(position.x + xs, position.y + yb, position.x + xs + s, position.y + yb,
                                              CoordType::DisplayPixels, nullptr);
        // A span that rounds to nothing, or cannot be measured, gives no bar.
        if (!std::isfinite(d) || !(s > 0) || std::round(d) < 1)
            return;
        const TLegendScaleStep step = LegendScaleStep(d, line.metric);
        if (step.unit < 1)
            return;
        // Scales the step's round distance back to pixels: a step of 5 times 1000 m in a span of
        // 276 pixels and 5520 m gives 250 pixels.
        const double barLength = std::round(double(step.count) * step.metres * s / d);
        if (pass == 0) {
            const std::string label = step.Label(step.count);
            allowance = std::ceil(LegendTextWidth(engine, line.font, String(label)) / 2.0) +
                        std::ceil(double(LegendTextWidth(engine, line.font, String(label + step.unitText))));
            if (line.alignment == 4)
                xs = c - barLength - allowance + x0;
            else if (line.alignment == 0)
                xs = std::min(c - barLength - allowance, (c - barLength) / 2) + x0;
            else
                xs = t + x0;
            continue;
        }
        const double f = std::max(1.0, std::round(m_pixelsPerPoint));
        const Color barColor = SampleDrawColor(m_drawBackground);
        LegendFillRect(context, barColor, xs, yb + l - f, xs + barLength, yb + l);
        for (int64_t i = 0; i <= step.count; ++i) {
            // Computed from the whole length each time, so rounding errors do not add up: 250
            // pixels in 4 parts give 0, 63, 125, 188 and 250.
            const double gi = std::round(double(i) * barLength / double(step.count));
            LegendFillRect(context, barColor, xs + gi, yb, xs + gi + f, yb + l);
            if (step.count >= 5 && i % 2 != 0)
                continue;
            const std::string label = step.Label(i);
            // Measured without the unit, so the number itself is centred on its tick and the unit
            // follows to the right.
            const double labelWidth = LegendTextWidth(engine, line.font, String(label));
            const std::string shown = i == step.count ? label + step.unitText : label;
            LegendDrawText(
                context, engine, line.font, String(shown), LineTextColor(line),
                Point(int32_t(std::lround(xs + f / 2 + gi - labelWidth / 2)), int32_t(std::lround(yb - l / 2.0 - l))));
        }
    }
}

// Draws the axis labels, the frame and the height curve, then the current position when there is
// one. The heights come from m_heightProfile, so DrawOver has to refresh that first.
void Legend::DrawHeightProfile(GraphicsContext& context, const LegendLine& line, int32_t lineHeight, int32_t y,
                               int32_t w, const Route* route, ZandrivelCore::NavigationState state, double remaining,
                               CMap& map) {
    if (m_heightProfile.size() < 2 || !route || !(route->Distance > 0))
        return;
    const std::shared_ptr<CEngine>& engine = m_framework->Engine()->Engine();
    const int32_t c = w - 2 * m_margin;
    const int32_t x0 = m_margin;
    double lowest = m_heightProfile[0].height;
    double highest = lowest;
    for (const THeightProfilePoint& sample : m_heightProfile) {
        lowest = std::min(lowest, sample.height);
        highest = std::max(highest, sample.height);
    }
    const TLegendProfileBounds bounds = LegendProfileBounds(lowest, highest, line.metric);
    const char* unit = line.metric ? "m" : "ft";
    const double metresPerUnit = line.metric ? 1 : 0.3048;
    FontSpec labelFont = line.font;
    labelFont.size = line.font.size * 0.8;
    const std::string hiLabel = fmt::format("{}{}", int64_t(bounds.hi), unit);
    const std::string loLabel = fmt::format("{}{}", int64_t(bounds.lo), unit);
    // Width of the column left of the frame: the wider of the two labels and 2 points of gap.
    const double k = std::max(LegendTextWidth(engine, labelFont, String(hiLabel)),
                              LegendTextWidth(engine, labelFont, String(loLabel))) +
                     2 * m_pixelsPerPoint;
    if (c - k < ToPixels(5, "mm"))
        return;
    const double m = 6 * m_pixelsPerPoint;
    const double xl = x0 + m + std::ceil(k);
    const double xr = x0 + c - m;
    const double yt = y + m;
    const double ybot = y + lineHeight - m;
    // Rows too low for 6 points of padding above and below get no profile.
    if (!(ybot > yt))
        return;
    ZandrivelCore::Font font(engine, labelFont);
    const int32_t ascent = font.MetricsFirstValue();
    const double labelRight = x0 + m + k - 2 * m_pixelsPerPoint;
    LegendDrawText(context, engine, labelFont, String(hiLabel), LineTextColor(line),
                   Point(int32_t(std::lround(labelRight - LegendTextWidth(engine, labelFont, String(hiLabel)))),
                         int32_t(std::lround(yt - ascent / 2.0))));
    LegendDrawText(context, engine, labelFont, String(loLabel), LineTextColor(line),
                   Point(int32_t(std::lround(labelRight - LegendTextWidth(engine, labelFont, String(loLabel)))),
                         int32_t(std::lround(ybot - ascent / 2.0))));

    StrokeParam stroke;
    stroke.width = std::max(1.0, m_pixelsPerPoint);
    context.SetStrokeParam(stroke);
    context.SetColor(SampleDrawColor(m_drawBackground));
    Contour box;
    // These points are given in pixels, unlike the ellipse further down, which takes 1/64 pixel.
    // The first corner is repeated to close the frame.
    box.AppendPoint(xl, yt);
    box.AppendPoint(xr, yt);
    box.AppendPoint(xr, ybot);
    box.AppendPoint(xl, ybot);
    box.AppendPoint(xl, yt);
    uint32_t code = context.StrokePath(box, nullptr, false);
    if (code != Result::Success)
        throw Result(code);

    // The bounds are in display units and the samples in metres, so the bounds are converted back
    // before the two are compared.
    const double hiMetres = bounds.hi * metresPerUnit;
    const double loMetres = bounds.lo * metresPerUnit;
    const double count = double(m_heightProfile.size() - 1);
    Contour profile;
    // Samples are spread evenly by index. Heights count down from the top: with bounds 0 and 200
    // and a frame 100 pixels high, a height of 150 lies 25 below yt. LegendProfileBounds keeps the
    // two bounds apart, so the divisor is not zero.
    for (size_t i = 0; i < m_heightProfile.size(); ++i)
        profile.AppendPoint(xl + double(i) * (xr - xl) / count,
                            yt + (hiMetres - m_heightProfile[i].height) * (ybot - yt) / (hiMetres - loMetres));
    code = context.StrokePath(profile, nullptr, false);
    if (code != Result::Success)
        throw Result(code);

    if (state == ZandrivelCore::NavigationState::None || state == ZandrivelCore::NavigationState::NoPosition)
        return;
    // Clamped because the remaining distance may exceed the route's length or fall below zero. On
    // a 12000 m route with 3000 m remaining, 9000 m are travelled and the dot sits three quarters
    // across.
    const double travelled = std::clamp(route->Distance - remaining, 0.0, route->Distance);
    const RoutePosition at = route->PointAtDistance(travelled);
    const std::vector<double> heights = map.Heights({Point2<double>(at.Location.x, at.Location.y)});
    // Without a height at this place the curve stays as drawn, only without dot and label.
    if (heights.empty() || !std::isfinite(heights[0]))
        return;
    const double px = xl + travelled / route->Distance * (xr - xl);
    const double py = yt + (hiMetres - heights[0]) * (ybot - yt) / (hiMetres - loMetres);
    const std::string label = fmt::format("{}{}", std::lround(heights[0] / metresPerUnit), unit);
    const double labelWidth = LegendTextWidth(engine, labelFont, String(label));
    // Centres the label on the dot but keeps it inside the frame. The inner maximum matters when
    // the label is wider than the frame: std::clamp is undefined if its upper bound is below its
    // lower one.
    const double labelX = std::clamp(px - labelWidth / 2, xl + 2 * m_pixelsPerPoint,
                                     std::max(xl + 2 * m_pixelsPerPoint, xr - 2 * m_pixelsPerPoint - labelWidth));
    const double baseline = std::max(yt - m, py - ascent - 2 * m_pixelsPerPoint);
    LegendDrawText(context, engine, labelFont, String(label), LineTextColor(line),
                   Point(int32_t(std::lround(labelX)), int32_t(std::lround(baseline - ascent))));
    Contour dot;
    dot.SetEllipse(px * 64, py * 64, 1.5 * m_pixelsPerPoint * 64, 1.5 * m_pixelsPerPoint * 64, 0);
    context.SetColor(m_routeColor);
    code = context.FillPath(dot);
    if (code != Result::Success)
        throw Result(code);
}

// Blends a copy, so the line keeps its own colour for drawings without a blend.
Color Legend::LineTextColor(const LegendLine& line) const {
    Color color = line.textColor;
    if (m_hasTextBlend)
        color.Blend(m_textBlend);
    return color;
}

Color Legend::SampleDrawColor(Color background) const {
    Color color = m_sampleColor;
    if (!m_hasTextBlend)
        return color;
    // The weights add up to 256, so brightness runs from 0 to 65280 and 32768 is about half. Pure
    // green gives 38250 and counts as light, pure red gives 19635 and counts as dark.
    const uint32_t brightness = 77 * background.Red() + 150 * background.Green() + 29 * background.Blue();
    if (background.Alpha() >= 128 && brightness >= 32768) {
        color.Blend(m_textBlend);
    } else {
        // On a dark or clear panel the blend colour is lightened so the bar stays visible.
        Color lighter = m_textBlend;
        lighter.BlendWeighted(Color(0xFFFFFFFF), 128);
        lighter.MultiplyAlpha(128);
        color.Blend(lighter);
    }
    return color;
}

} // namespace ZandrivelCore
