/*
 * Draws bitmaps on a tile in two ways: image objects as separate textured quads, and polygons
 * covered with one repeating pattern. The constructors append bitmaps and vertices to the tile's
 * shared arrays and keep indices into them. The Draw methods use the same indices on the tile's GL
 * texture names and buffers, so the texture names must follow the order of the bitmap list, and no
 * entry may be removed or moved in between.
 */
#include "gpu/groups/TextureDrawGroup.h"

#include "gpu/drawdata/OpenGLESVectorTileDrawData.h"
#include "gpu/drawdata/TileUnits.h"
#include "gpu/drawdata/VectorObjectGroup.h"
#include "gpu/groups/PolygonTriangulator.h"
#include "gpu/groups/TextureImages.h"
#include "gpu/shaders/ShaderPrograms.h"
#include "graphics/bitmap/Palette.h"
#include "graphics/paint/PaintServer.h"
#include "mapdata/objects/MapObject.h"

#include <cmath>

#include <QOpenGLFunctions>

namespace ZandrivelCore {

namespace {

// The quad's two triangles with the corner codes the texture shaders turn into
// texture coordinates (code c: c mod 2 across, c / 2 down).
void AppendTextureQuad(TTileVertexArrays& arrays, const TTileImagePlace& place) {
    // Both triangles share the diagonal from code 0 to code 3 and turn the same way. Six codes a
    // quad is a rule the group relies on when it finds its quads by dividing and multiplying by 6.
    const struct {
        double x, y;
        int8_t code;
    } corners[6] = {{place.x0, place.y0, 0}, {place.x1, place.y1, 3}, {place.x0, place.y1, 2},
                    {place.x0, place.y0, 0}, {place.x1, place.y0, 1}, {place.x1, place.y1, 3}};
    for (const auto& corner : corners) {
        arrays.textureQuadPositions.push_back(TileUnitsToShort(corner.x));
        arrays.textureQuadPositions.push_back(TileUnitsToShort(corner.y));
        arrays.textureCornerCodes.push_back(corner.code);
    }
}

} // namespace

// The base is initialised before the members, so it copies the shader pointer while the arguments
// are still filled; the moves into the members come afterwards.
CTextureDrawGroup::CTextureDrawGroup(COpenGLESVectorTileDrawData& owner,
                                     std::shared_ptr<CAlphaTextureShader> alphaShader,
                                     std::shared_ptr<CColorTextureShader> colourShader,
                                     const TVectorObjectGroup& objectGroup)
    : CDrawGroup(owner, alphaShader ? std::shared_ptr<CShader>(alphaShader) : std::shared_ptr<CShader>(colourShader),
                 &objectGroup),
      m_tile(&owner), m_alphaShader(std::move(alphaShader)), m_colourShader(std::move(colourShader)) {
    TTileVertexArrays& arrays = *owner.VertexArrays();
    // Bitmaps and quads are counted apart because a pattern group adds a bitmap without a quad.
    // With 5 bitmaps and 24 corner codes already there, this group starts at texture 5 and quad 4.
    m_firstTexture = m_endTexture = arrays.bitmaps.size();
    m_firstQuad = arrays.textureCornerCodes.size() / 6;
    const bool alpha = m_alphaShader != nullptr;
    if (objectGroup.objects) {
        const MapObjectList& objects = *objectGroup.objects;
        for (size_t i = objectGroup.first; i < objectGroup.end && i < objects.size(); i++) {
            const MapObject& object = *objects[i];
            const Bitmap* image = object.ArrayData();
            // Palette images, and images the style colours through its table, go
            // to colour groups only; the others to alpha groups only.
            const bool coloured = image && (image->Palette() || objectGroup.palette);
            // The last test sends an image to just one kind of group: a palette image gives
            // coloured true, so an alpha group (alpha true) skips it and a colour group (alpha
            // false) keeps it.
            if (!image || image->BitsPerPixel() != 8 || coloured == alpha)
                continue;
            const TTileImagePlace place = PlaceImageInTile(object.BoundingBox(), image->Width(), image->Height());
            if (place.empty)
                continue;
            Rect pixels = place.pixels;
            Bitmap cropped = image->Crop(pixels);
            // The skips come before the two appends below, so that a bitmap without a quad cannot
            // shift the pairing for later objects.
            if (cropped.Empty())
                continue;
            if (!alpha) {
                // The fill's colour table, when the style gives one, colours the images.
                if (objectGroup.palette)
                    cropped.SetPalette(std::make_shared<Palette>(*objectGroup.palette));
                // The palette has to be set before this call, which turns the 8-bit indices into
                // colours through it.
                cropped = OpaqueColourTexture(cropped);
            }
            arrays.bitmaps.push_back(std::move(cropped));
            AppendTextureQuad(arrays, place);
        }
    }
    m_endTexture = arrays.bitmaps.size();
}

CTextureDrawGroup::~CTextureDrawGroup() = default;

void CTextureDrawGroup::Draw() {
    if (m_endTexture == m_firstTexture)
        return;
    QOpenGLFunctions& gl = shader->Gl();
    int32_t textureLocation = 0, positionLocation = 0, codeLocation = 0;
    if (m_alphaShader) {
        m_alphaShader->Use(m_tile->tileMatrix);
        SetColorUniform(gl, m_alphaShader->color, color);
        textureLocation = m_alphaShader->texture;
        positionLocation = m_alphaShader->vertexPosition;
        codeLocation = m_alphaShader->textureCoord;
    } else {
        m_colourShader->Use(m_tile->tileMatrix);
        textureLocation = m_colourShader->texture;
        positionLocation = m_colourShader->vertexPosition;
        codeLocation = m_colourShader->textureCoord;
    }
    gl.glUniform1i(textureLocation, 0);
    const auto& buffers = m_tile->BufferNames();
    gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[TTileVertexArrays::TextureQuadPositions]);
    gl.glVertexAttribPointer(GLuint(positionLocation), 2, GL_SHORT, GL_FALSE, 4, nullptr);
    gl.glEnableVertexAttribArray(GLuint(positionLocation));
    gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[TTileVertexArrays::TextureCornerCodes]);
    // Not normalised: the shader gets the codes as the numbers 0 to 3.
    gl.glVertexAttribPointer(GLuint(codeLocation), 1, GL_BYTE, GL_FALSE, 1, nullptr);
    gl.glEnableVertexAttribArray(GLuint(codeLocation));
    const std::vector<uint32_t>& textures = m_tile->TextureNames();
    // The k-th texture goes with the k-th quad. The second bound stops the loop when the tile has
    // fewer texture names than bitmaps.
    for (uint64_t k = 0; m_firstTexture + k < m_endTexture && m_firstTexture + k < textures.size(); k++) {
        gl.glActiveTexture(GL_TEXTURE0);
        gl.glBindTexture(GL_TEXTURE_2D, textures[m_firstTexture + k]);
        // A quad is six vertices: with m_firstQuad 4 and k 2 the draw starts at vertex 36.
        gl.glDrawArrays(GL_TRIANGLES, GLint(6 * (m_firstQuad + k)), 6);
    }
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glDisableVertexAttribArray(GLuint(positionLocation));
    gl.glDisableVertexAttribArray(GLuint(codeLocation));
}

