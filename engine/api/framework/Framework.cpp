/*
 * Builds, copies and tears down a framework, and passes changes of map data, view and locale on to
 * its parts and observers. New, Init and Copy all end in InitSteps, which makes the parts in order
 * of dependence: engine, data set, map, styles, view, routing profiles, edit session. The methods
 * ending in Steps throw, and their public counterparts turn the exception into a result code. A
 * map change reported on the caller's thread is applied at once, while one from another thread is
 * parked under its own mutex until UpdateTiles applies it.
 */
#include "api/framework/Framework.h"

#include "api/edit/internal/EditSession.h"
#include "api/find/internal/FindService.h"
#include "api/framework/FrameworkParam.h"
#include "api/route/internal/RouteSession.h"
#include "api/tiles/internal/TileSession.h"
#include "api/view/FrameworkView.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "mapdata/db/MapDataBase.h"
#include "rendering/dataset/FrameworkEngine.h"
#include "rendering/dataset/FrameworkMapDataSet.h"
#include "rendering/draw/MapDrawParam.h"
#include "rendering/style/BlendStyle.h"
#include "rendering/style/StyleSheetData.h"
#include "rendering/style/VariableDictionary.h"
#include "rendering/view/Map.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ZandrivelCore {

namespace {

// The view limits as a closed rectangle in map units, corners in the order
// of a rectangle geometry: (min, min), (min, max), (max, max), (max, min).
MapGeometry RectangleGeometry(const RectFP& rect) {
    MapGeometry geometry;
    geometry.coordType = CoordType::MapUnits;
    geometry.closed = true;
    geometry.contours.push_back(
        {{rect.minX, rect.minY, 0}, {rect.minX, rect.maxY, 0}, {rect.maxX, rect.maxY, 0}, {rect.maxX, rect.minY, 0}});
    return geometry;
}

} // namespace

// The framework is handed over only once InitSteps has finished. If a step throws, the half-built
// one is destroyed and the caller gets null with the failure code.
std::unique_ptr<Framework> Framework::New(const FrameworkParam& param, uint32_t& code) {
    std::unique_ptr<Framework> framework;
    code = ResultOf([&] {
        auto made = std::make_unique<Framework>();
        made->InitSteps(param, nullptr, nullptr, nullptr, nullptr, nullptr);
        framework = std::move(made);
    });
    return framework;
}

Framework::Framework()
    : m_route(std::make_unique<TRouteSession>()), m_edit(std::make_unique<TEditSession>()),
      m_tiles(std::make_unique<TTileSession>()), m_find(std::make_unique<TFindService>()) {
    // Gives the limits one empty contour, so the first contour exists before any limits are set.
    m_viewLimits.contours.emplace_back();
}

Framework::~Framework() {
    // Observers hear of the end first, while the map, the view and the navigator still exist.
    NotifyObservers([](MFrameworkObserver& observer) { observer.OnFrameworkDestruction(); });
    // The set is null when initialization failed before making it. It is shared and may outlive
    // this framework, so it has to be detached here.
    if (m_mapDataSet)
        m_mapDataSet->DetachFramework();
    RetireNavigator();
    // The view refers to the map; it goes first.
    m_view.reset();
}

void Framework::Init(uint32_t& code, const FrameworkParam& param, std::shared_ptr<FrameworkEngine> engine,
                     std::shared_ptr<FrameworkMapDataSet> dataSet, const StyleSheetList* styleSheets,
                     const VariableDictionary* variables, const std::vector<BlendStyle>* blendStyles) {
    code =
        ResultOf([&] { InitSteps(param, std::move(engine), std::move(dataSet), styleSheets, variables, blendStyles); });
}

