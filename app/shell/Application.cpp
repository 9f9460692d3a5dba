/*
 * Prepares the process for the map views: open-file limit, OpenGL surface format and the names
 * QSettings uses. One format builder serves both the OpenGL ES default set first and the desktop
 * one that replaces it when a trial ES context fails. The trial needs the application object; the
 * first request must come before it.
 */
#include "shell/Application.h"

#include <algorithm>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>

uint64_t RaisedOpenFileLimit(uint64_t softLimit, uint64_t hardLimit) noexcept {
    // Soft 1024 with hard 4096 gives 4096; soft 65536 with hard 65536 stays 65536.
    uint64_t wanted = std::min(KWantedOpenFiles, hardLimit);
    return std::max(softLimit, wanted);
}

void RaiseOpenFileLimit() noexcept {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return;
    // RLIM_INFINITY is the largest rlim_t, so min and max treat it as unlimited.
    rlim_t raised = static_cast<rlim_t>(RaisedOpenFileLimit(limit.rlim_cur, limit.rlim_max));
    if (raised == limit.rlim_cur)
        return;
    limit.rlim_cur = raised;
    setrlimit(RLIMIT_NOFILE, &limit);
}

namespace {

// The depth buffer serves the 3-D buildings, the stencil the substitute tiles.
QSurfaceFormat MapViewSurfaceFormat(QSurfaceFormat::RenderableType type) {
    QSurfaceFormat format;
    format.setRenderableType(type);
    if (type == QSurfaceFormat::OpenGLES) {
        format.setVersion(2, 0);
    } else {
        format.setProfile(QSurfaceFormat::CompatibilityProfile);
        format.setVersion(2, 1);
    }
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    return format;
}

} // namespace

void SetApplicationAttributes() {
    QCoreApplication::setAttribute(Qt::AA_UseOpenGLES, true);
    QSurfaceFormat::setDefaultFormat(MapViewSurfaceFormat(QSurfaceFormat::OpenGLES));
}

void FallBackToDesktopOpenGLWhenNeeded() {
    QOffscreenSurface surface;
    surface.setFormat(MapViewSurfaceFormat(QSurfaceFormat::OpenGLES));
    surface.create();
    QOpenGLContext context;
    context.setFormat(surface.format());
    // Creation alone proves too little: the driver may hand back a desktop context, or one that
    // cannot be made current.
    if (context.create() && context.isOpenGLES() && context.makeCurrent(&surface)) {
        context.doneCurrent();
        return;
    }
    // The default format reaches only surfaces and contexts made later, so this must precede the
    // first map view.
    QSurfaceFormat::setDefaultFormat(MapViewSurfaceFormat(QSurfaceFormat::OpenGL));
}

void SetApplicationIdentity() {
    QCoreApplication::setOrganizationName(QStringLiteral("Zandrivel"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("zandrivel.example"));
    QCoreApplication::setApplicationName(QStringLiteral("Maps"));
}
