#pragma once

#include "geometry/shapes/Point.h"
#include "graphics/bitmap/Bitmap.h"

#include <memory>

namespace ZandrivelCore {

class CMap;
class ThreadSafeNavigationState;

// A notice's picture and the display pixel of its top left corner.
struct TNoticeImage {
    // Null until first made; empty (no pixels) when making it failed.
    std::unique_ptr<Bitmap> bitmap;
    Point position;
};

// A bitmap laid over the map at a fixed place on the display. Notices are
// reached only under their manager's mutex.
class CNotice {
public:
    CNotice() = default;
    CNotice(const CNotice&) = delete;
    CNotice& operator=(const CNotice&) = delete;
    virtual ~CNotice();

    // Brings the bitmap and position up to date for the map and gives them.
    // The map is the one being drawn, on the calling thread: a legend reads
    // its scale and view and may compile its style or fill its height cache.
    virtual const TNoticeImage& Draw(CMap& map) = 0;
    // The shared navigation state the notice shows; null here.
    virtual std::shared_ptr<ThreadSafeNavigationState> NavigationState() const;

    // The notice as last made.
    const TNoticeImage& Image() const noexcept { return m_image; }
    bool Enabled() const noexcept { return m_enabled; }
    void SetEnabled(bool on) noexcept { m_enabled = on; }

protected:
    TNoticeImage m_image;

private:
    bool m_enabled = true;
};

} // namespace ZandrivelCore
