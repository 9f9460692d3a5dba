#pragma once

#include "foundation/core/Mutex.h"
#include "geometry/shapes/Rect.h"
#include "mapdata/db/MapDataBaseArray.h"
#include "mapdata/db/MapMetaData.h"
#include "mapdata/db/TileCoord.h"
#include "mapdata/objects/MapObjectPointer.h"
#include "rendering/dataset/MapDataChange.h"
#include "rendering/dataset/TileLoader.h"
#include "rendering/dataset/TileTemplate.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ZandrivelCore {

class CMapDataBase;
class FrameworkEngine;
class MString;
class MapObject;
enum class CloneMode;
enum class InputStreamKind : int;
enum class MapDataType : int32_t;

// What a copy of a map-data set does about the engine.
enum class EngineCopy {
    // The copy has no engine: enough for reading the maps it holds.
    None,
    // A new engine without fonts, for a copy that finds or routes.
    WithoutFonts,
    // A new engine with the fonts loaded again, for a copy that draws.
    WithFonts,
};

// What MapByHandle does for a handle no map has.
enum class HandleMiss {
    Throw,
    ReturnNull,
};

// The map data bases one framework draws, finds in and routes on: the main
// map (entry 0), the built-in writable in-memory map (entry 1) and the maps
// added later, among them tiles loaded on the set's own loader thread. The
// array is replaced as a whole on every change, so a reader takes the current
// one under the mutex and then walks it without a lock.
//
// Locks: every operation takes the set's mutex itself, and the set's mutex
// comes before the loader's. A change is reported to the attached receiver on
// the thread that made it once the mutex is released, so a receiver may call
// any operation of the set.
class FrameworkMapDataSet {
public:
    // Handles of the two built-in maps; 0 is another name for the writable one.
    static constexpr int32_t KMainMapHandle = 65536;
    static constexpr int32_t KWritableMapHandle = 65537;
    static constexpr int32_t KWritableMapAlias = 0;
    // The handle of the first added map, and again after the count has wrapped.
    static constexpr int32_t KFirstAddedHandle = 65538;
    // Tiles the current view does not need that stay loaded.
    static constexpr size_t KMaxUnneededTiles = 32;

    // A set over the main map opened by name through the engine's accessors,
    // named so and given the engine's settings, with a new writable in-memory
    // map of its projection. Result::Unimplemented without an engine; the
    // failures of opening pass through.
    FrameworkMapDataSet(std::shared_ptr<FrameworkEngine> engine, InputStreamKind kind, const MString& name,
                        const std::string& key);
    // The same over the given main data base. Result::InvalidArgument without one.
    FrameworkMapDataSet(std::shared_ptr<FrameworkEngine> engine, std::unique_ptr<CMapDataBase> mainDataBase);
    // A set over data bases held elsewhere too, as they stand: the first is
    // the main map, no writable map is made and no handle or setting of theirs
    // changes. Result::InvalidArgument without one or with a null one.
    FrameworkMapDataSet(std::shared_ptr<FrameworkEngine> engine, std::shared_ptr<const CMapDataBaseArray> dataBases);
    // An empty set (no maps, change counter 0), the start of a copy.
    explicit FrameworkMapDataSet(std::shared_ptr<FrameworkEngine> engine);
    FrameworkMapDataSet(const FrameworkMapDataSet&) = delete;
    FrameworkMapDataSet& operator=(const FrameworkMapDataSet&) = delete;
    // Waits for a running tile load, drops the queued ones, then releases the maps.
    ~FrameworkMapDataSet();

    // A copy holding clones of every data base (the writable map's objects stay
    // shared), the same change counter, extent and last handle, tile
    // generation 0, no receiver and no loader; its engine as asked. Throws what
    // an engine copy or a clone throws.
    std::unique_ptr<FrameworkMapDataSet> Copy(CloneMode mode, EngineCopy engine = EngineCopy::None) const;

    // Reports changes to the receiver from now on; null stops them. Waits
    // for the reports running on other threads, so once it returns none
    // reaches the receiver it replaced; hence never called from a report.
    void AttachFramework(MMapDataChangeReceiver* receiver);
    // Stops the reports; once it returns no report is running.
    void DetachFramework() { AttachFramework(nullptr); }

