/*
 * Lays out a run of text glyph by glyph, straight from a start position or along a flattened path,
 * and draws it or, with a null context, only measures it. DrawTextRun sets the typeface's size
 * before it reads the metrics, turns the baseline shift into a pen offset, then loops over the
 * code units. On a path, TPathWalk carries state from glyph to glyph and moves only forwards, so
 * glyphs are placed in text order. Fitting first runs DrawTextRun as a measuring pass and turns
 * spare length into spacing.
 */
#include "graphics/text/TextRun.h"

#include "foundation/core/CodePoint.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "geometry/ops/FlatPath.h"
#include "geometry/transform/AffineTransform.h"
#include "graphics/context/Engine.h"
#include "graphics/context/GraphicsContext.h"
#include "graphics/text/Font.h"

#include <algorithm>
#include <cmath>

namespace ZandrivelCore {

// With y growing downward, capitalTop is negative and lowerDescent positive, so negating a metric
// brings that line of the glyphs onto the baseline. For capitalTop -10 and lowerDescent 4, code 4
// gives 10 - 14 / 2 = 3, which brings their midpoint, -3, to 0.
double BaselineOffset(const TypefaceMetrics& m, int32_t baseline) noexcept {
    switch (baseline) {
        case 1: // ideographic
        case 7: // text-after-edge
            return -m.lowerDescent;
        case 2: // hanging
        case 6: // text-before-edge
            return -m.capitalTop;
        case 3: // mathematical
        case 8: // central-caps
            return -m.capitalTop / 2.0;
        case 4: // central
            return -m.capitalTop - (m.lowerDescent - m.capitalTop) / 2.0;
        case 5: // middle
            return -m.xTop / 2.0;
        default:
            return 0;
    }
}

namespace {

// Units that take neither glyph nor advance. The last range includes the style-switch units:
// DrawTextRun handles those before this test when it has a font table, and without one they are
// skipped here.
bool IsPassedOver(char16_t unit) noexcept {
    return unit < 0x20 || (unit >= 0x200B && unit <= 0x200F) || (unit >= 0xF000 && unit <= 0xF800);
}

// Joined Arabic-script letters keep no gaps between them.
bool IsJoinedScript(char16_t unit) noexcept {
    return (unit >= 0x0600 && unit <= 0x06FF) || (unit >= 0x0750 && unit <= 0x077F) ||
           (unit >= 0x0870 && unit <= 0x08FF) || (unit >= 0xFB50 && unit <= 0xFDFF) ||
           (unit >= 0xFE70 && unit <= 0xFEFF);
}

// The walk along a flattened path: the segment the current glyph sits on, its
// distances from the start of the walk, and what the previous glyph left.
class TPathWalk {
public:
    TPathWalk(FlatPath& path, bool reverse) : m_segments(path.Segments()), m_reverse(reverse) {}

    // Places a glyph of advance d (pixels) whose centre would lie at distance + d/2,
    // with its top and bottom extents; gives the start distance on the current
    // segment, the push h, or a failure code.
    uint32_t Place(double distance, double d, double top, double bottom, double maxTurnSine, double& h);

    // The point at a distance from the current segment's walking start.
    Point2<double> PointOnSegment(double along) const noexcept {
        return {m_fromX + m_dirX * along, m_fromY + m_dirY * along};
    }
    double SegmentStart() const noexcept { return m_start; }
    double DirectionX() const noexcept { return m_dirX; }
    double DirectionY() const noexcept { return m_dirY; }
    bool Started() const noexcept { return m_entered > 0; }

private:
    bool Advance();

