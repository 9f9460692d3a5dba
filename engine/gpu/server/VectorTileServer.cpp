/*
 * Holds the shared state of a framework's GPU map and runs the workers that build its tiles. The
 * observer methods copy view, style and layer state out of the framework and raise generation
 * counters that tell old results from new. A worker takes a key, gets the style of its level,
 * builds content from its own map-data copy and pushes the finished tile to the result queue. The
 * constructor starts no thread; Start does, and the destructor joins the threads before releasing
 * what they use. Code that needs both style mutexes takes m_styleMutex before m_styleContextMutex.
 */
#include "gpu/server/VectorTileServer.h"

#include "api/framework/Framework.h"
#include "foundation/core/Angles.h"
#include "foundation/core/Result.h"
#include "foundation/core/SharedConstants.h"
#include "geometry/projection/Projection.h"
#include "geometry/shapes/CoordType.h"
#include "gpu/backend/OpenGLESVectorTileHelper.h"
#include "gpu/backend/VectorTileHelper.h"
#include "gpu/drawdata/VectorTileContent.h"
#include "gpu/labels/LabelRequests.h"
#include "gpu/server/ServerSettings.h"
#include "gpu/server/VectorTile.h"
#include "gpu/tiles/BuildTileContent.h"
#include "graphics/paint/FindEntryWithToken.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/db/TileCoord.h"
#include "mapdata/routes/NavigationFix.h"
#include "rendering/dataset/FrameworkEngine.h"
#include "rendering/dataset/FrameworkMapDataSet.h"
#include "rendering/style/BlendStyle.h"
#include "rendering/style/MapStyle.h"
#include "rendering/view/MapStyleContext.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <map>
#include <stdexcept>

