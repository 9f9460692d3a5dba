/*
 * Checks the steps from a tile's content to OpenGL data: limiting coordinates to 16 bits, choosing
 * draw groups for an object group, capturing symbols as outlines, and uploading arrays and
 * bitmaps. Only the upload test needs an OpenGL context. It fills a tile's arrays by hand through
 * VertexArrays, calls Upload, and then examines the objects named by BufferNames and TextureNames.
 * Its blocks share one context, so bindings, viewport and enabled arrays carry over from block to
 * block unless they are put back.
 */
#include "foundation/core/Result.h"
#include "geometry/shapes/Outline.h"
#include "geometry/transform/Transform3D.h"
#include "gpu/GlTestContext.h"
#include "gpu/backend/OpenGLESVectorTileHelper.h"
#include "gpu/drawdata/DrawGroupKinds.h"
#include "gpu/drawdata/LoggingGraphicsContext.h"
#include "gpu/drawdata/OpenGLESVectorTileDrawData.h"
#include "gpu/drawdata/TileUnits.h"
#include "gpu/drawdata/VectorTileContent.h"
#include "gpu/shaders/ShaderPrograms.h"
#include "graphics/context/Engine.h"
#include "graphics/icons/IconsAlongPath.h"
#include "graphics/icons/PathIcon.h"
#include "graphics/paint/DashArray.h"
#include "graphics/paint/Gradient.h"
#include "graphics/paint/Hachure.h"
#include "graphics/paint/Pattern.h"
#include "support/RasterTestSupport.h"

#include <QOpenGLFunctions>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

// The draw data of a tile whose content has no object group: the tests fill
// its arrays as the group constructors would.
std::unique_ptr<COpenGLESVectorTileDrawData> DrawDataEmptyTile(const COpenGLESVectorTileHelper& helper) {
    const TVectorTileContent content;
    return std::make_unique<COpenGLESVectorTileDrawData>(content, helper);
}

// Returns the size in bytes of a buffer's storage. For the name 0 the query fails and leaves -1 in
// place, so a buffer that was never made differs from one that is there but empty.
GLint DrawDataBufferSize(QOpenGLFunctions& gl, GLuint buffer) {
    GLint size = -1;
    gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
    gl.glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    // With a buffer left bound, OpenGL would take the plain array pointers used further down as
    // offsets into that buffer.
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    return size;
}

} // namespace

TEST(GpuTileUnits, ClampToTheSixteenBitRangeOnTheirOwnSide) {
    // A line as wide as a zoom-21 tile reaches ±40000 units at the tile's edge;
    // a plain 16-bit cast would wrap those to the other side of the tile.
    const struct {
        double units;
        int16_t expected;
    } cases[] = {
        {40000, 32767},   {-40000, -32767}, {32767, 32767},    {-32767, -32767}, {32768.5, 32767},
        {-32768, -32767}, {1e300, 32767},   {-1e300, -32767},  {16384, 16384},   {-16384.9, -16384},
        {0.99, 0},        {-0.99, 0},       {std::nan(""), 0},
    };
    // The range is symmetric, so -32768 becomes -32767 as well. Within it the fraction is cut off
    // towards zero, -16384.9 giving -16384, and a value that is no number gives 0. A wrapping cast
    // would turn 40000 into -25536.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.units);
        EXPECT_EQ(TileUnitsToShort(c.units), c.expected);
    }
}

