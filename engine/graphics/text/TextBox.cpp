/*
 * Lays a label's text out as a tree of boxes at construction and later draws that tree. A vertical
 * box runs a layout that cuts its text into lines, and a line holds plain runs and nested vertical
 * boxes; widths, heights and ascents add up from the runs to the outer box. Control units inside
 * the text switch fonts, open and close boxes and mark the anchor line. Drawing walks the same
 * tree with an offset whose y is the anchor line, and relies on the sizes fixed by the layout.
 * Memory for boxes is recycled through a list kept per thread.
 */
#include "graphics/text/TextBox.h"

#include "foundation/bidi/ArabicShaping.h"
#include "foundation/bidi/BidiReorderer.h"
#include "foundation/core/Result.h"
#include "foundation/core/ScopeGuard.h"
#include "geometry/ops/FlatPath.h"
#include "geometry/shapes/Contour.h"
#include "geometry/shapes/Outline.h"
#include "graphics/context/Engine.h"
#include "graphics/context/GraphicsContext.h"
#include "graphics/text/Font.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace ZandrivelCore {

// -- The per-thread free list of blocks --

namespace {

// Trivially destructible, so it stays usable while other thread-local objects
// are destroyed at thread exit (a box they hold may be deleted then).
struct TFreeList {
    // A free block holds the pointer to the next one in its own first bytes; null ends the list.
    void* head = nullptr;
    size_t heapBlocks = 0;
    // Set when the thread's list is emptied. From then on operator delete frees at once, since
    // nothing would empty the list again.
    bool released = false;
};
thread_local TFreeList t_freeList;

// Frees the thread's blocks when the thread ends; blocks deleted afterwards go
// straight back to the heap.
struct TFreeListReleaser {
    ~TFreeListReleaser() {
        t_freeList.released = true;
        while (t_freeList.head) {
            // The link lives inside the block, so it is read before the block is freed.
            void* next = *static_cast<void**>(t_freeList.head);
            ::operator delete(t_freeList.head);
            t_freeList.head = next;
        }
    }
};
thread_local TFreeListReleaser t_releaser;

} // namespace

void* CTextBox::operator new(size_t size) {
    if (size > KBlockBytes)
        return ::operator new(size);
    (void)t_releaser; // makes sure the releaser runs at thread exit
    if (void* block = t_freeList.head) {
        t_freeList.head = *static_cast<void**>(block);
        return block;
    }
    // The full block size is taken whatever was asked for, so that a block given back by one kind
    // of box can serve any other kind within KBlockBytes.
    void* block = ::operator new(KBlockBytes);
    t_freeList.heapBlocks++;
    return block;
}

void CTextBox::operator delete(void* block, size_t size) noexcept {
    if (!block)
        return;
    // The size must be the one operator new was given, which the virtual destructor ensures for a
    // delete through the base class. A larger object was never a block and may not enter the list.
    if (size > KBlockBytes || t_freeList.released) {
        ::operator delete(block);
        return;
    }
    *static_cast<void**>(block) = t_freeList.head;
    t_freeList.head = block;
}

size_t CTextBox::HeapBlocksTaken() noexcept { return t_freeList.heapBlocks; }

// -- Plain pieces and lines --

CPlainTextBox::CPlainTextBox(Font& font, const LabelTextStyle& style, const MString& piece, BidiReorderer& reorderer,
                             bool paragraphStart)
    : CTextBox(font.Spec()), m_text(piece) {
    // The pieces of one box share the reorderer, so its state runs on from piece to piece. The
    // reordered text is what gets measured below and drawn later.
    m_text.ReorderBidi(style.bidiMode, &reorderer,
                       (paragraphStart ? uint32_t(MString::ReorderNewParagraph) : 0u) |
                           uint32_t(MString::ReorderKeepMarkers));
    // Measured straight, uncut and unfitted, because the line breaking has already decided how
    // much text the piece holds.
    TextRunParam param = style.run;
    param.maxAdvance = INT_MAX;
    param.path = nullptr;
    param.flags &= ~uint32_t(TextRunFit);
    TextRunResult result;
    DrawTextRun(font, nullptr, m_text, Point2<double>{0, 0}, param, result);
    m_width = RoundHalfAway(std::ceil(result.width));
    const TypefaceMetrics metrics = font.Metrics();
    m_ascent = -metrics.capitalTop;
    m_height = style.run.baseline == 8 ? m_ascent : metrics.emSize;
    // A positive offset moves the anchor line towards the top of the box: an ascent of 14 and an
    // offset of 3 give 11. The height is set before this and stays, so the part below the line
    // grows by the same 3.
    m_ascent -= RoundHalfAway(BaselineOffset(metrics, style.run.baseline) + style.run.baselineOffset);
}

