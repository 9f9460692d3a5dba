/*
 * Links GL shader programs and checks their output against the same formulas worked out on the
 * CPU. One test links the helper's nine programs on two kinds of context and feeds in broken texts
 * to see the exception messages. The other two draw a quad with one program at a time, read the
 * framebuffer back and compare chosen pixels with expected values computed in double precision. In
 * those, a program has to be made current with Use before its uniforms are set, and the uniforms
 * and attributes have to be in place before the quad is drawn.
 */
#include "gpu/shaders/ShaderPrograms.h"

#include "geometry/transform/Transform3D.h"
#include "gpu/GlTestContext.h"
#include "gpu/backend/OpenGLESVectorTileHelper.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include <QOpenGLFunctions>

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

constexpr int32_t KProgramTestSize = 64;

// A program made of two given texts, as every shader class makes its own.
class CProgramTestShader final : public CShader {
public:
    CProgramTestShader(QOpenGLFunctions& gl, const char* vertexText, const char* fragmentText) : CShader(gl) {
        // When this throws, the CShader base is already fully constructed, so the base destructor
        // still runs while the exception leaves; the destructor of this class does not.
        LinkShaderProgram(vertexText, fragmentText);
    }
};

constexpr const char* KProgramTestVertex = "#version 100\nattribute vec4 a_vertex_position;\n"
                                           "void main() { gl_Position = a_vertex_position; }\n";

// The message of the runtime_error the texts throw, or "" when they link.
std::string ProgramTestFailure(QOpenGLFunctions& gl, const char* vertexText, const char* fragmentText) {
    // Only runtime_error is turned into text; another exception type would escape and fail the
    // calling test. An empty result means the pair linked, which the callers' prefix checks then
    // reject.
    try {
        CProgramTestShader shader(gl, vertexText, fragmentText);
        return {};
    } catch (const std::runtime_error& error) {
        return error.what();
    }
}

// Image pixels (x right, y down, in a 64-pixel square) to clip space.
Transform3D ProgramTestPixelsToClip() {
    Transform3D matrix;
    // Scaling has to come before the translation, which is in clip units. Pixel (0, 0) goes to (0,
    // 0) and then (-1, 1), the top left; pixel (64, 64) goes to (2, -2) and then (1, -1). The
    // negative y scale turns the image's downward y into GL's upward one.
    matrix.Scale(2.0 / KProgramTestSize, -2.0 / KProgramTestSize, 1);
    matrix.Translate(-1, 1, 0);
    return matrix;
}

// Two triangles over the pixel rectangle, with one float attribute per corner
// (top-left, top-right, bottom-left, bottom-right) when a location is given.
void DrawProgramTestQuad(QOpenGLFunctions& gl, int32_t positionLocation, float x0, float y0, float x1, float y1,
                         int32_t attributeLocation = -1, const float* cornerValues = nullptr) {
    const float positions[12] = {x0, y0, x1, y0, x0, y1, x1, y0, x1, y1, x0, y1};
    float values[6] = {};
    if (cornerValues) {
        // Maps the six triangle vertices to the four corner values in the same order as the
        // positions above: top-left, top-right, bottom-left, then top-right, bottom-right,
        // bottom-left. Changing one list without the other would attach values to the wrong
        // corners.
        const int corners[6] = {0, 1, 2, 1, 3, 2};
        for (int i = 0; i < 6; i++)
            values[i] = cornerValues[corners[i]];
    }
    // The pointers lead straight to arrays on this stack frame, so no buffer may be bound to
    // GL_ARRAY_BUFFER, or GL would read them as offsets into it. GL fetches the data during
    // glDrawArrays, so the arrays must live until then.
    gl.glVertexAttribPointer(GLuint(positionLocation), 2, GL_FLOAT, GL_FALSE, 0, positions);
    gl.glEnableVertexAttribArray(GLuint(positionLocation));
    if (attributeLocation >= 0) {
        gl.glVertexAttribPointer(GLuint(attributeLocation), 1, GL_FLOAT, GL_FALSE, 0, values);
        gl.glEnableVertexAttribArray(GLuint(attributeLocation));
    }
    gl.glDrawArrays(GL_TRIANGLES, 0, 6);
    // Left enabled, the arrays would point at dead stack memory in the next draw. Disabling them
    // also lets constant values set with glVertexAttrib take effect again at these locations.
    gl.glDisableVertexAttribArray(GLuint(positionLocation));
    if (attributeLocation >= 0)
        gl.glDisableVertexAttribArray(GLuint(attributeLocation));
}

