#pragma once

#include "api/framework/FrameworkObserver.h"
#include "foundation/core/Mutex.h"
#include "foundation/core/String.h"
#include "gpu/backend/FallbackArea.h"
#include "gpu/backend/FrameView.h"
#include "gpu/labels/LabelSet.h"
#include "gpu/labels/LabelThread.h"
#include "gpu/server/TileRequests.h"
#include "gpu/server/ViewAnimator.h"
#include "graphics/paint/Color.h"
#include "mapdata/db/MapDataBaseArray.h"
#include "rendering/draw/MapDrawParam.h"
#include "rendering/style/StyleSheetContext.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <thread>
#include <vector>

class QOpenGLContext;

namespace ZandrivelCore {

class CMapStyle;
class CVectorTileHelper;
class Framework;
class FrameworkEngine;
class FrameworkMapDataSet;
struct TVectorTileContent;

// What a server is made with; the defaults are the map view's.
struct TVectorTileServerOptions {
    // Tile workers; 0 for the machine's automatic number.
    size_t workerCount = 0;
    size_t tileCacheSize = 128;
    // What the automatic number is computed from.
    size_t hardwareThreads = std::thread::hardware_concurrency();
    // Steady-clock nanoseconds; the steady clock when empty. Tests give their own.
    std::function<int64_t()> clock;
    // Test seam: runs on a worker between taking the tile's style and building it.
    std::function<void(const TileKey&)> afterTileStyle;
    // Test seam: builds a tile's content in place of BuildTileContent.
    std::function<TVectorTileContent(std::shared_ptr<const CMapDataBaseArray>, int32_t, const TileKey&,
                                     std::shared_ptr<CMapStyle>)>
        buildTile;
    // Test seam: places a view's labels in place of Framework::CollectLabels.
    std::function<uint32_t(Framework&, MLabelHandler&)> collectLabels;
};

// Whether GetTile asks the workers for a tile it does not have.
enum class TileRequest {
    None,
    Post,
};

// What the last frame chose: for tests and diagnosis.
struct TFrameRecord {
    int32_t zoom = 0;
    // Keys of the zoom's range that the view touched.
    size_t keysInView = 0;
    std::vector<TileKey> visibleKeys;
    std::vector<TileKey> missingKeys;
    std::vector<TileKey> requestedKeys;
    std::vector<RectFP> gapRects;
    std::vector<FallbackArea> fallbackAreas;
};

// The GPU renderer of one framework: hears the framework's changes, keeps
// the tile cache, runs the tile workers that build tiles and the label thread
// that places labels, and draws frames.
// Made, started, drawn and destroyed on the GUI thread; the observer calls
// may come on the framework's thread and only count and take snapshots.
class CVectorTileServer final : public MFrameworkObserver, private MLabelSource {
public:
    // A server with no thread running; throws the Result of a failed engine copy.
    CVectorTileServer(Framework& framework, TVectorTileServerOptions options = {});
    CVectorTileServer(const CVectorTileServer&) = delete;
    CVectorTileServer& operator=(const CVectorTileServer&) = delete;
    // Stops and joins the workers, then releases the tiles; the context of
    // the back end must be current when there is one.
    ~CVectorTileServer() override;

    // Makes the OpenGL ES back end in the context (current) and starts.
    void StartOpenGLES(QOpenGLContext& context);
    // Makes the workers' map-data copies and the label thread's framework
    // copy, and starts their threads; once. Throws std::runtime_error for a
    // failed copy, std::system_error for a thread that does not start; the
    // threads started so far stop with the server.
    void Start(std::shared_ptr<CVectorTileHelper> backEnd);

    // Draws one frame with the context current: advances the transition,
    // takes in finished tiles, draws the tiles in view with substitutes for
    // missing ones, and asks the workers for what is missing.
    void DrawFrame();

    void OnViewChange() override;
    void OnMapDataChange() override;
    void OnStyleChange() override;
    void OnLayerChange() override;
    void OnNoticeChange() override;

    // Reads the framework's view into the animator.
    void UpdateView();
    // Copies the framework's disabled layers; true when they changed.
    bool UpdateDisabledLayers();

    // The cached tile of the key, else one of another generation for the
    // same square, else null (and a build request when asked). Takes in the
    // tiles the workers finished first.
    std::shared_ptr<CVectorTile> GetTile(const TileKey& key, TileRequest request);
    // True when the tile was built from the map data as it is: the same
    // version, or the same data bases at the same edit counters.
    bool TileIsCurrent(int32_t mapDataVersion, const CMapDataBaseArray& dataBases, const CVectorTile& tile) const;
    // One bit per layer of the style: set when the layer is drawn.
    std::shared_ptr<std::vector<bool>> LayerEnableMask(const CMapStyle& style);
    // The compiled style a tile is drawn with, compiled on first use.
    std::shared_ptr<CMapStyle> StyleForTile(const TileKey& key);
    // Posts a build request for the key.
    void PushTileRequest(const TileKey& key);

