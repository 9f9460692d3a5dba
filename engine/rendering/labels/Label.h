#pragma once

#include "foundation/core/String.h"
#include "geometry/ops/FlatPath.h"
#include "geometry/shapes/Contour.h"
#include "geometry/shapes/Point.h"
#include "geometry/shapes/Rect.h"
#include "graphics/paint/Color.h"
#include "graphics/text/Font.h"
#include "graphics/text/TextBox.h"

#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

namespace ZandrivelCore {

class CEngine;
class CIcon;
class CLabelGraphicsContext;
class CMap;
class CMapStyle;
class MapObject;
struct TDrawingStyle;
struct TLabelMeasures;
struct TLabelStyle;
struct TLineStyle;

// Where a label of a line goes along it.
enum class LabelPlacement : int32_t {
    Centred = 0,
    FromStart = 1,
    FromEnd = 2,
};

// Bits of the text variant a label is laid out in.
enum LabelVariant : uint32_t {
    LabelAbbreviated = 1,
    LabelWrapped = 4,
};

// Whether laying a wrapped variant out makes its text box.
enum class LabelBoxLayout : uint32_t {
    // The box is made with the variant.
    Made = 0,
    // The variant is taken without its box, which the next laying out of the
    // variant with Made makes: for a caller that only needs to know the
    // variant is boxed (text along a path is never boxed).
    Deferred = 1,
};

// Everything needed to place one label of one map object: its text as
// evaluated, as cased and as laid out, the text box of a wrapped or styled
// text, colour, font, layout parameters, measured size, the styles it came
// from, the object's icon, the baseline of a rotated map and the pointer
// triangle. The drawer keeps two and reuses them for every object, so the
// texts live in fixed buffers.
struct TLabel {
    // Units of each text buffer; a longer label text is cut there.
    static constexpr size_t KTextUnits = 1024;
    // The copy-fit factor of a style that asks for copy fit without one.
    static constexpr double KDefaultCopyFit = 4.0;

    // The result of the label's text expression.
    TextBuffer<KTextUnits> rawText;
    // The raw text after letter-case conversion.
    TextBuffer<KTextUnits> displayText;
    // The display text abbreviated or reordered for display: what is laid out.
    TextBuffer<KTextUnits> workingText;
    std::shared_ptr<const CMapStyle> mapStyle;
    // The text styles of the map style, bound to the drawing engine: fonts
    // find and size their typefaces in place, so the label uses copies of its
    // own and the compiled style stays unchanged for every thread reading it.
    std::vector<Font> styleFonts;
    // The style and engine styleFonts were made for.
    std::shared_ptr<const CMapStyle> styleFontsOf;
    std::shared_ptr<CEngine> styleFontsEngine;
    // Null for a single-line label.
    std::unique_ptr<CVerticalTextBox> textBox;
    Color color{Color::OpaqueBlack};
    LabelPlacement placement = LabelPlacement::Centred;
    // The text layout handed to the text drawing.
    LabelTextStyle text;
    // Pixels; INT_MAX for none.
    int32_t wrapWidth = INT_MAX;
    double copyFit = KDefaultCopyFit;
    // Pixels, 0 until measured.
    double width = 0;
    double height = 0;
    double depth = 0;
    bool measured = false;
    Font font;
    const TLabelStyle* labelStyle = nullptr;
    const TDrawingStyle* drawingStyle = nullptr;
    const TLineStyle* lineStyle = nullptr;
    // When false, the labelled object's own area is reserved after its label.
    bool allowOtherLabels = true;
    std::shared_ptr<CIcon> icon;
    Color iconColor{0};
    // Along the display's turned x axis on a rotated map; empty otherwise.
    FlatPath rotationBaseline;
    // Tip first, 1/64 pixel.
    Contour triangle;
    bool triangleInUse = false;
    bool nothingToDraw = true;
    bool multiLine = false;
    uint32_t variant = 0;
    // The variant is wrapped but its text box is not made yet: the texts and
    // sizes are those of the variant before wrapping.
    bool boxPending = false;
    // Sizes of single-line texts measured before, by everything the measure
    // reads: the streets of a view share a few names over many ways, and a
    // redrawn view has the names of the frame before. Shared by the labels of
    // a view; made on first use when none was given.
    std::shared_ptr<TLabelMeasures> measures;

    TLabel();
    TLabel(const TLabel&) = delete;
    TLabel& operator=(const TLabel&) = delete;
    ~TLabel();

    // Lays the display text out in the variant (LabelVariant bits), with or
    // without the text box of a wrapped variant; 0.
    uint32_t LayOut(CEngine& engine, uint32_t wantedVariant, LabelBoxLayout boxLayout = LabelBoxLayout::Made);
    // Sets width, height above the baseline and depth below it.
    void Measure();
    // Makes styleFonts from the map style's text styles on the engine, unless
    // they were made for this style and engine already.
    void TakeStyleFonts(const std::shared_ptr<CEngine>& engine);
    // Makes the baseline rotated text follows from the map's rotation vector.
    void SetRotation(const Point2<double>& rotation);
    // The label has text to lay out.
    bool HasText() const noexcept { return !rawText.Empty(); }
    // The label's style asks to reserve the area of the glyph band.
    bool NeedsBand() const noexcept;
};

// An empty store of measured label sizes, for the labels of one view to
// share across its frames: one drawing thread at a time.
std::shared_ptr<TLabelMeasures> NewLabelMeasures();

// Fills the label from the object and its styles (the label style may be
// null): texts, colour, font, layout, icon and whether anything is to draw.
void BuildLabelText(TLabel& label, CMap& map, const TDrawingStyle& drawingStyle, const TLabelStyle* labelStyle,
                    const TLineStyle& lineStyle, const MapObject& object);

// Draws a placed label into the label bitmap with its glow: the text box when
// it has one, the glyphs the test of the place queued from the ring position
// start up to end, and the pointer triangle. A label handler of the bitmap
// receives the label's pixels once. position is the text's start in pixels,
// box the label's rectangle. 0 or the failing code of the text drawing.
uint32_t DrawLabelText(TLabel& label, CLabelGraphicsContext& labelBitmap, const Point2<double>& position,
                       const Rect& box, size_t start, size_t end);

} // namespace ZandrivelCore