uint32_t CPlainTextBox::Draw(GraphicsContext& context, const LabelTextStyle& style, const Point& position,
                             Point& offset, bool framesOnly, Rect* out) {
    if (framesOnly)
        return Result::Success;
    Font font(context.Engine(), m_spec);
    TextRunParam param = style.run;
    param.maxAdvance = INT_MAX;
    param.flags &= ~uint32_t(TextRunFit);
    // The constructor has already taken the style's baseline offset off the ascent, so it is not
    // passed on again.
    param.baselineOffset = 0;
    Point2<double> start{double(position.x), double(position.y)};
    // Along a path the offset's x is a distance along the path and its y a baseline shift;
    // otherwise both move the start point.
    if (param.path) {
        param.startOffset += offset.x;
        param.baselineOffset = offset.y;
    } else {
        start.x += offset.x;
        start.y += offset.y;
    }
    TextRunResult result;
    const uint32_t code = DrawTextRun(font, &context, m_text, start, param, result);
    if (out)
        out->Combine(result.bounds);
    return code;
}

uint32_t CTextLine::Draw(GraphicsContext& context, const LabelTextStyle& style, const Point& position, Point& offset,
                         bool framesOnly, Rect* out) {
    // May be negative. Along a path with a start offset of 10, an x of -25 is raised to -10, so
    // that the two add up to 0, the start of the path.
    int32_t x = m_x + offset.x;
    // Along a path the line may not start before the path does.
    if (style.run.path && x < 0)
        x = std::max(x, -RoundHalfAway(std::ceil(std::max(0.0, style.run.startOffset))));
    for (const auto& piece : m_pieces) {
        Point at(x, offset.y);
        if (const uint32_t code = piece->Draw(context, style, position, at, framesOnly, out))
            return code;
        x += piece->Width();
    }
    // The end of the line goes back through the offset; when a piece fails, the offset is left as
    // it was.
    offset.x = x;
    return Result::Success;
}

// -- Layout --

namespace {

// The distance from 0xF000 is an index into the run's fonts, except for 0xF3FF, which returns to
// the font the line began with.
bool IsStyleSwitch(char16_t unit) noexcept { return unit >= 0xF000 && unit <= 0xF3FF; }

// The distance from 0xF400 picks the box style. The range stops one short of KBoxCloser, so a
// closer is not taken for an opener.
bool IsBoxOpener(char16_t unit) noexcept { return unit >= 0xF400 && unit <= 0xF7FE; }

constexpr char16_t KBoxCloser = 0xF7FF;
constexpr char16_t KAnchorMark = 0xF800;

// Units that count as visible when choosing between two breaks.
bool IsVisible(char16_t unit) noexcept { return unit != u' ' && !(unit >= 0xF000 && unit <= 0xF3FF); }

size_t CountVisible(const MString& text, size_t from, size_t to) noexcept {
    size_t count = 0;
    for (size_t i = from; i < to && i < text.Length(); i++)
        count += IsVisible(text[i]);
    return count;
}

// Picks where to cut a segment of which n units fit. Each known mode falls back to the break on
// the other side, and to n itself when there is none. A result past n makes the line wider than
// the limit.
size_t ChooseBreak(const MString& segment, size_t n, TextWrapMode wrapMode) noexcept {
    const size_t previous = segment.PreviousLineBreak(n);
    const size_t next = segment.NextLineBreak(n);
    switch (wrapMode) {
        case TextWrapMode::Before:
            return previous != NotFound ? previous : next != NotFound ? next : n;
        case TextWrapMode::After:
            return next != NotFound ? next : previous != NotFound ? previous : n;
        // With 2 visible units from the previous break to n and 5 from n to the next one, the
        // previous break wins; with 3 and 3 the next one does.
        case TextWrapMode::Nearest:
            if (previous == n)
                return n;
            if (previous == NotFound && next == NotFound)
                return n;
            if (previous == NotFound)
                return next;
            if (next == NotFound)
                return previous;
            // Units moved to the next line against units that overflow; a tie overflows.
            return CountVisible(segment, previous, n) < CountVisible(segment, n, next) ? previous : next;
        default:
            return n;
    }
}

} // namespace

