/*
 * Holds a framework's maps as a shared array and keeps their handles, combined extent, change
 * counter and tile generation in step under one mutex. Adding or dropping maps builds a new array
 * and swaps the pointer, while showing or hiding a map only sets a flag on the data base.
 * Operations that report collect their changes through Note while the mutex is held and pass them
 * to Tell after releasing it. A view's tile request runs through ShowNeededTiles, which marks,
 * drops, hides and then queues; the loader thread comes back through LoadMapOn, the same path a
 * caller's LoadMap takes.
 */
#include "rendering/dataset/FrameworkMapDataSet.h"

#include "foundation/core/Result.h"
#include "foundation/core/ScopeGuard.h"
#include "foundation/core/String.h"
#include "foundation/io/FileSection.h"
#include "foundation/io/InputStream.h"
#include "foundation/io/PosixFile.h"
#include "foundation/text/StringLessThan.h"
#include "mapdata/db/MapDataAccessor.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/db/MapDataBaseSpec.h"
#include "mapdata/db/MemoryMapDataBase.h"
#include "mapdata/objects/MapObject.h"
#include "rendering/dataset/FrameworkEngine.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <unordered_map>

namespace ZandrivelCore {

namespace {

// The first two entries of an array are the built-in maps; tiles and other
// added maps follow.
constexpr size_t KFirstAddedEntry = 2;

// Compares the UTF-8 names exactly and looks at the built-in entries too, so the main map's own
// name also counts as loaded.
bool HasMapNamed(const CMapDataBaseArray& array, const std::string& name) {
    return std::any_of(array.begin(), array.end(),
                       [&](const std::shared_ptr<CMapDataBase>& dataBase) { return dataBase->Name() == name; });
}

// Both ends of the view range are inclusive. A template with tile zoom 14 and view zooms 13 to 15
// serves a tile of zoom 14 at view zoom 15 but not at 16, and a tile of zoom 13 at no view zoom.
bool ServesZoom(const TileTemplate& tileTemplate, int32_t tileZoom, int32_t viewZoom) {
    return tileTemplate.tileZoom == tileZoom && viewZoom >= tileTemplate.minViewZoom &&
           viewZoom <= tileTemplate.maxViewZoom;
}

} // namespace

// The array starts empty rather than null, so the other methods walk it without a null check. The
// other constructors delegate here first.
FrameworkMapDataSet::FrameworkMapDataSet(std::shared_ptr<FrameworkEngine> engine)
    : m_engine(std::move(engine)), m_dataBases(std::make_shared<CMapDataBaseArray>()) {}

FrameworkMapDataSet::FrameworkMapDataSet(std::shared_ptr<FrameworkEngine> engine, InputStreamKind kind,
                                         const MString& name, const std::string& key)
    : FrameworkMapDataSet(std::move(engine)) {
    // Tests the member, because the parameter has already been moved from.
    if (!m_engine)
        throw Result(Result::Unimplemented);
    std::shared_ptr<CMapDataBase> main(m_engine->OpenMapDataBase(kind, name, key));
    // LoadMapOn compares names with those of the maps held, so with this name set a later load of
    // the same name gives MapAlreadyLoaded.
    main->SetName(name.ToUtf8());
    InstallMainMap(std::move(main));
}

FrameworkMapDataSet::FrameworkMapDataSet(std::shared_ptr<FrameworkEngine> engine,
                                         std::unique_ptr<CMapDataBase> mainDataBase)
    : FrameworkMapDataSet(std::move(engine)) {
    if (!mainDataBase)
        throw Result(Result::InvalidArgument);
    InstallMainMap(std::move(mainDataBase));
}

FrameworkMapDataSet::FrameworkMapDataSet(std::shared_ptr<FrameworkEngine> engine,
                                         std::shared_ptr<const CMapDataBaseArray> dataBases)
    : FrameworkMapDataSet(std::move(engine)) {
    // Later code dereferences the entries unchecked, so a null one is refused here before anything
    // is stored.
    if (!dataBases || dataBases->empty() ||
        std::any_of(dataBases->begin(), dataBases->end(), [](const auto& dataBase) { return !dataBase; }))
        throw Result(Result::InvalidArgument);
    const TMutexLock lock(m_mutex);
    // Only the main map is set. The writable map stays null, so handles 0 and 65537 miss in
    // MapByHandleLocked, which does not search the array for them.
    m_mainMap = dataBases->front();
    m_dataBases = std::move(dataBases);
    ++m_changeCounter;
    UpdateExtentLocked();
}

// The mutex is not taken here: a running load needs it to add its map and to report, so waiting
// for the loader with it held would never end.
FrameworkMapDataSet::~FrameworkMapDataSet() {
    // The loader's thread adds maps to this set: it must be gone first.
    m_tileLoader.reset();
}

// Everything that can fail is prepared before the mutex is taken, so the set takes over either the
// complete pair of maps or nothing.
void FrameworkMapDataSet::InstallMainMap(std::shared_ptr<CMapDataBase> main) {
    main->SetMapHandle(uint32_t(KMainMapHandle));
    if (m_engine)
        main->SetSettings(m_engine->Settings());
    MapDataBaseSpec spec;
    spec.projection = main->GetProjection();
    auto writable = std::make_shared<CMemoryMapDataBase>(spec);
    writable->SetMapHandle(uint32_t(KWritableMapHandle));
    auto array = std::make_shared<CMapDataBaseArray>();
    // The order is fixed: code elsewhere takes entry 0 as the main map, entry 1 as the writable
    // one, and starts at KFirstAddedEntry for the rest.
    array->push_back(main);
    array->push_back(writable);
    const TMutexLock lock(m_mutex);
    m_dataBases = std::move(array);
    m_mainMap = std::move(main);
    m_writableMap = std::move(writable);
    ++m_changeCounter;
    UpdateExtentLocked();
}

std::unique_ptr<FrameworkMapDataSet> FrameworkMapDataSet::Copy(CloneMode mode, EngineCopy engine) const {
    // Held through the whole copy, so that the clones, counter, extent and last handle all belong
    // to one state of the set.
    const TMutexLock lock(m_mutex);
    std::shared_ptr<FrameworkEngine> engineCopy;
    if (engine != EngineCopy::None && m_engine) {
        uint32_t code = 0;
        engineCopy = m_engine->Copy(code, engine == EngineCopy::WithFonts ? FontCopy::With : FontCopy::Without);
        if (code != Result::Success)
            throw Result(code);
    }
    auto copy = std::make_unique<FrameworkMapDataSet>(std::move(engineCopy));
    // No other thread knows the copy yet; its lock is for the analysis.
    const TMutexLock copyLock(copy->m_mutex);
    auto array = std::make_shared<CMapDataBaseArray>();
    array->reserve(m_dataBases->size());
    for (const std::shared_ptr<CMapDataBase>& dataBase : *m_dataBases)
        array->push_back(std::shared_ptr<CMapDataBase>(dataBase->Clone(mode)));
    // With fewer than two entries there is no built-in pair to point to, and both members stay
    // null.
    if (array->size() >= KFirstAddedEntry) {
        copy->m_mainMap = (*array)[0];
        copy->m_writableMap = (*array)[1];
    }
    copy->m_dataBases = std::move(array);
    // Taking over the counter lets TakeMapsFrom on the copy return at once until one of the two
    // sets counts a change.
    copy->m_changeCounter = m_changeCounter.load();
    copy->m_extent = m_extent;
    copy->m_lastHandle = m_lastHandle;
    return copy;
}

void FrameworkMapDataSet::AttachFramework(MMapDataChangeReceiver* receiver) {
    const TMutexLock lock(m_mutex);
    // Replaced before the wait, so reports that start from now on go to the new receiver; only
    // those already counted can still be using the old one.
    m_receiver = receiver;
    while (m_reportsRunning != 0)
        m_reportsDone.wait(m_mutex);
}

std::shared_ptr<const CMapDataBaseArray> FrameworkMapDataSet::MapDataBaseArray(int32_t* changeCounter) const {
    const TMutexLock lock(m_mutex);
    // Read under the same lock as the array, so the two belong together. The returned pointer
    // keeps this array and its maps alive after the set has moved on to another.
    if (changeCounter)
        *changeCounter = m_changeCounter.load();
    return m_dataBases;
}

size_t FrameworkMapDataSet::MapCount() const {
    const TMutexLock lock(m_mutex);
    return m_dataBases->size();
}

int32_t FrameworkMapDataSet::LastMapHandle() const {
    const TMutexLock lock(m_mutex);
    return m_dataBases->empty() ? 0 : int32_t(m_dataBases->back()->MapHandle());
}

std::shared_ptr<CMapDataBase> FrameworkMapDataSet::MapByHandle(int32_t handle, HandleMiss miss) const {
    const TMutexLock lock(m_mutex);
    return MapByHandleLocked(handle, miss);
}

// The built-in handles are answered from the members and the others by a search of the array. A
// built-in map that is absent falls through to the miss handling like an unknown handle.
std::shared_ptr<CMapDataBase> FrameworkMapDataSet::MapByHandleLocked(int32_t handle, HandleMiss miss) const {
    if (handle == KWritableMapAlias || handle == KWritableMapHandle) {
        if (m_writableMap)
            return m_writableMap;
    } else if (handle == KMainMapHandle) {
        if (m_mainMap)
            return m_mainMap;
    } else {
        for (const std::shared_ptr<CMapDataBase>& dataBase : *m_dataBases) {
            // Data bases store the handle unsigned, so negative handles are compared by their
            // bits: -1 matches 4294967295.
            if (dataBase->MapHandle() == uint32_t(handle))
                return dataBase;
        }
    }
    if (miss == HandleMiss::ReturnNull)
        return nullptr;
    throw Result(Result::InvalidArgument);
}

std::vector<String> FrameworkMapDataSet::LayerNames() const {
    const TMutexLock lock(m_mutex);
    // The ordered set does both jobs at once: a name found in several maps is kept once, and the
    // result comes out sorted.
    std::set<String, StringLessThan> names;
    for (const std::shared_ptr<CMapDataBase>& dataBase : *m_dataBases) {
        dataBase->LayerCount();
        for (const std::shared_ptr<const String>& name : dataBase->Layers())
            names.insert(*name);
    }
    return std::vector<String>(names.begin(), names.end());
}

std::optional<MapMetaData> FrameworkMapDataSet::MapMetaDataAt(size_t index) const {
    const TMutexLock lock(m_mutex);
    if (index >= m_dataBases->size())
        return std::nullopt;
    MapMetaData metaData;
    if (!(*m_dataBases)[index]->MetaData(metaData))
        return std::nullopt;
    return metaData;
}

bool FrameworkMapDataSet::MapIsEmpty(int32_t handle) const {
    const TMutexLock lock(m_mutex);
    const std::shared_ptr<CMapDataBase> dataBase = MapByHandleLocked(handle, HandleMiss::ReturnNull);
    return !dataBase || dataBase->IsEmpty();
}

MapObjectPointer FrameworkMapDataSet::LoadObject(int32_t handle, uint64_t id) const {
    // Only the look-up needs the mutex: a read from disk may take long, and
    // every other user of the set would wait for it. The data base itself
    // stays alive through the shared pointer even if the set drops it.
    return MapByHandle(handle, HandleMiss::Throw)->LoadObjectById(id);
}

void FrameworkMapDataSet::UseMap(int32_t handle, const std::function<void(CMapDataBase&)>& use) const {
    // The mutex stays held while the function runs, so a slow function holds up the other users of
    // the set, the loader's adding of tiles included.
    const TMutexLock lock(m_mutex);
    use(*MapByHandleLocked(handle, HandleMiss::Throw));
}

void FrameworkMapDataSet::AddMap(std::unique_ptr<CMapDataBase> dataBase) {
    const TMutexLock lock(m_mutex);
    AddMapLocked(std::move(dataBase));
}

// Both checks come before any change. The array is copied because readers may be walking the old
// one without a lock. The first added map gets 65538; after 2147483647 the unsigned addition leads
// to -2147483648 and on up to -1, then 65538 follows again, so 0, 65536 and 65537 are not given to
// added maps.
void FrameworkMapDataSet::AddMapLocked(std::unique_ptr<CMapDataBase> dataBase) {
    if (!dataBase)
        throw Result(Result::InvalidArgument);
    // Without a main map there is nothing to compare with, and any projection is accepted.
    if (m_mainMap && !dataBase->HasSameProjection(*m_mainMap))
        throw Result(Result::Incompatible);
    auto array = std::make_shared<CMapDataBaseArray>(*m_dataBases);
    array->reserve(array->size() + 1);
    // Handles count on through the negative numbers; after -1 they start again.
    const int32_t handle = m_lastHandle == -1 ? KFirstAddedHandle : int32_t(uint32_t(m_lastHandle) + 1);
    dataBase->SetMapHandle(uint32_t(handle));
    // A map counts as needed by the current view when it arrives; it becomes a candidate for
    // dropping only after a later ShowNeededTiles passes it over.
    dataBase->SetTileGeneration(m_tileGeneration);
    array->push_back(std::shared_ptr<CMapDataBase>(std::move(dataBase)));
    m_lastHandle = handle;
    m_dataBases = std::move(array);
    ++m_changeCounter;
    UpdateExtentLocked();
}

uint32_t FrameworkMapDataSet::LoadMap(InputStreamKind kind, const MString& name, const std::string& key,
                                      std::optional<TileCoord> tile) {
    return LoadMapOn(ChangeThread::Caller, kind, name, key, tile);
}

// The thread value only travels on to Tell, so the receiver learns where the change was made.
// Failures are thrown inside and leave as a code through ResultOf.
uint32_t FrameworkMapDataSet::LoadMapOn(ChangeThread thread, InputStreamKind kind, const MString& name,
                                        const std::string& key, std::optional<TileCoord> tile) {
    return ResultOf([&] {
        const std::string utf8 = name.ToUtf8();
        // An early look that saves opening a map already held; the one under the mutex further
        // down decides. An empty name skips both, so it is not refused as a duplicate.
        if (!utf8.empty() && HasMapNamed(*MapDataBaseArray(), utf8))
            throw Result(Result::MapAlreadyLoaded);
        if (!utf8.empty() && !IsOnlineName(name)) {
            // Caller names are plain paths: the descriptor and standard-input forms stay off.
            const FileNameSpec spec(utf8.c_str(), FileNameForms::PathsOnly);
            if (!spec.name.empty() && !FileExists(spec.name))
                throw Result(Result::NotFound);
        }
        if (!m_engine)
            throw Result(Result::Unimplemented);
        // Opened without the set's mutex: an open may take long (a slow disk,
        // an online tile), and every reader of the set would wait for it.
        std::unique_ptr<CMapDataBase> dataBase = m_engine->OpenMapDataBase(kind, name, key);
        // Set before the map enters the array, because HideUnservedMaps reads the tile's zoom from
        // any shown added map it finds there.
        if (tile)
            dataBase->SetTile(*tile);
        ChangeList changes;
        {
            const TMutexLock lock(m_mutex);
            // Another thread may have loaded the name since the look above.
            if (!utf8.empty() && HasMapNamed(*m_dataBases, utf8))
                throw Result(Result::MapAlreadyLoaded);
            // AddMapLocked updates the extent without returning whether it changed, so the old one
            // is kept for comparison.
            const RectFP before = m_extent;
            AddMapLocked(std::move(dataBase));
            Note(changes, {true, before != m_extent, {}});
        }
        // Outside the block above, since Tell takes the mutex itself and the receiver may call the
        // set.
        Tell(changes, thread);
    });
}

void FrameworkMapDataSet::CreateWritableMap(MapDataType type, const MString& name) {
    const TMutexLock lock(m_mutex);
    MapDataBaseSpec spec;
    // Takes the main map's projection, since AddMapLocked refuses a map with another.
    spec.projection = m_mainMap ? m_mainMap->GetProjection() : nullptr;
    spec.fileName = name;
    std::unique_ptr<CMapDataBase> dataBase;
    if (type == MapDataType::Memory) {
        dataBase = std::make_unique<CMemoryMapDataBase>(spec);
    } else {
        // Only types other than Memory need the engine, so a set without one can still add
        // in-memory maps.
        if (!m_engine)
            throw Result(Result::Unimplemented);
        dataBase = m_engine->CreateMapDataBase(type, spec);
    }
    AddMapLocked(std::move(dataBase));
}

void FrameworkMapDataSet::EditMap(CMapDataBase& dataBase, const std::function<void()>& edit) {
    ChangeList changes;
    {
        const TMutexLock lock(m_mutex);
        const Rect before = dataBase.Extent();
        edit();
        // The combined extent is recomputed only when this map's own extent moved, and the flag is
        // set only when the combined one changed too. A map that grows within the bounds of
        // another one is thus reported without an extent change.
        const bool extentChanged = before != dataBase.Extent() && UpdateExtentLocked();
        // Counted after the edit, so an edit that throws leaves both counters as they were and
        // notes nothing.
        ++m_changeCounter;
        dataBase.IncrementChangeCounter();
        Note(changes, {false, extentChanged, {}});
    }
    Tell(changes, ChangeThread::Caller);
}

void FrameworkMapDataSet::ReadIntoMap(int32_t handle, const std::function<void(CMapDataBase&)>& read) {
    ChangeList changes;
    {
        const TMutexLock lock(m_mutex);
        read(*MapByHandleLocked(handle, HandleMiss::Throw));
        // Recomputed in any case, as no extent was kept from before the read.
        const bool extentChanged = UpdateExtentLocked();
        Note(changes, {true, extentChanged, {}});
    }
    Tell(changes, ChangeThread::Caller);
}

bool FrameworkMapDataSet::UpdateExtent() {
    const TMutexLock lock(m_mutex);
    return UpdateExtentLocked();
}

// Builds the union anew from every map, hidden ones included, so the extent can shrink as well as
// grow after maps are dropped.
bool FrameworkMapDataSet::UpdateExtentLocked() {
    Rect combined;
    for (const std::shared_ptr<CMapDataBase>& dataBase : *m_dataBases)
        combined.Combine(dataBase->Extent());
    const RectFP extent{double(combined.minX), double(combined.minY), double(combined.maxX), double(combined.maxY)};
    const bool changed = extent != m_extent;
    m_extent = extent;
    return changed;
}

// The two mutexes are taken one after the other, never together, so two sets updating from each
// other cannot block one another. What is needed of the other set is copied out first; its array
// stays valid through the shared pointer.
void FrameworkMapDataSet::TakeMapsFrom(const FrameworkMapDataSet& other) {
    std::shared_ptr<const CMapDataBaseArray> otherArray;
    RectFP extent;
    int32_t counter = 0;
    int32_t tileGeneration = 0;
    int32_t lastHandle = 0;
    {
        const TMutexLock lock(other.m_mutex);
        otherArray = other.m_dataBases;
        extent = other.m_extent;
        counter = other.m_changeCounter.load();
        tileGeneration = other.m_tileGeneration;
        lastHandle = other.m_lastHandle;
    }
    const TMutexLock lock(m_mutex);
    if (counter == m_changeCounter.load())
        return;
    auto array = std::make_shared<CMapDataBaseArray>();
    // The other set may hold fewer than two entries, but this one always puts its own two in
    // front.
    array->reserve(std::max(otherArray->size(), KFirstAddedEntry));
    array->push_back(m_mainMap);
    array->push_back(m_writableMap);
    for (size_t index = KFirstAddedEntry; index < otherArray->size(); ++index) {
        const CMapDataBase& entry = *(*otherArray)[index];
        std::shared_ptr<CMapDataBase> own;
        // Added maps are matched by handle. If this set has 65538 and 65539 and the other has
        // 65539 and 65540, the own 65539 is kept, 65540 is cloned and 65538 falls away.
        for (size_t mine = KFirstAddedEntry; mine < m_dataBases->size() && !own; ++mine) {
            if ((*m_dataBases)[mine]->MapHandle() == entry.MapHandle())
                own = (*m_dataBases)[mine];
        }
        if (!own)
            own = std::shared_ptr<CMapDataBase>(entry.Clone(CloneMode::Share));
        own->SetEnabled(entry.Enabled());
        array->push_back(std::move(own));
    }
    m_dataBases = std::move(array);
    // Assigned, not incremented: equal counters are what lets the next call return early.
    m_changeCounter = counter;
    m_tileGeneration = tileGeneration;
    m_extent = extent;
    m_lastHandle = lastHandle;
}

bool FrameworkMapDataSet::LoadTiles(int32_t viewZoom, const std::vector<TileTemplate>& templates,
                                    const std::vector<NeededTile>& tiles) {
    ChangeList changes;
    bool shownOrHidden = false;
    {
        const TMutexLock lock(m_mutex);
        shownOrHidden = ShowNeededTiles(viewZoom, templates, tiles, changes);
    }
    // Told after the mutex is released; by then the missing tiles are already queued.
    Tell(changes, ChangeThread::Caller);
    return shownOrHidden;
}

// The order matters. Raising the generation makes all maps old, the loop marks the needed ones as
// current, and only then can DropUnneededTiles tell which may go. Hiding comes after dropping and
// so looks only at the maps that remain.
bool FrameworkMapDataSet::ShowNeededTiles(int32_t viewZoom, const std::vector<TileTemplate>& templates,
                                          const std::vector<NeededTile>& tiles, ChangeList& changes) {
    ++m_tileGeneration;
    // The keys are views and the values plain pointers, so the table is used only before
    // DropUnneededTiles, which may release data bases. Of two maps with the same name the first in
    // the array is found.
    std::unordered_map<std::string_view, CMapDataBase*> byName;
    for (const std::shared_ptr<CMapDataBase>& dataBase : *m_dataBases)
        byName.emplace(dataBase->Name(), dataBase.get());
    bool shownOrHidden = false;
    std::vector<const NeededTile*> missing;
    for (const NeededTile& tile : tiles) {
        const auto found = byName.find(tile.name);
        if (found == byName.end()) {
            missing.push_back(&tile);
            continue;
        }
        CMapDataBase& dataBase = *found->second;
        dataBase.SetTileGeneration(m_tileGeneration);
        if (!dataBase.Enabled()) {
            dataBase.SetEnabled(true);
            ++m_changeCounter;
            shownOrHidden = true;
            Note(changes, {false, false, {}});
        }
    }
    DropUnneededTiles(changes);
    shownOrHidden |= HideUnservedMaps(viewZoom, templates, changes);
    // The loader may start on a tile at once, but adding it waits until this call's caller
    // releases the mutex.
    for (const NeededTile* tile : missing)
        QueueTileLoadLocked(InputStreamKind::BufferedSharedCache, nullptr, String(tile->name.c_str()), std::string(),
                            tile->tile);
    return shownOrHidden;
}

bool FrameworkMapDataSet::DropUnneededTiles(ChangeList& changes) {
    const CMapDataBaseArray& current = *m_dataBases;
    const int32_t generation = m_tileGeneration;
    // Starts after the built-in maps, which are not dropped; the minimum keeps the start within an
    // array of fewer than two entries.
    const auto unneeded = size_t(std::count_if(
        current.begin() + std::ptrdiff_t(std::min(KFirstAddedEntry, current.size())), current.end(),
        [&](const std::shared_ptr<CMapDataBase>& dataBase) { return dataBase->TileGeneration() < generation; }));
    if (unneeded <= KMaxUnneededTiles)
        return false;
    // More than KMaxUnneededTiles old maps exist at this point, so the array reaches past the
    // built-in entries. Sorting a copy leaves the array readers hold untouched, but it means the
    // order of added maps no longer follows their loading.
    auto array = std::make_shared<CMapDataBaseArray>(current);
    // Most recently needed first; the order among equal generations does not matter.
    std::sort(array->begin() + KFirstAddedEntry, array->end(),
              [](const std::shared_ptr<CMapDataBase>& a, const std::shared_ptr<CMapDataBase>& b) {
                  return a->TileGeneration() > b->TileGeneration();
              });
    // The oldest maps are now at the end and are cut off. With 42 entries, 35 of them unneeded, 35
    // - 32 = 3 go and 39 remain.
    array->resize(array->size() - (unneeded - KMaxUnneededTiles));
    Install(std::move(array), changes);
    return true;
}

// A map stays shown while some template serves its tile zoom, even if the view did not ask for it.
// With no templates, every shown added map is hidden.
bool FrameworkMapDataSet::HideUnservedMaps(int32_t viewZoom, const std::vector<TileTemplate>& templates,
                                           ChangeList& changes) {
    bool hidden = false;
    const CMapDataBaseArray& current = *m_dataBases;
    for (size_t index = KFirstAddedEntry; index < current.size(); ++index) {
        CMapDataBase& dataBase = *current[index];
        if (!dataBase.Enabled())
            continue;
        const int32_t tileZoom = dataBase.Tile().zoom;
        const bool served = std::any_of(templates.begin(), templates.end(), [&](const TileTemplate& tileTemplate) {
            return ServesZoom(tileTemplate, tileZoom, viewZoom);
        });
        if (served)
            continue;
        // The map stays loaded, so ShowNeededTiles can show it again without another load. The
        // array is the same, and the counter alone tells readers that something changed.
        dataBase.SetEnabled(false);
        ++m_changeCounter;
        hidden = true;
        Note(changes, {false, false, {}});
    }
    return hidden;
}

// Tile loads still queued are not cancelled and add their maps when they finish.
void FrameworkMapDataSet::UnloadTiles() {
    ChangeList changes;
    {
        const TMutexLock lock(m_mutex);
        if (m_dataBases->size() <= KFirstAddedEntry)
            return;
        auto array = std::make_shared<CMapDataBaseArray>(m_dataBases->begin(), m_dataBases->begin() + KFirstAddedEntry);
        Install(std::move(array), changes);
    }
    Tell(changes, ChangeThread::Caller);
}

// The array must be in place before the extent is recomputed from it, and the extent before Note
// copies it into the change.
void FrameworkMapDataSet::Install(std::shared_ptr<const CMapDataBaseArray> array, ChangeList& changes) {
    m_dataBases = std::move(array);
    ++m_changeCounter;
    const bool extentChanged = UpdateExtentLocked();
    Note(changes, {true, extentChanged, {}});
}

void FrameworkMapDataSet::QueueTileLoad(InputStreamKind kind, TileLoadCallback callback, const String& name,
                                        const std::string& key, std::optional<TileCoord> tile) {
    const TMutexLock lock(m_mutex);
    QueueTileLoadLocked(kind, std::move(callback), name, key, tile);
}

void FrameworkMapDataSet::QueueTileLoadLocked(InputStreamKind kind, TileLoadCallback callback, const String& name,
                                              const std::string& key, std::optional<TileCoord> tile) {
    // The loader is made on the first request, so a set that loads no tiles has none.
    if (!m_tileLoader)
        StartTileWorker();
    m_tileLoader->Queue(TTileJob{kind, std::move(callback), name, key, tile});
}

void FrameworkMapDataSet::StartTileWorker() {
    // The job runs on the loader's thread and uses this set, which is why the destructor ends the
    // loader before anything else.
    m_tileLoader = std::make_unique<CTileLoader>([this](const TTileJob& job) {
        return LoadMapOn(ChangeThread::TileLoader, job.kind, job.name, job.key, job.tile);
    });
}

size_t FrameworkMapDataSet::PendingTileLoads() const {
    const TMutexLock lock(m_mutex);
    return m_tileLoader ? m_tileLoader->PendingCount() : 0;
}

// Fills in the extent itself, so callers leave that field empty. Each change carries the extent at
// the moment it was noted, which may differ from Extent() by the time it is told.
void FrameworkMapDataSet::Note(ChangeList& changes, MapDataChange change) const {
    change.extent = m_extent;
    changes.push_back(change);
}

void FrameworkMapDataSet::Tell(const ChangeList& changes, ChangeThread thread) {
    if (changes.empty())
        return;
    MMapDataChangeReceiver* receiver = nullptr;
    {
        const TMutexLock lock(m_mutex);
        receiver = m_receiver;
        if (!receiver)
            return;
        // Counted under the same lock that read the receiver: AttachFramework either finds this
        // report in the count and waits, or has already put its own receiver in place.
        ++m_reportsRunning;
    }
    // Counted down however the receiver leaves, so that a detach never waits forever.
    const TScopeGuard reportEnd([this]() noexcept {
        {
            const TMutexLock lock(m_mutex);
            --m_reportsRunning;
        }
        m_reportsDone.notify_all();
    });
    // Runs without the mutex but inside the count, so the receiver may call the set while a detach
    // on another thread waits for it.
    for (const MapDataChange& change : changes)
        receiver->OnMapDataChange(change, thread);
}

std::shared_ptr<CMapDataBase> FrameworkMapDataSet::MainMap() const {
    const TMutexLock lock(m_mutex);
    return m_mainMap;
}

std::shared_ptr<CMapDataBase> FrameworkMapDataSet::WritableMap() const {
    const TMutexLock lock(m_mutex);
    // Null after construction over a shared array, which gets no writable map.
    return m_writableMap;
}

RectFP FrameworkMapDataSet::Extent() const {
    const TMutexLock lock(m_mutex);
    // Returns the stored value without walking the maps; a change made inside UseMap shows here
    // only after the extent is next updated.
    return m_extent;
}

} // namespace ZandrivelCore
