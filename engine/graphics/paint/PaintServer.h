#pragma once

#include "foundation/core/String.h"
#include "graphics/paint/Color.h"

#include <cstdint>
#include <memory>

namespace ZandrivelCore {

class Bitmap;

// The parameters of parallel-line fills, for renderers that draw the lines themselves.
struct HachureParam {
    Color color;         // straight
    double width = 1;    // line width in pixels
    double interval = 4; // pixels from one line to the next
    double angle = 0;    // radians, of the direction across the lines
};

// A per-pixel colour source for fills. Servers are shared and never change after
// set-up; every colour they give is premultiplied.
class PaintServer {
public:
    virtual ~PaintServer() = default;

    // The premultiplied colour of one pixel.
    virtual Color ColorAt(int32_t column, int32_t row) const = 0;
    // The bitmap the server tiles, or null.
    virtual std::shared_ptr<const Bitmap> PatternBitmap() const = 0;
    // A new server whose colours are blended with the colour.
    virtual std::shared_ptr<PaintServer> CopyBlended(Color color) const = 0;
    // The 256-entry colour table, or null.
    virtual const Color* ColorTable() const noexcept { return nullptr; }
    // The parameters of a hachure, or null.
    virtual const ZandrivelCore::HachureParam* HachureParam() const noexcept { return nullptr; }

    // The id by which paints refer to the server.
    const String& Name() const noexcept { return m_name; }
    void SetName(const MString& name) { m_name = name; }

protected:
    PaintServer() = default;
    PaintServer(const PaintServer&) = default;
    PaintServer& operator=(const PaintServer&) = default;

private:
    String m_name;
};

} // namespace ZandrivelCore
