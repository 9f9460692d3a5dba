#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "foundation/io/OutputStream.h"
#include "geometry/shapes/Outline.h"

#include <algorithm>
#include <cstdint>

namespace ZandrivelCore {

namespace {

constexpr uint32_t ClosedBit = 1;
constexpr uint32_t TypedBit = 2;

// Points are read one by one rather than into a contour sized from the count:
// a hostile count then ends with the stream's end-of-data result instead of a
// huge allocation.
constexpr size_t MaxReserve = 65536;

// True when every point lies within a 32-bit difference of the point before
// it, which is all the reader accepts.
bool DifferencesFit(const MPath& path) {
    for (size_t i = 0; i < path.ContourCount(); ++i) {
        const ContourView contour = path.Contour(i);
        for (size_t j = 1; j < contour.PointCount(); ++j) {
            const OutlinePoint a = contour.At(j - 1);
            const OutlinePoint b = contour.At(j);
            const int64_t dx = int64_t(b.x) - a.x;
            const int64_t dy = int64_t(b.y) - a.y;
            if (dx != int32_t(dx) || dy != int32_t(dy))
                return false;
        }
    }
    return true;
}

} // namespace

void MPath::Serialize(OutputStream& stream) const {
    // Checked before anything is written, so that a refused path leaves no
    // half-written record behind.
    if (!DifferencesFit(*this))
        throw Result(Result::Corrupt);
    stream.WriteVarUint(ContourCount());
    for (size_t i = 0; i < ContourCount(); ++i) {
        const ContourView contour = Contour(i);
        const size_t count = contour.PointCount();
        stream.WriteVarUint(count);
        if (count == 0)
            continue;
        const bool typed = contour.HasControlPoints();
        stream.WriteVarUint((contour.IsClosed() ? ClosedBit : 0) | (typed ? TypedBit : 0));
        int64_t x = 0, y = 0;
        for (size_t j = 0; j < count; ++j) {
            const OutlinePoint p = contour.At(j);
            if (typed)
                stream.WriteVarUint(uint32_t(p.type));
            stream.WriteVarInt(p.x - x);
            stream.WriteVarInt(p.y - y);
            x = p.x;
            y = p.y;
        }
    }
}

Outline Outline::ReadBinary(InputStream& stream) {
    Outline outline;
    const uint32_t contours = stream.ReadVarUint32();
    outline.m_contours.reserve(std::min<size_t>(contours, MaxReserve));
    for (uint32_t c = 0; c < contours; ++c) {
        ZandrivelCore::Contour& contour = outline.AppendContour();
        const uint32_t count = stream.ReadVarUint32();
        if (count == 0)
            continue;
        const uint32_t kind = stream.ReadVarUint32();
        contour.SetClosed(kind & ClosedBit);
        const bool typed = kind & TypedBit;
        std::vector<OutlinePoint>& points = contour.Points();
        points.reserve(std::min<size_t>(count, MaxReserve));
        uint32_t x = 0, y = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const int32_t type = typed ? int32_t(stream.ReadVarUint32()) : OutlinePoint::OnCurve;
            x += uint32_t(stream.ReadVarInt32());
            y += uint32_t(stream.ReadVarInt32());
            points.emplace_back(int32_t(x), int32_t(y), type);
        }
    }
    return outline;
}

} // namespace ZandrivelCore
