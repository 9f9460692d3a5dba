/*
 * Creates an off-screen OpenGL context through Qt, with its own framebuffer of a fixed size, and
 * reads the drawn pixels back for image comparisons. Construction goes step by step and stops at
 * the first failure, recording a test failure and leaving the framebuffer name at 0, which is what
 * readiness is judged by. Drawing and reading both go to the framebuffer that is currently bound,
 * so a test that binds another has to bind this one again before reading. Destruction copes with a
 * context that got only part of the way.
 */
#include "gpu/GlTestContext.h"

#include <algorithm>

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSurfaceFormat>

#include <gtest/gtest.h>

namespace ZandrivelCore::Testing {

namespace {

// GL_DEPTH24_STENCIL8_OES has the value of the desktop name; ES 2.0 has no
// combined format of its own, and Mesa offers the extension everywhere.
constexpr GLenum KGlTestDepthStencil = 0x88F0;

QSurfaceFormat GlTestFormat(GlApi api) {
    QSurfaceFormat format;
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    if (api == GlApi::Es2) {
        format.setRenderableType(QSurfaceFormat::OpenGLES);
        format.setVersion(2, 0);
    } else {
        // A core profile has no GL_ALPHA textures: compatibility only.
        format.setRenderableType(QSurfaceFormat::OpenGL);
        format.setProfile(QSurfaceFormat::CompatibilityProfile);
        format.setVersion(2, 1);
    }
    return format;
}

} // namespace

// The surface member is declared before the context, so it is destroyed after it and outlives the
// context that was made current on it.
TGlTestContext::TGlTestContext(GlApi api, int32_t width, int32_t height)
    : m_surface(std::make_unique<QOffscreenSurface>()), m_context(std::make_unique<QOpenGLContext>()), m_width(width),
      m_height(height) {
    const QSurfaceFormat format = GlTestFormat(api);
    // The format must be set before create() to take effect, and surface and context share it so
    // that the context can be made current on this surface.
    m_surface->setFormat(format);
    m_surface->create();
    m_context->setFormat(format);
    if (!m_context->create() || !m_context->makeCurrent(m_surface.get())) {
        ADD_FAILURE() << "no OpenGL context of the kind asked for";
        return;
    }
    // The requested format is only a wish: a platform may create a context of another kind, and a
    // test would then run against the wrong API.
    if ((api == GlApi::Es2) != m_context->isOpenGLES()) {
        ADD_FAILURE() << "the context made is not of the kind asked for";
        return;
    }
    QOpenGLFunctions& gl = *m_context->functions();
    GLuint names[2] = {0, 0};
    gl.glGenRenderbuffers(2, names);
    m_colorBuffer = names[0];
    m_depthStencilBuffer = names[1];
    gl.glBindRenderbuffer(GL_RENDERBUFFER, m_colorBuffer);
    // RGBA8 (GL_RGBA8_OES in ES): four whole bytes, as the bitmap path draws.
    gl.glRenderbufferStorage(GL_RENDERBUFFER, 0x8058, width, height);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, m_depthStencilBuffer);
    gl.glRenderbufferStorage(GL_RENDERBUFFER, KGlTestDepthStencil, width, height);
    GLuint framebuffer = 0;
    gl.glGenFramebuffers(1, &framebuffer);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_colorBuffer);
    // ES 2.0 has no combined depth and stencil attachment point, so the same renderbuffer is
    // attached to both points separately.
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_depthStencilBuffer);
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_depthStencilBuffer);
    if (gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        ADD_FAILURE() << "the test framebuffer is incomplete";
        // The name is still local here, so it is deleted on the spot. The renderbuffers are
        // already in members and are left to the destructor.
        gl.glDeleteFramebuffers(1, &framebuffer);
        return;
    }
    // Stored only once the framebuffer is complete, because a nonzero value makes Ready() true.
    m_framebuffer = framebuffer;
    gl.glViewport(0, 0, width, height);
}

TGlTestContext::~TGlTestContext() {
    // Deletions go to whichever context is current, and a test may have switched to another, so
    // this one is made current first. If it was never created there is nothing to delete.
    if (m_context->isValid() && m_context->makeCurrent(m_surface.get())) {
        QOpenGLFunctions& gl = *m_context->functions();
        gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (m_framebuffer != 0)
            gl.glDeleteFramebuffers(1, &m_framebuffer);
        const GLuint names[2] = {m_colorBuffer, m_depthStencilBuffer};
        // OpenGL ignores the name 0 here, so this also holds when construction stopped before the
        // buffers were generated.
        gl.glDeleteRenderbuffers(2, names);
        m_context->doneCurrent();
    }
}

QOpenGLFunctions& TGlTestContext::Gl() const noexcept { return *m_context->functions(); }

void TGlTestContext::BindFramebuffer() const { Gl().glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer); }

// Reads whatever framebuffer is bound. After drawing elsewhere, call BindFramebuffer() first.
TRgbaImage TGlTestContext::ReadPixels() const {
    TRgbaImage image;
    image.width = m_width;
    image.height = m_height;
    // Widened before multiplying, so that a large image cannot overflow 32-bit arithmetic.
    image.rgba.resize(size_t(m_width) * size_t(m_height) * 4);
    QOpenGLFunctions& gl = Gl();
    gl.glFinish();
    // Rows are copied below as exactly width * 4 bytes. With an alignment of 8, a width of 3 would
    // be padded from 12 to 16 bytes and the rows would no longer line up.
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    std::vector<uint8_t> bottomUp(image.rgba.size());
    gl.glReadPixels(0, 0, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    const size_t rowBytes = size_t(m_width) * 4;
    // Flips the rows: with a height of 4, row 0 of the image comes from row 3 of the buffer.
    for (int32_t row = 0; row < m_height; row++)
        std::copy_n(bottomUp.data() + size_t(m_height - 1 - row) * rowBytes, rowBytes,
                    image.rgba.data() + size_t(row) * rowBytes);
    return image;
}

// The coordinates are not checked and must lie inside the image. With a width of 4, pixel (1, 2)
// starts at byte (2 * 4 + 1) * 4 = 36.
TGlPixel GlPixelAt(const TRgbaImage& image, int32_t x, int32_t y) {
    const uint8_t* pixel = image.rgba.data() + (size_t(y) * size_t(image.width) + size_t(x)) * 4;
    return {pixel[0], pixel[1], pixel[2], pixel[3]};
}

} // namespace ZandrivelCore::Testing
