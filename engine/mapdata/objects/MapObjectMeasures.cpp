#include "foundation/core/Result.h"
#include "geometry/shapes/Outline.h"
#include "mapdata/objects/BasicMapObject.h"

#include <cmath>
#include <memory>

namespace ZandrivelCore {

namespace {

// Map units within which a curve is followed when measured: half the whole
// unit that flattened points are rounded to.
constexpr double KMeasureFlatness = 0.5;

// The geodesic measures of the object through its projection; the code of
// what failed, 24 when there is no projection. Curves are measured along their
// course: through their control points a circle came out 14 % too large.
uint32_t MeasureOnEarth(const MapObject& object, double* area, double* length) {
    return ResultOf([&] {
        const std::shared_ptr<const Projection> projection = object.SharedComponent();
        if (!projection)
            throw Result(Result::NoProjection);
        const MapObjectPointer flattened = object.FlattenedCopy(KMeasureFlatness);
        (flattened ? *flattened : object).LengthAndAreaInMetres(*projection, area, length);
    });
}

} // namespace

Point2<double> MapObject::Center() const {
    switch (ObjectType()) {
        case MapObjectType::Point:
            if (ContourCount() > 0 && Contour(0).PointCount() > 0)
                return Point2<double>(Contour(0).At(0));
            return {};
        case MapObjectType::Line:
            return PointAtDistance(Length() / 2);
        default:
            return Centroid();
    }
}

MapObjectPointer MapObject::FlattenedCopy(double tolerance) const {
    if (ObjectType() == MapObjectType::Point || ObjectType() == MapObjectType::Array || ContourCount() == 0 ||
        !HasCurves())
        return nullptr;
    return CopyWithContours(Flattened(tolerance));
}

std::unique_ptr<CBasicMapObject> MapObject::CopyWithContours(Outline&& contours) const {
    auto copy = NewBasicMapObject(LayerName(), ObjectType(), SharedComponent(), Identifier(), Indices());
    copy->SetFeatureInfo(GetFeatureInfo());
    copy->SetStringAttributes(StringAttributes());
    copy->Contours() = std::move(contours.Contours());
    return copy;
}

double MapObject::LengthInMetres(uint32_t& error) const {
    double length = 0;
    error = MeasureOnEarth(*this, nullptr, &length);
    return error == Result::Success ? std::abs(length) : 0;
}

// Signed as it comes: anticlockwise rings count positive, holes negative.
double MapObject::AreaInSquareMetres(uint32_t& error) const {
    double area = 0;
    error = MeasureOnEarth(*this, &area, nullptr);
    return error == Result::Success ? area : 0;
}

} // namespace ZandrivelCore
