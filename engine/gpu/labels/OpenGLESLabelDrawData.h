#pragma once

#include "geometry/shapes/Point.h"
#include "geometry/transform/Transform3D.h"
#include "gpu/drawdata/LabelDrawData.h"
#include "gpu/labels/LabelSet.h"
#include "graphics/bitmap/Bitmap.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ZandrivelCore {

class CLabelTextureShader;
class Framework;
struct TNoticeImage;

// The smallest side an atlas is made with, in pixels.
inline constexpr int32_t KMinLabelAtlasSide = 1024;

// The atlas side for a view extent (pixels): 1.414 times it, at least
// KMinLabelAtlasSide, at most the largest texture side the GPU takes.
int32_t LabelAtlasSide(double extentPixels, int32_t maxTextureSide);
// The side of the second atlas made when labels did not fit: 1.414 times
// larger, at most the largest texture side.
int32_t GrownLabelAtlasSide(int32_t side, int32_t maxTextureSide);

// The labels and notices of one view for OpenGL ES: every label bitmap packed
// into one atlas texture, two triangles per label with corners on the map
// (relative to the view's centre), and one quad fixed to the screen for the
// notices. Made on the label thread without an OpenGL call; uploaded, drawn
// and destroyed on the thread of the context.
class COpenGLESLabelDrawData final : public CLabelDrawData {
public:
    // Packs the labels of the key's view (placed by the framework, whose view
    // is that view) and takes the notices over. Labels with a corner that is
    // no map position (sky in a tilted view) and labels that do not fit into
    // an atlas of at most maxTextureSide are left out. Throws the Result of a
    // view centre that is no map position.
    COpenGLESLabelDrawData(Framework& framework, std::vector<TPlacedLabel> labels, TNoticeImage notices,
                           const TileViewKey& key, std::shared_ptr<CLabelTextureShader> shader, int32_t maxTextureSide);
    // Deletes the textures and buffers made; the context must be current when there are any.
    ~COpenGLESLabelDrawData() override;

    bool Upload() override;
    void DrawLabels(const Transform3D& frameMatrix) override;
    void DrawNotices() override;

    // The atlas as packed (alpha, blue, green, red bytes); empty after Upload.
    const Bitmap& AtlasBitmap() const noexcept { return m_atlas; }
    int32_t AtlasWidth() const noexcept { return m_atlasWidth; }
    int32_t AtlasHeight() const noexcept { return m_atlasHeight; }
    // x, y per vertex: labels in map units less the centre, then the notices in clip space.
    const std::vector<float>& Positions() const noexcept { return m_positions; }
    // s, t per vertex, in the same order.
    const std::vector<float>& TextureCoords() const noexcept { return m_textureCoords; }
    // The centre-relative positions to map units.
    const Transform3D& LabelMatrix() const noexcept { return m_labelMatrix; }
    int32_t LabelVertexCount() const noexcept { return m_labelVertices; }
    int32_t NoticesVertexCount() const noexcept { return m_noticesVertices; }
    // The notices bitmap taken over; null without notices and after Upload.
    const Bitmap* NoticesBitmap() const noexcept { return m_notices.get(); }

private:
    void BuildLabels(Framework& framework, std::vector<TPlacedLabel>& labels, const TileViewKey& key,
                     const Point2<double>& centre, int32_t maxTextureSide);
    void AddNotices(const TileViewKey& key);
    void BindVertexArrays() const;
    void UnbindVertexArrays() const;
    void DeleteNames() noexcept;

    Bitmap m_atlas;
    std::vector<float> m_positions;
    std::vector<float> m_textureCoords;
    std::unique_ptr<Bitmap> m_notices;
    Point m_noticesPosition;
    Transform3D m_labelMatrix;
    uint32_t m_atlasTexture = 0;
    uint32_t m_positionBuffer = 0;
    uint32_t m_textureCoordBuffer = 0;
    std::shared_ptr<CLabelTextureShader> m_shader;
    int32_t m_labelVertices = 0;
    int32_t m_noticesVertices = 0;
    uint32_t m_noticesTexture = 0;
    int32_t m_atlasWidth = 0;
    int32_t m_atlasHeight = 0;
};

} // namespace ZandrivelCore
