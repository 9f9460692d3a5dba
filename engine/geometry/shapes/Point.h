#pragma once

#include <cstdint>

namespace ZandrivelCore {

class InputStream;
class OutputStream;

// Doubles become integer coordinates this way throughout the geometry code:
// 2.5 gives 3, -2.5 gives -3. Values beyond the 32-bit range are clamped to it
// and NaN gives 0, so a runaway coordinate never becomes undefined behaviour.
constexpr int32_t RoundHalfAway(double value) noexcept {
    if (value != value)
        return 0;
    const double rounded = value < 0 ? value - 0.5 : value + 0.5;
    if (rounded <= -2147483648.0)
        return int32_t(-2147483647 - 1);
    if (rounded >= 2147483647.0)
        return 2147483647;
    return int32_t(rounded);
}

// An integer point in whatever unit the owning shape uses.
struct Point {
    int32_t x = 0;
    int32_t y = 0;

    constexpr Point() noexcept = default;
    constexpr Point(int32_t px, int32_t py) noexcept : x(px), y(py) {}

    friend constexpr bool operator==(const Point&, const Point&) noexcept = default;

    // Reads x then y, each a zigzag varint; Result::Corrupt for a value beyond 32 bits
    // and the stream's own Result when the data ends.
    static Point Read(InputStream& stream);
    // Writes x then y, each a zigzag varint.
    void Write(OutputStream& stream) const;

    // True when the test point lies in the closed box spanned by this point and
    // the corner, whichever way round the corners are.
    bool BoxContains(const Point& corner, const Point& test) const noexcept;
};

// A point with its type; kept at 12 bytes because contours copy whole arrays.
struct OutlinePoint : Point {
    // Point types; any other value ends the flattening of a contour.
    static constexpr int32_t OnCurve = 0;
    static constexpr int32_t QuadraticControl = 1;
    static constexpr int32_t CubicControl = 2;

    int32_t type = OnCurve;

    constexpr OutlinePoint() noexcept = default;
    constexpr OutlinePoint(int32_t px, int32_t py, int32_t pointType = OnCurve) noexcept
        : Point(px, py), type(pointType) {}
    constexpr OutlinePoint(const Point& point, int32_t pointType = OnCurve) noexcept : Point(point), type(pointType) {}

    friend constexpr bool operator==(const OutlinePoint&, const OutlinePoint&) noexcept = default;
};

static_assert(sizeof(Point) == 8 && sizeof(OutlinePoint) == 12, "contours copy these arrays bytewise");

// A point of two coordinates; Point2<double> carries degrees (x longitude,
// y latitude), projected coordinates and fractional positions.
template <typename T>
struct Point2 {
    T x = 0;
    T y = 0;

    constexpr Point2() noexcept = default;
    constexpr Point2(T px, T py) noexcept : x(px), y(py) {}
    constexpr explicit Point2(const Point& point) noexcept : x(T(point.x)), y(T(point.y)) {}

    friend constexpr bool operator==(const Point2&, const Point2&) noexcept = default;
};

// A point in three dimensions.
struct Point3 {
    double x = 0;
    double y = 0;
    double z = 0;

    friend constexpr bool operator==(const Point3&, const Point3&) noexcept = default;

    // The point scaled to length 1; the zero vector gives (1, 0, 0).
    static Point3 Normalized(const Point3& vector) noexcept;
};

} // namespace ZandrivelCore
