#pragma once

#include <cstdint>
#include <functional>
#include <memory>

class QOpenGLContext;

namespace ZandrivelCore {

class CVectorTileHelper;
class CVectorTileServer;
class Framework;

// A map view's GPU renderer: the only owner of its tile server, which the
// framework hears of weakly. Released before the framework, with the view's
// context current.
class CMapRenderer {
public:
    explicit CMapRenderer(std::shared_ptr<CVectorTileServer> server) noexcept : m_server(std::move(server)) {}
    // Draws one frame of the map with the view's context current.
    void DrawFrame();
    // The tile server that draws the frames.
    CVectorTileServer& Server() const noexcept { return *m_server; }

private:
    std::shared_ptr<CVectorTileServer> m_server;
};

// Makes the back end of a renderer in a context: the OpenGL ES one unless a test replaced it.
using TBackEndMaker = std::function<std::shared_ptr<CVectorTileHelper>(QOpenGLContext&)>;

// Makes and starts the renderer of the framework in the current context.
// Null with the code of the failure: a Result's own, Result::NoMemory, and
// Result::General for anything else (a shader that does not compile, a
// thread that does not start).
std::unique_ptr<CMapRenderer> CreateMapRenderer(Framework& framework, QOpenGLContext& context, uint32_t& code);

// Test seam: the back end every later CreateMapRenderer makes; empty restores the OpenGL ES one.
void SetBackEndMakerForTesting(TBackEndMaker maker);

} // namespace ZandrivelCore