TEST(GpuDrawGroupKinds, ObjectGroupsBecomeTheirDrawGroups) {
    // The object groups below hold plain pointers to these locals, which therefore have to live
    // until the loop at the end has run.
    const DashArray dashes{4, 2};
    CLinearGradient gradient(Point(0, 0), Point(10, 0));
    CHachure hachure(Color(0xFF0000FF), 1, 4, 0);
    const auto patternBitmap = std::make_shared<const Bitmap>(BitmapType::Color32, 2, 2);
    Pattern pattern(patternBitmap, Point(0, 0));
    CPathIcon symbol(String("M 0 0 L 4 0 L 2 4 Z"), 1, Paint{}, Paint{}, 0, false);
    const Color opaque(0xFF102030);
    using K = DrawGroupKind;
    auto group = [&](VectorObjectGroupKind kind, Color color, Color border, float borderWidth) {
        TVectorObjectGroup g;
        g.kind = kind;
        g.color = color;
        g.borderColor = border;
        g.borderWidth = borderWidth;
        return g;
    };
    struct TKindCase {
        const char* name;
        TVectorObjectGroup group;
        std::vector<K> expected;
    };
    std::vector<TKindCase> cases;
    // Neither a visible colour nor a symbol: the width of 2 alone makes no draw group.
    cases.push_back({"transparent without symbol", group(VectorObjectGroupKind::Line, Color(0), Color(0), 2), {}});
    {
        TVectorObjectGroup g = group(VectorObjectGroupKind::Line, Color(0), Color(0), 0);
        // With a symbol the same transparent line is kept, and at width 0 it yields a line group
        // as well as one for the symbols.
        g.repeatedSymbol = &symbol;
        cases.push_back({"transparent line with symbol", g, {K::Line, K::RepeatedPolygon}});
    }
    {
        TVectorObjectGroup g = group(VectorObjectGroupKind::Line, opaque, Color(0), 0);
        g.dashArray = &dashes;
        cases.push_back({"dashed line", g, {K::DashedLine}});
    }
    // A border adds a line group only if it has both a visible colour and a width above 0. The two
    // cases after this one take away one condition each.
    cases.push_back(
        {"plain fill with border", group(VectorObjectGroupKind::Polygon, opaque, opaque, 1), {K::Polygon, K::Line}});
    cases.push_back(
        {"fill with border of width 0", group(VectorObjectGroupKind::Polygon, opaque, opaque, 0), {K::Polygon}});
    cases.push_back(
        {"fill with transparent border", group(VectorObjectGroupKind::Polygon, opaque, Color(0), 1), {K::Polygon}});
    {
        TVectorObjectGroup g = group(VectorObjectGroupKind::Polygon, opaque, opaque, 1);
        // This group is changed step by step, and each push_back stores a copy of its present
        // state. The settings add up: the opaque border of width 1 stays throughout, while the
        // fill is replaced each time.
        g.fillPaintServer = &gradient;
        cases.push_back({"gradient fill keeps only its border", g, {K::Line}});
        g.fillPaintServer = &hachure;
        // On a polygon the dashes apply to the border, so the plain line group turns into a dashed
        // one and the fill is not affected.
        g.dashArray = &dashes;
        cases.push_back({"hachure with dashed border", g, {K::Hachure, K::DashedLine}});
        g.fillPaintServer = &pattern;
        g.dashArray = nullptr;
        cases.push_back({"pattern", g, {K::RepeatingTexture, K::Line}});
        // Pattern and border are still set here, yet extrusion overrides both and leaves the
        // polyhedron as the only group.
        g.flags = KObjectGroupExtruded;
        cases.push_back({"extruded polygon alone", g, {K::Polyhedron}});
    }
    cases.push_back(
        {"image", group(VectorObjectGroupKind::Texture, opaque, Color(Color::OpaqueBlack), 0), {K::Texture}});
    for (const TKindCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DrawGroupKindsFor(c.group), c.expected);
    }
}

