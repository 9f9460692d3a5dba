#pragma once

#include "geometry/shapes/Point.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace ZandrivelCore {

struct Rect;

// A rectangle of doubles: minimum x, minimum y, maximum x, maximum y.
struct RectFP {
    double minX = 0;
    double minY = 0;
    double maxX = 0;
    double maxY = 0;

    constexpr RectFP() noexcept = default;
    constexpr RectFP(double x0, double y0, double x1, double y1) noexcept : minX(x0), minY(y0), maxX(x1), maxY(y1) {}
    constexpr explicit RectFP(const Rect& rect) noexcept;

    friend constexpr bool operator==(const RectFP&, const RectFP&) noexcept = default;

    // True when it has no width or no height.
    constexpr bool IsEmpty() const noexcept { return minX >= maxX || minY >= maxY; }
    // Clips the segment a-b to the closed rectangle; false when nothing of it is
    // inside. The outputs are written only when both are given and it is true.
    bool ClipLine(const Point2<double>& a, const Point2<double>& b, Point2<double>* clippedA = nullptr,
                  Point2<double>* clippedB = nullptr) const noexcept;
    // Each value rounded half away from zero, clamped to the 32-bit range.
    Rect ToRect() const noexcept;
};

// An integer rectangle whose maxima are inclusive coordinates of the extreme
// points. Empty when min >= max on either axis; EmptyBox() is the start of a
// point accumulation; Unbounded() stands for "no clip".
struct Rect {
    int32_t minX = 0;
    int32_t minY = 0;
    int32_t maxX = 0;
    int32_t maxY = 0;

    static constexpr int32_t Lowest = std::numeric_limits<int32_t>::min();
    static constexpr int32_t Highest = std::numeric_limits<int32_t>::max();

    constexpr Rect() noexcept = default;
    constexpr Rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) noexcept : minX(x0), minY(y0), maxX(x1), maxY(y1) {}
    // Each value rounded half away from zero, clamped to the 32-bit range.
    explicit Rect(const RectFP& rect) noexcept;

    // The box that the first combined point sets entirely.
    static constexpr Rect EmptyBox() noexcept { return {Highest, Highest, Lowest, Lowest}; }
    // The rectangle that stands for "no clip at all".
    static constexpr Rect Unbounded() noexcept { return {Lowest, Lowest, Highest, Highest}; }

    friend constexpr bool operator==(const Rect&, const Rect&) noexcept = default;

    // True when it has no width or no height.
    constexpr bool IsEmpty() const noexcept { return minX >= maxX || minY >= maxY; }
    // True for the rectangle that stands for "no clip".
    constexpr bool IsUnbounded() const noexcept { return *this == Unbounded(); }
    // a + b held to the 32-bit range, so that a box around a point near the
    // range's edge (a damaged map's, say) ends at the edge instead of wrapping round.
    static constexpr int32_t HeldSum(int32_t a, int32_t b) noexcept {
        return int32_t(std::clamp<int64_t>(int64_t(a) + b, Lowest, Highest));
    }
    // Width and height as 64-bit values, which never overflow.
    constexpr int64_t Width() const noexcept { return int64_t(maxX) - minX; }
    constexpr int64_t Height() const noexcept { return int64_t(maxY) - minY; }

    // Grows to the union; an empty other changes nothing, and an empty this
    // becomes a copy of the other.
    void Combine(const Rect& other) noexcept;
    // Grows to include the point, without any emptiness test.
    void Combine(const Point& point) noexcept;
    // Shrinks to the overlap; the result may have minimum above maximum.
    void Intersect(const Rect& other) noexcept;
    // True when the interiors overlap; touching edges or corners do not count.
    bool Intersects(const Rect& other) const noexcept;
    // As RectFP::ClipLine, writing the clipped ends rounded half away from zero.
    bool ClipLine(const Point& a, const Point& b, Point* clippedA = nullptr, Point* clippedB = nullptr) const noexcept;
};

constexpr RectFP::RectFP(const Rect& rect) noexcept
    : minX(rect.minX), minY(rect.minY), maxX(rect.maxX), maxY(rect.maxY) {}

} // namespace ZandrivelCore
