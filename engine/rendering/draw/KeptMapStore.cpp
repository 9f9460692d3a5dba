#include "rendering/draw/internal/KeptMapStore.h"

#include "geometry/transform/ViewTransform.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/db/WritableMapDataBase.h"
#include "rendering/dataset/FrameworkMapDataSet.h"
#include "rendering/draw/MapStore.h"
#include "rendering/view/Map.h"

#include <algorithm>
#include <utility>

namespace ZandrivelCore {

bool CKeptMapStore::TKey::operator==(const TKey& other) const {
    return style == other.style && dataBases == other.dataBases && dataSetChanges == other.dataSetChanges &&
           dataBaseStates == other.dataBaseStates && drawObjects == other.drawObjects &&
           std::equal(disabledLayers.begin(), disabledLayers.end(), other.disabledLayers.begin(),
                      other.disabledLayers.end(), [](const String& a, const String& b) { return a.Equals(b); }) &&
           clipMode == other.clipMode && icons == other.icons && transform == other.transform &&
           thinningStep == other.thinningStep;
}

CKeptMapStore::TKey CKeptMapStore::KeyOf(CMap& map, const std::shared_ptr<const CMapDrawParam>& drawParam,
                                         ClipMode clipMode, StoreIcons icons) {
    TKey key;
    key.style = map.Style();
    key.dataBases = map.DataSet()->MapDataBaseArray(&key.dataSetChanges);
    key.dataBaseStates.reserve(key.dataBases->size());
    for (const std::shared_ptr<CMapDataBase>& dataBase : *key.dataBases) {
        const MWritableMapDataBase* writable = dataBase->Writable();
        // The version in the high bits, the switch in the lowest.
        key.dataBaseStates.push_back((writable ? writable->ContentVersion() << 1 : uint64_t(0)) |
                                     (dataBase->Enabled() ? uint64_t(1) : uint64_t(0)));
    }
    if (drawParam) {
        key.drawObjects = drawParam->drawObjects;
        key.disabledLayers = drawParam->disabledLayers;
    }
    key.clipMode = clipMode;
    key.icons = icons;
    const ViewTransform& view = map.View();
    key.transform = view.Forward();
    key.thinningStep = view.ThinningStep();
    return key;
}

std::shared_ptr<CMapStore> CKeptMapStore::StoreFor(CMap& map, const std::shared_ptr<const CMapDrawParam>& drawParam,
                                                   const RectFP& neededMapRect, ClipMode clipMode, StoreIcons icons) {
    TKey key = KeyOf(map, drawParam, clipMode, icons);
    if (m_store && key == m_key && neededMapRect == m_keptMapRect)
        return m_store;
    return Read(map, std::move(key), drawParam, neededMapRect);
}

std::shared_ptr<CMapStore>
CKeptMapStore::Read(CMap& map, TKey key, const std::shared_ptr<const CMapDrawParam>& drawParam, const RectFP& mapRect) {
    // The old objects go before the new ones come, and nothing half read stays.
    Drop();
    CMapStore::TFetchParam param;
    param.mapDataBases = key.dataBases;
    param.fetchMode = key.drawObjects ? RequestSelector::Normal : RequestSelector::LabelsOnly;
    param.drawParam = drawParam;
    param.clip = ClipRegion(mapRect.ToRect());
    param.clipMode = key.clipMode;
    param.useAllocator = true;
    ++m_reads;
    auto store = std::make_shared<CMapStore>(param, key.style);
    const ViewTransform& view = map.View();
    store->Transform(view);
    if (key.icons == StoreIcons::Combined)
        store->CombineIcons(mapRect, view);
    m_store = store;
    m_key = std::move(key);
    m_keptMapRect = mapRect;
    return store;
}

void CKeptMapStore::Drop() noexcept {
    m_store.reset();
    m_key = TKey();
}

} // namespace ZandrivelCore
