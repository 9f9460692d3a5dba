// Text-box markup as label texts from map data carry it: style switches
// (U+F000-U+F3FF), nested boxes (U+F400-U+F7FE, closed by U+F7FF), anchors
// (U+F800) and line feeds, laid out, reordered and drawn. The first byte picks
// the wrap mode, alignment and direction, the second the wrap width; the rest
// is UTF-16 text.

#include "fuzz/FuzzSupport.h"
#include "geometry/shapes/Point.h"
#include "geometry/shapes/Rect.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "graphics/context/Engine.h"
#include "graphics/text/Font.h"
#include "graphics/text/FreeTypeAccessor.h"
#include "graphics/text/TextBox.h"
#include "support/TextTestSupport.h"

#include <cstddef>
#include <cstdint>
#include <memory>

using namespace ZandrivelCore;

namespace {

// Each unit costs a glyph look-up and a line-break search; longer labels only
// repeat what shorter ones reach.
constexpr size_t KMaxInput = 1024;

struct TFonts {
    std::shared_ptr<CEngine> engine = TextTest::EngineWith(
        {TextTest::KDejaVuSans, TextTest::KDejaVuSansBold, TextTest::KNotoSansArabic, TextTest::KNotoSansHebrew});
    Font table[2] = {Font(engine, TextTest::SpecOf("DejaVu Sans Book", 10)),
                     Font(engine, TextTest::SpecOf("DejaVu Sans Bold", 13))};
    TextBoxStyle boxStyles[2];

    TFonts() {
        boxStyles[0].margin = 2;
        boxStyles[0].borderWidth = 1;
        boxStyles[0].background = Color(0xFF00FFFF);
        boxStyles[1].wrapWidth = 30;
        boxStyles[1].cornerRadius = 3;
        boxStyles[1].borderColor = Color(0xFF0000FF);
        boxStyles[1].borderWidth = 2;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > KMaxInput)
        return 0;
    // Loading the fonts once keeps each run short; the glyph cache they fill
    // is the engine's own and holds whatever earlier runs drew.
    static TFonts fonts;
    Fuzz::TInput input(data, size);
    const uint8_t options = input.Byte();
    const uint8_t wrap = input.Byte();
    const String text = Fuzz::Utf16Of(input.Rest());

    LabelTextStyle style;
    style.run.fontCount = 2;
    style.run.fonts = fonts.table;
    style.alignment = TextAlignment((options >> 2) % 5);
    style.bidiMode = BidiMode((options >> 5) & 3);
    style.boxStyleCount = 2;
    style.boxStyles = fonts.boxStyles;
    style.anchorInMiddle = options & 0x80;
    TextBoxStyle box;
    box.wrapWidth = wrap;
    box.margin = 1;
    const auto layout =
        CreateTextBox(fonts.engine, fonts.table[0].Spec(), style, box, text, TextWrapMode(int32_t(options & 3) % 3));

    C32BitColorBitmapGraphicsContext context(fonts.engine, 64, 32);
    Point offset(0, 0);
    Rect drawn = Rect::EmptyBox();
    Fuzz::Keep(layout->Draw(context, style, Point(32, 16), offset, false, &drawn));
    Fuzz::Keep(uint64_t(layout->Width()) + uint64_t(layout->Height()) + layout->Size());
    return 0;
}