// The state of laying out one box's text.
class CVerticalTextBox::TLayout {
public:
    // The style and the text are held by reference, so a layout may not outlive the constructor
    // call that runs it. A nested box has its own layout and font state, so switches inside it do
    // not reach the text after it.
    TLayout(CVerticalTextBox& box, std::shared_ptr<CEngine> engine, const LabelTextStyle& style, const MString& text,
            TextWrapMode wrapMode, int depth)
        : m_box(box), m_engine(std::move(engine)), m_style(style), m_text(text), m_wrapMode(wrapMode), m_depth(depth),
          m_current(box.m_spec) {}

    void Run();

private:
    // Ascent and descent are kept apart because the highest and the deepest piece of a line may be
    // different ones.
    struct TLineState {
        std::unique_ptr<CTextLine> line;
        int32_t width = 0;
        int32_t ascent = 0;
        int32_t descent = 0;
        FontSpec startSpec;
    };

    void BreakLine();
    size_t SegmentEnd(size_t from) const noexcept;
    size_t MatchingCloser(size_t opener) const noexcept;
    bool Measure(const MString& segment, int32_t room, size_t& fitting);
    void ApplyStyleSwitch(const MString& piece, const FontSpec& lineStart);
    void Append(TLineState& state, std::unique_ptr<CTextBox> piece);
    bool IsOpener(char16_t unit) const noexcept { return IsBoxOpener(unit) && m_depth < KMaxTextBoxDepth; }

    CVerticalTextBox& m_box;
    std::shared_ptr<CEngine> m_engine;
    const LabelTextStyle& m_style;
    const MString& m_text;
    TextWrapMode m_wrapMode;
    int m_depth;
    FontSpec m_current;
    BidiReorderer m_reorderer;
    bool m_paragraphStart = true;
    int32_t m_limit = INT_MAX;
    // The first unit not yet laid out. After a line ended by a feed it stands on the feed itself,
    // which the next BreakLine steps over.
    size_t m_position = 0;
};

void CVerticalTextBox::TLayout::Run() {
    const double wrap = m_box.m_boxStyle.wrapWidth;
    // The smaller of wrap width and run limit wins, and a wrap width of 0 or less sets none: 80.2
    // against 200 gives 81. INT_MAX stands for no limit.
    m_limit = wrap > 0 && wrap < m_style.run.maxAdvance ? RoundHalfAway(std::ceil(wrap)) : m_style.run.maxAdvance;
    while (m_position < m_text.Length())
        BreakLine();
}

size_t CVerticalTextBox::TLayout::SegmentEnd(size_t from) const noexcept {
    size_t i = from;
    while (i < m_text.Length() && m_text[i] != u'\n' && m_text[i] != KAnchorMark && !IsOpener(m_text[i]))
        i++;
    return i;
}

// Returns the closer that brings the nesting count back to zero: in opener, a, opener, b, closer,
// c, closer it is the last unit. Depth is ignored, so openers too deep to become boxes still pair
// with their closers. Without a closer the result is the text length, and the box runs to the end.
size_t CVerticalTextBox::TLayout::MatchingCloser(size_t opener) const noexcept {
    int nesting = 0;
    for (size_t i = opener; i < m_text.Length(); i++) {
        if (IsBoxOpener(m_text[i]))
            nesting++;
        else if (m_text[i] == KBoxCloser && --nesting == 0)
            return i;
    }
    return m_text.Length();
}

