#pragma once

#include "geometry/transform/AffineTransform.h"
#include "graphics/paint/PaintServer.h"

#include <array>
#include <memory>
#include <mutex>

namespace ZandrivelCore {

// Parallel lines of one colour: a table across one interval, repeated.
class CHachure final : public PaintServer {
public:
    static constexpr size_t TableSize = 256;

    // The colour (straight), line width and interval in pixels and the angle in
    // radians of the direction across the lines. An interval below 1 counts as 1.
    CHachure(Color color, double width, double interval, double angle);
    CHachure(const CHachure& other);

    Color ColorAt(int32_t column, int32_t row) const override;
    // A 32-bit tile that repeats the lines exactly; built on the first call.
    std::shared_ptr<const Bitmap> PatternBitmap() const override;
    std::shared_ptr<PaintServer> CopyBlended(Color color) const override;
    const Color* ColorTable() const noexcept override { return m_table.data(); }
    const ZandrivelCore::HachureParam* HachureParam() const noexcept override { return &m_param; }

private:
    std::shared_ptr<const Bitmap> MakeTile() const;

    AffineTransform m_transform;
    std::array<Color, TableSize> m_table;
    ZandrivelCore::HachureParam m_param;
    mutable std::once_flag m_tileBuilt;
    mutable std::shared_ptr<const Bitmap> m_tile;
};

} // namespace ZandrivelCore
