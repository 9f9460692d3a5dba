#include "rendering/dataset/FrameworkMapDataSet.h"

#include "foundation/core/Result.h"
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

// Online names are addresses, not files whose existence could be tested.
bool IsOnlineName(const MString& name) {
    const std::u16string_view view = name.View();
    return view.starts_with(u"http:") || view.starts_with(u"https:");
}

bool HasMapNamed(const CMapDataBaseArray& array, const std::string& name) {
    return std::any_of(array.begin(), array.end(),
                       [&](const std::shared_ptr<CMapDataBase>& dataBase) { return dataBase->Name() == name; });
}

bool ServesZoom(const TileTemplate& tileTemplate, int32_t tileZoom, int32_t viewZoom) {
    return tileTemplate.tileZoom == tileZoom && viewZoom >= tileTemplate.minViewZoom &&
           viewZoom <= tileTemplate.maxViewZoom;
}

} // namespace

FrameworkMapDataSet::FrameworkMapDataSet(std::shared_ptr<FrameworkEngine> engine)
    : m_engine(std::move(engine)), m_dataBases(std::make_shared<CMapDataBaseArray>()) {}

FrameworkMapDataSet::FrameworkMapDataSet(std::shared_ptr<FrameworkEngine> engine, InputStreamKind kind,
                                         const MString& name, const std::string& key)
    : FrameworkMapDataSet(std::move(engine)) {
    if (!m_engine)
        throw Result(Result::Unimplemented);
    std::shared_ptr<CMapDataBase> main(m_engine->OpenMapDataBase(kind, name, key));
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

FrameworkMapDataSet::~FrameworkMapDataSet() {
    // The loader's thread adds maps to this set: it must be gone first.
    m_tileLoader.reset();
}

void FrameworkMapDataSet::InstallMainMap(std::shared_ptr<CMapDataBase> main) {
    main->SetMapHandle(uint32_t(KMainMapHandle));
    if (m_engine)
        main->SetSettings(m_engine->Settings());
    MapDataBaseSpec spec;
    spec.projection = main->GetProjection();
    auto writable = std::make_shared<CMemoryMapDataBase>(spec);
    writable->SetMapHandle(uint32_t(KWritableMapHandle));
    auto array = std::make_shared<CMapDataBaseArray>();
    array->push_back(main);
    array->push_back(writable);
    const std::lock_guard lock(m_mutex);
    m_dataBases = std::move(array);
    m_mainMap = std::move(main);
    m_writableMap = std::move(writable);
    ++m_changeCounter;
    UpdateExtent();
}

std::unique_ptr<FrameworkMapDataSet> FrameworkMapDataSet::Copy(CloneMode mode, EngineCopy engine) const {
    const std::lock_guard lock(m_mutex);
    std::shared_ptr<FrameworkEngine> engineCopy;
    if (engine != EngineCopy::None && m_engine) {
        uint32_t code = 0;
        engineCopy = m_engine->Copy(code, engine == EngineCopy::WithFonts ? FontCopy::With : FontCopy::Without);
        if (code != Result::Success)
            throw Result(code);
    }
    auto copy = std::make_unique<FrameworkMapDataSet>(std::move(engineCopy));
    auto array = std::make_shared<CMapDataBaseArray>();
    array->reserve(m_dataBases->size());
    for (const std::shared_ptr<CMapDataBase>& dataBase : *m_dataBases)
        array->push_back(std::shared_ptr<CMapDataBase>(dataBase->Clone(mode)));
    if (array->size() >= KFirstAddedEntry) {
        copy->m_mainMap = (*array)[0];
        copy->m_writableMap = (*array)[1];
    }
    copy->m_dataBases = std::move(array);
    copy->m_changeCounter = m_changeCounter.load();
    copy->m_extent = m_extent;
    copy->m_lastHandle = m_lastHandle;
    return copy;
}

void FrameworkMapDataSet::AttachFramework(MMapDataChangeReceiver* receiver) {
    const std::lock_guard lock(m_mutex);
    m_receiver = receiver;
}

std::shared_ptr<const CMapDataBaseArray> FrameworkMapDataSet::MapDataBaseArray(int32_t* changeCounter) const {
    const std::lock_guard lock(m_mutex);
    if (changeCounter)
        *changeCounter = m_changeCounter.load();
    return m_dataBases;
}

size_t FrameworkMapDataSet::MapCount() const {
    const std::lock_guard lock(m_mutex);
    return m_dataBases->size();
}

int32_t FrameworkMapDataSet::LastMapHandle() const {
    const std::lock_guard lock(m_mutex);
    return m_dataBases->empty() ? 0 : int32_t(m_dataBases->back()->MapHandle());
}

std::shared_ptr<CMapDataBase> FrameworkMapDataSet::MapByHandle(int32_t handle, HandleMiss miss) const {
    if (handle == KWritableMapAlias || handle == KWritableMapHandle) {
        if (m_writableMap)
            return m_writableMap;
    } else if (handle == KMainMapHandle) {
        if (m_mainMap)
            return m_mainMap;
    } else {
        for (const std::shared_ptr<CMapDataBase>& dataBase : *m_dataBases) {
            if (dataBase->MapHandle() == uint32_t(handle))
                return dataBase;
        }
    }
    if (miss == HandleMiss::ReturnNull)
        return nullptr;
    throw Result(Result::InvalidArgument);
}

std::vector<String> FrameworkMapDataSet::LayerNames() const {
    const std::lock_guard lock(m_mutex);
    std::set<String, StringLessThan> names;
    for (const std::shared_ptr<CMapDataBase>& dataBase : *m_dataBases) {
        dataBase->LayerCount();
        for (const std::shared_ptr<const String>& name : dataBase->Layers())
            names.insert(*name);
    }
    return std::vector<String>(names.begin(), names.end());
}

std::optional<MapMetaData> FrameworkMapDataSet::MapMetaDataAt(size_t index) const {
    const std::lock_guard lock(m_mutex);
    if (index >= m_dataBases->size())
        return std::nullopt;
    MapMetaData metaData;
    if (!(*m_dataBases)[index]->MetaData(metaData))
        return std::nullopt;
    return metaData;
}

bool FrameworkMapDataSet::MapIsEmpty(int32_t handle) const {
    const std::lock_guard lock(m_mutex);
    const std::shared_ptr<CMapDataBase> dataBase = MapByHandle(handle, HandleMiss::ReturnNull);
    return !dataBase || dataBase->IsEmpty();
}

MapObjectPointer FrameworkMapDataSet::LoadObject(int32_t handle, uint64_t id) const {
    const std::lock_guard lock(m_mutex);
    return MapByHandle(handle, HandleMiss::Throw)->LoadObjectById(id);
}

void FrameworkMapDataSet::AddMap(std::unique_ptr<CMapDataBase> dataBase) {
    if (!dataBase)
        throw Result(Result::InvalidArgument);
    if (m_mainMap && !dataBase->HasSameProjection(*m_mainMap))
        throw Result(Result::Incompatible);
    auto array = std::make_shared<CMapDataBaseArray>(*m_dataBases);
    array->reserve(array->size() + 1);
    // Handles count on through the negative numbers; after -1 they start again.
    const int32_t handle = m_lastHandle == -1 ? KFirstAddedHandle : int32_t(uint32_t(m_lastHandle) + 1);
    dataBase->SetMapHandle(uint32_t(handle));
    dataBase->SetTileGeneration(m_tileGeneration);
    array->push_back(std::shared_ptr<CMapDataBase>(std::move(dataBase)));
    m_lastHandle = handle;
    m_dataBases = std::move(array);
    ++m_changeCounter;
    UpdateExtent();
}

uint32_t FrameworkMapDataSet::LoadMap(InputStreamKind kind, const MString& name, const std::string& key,
                                      std::optional<TileCoord> tile) {
    return LoadMapOn(ChangeThread::Caller, kind, name, key, tile);
}

uint32_t FrameworkMapDataSet::LoadMapOn(ChangeThread thread, InputStreamKind kind, const MString& name,
                                        const std::string& key, std::optional<TileCoord> tile) {
    return ResultOf([&] {
        const std::string utf8 = name.ToUtf8();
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
        if (tile)
            dataBase->SetTile(*tile);
        const std::lock_guard lock(m_mutex);
        // Another thread may have loaded the name since the look above.
        if (!utf8.empty() && HasMapNamed(*m_dataBases, utf8))
            throw Result(Result::MapAlreadyLoaded);
        const RectFP before = m_extent;
        AddMap(std::move(dataBase));
        const bool extentChanged = before.minX != m_extent.minX || before.minY != m_extent.minY ||
                                   before.maxX != m_extent.maxX || before.maxY != m_extent.maxY;
        Report({true, extentChanged, {}}, thread);
    });
}

void FrameworkMapDataSet::CreateWritableMap(MapDataType type, const MString& name) {
    const std::lock_guard lock(m_mutex);
    MapDataBaseSpec spec;
    spec.projection = m_mainMap ? m_mainMap->GetProjection() : nullptr;
    spec.fileName = name;
    std::unique_ptr<CMapDataBase> dataBase;
    if (type == MapDataType::Memory) {
        dataBase = std::make_unique<CMemoryMapDataBase>(spec);
    } else {
        if (!m_engine)
            throw Result(Result::Unimplemented);
        dataBase = m_engine->CreateMapDataBase(type, spec);
    }
    AddMap(std::move(dataBase));
}

void FrameworkMapDataSet::EditMap(CMapDataBase& dataBase, const std::function<void()>& edit) {
    const Rect before = dataBase.Extent();
    edit();
    const Rect after = dataBase.Extent();
    const bool extentChanged = (before.minX != after.minX || before.minY != after.minY || before.maxX != after.maxX ||
                                before.maxY != after.maxY) &&
                               UpdateExtent();
    ++m_changeCounter;
    dataBase.IncrementChangeCounter();
    Report({false, extentChanged, {}}, ChangeThread::Caller);
}

bool FrameworkMapDataSet::UpdateExtent() {
    Rect combined;
    for (const std::shared_ptr<CMapDataBase>& dataBase : *m_dataBases)
        combined.Combine(dataBase->Extent());
    const RectFP extent{double(combined.minX), double(combined.minY), double(combined.maxX), double(combined.maxY)};
    const bool changed = extent.minX != m_extent.minX || extent.minY != m_extent.minY || extent.maxX != m_extent.maxX ||
                         extent.maxY != m_extent.maxY;
    m_extent = extent;
    return changed;
}

void FrameworkMapDataSet::TakeMapsFrom(const FrameworkMapDataSet& other) {
    std::shared_ptr<const CMapDataBaseArray> otherArray;
    RectFP extent;
    int32_t counter = 0;
    int32_t tileGeneration = 0;
    int32_t lastHandle = 0;
    {
        const std::lock_guard lock(other.m_mutex);
        otherArray = other.m_dataBases;
        extent = other.m_extent;
        counter = other.m_changeCounter.load();
        tileGeneration = other.m_tileGeneration;
        lastHandle = other.m_lastHandle;
    }
    const std::lock_guard lock(m_mutex);
    if (counter == m_changeCounter.load())
        return;
    auto array = std::make_shared<CMapDataBaseArray>();
    array->reserve(std::max(otherArray->size(), KFirstAddedEntry));
    array->push_back(m_mainMap);
    array->push_back(m_writableMap);
    for (size_t index = KFirstAddedEntry; index < otherArray->size(); ++index) {
        const CMapDataBase& entry = *(*otherArray)[index];
        std::shared_ptr<CMapDataBase> own;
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
    m_changeCounter = counter;
    m_tileGeneration = tileGeneration;
    m_extent = extent;
    m_lastHandle = lastHandle;
}

bool FrameworkMapDataSet::LoadTiles(int32_t viewZoom, const std::vector<TileTemplate>& templates,
                                    const std::vector<NeededTile>& tiles) {
    const std::lock_guard lock(m_mutex);
    ++m_tileGeneration;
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
            Report({false, false, {}}, ChangeThread::Caller);
        }
    }
    DropUnneededTiles(ChangeThread::Caller);
    shownOrHidden |= HideUnservedMaps(viewZoom, templates);
    for (const NeededTile* tile : missing)
        QueueTileLoadLocked(InputStreamKind::BufferedSharedCache, nullptr, String(tile->name.c_str()), std::string(),
                            tile->tile);
    return shownOrHidden;
}

