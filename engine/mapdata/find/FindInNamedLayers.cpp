#include "mapdata/find/FindInNamedLayers.h"

#include "foundation/core/String.h"
#include "foundation/text/Tokenizer.h"
#include "geometry/ops/ClipRegion.h"
#include "mapdata/db/LayerRequest.h"
#include "mapdata/db/ObjectCondition.h"
#include "mapdata/objects/MapObject.h"

#include <memory>

namespace ZandrivelCore {

namespace {

// A run of spaces and commas is one separator, so no empty pattern arises.
constexpr char16_t KPatternSeparators[] = u" ,";

std::vector<TLayerRequest> LayerRequests(const MString& layers, const ClipRegion& region,
                                         const std::shared_ptr<const MapDataConditionList>& condition) {
    std::vector<TLayerRequest> requests;
    Tokenizer patterns(layers, KPatternSeparators);
    while (patterns.More()) {
        TLayerRequest request;
        request.layerName = String(patterns.Next());
        request.region = region;
        request.clipMode = ClipMode::Whole;
        request.scaleDenominator = 0;
        request.selector = RequestSelector::FindByLayer;
        request.condition = condition;
        requests.push_back(std::move(request));
    }
    return requests;
}

} // namespace

void FindInNamedLayers(const std::vector<CMapDataBase*>& dataBases, const MString& layers, const ClipRegion& region,
                       const MapObjectCallback& callback, const MString* condition) {
    const ClipRegion searched = region.Bounds().IsEmpty() ? ClipRegion(Rect::Unbounded()) : region;
    std::shared_ptr<const MapDataConditionList> conditionList;
    if (condition)
        conditionList = CompileConditionList(*condition);
    const std::vector<TLayerRequest> requests = LayerRequests(layers, searched, conditionList);
    if (requests.empty())
        return;
    // A data base's walk ends at the first false answer; the flag carries that
    // answer past the data base, so that the whole search ends there.
    bool more = true;
    const MapObjectCallback passOn = [&callback, &more](MapObjectPointer object) {
        more = callback(std::move(object));
        return more;
    };
    for (CMapDataBase* dataBase : dataBases) {
        if (!dataBase)
            continue;
        dataBase->LoadObjects(passOn, requests, nullptr, nullptr);
        if (!more)
            return;
    }
}

} // namespace ZandrivelCore
