/*
 * Paints parallel lines from a table of 256 premultiplied colours, each holding how much of a
 * one-pixel window the lines cover at that place in the interval, which smooths the edges. ColorAt
 * rotates and scales a pixel to a table index. Renderers that need a bitmap get a tile, which is
 * built on first request from the stored parameters and not from the table. Parameters and table
 * must therefore change together, as they do in CopyBlended.
 */
#include "graphics/paint/Hachure.h"

#include "graphics/bitmap/Bitmap.h"

#include <cmath>
#include <limits>
#include <new>

namespace ZandrivelCore {

namespace {

constexpr double MinimumInterval = 1;
constexpr double MinimumTileSize = 64;
constexpr int32_t TileSizeForZero = 16;

// Style sheets may give an interval of 0, which would divide by zero; the
// narrowest meaningful interval is one pixel.
double UsableInterval(double interval) noexcept { return interval >= MinimumInterval ? interval : MinimumInterval; }

// The share of the one-pixel window [u, u + 1) covered by the lines [k s, k s + w).
double WindowCoverage(double u, double width, double interval) noexcept {
    double covered = 0;
    for (int k = 0; k * interval < u + 1; ++k) {
        double start = k * interval;
        double end = start + width;
        if (end <= u)
            continue;
        double part = width;
        if (start < u)
            part -= u - start;
        if (end > u + 1)
            part -= end - (u + 1);
        covered += part;
    }
    return covered;
}

Color ScaledColor(Color color, int32_t factor) noexcept {
    auto scale = [factor](uint32_t channel) { return (channel * uint32_t(factor) + 255) >> 8; };
    return Color::FromChannels(scale(color.Red()), scale(color.Green()), scale(color.Blue()), scale(color.Alpha()));
}

int32_t TileSide(double size) {
    // The negated test also catches NaN, which must not reach the rounding.
    if (!(size <= std::numeric_limits<int32_t>::max()))
        throw std::bad_alloc();
    int32_t side = RoundHalfAway(size);
    // A side of 0 arises when the lines run along that axis; the pixels do not vary along it, so a
    // fixed size serves.
    return side == 0 ? TileSizeForZero : side;
}

} // namespace

CHachure::CHachure(Color color, double width, double interval, double angle) {
    interval = UsableInterval(interval);
    // The corrected interval is stored, since MakeTile divides by values derived from it.
    m_param = {color, width, interval, angle};
    m_transform = AffineTransform(std::cos(angle), -std::sin(angle), std::sin(angle), std::cos(angle), 0, 0);
    m_transform.Scale(255 / interval, 1);

    Color premultiplied = color;
    premultiplied.Premultiply();
    double step = interval / TableSize;
    double u = 0;
    for (size_t i = 0; i < TableSize; ++i, u += step) {
        if (width >= u + 1) {
            m_table[i] = premultiplied;
        } else if (width <= u && interval > u + 1) {
            m_table[i] = Color(0);
        } else {
            // Overlapping lines would sum beyond full coverage; a pixel is at most covered.
            int32_t v = std::min(RoundHalfAway(WindowCoverage(u, width, interval) * 255), 255);
            m_table[i] = v <= 0 ? Color(0) : v == 255 ? premultiplied : ScaledColor(premultiplied, v);
        }
    }
}

// A once_flag cannot be copied, and the tile is left out on purpose: the copy builds its own,
// which CopyBlended needs after changing the colours.
CHachure::CHachure(const CHachure& other)
    : PaintServer(other), m_transform(other.m_transform), m_table(other.m_table), m_param(other.m_param) {}

Color CHachure::ColorAt(int32_t column, int32_t row) const {
    Point2<double> position(column, row);
    m_transform.Transform(position);
    // The mask also wraps negative positions: -1 gives entry 255.
    return m_table[size_t(RoundHalfAway(position.x) & 255)];
}

std::shared_ptr<const Bitmap> CHachure::MakeTile() const {
    double interval = m_param.interval;
    double angle = m_param.angle;
    double target = std::ceil(std::max(MinimumTileSize, interval));
    double dx = std::fabs(std::cos(angle) * interval);
    double dy = std::fabs(std::sin(angle) * interval);
    double periods, width, height;
    // Dividing by the larger step avoids a division by zero. The target is no smaller than the
    // interval, so at least one period fits.
    if (dx > dy) {
        periods = std::floor(target / dx);
        width = RoundHalfAway(periods * dx);
        height = RoundHalfAway(width * dy / dx);
    } else {
        periods = std::floor(target / dy);
        height = RoundHalfAway(periods * dy);
        width = RoundHalfAway(height * dx / dy);
    }
    int32_t tileWidth = TileSide(width);
    int32_t tileHeight = TileSide(height);
    // Rounding the sides alters the diagonal, so interval and angle are derived from it again.
    // Interval 5 at angle 0 gives 12 periods, a width of 60 and a height of 0, and 60 / 12 is 5
    // again.
    CHachure exact(m_param.color, m_param.width, std::sqrt(width * width + height * height) / periods,
                   width == 0 && height == 0 ? 0 : std::atan2(height, width));
    auto tile = std::make_shared<Bitmap>(BitmapType::Color32, tileWidth, tileHeight);
    for (int32_t y = 0; y < tileHeight; ++y) {
        uint8_t* pixel = tile->Row(y);
        for (int32_t x = 0; x < tileWidth; ++x, pixel += 4) {
            uint32_t word = exact.ColorAt(x, y).Word();
            pixel[0] = uint8_t(word >> 24);
            pixel[1] = uint8_t(word >> 16);
            pixel[2] = uint8_t(word >> 8);
            pixel[3] = uint8_t(word);
        }
    }
    return tile;
}

std::shared_ptr<const Bitmap> CHachure::PatternBitmap() const {
    // Threads that arrive during the first build wait for it; if MakeTile throws, the flag stays
    // unset and the next call tries again.
    std::call_once(m_tileBuilt, [this] { m_tile = MakeTile(); });
    return m_tile;
}

std::shared_ptr<PaintServer> CHachure::CopyBlended(Color color) const {
    auto copy = std::make_shared<CHachure>(*this);
    // The tile is drawn from this colour, so blending the table alone would leave PatternBitmap
    // with the old one.
    copy->m_param.color.Blend(color);
    for (Color& entry : copy->m_table)
        entry.Blend(color);
    return copy;
}

} // namespace ZandrivelCore