    std::vector<LineSegmentFP>& m_segments;
    bool m_reverse;
    size_t m_entered = 0; // segments entered so far
    double m_start = 0;
    double m_end = 0;
    double m_fromX = 0;
    double m_fromY = 0;
    double m_dirX = 0;
    double m_dirY = 0;
    bool m_haveDirection = false;
    double m_prevX = 0;
    double m_prevY = 0;
    double m_prevTop = 0;
    double m_prevBottom = 0;
};

// Enters the next segment, taken from the far end with its ends swapped when reversed. The old
// m_end becomes m_start, so distances run on without gaps; a zero-length segment gets a zero
// direction instead of a division by zero.
bool TPathWalk::Advance() {
    if (m_entered >= m_segments.size())
        return false;
    LineSegmentFP& segment = m_segments[m_reverse ? m_segments.size() - 1 - m_entered : m_entered];
    m_entered++;
    const double length = segment.Length();
    m_start = m_end;
    m_end = m_start + length;
    m_fromX = m_reverse ? segment.endX : segment.startX;
    m_fromY = m_reverse ? segment.endY : segment.startY;
    const double toX = m_reverse ? segment.startX : segment.endX;
    const double toY = m_reverse ? segment.startY : segment.endY;
    m_dirX = length > 0 ? (toX - m_fromX) / length : 0;
    m_dirY = length > 0 ? (toY - m_fromY) / length : 0;
    return true;
}

// Enters segments until one holds the glyph's centre p. A glyph that stays on its segment skips
// the turn test. On success h is how far the centre moved, and the caller must add it to its
// running distance.
uint32_t TPathWalk::Place(double distance, double d, double top, double bottom, double maxTurnSine, double& h) {
    const double centre = distance + d / 2;
    double p = centre;
    bool enter = !Started();
    while (enter || p > m_end) {
        if (!Advance())
            return TextRunPathTooShort;
        if (p > m_end) {
            // Passed at once: the centre lies further on.
            enter = false;
            continue;
        }
        if (enter)
            p = std::max(p, m_start);
        enter = false;
        if (m_haveDirection) {
            // For segments of non-zero length, dot is the cosine and k the sine of the turn. The
            // sine of a full reversal is 0, so only the sign of dot refuses it. From (1, 0) to
            // (0.96, -0.28), a turn upwards, k is 0.28, and tops of 12 and 10 give a push of 2.8.
            const double dot = m_dirX * m_prevX + m_dirY * m_prevY;
            const double k = m_dirX * m_prevY - m_dirY * m_prevX;
            if (dot < 0 || std::fabs(k) > maxTurnSine)
                return TextRunTurnTooTight;
            // Pushed forward so that the glyph clears the one before it on the
            // inside of the turn.
            const double push = k > 0 ? std::min(top, m_prevTop) * k : std::min(bottom, m_prevBottom) * -k;
            // The push would carry the centre off this segment, so the next one is entered at its
            // start. The stored direction is still that of the last placed glyph, and the turn is
            // measured against it again.
            if (p + push > m_end) {
                enter = true;
                continue;
            }
            p += push;
        }
        m_prevX = m_dirX;
        m_prevY = m_dirY;
        m_haveDirection = true;
    }
    h = p - centre;
    m_prevTop = top;
    m_prevBottom = bottom;
    return Result::Success;
}

// Needs a path and at least two code units, or there would be no gap to share the extra among.
// Spacing is widened, never narrowed. With a natural width of 100, a factor of 1.5, a path of 148
// and an em of 12, extra is min(150, 124) - 100 = 24.
uint32_t MeasureForFit(Font& font, const MString& text, const Point2<double>& start, TextRunParam& param, double em,
                       TextRunResult& result) {
    TextRunParam measure = param;
    // With the flag left on, the measuring call would come back here without end.
    measure.flags &= ~uint32_t(TextRunFit);
    if (const uint32_t code = DrawTextRun(font, nullptr, text, start, measure, result))
        return code;
    const double w = result.width;
    const double length = param.path->TotalLength();
    const double extra = std::min(w * param.fitFactor, length - 2 * em) - w;
    if (extra > 0) {
        const size_t n = text.Length();
        // A space takes both letter and word spacing, so it counts twice. "a b" has 3 shares: an
        // extra of 24 adds 8 after the a and 16 after the space.
        double gaps = double(n - 1);
        for (size_t i = 0; i + 1 < n; i++)
            gaps += text[i] == u' ' ? 1 : 0;
        param.letterSpacing += extra / gaps;
        param.wordSpacing += extra / gaps;
        if (param.startOffset > 0)
            param.startOffset = (length - w - extra) / 2;
    }
    result = TextRunResult();
    return Result::Success;
}

} // namespace

uint32_t DrawTextRun(Font& font, GraphicsContext* context, const MString& text, const Point2<double>& start,
                     const TextRunParam& runParam, TextRunResult& result) {
    CEngine* engine = font.Engine().get();
    if (!engine)
        throw Result(Result::NullFont);
    CEngine::TDrawingScope drawing(*engine);
    result = TextRunResult();
    if (text.Empty())
        return Result::Success;
    const std::shared_ptr<CTypeface> own = font.Typeface();
    if (!own)
        throw Result(Result::NullFont);

    const double z = font.Spec().size;
    AffineTransform t = font.Spec().transform;
    own->SetSizeAndTransform(z, t);
    TextRunParam param = runParam;
    param.startOffset = std::max(0.0, param.startOffset);

    const bool onPath = param.path != nullptr;
    double sx = 1;
    double sy = 1;
    if (onPath) {
        AffineTransform rotation = t;
        rotation.SplitScale(sx, sy);
    }
    const TypefaceMetrics metrics = own->Metrics();
    if (onPath && (param.flags & TextRunFit) && text.Length() >= 2) {
        if (const uint32_t code = MeasureForFit(font, text, start, param, metrics.emSize, result))
            return code;
    }

    double b = BaselineOffset(metrics, param.baseline) + param.baselineOffset;
    if ((param.baseline == 0 && param.baselineOffset == 0) || metrics.emSize == 0)
        b = 0;
    if (t.b == 0 && t.c == 0) {
        t.ty += b;
    } else if (b != 0) {
        // The shift runs along the glyphs' own vertical, b pixels long.
        const double column = std::hypot(t.c, t.d);
        if (column > 0) {
            t.tx += t.c / column * b;
            t.ty += t.d / column * b;
        }
    }
    // The translation moves from the transform into the pen position, so the poses that glyph
    // images are compared by carry none of it.
    const double shiftX = t.tx;
    const double shiftY = t.ty;
    t.tx = 0;
    t.ty = 0;

    Point2<double> pen{start.x + shiftX, start.y + shiftY};
    double distance = param.startOffset;
    std::unique_ptr<TPathWalk> walk;
    if (onPath)
        walk = std::make_unique<TPathWalk>(*param.path, (param.flags & TextRunReverse) != 0);

    std::shared_ptr<CTypeface> lookup = own;
    uint32_t color = font.Spec().color;
    uint32_t code = Result::Success;
    const size_t length = text.Length();
    for (size_t i = 0; i < length; i++) {
        const char16_t unit = text[i];
        if (param.fontCount > 0 && unit >= 0xF000 && unit <= 0xF3FF) {
            // With a table of 2 fonts, U+F001 selects the second entry, while U+F002 goes back to
            // the run's own typeface with colour 0.
            const size_t k = unit - 0xF000;
            if (k < param.fontCount) {
                Font& tableFont = param.fonts[k];
                lookup = tableFont.TypefaceOn(engine);
                if (!lookup)
                    lookup = own;
                color = tableFont.Spec().color;
            } else {
                lookup = own;
                color = 0;
            }
            if (context && Color(color).Alpha() != 0)
                context->SetPaint(Paint{Color(color), nullptr});
            // The table supplies typeface and colour; size and transform stay those of the run's
            // font, and the typeface may still hold others from an earlier use.
            lookup->SetSizeAndTransform(z, font.Spec().transform);
            result.count++;
            continue;
        }
        if (IsPassedOver(unit))
            continue;
        const std::shared_ptr<CGlyph> glyph = font.GlyphFor(GlyphKey{unit, lookup});
        if (!glyph) {
            if (CodePoint(unit).Category() & (CodePoint::Cc | CodePoint::Cf | CodePoint::Cn))
                continue;
            // Leaves the loop instead of returning, so the end point is still worked out for the
            // glyphs already placed. Failures of Place and DrawGlyph return without setting it.
            code = TextRunNoGlyph;
            break;
        }
        double spacing = 0;
        if (i + 1 < length) {
            spacing = IsJoinedScript(unit) ? 0 : param.letterSpacing;
            if (unit == u' ')
                spacing += param.wordSpacing;
        }
        // The glyph's advance is in ems, and spacing passes through the transform too: 0.5 em at
        // size 20 plus 2 gives 12, or 24 pixels where t.a is 2 and t.b is 0.
        const double a = glyph->Advance() * z + spacing;
        const double advanceX = t.a * a;
        const double advanceY = t.b * a;
        double d = std::hypot(advanceX, advanceY);

        Point2<double> origin = pen;
        AffineTransform glyphTransform = t;
        if (onPath) {
            double top = glyph->Ascent() * z - shiftY;
            double bottom = glyph->Descent() * z + shiftY;
            if (unit == u' ') {
                top = z * sy - b;
                bottom = b;
            }
            double h = 0;
            code = walk->Place(distance, d, top, bottom, param.maxTurnSine, h);
            if (code != Result::Success)
                return code;
            const double dx = walk->DirectionX();
            const double dy = walk->DirectionY();
            const double angle = dx == 0 && dy == 0 ? 0 : std::atan2(dy, dx);
            const double cosine = std::cos(angle);
            const double sine = std::sin(angle);
            // The offset can be negative, because it is the glyph's centre that lies on the
            // segment. With distance 95, d = 20, no push and a segment starting at 100, the glyph
            // begins 5 pixels before it, on the segment's line extended backwards.
            const Point2<double> onSegment = walk->PointOnSegment(distance + h - walk->SegmentStart());
            origin = {onSegment.x + start.x + shiftX * cosine - shiftY * sine,
                      onSegment.y + start.y + shiftX * sine + shiftY * cosine};
            glyphTransform = AffineTransform(sx, 0, 0, sy, 0, 0);
            glyphTransform.Rotate(angle);
            // The push counts as advance, so it moves the later glyphs along as well and uses up
            // part of maxAdvance.
            d += h;
        }
        if (result.width + d > param.maxAdvance)
            break;
        Rect rect;
        std::shared_ptr<CGlyphImage> image;
        if (const uint32_t drawn =
                engine->DrawGlyph(*glyph, context, z, glyphTransform, origin.x, origin.y, rect, image))
            return drawn;
        if (context)
            engine->AddToOutlineCache(glyph, std::move(image), rect, Color(color));
        result.bounds.Combine(rect);
        result.count++;
        result.width += d;
        pen.x += advanceX;
        pen.y += advanceY;
        distance += d;
    }
    if (onPath) {
        // If no segment was entered, as when every unit was passed over, end keeps its initial
        // value.
        if (walk->Started()) {
            const double dx = walk->DirectionX();
            const double dy = walk->DirectionY();
            const double angle = dx == 0 && dy == 0 ? 0 : std::atan2(dy, dx);
            const Point2<double> at = walk->PointOnSegment(distance - walk->SegmentStart());
            result.end = {at.x + shiftX * std::cos(angle) - shiftY * std::sin(angle),
                          at.y + shiftX * std::sin(angle) + shiftY * std::cos(angle)};
        }
    } else {
        // The pen began at the shifted position, so end includes the baseline shift and the font's
        // translation.
        result.end = {pen.x - start.x, pen.y - start.y};
    }
    return code;
}

} // namespace ZandrivelCore