bool FrameworkMapDataSet::DropUnneededTiles(ChangeThread thread) {
    const CMapDataBaseArray& current = *m_dataBases;
    const auto unneeded = size_t(std::count_if(
        current.begin() + std::ptrdiff_t(std::min(KFirstAddedEntry, current.size())), current.end(),
        [&](const std::shared_ptr<CMapDataBase>& dataBase) { return dataBase->TileGeneration() < m_tileGeneration; }));
    if (unneeded <= KMaxUnneededTiles)
        return false;
    auto array = std::make_shared<CMapDataBaseArray>(current);
    // Most recently needed first; the order among equal generations does not matter.
    std::sort(array->begin() + KFirstAddedEntry, array->end(),
              [](const std::shared_ptr<CMapDataBase>& a, const std::shared_ptr<CMapDataBase>& b) {
                  return a->TileGeneration() > b->TileGeneration();
              });
    array->resize(array->size() - (unneeded - KMaxUnneededTiles));
    InstallAndReport(std::move(array), thread);
    return true;
}

bool FrameworkMapDataSet::HideUnservedMaps(int32_t viewZoom, const std::vector<TileTemplate>& templates) {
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
        dataBase.SetEnabled(false);
        ++m_changeCounter;
        hidden = true;
        Report({false, false, {}}, ChangeThread::Caller);
    }
    return hidden;
}

