#include "datasources/mvt/FeatureGeometry.h"

#include "foundation/core/Result.h"
#include "geometry/transform/AffineTransform.h"

#include <algorithm>

namespace ZandrivelCore {
namespace {

enum class Command : uint32_t {
    MoveTo = 1,
    LineTo = 2,
    ClosePath = 7,
};

int64_t ZigZag(uint32_t n) noexcept { return int64_t(n >> 1) ^ -int64_t(n & 1); }

// Rounded half away from zero, as AffineTransform::TransformRounded does, but
// refusing what does not fit where that would clamp: a clamped point would
// draw a spike to the edge of the world.
int32_t ToMapUnit(double value) {
    if (!(value > -2147483648.5 && value < 2147483647.5))
        throw Result(Result::Corrupt);
    return RoundHalfAway(value);
}

class TGeometryDecoder {
public:
    TGeometryDecoder(const std::vector<uint32_t>& geometry, const AffineTransform& transform)
        : m_geometry(geometry), m_transform(transform) {}

    Outline Decode() {
        size_t index = 0;
        while (index < m_geometry.size()) {
            const uint32_t integer = m_geometry[index++];
            const auto command = Command(integer & 7);
            const uint32_t count = integer >> 3;
            if (command == Command::ClosePath) {
                ClosePath();
                continue;
            }
            if (count == 0)
                continue;
            if (command != Command::MoveTo && command != Command::LineTo)
                throw Result(Result::Corrupt);
            // A cut stream fails before any of its parameters is read.
            if (uint64_t(count) * 2 > m_geometry.size() - index)
                throw Result(Result::Corrupt);
            for (uint32_t i = 0; i < count; ++i, index += 2)
                AddPoint(command, m_geometry[index], m_geometry[index + 1]);
        }
        FinishOpenContour();
        return std::move(m_outline);
    }

private:
    void ClosePath() {
        if (m_current.Length() > 0) {
            m_current.SetClosed(true);
            std::reverse(m_current.Points().begin(), m_current.Points().end());
            m_outline.Contours().push_back(std::move(m_current));
        }
        m_current = Contour();
    }

    void FinishOpenContour() {
        if (m_current.PointCount() > 0)
            m_outline.Contours().push_back(std::move(m_current));
        m_current = Contour();
    }

    void AddPoint(Command command, uint32_t dx, uint32_t dy) {
        if (command == Command::MoveTo)
            FinishOpenContour();
        // 64 bits: deltas of up to 2^31 each, added without overflow long after
        // the map units have left 32 bits and failed.
        m_cursorX += ZigZag(dx);
        m_cursorY += ZigZag(dy);
        Point2<double> point{static_cast<double>(m_cursorX), static_cast<double>(m_cursorY)};
        m_transform.Transform(point);
        m_current.AppendPoint(OutlinePoint(ToMapUnit(point.x), ToMapUnit(point.y)));
    }

    const std::vector<uint32_t>& m_geometry;
    const AffineTransform& m_transform;
    Outline m_outline;
    Contour m_current;
    int64_t m_cursorX = 0;
    int64_t m_cursorY = 0;
};

} // namespace

Outline DecodeFeatureGeometry(const std::vector<uint32_t>& geometry, const AffineTransform& transform) {
    return TGeometryDecoder(geometry, transform).Decode();
}

} // namespace ZandrivelCore
