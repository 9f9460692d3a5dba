#include "geometry/projection/Projection.h"

#include "foundation/core/Angles.h"
#include "foundation/core/Result.h"
#include "geometry/projection/FastProjection.h"
#include "geometry/shapes/Path.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <numbers>
#include <string>

#include <proj.h>

namespace ZandrivelCore {

namespace {

// PROJ keeps grid-shift data and caches process-wide; they are released when
// the last projection that uses PROJ goes. Counting and releasing share one
// mutex, and a new projection counts itself before it touches PROJ, so the
// release never runs while another projection is being set up.
//
// The process-wide British National Grid projection is destroyed among the
// static objects at program end, so the mutex and the count must outlive every
// static object: they are made once and never destroyed.
// PROJ's own static objects are made lazily by its first calls and are gone by
// the time that projection is destroyed; its caches can then no longer be
// released. A handler registered after the first projection was set up runs
// before those objects go and marks the exit.
struct TLiveCount {
    std::mutex mutex;
    int count = 0;
    bool exiting = false;
    bool exitHandlerRegistered = false;
};

TLiveCount& LiveCount() {
    static TLiveCount* live = new TLiveCount;
    return *live;
}

void CountLive() {
    TLiveCount& live = LiveCount();
    std::lock_guard lock(live.mutex);
    ++live.count;
}

void MarkExiting() {
    TLiveCount& live = LiveCount();
    std::lock_guard lock(live.mutex);
    live.exiting = true;
}

void RegisterExitHandler() {
    TLiveCount& live = LiveCount();
    std::lock_guard lock(live.mutex);
    if (!live.exitHandlerRegistered)
        live.exitHandlerRegistered = std::atexit(MarkExiting) == 0;
}

void UncountLive() noexcept {
    TLiveCount& live = LiveCount();
    std::lock_guard lock(live.mutex);
    if (--live.count == 0 && !live.exiting)
        proj_cleanup();
}

// A CRS from a definition text. A PROJ string without "+type=crs" is a bare
// conversion that would skip datum shifts such as +towgs84, so the CRS form is
// tried whenever the text alone does not make one.
PJ* CreateCrs(PJ_CONTEXT* context, const std::string& text) {
    PJ* object = proj_create(context, text.c_str());
    if (object && proj_is_crs(object))
        return object;
    proj_destroy(object);
    const std::string crsText = text + " +type=crs";
    object = proj_create(context, crsText.c_str());
    if (object && proj_is_crs(object))
        return object;
    proj_destroy(object);
    return nullptr;
}

} // namespace

// The PROJ objects of one projection: its own context (PROJ's error state is
// per context), the two systems, the operation between them and the mutex that
// keeps two threads from using them at once.
class Projection::TProjObjects {
public:
    TProjObjects(const std::string& targetText, const std::string& sourceText) {
        CountLive();
        try {
            Create(targetText, sourceText);
        } catch (...) {
            Destroy();
            throw;
        }
        RegisterExitHandler();
    }
    ~TProjObjects() { Destroy(); }
    TProjObjects(const TProjObjects&) = delete;
    TProjObjects& operator=(const TProjObjects&) = delete;

