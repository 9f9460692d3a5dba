#pragma once

#include <cstdint>

namespace ZandrivelCore {

// What tile and label draw data share: built on a worker thread without any
// OpenGL call, uploaded once on the thread of the OpenGL ES context.
class CDrawDataBase {
public:
    CDrawDataBase() = default;
    CDrawDataBase(const CDrawDataBase&) = delete;
    CDrawDataBase& operator=(const CDrawDataBase&) = delete;
    virtual ~CDrawDataBase() = default;
    // Creates the buffers and textures from the prepared data and frees that
    // data; the context must be current. False when OpenGL reported an error.
    virtual bool Upload() = 0;

    // The zoom level of the tile the data belongs to (0 for labels); the
    // frame sets it, and substitute tiles draw where the stencil holds it.
    int32_t zoomLevel = 0;
};

} // namespace ZandrivelCore