    // The current array, and its change counter when asked; taken under the mutex.
    std::shared_ptr<const CMapDataBaseArray> MapDataBaseArray(int32_t* changeCounter = nullptr) const;
    // The number of maps in the array.
    size_t MapCount() const;
    // The handle of the last map of the array.
    int32_t LastMapHandle() const;
    // The map with the handle (0 and 65537 the writable map); for a handle no
    // map has, null or Result::InvalidArgument as asked.
    std::shared_ptr<CMapDataBase> MapByHandle(int32_t handle, HandleMiss miss) const;
    // The layer names of all maps, each once, in ascending order of UTF-16 units.
    std::vector<String> LayerNames() const;
    // The metadata record of the array entry at the index; none past the end
    // or for data without one.
    std::optional<MapMetaData> MapMetaDataAt(size_t index) const;
    // True when no map has the handle or its map holds no objects.
    bool MapIsEmpty(int32_t handle) const;
    // The object with the id from the map with the handle; Result::InvalidArgument
    // when no map has the handle. The map is read without the set's mutex.
    MapObjectPointer LoadObject(int32_t handle, uint64_t id) const;
    // Runs the function on the map with the handle with the set's mutex held,
    // so that no change of the set runs beside it; Result::InvalidArgument
    // when no map has the handle. The function must not call the set.
    void UseMap(int32_t handle, const std::function<void(CMapDataBase&)>& use) const;

    // Appends a map under the next handle with the current tile generation.
    // Result::InvalidArgument without one, Result::Incompatible for another
    // point format or projection than the main map's; the set is then
    // unchanged. Nothing is reported.
    void AddMap(std::unique_ptr<CMapDataBase> dataBase);
    // Opens a map by name through the engine and adds it, storing the tile
    // when one is given, and reports the change; the code of the failure, 0
    // on success. Result::MapAlreadyLoaded when a map of that name is loaded,
    // Result::NotFound for a file that does not exist (no change in either case).
    uint32_t LoadMap(InputStreamKind kind, const MString& name, const std::string& key,
                     std::optional<TileCoord> tile = std::nullopt);
    // Adds a new writable map: in memory for MapDataType::Memory, else made by
    // the engine's accessor of the type. Nothing is reported.
    void CreateWritableMap(MapDataType type, const MString& name);
    // Runs an edit of one of the set's maps with the set's mutex held and
    // reports it after (extent changed when the map's extent did); counts the
    // change in the set and the map. An edit that throws changes no counter
    // and is not reported. The edit must not call the set.
    void EditMap(CMapDataBase& dataBase, const std::function<void()>& edit);
    // Runs a read of a file into the map with the handle with the set's mutex
    // held, then updates the extent and reports that maps changed; the change
    // counters stay. Result::InvalidArgument when no map has the handle; a
    // read that throws is not reported. The read must not call the set.
    void ReadIntoMap(int32_t handle, const std::function<void(CMapDataBase&)>& read);
    // Recomputes the extent from the data bases; true when it changed.
    bool UpdateExtent();

    // Brings a copy up to date with another set: keeps its own main and
    // writable maps and takes the other's added maps (its own data bases where
    // it has the handle already, with the other's shown flag, else clones),
    // counter, tile generation, extent and last handle. Nothing when the
    // change counters are equal; nothing is reported.
    void TakeMapsFrom(const FrameworkMapDataSet& other);

    // Brings the tiles up to date for a view: shows the needed tiles that are
    // loaded, drops the least recently needed of the others beyond
    // KMaxUnneededTiles, hides shown maps that no template serves at the view
    // zoom, and queues the missing tiles on the loader. True when a map was
    // shown or hidden.
    bool LoadTiles(int32_t viewZoom, const std::vector<TileTemplate>& templates, const std::vector<NeededTile>& tiles);
    // Removes every added map and reports it; nothing with only the built-in maps.
    void UnloadTiles();
    // Queues a load on the loader, starting it first when there is none;
    // nothing when the same name and key are queued or loading.
    void QueueTileLoad(InputStreamKind kind, TileLoadCallback callback, const String& name, const std::string& key,
                       std::optional<TileCoord> tile);
    // The loads queued or running on the loader.
    size_t PendingTileLoads() const;

