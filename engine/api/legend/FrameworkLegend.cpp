/*
 * Connects legends with the framework: it builds the private framework a legend draws with, places
 * legends on the map as notices, and looks up the style of an object. The Legend constructor calls
 * CreateLegendFramework, so the two setters reach it as well when they are given no legend and
 * make a default one. Both setters take over the legend, share it with the map, register it as an
 * observer where it needs navigation data, and then tell the observers that the notices changed.
 * Failures inside leave as result codes through ResultOf.
 */
#include "api/framework/Framework.h"
#include "api/framework/FrameworkParam.h"
#include "api/legend/Legend.h"
#include "geometry/projection/Projection.h"
#include "geometry/projection/ProjectionBuilders.h"
#include "geometry/shapes/Contour.h"
#include "mapdata/db/ExistingObject.h"
#include "mapdata/db/MapDataBaseSpec.h"
#include "mapdata/db/MemoryMapDataBase.h"
#include "mapdata/objects/FeatureInfo.h"
#include "rendering/dataset/FrameworkEngine.h"
#include "rendering/dataset/FrameworkMapDataSet.h"
#include "rendering/notices/NoticeManager.h"
#include "rendering/notices/NoticePosition.h"
#include "rendering/style/MapStyle.h"
#include "rendering/style/StyleSheetData.h"
#include "rendering/view/Map.h"

namespace ZandrivelCore {

namespace {

// The private map's one object: a square in a layer no style draws, so that
// the map has an extent for the view to stand in.
constexpr int32_t KLegendDummyHalfSide = 320000000;

// The square spans -320000000 to 320000000 on both axes, so it is centred on the origin and its
// corners fit 32-bit coordinates. The data set takes ownership of the database.
std::shared_ptr<FrameworkMapDataSet> MakeLegendMapDataSet(const std::shared_ptr<FrameworkEngine>& engine) {
    MapDataBaseSpec spec;
    spec.projection = std::shared_ptr<const Projection>(MakeMercatorProjection(0));
    auto dataBase = std::make_unique<CMemoryMapDataBase>(spec);
    OnCurveContour square;
    square.Points() = {
        Point(-KLegendDummyHalfSide, -KLegendDummyHalfSide), Point(KLegendDummyHalfSide, -KLegendDummyHalfSide),
        Point(KLegendDummyHalfSide, KLegendDummyHalfSide), Point(-KLegendDummyHalfSide, KLegendDummyHalfSide)};
    uint64_t id = 0;
    dataBase->InsertOrReplace(MapObjectType::Polygon, String("_dummy"), square, String(),
                              FeatureInfo::FromWord(FeatureInfo::KDefaultWord), id, ExistingObject::Replace);
    return std::make_shared<FrameworkMapDataSet>(engine, std::move(dataBase));
}

} // namespace

// Returns null whenever code is not Success. Failures inside the lambda are thrown, so that the
// one assignment from ResultOf decides the final code.
std::unique_ptr<Framework> Framework::CreateLegendFramework(const Framework& main, uint32_t& code) {
    std::unique_ptr<Framework> made;
    code = ResultOf([&] {
        std::shared_ptr<FrameworkEngine> engine = main.m_engine->Copy(code, FontCopy::With);
        if (code != Result::Success)
            throw Result(code);
        std::shared_ptr<FrameworkMapDataSet> dataSet = MakeLegendMapDataSet(engine);
        StyleSheetList styleSheets;
        // Only the main framework's first style sheet is taken over. If there is none, Init gets a
        // null pointer instead of an empty list.
        if (std::shared_ptr<const StyleSheetData> first = main.GetStyleSheetData(0))
            styleSheets.push_back(std::move(first));
        auto framework = std::make_unique<Framework>();
        uint32_t initCode = Result::Success;
        framework->Init(initCode, FrameworkParam(), engine, dataSet, styleSheets.empty() ? nullptr : &styleSheets);
        if (initCode != Result::Success)
            throw Result(initCode);
        // The map's resolution is turned into dots per inch: 0.75 gives 72 / 0.75 = 96. The legend
        // later derives all its pixel sizes from this value.
        framework->SetResolutionDpiSteps(72 / main.m_map->Resolution());
        framework->m_map->EnableNotices(false);
        framework->SetLocale(&main.m_locale);
        framework->SetMetricUnits(main.MetricUnits());
        // Handed over only after every setting is made, so that a throw on the way cannot return a
        // half-configured framework.
        made = std::move(framework);
    });
    if (code != Result::Success)
        made.reset();
    return made;
}

uint32_t Framework::SetLegend(const NoticePosition& position, std::unique_ptr<Legend> legend) {
    return ResultOf([&] {
        if (!legend) {
            uint32_t code = Result::Success;
            // 15 is 1 + 2 + 4 + 8: title, scale text, samples and scale bar.
            legend = Legend::Create(*this, 15, code);
            if (code != Result::Success)
                throw Result(code);
        }
        std::shared_ptr<Legend> shared(std::move(legend));
        m_map->SetLegendNotice(shared, position, NoticeKind::Legend);
        // Only these two kinds of content need the route and turns. The flags are read once, here,
        // so such lines must be in the legend before this call for it to be registered.
        if (shared->HasTurnLines() || shared->HasHeightProfile())
            AddObserver(shared);
        NotifyObservers([](MFrameworkObserver& observer) { observer.OnNoticeChange(); });
    });
}

// Unlike SetLegend, this appends a turn line to whatever legend it gets, including one the caller
// filled, and registers it as an observer without a condition.
uint32_t Framework::SetTurnInstructions(const NoticePosition& position, std::unique_ptr<Legend> legend,
                                        TurnAbbreviation abbreviation) {
    return ResultOf([&] {
        if (!legend) {
            uint32_t code = Result::Success;
            // The flag sets only the look of the panel; the turn line itself comes from
            // AddTurnLine below.
            legend = Legend::Create(*this, Legend::KTurnInstructionFlag, code);
            if (code != Result::Success)
                throw Result(code);
        }
        legend->AddTurnLine(abbreviation);
        std::shared_ptr<Legend> shared(std::move(legend));
        m_map->SetLegendNotice(shared, position, NoticeKind::TurnInstructions);
        AddObserver(shared);
        m_turnInstructionLegend = shared;
        NotifyObservers([](MFrameworkObserver& observer) { observer.OnNoticeChange(); });
    });
}

// Null covers several cases alike: a type outside 0 to 2, a map without a compiled style, no
// match, and a failure during the search, whose code is dropped.
const TDrawingStyle* Framework::FindStyleForObject(int32_t objectType, const MString& layer, uint32_t featureInfo,
                                                   const MString& attributes) {
    const TDrawingStyle* style = nullptr;
    static_cast<void>(ResultOf([&] {
        // Checked before the cast below, which would accept a number that is no object type.
        if (objectType < 0 || objectType > 2)
            return;
        const std::shared_ptr<const CMapStyle> compiled = m_map->Style();
        if (compiled)
            style = compiled->FindStyle(m_drawParam.get(), attributes, MapObjectType(objectType), layer,
                                        FeatureInfo::FromWord(featureInfo), String());
    }));
    return style;
}

} // namespace ZandrivelCore
