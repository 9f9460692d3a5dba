#include "api/framework/Framework.h"
#include "api/view/FrameworkView.h"
#include "api/view/ViewStateXml.h"
#include "foundation/core/Result.h"
#include "rendering/view/Map.h"

#include <cmath>

namespace ZandrivelCore {

namespace {

// A value that is not finite would stay in the view for good, and a size the
// view cannot draw at would fail every later draw: both are refused before
// anything is applied.
void CheckViewState(const ViewState& state) {
    CMap::CheckDisplaySize(state.widthPixels, state.heightPixels);
    const double values[] = {state.centreLongitude, state.centreLatitude, state.scaleDenominator,
                             state.rotationDegrees};
    for (const double value : values) {
        if (!std::isfinite(value))
            throw Result(Result::InvalidArgument);
    }
    FrameworkView::CheckPerspectiveParam(state.perspectiveParam);
}

} // namespace

ViewState Framework::GetViewState() {
    ViewState state;
    state.widthPixels = m_map->DisplayWidth();
    state.heightPixels = m_map->DisplayHeight();
    uint32_t code = Result::Success;
    const Point2<double> centre = ConvertPoint(Point2<double>(state.widthPixels * 0.5, state.heightPixels * 0.5),
                                               CoordType::DisplayPixels, CoordType::Degrees, code);
    state.centreLongitude = centre.x;
    state.centreLatitude = centre.y;
    // The whole scale, not the two-digit one that ScaleDenominator reports.
    state.scaleDenominator = m_map->Scale();
    state.rotationDegrees = m_map->Rotation();
    state.perspective = m_view->Perspective();
    state.perspectiveParam = m_view->Param();
    return state;
}

uint32_t Framework::SetViewState(const ViewState& state) {
    return ResultOf([&] {
        CheckViewState(state);
        const auto keepingViewOnFailure = [this](const auto& step) {
            const SavedView saved = SaveView();
            try {
                step();
            } catch (...) {
                RestoreView(saved);
                throw;
            }
        };
        // Each step applies whole or throws with nothing of itself applied,
        // and a failing step keeps the ones before it: what is drawn next is
        // drawn anew whatever happens.
        m_mapImageValid = false;
        m_view->SetSize(state.widthPixels, state.heightPixels);
        m_map->SetRotation(state.rotationDegrees);
        m_view->SetPerspective(state.perspective);
        m_view->SetPerspectiveParam(state.perspectiveParam);
        keepingViewOnFailure([&] {
            m_map->SetViewCentre(Point2<double>(state.centreLongitude, state.centreLatitude), CoordType::Degrees,
                                 Point2<double>(0, 0), ExtentClamp::ToMapExtent, PerspectiveContext());
        });
        keepingViewOnFailure([&] { m_map->SetScale(state.scaleDenominator); });
        ViewChangeSteps();
    });
}

uint32_t Framework::ReadViewState(ViewState& state, const char* text) {
    ViewState read;
    const uint32_t code = ResultOf([&] { read = ParseViewStateXml(text ? std::string_view(text) : ""); });
    if (code == Result::Success)
        state = read;
    return code;
}

} // namespace ZandrivelCore