// Sets fitting to the number of leading units of the segment that go into room pixels. On failure
// it returns false and leaves fitting alone.
bool CVerticalTextBox::TLayout::Measure(const MString& segment, int32_t room, size_t& fitting) {
    Font font(m_engine, m_current);
    TextRunParam param = m_style.run;
    param.path = nullptr;
    param.flags &= ~uint32_t(TextRunFit);
    param.maxAdvance = room;
    const bool arabic =
        std::any_of(segment.begin(), segment.end(), [](char16_t u) { return u >= 0x0600 && u <= 0x0900; });
    TextRunResult result;
    if (!arabic) {
        if (DrawTextRun(font, nullptr, segment, Point2<double>{0, 0}, param, result) != Result::Success)
            return false;
        fitting = size_t(result.count);
        return true;
    }
    // Measured as drawn: shaped in display order, without the units shaping removes.
    String shaped(segment);
    char16_t* units = shaped.WritableData();
    // The units are reversed for the shaping and turned back after it, so that the count of
    // fitting units runs from the start of the segment.
    std::reverse(units, units + shaped.Length());
    ShapeArabic(units, shaped.Length());
    std::reverse(units, units + shaped.Length());
    std::vector<size_t> removedBefore;
    String kept;
    size_t removed = 0;
    for (size_t i = 0; i < shaped.Length(); i++) {
        if (units[i] == ArabicRemovedUnit) {
            removed++;
            continue;
        }
        kept.AppendChar(units[i]);
        removedBefore.push_back(removed);
    }
    if (DrawTextRun(font, nullptr, kept, Point2<double>{0, 0}, param, result) != Result::Success)
        return false;
    const size_t count = size_t(result.count);
    // Maps the count back to units of the segment. If shaping removes x from a, b, x, c,
    // removedBefore is 0, 0, 1: when 2 units fit the answer is 2 + 1 = 3, and when all 3 fit it is
    // 3 + 1 = 4.
    fitting = count + (count < removedBefore.size() ? removedBefore[count] : removed);
    return true;
}

// Walks backwards because only the last switch in the piece decides the font of what follows. A
// switch whose index is outside the font list leaves the font as it is.
void CVerticalTextBox::TLayout::ApplyStyleSwitch(const MString& piece, const FontSpec& lineStart) {
    for (size_t i = piece.Length(); i-- > 0;) {
        const char16_t unit = piece[i];
        if (!IsStyleSwitch(unit))
            continue;
        if (unit == 0xF3FF) {
            m_current = lineStart;
        } else {
            const size_t k = unit - 0xF000;
            if (k < m_style.run.fontCount)
                m_current = m_style.run.fonts[k].Spec();
        }
        return;
    }
}

void CVerticalTextBox::TLayout::Append(TLineState& state, std::unique_ptr<CTextBox> piece) {
    // The sizes are read before the piece is moved into the line, after which the pointer is
    // empty.
    state.width += piece->Width();
    state.ascent = std::max(state.ascent, piece->Ascent());
    state.descent = std::max(state.descent, piece->Height() - piece->Ascent());
    state.line->m_pieces.push_back(std::move(piece));
}