void ClearProgramTestFrame(QOpenGLFunctions& gl) {
    // Without blending the framebuffer holds the fragment output itself, so alpha can be compared
    // directly with a formula. Pixels the quad misses stay 0 in all four channels.
    gl.glDisable(GL_BLEND);
    gl.glClearColor(0, 0, 0, 0);
    gl.glClear(GL_COLOR_BUFFER_BIT);
}

// The edge rule of both line programs: full colour from the soft edge inward.
double ProgramTestEdgeFactor(double dist, double softEdge) {
    // Testing this first also keeps a soft edge of 0 from dividing by zero: such a line is simply
    // 1 inside and 0 outside. With a soft edge of 0.667, a distance of 0.5 gives 0.75.
    if (dist >= softEdge)
        return 1;
    return dist < 0 ? 0 : dist / softEdge;
}

double ProgramTestFloorMod(double x, double y) { return x - y * std::floor(x / y); }

// Float results reach the framebuffer rounded to bytes, and llvmpipe
// interpolates in single precision: one step either way.
constexpr int KProgramTestByteTolerance = 1;

} // namespace

TEST(GpuPrograms, AllNineLinkOnBothContextsAndFailuresCarryTheLog) {
    for (GlApi api : {GlApi::Es2, GlApi::DesktopCompatibility}) {
        SCOPED_TRACE(api == GlApi::Es2 ? "OpenGL ES 2.0" : "desktop compatibility profile");
        TGlTestContext gl(api, 16, 16);
        ASSERT_TRUE(gl.Ready());
        {
            // The inner block ends the helper's life while its context still exists, and before
            // the broken programs are tried. The raw shader pointers below are valid only within
            // it.
            const COpenGLESVectorTileHelper helper(gl.Context());
            const CShader* shaders[9] = {helper.HachureShader().get(),
                                         helper.PolygonShader().get(),
                                         helper.SingleColorPolygonShader().get(),
                                         helper.LineShader().get(),
                                         helper.DashedLineShader().get(),
                                         helper.AlphaTextureShader().get(),
                                         helper.ColorTextureShader().get(),
                                         helper.LabelTextureShader().get(),
                                         helper.RepeatingTextureShader().get()};
            for (const CShader* shader : shaders) {
                // Fatal, because the next line dereferences the pointer.
                ASSERT_NE(shader, nullptr);
                EXPECT_TRUE(gl.Gl().glIsProgram(shader->Program()));
            }
            // Starts at -1 so that a query that writes nothing cannot pass for the expected 0,
            // which means that building the helper left no program current.
            GLint current = -1;
            gl.Gl().glGetIntegerv(GL_CURRENT_PROGRAM, &current);
            EXPECT_EQ(current, 0);
        }
        // Assigning an int to the vec4 gl_FragColor is a type error, so this fails in the compile
        // stage, before linking.
        const std::string compile =
            ProgramTestFailure(gl.Gl(), KProgramTestVertex, "#version 100\nvoid main() { gl_FragColor = 1; }\n");
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test. The size check after it demands some text beyond the prefix, namely the
        // log.
        EXPECT_EQ(compile.rfind("shader compilation failed: ", 0), 0u) << compile;
        EXPECT_GT(compile.size(), std::string("shader compilation failed: ").size()) << "no compiler log";
        // The fragment stage reads a varying the vertex stage never writes: each compiles, the pair does not link.
        const std::string link = ProgramTestFailure(gl.Gl(), KProgramTestVertex,
                                                    "#version 100\nprecision mediump float;\nvarying vec4 v_missing;\n"
                                                    "void main() { gl_FragColor = v_missing; }\n");
        EXPECT_EQ(link.rfind("shader program link failed: ", 0), 0u) << link;
        EXPECT_GT(link.size(), std::string("shader program link failed: ").size()) << "no linker log";
        // A failed compile or link is recorded in the shader or program object and raises no GL
        // error, so even after both failures the error flag has to be clear.
        EXPECT_EQ(gl.Gl().glGetError(), GLenum(GL_NO_ERROR));
    }
}