void Framework::InitSteps(const FrameworkParam& param, std::shared_ptr<FrameworkEngine> engine,
                          std::shared_ptr<FrameworkMapDataSet> dataSet, const StyleSheetList* styleSheets,
                          const VariableDictionary* variables, const std::vector<BlendStyle>* blendStyles) {
    // A given engine or data set is used as it is, and param fills in only what is missing. A copy
    // therefore needs no map file name, as it brings its own set.
    if (engine) {
        m_engine = std::move(engine);
    } else {
        uint32_t code = 0;
        m_engine = FrameworkEngine::New(param.fontFileName, code);
        if (code != Result::Success)
            throw Result(code);
    }
    if (dataSet) {
        m_mapDataSet = std::move(dataSet);
    } else {
        if (param.mapFileName.Empty())
            throw Result(Result::InvalidArgument);
        m_mapDataSet =
            std::make_shared<FrameworkMapDataSet>(m_engine, param.mapStreamKind, param.mapFileName, param.mapKey);
    }
    m_mapDataSet->AttachFramework(this);
    m_map = std::make_shared<CMap>(m_mapDataSet, param.viewWidth, param.viewHeight);
    m_drawParam = std::make_shared<CMapDrawParam>();
    // The first source present wins: given sheets, then the file, then the text, then the built-in
    // empty sheet.
    if (styleSheets) {
        SetStyleSheetsSteps(*styleSheets, variables, blendStyles);
    } else if (!param.styleSheetFileName.Empty()) {
        SetStyleSheetFileSteps(param.styleSheetFileName, 0);
    } else if (!param.styleSheetText.empty()) {
        SetStyleSheetTextSteps(param.styleSheetText.data(), param.styleSheetText.size(), 0);
    } else {
        const std::string empty(KEmptyStyleSheet);
        SetStyleSheetTextSteps(empty.data(), empty.size(), 0);
    }
    m_view = std::make_unique<FrameworkView>(*this, *m_map);
    LoadBuiltInProfiles();
    // Only a default. CopySteps puts the source's profile over it afterwards.
    if (!m_route->builtInProfiles.empty())
        m_route->routeProfile = m_route->builtInProfiles.front();
    m_edit->Make(m_mapDataSet);
}

std::unique_ptr<Framework> Framework::Copy(uint32_t& code, CloneMode mode, FontCopy fonts) const {
    std::unique_ptr<Framework> copy;
    code = ResultOf([&] { copy = CopySteps(mode, fonts); });
    return copy;
}

// Copies the data set, runs the normal initialization over it, then carries over the state that
// InitSteps would leave at its defaults. Those later assignments must stay after InitSteps, which
// makes the objects they write to and sets its own draw parameters and route profile.
std::unique_ptr<Framework> Framework::CopySteps(CloneMode mode, FontCopy fonts) const {
    std::shared_ptr<FrameworkMapDataSet> dataSet =
        m_mapDataSet->Copy(mode, fonts == FontCopy::With ? EngineCopy::WithFonts : EngineCopy::WithoutFonts);
    FrameworkParam param;
    param.viewWidth = m_map->DisplayWidth();
    param.viewHeight = m_map->DisplayHeight();
    const std::vector<BlendStyle> blendStyles = GetBlendStyle();
    auto made = std::make_unique<Framework>();
    // The engine comes from the copied set, so the new framework and its maps use the same one.
    // The sheets and variables are still the source's own objects, passed by pointer for InitSteps
    // to read.
    made->InitSteps(param, dataSet->Engine(), dataSet, &m_map->StyleSheets(), &m_map->Variables(), &blendStyles);
    made->m_drawParam = std::make_shared<CMapDrawParam>(*m_drawParam);
    made->m_route->followMode = m_route->followMode;
    made->m_route->navigatorSettings = m_route->navigatorSettings;
    std::copy(std::begin(m_route->navigationOffset), std::end(m_route->navigationOffset),
              made->m_route->navigationOffset);
    // Goes through the same conversion in both directions: a resolution of 0.75 reads as 96 dpi,
    // and 72 / 96 gives 0.75 again.
    made->SetResolutionDpiSteps(ResolutionDpi());
    made->SetLocale(&m_locale);
    made->m_map->CopyNoticeManager(*m_map);
    const Point2<double> rotation = m_map->RotationVector();
    made->m_map->SetRotationVector(rotation.x, rotation.y);
    made->m_route->routeProfile = m_route->routeProfile;
    return made;
}

void Framework::OnMapDataChange(const MapDataChange& change, ChangeThread thread) {
    if (thread == ChangeThread::Caller) {
        ApplyMapDataChange(change);
        return;
    }
    // The loader's thread touches nothing the framework's thread reads.
    const std::lock_guard lock(m_pendingChangeMutex);
    // Several changes can arrive before the next UpdateTiles. Their flags add up, while the extent
    // is the latest one reported.
    m_pendingChange.mapsChanged |= change.mapsChanged;
    m_pendingChange.extentChanged |= change.extentChanged;
    m_pendingChange.extent = change.extent;
    m_changePending = true;
}

