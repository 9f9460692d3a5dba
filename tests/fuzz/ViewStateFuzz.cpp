// View-state XML as a settings file holds it, read and applied to a framework
// over a small road map, which then draws.
//
// Promises checked: a state read writes back to a text that reads as the
// same state; a state the framework refuses as invalid changes nothing of its
// view; whatever a state does, the framework then takes back its first view
// and draws it; a state it takes gives a view with finite numbers that draws.

#include "api/framework/Framework.h"
#include "api/framework/FrameworkParam.h"
#include "api/view/ViewState.h"
#include "api/view/ViewStateXml.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "fuzz/FuzzSupport.h"
#include "rendering/view/Map.h"
#include "support/FrameworkTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

using namespace ZandrivelCore;

namespace {

constexpr size_t KMaxInput = 16 * 1024;
// Sizes the framework takes are drawn at most this large, so that a run
// stays fast; larger ones are still tried when the framework refuses them.
constexpr int32_t KLargestDrawnSide = 640;

struct TSetting {
    TSetting() : TSetting(Testing::OneRoadMap(Testing::KRoadMapExtent, Testing::KRoadMapDegrees)) {}
    explicit TSetting(const Testing::Bytes& mapBytes) : map(mapBytes.data(), mapBytes.size()) {
        FrameworkParam param;
        param.mapFileName = String(map.Path().c_str());
        param.styleSheetText = "<ZandrivelStyleSheet><layer name='road/major'><line width='6' fill='red'/></layer>"
                               "</ZandrivelStyleSheet>";
        param.viewWidth = 300;
        param.viewHeight = 200;
        uint32_t code = 1;
        framework = Framework::New(param, code);
        Fuzz::Require(code == Result::Success, "the framework opens the road map");
        Fuzz::Require(framework->SetViewCentre(Testing::KRoadMiddle, CoordType::MapUnits) == Result::Success &&
                          framework->SetScaleDenominator(5000) == Result::Success,
                      "the framework shows the road");
        first = framework->GetViewState();
    }

    Fuzz::TTemporaryFile map;
    std::unique_ptr<Framework> framework;
    ViewState first;
};

TSetting& Setting() {
    static TSetting setting;
    return setting;
}

bool IsFinite(const ViewState& state) {
    const PerspectiveParam& p = state.perspectiveParam;
    const double values[] = {state.centreLongitude,
                             state.centreLatitude,
                             state.scaleDenominator,
                             state.rotationDegrees,
                             p.longitude,
                             p.latitude,
                             p.height,
                             p.azimuth,
                             p.declination,
                             p.rotation,
                             p.fieldOfView};
    return std::all_of(std::begin(values), std::end(values), [](double v) { return std::isfinite(v); });
}

void RequireDraws(Framework& framework, const char* promise) {
    uint32_t code = 1;
    const Bitmap* bitmap = framework.GetMapBitmap(code);
    Fuzz::Require(bitmap && code == Result::Success, promise);
}

void Apply(ViewState state) {
    Framework& framework = *Setting().framework;
    // Keeps runs fast; sizes the framework refuses stay as they are.
    if (ResultOf([&] { CMap::CheckDisplaySize(state.widthPixels, state.heightPixels); }) == Result::Success) {
        state.widthPixels = std::min(state.widthPixels, KLargestDrawnSide);
        state.heightPixels = std::min(state.heightPixels, KLargestDrawnSide);
    }
    const std::string before = WriteViewStateXml(framework.GetViewState());
    const uint32_t code = framework.SetViewState(state);
    if (code == Result::InvalidArgument)
        Fuzz::Require(WriteViewStateXml(framework.GetViewState()) == before, "a refused state changes nothing");
    if (code == Result::Success) {
        Fuzz::Require(IsFinite(framework.GetViewState()), "a state taken gives a view of finite numbers");
        RequireDraws(framework, "a state taken draws");
    } else {
        uint32_t ignored = 0;
        Fuzz::Keep(framework.GetMapBitmap(ignored) ? 1 : 0);
    }
    Fuzz::Require(framework.SetViewState(Setting().first) == Result::Success,
                  "the first view is taken back after any state");
    RequireDraws(framework, "the first view draws again");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > KMaxInput)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ViewState state;
    if (ResultOf([&] { state = ParseViewStateXml(text); }) != Result::Success)
        return 0;
    const std::string written = WriteViewStateXml(state);
    ViewState reread;
    Fuzz::Require(ResultOf([&] { reread = ParseViewStateXml(written); }) == Result::Success &&
                      WriteViewStateXml(reread) == written,
                  "a state read writes back to the same state");
    Apply(state);
    return 0;
}
