#include "graphics/bitmap/Bitmap.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "rendering/notices/Notice.h"
#include "rendering/notices/NoticeLegend.h"
#include "rendering/notices/NoticeManager.h"
#include "rendering/notices/NoticePosition.h"
#include "rendering/view/Map.h"

#include <algorithm>
#include <limits>

namespace ZandrivelCore {

namespace {

// The display rectangle of a notice; far-off insets may put it beyond 32 bits.
Rect NoticeRect(const TNoticeImage& image) {
    const auto clamp = [](int64_t value) {
        return int32_t(
            std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    };
    return Rect(image.position.x, image.position.y, clamp(int64_t(image.position.x) + image.bitmap->Width()),
                clamp(int64_t(image.position.y) + image.bitmap->Height()));
}

} // namespace

void CMap::SetLegendNotice(std::shared_ptr<MNoticeLegend> legend, const NoticePosition& position, NoticeKind kind) {
    m_noticeManager->SetLegendNotice(std::move(legend), position, kind);
}

void CMap::EnableLegend(bool on) { m_noticeManager->Enable(NoticeSlot::Legend, on); }

void CMap::EnableTurnInstructions(bool on) { m_noticeManager->Enable(NoticeSlot::TurnInstructions, on); }

void CMap::EnableNotices(bool on) { m_noticeManager->EnableAll(on); }

void CMap::DrawNotices(GraphicsContext& context, const Point& origin) {
    m_noticeManager->ForEach([&](CNotice& notice) {
        const TNoticeImage& image = notice.Draw(*this);
        if (image.bitmap)
            context.DrawBitmap(*image.bitmap, Point(image.position.x - origin.x, image.position.y - origin.y));
    });
}

TNoticeImage CMap::DrawNoticesToBitmap() {
    // Each notice is cut to the display before the union is taken: notices
    // off opposite edges would otherwise span the whole display with a
    // bitmap that shows nothing.
    const Rect display(0, 0, m_geometry.width, m_geometry.height);
    Rect covered;
    m_noticeManager->ForEach([&](CNotice& notice) {
        const TNoticeImage& image = notice.Draw(*this);
        if (!image.bitmap)
            return;
        Rect visible = NoticeRect(image);
        visible.Intersect(display);
        covered.Combine(visible);
    });
    if (covered.IsEmpty())
        return {};

    // Only the notices' part of the display is allocated, not the whole display.
    C32BitColorBitmapGraphicsContext context(m_engine, int32_t(covered.Width()), int32_t(covered.Height()));
    const Point topLeft(covered.minX, covered.minY);
    DrawNotices(context, topLeft);
    TNoticeImage result;
    result.bitmap = std::make_unique<Bitmap>(std::move(*context.GetBitmap()));
    result.position = topLeft;
    return result;
}

} // namespace ZandrivelCore
