/*
 * Keeps a legend's drawing as a cached bitmap and places it on the display. Each draw compares the
 * map's scales and blend styles and the legend's navigation counter with the values of the last
 * making, and redraws on a difference. Drawing needs a position while the anchored position needs
 * the drawn size, so a stale bitmap is first made at the previous corner, and a legend showing the
 * scale is made again if the corner then moves.
 */
#include "rendering/notices/LegendNotice.h"

#include "rendering/notices/NoticeLegend.h"
#include "rendering/view/Map.h"

#include <algorithm>

namespace ZandrivelCore {

// The insets are converted through m_legend because the parameter has been moved from by then,
// which relies on m_legend being declared before them. The legend must not be null.
CLegendNotice::CLegendNotice(std::shared_ptr<MNoticeLegend> legend, const NoticePosition& position)
    : m_legend(std::move(legend)), m_width(position.width), m_widthUnit(position.widthUnit), m_anchor(position.anchor),
      m_xInset(m_legend->ToPixels(position.xInset, position.xInsetUnit)),
      m_yInset(m_legend->ToPixels(position.yInset, position.yInsetUnit)) {}

CLegendNotice::~CLegendNotice() = default;

const TNoticeImage& CLegendNotice::Draw(CMap& map) {
    // Denominators 2000 and 4000 both become 5000 here, while the rounded scale is compared as it
    // is.
    const double scale = std::max(map.Scale(), KLowestLegendScale);
    const double roundedScale = map.ScaleDenominator();
    // Read before drawing, so a route set while the bitmap is being made leaves the older count
    // stored and the next call draws again.
    const int32_t changeCount = m_legend->NavigationChangeCount();
    static const std::vector<BlendStyle> KNoBlendStyles;
    const std::vector<BlendStyle>& blendStyles = map.CurrentBlendStyles() ? *map.CurrentBlendStyles() : KNoBlendStyles;

    if (!m_image.bitmap || scale != m_cachedScale || roundedScale != m_cachedRoundedScale ||
        BlendStyleListsDiffer(blendStyles, m_cachedBlendStyles) || changeCount != m_cachedNavigationChangeCount) {
        m_cachedScale = scale;
        m_cachedRoundedScale = roundedScale;
        m_cachedBlendStyles = blendStyles;
        m_cachedNavigationChangeCount = changeCount;
        MakeBitmap(map, m_image.position);
    }

    // The display size is not among the cached values, so the corner is worked out on each call.
    const Point before = m_image.position;
    m_image.position = AnchoredPosition(map.DisplayWidth(), map.DisplayHeight());
    // A scale bar's length is measured where it stands on the display.
    if (m_legend->HasScale() && m_image.position != before)
        MakeBitmap(map, m_image.position);
    return m_image;
}

std::shared_ptr<ThreadSafeNavigationState> CLegendNotice::NavigationState() const {
    return m_legend->NavigationState();
}

void CLegendNotice::MakeBitmap(CMap& map, const Point& position) {
    Result result = Result::Success;
    Bitmap bitmap = m_legend->CreateNoticeBitmap(map, m_width, m_widthUnit, position, result);
    // A failure also stores a non-null bitmap, so the null test in Draw does not retry a failing
    // legend on each call.
    m_image.bitmap = std::make_unique<Bitmap>(result.Code() == Result::Success ? std::move(bitmap) : Bitmap());
}

Point CLegendNotice::AnchoredPosition(int32_t displayWidth, int32_t displayHeight) const {
    const int32_t width = m_image.bitmap ? m_image.bitmap->Width() : 0;
    const int32_t height = m_image.bitmap ? m_image.bitmap->Height() : 0;
    const int32_t left = m_xInset;
    const int32_t right = displayWidth - m_xInset - width;
    // On a display 800 wide, a bitmap 200 wide with inset 10 gets left 10, right 590 and centre
    // 310.
    const int32_t centreX = (displayWidth - width) / 2 + m_xInset;
    const int32_t top = m_yInset;
    const int32_t bottom = displayHeight - m_yInset - height;
    const int32_t centreY = (displayHeight - height) / 2 + m_yInset;
    switch (m_anchor) {
        case NoticeAnchor::TopLeft:
            return Point(left, top);
        case NoticeAnchor::TopRight:
            return Point(right, top);
        case NoticeAnchor::BottomLeft:
            return Point(left, bottom);
        case NoticeAnchor::BottomRight:
            return Point(right, bottom);
        case NoticeAnchor::Top:
            return Point(centreX, top);
        case NoticeAnchor::Right:
            return Point(right, centreY);
        case NoticeAnchor::Left:
            return Point(left, centreY);
        case NoticeAnchor::Bottom:
            return Point(centreX, bottom);
        case NoticeAnchor::Centre:
            return Point(centreX, centreY);
    }
    return m_image.position;
}

} // namespace ZandrivelCore
