/*
 * Captures what a framework shows as one ViewState, puts such a value back, and reads one from XML
 * text. The values are split between the map (centre, scale, rotation) and the view (perspective),
 * so both are read and written together here. Reading XML only fills the caller's state; showing
 * it takes a separate SetViewState call.
 */
#include "api/framework/Framework.h"
#include "api/framework/FrameworkView.h"
#include "api/framework/ViewStateXml.h"
#include "foundation/core/Result.h"
#include "rendering/map/Map.h"

namespace ZandrivelCore {

ViewState Framework::GetViewState() {
    ViewState state;
    state.widthPixels = m_map->DisplayWidth();
    state.heightPixels = m_map->DisplayHeight();
    uint32_t code = Result::Success;
    // The centre is derived, not stored: the middle of the display is converted to degrees, so an
    // 800 by 600 display converts pixel (400, 300).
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
        m_view->SetSize(state.widthPixels, state.heightPixels);
        m_map->SetRotation(state.rotationDegrees);
        m_view->SetPerspective(state.perspective);
        m_view->SetPerspectiveParam(state.perspectiveParam);
        m_map->SetViewCentre(Point2<double>(state.centreLongitude, state.centreLatitude), CoordType::Degrees,
                             Point2<double>(0, 0), ExtentClamp::ToMapExtent, PerspectiveContext());
        m_map->SetScale(state.scaleDenominator);
        ViewChangeSteps();
    });
}

uint32_t Framework::ReadViewState(ViewState& state, const char* text) {
    ViewState read;
    // Parsing goes into a local so that a failing text leaves the caller's state as it was. A null
    // pointer becomes an empty text because a string_view must not be built from null.
    const uint32_t code = ResultOf([&] { read = ParseViewStateXml(text ? std::string_view(text) : ""); });
    if (code == Result::Success)
        state = read;
    return code;
}

} // namespace ZandrivelCore
