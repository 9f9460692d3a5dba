#include "gpu/groups/GluTessellation.h"

#include "foundation/core/CallbackBarrier.h"

#include <deque>
#include <memory>

#include <GL/glu.h>

namespace ZandrivelCore {

namespace {

// What the callbacks of one tessellation share. Vertices made at crossings
// live here until the triangles are copied out.
struct TGluTessellationState {
    TCallbackBarrier barrier;
    std::deque<TTessellatorVertex> madeVertices;
    std::vector<TTessellatorVertex> corners;
    bool failed = false;
};

TGluTessellationState& GluStateOf(void* polygonData) { return *static_cast<TGluTessellationState*>(polygonData); }

void GLAPIENTRY GluTessBegin(GLenum, void*) {}

// With an edge-flag callback the tessellator gives independent triangles
// only; the flags themselves mean nothing here.
void GLAPIENTRY GluTessEdgeFlag(GLboolean, void*) {}

void GLAPIENTRY GluTessVertex(void* vertexData, void* polygonData) {
    TGluTessellationState& state = GluStateOf(polygonData);
    state.barrier.Run([&] { state.corners.push_back(*static_cast<const TTessellatorVertex*>(vertexData)); });
}

void GLAPIENTRY GluTessCombine(GLdouble coords[3], void* vertexData[4], GLfloat weights[4], void** outData,
                               void* polygonData) {
    TGluTessellationState& state = GluStateOf(polygonData);
    *outData = nullptr;
    state.barrier.Run([&] {
        TTessellatorVertex made{coords[0], coords[1], 0};
        for (int i = 0; i < 4; i++)
            if (vertexData[i])
                made.z += double(weights[i]) * static_cast<const TTessellatorVertex*>(vertexData[i])->z;
        state.madeVertices.push_back(made);
        *outData = &state.madeVertices.back();
    });
    // The tessellator needs some vertex: a failed combine keeps the first.
    if (!*outData)
        *outData = vertexData[0];
}

void GLAPIENTRY GluTessError(GLenum, void* polygonData) { GluStateOf(polygonData).failed = true; }

struct TGluTessellatorDeleter {
    void operator()(GLUtesselator* tessellator) const noexcept { gluDeleteTess(tessellator); }
};

using GluCallback = void(GLAPIENTRY*)();

} // namespace

bool TessellateOddWinding(const std::vector<std::vector<TTessellatorVertex>>& contours,
                          std::vector<TTessellatorVertex>& corners) {
    const std::unique_ptr<GLUtesselator, TGluTessellatorDeleter> tessellator(gluNewTess());
    if (!tessellator)
        return false;
    GLUtesselator* tess = tessellator.get();
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<GluCallback>(&GluTessBegin));
    gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<GluCallback>(&GluTessEdgeFlag));
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<GluCallback>(&GluTessVertex));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<GluCallback>(&GluTessCombine));
    gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<GluCallback>(&GluTessError));
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
    gluTessNormal(tess, 0, 0, 1);
    TGluTessellationState state;
    gluTessBeginPolygon(tess, &state);
    for (const std::vector<TTessellatorVertex>& contour : contours) {
        gluTessBeginContour(tess);
        // The tessellator copies the coordinates but hands the data pointers
        // back until the polygon ends; the contours are the caller's and stay put.
        for (const TTessellatorVertex& vertex : contour) {
            GLdouble coords[3] = {vertex.x, vertex.y, 0};
            gluTessVertex(tess, coords, const_cast<TTessellatorVertex*>(&vertex));
        }
        gluTessEndContour(tess);
    }
    gluTessEndPolygon(tess);
    if (state.failed || state.barrier.Caught() || state.corners.size() % 3 != 0)
        return false;
    corners.insert(corners.end(), state.corners.begin(), state.corners.end());
    return true;
}

} // namespace ZandrivelCore
