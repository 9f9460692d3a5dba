/*
 * Holds a framework's maps in a shared array, along with their combined extent and a change
 * counter. The main constructor builds the array completely before publishing it under the mutex,
 * and readers take a shared pointer that stays valid after a later replacement. Copy clones the
 * maps into a separate set that shares only the engine handle and whatever the clones themselves
 * share.
 */
#include "rendering/map/FrameworkMapDataSet.h"

#include "foundation/core/Result.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/db/MapDataBaseSpec.h"
#include "mapdata/db/MemoryMapDataBase.h"
#include "rendering/map/FrameworkEngine.h"

namespace ZandrivelCore {

FrameworkMapDataSet::FrameworkMapDataSet(std::shared_ptr<FrameworkEngine> engine)
    : m_engine(std::move(engine)), m_dataBases(std::make_shared<CMapDataBaseArray>()) {}

FrameworkMapDataSet::FrameworkMapDataSet(std::shared_ptr<FrameworkEngine> engine,
                                         std::unique_ptr<CMapDataBase> mainDataBase)
    : FrameworkMapDataSet(std::move(engine)) {
    if (!mainDataBase)
        throw Result(Result::InvalidArgument);
    std::shared_ptr<CMapDataBase> main(std::move(mainDataBase));
    main->SetMapHandle(uint32_t(KMainMapHandle));
    MapDataBaseSpec spec;
    spec.projection = main->GetProjection();
    // The writable map takes the main map's projection, so both use the same map coordinates.
    auto writable = std::make_shared<CMemoryMapDataBase>(spec);
    writable->SetMapHandle(uint32_t(KWritableMapHandle));
    auto array = std::make_shared<CMapDataBaseArray>();
    array->push_back(main);
    array->push_back(writable);
    // UpdateExtent expects the mutex to be held and reads m_dataBases, so it runs after the new
    // array is in place. The counter goes from 0 to 1 here.
    std::lock_guard lock(m_mutex);
    m_dataBases = std::move(array);
    m_mainMap = std::move(main);
    m_writableMap = std::move(writable);
    ++m_changeCounter;
    UpdateExtent();
}

FrameworkMapDataSet::~FrameworkMapDataSet() = default;

std::unique_ptr<FrameworkMapDataSet> FrameworkMapDataSet::Copy(CloneMode mode) const {
    auto copy = std::make_unique<FrameworkMapDataSet>(m_engine);
    // Only the source is locked, as no other thread can reach the copy yet. Holding the lock
    // throughout keeps the array, counter and extent consistent with each other.
    std::lock_guard lock(m_mutex);
    auto array = std::make_shared<CMapDataBaseArray>();
    for (const std::shared_ptr<CMapDataBase>& dataBase : *m_dataBases)
        array->push_back(std::shared_ptr<CMapDataBase>(dataBase->Clone(mode)));
    // Cloning keeps the order, so entries 0 and 1 are again the built-in maps. Copying an empty
    // set leaves both pointers null.
    if (array->size() >= 2) {
        copy->m_mainMap = (*array)[0];
        copy->m_writableMap = (*array)[1];
    }
    copy->m_dataBases = std::move(array);
    copy->m_changeCounter = m_changeCounter.load();
    copy->m_extent = m_extent;
    copy->m_lastHandle = m_lastHandle;
    return copy;
}

std::shared_ptr<const CMapDataBaseArray> FrameworkMapDataSet::MapDataBaseArray(int32_t* changeCounter) const {
    std::lock_guard lock(m_mutex);
    // Read under the same lock as the array, so the counter belongs to the array returned.
    if (changeCounter)
        *changeCounter = m_changeCounter.load();
    return m_dataBases;
}

size_t FrameworkMapDataSet::MapCount() const {
    std::lock_guard lock(m_mutex);
    return m_dataBases->size();
}

// Takes no lock itself: std::mutex is not recursive, and the constructor calls this while holding
// it.
bool FrameworkMapDataSet::UpdateExtent() {
    Rect combined;
    for (const std::shared_ptr<CMapDataBase>& dataBase : *m_dataBases)
        combined.Combine(dataBase->Extent());
    RectFP extent{double(combined.minX), double(combined.minY), double(combined.maxX), double(combined.maxY)};
    bool changed = extent.minX != m_extent.minX || extent.minY != m_extent.minY || extent.maxX != m_extent.maxX ||
                   extent.maxY != m_extent.maxY;
    m_extent = extent;
    return changed;
}

std::shared_ptr<CMapDataBase> FrameworkMapDataSet::MainMap() const {
    std::lock_guard lock(m_mutex);
    return m_mainMap;
}

std::shared_ptr<CMapDataBase> FrameworkMapDataSet::WritableMap() const {
    std::lock_guard lock(m_mutex);
    return m_writableMap;
}

// Returned by value under the lock, so the four bounds come from the same update.
RectFP FrameworkMapDataSet::Extent() const {
    std::lock_guard lock(m_mutex);
    return m_extent;
}

} // namespace ZandrivelCore
