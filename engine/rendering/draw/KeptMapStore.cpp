/*
 * Keeps the map objects read for one frame so that later frames can use them again. StoreFor
 * builds a key of what a read depends on besides position, widens the needed rectangle to a coarse
 * grid and compares both with what is kept. The same view gets the store as it is, a pan goes
 * through Moved, which transforms the kept objects anew, and other changes go through Read. The
 * kept rectangle and transform mean something only while m_store is set.
 */
#include "rendering/draw/internal/KeptMapStore.h"

#include "geometry/transform/ViewTransform.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/db/WritableMapDataBase.h"
#include "rendering/dataset/FrameworkMapDataSet.h"
#include "rendering/draw/MapStore.h"
#include "rendering/view/Map.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ZandrivelCore {

bool CKeptMapStore::TKey::operator==(const TKey& other) const {
    return style == other.style && dataBases == other.dataBases && dataSetChanges == other.dataSetChanges &&
           dataBaseStates == other.dataBaseStates && drawObjects == other.drawObjects &&
           std::equal(disabledLayers.begin(), disabledLayers.end(), other.disabledLayers.begin(),
                      other.disabledLayers.end(), [](const String& a, const String& b) { return a.Equals(b); }) &&
           clipMode == other.clipMode && icons == other.icons && linear == other.linear &&
           thinningStep == other.thinningStep;
}

CKeptMapStore::TKey CKeptMapStore::KeyOf(CMap& map, const std::shared_ptr<const CMapDrawParam>& drawParam,
                                         ClipMode clipMode, StoreIcons icons) {
    TKey key;
    key.style = map.Style();
    key.dataBases = map.DataSet()->MapDataBaseArray(&key.dataSetChanges);
    key.dataBaseStates.reserve(key.dataBases->size());
    for (const std::shared_ptr<CMapDataBase>& dataBase : *key.dataBases) {
        // Version 5 of an enabled data base gives 5 << 1 | 1 = 11, and 10 when switched off; one
        // that cannot be written gives 1 or 0.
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
    key.linear = view.Forward();
    // The translation is left out, so a pan keeps the key while a change of scale or rotation
    // forces a read.
    key.linear.tx = 0;
    key.linear.ty = 0;
    key.thinningStep = view.ThinningStep();
    return key;
}

RectFP CKeptMapStore::SnappedArea(const RectFP& neededMapRect) noexcept {
    // A side of 1000 gives 1000 / 16 = 62.5 and a step of 32, so x from 70 to 1070 widens to 64 to
    // 1088. Sides below 32 keep the step 1.
    const double side = std::max(neededMapRect.maxX - neededMapRect.minX, neededMapRect.maxY - neededMapRect.minY);
    // A power of two, so that small changes of the rectangle keep the step.
    // Between a 32nd and a 16th of the side: a margin of more objects
    // costs every frame their drawing, one of less reads on more pans.
    double step = 1;
    if (side / 16 >= 2)
        step = std::exp2(std::floor(std::log2(side / 16)));
    if (!std::isfinite(step))
        return neededMapRect;
    return RectFP(std::floor(neededMapRect.minX / step) * step, std::floor(neededMapRect.minY / step) * step,
                  std::ceil(neededMapRect.maxX / step) * step, std::ceil(neededMapRect.maxY / step) * step);
}

std::shared_ptr<CMapStore> CKeptMapStore::StoreFor(CMap& map, const std::shared_ptr<const CMapDrawParam>& drawParam,
                                                   const RectFP& neededMapRect, ClipMode clipMode, StoreIcons icons) {
    TKey key = KeyOf(map, drawParam, clipMode, icons);
    const RectFP area = SnappedArea(neededMapRect);
    // The pointer is tested first, since Drop leaves the old rectangle and transform in place.
    if (m_store && key == m_key && area == m_keptMapRect) {
        if (map.View().Forward() == m_transform)
            return m_store;
        return Moved(map);
    }
    return Read(map, std::move(key), drawParam, area);
}

std::shared_ptr<CMapStore> CKeptMapStore::Moved(CMap& map) {
    // A failure half way leaves objects of no view: nothing stays.
    try {
        const ViewTransform& view = map.View();
        // Same order as in Read: the objects are brought to the view before their icons are
        // combined.
        m_store->TransformKept(view);
        if (m_key.icons == StoreIcons::Combined)
            m_store->CombineIcons(m_keptMapRect, view);
        m_transform = view.Forward();
        return m_store;
    } catch (...) {
        Drop();
        throw;
    }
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
    // Asked for before the first transform, so that Moved can later start from map units instead
    // of reading again.
    store->KeepMapUnits();
    const ViewTransform& view = map.View();
    store->Transform(view);
    if (key.icons == StoreIcons::Combined)
        store->CombineIcons(mapRect, view);
    // Kept only after fetching, transforming and combining have succeeded; a failure before this
    // leaves the empty state made by Drop.
    m_store = store;
    m_key = std::move(key);
    m_keptMapRect = mapRect;
    m_transform = view.Forward();
    return store;
}

void CKeptMapStore::Drop() noexcept {
    m_store.reset();
    m_key = TKey();
}

} // namespace ZandrivelCore