TEST(GpuPrograms, StrokeProgramsDrawTheirFormulas) {
    TGlTestContext gl(GlApi::Es2, KProgramTestSize, KProgramTestSize);
    ASSERT_TRUE(gl.Ready());
    QOpenGLFunctions& f = gl.Gl();
    const COpenGLESVectorTileHelper helper(gl.Context());
    const Transform3D toClip = ProgramTestPixelsToClip();

    {
        SCOPED_TRACE("hachure");
        // Stripes 2.5 pixels wide every 8: the fragment at x = 2.5, exactly
        // the stroke width, passes the first test and is multiplied by 0.
        const CHachureShader& shader = *helper.HachureShader();
        ClearProgramTestFrame(f);
        shader.Use(toClip);
        // Opaque white makes the expected red and alpha equal, so both channels show the stripe
        // factor directly.
        SetColorUniform(f, shader.color, Color(Color::OpaqueWhite));
        const float strokeWidth = 2.5f, interval = 8;
        f.glUniform1f(shader.strokeWidth, strokeWidth);
        f.glUniform1f(shader.interval, interval);
        // An identity angle leaves the stripes vertical, so the expected value depends on the
        // column alone and one row is enough. The identity is its own transpose, so the element
        // order of the copy makes no difference.
        const Transform3D identity;
        GLfloat identityColumns[16];
        for (int i = 0; i < 16; i++)
            identityColumns[i] = GLfloat(identity.m[i]);
        f.glUniformMatrix4fv(shader.angleTransform, 1, GL_FALSE, identityColumns);
        DrawProgramTestQuad(f, shader.vertexPosition, 0, 0, KProgramTestSize, KProgramTestSize);
        const TRgbaImage image = gl.ReadPixels();
        // Sixteen columns cover two intervals of 8, so the repeat is checked as well as the
        // stripe.
        for (int32_t column = 0; column < 16; column++) {
            SCOPED_TRACE(column);
            const double x = ProgramTestFloorMod(column + 0.5, interval);
            double factor = 0;
            // Column 0 has its centre at x = 0.5 and gets 0.5, an alpha of 127.5. Column 1 is at
            // 1.5, exactly 1 from both edges, and stays at 1. Column 2 is at 2.5 and gets 1 * 0 =
            // 0; column 3 is past the stroke.
            if (x <= strokeWidth) {
                factor = 1;
                if (x < 1)
                    factor *= x;
                if (strokeWidth - x < 1)
                    factor *= strokeWidth - x;
            }
            // The extra 0.5 covers the rounding of the framebuffer's bytes, since the expected
            // value is left as a fraction.
            EXPECT_NEAR(GlPixelAt(image, column, 10).alpha, 255 * factor, KProgramTestByteTolerance + 0.5);
            EXPECT_NEAR(GlPixelAt(image, column, 10).red, 255 * factor, KProgramTestByteTolerance + 0.5);
        }
        EXPECT_EQ(GlPixelAt(image, 2, 10).alpha, 0) << "x equal to the stroke width";
        EXPECT_EQ(GlPixelAt(image, 1, 10).alpha, 255);
    }
    {
        SCOPED_TRACE("line");
        // A horizontal line along y = 32 in a quad 6 pixels high: a_uv packs
        // v = -2 at the top and +2 at the bottom, 1.5 pixels per unit. Half
        // width 1.5 units (2.25 pixels) with a soft edge of 1 pixel.
        const CLineShader& shader = *helper.LineShader();
        ClearProgramTestFrame(f);
        shader.Use(toClip);
        const double unitPixels = 1.5, halfWidth = 1.5, softEdge = 1 / unitPixels;
        f.glUniform2f(shader.lineWidth, GLfloat(halfWidth), GLfloat(softEdge));
        // The colour has no array enabled, so this constant value serves all the vertices.
        f.glVertexAttrib4f(GLuint(shader.vertexColor), 1, 1, 1, 1);
        // Puts two small integers into one float as base-16 digits, each shifted by 2 so that it
        // is not negative: u = 0 with v = -2 gives 2, and with v = 2 gives 66. u + 2 has to stay
        // below 16 or it would spill into v.
        auto packed = [](int u, int v) { return float(16 * (v + 2) + (u + 2)); };
        const float uv[4] = {packed(0, -2), packed(0, -2), packed(0, 2), packed(0, 2)};
        DrawProgramTestQuad(f, shader.vertexPosition, 0, 29, KProgramTestSize, 35, shader.uv, uv);
        const TRgbaImage image = gl.ReadPixels();
        // Takes in two rows beyond the quad on either side, where nothing may be drawn.
        for (int32_t row = 27; row < 37; row++) {
            SCOPED_TRACE(row);
            // Row 31 is 0.33 units from the centre, 1.17 inside the edge, and is opaque. Row 30 is
            // at 1 unit, 0.5 inside, which gives 0.75 or about 191. Row 29 is at 1.67 units, past
            // the half width, and gives 0.
            const double v = std::abs(row + 0.5 - 32) / unitPixels;
            const double inside = row >= 29 && row < 35 ? 1 : 0;
            EXPECT_NEAR(GlPixelAt(image, 20, row).alpha, 255 * inside * ProgramTestEdgeFactor(halfWidth - v, softEdge),
                        KProgramTestByteTolerance + 0.5);
        }
        EXPECT_EQ(GlPixelAt(image, 20, 31).alpha, 255) << "opaque centre";
        EXPECT_EQ(GlPixelAt(image, 20, 32).alpha, 255) << "opaque centre";
        const int ramp = GlPixelAt(image, 20, 30).alpha;
        EXPECT_GT(ramp, 0);
        EXPECT_LT(ramp, 255) << "a one-pixel ramp";
        EXPECT_EQ(GlPixelAt(image, 20, 29).alpha, 0);
    }
    {
        SCOPED_TRACE("dashed line");
        // Width 4 pixels in a quad as high as the width, distances in line
        // widths along it from 1.5 (one whole period of 4/2 on at the left).
        const CDashedLineShader& shader = *helper.DashedLineShader();
        const float width = 4;
        const struct {
            const char* name;
            std::vector<double> dashes;
        } cases[] = {{"no dashes draw nothing", {}}, {"4 on, 2 off", {4, 2}}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            ClearProgramTestFrame(f);
            shader.Use(toClip);
            // The empty case passes a count of 0, for which data() may be null.
            shader.SetDashUniforms(width, c.dashes.data(), c.dashes.size(), 1);
            f.glVertexAttrib4f(GLuint(shader.vertexColor), 1, 1, 1, 1);
            const float start = 1.5f, end = start + KProgramTestSize / width;
            // The size of the value is the distance along the line and its sign tells the top edge
            // from the bottom one. A distance of 0 would carry no sign, so the start has to be
            // above it.
            const float distances[4] = {-start, -end, start, end};
            DrawProgramTestQuad(f, shader.vertexPosition, 0, 28, KProgramTestSize, 36, shader.uv, distances);
            const TRgbaImage image = gl.ReadPixels();
            // Cumulative ends in widths: a short array repeats its last end and a period of 0 becomes 1.
            double ends[4] = {0, 0, 0, 0}, sum = 0;
            // Dashes of 4 and 2 at width 4 end at 1, 1.5, 1.5 and 1.5, so the second dash is empty
            // and the period is 1.5 widths, or 6 pixels.
            for (size_t i = 0; i < 4; i++) {
                if (i < c.dashes.size())
                    sum += c.dashes[i] / width;
                ends[i] = sum;
            }
            // Keeps the modulo below from dividing by zero. With no dashes the other ends stay 0,
            // so no phase counts as on.
            if (ends[3] <= 0)
                ends[3] = 1;
            // Across the line one unit is half the width, here 2 pixels, so k = 0.5 is one pixel.
            // The half width with half a pixel added is 2.5 pixels, or 1.25 units.
            const double k = 2.0 / width, lineHalf = (width * 0.5 + 0.5) * k;
            int drawn = 0;
            for (int32_t column = 0; column < KProgramTestSize; column++) {
                SCOPED_TRACE(column);
                // Column 0 lies at 1.5 + 0.125 = 1.625 widths, a phase of 0.125, which is on.
                // Column 4 lies at 2.625, a phase of 1.125, which falls in the gap between 1 and
                // 1.5.
                const double phase = ProgramTestFloorMod(start + (column + 0.5) / width, ends[3]);
                const bool on = phase < ends[0] || (phase >= ends[1] && phase < ends[2]);
                for (int32_t row : {28, 31, 33, 35}) {
                    // Rows 31 and 33 are 0.25 and 0.75 units from the centre and come out opaque;
                    // rows 28 and 35 are at 1.75, beyond 1.25, and stay empty although the quad
                    // covers them.
                    const double side = std::abs((row + 0.5 - 32) / 4 * 2);
                    const double expected = on ? 255 * ProgramTestEdgeFactor(lineHalf - side, k) : 0;
                    EXPECT_NEAR(GlPixelAt(image, column, row).alpha, expected, KProgramTestByteTolerance + 0.5)
                        << "row " << row;
                }
                drawn += GlPixelAt(image, column, 31).alpha > 0 ? 1 : 0;
            }
            // Ten whole periods give 40 drawn columns, and the 4 columns left over fall in the
            // next dash.
            EXPECT_EQ(drawn, c.dashes.empty() ? 0 : 44) << "4 of every 6 pixels over 64";
        }
    }
}