    size_t WorkerCount() const noexcept { return m_workerCount; }
    size_t TileCacheCapacity() const noexcept { return m_cacheCapacity; }
    int32_t StyleGeneration() const noexcept { return m_styleGeneration.load(); }
    // Test seam: sets the style generation.
    void SetStyleGeneration(int32_t generation) noexcept { m_styleGeneration.store(generation); }
    int32_t LabelGeneration() const noexcept { return m_labelGeneration.load(); }
    int32_t LayerGeneration() const noexcept { return m_layerGeneration.load(); }
    Color BuildingColor() const noexcept { return Color(m_buildingColor.load()); }
    // The tile cache, most recently used first (GUI thread).
    const std::vector<std::shared_ptr<CVectorTile>>& TileCache() const noexcept { return m_cache; }
    // The tiles a frame may keep: set by every frame.
    void SetTileCacheCapacity(size_t capacity) noexcept { m_cacheCapacity = capacity; }
    ViewAnimator& Animator() noexcept { return m_animator; }
    const FrameView& CurrentFrameView() const noexcept { return m_frameView; }
    const TFrameRecord& LastFrame() const noexcept { return m_lastFrame; }
    TTileQueue& TileQueue() noexcept { return m_tileQueue; }

    // -- Labels --

    // The labels of the key's view: the current set, after taking in (and
    // uploading) the oldest finished one when the current set is of another
    // key; asks for the key's labels while it has none of them. The previous
    // set when there is no current one; null when there is none at all.
    std::shared_ptr<CLabelSet> GetLabels(const TileViewKey& key);
    // The labels drawn last and the ones before them (GUI thread).
    const std::shared_ptr<CLabelSet>& CurrentLabels() const noexcept { return m_currentLabels; }
    const std::shared_ptr<CLabelSet>& PreviousLabels() const noexcept { return m_previousLabels; }
    // True when the last frame drew the labels of its own view and of the
    // label generation now, fully faded in (GUI thread).
    bool FrameLabelsWhole() const noexcept;
    // The label thread's queue: the views to label and the finished label sets.
    TLabelQueue& LabelQueue() noexcept override { return m_labelQueue; }
    // Posts a label request on the GUI thread, with the framework's label
    // rate, fixed-label and perspective options as they are now.
    void PushLabelRequest(const TileViewKey& key);

private:
    struct TTileWorker;

    int64_t Now() const;
    void TileWorkerLoop(TTileWorker& worker);
    void BuildTile(TTileWorker& worker, const TileKey& key);
    void TakeFinishedTiles();
    void MarkStaleTiles();
    void ChooseTiles(TFrameRecord& frame, std::vector<std::shared_ptr<CVectorTile>>& visible);
    void AddSubstitutes(TFrameRecord& frame, std::vector<std::shared_ptr<CVectorTile>>& visible,
                        const std::vector<Point2<double>>& viewPolygon);
    void UpdateMarkerIcon(int32_t zoom);
    // The label request of the frame's view at the label generation now.
    TileViewKey FrameLabelKey() const noexcept;
    // The label draw data of the frame with their fade parameters, oldest first.
    std::vector<CLabelDrawData*> FrameLabels();
    void StopWorkers();
    uint32_t ReadBuildingColor() const;

    // The label thread's side of the server.
    void ReadLabelOptions();
    void StartLabelThread();
    TLabelOptions LabelOptions() const noexcept override;
    bool StyleSince(int32_t& generation, TStyleSheetContext& context) override;
    bool DisabledLayersSince(int32_t& generation, std::set<String, TStringLess>& layers) override;
    const Framework& LabelMapSource() const noexcept override { return m_framework; }
    std::unique_ptr<CLabelDrawData> MakeLabelDrawData(Framework& framework, std::vector<TPlacedLabel> labels,
                                                      TNoticeImage notices, const TileViewKey& key) const override;

    Framework& m_framework;
    TVectorTileServerOptions m_options;
    std::shared_ptr<FrameworkEngine> m_engine;
    std::shared_ptr<CVectorTileHelper> m_backEnd;
    int32_t m_markerZoom = TileKey::KStopZoom;
    TTileQueue m_tileQueue;
    size_t m_cacheCapacity;
    std::vector<std::shared_ptr<CVectorTile>> m_cache;
    std::vector<std::unique_ptr<TTileWorker>> m_workers;
    std::vector<std::thread> m_threads;
    TMutex m_styleMutex;
    std::vector<std::shared_ptr<CMapStyle>> m_styles ZC_GUARDED_BY(m_styleMutex);
    std::atomic<uint32_t> m_outlineColor;
    uint32_t m_mapBorderColor;
    std::atomic<uint32_t> m_buildingColor{0};
    double m_resolutionFactor = 1;
    std::atomic<int32_t> m_styleGeneration{1};
    std::atomic<int32_t> m_layerGeneration{0};
    std::atomic<int32_t> m_labelGeneration{0};
    std::atomic<int32_t> m_mapDataVersion{0};
    FrameView m_frameView;
    ViewAnimator m_animator;
    TMutex m_styleContextMutex;
    TStyleSheetContext m_styleContext ZC_GUARDED_BY(m_styleContextMutex);
    TMutex m_disabledLayersMutex;
    std::set<String, TStringLess> m_disabledLayers ZC_GUARDED_BY(m_disabledLayersMutex);
    size_t m_workerCount;
    int64_t m_tileGridUpdateTime = 0;
    TFrameRecord m_lastFrame;
    // The label thread: its queue, the options it reads, its worker and thread.
    TLabelQueue m_labelQueue;
    std::atomic<double> m_labelsPerSecond{2};
    std::atomic<bool> m_fixedLabels{false};
    std::atomic<bool> m_labelPerspective{false};
    std::unique_ptr<TLabelWorker> m_labelWorker;
    std::thread m_labelThread;
    // The frames' labels: released before the back end, with the context still current.
    std::shared_ptr<CLabelSet> m_currentLabels;
    std::shared_ptr<CLabelSet> m_previousLabels;
    // Clock nanoseconds when the current labels arrived.
    int64_t m_labelsArrival = 0;
};

} // namespace ZandrivelCore
