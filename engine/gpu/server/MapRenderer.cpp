/*
 * Builds a view's renderer as one guarded sequence: the tile server is made, registered with the
 * framework and then started, with a replaced back end or the OpenGL ES one. A failure at any step
 * becomes a code and a null renderer. The replaceable maker is one object for the whole process,
 * reached under its own mutex.
 */
#include "gpu/server/MapRenderer.h"

#include "api/framework/Framework.h"
#include "foundation/core/Result.h"
#include "gpu/backend/OpenGLESVectorTileHelper.h"
#include "gpu/server/VectorTileServer.h"

#include <mutex>

namespace ZandrivelCore {

namespace {

std::mutex& BackEndMakerMutex() {
    static std::mutex mutex;
    return mutex;
}

TBackEndMaker& BackEndMaker() {
    static TBackEndMaker maker;
    return maker;
}

} // namespace

void CMapRenderer::DrawFrame() { m_server->DrawFrame(); }

void SetBackEndMakerForTesting(TBackEndMaker maker) {
    const std::lock_guard lock(BackEndMakerMutex());
    BackEndMaker() = std::move(maker);
}

std::unique_ptr<CMapRenderer> CreateMapRenderer(Framework& framework, QOpenGLContext& context, uint32_t& code) {
    std::unique_ptr<CMapRenderer> renderer;
    // Everything is caught: the caller is the view's OpenGL set-up, which Qt calls.
    code = ResultOf([&] {
        auto server = std::make_shared<CVectorTileServer>(framework);
        auto made = std::make_unique<CMapRenderer>(server);
        framework.AddObserver(server);
        TBackEndMaker maker;
        {
            // The maker is copied under the lock and called after it is released, so a slow maker
            // holds up no other caller.
            const std::lock_guard lock(BackEndMakerMutex());
            maker = BackEndMaker();
        }
        if (maker)
            server->Start(maker(context));
        else
            server->StartOpenGLES(context);
        renderer = std::move(made);
    });
    if (code != Result::Success)
        renderer.reset();
    return renderer;
}

} // namespace ZandrivelCore