TEST(GpuPrograms, TextureProgramsDrawTheirFormulas) {
    TGlTestContext gl(GlApi::Es2, KProgramTestSize, KProgramTestSize);
    ASSERT_TRUE(gl.Ready());
    QOpenGLFunctions& f = gl.Gl();
    const COpenGLESVectorTileHelper helper(gl.Context());
    GLuint texture = 0;
    f.glGenTextures(1, &texture);
    f.glActiveTexture(GL_TEXTURE0);
    f.glBindTexture(GL_TEXTURE_2D, texture);
    // The default minifying filter needs mipmaps; with just level 0 uploaded, the texture would be
    // incomplete and sample as black. These settings stay with the texture object when the second
    // block uploads a new image.
    f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Clamping means the repeats checked in the second block have to come from the shader, not
    // from GL's own wrapping.
    f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    {
        SCOPED_TRACE("label fade");
        const CLabelTextureShader& shader = *helper.LabelTextureShader();
        const uint8_t solid[4] = {200, 100, 40, 255};
        f.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, solid);
        // The factor is not simply the sum of the two parameters: 0.75 and 0.25 give 1, but 0 and
        // 1 give 0.
        const struct {
            float fade[2];
            double factor;
        } cases[] = {
            {{1, 0}, 1},
            {{0.25f, 0}, 0.25},
            {{0.75f, 0.25f}, 1},
            {{0, 1}, 0},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "fade " << c.fade[0] << ", " << c.fade[1]);
            // An opaque green background shows whether the quad replaced the frame: at factor 0
            // green and alpha must both drop to 0, which they would not do if nothing were drawn.
            f.glClearColor(0, 1, 0, 1);
            f.glClear(GL_COLOR_BUFFER_BIT);
            // The identity is enough here because the quad's corners are already in clip space and
            // fill the frame.
            shader.Use(Transform3D());
            f.glUniform1i(shader.texture, 0);
            f.glUniform2f(shader.fadeParams, c.fade[0], c.fade[1]);
            f.glVertexAttrib2f(GLuint(shader.textureCoord), 0.5f, 0.5f);
            DrawProgramTestQuad(f, shader.vertexPosition, -1, -1, 1, 1);
            const TGlPixel pixel = GlPixelAt(gl.ReadPixels(), 32, 32);
            EXPECT_NEAR(pixel.red, 200 * c.factor, KProgramTestByteTolerance + 0.5);
            EXPECT_NEAR(pixel.green, 100 * c.factor, KProgramTestByteTolerance + 0.5);
            EXPECT_NEAR(pixel.alpha, 255 * c.factor, KProgramTestByteTolerance + 0.5);
        }
        // A triangle whose vertices all have w = -1 lies behind the eye: left
        // undivided, OpenGL clips it away; divided by w it would cover the
        // middle of the frame mirrored.
        f.glClearColor(0, 1, 0, 1);
        f.glClear(GL_COLOR_BUFFER_BIT);
        // The last case left a factor of 0; at full strength a triangle drawn by mistake would
        // show the texel's red of 200.
        f.glUniform2f(shader.fadeParams, 1, 0);
        // Divided by w, the corners would be (1, 1), (-3, 1) and (1, -3), a triangle that covers
        // the whole frame. Undivided, no x can satisfy -w <= x <= w when w is -1.
        const float behind[12] = {-1, -1, 0, -1, 3, -1, 0, -1, -1, 3, 0, -1};
        // Four components are passed so that w comes from the array; the quad helper passes two,
        // for which GL fills in w = 1.
        f.glVertexAttribPointer(GLuint(shader.vertexPosition), 4, GL_FLOAT, GL_FALSE, 0, behind);
        f.glEnableVertexAttribArray(GLuint(shader.vertexPosition));
        f.glDrawArrays(GL_TRIANGLES, 0, 3);
        f.glDisableVertexAttribArray(GLuint(shader.vertexPosition));
        const TGlPixel pixel = GlPixelAt(gl.ReadPixels(), 32, 32);
        EXPECT_EQ(pixel.green, 255) << "the triangle behind the eye was drawn";
        EXPECT_EQ(pixel.red, 0);
    }
    {
        SCOPED_TRACE("repeating texture");
        // Sixteen distinct texels; with whole-pixel anchors every window pixel
        // samples a texel centre, so linear filtering gives the texel itself.
        const CRepeatingTextureShader& shader = *helper.RepeatingTextureShader();
        uint8_t texels[4][4][4];
        for (int row = 0; row < 4; row++)
            for (int column = 0; column < 4; column++) {
                // Red encodes the column and green the row in steps of 60, far above the
                // tolerance, so a pixel tells which texel it came from.
                const uint8_t pixel[4] = {uint8_t(60 * column), uint8_t(60 * row), 100, 255};
                std::copy_n(pixel, 4, texels[row][column]);
            }
        f.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        const struct { float x, y; } anchors[] = {{0, 0}, {1, 2}, {-3, 5}};
        for (const auto& anchor : anchors) {
            SCOPED_TRACE(testing::Message() << "anchor " << anchor.x << ", " << anchor.y);
            ClearProgramTestFrame(f);
            shader.Use(Transform3D());
            f.glUniform1i(shader.texture, 0);
            f.glUniform2f(shader.textureSize, 4, 4);
            f.glUniform2f(shader.patternAnchor, anchor.x, anchor.y);
            DrawProgramTestQuad(f, shader.vertexPosition, -1, -1, 1, 1);
            const TRgbaImage image = gl.ReadPixels();
            // Eight pixels each way span two repeats of the 4-texel pattern.
            for (int32_t y = 0; y < 8; y++)
                for (int32_t x = 0; x < 8; x++) {
                    SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
                    // GL counts window rows from the bottom, the image from the top: y = 0 is
                    // window row 63.
                    const int32_t windowY = KProgramTestSize - 1 - y;
                    // With an anchor of -3, x = 0 gives -2.5, which wraps to 1.5 and so column 1.
                    const int column = int(ProgramTestFloorMod(x + 0.5 + anchor.x, 4));
                    // Texel rows run against window y. With an anchor of 0, the top image row
                    // gives 63.5 mod 4 = 3.5 and so texel row 0, which leaves the pattern upright.
                    const int row = 3 - int(ProgramTestFloorMod(windowY + 0.5 + anchor.y, 4));
                    const TGlPixel pixel = GlPixelAt(image, x, y);
                    EXPECT_NEAR(pixel.red, texels[row][column][0], KProgramTestByteTolerance);
                    EXPECT_NEAR(pixel.green, texels[row][column][1], KProgramTestByteTolerance);
                }
        }
    }
    // Has to happen while the context still exists; gl is destroyed at the end of the test.
    f.glDeleteTextures(1, &texture);
}
