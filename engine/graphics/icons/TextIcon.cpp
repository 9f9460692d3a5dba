#include "graphics/icons/TextIcon.h"

#include "foundation/core/Result.h"
#include "geometry/transform/AffineTransform.h"
#include "graphics/context/LabelGraphicsContext.h"
#include "graphics/icons/IconPlacement.h"
#include "graphics/text/TextRun.h"

#include <climits>

namespace ZandrivelCore {

namespace {

// The vertical alignment of icon text: centred on the position.
constexpr int32_t KMiddleBaseline = 5;

TextRunParam IconRunParam() {
    TextRunParam param;
    param.maxAdvance = INT_MAX;
    param.maxTurnSine = 0.5;
    param.baseline = KMiddleBaseline;
    param.fitFactor = 4;
    return param;
}

Rect Moved(const Rect& r, const Point& by) noexcept {
    return Rect(Rect::HeldSum(r.minX, by.x), Rect::HeldSum(r.minY, by.y), Rect::HeldSum(r.maxX, by.x),
                Rect::HeldSum(r.maxY, by.y));
}

} // namespace

CTextIcon::CTextIcon(const MString& text, const Font& font) : CTextIcon(text, text, font) {}

CTextIcon::CTextIcon(const MString& text, const MString& defaultText, const Font& font)
    : m_text(text), m_defaultText(defaultText), m_font(font) {
    Measure();
}

void CTextIcon::Measure() {
    TextRunResult result;
    static_cast<void>(DrawTextRun(m_font, nullptr, m_text, Point2<double>(0, 0), IconRunParam(), result));
    const Rect& b = result.bounds;
    const int32_t half = int32_t((int64_t(b.maxX) - b.minX) / 2);
    m_bounds = Rect(b.minX - half, b.minY, b.maxX - half, b.maxY);
    m_penStart = -half;
}

std::shared_ptr<CIcon> CTextIcon::CopyWithText(const MString& text) const {
    const MString& wanted = text.Empty() ? static_cast<const MString&>(m_defaultText) : text;
    if (wanted == m_text)
        return nullptr;
    // Not make_shared: the constructor that takes both texts is private.
    std::shared_ptr<CTextIcon> copy(new CTextIcon(wanted, m_defaultText, m_font));
    copy->SetName(Name());
    return copy;
}

void CTextIcon::Draw(GraphicsContext& context, const Point& point, Color color) {
    context.SetColor(color.Alpha() != 0 ? color : Color(m_font.Spec().color));
    context.SetShadow(Color(0), 0, Point2<double>(0, 0));
    TextRunResult result;
    // The pen starts where the measured run started, moved by the same half
    // width as the bounds, so that the glyphs land inside the rectangle the
    // icon is tested with; starting at the bounds' left edge would shift them
    // by the first glyph's bearing.
    static_cast<void>(DrawTextRun(m_font, &context, m_text,
                                  Point2<double>(double(m_penStart) + point.x, double(point.y)), IconRunParam(),
                                  result));
}

int32_t CTextIcon::TestOverlap(CLabelGraphicsContext& labelContext, const Point& point, bool clip) {
    return labelContext.TestRectOccupied(Moved(m_bounds, point), clip, 1);
}

Rect CTextIcon::Bounds() { return m_bounds; }

double CTextIcon::StartOffset() { return m_bounds.minX; }

uint32_t CTextIcon::DrawPlaced(const TIconDrawParam& param, const AffineTransform& transform, const Point2<double>&,
                               const Point2<double>&, uint32_t placing) {
    CheckPlacingParam(param);
    const Point pixel = PixelOfPosition(FlooredPosition(transform));
    const Rect rect = Moved(m_bounds, pixel);
    uint32_t r = Result::Success;
    if (placing & IconTest) {
        if (param.label) {
            r = uint32_t(param.labelContext->TestRectOccupied(rect, false, 1));
        } else if (!param.outside) {
            const Rect& clip = param.clip;
            if (rect.minX < clip.minX || rect.minY < clip.minY || rect.maxX > clip.maxX || rect.maxY > clip.maxY)
                r = CLabelGraphicsContext::Outside;
        }
    }
    if ((placing & IconDraw) && r == Result::Success)
        Draw(*param.context, pixel, Color(0));
    return r;
}

} // namespace ZandrivelCore