// Builds one line from m_position on and adds it to the box. Each round of the loop takes one
// nested box or one plain segment, until a feed, a cut inside a segment, a full line, a failed
// measurement or the end of the text.
void CVerticalTextBox::TLayout::BreakLine() {
    const size_t length = m_text.Length();
    size_t i = m_position;
    if (i < length) {
        // Only one feed is consumed here. A second one stays and ends this line at once, which
        // gives a blank line. After a wrapped line the spaces at the break are dropped instead.
        if (m_text[i] == u'\n' || m_text[i] == KAnchorMark)
            i++;
        else
            while (i < length && m_text[i] == u' ')
                i++;
    }
    TLineState state;
    state.line = std::make_unique<CTextLine>(m_current);
    state.startSpec = m_current;
    bool endedAtFeed = false;
    for (;;) {
        bool lineEnds = false;
        if (i < length && IsOpener(m_text[i])) {
            const size_t closer = MatchingCloser(i);
            // The closer is stepped over with its box; for a box without one the minimum keeps end
            // within the text.
            const size_t end = std::min(closer + 1, length);
            const size_t k = m_text[i] - 0xF400u;
            const TextBoxStyle boxStyle = k < m_style.boxStyleCount ? m_style.boxStyles[k] : TextBoxStyle();
            const Text inner = m_text.Mid(i + 1, closer - (i + 1));
            // An empty box takes no place. Any other is laid out completely here and joins the
            // line as one piece, without being measured against the room left.
            if (!inner.Empty())
                Append(state, std::make_unique<CVerticalTextBox>(m_engine, m_current, m_style, boxStyle, inner,
                                                                 TextWrapMode::Before, m_depth + 1));
            i = end;
            // Without this check the next round would add an empty run before it saw the feed, and
            // the height of that run could enlarge the line.
            if (i < length && m_text[i] == u'\n') {
                lineEnds = true;
                endedAtFeed = true;
            }
        } else {
            size_t from = i;
            if (from < length && m_text[from] == KAnchorMark) {
                state.line->m_anchor = true;
                from++;
            }
            const size_t end = SegmentEnd(from);
            const Text segment = m_text.Mid(from, end - from);
            size_t b = segment.Length();
            if (m_limit < INT_MAX) {
                size_t fitting = 0;
                if (!Measure(segment, m_limit - state.width, fitting)) {
                    // A failing measurement drops the segment.
                    m_position = end;
                    break;
                }
                b = fitting >= segment.Length() ? segment.Length() : ChooseBreak(segment, fitting, m_wrapMode);
                b = std::min(b, segment.Length());
                // A line must take something, or breaking would never end.
                if (b == 0 && !segment.Empty() && state.line->m_pieces.empty())
                    b = 1;
            }
            const Text piece = segment.First(b);
            // The piece is built with the font in force at its start, so that font is saved before
            // the switches inside the piece change m_current.
            const FontSpec pieceSpec = m_current;
            ApplyStyleSwitch(piece, state.startSpec);
            Font font(m_engine, pieceSpec);
            Append(state, std::make_unique<CPlainTextBox>(font, m_style, piece, m_reorderer, m_paragraphStart));
            i = from + b;
            if (b < segment.Length()) {
                lineEnds = true;
            } else if (i < length && m_text[i] == u'\n') {
                lineEnds = true;
                endedAtFeed = true;
            }
        }
        // A line that is exactly full ends as well, so a further round has room left to measure
        // against.
        if (lineEnds || i >= length || state.width >= m_limit) {
            m_position = i;
            break;
        }
    }
    if (m_position < i)
        m_position = i;

    // Only a line with text after it gets leading, so none is added below the last one. By default
    // a first metric value of 48 gives 4, while 16 gives 1, which is raised to 2.
    int32_t leading = 0;
    if (m_position < length) {
        if (m_style.lineSpacing != INT_MIN) {
            leading = m_style.lineSpacing;
        } else {
            Font font(m_engine, m_current);
            leading = std::max(2, font.MetricsFirstValue() / 12);
        }
    }
    CTextLine& line = *state.line;
    line.m_width = state.width;
    line.m_ascent = state.ascent;
    line.m_height = state.ascent + state.descent + leading;
    // Odd bidi levels run right to left; this is the level in force after the line's last piece.
    line.m_rightToLeft = (m_reorderer.CurrentLevel() & 1) != 0;
    // Only a feed starts a new paragraph, so a line made by wrapping carries on the bidi state of
    // the one before.
    m_paragraphStart = endedAtFeed;
    m_box.m_width = std::max(m_box.m_width, line.m_width);
    m_box.m_height += line.m_height;
    m_box.m_lines.push_back(std::move(state.line));
}

