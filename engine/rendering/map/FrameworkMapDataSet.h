#pragma once

#include "geometry/shapes/Rect.h"
#include "mapdata/db/MapDataBaseArray.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace ZandrivelCore {

class CMapDataBase;
class FrameworkEngine;
enum class CloneMode;

// The map data bases one framework draws, finds in and routes on: the main
// map (entry 0), the built-in writable in-memory map (entry 1) and the maps
// added later. The array is replaced as a whole on every change, so a reader
// takes the current one under the mutex and then walks it without a lock.
class FrameworkMapDataSet {
public:
    // Handles of the two built-in maps.
    static constexpr int32_t KMainMapHandle = 65536;
    static constexpr int32_t KWritableMapHandle = 65537;

    // A set over the given main data base, with a new writable in-memory map of
    // its projection as entry 1. Result::InvalidArgument without a data base.
    FrameworkMapDataSet(std::shared_ptr<FrameworkEngine> engine, std::unique_ptr<CMapDataBase> mainDataBase);
    // An empty set (no maps, change counter 0), the start of a copy.
    explicit FrameworkMapDataSet(std::shared_ptr<FrameworkEngine> engine);
    FrameworkMapDataSet(const FrameworkMapDataSet&) = delete;
    FrameworkMapDataSet& operator=(const FrameworkMapDataSet&) = delete;
    ~FrameworkMapDataSet();

    // A copy holding clones of every data base (the writable map's objects stay
    // shared), the same change counter, extent and last handle; the engine is
    // shared. Throws what a clone throws.
    std::unique_ptr<FrameworkMapDataSet> Copy(CloneMode mode) const;

    // The current array, and its change counter when asked; taken under the mutex.
    std::shared_ptr<const CMapDataBaseArray> MapDataBaseArray(int32_t* changeCounter = nullptr) const;
    // The number of maps in the array.
    size_t MapCount() const;
    // Recomputes the extent from the data bases; true when it changed. The
    // caller holds the mutex.
    bool UpdateExtent();

    const std::shared_ptr<FrameworkEngine>& Engine() const noexcept { return m_engine; }
    // The map the set was made with.
    std::shared_ptr<CMapDataBase> MainMap() const;
    // The built-in writable map.
    std::shared_ptr<CMapDataBase> WritableMap() const;
    // The union of the maps' extents in map units, as last updated.
    RectFP Extent() const;
    // Grows only; read without the mutex.
    int32_t ChangeCounter() const noexcept { return m_changeCounter.load(); }
    // The mutex guarding the array, the built-in maps and the extent.
    std::mutex& Mutex() const noexcept { return m_mutex; }

private:
    std::shared_ptr<FrameworkEngine> m_engine;
    std::shared_ptr<const CMapDataBaseArray> m_dataBases;
    mutable std::mutex m_mutex;
    std::shared_ptr<CMapDataBase> m_mainMap;
    std::shared_ptr<CMapDataBase> m_writableMap;
    RectFP m_extent;
    int32_t m_lastHandle = KWritableMapHandle;
    std::atomic<int32_t> m_changeCounter{0};
};

} // namespace ZandrivelCore