TEST(GpuCaptureContext, CapturesWhatTheEngineDrawsOnAWholeTile) {
    // The callback turns each path into an outline of its own, so that the boxes can be examined
    // after the drawing is over.
    std::vector<Outline> captured;
    CLoggingGraphicsContext context([&](const MPath& path) { captured.emplace_back(path); },
                                    std::make_shared<CEngine>());
    EXPECT_EQ(context.Bounds(), Rect(-256, -256, 256, 256));

    const Bitmap bitmap(BitmapType::Color32, 2, 2);
    // The refusal comes as a thrown Result. The failure line is reached only if nothing was
    // thrown, and an exception of another type would leave the test and fail it.
    try {
        context.DrawBitmap(bitmap, Point(0, 0));
        ADD_FAILURE() << "drawing a bitmap was not refused";
    } catch (const Result& result) {
        EXPECT_EQ(result.Code(), uint32_t(Result::Unimplemented));
    }

    // A symbol with no fill and a 1-pixel border: it arrives as the border's
    // outline, which reaches half a pixel beyond the 4-pixel square.
    CPathIcon strokedSymbol(String("M -2 -2 L 2 -2 L 2 2 L -2 2 Z"), 1, Paint{Color(0), nullptr},
                            Paint{Color(Color::OpaqueBlack), nullptr}, 1, false);
    strokedSymbol.Draw(context, Point(0, 0), Color(0));
    ASSERT_FALSE(captured.empty());
    // The symbol may arrive as several outlines, so their boxes are joined before the edges are
    // checked.
    Rect box = captured.front().BoundingBox();
    for (const Outline& outline : captured)
        box.Combine(outline.BoundingBox());
    // Outline coordinates count 64 to the pixel: half the square, 2 pixels, plus half the border,
    // 0.5, gives 2.5 * 64 = 160. The tolerance of 2 units is a thirty-second of a pixel.
    EXPECT_NEAR(box.minX, -2.5 * 64, 2);
    EXPECT_NEAR(box.maxX, 2.5 * 64, 2);
    EXPECT_NEAR(box.minY, -2.5 * 64, 2);
    EXPECT_NEAR(box.maxY, 2.5 * 64, 2);

    // Symbols along a square round the tile's centre, 200 pixels out: every
    // quarter of the tile gets its symbols.
    captured.clear();
    CPathIcon filledSymbol(String("M -2 -2 L 2 -2 L 2 2 L -2 2 Z"), 1, Paint{Color(Color::OpaqueBlack), nullptr},
                           Paint{Color(0), nullptr}, 0, false);
    Contour square = PixelSquare(-200, -200, 200, 200);
    // Closing the contour adds the side from the last point back to the first.
    square.SetClosed(true);
    DrawIconsAlongPath(filledSymbol, context, nullptr, MakeOutline({square}), false, 0, 50, Color(0));
    bool quarters[4] = {false, false, false, false};
    for (const Outline& outline : captured) {
        const Rect symbolBox = outline.BoundingBox();
        // The centre of the symbol's box, added in 64 bits so that the sum of two 32-bit edges
        // cannot overflow. The signs select the quarter: a centre with x below 0 and y above 0
        // gives 0 + 2 = 2. A centre on an axis belongs to no quarter and is passed over.
        const int64_t x = (int64_t(symbolBox.minX) + symbolBox.maxX) / 2;
        const int64_t y = (int64_t(symbolBox.minY) + symbolBox.maxY) / 2;
        if (x != 0 && y != 0)
            quarters[(x > 0 ? 1 : 0) + (y > 0 ? 2 : 0)] = true;
    }
    for (int quarter = 0; quarter < 4; quarter++) {
        SCOPED_TRACE(quarter);
        EXPECT_TRUE(quarters[quarter]);
    }
}

