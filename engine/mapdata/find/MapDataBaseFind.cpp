/*
 * Runs finds over the layers of one map database. Each layer searched gets a context of its own,
 * which is started with a layer request and then read object by object until it yields null. Found
 * objects are moved into a callback, which ends the find by answering false. Find picks layers by
 * pattern and filters by text, while FindInLayer reads one named layer, optionally under a
 * condition.
 */
#include "foundation/core/Result.h"
#include "geometry/ops/ClipRegion.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/db/MapDataContext.h"
#include "mapdata/db/ObjectCondition.h"
#include "mapdata/find/FindRequest.h"
#include "mapdata/objects/MapObject.h"

#include <vector>

namespace ZandrivelCore {

namespace {

// Every layer of a find, when the request names none.
constexpr char16_t KEveryLayer[] = u"*";

bool Late(const std::optional<FindDeadline>& deadline) {
    // The steady clock keeps the limit unaffected by changes to the system time; without a
    // deadline nothing is late.
    return deadline && std::chrono::steady_clock::now() > *deadline;
}

} // namespace

void CMapDataBase::Find(MapObjectCallback callback, const TFindRequest& request, std::optional<FindDeadline> deadline) {
    RefreshLayers();
    const size_t count = m_layers.size();
    std::vector<bool> searched(count, false);
    const Rect& rect = request.region.Bounds();
    // An empty region skips this test, so it reaches the layers instead of ending the find here.
    if (!rect.IsEmpty() && !WidenedExtent().Intersects(rect))
        return;
    const std::vector<String> everyLayer = {String(KEveryLayer)};
    const std::vector<String>& patterns = request.layers.empty() ? everyLayer : request.layers;
    for (const String& pattern : patterns) {
        for (size_t i = 0; i < count; ++i) {
            if (searched[i] || !m_layers[i]->LayerMatch(pattern))
                continue;
            // Set before Start, so a layer that matches several patterns, or whose context does
            // not start, is tried only once.
            searched[i] = true;
            TLayerRequest layerRequest;
            layerRequest.layerName = *m_layers[i];
            layerRequest.region = request.region;
            layerRequest.selector = RequestSelector::FindByLayer;
            const std::unique_ptr<CMapDataContext> context = CreateContext();
            if (!context->Start(layerRequest))
                continue;
            for (;;) {
                // Checked before each read, not each match, so a find whose text matches nothing
                // still stops. Objects already handed over stay with the caller.
                if (Late(deadline))
                    return;
                MapObjectPointer object = context->Next();
                if (!object)
                    break;
                if (FindTextMatches(*object, request) && !callback(std::move(object)))
                    return;
            }
        }
    }
}

void CMapDataBase::FindInLayer(const MString& layerName, const ClipRegion& region, MapObjectCallback callback,
                               const MString* condition) {
    TLayerRequest request;
    request.layerName = layerName;
    request.region = region;
    request.selector = RequestSelector::FindByLayer;
    // A null and an empty condition mean the same: the request goes out without one.
    if (condition && !condition->Empty())
        request.condition = CompileConditionList(*condition);
    const std::unique_ptr<CMapDataContext> context = CreateContext();
    if (!context->Start(request))
        return;
    while (MapObjectPointer object = context->Next())
        if (!callback(std::move(object)))
            return;
}

void CMapDataBase::FindInLayerWithFunction(const MString& layerName, const ClipRegion& region,
                                           std::vector<MapObjectPointer>& objects, const MString* condition) {
    // Appends to what the vector already holds, and answers true each time so that the layer is
    // read to its end.
    FindInLayer(
        layerName, region,
        [&](MapObjectPointer object) {
            objects.push_back(std::move(object));
            return true;
        },
        condition);
}

} // namespace ZandrivelCore
