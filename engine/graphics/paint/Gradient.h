#pragma once

#include "geometry/shapes/Point.h"
#include "geometry/transform/AffineTransform.h"
#include "graphics/paint/PaintServer.h"

#include <array>
#include <cstdint>
#include <span>

namespace ZandrivelCore {

// How positions outside the table are taken.
enum class SpreadMethod : uint32_t {
    Pad = 0,
    Reflect = 1,
    Repeat = 2
};

// A colour at an offset along a gradient (0 start, 1 end); the colour is straight.
struct GradientStop {
    double offset = 0;
    Color color;
};

// Table entries [start, end) set to one straight colour.
struct GradientRange {
    int32_t start = 0;
    int32_t end = 0;
    Color color;
};

// The base of gradients: a table of 256 premultiplied colours and a spread method.
class CLinearOrRadialGradient : public PaintServer {
public:
    static constexpr size_t TableSize = 256;
    using Table = std::array<Color, TableSize>;

    // Empty name, a table of zeros, pad.
    CLinearOrRadialGradient() noexcept { m_table.fill(Color(0)); }
    CLinearOrRadialGradient(const CLinearOrRadialGradient&) = default;

    std::shared_ptr<const Bitmap> PatternBitmap() const override { return nullptr; }
    const Color* ColorTable() const noexcept override { return m_table.data(); }

    // Fills the whole table by interpolating between the stops in order.
    void SetStops(std::span<const GradientStop> stops);
    // Overwrites the entries of each range with its premultiplied colour.
    void SetRanges(std::span<const GradientRange> ranges);
    SpreadMethod Spread() const noexcept { return m_spread; }
    void SetSpread(SpreadMethod spread) noexcept { m_spread = spread; }
    const Table& Entries() const noexcept { return m_table; }

protected:
    // The entry for a position, outside 0..255 taken by the spread method.
    Color SpreadEntry(int64_t position) const noexcept;
    // Blends every entry with the colour.
    void BlendTable(Color color) noexcept;

private:
    Table m_table;
    SpreadMethod m_spread = SpreadMethod::Pad;
};

// Colours along the line from a start to an end point.
class CLinearGradient final : public CLinearOrRadialGradient {
public:
    // The table runs from the start point (entry 0) to the end point (entry 255).
    CLinearGradient(Point start, Point end) noexcept;

    Color ColorAt(int32_t column, int32_t row) const override;
    std::shared_ptr<PaintServer> CopyBlended(Color color) const override;
    // Maps a pixel to its table position.
    const AffineTransform& Transform() const noexcept { return m_transform; }

private:
    AffineTransform m_transform;
    // The lookup takes the same position as 255 (P - start).(end - start) / L^2
    // in one division, so that a pixel exactly halfway between entries rounds
    // up instead of falling just short through the inexact factor 255 / L.
    Point m_start;
    double m_dx;
    double m_dy;
    double m_lengthSquared;
};

// Colours by distance from a centre, entry 255 at the radius.
class CRadialGradient final : public CLinearOrRadialGradient {
public:
    // A radius below 1 counts as 1.
    CRadialGradient(Point centre, int32_t radius) noexcept;

    Color ColorAt(int32_t column, int32_t row) const override;
    std::shared_ptr<PaintServer> CopyBlended(Color color) const override;

private:
    Point m_centre;
    double m_scale;
};

// A table indexed directly by the column modulo 256, for height colouring.
class CRampGradient final : public CLinearOrRadialGradient {
public:
    CRampGradient() noexcept = default;

    Color ColorAt(int32_t column, int32_t row) const override;
    std::shared_ptr<PaintServer> CopyBlended(Color color) const override;
};

} // namespace ZandrivelCore