void Framework::UpdateTiles() {
    // Taken before the record's mutex and held to the end, so observers told of the change run
    // with the tile mutex held.
    const std::lock_guard tileLock(m_tiles->mutex);
    MapDataChange change;
    bool changePending = false;
    {
        const std::lock_guard lock(m_pendingChangeMutex);
        // Taking the record and clearing it under one lock applies each change once. A change
        // arriving later waits for the next call.
        changePending = std::exchange(m_changePending, false);
        change = std::exchange(m_pendingChange, MapDataChange());
    }
    // Applied after the record's lock is released: applying may read the set,
    // and no thread may hold the record's lock while asking for the set's mutex.
    if (changePending)
        ApplyMapDataChange(change);
    // Comes after the pending change, so the grid updates against the state that change has left.
    if (m_tiles->grid)
        m_tiles->grid->Update();
}

void Framework::ApplyMapDataChange(const MapDataChange& change) {
    if (change.mapsChanged) {
        // Guidance along a route on the old maps cannot go on, so it is switched off and the
        // navigator told before it is dropped. The settings belong to the route session and stay
        // switched off afterwards.
        if (m_route->navigator && m_route->navigator->GetRoute() && m_route->navigatorSettings.NavigationEnabled) {
            m_route->ClearTurns();
            m_route->navigatorSettings.NavigationEnabled = false;
            m_route->navigator->SetSettings(m_route->navigatorSettings);
            m_route->navigationState = ZandrivelCore::NavigationState::None;
        }
        // It routes on a copy of the old maps.
        DropNavigator();
    }
    if (change.extentChanged) {
        // Limits that follow the extent must be replaced before the view is checked against them.
        if (m_viewLimitsFollowExtent)
            m_viewLimits = RectangleGeometry(change.extent);
        CheckViewAfterMapDataChange();
    }
    // From here on the steps run for any change, whichever flags it carries.
    m_map->DropKeptStore();
    m_mapImageValid = false;
    NotifyObservers([](MFrameworkObserver& observer) { observer.OnMapDataChange(); });
}

void Framework::CheckViewAfterMapDataChange() {
    // The maps did change: a view that cannot be kept inside the limits stays where it is.
    bool moved = false;
    // Unlike ViewChangeSteps, this swallows a failure and notifies only when the view really
    // moved.
    if (ResultOf([&] { moved = ViewChanged(); }) == Result::Success && moved)
        NotifyObservers([](MFrameworkObserver& observer) { observer.OnViewChange(); });
}

void Framework::AddObserver(const std::weak_ptr<MFrameworkObserver>& observer) {
    PurgeObservers();
    const std::shared_ptr<MFrameworkObserver> live = observer.lock();
    if (!live)
        return;
    // Two weak pointers have the same owner when neither orders before the other. Comparing
    // owners, not addresses, keeps an observer from being added twice and so told twice.
    const bool present =
        std::any_of(m_observers.begin(), m_observers.end(), [&](const std::weak_ptr<MFrameworkObserver>& entry) {
            return !entry.owner_before(observer) && !observer.owner_before(entry);
        });
    if (!present)
        m_observers.push_back(observer);
}

void Framework::PurgeObservers() {
    std::erase_if(m_observers, [](const std::weak_ptr<MFrameworkObserver>& entry) { return entry.expired(); });
}

FrameworkView& Framework::View() const noexcept { return *m_view; }

double Framework::ResolutionDpi() const { return 72 / m_map->Resolution(); }

uint32_t Framework::SetResolutionDpi(double dpi) {
    return ResultOf([&] { SetResolutionDpiSteps(dpi); });
}

void Framework::SetResolutionDpiSteps(double dpi) {
    // The negated comparison also catches a value that is not a number. Infinity needs its own
    // test, as it would make the resolution 0.
    if (!(dpi > 0) || !std::isfinite(dpi))
        throw Result(Result::InvalidArgument);
    m_map->SetResolution(72 / dpi);
    ViewChangeSteps();
}

void Framework::ViewChangeSteps() {
    // Cleared before ViewChanged, so the old image is not reused even if that call throws.
    // Observers are then not told.
    m_mapImageValid = false;
    ViewChanged();
    NotifyObservers([](MFrameworkObserver& observer) { observer.OnViewChange(); });
}

void Framework::SetLocale(const std::string* locale) {
    const std::string code = locale ? *locale : std::string();
    // Null and an empty text count as the same locale. Setting the current one again returns here,
    // without telling the observers.
    if (code == m_locale)
        return;
    m_locale = code;
    m_map->SetLocale(String(m_locale.c_str()));
    if (m_route->navigator)
        m_route->navigator->SetLocale(m_locale.empty() ? nullptr : m_locale.c_str());
    NotifyObservers([](MFrameworkObserver& observer) { observer.OnStyleChange(); });
}

} // namespace ZandrivelCore
