#pragma once

#include "graphics/context/GraphicsContext.h"

#include <functional>
#include <memory>

namespace ZandrivelCore {

class CEngine;

// A graphics context that draws nothing: every filled path, and every stroke
// as its outline, reaches the callable instead, in the context's 1/64 pixels,
// so that the engine's symbol drawing can be triangulated for the GPU. Its
// bounds are a whole tile, ±256 pixels about the origin. Bitmaps and textures
// cannot be captured: drawing one throws Result::Unimplemented.
class CLoggingGraphicsContext final : public GraphicsContext {
public:
    using PathSink = std::function<void(const MPath& path)>;

    // Strokes are outlined in the engine's scratch buffers, so the engine must
    // be the calling thread's own: no other thread may draw with it meanwhile.
    // Throws Result::InvalidArgument without an engine.
    CLoggingGraphicsContext(PathSink sink, std::shared_ptr<CEngine> engine);

    // Throws Result::Unimplemented.
    uint32_t DrawBitmap(const Bitmap& bitmap, const Point& topLeft) override;
    // Hands the path to the callable; the paint is ignored. Result::Success.
    uint32_t FillPath(const MPath& path) override;
    // Throws Result::Unimplemented.
    uint32_t DrawTexture(const Texture& texture, const Point2<double>& position,
                         const AffineTransform& transform) override;
    // Nothing to clear.
    void Clear() override;

private:
    PathSink m_sink;
};

} // namespace ZandrivelCore
