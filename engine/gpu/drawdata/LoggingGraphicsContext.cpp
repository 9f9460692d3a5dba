#include "gpu/drawdata/LoggingGraphicsContext.h"

#include "foundation/core/Result.h"
#include "graphics/context/Engine.h"

namespace ZandrivelCore {

namespace {

// A tile is 512 pixels wide about its centre; symbols anywhere on it must be captured.
constexpr int32_t KLoggingTileHalfPixels = 256;

} // namespace

CLoggingGraphicsContext::CLoggingGraphicsContext(PathSink sink, std::shared_ptr<CEngine> engine)
    : GraphicsContext(
          std::move(engine),
          Rect(-KLoggingTileHalfPixels, -KLoggingTileHalfPixels, KLoggingTileHalfPixels, KLoggingTileHalfPixels),
          nullptr),
      m_sink(std::move(sink)) {
    // Without an engine the first stroke would have nowhere to outline into.
    if (!Engine())
        throw Result(Result::InvalidArgument);
}

uint32_t CLoggingGraphicsContext::DrawBitmap(const Bitmap&, const Point&) { throw Result(Result::Unimplemented); }

uint32_t CLoggingGraphicsContext::FillPath(const MPath& path) {
    m_sink(path);
    return Result::Success;
}

uint32_t CLoggingGraphicsContext::DrawTexture(const Texture&, const Point2<double>&, const AffineTransform&) {
    throw Result(Result::Unimplemented);
}

void CLoggingGraphicsContext::Clear() {}

} // namespace ZandrivelCore
