#pragma once

#include "foundation/bidi/BidiReorderer.h"
#include "foundation/core/String.h"
#include "geometry/shapes/Point.h"
#include "geometry/shapes/Rect.h"
#include "graphics/paint/Color.h"
#include "graphics/text/FontSpec.h"
#include "graphics/text/TextRun.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace ZandrivelCore {

class CEngine;
class Font;
class GraphicsContext;

// The frame of a text box. Lengths in pixels.
struct TextBoxStyle {
    // At most 0 for no wrapping.
    double wrapWidth = 0;
    double extraPadding = 0;
    // Inner padding between the frame and the text.
    double margin = 0;
    Color background = Color(0);
    Color borderColor = Color(0);
    double borderWidth = 0;
    double cornerRadius = 0;
};

// Alignments of the lines of a box, with the codes label styles give them.
enum class TextAlignment : int32_t {
    Centre = 0,
    // Left for left-to-right lines, right for right-to-left ones.
    Start = 1,
    End = 2,
    Left = 3,
    Right = 4,
};

// The label style that text boxes read.
struct LabelTextStyle {
    TextRunParam run;
    TextAlignment alignment = TextAlignment::Centre;
    BidiMode bidiMode = BidiMode::AutoLeftToRight;
    // Pixels between lines; INT_MIN for a twelfth of the em size, at least 2.
    int32_t lineSpacing = INT_MIN;
    size_t boxStyleCount = 0;
    const TextBoxStyle* boxStyles = nullptr;
    bool anchorInMiddle = false;
};

// How lines break: before the word that crosses the limit, after it, or
// whichever moves fewer visible units. Any other value breaks at the limit.
enum class TextWrapMode : int32_t {
    Before = 0,
    After = 1,
    Nearest = 2,
};

// Nested boxes deeper than this stay in the enclosing text and are not drawn:
// label texts come from map data, and each level costs a recursion.
constexpr int KMaxTextBoxDepth = 16;

// A laid-out piece of a label: a run of one font, a line, or a framed box of
// lines. Boxes are carved from fixed blocks of a per-thread free list.
class CTextBox {
public:
    // Bytes of one block of the free list.
    static constexpr size_t KBlockBytes = 288;

    virtual ~CTextBox() = default;
    CTextBox(const CTextBox&) = delete;
    CTextBox& operator=(const CTextBox&) = delete;

    // Draws at the position with the offset inside it (pixels; a line moves
    // the x offset along); with framesOnly only frames and backgrounds are
    // drawn; out grows by the extent drawn. Returns Result::Success or the first failure.
    virtual uint32_t Draw(GraphicsContext& context, const LabelTextStyle& style, const Point& position, Point& offset,
                          bool framesOnly, Rect* out) = 0;
    // The number of lines of a vertical box; 1 for other boxes.
    virtual size_t Size() const { return 1; }

    const FontSpec& Spec() const noexcept { return m_spec; }
    int32_t Width() const noexcept { return m_width; }
    int32_t Height() const noexcept { return m_height; }
    // From the top to the anchor line.
    int32_t Ascent() const noexcept { return m_ascent; }

    // Blocks come from the calling thread's free list; larger sizes from the heap.
    static void* operator new(size_t size);
    // Blocks return to the calling thread's free list, which frees them when the thread ends.
    static void operator delete(void* block, size_t size) noexcept;
    // Blocks this thread has taken from the heap so far.
    static size_t HeapBlocksTaken() noexcept;

protected:
    explicit CTextBox(const FontSpec& spec) : m_spec(spec) {}

    FontSpec m_spec;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_ascent = 0;
};

// One run of text in one font.
class CPlainTextBox final : public CTextBox {
public:
    // Reorders and shapes the piece for display with the box's reorderer, then
    // measures it.
    CPlainTextBox(Font& font, const LabelTextStyle& style, const MString& piece, BidiReorderer& reorderer,
                  bool paragraphStart);
    uint32_t Draw(GraphicsContext& context, const LabelTextStyle& style, const Point& position, Point& offset,
                  bool framesOnly, Rect* out) override;
    const String& DisplayText() const noexcept { return m_text; }

private:
    String m_text;
};

// One line of a box: pieces and nested boxes left to right.
class CTextLine final : public CTextBox {
public:
    explicit CTextLine(const FontSpec& spec) : CTextBox(spec) {}
    uint32_t Draw(GraphicsContext& context, const LabelTextStyle& style, const Point& position, Point& offset,
                  bool framesOnly, Rect* out) override;

    const std::vector<std::unique_ptr<CTextBox>>& Pieces() const noexcept { return m_pieces; }
    int32_t X() const noexcept { return m_x; }
    bool RightToLeft() const noexcept { return m_rightToLeft; }
    bool IsAnchorLine() const noexcept { return m_anchor; }

private:
    friend class CVerticalTextBox;

    int32_t m_x = 0;
    std::vector<std::unique_ptr<CTextBox>> m_pieces;
    bool m_rightToLeft = false;
    bool m_anchor = false;
};

// A framed box of lines, laid out at construction.
class CVerticalTextBox final : public CTextBox {
public:
    // Lays the text out at once; depth counts the boxes it is nested in.
    CVerticalTextBox(std::shared_ptr<CEngine> engine, const FontSpec& spec, const LabelTextStyle& style,
                     const TextBoxStyle& boxStyle, const MString& text, TextWrapMode wrapMode, int depth = 0);
    uint32_t Draw(GraphicsContext& context, const LabelTextStyle& style, const Point& position, Point& offset,
                  bool framesOnly, Rect* out) override;
    size_t Size() const override { return m_lines.size(); }

    const std::vector<std::unique_ptr<CTextLine>>& Lines() const noexcept { return m_lines; }
    const TextBoxStyle& BoxStyle() const noexcept { return m_boxStyle; }

private:
    class TLayout;
    uint32_t DrawFrame(GraphicsContext& context, const LabelTextStyle& style, const Point& position,
                       const Point& offset, Rect* out) const;

    TextBoxStyle m_boxStyle;
    std::vector<std::unique_ptr<CTextLine>> m_lines;
};

// The box of a label text, with bidirectional ordering and Arabic shaping.
std::unique_ptr<CVerticalTextBox> CreateTextBox(std::shared_ptr<CEngine> engine, const FontSpec& spec,
                                                const LabelTextStyle& style, const TextBoxStyle& boxStyle,
                                                const MString& text, TextWrapMode wrapMode);

} // namespace ZandrivelCore
