#pragma once

#include "gpu/drawdata/DrawGroupKinds.h"
#include "gpu/drawdata/TileDrawData.h"
#include "gpu/drawdata/TileVertexArrays.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QOpenGLFunctions;

namespace ZandrivelCore {

class COpenGLESVectorTileHelper;
struct TVectorObjectGroup;
struct TVectorTileContent;

// A tile's draw groups with their vertex arrays, built on a tile worker
// without any OpenGL call, and the buffers and textures its one upload makes.
class COpenGLESVectorTileDrawData final : public CTileDrawData {
public:
    // Makes the draw groups of every object group of the content with the back
    // end's shaders. A group constructor's exception leaves this constructor.
    COpenGLESVectorTileDrawData(const TVectorTileContent& content, const COpenGLESVectorTileHelper& helper);
    // Deletes the groups and whatever the upload created; one that was never
    // uploaded makes no OpenGL call.
    ~COpenGLESVectorTileDrawData() override;

    // Uploads the eleven arrays and the bitmaps, then frees the arrays. An
    // empty tile makes no OpenGL object. False on the first OpenGL error, or
    // for a bitmap of a type other than 8 or 32 bits per pixel.
    bool Upload() override;
    const std::vector<std::unique_ptr<CDrawGroup>>& DrawGroups() const noexcept override { return m_groups; }

    // Appends a group made for this tile (its vertices already in the arrays).
    void AddDrawGroup(std::unique_ptr<CDrawGroup> group);
    // The arrays the groups write into; null after the upload.
    TTileVertexArrays* VertexArrays() noexcept { return m_arrays.get(); }
    // Buffer names in array order, and texture names in bitmap order: 0 until uploaded.
    const std::array<uint32_t, TTileVertexArrays::KArrayCount>& BufferNames() const noexcept { return m_buffers; }
    const std::vector<uint32_t>& TextureNames() const noexcept { return m_textures; }
    double NorthAzimuth() const noexcept { return m_northAzimuth; }
    QOpenGLFunctions& Gl() const noexcept { return *m_gl; }

private:
    void AddDrawGroupsFor(const TVectorObjectGroup& objectGroup, const TVectorTileContent& content,
                          const COpenGLESVectorTileHelper& helper);
    bool UploadBitmaps();
    void DeleteNames() noexcept;

    QOpenGLFunctions* m_gl;
    std::unique_ptr<TTileVertexArrays> m_arrays;
    std::vector<std::unique_ptr<CDrawGroup>> m_groups;
    double m_northAzimuth = 0;
    std::vector<uint32_t> m_textures;
    std::array<uint32_t, TTileVertexArrays::KArrayCount> m_buffers{};
    bool m_namesMade = false;
};

// Makes one draw group of a kind for an object group, its vertices added to
// the tile's arrays.
std::unique_ptr<CDrawGroup> MakeDrawGroup(DrawGroupKind kind, COpenGLESVectorTileDrawData& owner,
                                          const COpenGLESVectorTileHelper& helper,
                                          const TVectorObjectGroup& objectGroup, const TVectorTileContent& content);

} // namespace ZandrivelCore