    const std::shared_ptr<FrameworkEngine>& Engine() const noexcept { return m_engine; }
    // The map the set was made with.
    std::shared_ptr<CMapDataBase> MainMap() const;
    // The built-in writable map.
    std::shared_ptr<CMapDataBase> WritableMap() const;
    // The union of the maps' extents in map units, as last updated.
    RectFP Extent() const;
    // Grows only; read without the mutex.
    int32_t ChangeCounter() const noexcept { return m_changeCounter.load(); }

private:
    // Changes made under the mutex, told to the receiver once it is released.
    using ChangeList = std::vector<MapDataChange>;

    // Installs the main map and a new writable map of its projection.
    void InstallMainMap(std::shared_ptr<CMapDataBase> main) ZC_EXCLUDES(m_mutex);
    uint32_t LoadMapOn(ChangeThread thread, InputStreamKind kind, const MString& name, const std::string& key,
                       std::optional<TileCoord> tile) ZC_EXCLUDES(m_mutex);
    std::shared_ptr<CMapDataBase> MapByHandleLocked(int32_t handle, HandleMiss miss) const ZC_REQUIRES(m_mutex);
    void AddMapLocked(std::unique_ptr<CMapDataBase> dataBase) ZC_REQUIRES(m_mutex);
    bool UpdateExtentLocked() ZC_REQUIRES(m_mutex);
    // Notes a change with the current extent, to be told later.
    void Note(ChangeList& changes, MapDataChange change) const ZC_REQUIRES(m_mutex);
    // Tells the receiver the changes, one by one, on this thread.
    void Tell(const ChangeList& changes, ChangeThread thread) ZC_EXCLUDES(m_mutex);
    // Installs a new array, counts the change and notes that maps changed.
    void Install(std::shared_ptr<const CMapDataBaseArray> array, ChangeList& changes) ZC_REQUIRES(m_mutex);
    bool ShowNeededTiles(int32_t viewZoom, const std::vector<TileTemplate>& templates,
                         const std::vector<NeededTile>& tiles, ChangeList& changes) ZC_REQUIRES(m_mutex);
    bool DropUnneededTiles(ChangeList& changes) ZC_REQUIRES(m_mutex);
    bool HideUnservedMaps(int32_t viewZoom, const std::vector<TileTemplate>& templates, ChangeList& changes)
        ZC_REQUIRES(m_mutex);
    void StartTileWorker() ZC_REQUIRES(m_mutex);
    void QueueTileLoadLocked(InputStreamKind kind, TileLoadCallback callback, const String& name,
                             const std::string& key, std::optional<TileCoord> tile) ZC_REQUIRES(m_mutex);

    std::shared_ptr<FrameworkEngine> m_engine;
    mutable TMutex m_mutex;
    MMapDataChangeReceiver* m_receiver ZC_GUARDED_BY(m_mutex) = nullptr;
    // Reports being told to the receiver on some thread, and their end.
    int32_t m_reportsRunning ZC_GUARDED_BY(m_mutex) = 0;
    std::condition_variable_any m_reportsDone;
    std::shared_ptr<const CMapDataBaseArray> m_dataBases ZC_GUARDED_BY(m_mutex);
    std::shared_ptr<CMapDataBase> m_mainMap ZC_GUARDED_BY(m_mutex);
    std::shared_ptr<CMapDataBase> m_writableMap ZC_GUARDED_BY(m_mutex);
    RectFP m_extent ZC_GUARDED_BY(m_mutex);
    int32_t m_lastHandle ZC_GUARDED_BY(m_mutex) = KWritableMapHandle;
    // Changed under the mutex, read without it.
    std::atomic<int32_t> m_changeCounter{0};
    int32_t m_tileGeneration ZC_GUARDED_BY(m_mutex) = 0;
    // Last, so that its thread stops before the maps it adds to go.
    std::unique_ptr<CTileLoader> m_tileLoader ZC_GUARDED_BY(m_mutex);
};

} // namespace ZandrivelCore
