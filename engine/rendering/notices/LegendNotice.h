#pragma once

#include "rendering/notices/Notice.h"
#include "rendering/notices/NoticePosition.h"
#include "rendering/style/BlendStyle.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ZandrivelCore {

class MNoticeLegend;

// A notice whose bitmap a legend draws. The bitmap is made again only when
// what the legend shows may have changed: the scale, the rounded scale, the
// blend styles or the navigation state; or, for a legend showing the scale,
// when the notice moved on the display.
class CLegendNotice final : public CNotice {
public:
    // Below this scale denominator legends are drawn alike, so smaller scales
    // do not make the bitmap again.
    static constexpr double KLowestLegendScale = 5000;

    // Converts the insets to pixels with the legend once, here.
    CLegendNotice(std::shared_ptr<MNoticeLegend> legend, const NoticePosition& position);
    ~CLegendNotice() override;

    // Remakes the bitmap when the cache is stale, places it by the anchor and
    // remakes it there when a legend showing the scale moved. A failing legend
    // gives an empty bitmap, not reported.
    const TNoticeImage& Draw(CMap& map) override;
    // The legend's navigation state.
    std::shared_ptr<ThreadSafeNavigationState> NavigationState() const override;

    const std::shared_ptr<MNoticeLegend>& Legend() const noexcept { return m_legend; }

private:
    // Replaces the bitmap by the legend's drawing over the map for the position.
    void MakeBitmap(CMap& map, const Point& position);
    // The position the anchor gives the current bitmap on the display, or
    // the previous one for an unknown anchor.
    Point AnchoredPosition(int32_t displayWidth, int32_t displayHeight) const;

    std::shared_ptr<MNoticeLegend> m_legend;
    double m_width = 0;
    std::string m_widthUnit;
    NoticeAnchor m_anchor = NoticeAnchor::TopLeft;
    int32_t m_xInset = 0;
    int32_t m_yInset = 0;
    double m_cachedScale = 0;
    double m_cachedRoundedScale = 0;
    std::vector<BlendStyle> m_cachedBlendStyles;
    int32_t m_cachedNavigationChangeCount = 0;
};

} // namespace ZandrivelCore
