/*
 * Gradients compute their colours once, into a table of 256 premultiplied entries, and each pixel
 * lookup only turns its column and row into an index. SetStops rewrites the whole table unless its
 * list is empty, so SetRanges has to come after it to have an effect. The linear and radial
 * lookups pass their position through SpreadEntry, which brings it into the table, while the ramp
 * wraps the column itself. CopyBlended changes the table of a copy, so a shared gradient stays as
 * it was.
 */
#include "graphics/paint/Gradient.h"

#include <algorithm>
#include <cmath>

namespace ZandrivelCore {

namespace {

constexpr int32_t TableEnd = 256;

// Offset 0.5 gives 128; an offset below 0 counts as the end too, not as the start.
int32_t StopPosition(double offset) noexcept {
    double position = offset * TableEnd;
    // Written so that a NaN offset also counts as the end.
    if (!(position >= 0 && position <= TableEnd))
        return TableEnd;
    return RoundHalfAway(position);
}

// A premultiplied entry between two straight colours, t in 256ths.
Color Interpolated(Color from, Color to, int32_t t) noexcept {
    int32_t channels[4];
    for (int i = 0; i < 4; ++i) {
        int32_t previous = int32_t((from.Word() >> (8 * i)) & 0xFF);
        int32_t current = int32_t((to.Word() >> (8 * i)) & 0xFF);
        // The shift rounds down after 255 is added, for falling channels too: 0 to 255 at t = 128
        // gives 128, and so does 255 to 0.
        channels[i] = (previous + (((current - previous) * t + 255) >> 8)) & 0xFF;
    }
    Color entry =
        Color::FromChannels(uint32_t(channels[0]), uint32_t(channels[1]), uint32_t(channels[2]), uint32_t(channels[3]));
    if (entry.Alpha() == 0)
        return Color(0);
    // Premultiplying comes last, as the interpolation works on straight channels.
    entry.Premultiply();
    return entry;
}

} // namespace

void CLinearOrRadialGradient::SetStops(std::span<const GradientStop> stops) {
    if (stops.empty())
        return;
    Color previousColor = stops.front().color;
    int32_t previousPosition = 0;
    // The extra last round fills from the last stop to the end with that stop's colour. Stops at
    // 0.25 and 0.75 give the plain first colour in 0..63, the blend in 64..191 and the plain last
    // colour in 192..255.
    for (size_t k = 0; k <= stops.size(); ++k) {
        bool closing = k == stops.size();
        int32_t position = closing ? TableEnd : StopPosition(stops[k].offset);
        Color color = closing ? stops.back().color : stops[k].color;
        // Two stops at one position give a count of 0 and so a sharp change of colour.
        int32_t count = position - previousPosition;
        for (int32_t j = 0; j < count; ++j) {
            int32_t t = RoundHalfAway(double(j) * TableEnd / count);
            m_table[size_t(previousPosition + j)] = Interpolated(previousColor, color, t);
        }
        previousColor = color;
        previousPosition = position;
    }
}

void CLinearOrRadialGradient::SetRanges(std::span<const GradientRange> ranges) {
    for (const GradientRange& range : ranges) {
        Color color = range.color;
        color.Premultiply();
        // Clamping both ends keeps the writes inside the table; where ranges overlap, the later
        // one wins.
        int32_t end = std::min(range.end, TableEnd);
        for (int32_t i = std::max(range.start, 0); i < end; ++i)
            m_table[size_t(i)] = color;
    }
}

Color CLinearOrRadialGradient::SpreadEntry(int64_t position) const noexcept {
    if (position >= 0 && position < TableEnd)
        return m_table[size_t(position)];
    switch (m_spread) {
        case SpreadMethod::Reflect:
            // Odd blocks of 256 run backwards: 256 gives entry 255, 511 gives 0, and -1 gives 0.
            return m_table[size_t(((position & TableEnd) ? ~position : position) & 255)];
        case SpreadMethod::Repeat:
            return m_table[size_t(position & 255)];
        case SpreadMethod::Pad:
            break;
    }
    return m_table[position < 0 ? 0 : TableSize - 1];
}

void CLinearOrRadialGradient::BlendTable(Color color) noexcept {
    for (Color& entry : m_table)
        entry.Blend(color);
}

CLinearGradient::CLinearGradient(Point start, Point end) noexcept
    : m_start(start), m_dx(double(end.x) - start.x), m_dy(double(end.y) - start.y),
      m_lengthSquared(m_dx * m_dx + m_dy * m_dy) {
    m_transform.Translate(-double(start.x), -double(start.y));
    m_transform.Rotate(m_dx == 0 && m_dy == 0 ? 0 : std::atan2(-m_dy, m_dx));
    // Once moved and rotated, the end point lies on the x axis, so its x is the length that is
    // scaled to 255.
    Point2<double> far(end.x, end.y);
    m_transform.Transform(far);
    double length = far.x;
    m_transform.Scale(length > 0 ? 255 / length : 255, 1);
}

Color CLinearGradient::ColorAt(int32_t column, int32_t row) const {
    double x = double(column) - m_start.x;
    double y = double(row) - m_start.y;
    // With equal end points there is no length to divide by; one pixel then spans 255 positions,
    // as in the transform.
    if (m_lengthSquared == 0)
        return SpreadEntry(RoundHalfAway(255 * x));
    // For a line from (0, 0) to (100, 0), column 50 gives 255 * 5000 / 10000 = 127.5, hence entry
    // 128.
    return SpreadEntry(RoundHalfAway(255 * (x * m_dx + y * m_dy) / m_lengthSquared));
}

std::shared_ptr<PaintServer> CLinearGradient::CopyBlended(Color color) const {
    auto copy = std::make_shared<CLinearGradient>(*this);
    copy->BlendTable(color);
    return copy;
}

CRadialGradient::CRadialGradient(Point centre, int32_t radius) noexcept
    : m_centre(centre), m_scale(255.0 / std::max(radius, 1)) {}

Color CRadialGradient::ColorAt(int32_t column, int32_t row) const {
    double distance = std::hypot(double(column) - m_centre.x, double(row) - m_centre.y);
    return SpreadEntry(RoundHalfAway(distance * m_scale));
}

std::shared_ptr<PaintServer> CRadialGradient::CopyBlended(Color color) const {
    auto copy = std::make_shared<CRadialGradient>(*this);
    copy->BlendTable(color);
    return copy;
}

// The remainder of a negative column is negative, so 256 is added before the second modulo: -1
// gives 255.
Color CRampGradient::ColorAt(int32_t column, int32_t) const { return Entries()[size_t(((column % 256) + 256) % 256)]; }

std::shared_ptr<PaintServer> CRampGradient::CopyBlended(Color color) const {
    auto copy = std::make_shared<CRampGradient>(*this);
    copy->BlendTable(color);
    return copy;
}

} // namespace ZandrivelCore