CVerticalTextBox::CVerticalTextBox(std::shared_ptr<CEngine> engine, const FontSpec& spec, const LabelTextStyle& style,
                                   const TextBoxStyle& boxStyle, const MString& text, TextWrapMode wrapMode, int depth)
    : CTextBox(spec), m_boxStyle(boxStyle) {
    TLayout(*this, std::move(engine), style, text, wrapMode, depth).Run();

    // Alignment has to wait for the whole layout, since the widest line sets the width. It also
    // comes before the padding is added, because Draw adds the padding to x itself. A room of 5
    // puts a centred line at 2.
    if (m_width > 0 && m_width < INT_MAX) {
        for (auto& line : m_lines) {
            TextAlignment alignment = style.alignment;
            if (alignment == TextAlignment::Start)
                alignment = line->m_rightToLeft ? TextAlignment::Right : TextAlignment::Left;
            else if (alignment == TextAlignment::End)
                alignment = line->m_rightToLeft ? TextAlignment::Left : TextAlignment::Right;
            const int32_t room = m_width - line->m_width;
            line->m_x = alignment == TextAlignment::Right ? room : alignment == TextAlignment::Centre ? room / 2 : 0;
        }
    }
    // Draw works out the same sum again; the two must agree, or the text would shift against its
    // frame.
    const int32_t padding = RoundHalfAway(std::ceil(boxStyle.borderWidth + boxStyle.margin + boxStyle.extraPadding));
    m_width += 2 * padding;
    m_height += 2 * padding;

    const auto anchor = std::find_if(m_lines.begin(), m_lines.end(), [](const auto& l) { return l->m_anchor; });
    // A single line is anchored at its own ascent even without a mark, while several unmarked
    // lines are anchored at half the box's height.
    if (m_lines.size() == 1 && !style.anchorInMiddle) {
        m_ascent = padding + m_lines.front()->m_ascent;
    } else if (anchor == m_lines.end()) {
        m_ascent = m_height / 2;
    } else {
        m_ascent = padding + (*anchor)->m_ascent;
        for (auto line = m_lines.begin(); line != anchor; ++line)
            m_ascent += (*line)->m_height;
    }
}

// -- Drawing boxes --

namespace {

// The points are in 1/64 pixel and out is in whole pixels, so the box is rounded outwards: with a
// halfBorder of 1, x from 130 to 650 grows to 66 to 714 and becomes 1 to 12. A contour without
// points would leave the starting infinities, hence the early return.
void CombineContourBox(const Contour& contour, double halfBorder, Rect* out) {
    if (!out || contour.Points().empty())
        return;
    double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL;
    for (const auto& point : contour.Points()) {
        minX = std::min(minX, double(point.x));
        minY = std::min(minY, double(point.y));
        maxX = std::max(maxX, double(point.x));
        maxY = std::max(maxY, double(point.y));
    }
    const double grow = halfBorder * 64;
    out->Combine(Rect(RoundHalfAway(std::floor((minX - grow) / 64)), RoundHalfAway(std::floor((minY - grow) / 64)),
                      RoundHalfAway(std::ceil((maxX + grow) / 64)), RoundHalfAway(std::ceil((maxY + grow) / 64))));
}

} // namespace

