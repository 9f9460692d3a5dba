#include "graphics/context/LabelGraphicsContext.h"

#include "foundation/core/Result.h"
#include "graphics/bitmap/Bitmap.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "graphics/context/Engine.h"
#include "graphics/context/LabelHandler.h"
#include "graphics/text/TypefaceStore.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace ZandrivelCore {

namespace {

// Pixels the shadow may reach beyond the glyphs on any side. The offset
// counts by its size: a shadow cast up or to the left needs the room as
// much as one cast down or to the right.
int32_t ShadowMargin(const GraphicsContext& context) {
    Color color;
    double radius = 0;
    Point2<double> offset;
    context.GetShadow(color, radius, offset);
    const double reach =
        std::max(std::ceil(std::fabs(offset.y)), std::ceil(std::fabs(offset.x))) + std::ceil(std::max(radius, 0.0));
    // A shadow beyond the largest bitmap a context serves could not be kept anyway.
    return int32_t(std::min(reach, double(C32BitColorBitmapGraphicsContext::KMaxWidth)));
}

int32_t Held(int64_t value) noexcept { return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

Rect QueuedGlyphBox(const CTypefaceStore& store, size_t start, size_t end) {
    Rect box;
    store.VisitDrawn(start, end, [&](const CTypefaceStore::DrawnGlyph& record) {
        if (!record.image)
            return;
        box.Combine(Rect(record.left, record.top, record.left + int32_t(record.image->Width()),
                         record.top + int32_t(record.image->Height())));
    });
    return box;
}

} // namespace

uint32_t CLabelGraphicsContext::DrawQueuedGlyphs(size_t start, size_t end) {
    MLabelHandler* handler = LabelHandler();
    if (handler && Engine()) {
        Rect box = QueuedGlyphBox(Engine()->Typefaces(), start, end);
        if (!box.IsEmpty()) {
            const int32_t margin = ShadowMargin(*this);
            box = Rect(Held(int64_t(box.minX) - margin), Held(int64_t(box.minY) - margin),
                       Held(int64_t(box.maxX) + margin), Held(int64_t(box.maxY) + margin));
            // A width beyond what the context serves is refused by it with a Result.
            C32BitColorBitmapGraphicsContext own(Engine(), Held(box.Width()), Held(box.Height()));
            own.SetPaint(GetPaint());
            Color color;
            double radius = 0;
            Point2<double> offset;
            GetShadow(color, radius, offset);
            own.SetShadow(color, radius, offset);
            const uint32_t code = own.ReplayQueuedGlyphs(start, end, Point(-box.minX, -box.minY));
            if (code != Result::Success)
                return code;
            handler->HandleLabel(*own.GetBitmap(), box);
        }
    }
    return GraphicsContext::DrawQueuedGlyphs(start, end);
}

} // namespace ZandrivelCore
