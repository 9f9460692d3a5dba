#pragma once

#include "foundation/core/String.h"
#include "graphics/icons/Icon.h"
#include "graphics/text/Font.h"

namespace ZandrivelCore {

// An icon of text in a font, centred horizontally on its position.
class CTextIcon final : public CIcon {
public:
    // Keeps the text as the default text and measures it; the font's colour is the text colour.
    CTextIcon(const MString& text, const Font& font);

    // Draws the text centred on the point, its glyphs within Bounds() moved to
    // the point, in the colour or, with alpha 0, the font's colour.
    void Draw(GraphicsContext& context, const Point& point, Color color) override;
    int32_t TestOverlap(CLabelGraphicsContext& labelContext, const Point& point, bool clip) override;
    // The measured text, centred horizontally on the position.
    Rect Bounds() override;
    // A copy showing the text, measured again, with this icon's default text
    // and font; an empty text stands for the default text. Null when this
    // icon shows that text already.
    std::shared_ptr<CIcon> CopyWithText(const MString& text) const override;
    // Tests the text's rectangle at the placement's pixel and draws it there in
    // the font's colour. The translation (1/64 pixel) becomes a pixel as for
    // bitmap icons: rounded down, then (v + 32) / 64 truncating.
    uint32_t DrawPlaced(const TIconDrawParam& param, const AffineTransform& transform, const Point2<double>& start,
                        const Point2<double>& end, uint32_t placing) override;
    // The left edge of the centred text.
    double StartOffset() override;

    const String& CurrentText() const noexcept { return m_text; }

private:
    // Shows the text, going back to the default text for an empty one.
    CTextIcon(const MString& text, const MString& defaultText, const Font& font);
    void Measure();

    String m_text;
    String m_defaultText;
    ZandrivelCore::Font m_font;
    Rect m_bounds;
    // Where the pen starts relative to the position: minus half the measured width.
    int32_t m_penStart = 0;
};

} // namespace ZandrivelCore