// Draws the frame as a band along the middle line of the box, so that straight and path labels
// share one shape. The end points are in 1/64 pixel.
uint32_t CVerticalTextBox::DrawFrame(GraphicsContext& context, const LabelTextStyle& style, const Point& position,
                                     const Point& offset, Rect* out) const {
    const TextBoxStyle& frame = m_boxStyle;
    const bool borderVisible = frame.borderWidth > 0 && frame.borderColor.Alpha() != 0;
    // A stroke is centred on its outline, so half the border width keeps its outer edge at the
    // margin.
    const double inset = frame.margin + (borderVisible ? frame.borderWidth / 2 : 0);
    // Leads from the anchor line, where the offset's y lies, to the middle of the box: a height of
    // 40 and an ascent of 28 give -8, which is upwards.
    const double down = m_height / 2.0 - m_ascent;
    double x1, y1, x2, y2;
    if (style.run.path) {
        FlatPath& path = *style.run.path;
        const double length = m_width + 2.0 * offset.x;
        // With a start offset of 20, an offset x of 5 and a width of 100, length is 110 and the
        // centre 75, the same as 20 + 5 + 50. A reversed run counts this distance from the other
        // end of the path.
        double centre = std::max(0.0, style.run.startOffset) + length / 2;
        if (style.run.flags & TextRunReverse)
            centre = path.TotalLength() - centre;
        const std::unique_ptr<FlatPath> chord = path.SectionPointList(centre, length);
        const std::unique_ptr<Contour> line = chord->SectionContour(inset, length - 2 * inset);
        // A section too short to give a line leaves the box without a frame; this is no failure,
        // and the text is still drawn.
        if (!line || line->Points().size() < 2)
            return Result::Success;
        const auto& first = line->Points().front();
        const auto& last = line->Points().back();
        const double dx = double(last.x) - first.x;
        const double dy = double(last.y) - first.y;
        const double chordLength = std::hypot(dx, dy);
        // The unit direction of the chord. Coinciding end points count as horizontal, which avoids
        // a division by zero.
        const double ux = chordLength > 0 ? dx / chordLength : 1;
        const double uy = chordLength > 0 ? dy / chordLength : 0;
        // The offset's y (as in the straight case) turned to the chord.
        const double shiftX = -uy * (offset.y + down) * 64;
        // For a horizontal chord the direction is (1, 0) and the shift purely vertical, just as in
        // the straight case.
        const double shiftY = ux * (offset.y + down) * 64;
        x1 = first.x + position.x * 64.0 + shiftX;
        y1 = first.y + position.y * 64.0 + shiftY;
        x2 = last.x + position.x * 64.0 + shiftX;
        y2 = last.y + position.y * 64.0 + shiftY;
    } else {
        const double y = (position.y + offset.y + down) * 64;
        x1 = (position.x + offset.x + inset) * 64;
        x2 = (position.x + offset.x + m_width - inset) * 64;
        y1 = y;
        y2 = y;
    }
    const double bandWidth = m_height - 2 * frame.margin - 1.5 * frame.borderWidth;
    Outline outline;
    Contour& band = outline.AppendContour();
    band.SetRoundedRectAlongLine(x1, y1, x2, y2, bandWidth * 64, frame.cornerRadius * 64);

    const Paint kept = context.GetPaint();
    const StrokeParam keptStroke = context.GetStrokeParam();
    context.SetPaint(Paint{frame.background, nullptr});
    StrokeParam stroke;
    stroke.width = frame.borderWidth;
    stroke.lineCap = LineCap::Round;
    stroke.lineJoin = keptStroke.lineJoin;
    stroke.miterLimit = 2;
    context.SetStrokeParam(stroke);
    // Puts the paint and stroke back on each way out, since Draw goes on to the lines with the
    // same context.
    const TScopeGuard restore([&]() noexcept {
        context.SetPaint(kept);
        context.SetStrokeParam(keptStroke);
    });
    const uint32_t code =
        context.DrawShapeWithShadow(outline, Paint{borderVisible ? frame.borderColor : Color(0), nullptr}, nullptr);
    CombineContourBox(band, borderVisible ? frame.borderWidth / 2 : 0, out);
    return code;
}

uint32_t CVerticalTextBox::Draw(GraphicsContext& context, const LabelTextStyle& style, const Point& position,
                                Point& offset, bool framesOnly, Rect* out) {
    // The frame comes first, so that text and nested frames lie on top of it. A frames-only pass
    // still walks the lines below, as nested boxes have frames of their own.
    if (m_boxStyle.borderWidth > 0 || m_boxStyle.background.Alpha() != 0) {
        if (const uint32_t code = DrawFrame(context, style, position, offset, out))
            return code;
    }
    const int32_t padding =
        RoundHalfAway(std::ceil(m_boxStyle.margin + m_boxStyle.borderWidth + m_boxStyle.extraPadding));
    // The box hangs from its anchor line: offset.y is that line, and m_ascent reaches from it up
    // to the outer top edge.
    int32_t top = offset.y + padding - m_ascent;
    for (const auto& line : m_lines) {
        const int32_t baseline = top + line->Ascent();
        Point at(offset.x + padding, baseline);
        if (const uint32_t code = line->Draw(context, style, position, at, framesOnly, out))
            return code;
        top = baseline + line->Height() - line->Ascent();
    }
    return Result::Success;
}

std::unique_ptr<CVerticalTextBox> CreateTextBox(std::shared_ptr<CEngine> engine, const FontSpec& spec,
                                                const LabelTextStyle& style, const TextBoxStyle& boxStyle,
                                                const MString& text, TextWrapMode wrapMode) {
    // The depth keeps its default of 0 for the outermost box; BreakLine counts it up for nested
    // ones.
    return std::make_unique<CVerticalTextBox>(std::move(engine), spec, style, boxStyle, text, wrapMode);
}

} // namespace ZandrivelCore