namespace ZandrivelCore {

// State that one worker thread alone uses while it runs; BuildTile refreshes the set from the
// framework's own at the start of each build.
struct CVectorTileServer::TTileWorker {
    std::unique_ptr<FrameworkMapDataSet> mapDataSet;
};

namespace {

// An edit counter no data base has: the data base was gone when the tile was built.
constexpr int32_t KTileServerUnknownCounter = std::numeric_limits<int32_t>::min();

TVectorTileContent::TKey ContentKeyOf(const TileKey& key) {
    TVectorTileContent::TKey content;
    content.x = key.x;
    content.y = key.y;
    content.zoom = key.zoom;
    content.kind = key.kind;
    content.generation = key.generation;
    return content;
}

// Halves go away from zero: (2.5, -2.5) becomes (3, -3).
Point2<double> RoundedPoint(const Point2<double>& point) { return {std::round(point.x), std::round(point.y)}; }

} // namespace

CVectorTileServer::CVectorTileServer(Framework& framework, TVectorTileServerOptions options)
    : m_framework(framework), m_options(std::move(options)),
      m_cacheCapacity(ZandrivelCore::TileCacheCapacity(m_options.tileCacheSize)),
      m_outlineColor(framework.OutlineColor().Word()), m_mapBorderColor(framework.MapBorderColor().Word()),
      m_frameView(DefaultFrameView()), m_workerCount(m_options.workerCount) {
    uint32_t code = Result::Success;
    m_engine = framework.Engine()->Copy(code, FontCopy::With);
    // A null engine with a success code must fail too, and is thrown as Result::General.
    if (code != Result::Success || !m_engine)
        throw Result(code != Result::Success ? code : uint32_t(Result::General));
    m_buildingColor = ReadBuildingColor();
    UpdateView();
    UpdateDisabledLayers();
    {
        const TMutexLock lock(m_styleContextMutex);
        m_styleContext = StyleSheetContextOf(*framework.Map());
    }
    m_resolutionFactor = 72 / framework.ResolutionDpi();
    {
        const TMutexLock lock(m_styleMutex);
        m_styles.assign(KTileStyleLevels, nullptr);
    }
    if (m_workerCount == 0)
        m_workerCount = AutomaticTileWorkerCount(m_options.hardwareThreads);
    ReadLabelOptions();
}

// The threads are joined first because they use the queues, the workers and the back end. Without
// a Start there is nothing to join, and the stop requests are simply cleared with the queues.
CVectorTileServer::~CVectorTileServer() {
    StopWorkers();
    m_tileQueue.Clear();
    m_workers.clear();
    m_labelQueue.Clear();
    m_labelWorker.reset();
    // The tiles hold buffers and textures of the back end's context: they go
    // first, with the context still current.
    m_cache.clear();
}

// One stop request serves every tile worker, since each posts it again before it returns. The
// joinable tests cover a server that was never started or whose Start failed partway.
void CVectorTileServer::StopWorkers() {
    ZandrivelCore::PushTileRequest(m_tileQueue, TileKey::Stop());
    // Straight to the queue: the stop request reads nothing of the framework.
    ZandrivelCore::PushLabelRequest(m_labelQueue, LabelStopRequest());
    for (std::thread& thread : m_threads) {
        if (thread.joinable())
            thread.join();
    }
    if (m_labelThread.joinable())
        m_labelThread.join();
}

int64_t CVectorTileServer::Now() const {
    if (m_options.clock)
        return m_options.clock();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The first blend style entry whose layers hold the token "building" gives the colour; 0 when no
// entry does.
uint32_t CVectorTileServer::ReadBuildingColor() const {
    const String building("building");
    for (const BlendStyle& entry : m_framework.GetBlendStyle()) {
        if (HasLayerToken(entry.layers, building))
            return entry.main.Word();
    }
    return 0;
}

void CVectorTileServer::StartOpenGLES(QOpenGLContext& context) {
    Start(std::make_shared<COpenGLESVectorTileHelper>(context));
}

// All map-data copies are made before the back end is stored or a thread runs, so a failed copy
// throws with no worker started.
void CVectorTileServer::Start(std::shared_ptr<CVectorTileHelper> backEnd) {
    std::vector<std::unique_ptr<FrameworkMapDataSet>> copies;
    for (size_t i = 0; i < m_workerCount; i++) {
        try {
            copies.push_back(m_framework.MapDataSet()->Copy(CloneMode::Share, EngineCopy::WithoutFonts));
        } catch (...) {
            // Clearing marks the failure: a size of 0 never equals i + 1, so the test below throws
            // the same error whatever the copy threw.
            copies.clear();
        }
        if (copies.size() != i + 1)
            throw std::runtime_error("CVectorTileServer::CVectorTileServer: FrameworkMapDataSet::Copy failed");
    }
    // Set before the first thread starts, because BuildTile reads m_backEnd without a lock.
    m_backEnd = std::move(backEnd);
    for (std::unique_ptr<FrameworkMapDataSet>& copy : copies) {
        auto worker = std::make_unique<TTileWorker>();
        worker->mapDataSet = std::move(copy);
        // The worker lives on the heap, so this pointer stays valid while m_workers grows and
        // moves its elements.
        TTileWorker* workerPointer = worker.get();
        m_workers.push_back(std::move(worker));
        m_threads.emplace_back([this, workerPointer] { TileWorkerLoop(*workerPointer); });
    }
    StartLabelThread();
}

// Reads a complete view from the framework and gives it to the animator as the next target. The
// previous target supplies the centre, corners or marker position when the new one cannot be had.
void CVectorTileServer::UpdateView() {
    const FrameView previous = m_animator.Target();
    FrameView view = DefaultFrameView();
    view.state = m_framework.GetViewState();
    // A conversion that fails keeps the previous value.
    uint32_t code = Result::Success;
    const Point2<double> centre =
        m_framework.ConvertPoint(Point2<double>(view.state.centreLongitude, view.state.centreLatitude),
                                 CoordType::Degrees, CoordType::MapUnits, code);
    view.centre = code == Result::Success ? centre : previous.centre;
    Point2<double> corners[4];
    if (m_framework.GetViewCorners(CoordType::MapUnits, corners) == Result::Success) {
        for (size_t i = 0; i < 4; i++)
            view.corners[i] = RoundedPoint(corners[i]);
    } else {
        view.corners = previous.corners;
    }
    view.mapToPixel = m_framework.ProjectionTransform();
    view.viewTransform = m_framework.MapTransform();
    view.perspective = m_framework.PerspectiveTransform();
    NavigationFix fix;
    double headingDegrees = 0;
    // Without navigation the code tells so; the fix's validity bits say the same.
    (void)m_framework.LastNavigationFix(fix, headingDegrees);
    view.flags = 0;
    // The course is looked at only within a valid position: without one, all marker flags stay 0.
    if (fix.Has(NavigationFix::KPosition)) {
        code = Result::Success;
        const Point2<double> position = m_framework.ConvertPoint(Point2<double>(fix.Longitude, fix.Latitude),
                                                                 CoordType::Degrees, CoordType::MapUnits, code);
        view.markerPosition = code == Result::Success ? position : previous.markerPosition;
        view.flags |= KFrameMarkerPositionValid;
        if (m_framework.LayerIsEnabled(RouteVectorLayerName))
            view.flags |= KFrameMarkerShown;
        if (fix.Has(NavigationFix::KCourse)) {
            // Degrees become radians here: a heading of 90 is stored as about 1.571.
            view.markerHeading = headingDegrees * KRadiansPerDegree;
            view.flags |= KFrameMarkerHeadingValid;
        }
    }
    const TransitionAnimation animation =
        m_framework.AnimateTransitions() ? TransitionAnimation::On : TransitionAnimation::Off;
    m_animator.Update(view, animation, Now());
}

bool CVectorTileServer::UpdateDisabledLayers() {
    const std::set<String, TStringLess>& current = m_framework.DrawParam()->disabledLayers;
    const TMutexLock lock(m_disabledLayersMutex);
    // Both sets are ordered by TStringLess, so equal sets match element by element. The sizes are
    // compared first because std::equal takes no end for the second range and would read past a
    // shorter one.
    const bool same = current.size() == m_disabledLayers.size() &&
                      std::equal(current.begin(), current.end(), m_disabledLayers.begin(),
                                 [](const String& a, const String& b) { return a.Equals(b); });
    if (same)
        return false;
    m_disabledLayers = current;
    return true;
}

void CVectorTileServer::OnViewChange() { UpdateView(); }

// The style generation stays as it is, so tiles keep their keys; the map-data version and edit
// counters stored with a tile tell whether it is still current, as TileIsCurrent checks.
void CVectorTileServer::OnMapDataChange() {
    UpdateDisabledLayers();
    m_mapDataVersion.exchange(m_framework.MapDataVersion());
    m_labelGeneration.fetch_add(1);
}

// m_styleMutex is held throughout. StyleForTile holds it from lookup to store, so no worker can
// put a style compiled from the old context into the emptied slots.
void CVectorTileServer::OnStyleChange() {
    const TMutexLock lock(m_styleMutex);
    m_styles.assign(KTileStyleLevels, nullptr);
    {
        const TMutexLock contextLock(m_styleContextMutex);
        m_styleContext = StyleSheetContextOf(*m_framework.Map());
    }
    m_labelGeneration.fetch_add(1);
    m_layerGeneration.fetch_add(1);
    // Stored after the slots are emptied and the context is replaced, so a key of the new
    // generation gets a style made from the new context.
    m_styleGeneration.store(NextStyleGeneration(m_styleGeneration.load()));
    // No frame zoom, which lies in 0 .. 19, equals this value.
    m_markerZoom = TileKey::KStopZoom;
    m_outlineColor.exchange(m_framework.OutlineColor().Word());
    m_buildingColor.store(ReadBuildingColor());
}

void CVectorTileServer::OnLayerChange() {
    // An unchanged set ends here, so a repeated notice does not outdate labels that are still
    // right.
    if (!UpdateDisabledLayers())
        return;
    m_layerGeneration.fetch_add(1);
    m_labelGeneration.fetch_add(1);
    UpdateView();
}

void CVectorTileServer::OnNoticeChange() { m_labelGeneration.fetch_add(1); }

void CVectorTileServer::PushTileRequest(const TileKey& key) { ZandrivelCore::PushTileRequest(m_tileQueue, key); }

std::shared_ptr<CMapStyle> CVectorTileServer::StyleForTile(const TileKey& key) {
    // A scale of 1 in both directions means no correction, and TileStyleLevel ignores the scale up
    // to zoom 3, so the projection is not looked up there.
    Point2<double> projectionScale(1, 1);
    if (key.zoom > 3) {
        const RectFP rect = TileCoord(key.x, key.y, key.zoom).MapRect();
        const Point2<double> centre((rect.minX + rect.maxX) / 2, (rect.minY + rect.maxY) / 2);
        // The main data base's projection, read without the framework's view,
        // which belongs to the GUI thread.
        const uint32_t code = ResultOf([&] {
            const std::shared_ptr<const CMapDataBaseArray> dataBases = m_framework.MapDataSet()->MapDataBaseArray();
            if (dataBases->empty())
                return;
            const CMapDataBase& main = *dataBases->front();
            const std::shared_ptr<const Projection>& projection = main.GetProjection();
            if (projection)
                projectionScale = projection->ScaleAt(main.MapUnitsToDegrees(centre));
        });
        // A failed projection lookup costs only the latitude correction, not the tile.
        if (code != Result::Success)
            projectionScale = Point2<double>(1, 1);
    }
    const int32_t level = TileStyleLevel(key.zoom, m_resolutionFactor, projectionScale);
    // Held while compiling too: a second worker that needs the same level waits, then finds the
    // stored style instead of compiling another.
    const TMutexLock lock(m_styleMutex);
    if (m_styles[size_t(level)])
        return m_styles[size_t(level)];
    TStyleSheetContext context;
    {
        const TMutexLock contextLock(m_styleContextMutex);
        context = m_styleContext;
    }
    context.engine = m_engine->Engine();
    // The scale is that of the level and not of this tile, because all tiles of the level share
    // the style.
    context.SetScale(TileGridScaleFromZoom(level, m_resolutionFactor));
    auto style = std::make_shared<CMapStyle>(context, nullptr);
    m_styles[size_t(level)] = style;
    return style;
}

void CVectorTileServer::TileWorkerLoop(TTileWorker& worker) {
    for (;;) {
        const TileKey key = TakeTileRequest(m_tileQueue);
        if (key.IsStop()) {
            // Ended first, because PushTileRequest refuses a key in progress; the request would
            // then be lost and the other workers would wait on.
            EndTileRequest(m_tileQueue, key);
            // Posted again, so that every worker meets it.
            ZandrivelCore::PushTileRequest(m_tileQueue, key);
            return;
        }
        // An exception that left the thread function would end the process through std::terminate.
        try {
            BuildTile(worker, key);
        } catch (...) {
            // The tile is abandoned; the frame asks for it again while it is missing.
            EndTileRequest(m_tileQueue, key);
        }
    }
}

void CVectorTileServer::BuildTile(TTileWorker& worker, const TileKey& key) {
    // The shared pointer keeps this style alive through the build even if OnStyleChange empties
    // the slots meanwhile.
    std::shared_ptr<CMapStyle> style = StyleForTile(key);
    if (m_options.afterTileStyle)
        m_options.afterTileStyle(key);
    const FrameworkMapDataSet& mainSet = *m_framework.MapDataSet();
    worker.mapDataSet->TakeMapsFrom(mainSet);
    int32_t version = 0;
    const std::shared_ptr<const CMapDataBaseArray> dataBases = worker.mapDataSet->MapDataBaseArray(&version);
    // The edit counters are read from the main set's data bases under its
    // mutex, before the objects: an edit during the build leaves the tile
    // with an older counter, and it is built again.
    std::map<uint64_t, int32_t> counters;
    for (const std::shared_ptr<CMapDataBase>& dataBase : *dataBases) {
        int32_t counter = KTileServerUnknownCounter;
        try {
            mainSet.UseMap(int32_t(dataBase->MapHandle()),
                           [&](CMapDataBase& mainDataBase) { counter = mainDataBase.ChangeCounter(); });
        } catch (const Result&) {
        }
        counters.emplace(dataBase->DataSetKey(), counter);
    }
    TVectorTileContent content = m_options.buildTile
                                     ? m_options.buildTile(dataBases, version, key, style)
                                     : BuildTileContent(dataBases, uint32_t(version), ContentKeyOf(key), style);
    std::unique_ptr<CTileDrawData> drawData = m_backEnd->CreateTileDrawData(content);
    // Draw groups point into the style they were made with: the draw data keeps it.
    drawData->style = style;
    // The version that came with the array, not the framework's version now: a change during the
    // build leaves the tile with the older number.
    drawData->mapDataVersion = version;
    if (content.store)
        drawData->dataSetKeys = content.store->DataSetKeys();
    // Keeps the counters parallel to the keys: entry i of both lists describes the same data base,
    // as TileIsCurrent expects.
    for (const uint64_t dataSetKey : drawData->dataSetKeys) {
        const auto found = counters.find(dataSetKey);
        drawData->dataSetChangeCounters.push_back(found == counters.end() ? KTileServerUnknownCounter : found->second);
    }
    drawData->tileRect = content.clipRect;
    // Drops the content's memory and references before the tile is handed over.
    content = TVectorTileContent();
    // Ended before the push: otherwise the GUI thread could take the tile, ask for the key again
    // and be refused because it still counted as in progress.
    EndTileRequest(m_tileQueue, key);
    // The key's own generation: a tile styled before a style change must not
    // pass for one of the new generation.
    m_tileQueue.PushResult(std::make_shared<CVectorTile>(key, std::move(drawData)));
}

// An equal version settles it at once. Otherwise the data bases that would feed the tile now are
// compared with those recorded at its build, so an edit outside its rectangle does not outdate it.
// With (5, 2) and (9, 0) recorded, finding (5, 3) and (9, 0) now gives false.
bool CVectorTileServer::TileIsCurrent(int32_t mapDataVersion, const CMapDataBaseArray& dataBases,
                                      const CVectorTile& tile) const {
    const CTileDrawData& drawData = *tile.drawData;
    if (drawData.mapDataVersion == mapDataVersion)
        return true;
    std::vector<std::pair<uint64_t, int32_t>> now;
    for (const std::shared_ptr<CMapDataBase>& dataBase : dataBases) {
        if (!dataBase->Enabled() || !dataBase->Extent().Intersects(drawData.tileRect))
            continue;
        // Tiles of kind 1 hold writable data bases and other tiles the read-only ones, so an edit
        // counts only against its own kind.
        const bool writable = dataBase->Writable() != nullptr;
        if (writable != (tile.key.kind == 1))
            continue;
        now.emplace_back(dataBase->DataSetKey(), dataBase->ChangeCounter());
    }
    // The comparison below goes by position, so the tile's recorded keys have to be in ascending
    // order as well.
    std::sort(now.begin(), now.end());
    // A different count already means that data bases came or went; equal sizes also keep the
    // indexing below in range.
    if (now.size() != drawData.dataSetKeys.size() || now.size() != drawData.dataSetChangeCounters.size())
        return false;
    for (size_t i = 0; i < now.size(); i++) {
        if (now[i].first != drawData.dataSetKeys[i] || now[i].second != drawData.dataSetChangeCounters[i])
            return false;
    }
    return true;
}

// Bits follow the positions in style.layers, so a mask fits only the style it was made for. One
// matching disabled name is enough to turn a layer off, and the lock spans the loop so that all
// bits come from the same set of names.
std::shared_ptr<std::vector<bool>> CVectorTileServer::LayerEnableMask(const CMapStyle& style) {
    auto mask = std::make_shared<std::vector<bool>>(style.layers.size(), false);
    const TMutexLock lock(m_disabledLayersMutex);
    for (size_t b = 0; b < style.layers.size(); b++) {
        (*mask)[b] = true;
        for (const String& disabled : m_disabledLayers) {
            if (style.layers[b]->name.LayerMatch(disabled)) {
                (*mask)[b] = false;
                break;
            }
        }
    }
    return mask;
}

} // namespace ZandrivelCore