    Point2<double> Transform(PJ_DIRECTION direction, const Point2<double>& point) {
        std::lock_guard lock(m_mutex);
        PJ_COORD coord = proj_coord(point.x, point.y, 0, 0);
        if (proj_angular_input(m_operation, direction)) {
            coord.xy.x *= KRadiansPerDegree;
            coord.xy.y *= KRadiansPerDegree;
        }
        proj_errno_reset(m_operation);
        coord = proj_trans(m_operation, direction, coord);
        int error = proj_errno(m_operation);
        if (error == 0)
            error = proj_context_errno(m_context);
        if (error == PROJ_ERR_COORD_TRANSFM_INVALID_COORD)
            throw Result(Result::ProjectionOverflow);
        // PROJ signals failure by HUGE_VAL; a failure without an error code must
        // not pass for a position.
        if (error != 0 || coord.xy.x == HUGE_VAL || coord.xy.y == HUGE_VAL)
            throw Result(Result::ProjectionError);
        if (proj_angular_output(m_operation, direction)) {
            coord.xy.x *= KDegreesPerRadian;
            coord.xy.y *= KDegreesPerRadian;
        }
        return {coord.xy.x, coord.xy.y};
    }

private:
    void Create(const std::string& targetText, const std::string& sourceText) {
        m_context = proj_context_create();
        if (!m_context)
            throw Result(Result::NoMemory);
        // A refused definition is reported as a Result; PROJ's own log would only
        // repeat it on standard error.
        proj_log_level(m_context, PJ_LOG_NONE);
        m_source = CreateCrs(m_context, sourceText);
        if (!m_source)
            throw Result(Result::Unimplemented);
        m_target = CreateCrs(m_context, targetText);
        if (!m_target)
            throw Result(Result::Unimplemented);
        PJ* operation = proj_create_crs_to_crs_from_pj(m_context, m_source, m_target, nullptr, nullptr);
        if (!operation)
            throw Result(Result::Unimplemented);
        // Longitude first whatever axis order an authority's definition gives.
        m_operation = proj_normalize_for_visualization(m_context, operation);
        proj_destroy(operation);
        if (!m_operation)
            throw Result(Result::Unimplemented);
    }

    void Destroy() noexcept {
        proj_destroy(m_operation);
        proj_destroy(m_target);
        proj_destroy(m_source);
        if (m_context)
            proj_context_destroy(m_context);
        m_operation = m_target = m_source = nullptr;
        m_context = nullptr;
        UncountLive();
    }