void FrameworkMapDataSet::UnloadTiles() {
    const std::lock_guard lock(m_mutex);
    if (m_dataBases->size() <= KFirstAddedEntry)
        return;
    auto array = std::make_shared<CMapDataBaseArray>(m_dataBases->begin(), m_dataBases->begin() + KFirstAddedEntry);
    InstallAndReport(std::move(array), ChangeThread::Caller);
}

void FrameworkMapDataSet::InstallAndReport(std::shared_ptr<const CMapDataBaseArray> array, ChangeThread thread) {
    m_dataBases = std::move(array);
    ++m_changeCounter;
    const bool extentChanged = UpdateExtent();
    Report({true, extentChanged, {}}, thread);
}

void FrameworkMapDataSet::QueueTileLoad(InputStreamKind kind, TileLoadCallback callback, const String& name,
                                        const std::string& key, std::optional<TileCoord> tile) {
    const std::lock_guard lock(m_mutex);
    QueueTileLoadLocked(kind, std::move(callback), name, key, tile);
}

void FrameworkMapDataSet::QueueTileLoadLocked(InputStreamKind kind, TileLoadCallback callback, const String& name,
                                              const std::string& key, std::optional<TileCoord> tile) {
    if (!m_tileLoader)
        StartTileWorker();
    m_tileLoader->Queue(TTileJob{kind, std::move(callback), name, key, tile});
}

void FrameworkMapDataSet::StartTileWorker() {
    m_tileLoader = std::make_unique<CTileLoader>([this](const TTileJob& job) {
        return LoadMapOn(ChangeThread::TileLoader, job.kind, job.name, job.key, job.tile);
    });
}

size_t FrameworkMapDataSet::PendingTileLoads() const {
    const std::lock_guard lock(m_mutex);
    return m_tileLoader ? m_tileLoader->PendingCount() : 0;
}

void FrameworkMapDataSet::Report(MapDataChange change, ChangeThread thread) {
    if (!m_receiver)
        return;
    change.extent = m_extent;
    m_receiver->OnMapDataChange(change, thread);
}

std::shared_ptr<CMapDataBase> FrameworkMapDataSet::MainMap() const {
    const std::lock_guard lock(m_mutex);
    return m_mainMap;
}

std::shared_ptr<CMapDataBase> FrameworkMapDataSet::WritableMap() const {
    const std::lock_guard lock(m_mutex);
    return m_writableMap;
}

RectFP FrameworkMapDataSet::Extent() const {
    const std::lock_guard lock(m_mutex);
    return m_extent;
}

} // namespace ZandrivelCore
