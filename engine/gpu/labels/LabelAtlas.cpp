/*
 * Packs label bitmaps into one context and records where they went. Labels are sorted by size and
 * content first, which puts identical bitmaps side by side, so that a run of them is drawn once
 * and shares one place. Free space is a list of rectangles that shrink and split as bitmaps are
 * placed. A bitmap that fits nowhere is left out and the packing goes on with the next.
 */
#include "gpu/labels/LabelAtlas.h"

#include "foundation/core/Result.h"
#include "geometry/shapes/Point.h"
#include "gpu/labels/LabelSet.h"
#include "graphics/context/GraphicsContext.h"

#include <algorithm>
#include <cstring>

namespace ZandrivelCore {

namespace {

// Width, then height, then the pixel bytes: identical bitmaps become neighbours.
int CompareAtlasBitmaps(const Bitmap& a, const Bitmap& b) {
    if (a.Width() != b.Width())
        return a.Width() < b.Width() ? -1 : 1;
    if (a.Height() != b.Height())
        return a.Height() < b.Height() ? -1 : 1;
    // Compares no more than the storage holds, so that memcmp stays inside both buffers.
    const size_t aBytes = std::min(a.StorageBytes(), size_t(a.Height()) * a.RowBytes());
    const size_t bBytes = std::min(b.StorageBytes(), size_t(b.Height()) * b.RowBytes());
    if (aBytes != bBytes)
        return aBytes < bBytes ? -1 : 1;
    if (aBytes == 0)
        return 0;
    const int order = std::memcmp(a.Pixels(), b.Pixels(), aBytes);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// The free rectangle that leaves the least height over a label of the size; none when it fits nowhere.
std::vector<Rect>::iterator ChooseAtlasRect(std::vector<Rect>& freeRects, int32_t width, int32_t height) {
    auto chosen = freeRects.end();
    int64_t leastSpare = 0;
    for (auto it = freeRects.begin(); it != freeRects.end(); ++it) {
        const int64_t spare = int64_t(it->maxY) - it->minY - height;
        if (int64_t(it->maxX) - it->minX < width || spare < 0)
            continue;
        // Strictly less, so that the earliest rectangle wins a tie.
        if (chosen == freeRects.end() || spare < leastSpare) {
            chosen = it;
            leastSpare = spare;
        }
    }
    return chosen;
}

} // namespace

TLabelAtlas::TLabelAtlas(GraphicsContext& context, std::span<const TPlacedLabel> labels) {
    std::vector<size_t> order(labels.size());
    for (size_t i = 0; i < order.size(); i++)
        order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return CompareAtlasBitmaps(labels[a].bitmap, labels[b].bitmap) < 0; });
    m_freeRects.push_back(context.Bounds());
    for (size_t i = 0; i < order.size();) {
        const Bitmap& bitmap = labels[order[i]].bitmap;
        if (bitmap.Empty()) {
            // Nothing to show: no place and no failure.
            i++;
            continue;
        }
        size_t same = i + 1;
        while (same < order.size() && CompareAtlasBitmaps(bitmap, labels[order[same]].bitmap) == 0)
            same++;
        const int32_t width = bitmap.Width();
        const int32_t height = bitmap.Height();
        const auto chosen = ChooseAtlasRect(m_freeRects, width, height);
        if (chosen == m_freeRects.end()) {
            m_allFitted = false;
            i = same;
            continue;
        }
        const Point place(chosen->minX, chosen->minY);
        // In a context of 100 by 100, a 30 by 10 label goes to 0, 0 and leaves a shelf from x 30
        // to 100, 10 high, and the area from row 10 down. A 40 by 10 label then takes the shelf at
        // x 30, with 0 rows spare against 80.
        if (chosen->minX != 0) {
            chosen->minX += width;
        } else {
            // The left end of a free area opens a shelf one label high; the rest below stays free.
            const Rect below(chosen->minX, chosen->minY + height, chosen->maxX, chosen->maxY);
            chosen->maxY = chosen->minY + height;
            chosen->minX = width;
            // Comes last because growing the vector may invalidate chosen.
            m_freeRects.push_back(below);
        }
        const uint32_t code = context.DrawBitmap(bitmap, place);
        if (code != Result::Success)
            throw Result(code);
        // Moves i to the end of the run, giving each duplicate the same place.
        for (; i < same; i++)
            m_placements.push_back(TPlacement{place.x, place.y, order[i]});
    }
    // Packing went in bitmap order, so the label order is restored here.
    std::sort(m_placements.begin(), m_placements.end(),
              [](const TPlacement& a, const TPlacement& b) { return a.label < b.label; });
}

} // namespace ZandrivelCore