TEST(GpuTileUpload, ArraysAndBitmapsReachTheGpuOnce) {
    TGlTestContext gl(GlApi::Es2, 64, 64);
    ASSERT_TRUE(gl.Ready());
    QOpenGLFunctions& f = gl.Gl();
    const COpenGLESVectorTileHelper helper(gl.Context());

    {
        SCOPED_TRACE("empty content makes no OpenGL object");
        // Nothing is filled in before Upload, which still reports success. Afterwards the vertex
        // arrays are gone, and a buffer name of 0 means that no buffer was made.
        auto data = DrawDataEmptyTile(helper);
        EXPECT_TRUE(data->Upload());
        EXPECT_EQ(data->VertexArrays(), nullptr);
        for (uint32_t name : data->BufferNames())
            EXPECT_EQ(name, 0u);
        EXPECT_TRUE(data->TextureNames().empty());
    }
    {
        SCOPED_TRACE("the image arrays go up only with bitmaps");
        auto data = DrawDataEmptyTile(helper);
        // Four 16-bit values take 8 bytes. The image positions are filled in too, but without a
        // bitmap to draw with them their buffer stays empty.
        data->VertexArrays()->fillPositions = {1, 2, 3, 4};
        data->VertexArrays()->textureQuadPositions = {5, 6};
        ASSERT_TRUE(data->Upload());
        EXPECT_EQ(DrawDataBufferSize(f, data->BufferNames()[TTileVertexArrays::FillPositions]), 8);
        EXPECT_EQ(DrawDataBufferSize(f, data->BufferNames()[TTileVertexArrays::TextureQuadPositions]), 0);

        // The same two positions with a bitmap present: now they take up 2 * 2 = 4 bytes, and the
        // bitmap gets one texture.
        auto withBitmap = DrawDataEmptyTile(helper);
        withBitmap->VertexArrays()->textureQuadPositions = {5, 6};
        withBitmap->VertexArrays()->bitmaps.emplace_back(BitmapType::Alpha8, 1, 1);
        ASSERT_TRUE(withBitmap->Upload());
        EXPECT_EQ(DrawDataBufferSize(f, withBitmap->BufferNames()[TTileVertexArrays::TextureQuadPositions]), 4);
        EXPECT_EQ(withBitmap->TextureNames().size(), 1u);
    }
    {
        SCOPED_TRACE("an 8-bit bitmap of odd width goes up as alpha, rows one byte aligned");
        // 3 x 2 pixels: with 4-byte row alignment OpenGL would read the second
        // row one byte late. Drawn with the alpha texture program in white
        // over a viewport of its size, each pixel shows its texel exactly.
        Bitmap alpha(BitmapType::Alpha8, 3, 2);
        const uint8_t texels[2][3] = {{10, 60, 110}, {160, 210, 255}};
        for (int row = 0; row < 2; row++)
            std::copy_n(texels[row], 3, alpha.Row(row));
        auto data = DrawDataEmptyTile(helper);
        data->VertexArrays()->bitmaps.push_back(std::move(alpha));
        ASSERT_TRUE(data->Upload());
        // Upload leaves the alignment at 1 in the context, where it can be read back.
        GLint alignment = 0;
        f.glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        EXPECT_EQ(alignment, 1);

        const CAlphaTextureShader& shader = *helper.AlphaTextureShader();
        // One display pixel for each texel, in the lower left corner of the surface. With the
        // identity matrix below, positions from -1 to 1 span exactly this viewport.
        f.glViewport(0, 0, 3, 2);
        shader.Use(Transform3D());
        SetColorUniform(f, shader.color, Color(Color::OpaqueWhite));
        f.glUniform1i(shader.texture, 0);
        f.glActiveTexture(GL_TEXTURE0);
        f.glBindTexture(GL_TEXTURE_2D, data->TextureNames()[0]);
        // Two triangles that make up the square. Each corner number holds the horizontal side in
        // bit 0 and the vertical one in bit 1, so (-1, -1) is corner 0, (1, -1) is 1, (-1, 1) is 2
        // and (1, 1) is 3. Both arrays must list the corners in the same order.
        const float positions[12] = {-1, -1, 1, 1, -1, 1, -1, -1, 1, -1, 1, 1};
        const float corners[6] = {0, 3, 2, 0, 1, 3};
        // The last argument is an address in this function's memory, which OpenGL accepts as such
        // only while no array buffer is bound.
        f.glVertexAttribPointer(GLuint(shader.vertexPosition), 2, GL_FLOAT, GL_FALSE, 0, positions);
        f.glEnableVertexAttribArray(GLuint(shader.vertexPosition));
        f.glVertexAttribPointer(GLuint(shader.textureCoord), 1, GL_FLOAT, GL_FALSE, 0, corners);
        f.glEnableVertexAttribArray(GLuint(shader.textureCoord));
        f.glDrawArrays(GL_TRIANGLES, 0, 6);
        // The arrays end with this block, so a later draw must not find these attributes still
        // enabled and pointing to them.
        f.glDisableVertexAttribArray(GLuint(shader.vertexPosition));
        f.glDisableVertexAttribArray(GLuint(shader.textureCoord));
        const TRgbaImage image = gl.ReadPixels();
        // Texture row 0 is at the bottom of the viewport, which is the image's last row.
        for (int row = 0; row < 2; row++)
            for (int column = 0; column < 3; column++) {
                SCOPED_TRACE(testing::Message() << "texel " << column << ", " << row);
                // In the 64-pixel surface texel row 0 is image row 63 and row 1 is row 62. White
                // drawn with a texel of 60 leaves 60 in red as well as in alpha.
                const TGlPixel pixel = GlPixelAt(image, column, gl.Height() - 1 - row);
                EXPECT_NEAR(pixel.alpha, texels[row][column], 1);
                EXPECT_NEAR(pixel.red, texels[row][column], 1);
            }
        f.glViewport(0, 0, gl.Width(), gl.Height());
    }
    {
        SCOPED_TRACE("a bitmap with padded rows goes up without its padding");
        // Three pixels use 12 of the 20 bytes in a row. Row 0 holds 1 to 12 and row 1 holds 41 to
        // 52, and the padding is 0xEE, so a padding byte or a shifted row in the texture cannot go
        // unnoticed.
        Bitmap padded(BitmapType::Color32, 3, 2, 20);
        for (int row = 0; row < 2; row++)
            for (uint32_t byte = 0; byte < 20; byte++)
                padded.Row(row)[byte] = uint8_t(byte < 12 ? 1u + 40u * uint32_t(row) + byte : 0xEEu);
        // Collected before the bitmap is moved into the tile, since its rows must not be read
        // after that.
        std::vector<uint8_t> expected;
        for (int row = 0; row < 2; row++)
            expected.insert(expected.end(), padded.Row(row), padded.Row(row) + 12);
        auto data = DrawDataEmptyTile(helper);
        data->VertexArrays()->bitmaps.push_back(std::move(padded));
        ASSERT_TRUE(data->Upload());
        GLuint framebuffer = 0;
        // OpenGL ES 2 cannot read a texture directly, so it is attached to a framebuffer and read
        // from there. The bytes must come back in the order in which the bitmap held them.
        f.glGenFramebuffers(1, &framebuffer);
        f.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        f.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, data->TextureNames()[0], 0);
        ASSERT_EQ(f.glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        std::vector<uint8_t> read(expected.size());
        f.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        f.glReadPixels(0, 0, 3, 2, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
        EXPECT_EQ(read, expected);
        // The test context's own framebuffer is bound again first, because deleting a bound
        // framebuffer makes OpenGL fall back to framebuffer 0.
        gl.BindFramebuffer();
        f.glDeleteFramebuffers(1, &framebuffer);
    }
    {
        SCOPED_TRACE("a texture beyond the largest size fails, and every name is deleted");
        // The limit depends on the driver and is asked for. Had the query failed and left 0, the
        // bitmap made below would be 1 pixel wide and not too large at all.
        GLint largest = 0;
        f.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
        ASSERT_GT(largest, 0);
        auto data = DrawDataEmptyTile(helper);
        // The buffer and the first texture succeed before the second bitmap fails, so there is
        // something to clean up after a partial upload.
        data->VertexArrays()->fillPositions = {1, 2};
        data->VertexArrays()->bitmaps.emplace_back(BitmapType::Alpha8, 1, 1);
        data->VertexArrays()->bitmaps.emplace_back(BitmapType::Alpha8, largest + 1, 1);
        EXPECT_FALSE(data->Upload());
        // Names are copied out, as the tile that holds them is destroyed before they are looked up
        // again. The texture that failed is listed too, which makes two.
        const auto buffers = data->BufferNames();
        const std::vector<uint32_t> textures = data->TextureNames();
        ASSERT_EQ(textures.size(), 2u);
        // Shows that the objects exist now. Otherwise the checks after the reset would pass for
        // names that had never been in use.
        EXPECT_TRUE(f.glIsBuffer(buffers[TTileVertexArrays::FillPositions]));
        EXPECT_TRUE(f.glIsTexture(textures[0]));
        data.reset();
        for (uint32_t name : buffers)
            EXPECT_FALSE(f.glIsBuffer(name)) << name;
        for (uint32_t name : textures)
            EXPECT_FALSE(f.glIsTexture(name)) << name;
        // The refused texture must not leave an error behind for later calls to find.
        EXPECT_EQ(f.glGetError(), GLenum(GL_NO_ERROR));
    }
}
