#pragma once

#include "support/GoldenImage.h"

#include <cstdint>
#include <memory>

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFunctions;

namespace ZandrivelCore::Testing {

// Which OpenGL a test context is: what the viewer asks for first, and what a
// machine without OpenGL ES gives it instead.
enum class GlApi {
    Es2,
    DesktopCompatibility,
};

// An off-screen OpenGL context, current for the object's life, drawing into a
// framebuffer of the size with depth and stencil, its viewport set to the
// whole of it. Construction fails the test (and Ready() is false) when the
// machine cannot make such a context.
class TGlTestContext {
public:
    TGlTestContext(GlApi api, int32_t width, int32_t height);
    TGlTestContext(const TGlTestContext&) = delete;
    TGlTestContext& operator=(const TGlTestContext&) = delete;
    ~TGlTestContext();

    bool Ready() const noexcept { return m_framebuffer != 0; }
    QOpenGLContext& Context() const noexcept { return *m_context; }
    QOpenGLFunctions& Gl() const noexcept;
    int32_t Width() const noexcept { return m_width; }
    int32_t Height() const noexcept { return m_height; }
    // The framebuffer's pixels, top row first (OpenGL reads bottom up).
    TRgbaImage ReadPixels() const;
    // Binds the test's framebuffer again, after a test bound another.
    void BindFramebuffer() const;

private:
    std::unique_ptr<QOffscreenSurface> m_surface;
    std::unique_ptr<QOpenGLContext> m_context;
    int32_t m_width;
    int32_t m_height;
    uint32_t m_framebuffer = 0;
    uint32_t m_colorBuffer = 0;
    uint32_t m_depthStencilBuffer = 0;
};

// The pixel at (x, y) of an image, x from the left and y from the top: red, green, blue, alpha.
struct TGlPixel {
    int red = 0;
    int green = 0;
    int blue = 0;
    int alpha = 0;
};
TGlPixel GlPixelAt(const TRgbaImage& image, int32_t x, int32_t y);

} // namespace ZandrivelCore::Testing
