#pragma once

#include "geometry/shapes/Outline.h"
#include "geometry/shapes/Rect.h"
#include "graphics/raster/Raster.h"

#include <cstdint>
#include <initializer_list>
#include <map>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore::Testing {

// Pixel coverage as (column, row) -> coverage, only for covered pixels.
using CoverageMap = std::map<std::pair<int32_t, int32_t>, int32_t>;

// A raster that remembers coverage per pixel and checks the span contract.
class TCoverageRaster final : public MRaster {
public:
    explicit TCoverageRaster(const Rect& clip) : m_clip(clip) {}

    void DrawSpans(int32_t y, int32_t n, const RasterSpan* spans) override {
        EXPECT_GE(n, 1);
        EXPECT_LE(n, 32);
        EXPECT_GE(y, m_clip.minY);
        EXPECT_LT(y, m_clip.maxY);
        int32_t end = INT32_MIN;
        for (int32_t i = 0; i < n; i++) {
            const RasterSpan& s = spans[i];
            EXPECT_GE(s.x, end) << "spans overlap or are out of order";
            EXPECT_GE(s.x, m_clip.minX);
            EXPECT_LE(s.x + s.length, m_clip.maxX);
            EXPECT_GE(s.coverage, 1);
            EXPECT_LE(s.coverage, 255);
            for (int32_t x = s.x; x < s.x + s.length; x++)
                coverage[{x, y}] = s.coverage;
            end = s.x + s.length;
        }
        calls++;
    }
    const Rect& ClipRect() const override { return m_clip; }

    CoverageMap coverage;
    int calls = 0;

private:
    Rect m_clip;
};

// A closed contour of on-curve points given as x, y pairs in 1/64 pixel.
inline Contour MakeContour(std::initializer_list<int32_t> xy, bool closed = true) {
    Contour contour;
    const int32_t* v = xy.begin();
    for (size_t i = 0; i + 1 < xy.size(); i += 2)
        contour.Points().push_back(OutlinePoint(v[i], v[i + 1]));
    contour.SetClosed(closed);
    return contour;
}

// The square of whole pixels from (x0, y0) to (x1, y1), clockwise on screen.
inline Contour PixelSquare(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return MakeContour({x0 * 64, y0 * 64, x1 * 64, y0 * 64, x1 * 64, y1 * 64, x0 * 64, y1 * 64});
}

inline Outline MakeOutline(std::vector<Contour> contours) {
    Outline outline;
    for (Contour& c : contours)
        outline.Contours().push_back(std::move(c));
    return outline;
}

} // namespace ZandrivelCore::Testing
