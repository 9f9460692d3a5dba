#pragma once

#include "geometry/transform/Transform3D.h"
#include "gpu/backend/VectorTileHelper.h"

#include <algorithm>
#include <memory>

class QOpenGLContext;
class QOpenGLFunctions;

namespace ZandrivelCore {

class CAlphaTextureShader;
class CColorTextureShader;
class CDashedLineShader;
class CHachureShader;
class CLabelTextureShader;
class CLineShader;
class CPolygonShader;
class CPositionMarker;
class CRepeatingTextureShader;
class CSingleColorPolygonShader;

// The OpenGL ES 2.0 back end: owns the nine shader programs and the
// navigation marker, and draws frames. Everything but CreateTileDrawData runs
// with the context current on its thread.
class COpenGLESVectorTileHelper final : public CVectorTileHelper {
public:
    // Compiles and links the nine programs in the context, which must be
    // current; the back end keeps the context's own functions, since views in
    // two windows share no context. Throws std::runtime_error when a program fails.
    explicit COpenGLESVectorTileHelper(QOpenGLContext& context);
    // Deletes the marker and releases the programs; the context must be current.
    ~COpenGLESVectorTileHelper() override;

    std::unique_ptr<CTileDrawData> CreateTileDrawData(const TVectorTileContent& content) const override;
    // Label draw data whose atlas sides stay within MaxTextureSide.
    std::unique_ptr<CLabelDrawData> CreateLabelDrawData(Framework& framework, std::vector<TPlacedLabel> labels,
                                                        TNoticeImage notices, const TileViewKey& key) const override;
    void SetOverlayBitmap(const Bitmap& bitmap, const RectFP& iconRect) override;
    void BeginFrame(const FrameView& view, std::span<const RectFP> gapRects, Color outlineColor, Color buildingColor,
                    Color mapBorderColor) override;
    void DrawTiles(std::span<CTileDrawData* const> tiles, std::span<CLabelDrawData* const> labels,
                   std::span<const FallbackArea> fallbackAreas, BuildingDrawing buildings) override;

    QOpenGLFunctions& Gl() const noexcept { return *m_gl; }
    // Map units to clip space, as the last BeginFrame set it.
    const Transform3D& FrameMatrix() const noexcept { return m_frameMatrix; }
    // The largest texture side the GPU takes (GL_MAX_TEXTURE_SIZE when the back end was made).
    int32_t MaxTextureSide() const noexcept { return m_maxTextureSide; }
    // Test seam: holds texture sides to a smaller limit than the GPU's.
    void HoldMaxTextureSide(int32_t side) noexcept { m_maxTextureSide = std::clamp(side, 1, m_maxTextureSide); }
    // The navigation marker, or null before the first SetOverlayBitmap.
    const CPositionMarker* Marker() const noexcept { return m_marker.get(); }

    const std::shared_ptr<CPolygonShader>& PolygonShader() const noexcept { return m_polygon; }
    const std::shared_ptr<CSingleColorPolygonShader>& SingleColorPolygonShader() const noexcept {
        return m_singleColorPolygon;
    }
    const std::shared_ptr<CHachureShader>& HachureShader() const noexcept { return m_hachure; }
    const std::shared_ptr<CLineShader>& LineShader() const noexcept { return m_line; }
    const std::shared_ptr<CDashedLineShader>& DashedLineShader() const noexcept { return m_dashedLine; }
    const std::shared_ptr<CAlphaTextureShader>& AlphaTextureShader() const noexcept { return m_alphaTexture; }
    const std::shared_ptr<CColorTextureShader>& ColorTextureShader() const noexcept { return m_colorTexture; }
    const std::shared_ptr<CLabelTextureShader>& LabelTextureShader() const noexcept { return m_labelTexture; }
    const std::shared_ptr<CRepeatingTextureShader>& RepeatingTextureShader() const noexcept {
        return m_repeatingTexture;
    }

private:
    void MarkFallbackAreas(std::span<const FallbackArea> fallbackAreas);
    void PlaceMarker(const FrameView& view);

    QOpenGLFunctions* m_gl;
    Transform3D m_frameMatrix;
    std::shared_ptr<CPolygonShader> m_polygon;
    std::shared_ptr<CSingleColorPolygonShader> m_singleColorPolygon;
    std::shared_ptr<CHachureShader> m_hachure;
    std::shared_ptr<CLineShader> m_line;
    std::shared_ptr<CDashedLineShader> m_dashedLine;
    std::shared_ptr<CAlphaTextureShader> m_alphaTexture;
    std::shared_ptr<CColorTextureShader> m_colorTexture;
    std::shared_ptr<CLabelTextureShader> m_labelTexture;
    std::shared_ptr<CRepeatingTextureShader> m_repeatingTexture;
    std::unique_ptr<CPositionMarker> m_marker;
    int32_t m_maxTextureSide = 0;
};

// The stencil value that marks where a substitute tile of the zoom level may
// draw: one above the level, so that 0 stays the value of the unmarked rest
// even for a zoom-0 substitute.
constexpr int32_t FallbackStencilValue(int32_t zoomLevel) noexcept { return zoomLevel + 1; }

} // namespace ZandrivelCore