    PJ_CONTEXT* m_context = nullptr;
    PJ* m_source = nullptr;
    PJ* m_target = nullptr;
    PJ* m_operation = nullptr;
    std::mutex m_mutex;
};

Projection::Projection(const MString& targetText, const MString* sourceText, const AffineTransform* inputTransform) {
    if (sourceText)
        m_sourceText = *sourceText;
    m_targetText = targetText;
    if (inputTransform) {
        m_inputTransform = *inputTransform;
        m_outputTransform = *inputTransform;
        m_outputTransform.Invert();
    }
    if (!sourceText && targetText == WebMercatorText) {
        m_fast = std::make_unique<CWebMercatorProjection>();
        return;
    }
    m_proj = std::make_unique<TProjObjects>(targetText.ToUtf8(), sourceText ? sourceText->ToUtf8() : DefaultSourceText);
}

Projection::~Projection() = default;

int Projection::LiveProjCount() noexcept {
    TLiveCount& live = LiveCount();
    std::lock_guard lock(live.mutex);
    return live.count;
}

Point2<double> Projection::Forward(const Point2<double>& degrees) const {
    Point2<double> p = degrees;
    m_inputTransform.Transform(p);
    if (m_fast)
        return m_fast->Forward(p);
    return m_proj->Transform(PJ_FWD, p);
}

Point2<double> Projection::Inverse(const Point2<double>& projected) const {
    Point2<double> q = m_fast ? m_fast->Inverse(projected) : m_proj->Transform(PJ_INV, projected);
    m_outputTransform.Transform(q);
    return q;
}

Point2<double> Projection::DegreesToMapUnits(const Point2<double>& degrees) const {
    const Point2<double> projected = Forward(degrees);
    return {projected.x * 32, projected.y * 32};
}

Point2<double> Projection::MapUnitsToDegrees(const Point2<double>& mapUnits) const {
    return Inverse({mapUnits.x * 0.03125, mapUnits.y * 0.03125});
}

Point Projection::MapUnitsToFixedDegrees(const Point2<double>& mapUnits) const {
    const Point2<double> degrees = MapUnitsToDegrees(mapUnits);
    const double x = degrees.x * 2097152.0;
    const double y = degrees.y * 2097152.0;
    // Written so that NaN fails the test too.
    const auto inRange = [](double value) { return value >= -2147483648.0 && value <= 2147483647.0; };
    if (!inRange(x) || !inRange(y))
        throw Result(Result::ProjectionOverflow);
    return {RoundHalfAway(x), RoundHalfAway(y)};
}

void Projection::ContourToLatLong(MWritableContour& contour) const {
    const size_t count = contour.PointCount();
    for (size_t i = 0; i < count; ++i) {
        const OutlinePoint point = contour.Point(i);
        contour.SetPoint(i, OutlinePoint(MapUnitsToFixedDegrees({double(point.x), double(point.y)})));
    }
}

RectFP Projection::MapRectToLatLong(const RectFP& mapUnits) const {
    const Point2<double> corners[] = {
        MapUnitsToDegrees({mapUnits.minX, mapUnits.minY}),
        MapUnitsToDegrees({mapUnits.maxX, mapUnits.maxY}),
        MapUnitsToDegrees({mapUnits.minX, mapUnits.maxY}),
        MapUnitsToDegrees({mapUnits.maxX, mapUnits.minY}),
    };
    RectFP box(corners[0].x, corners[0].y, corners[0].x, corners[0].y);
    for (const Point2<double>& corner : corners) {
        box.minX = std::min(box.minX, corner.x);
        box.minY = std::min(box.minY, corner.y);
        box.maxX = std::max(box.maxX, corner.x);
        box.maxY = std::max(box.maxY, corner.y);
    }
    return box;
}

Point2<double> Projection::ScaleAt(const Point2<double>& degrees) const {
    const double longitude = std::clamp(degrees.x, -179.995, 179.995);
    const double latitude = std::clamp(degrees.y, -89.99, 89.99);
    const Point2<double> west = Forward({longitude - 0.005, latitude});
    const Point2<double> east = Forward({longitude + 0.005, latitude});
    const Point2<double> south = Forward({longitude, latitude - 0.005});
    const Point2<double> north = Forward({longitude, latitude + 0.005});
    // WGS84: first eccentricity squared, and a(1 - e^2) for the meridian radius.
    constexpr double EccentricitySquared = 0.0066943799901413165;
    const double sinLatitude = std::sin(latitude * KRadiansPerDegree);
    const double w = 1 - EccentricitySquared * sinLatitude * sinLatitude;
    const double parallelLength =
        std::cos(latitude * KRadiansPerDegree) * 6378137.0 / std::sqrt(w) * KRadiansPerDegree / 100;
    const double meridianLength = 6335439.3272928195 / std::pow(w, 1.5) * KRadiansPerDegree / 100;
    return {(east.x - west.x) / parallelLength, (north.y - south.y) / meridianLength};
}

Point Projection::HeadingVector(double x, double y, CoordType type, double headingDegrees, double* angle) const {
    // Written so that a NaN heading is refused too.
    if ((type != CoordType::Degrees && type != CoordType::MapUnits) ||
        !(headingDegrees >= -360 && headingDegrees <= 360))
        return {0, 0};
    const Point2<double> given(x, y);
    Point2<double> degrees = type == CoordType::MapUnits ? MapUnitsToDegrees(given) : given;
    Point2<double> northward(degrees.x, degrees.y + 0.01);
    const bool nearPole = degrees.y + 0.01 >= 85;
    if (nearPole) {
        degrees.y = 84.99;
        northward.y = 85;
    }
    const Point2<double> here = type == CoordType::MapUnits && !nearPole ? given : DegreesToMapUnits(degrees);
    const Point2<double> north = DegreesToMapUnits(northward);
    const double dx = north.x - here.x;
    const double dy = north.y - here.y;
    const double northAngle = dx == 0 && dy == 0 ? 0 : std::atan2(-dx, dy);
    const double a = std::fmod(northAngle + (360 - headingDegrees) * KRadiansPerDegree, 2 * std::numbers::pi);
    if (angle)
        *angle = a;
    return {RoundHalfAway(-std::sin(a) * 1024), RoundHalfAway(std::cos(a) * 1024)};
}

std::unique_ptr<Projection> MakeProjection(const MString& targetText) {
    return std::make_unique<Projection>(targetText);
}

} // namespace ZandrivelCore