CRepeatingTextureDrawGroup::CRepeatingTextureDrawGroup(COpenGLESVectorTileDrawData& owner,
                                                       std::shared_ptr<CRepeatingTextureShader> patternShader,
                                                       const TVectorObjectGroup& objectGroup)
    : CDrawGroup(owner, std::move(patternShader), &objectGroup), m_tile(&owner) {
    TTileVertexArrays& arrays = *owner.VertexArrays();
    m_textureIndex = arrays.bitmaps.size();
    firstVertex = arrays.patternFillPositions.size() / 2;
    const std::shared_ptr<const Bitmap> pattern =
        objectGroup.fillPaintServer ? objectGroup.fillPaintServer->PatternBitmap() : nullptr;
    // The fill's opacity is worked into the texture here, which is why Draw sets no colour.
    Bitmap texture = pattern ? PatternTexture(*pattern, color.Alpha()) : Bitmap(BitmapType::Color32, 0, 0);
    m_patternWidth = float(texture.Width());
    m_patternHeight = float(texture.Height());
    // Added even when there is no pattern: m_textureIndex must name an entry of this group, not
    // the bitmap of whichever group comes next.
    arrays.bitmaps.push_back(std::move(texture));
    TPolygonTriangulator triangulator(arrays.patternFillPositions);
    if (objectGroup.objects && pattern) {
        const MapObjectList& objects = *objectGroup.objects;
        for (size_t i = objectGroup.first; i < objectGroup.end && i < objects.size(); i++)
            triangulator.Triangulate(*objects[i]);
    }
    vertexCount = arrays.patternFillPositions.size() / 2 - firstVertex;
}

CRepeatingTextureDrawGroup::~CRepeatingTextureDrawGroup() = default;

void CRepeatingTextureDrawGroup::Draw() {
    const std::vector<uint32_t>& textures = m_tile->TextureNames();
    // A group without a pattern has no triangles and stops here. The size tests also keep a zero
    // divisor away from fmod below, which would give NaN.
    if (vertexCount == 0 || m_patternWidth <= 0 || m_patternHeight <= 0 || m_textureIndex >= textures.size())
        return;
    const auto& patternShader = static_cast<const CRepeatingTextureShader&>(*shader);
    QOpenGLFunctions& gl = patternShader.Gl();
    patternShader.Use(m_tile->tileMatrix);
    gl.glUniform1i(patternShader.texture, 0);
    gl.glUniform2f(patternShader.textureSize, m_patternWidth, m_patternHeight);
    // Whole pattern widths make no difference to a repeating picture, so just the remainder is
    // sent: an anchor of 70.5 with a width of 32 gives 6.5, and -70.5 gives -6.5.
    gl.glUniform2f(patternShader.patternAnchor, GLfloat(std::fmod(patternShader.patternAnchorX, m_patternWidth)),
                   GLfloat(std::fmod(patternShader.patternAnchorY, m_patternHeight)));
    const GLuint position = GLuint(patternShader.vertexPosition);
    gl.glBindBuffer(GL_ARRAY_BUFFER, m_tile->BufferNames()[TTileVertexArrays::PatternFillPositions]);
    gl.glVertexAttribPointer(position, 2, GL_SHORT, GL_FALSE, 4, nullptr);
    gl.glEnableVertexAttribArray(position);
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glBindTexture(GL_TEXTURE_2D, textures[m_textureIndex]);
    gl.glDrawArrays(GL_TRIANGLES, GLint(firstVertex), GLsizei(vertexCount));
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glDisableVertexAttribArray(position);
}

} // namespace ZandrivelCore
