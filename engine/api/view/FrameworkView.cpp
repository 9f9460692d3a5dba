#include "api/view/FrameworkView.h"

#include "foundation/core/Result.h"
#include "foundation/core/ScopeGuard.h"
#include "geometry/shapes/CoordType.h"
#include "geometry/transform/ViewTransform.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "graphics/context/PerspectiveGraphicsContext.h"
#include "rendering/view/Map.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

namespace ZandrivelCore {

namespace {

// Display pixels a metre of ground covers: 72 points to the inch, 0.0254
// metres to the inch.
constexpr double KPointsPerMetre = 72 / 0.0254;
// Half of 100 millimetres, in points: the part of the flat view the eye sees.
constexpr double KHalfViewPoints = 283.46456692913387;

// The eye stays beyond the near plane (1 pixel in front of it), and near
// enough that the matrices keep the ground under the display centre within
// a thousandth of a pixel: from some 10^8 pixels on they lose it, and the
// view could then be neither resized nor moved nor saved.
constexpr double KNearestEyePixels = 2;
constexpr double KFarthestEyePixels = 1e7;

double Radians(double degrees) { return degrees * std::numbers::pi / 180; }

} // namespace

void FrameworkView::CheckPerspectiveParam(const PerspectiveParam& param) {
    const double values[] = {param.longitude,   param.latitude, param.height,     param.azimuth,
                             param.declination, param.rotation, param.fieldOfView};
    if (!std::all_of(std::begin(values), std::end(values), [](double v) { return std::isfinite(v); }))
        throw Result(Result::InvalidArgument);
}

FrameworkView::FrameworkView(Framework& framework, CMap& map) : m_framework(framework), m_map(map) { UpdateMatrices(); }

FrameworkView::~FrameworkView() = default;

int32_t FrameworkView::Width() const noexcept { return m_map.DisplayWidth(); }

int32_t FrameworkView::Height() const noexcept { return m_map.DisplayHeight(); }

void FrameworkView::UpdateMatrices() { m_matrices = SetPerspectiveView(PerspectiveViewRecord()); }

PerspectiveView FrameworkView::PerspectiveViewRecord() { return PerspectiveViewRecord(Width(), Height()); }

PerspectiveView FrameworkView::PerspectiveViewRecord(int32_t width, int32_t height) {
    const double centreX = width * 0.5;
    const double centreY = height * 0.5;
    if (!m_param.autoAzimuth) {
        m_map.SetRotation(m_param.azimuth);
        m_param.autoAzimuth = true;
    }
    if (!m_param.autoPosition) {
        m_map.Pan(m_param.longitude, m_param.latitude, CoordType::Degrees, centreX, centreY, CoordType::DisplayPixels,
                  PerspectiveContext());
        m_param.autoPosition = true;
    }
    const double fieldOfView = std::clamp(m_param.fieldOfView, 1.0, 179.0);
    const double declination = std::clamp(m_param.declination, 25.0, 90.0);
    const double half = KHalfViewPoints / (2 * m_map.Resolution());
    const double pixelsPerMetre = KPointsPerMetre / (std::max(1.0, m_map.Scale()) * m_map.Resolution());
    const double distance =
        std::clamp(m_param.height > 0 ? m_param.height * pixelsPerMetre : half / std::tan(Radians(fieldOfView) / 2),
                   KNearestEyePixels, KFarthestEyePixels);
    PerspectiveView view;
    view.eyeX = centreX;
    view.eyeY = std::cos(Radians(declination)) * distance + centreY;
    view.eyeZ = std::sin(Radians(declination)) * distance;
    view.headingDegrees = 0;
    view.declinationDegrees = declination;
    view.rotationDegrees = m_param.rotation;
    view.fieldOfViewDegrees = fieldOfView;
    view.viewX0 = centreX - half;
    view.viewY0 = centreY - half;
    view.viewX1 = centreX + half;
    view.viewY1 = centreY + half;
    view.flip = false;
    return view;
}

C32BitColorBitmapGraphicsContext& FrameworkView::BitmapContext() { return *SharedBitmapContext(); }

const std::shared_ptr<C32BitColorBitmapGraphicsContext>& FrameworkView::SharedBitmapContext() {
    if (!m_bitmapContext) {
        m_perspectiveContext.reset();
        m_bitmapContext = std::make_shared<C32BitColorBitmapGraphicsContext>(m_map.Engine(), Width(), Height());
    }
    return m_bitmapContext;
}

CPerspectiveGraphicsContext* FrameworkView::PerspectiveContext() {
    if (!m_perspective)
        return nullptr;
    if (!m_perspectiveContext) {
        C32BitColorBitmapGraphicsContext& bitmap = BitmapContext();
        m_perspectiveContext = std::make_unique<CPerspectiveGraphicsContext>(bitmap, m_matrices);
    }
    return m_perspectiveContext.get();
}

void FrameworkView::SetPerspective(bool on) {
    m_perspective = on;
    if (!on)
        m_perspectiveContext.reset();
}

void FrameworkView::SetPerspectiveParam(const PerspectiveParam& param) {
    CheckPerspectiveParam(param);
    // A fixed azimuth and position move the map while the matrices are made;
    // a failure puts the map and the settings back.
    const PerspectiveParam before = m_param;
    const ViewTransform view = m_map.View();
    m_param = param;
    m_perspectiveContext.reset();
    try {
        UpdateMatrices();
    } catch (...) {
        m_param = before;
        m_map.SetViewTransform(view);
        throw;
    }
    m_perspectiveContext.reset();
}

void FrameworkView::SetSize(int32_t width, int32_t height) {
    if (width == Width() && height == Height())
        return;
    // Before anything is made at the new size.
    CMap::CheckDisplaySize(width, height);
    // The old perspective context (and the bitmap it wraps) must outlive the
    // resize: the map maps its old centre through it.
    PerspectiveContext();
    std::unique_ptr<CPerspectiveGraphicsContext> before = std::move(m_perspectiveContext);
    std::shared_ptr<C32BitColorBitmapGraphicsContext> beforeBitmap = std::move(m_bitmapContext);
    const PerspectiveMatrices beforeMatrices = m_matrices;
    TScopeGuard restore([&]() noexcept {
        // The contexts made at the new size go first: the new perspective
        // context wraps the new bitmap.
        m_perspectiveContext = std::move(before);
        m_bitmapContext = std::move(beforeBitmap);
        m_matrices = beforeMatrices;
    });
    // Made at the new size while the map still has the old one.
    m_matrices = SetPerspectiveView(PerspectiveViewRecord(width, height));
    m_bitmapContext = std::make_shared<C32BitColorBitmapGraphicsContext>(m_map.Engine(), width, height);
    if (m_perspective)
        m_perspectiveContext = std::make_unique<CPerspectiveGraphicsContext>(*m_bitmapContext, m_matrices);
    m_map.Resize(width, height, before.get(), m_perspectiveContext.get());
    restore.Dismiss();
}

} // namespace ZandrivelCore
