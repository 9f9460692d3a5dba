/*
 * Fills a triangle array with symbols repeated along a group's objects, and draws them in the
 * second pass. The constructor chains three steps: the icon drawing paints into a capture context,
 * the context hands outlines to a callback, and the triangulator appends their triangles to the
 * tile's fill array. The group owns one unbroken run of that array, so nothing else may append to
 * it while the constructor runs.
 */
#include "gpu/groups/RepeatedPolygonDrawGroup.h"

#include "gpu/drawdata/LoggingGraphicsContext.h"
#include "gpu/drawdata/OpenGLESVectorTileDrawData.h"
#include "gpu/drawdata/VectorObjectGroup.h"
#include "gpu/groups/PolygonDrawGroup.h"
#include "gpu/groups/PolygonTriangulator.h"
#include "gpu/shaders/ShaderPrograms.h"
#include "graphics/context/Engine.h"
#include "graphics/icons/IconsAlongPath.h"
#include "mapdata/objects/FeatureInfo.h"
#include "mapdata/objects/MapObject.h"

namespace ZandrivelCore {

namespace {

// Strokes of captured symbols are outlined in an engine's scratch buffers,
// which one thread at a time may use: each tile worker keeps its own.
const std::shared_ptr<CEngine>& SymbolCaptureEngineOfThisThread() {
    // Built at a thread's first call and kept until that thread ends, so later groups on the same
    // thread use it again.
    thread_local const std::shared_ptr<CEngine> engine = std::make_shared<CEngine>();
    return engine;
}

} // namespace

CRepeatedPolygonDrawGroup::CRepeatedPolygonDrawGroup(COpenGLESVectorTileDrawData& owner,
                                                     std::shared_ptr<CPolygonShader> polygonShader,
                                                     const TVectorObjectGroup& objectGroup)
    : CDrawGroup(owner, std::move(polygonShader), &objectGroup), m_tile(&owner) {
    key = objectGroup.key + 1;
    std::vector<int16_t>& target = owner.VertexArrays()->fillPositions;
    firstVertex = target.size() / 2;
    vertexCount = 0;
    // Leaving here keeps a valid but empty run, with vertexCount 0.
    if (!objectGroup.repeatedSymbol || !objectGroup.objects)
        return;
    TPolygonTriangulator triangulator(target);
    // The callback adds up what Triangulate returns, and a failed tessellation returns 0, so the
    // count stays in step with the array.
    CLoggingGraphicsContext capture([&](const MPath& path) { vertexCount += triangulator.Triangulate(path); },
                                    SymbolCaptureEngineOfThisThread());
    const bool oneWayOnly = (objectGroup.flags & KObjectGroupSymbolOnOneWayOnly) != 0;
    const MapObjectList& objects = *objectGroup.objects;
    for (size_t i = objectGroup.first; i < objectGroup.end && i < objects.size(); i++) {
        const MapObject& object = *objects[i];
        bool reverse = false;
        if (oneWayOnly) {
            const uint32_t word = object.GetFeatureInfo().Word();
            // Both tests have to pass: a word with its two lowest bits clear is skipped even when
            // the one-way bit is set.
            if ((word & 3) == 0 || (word & FeatureInfo::KOneWay) == 0)
                continue;
            reverse = (word & FeatureInfo::KOneWayBackward) != 0;
        }
        DrawIconsAlongPath(*objectGroup.repeatedSymbol, capture, nullptr, object, reverse, 0,
                           double(objectGroup.symbolSpacing), objectGroup.symbolColor);
    }
}

CRepeatedPolygonDrawGroup::~CRepeatedPolygonDrawGroup() = default;

void CRepeatedPolygonDrawGroup::Draw() {}

void CRepeatedPolygonDrawGroup::DrawSecondPass() {
    DrawPolygonTriangles(*m_tile, static_cast<const CPolygonShader&>(*shader),
                         m_tile->BufferNames()[TTileVertexArrays::FillPositions], firstVertex, vertexCount,
                         symbolColor);
}

} // namespace ZandrivelCore
