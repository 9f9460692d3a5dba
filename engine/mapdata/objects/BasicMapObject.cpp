/*
 * Builds and trims map objects that own their contours instead of viewing them elsewhere. The
 * constructors make an empty object, a point or circle, or a copy of another object, and
 * CopyToBasicObject picks the stored type that fits the source. CStoredMapObject holds the contour
 * list that the constructors and copies fill through AppendContour or Contours.
 * RemoveDegenerateContours and Simplify later shorten that list in place, so an object can end up
 * with no contours at all.
 */
#include "mapdata/objects/BasicMapObject.h"

#include "foundation/core/Result.h"
#include "geometry/shapes/Outline.h"

#include <algorithm>

namespace ZandrivelCore {

namespace {

// The fewest points a contour of the object type needs; 0 for kinds that are
// left as they are.
size_t MinimumPointCount(MapObjectType objectType) {
    switch (objectType) {
        case MapObjectType::Point:
            return 1;
        case MapObjectType::Line:
            return 2;
        case MapObjectType::Polygon:
            return 3;
        // Zero makes RemoveDegenerateContours return early, so an object of another type, such as
        // Array, keeps its contours whatever their size.
        default:
            return 0;
    }
}

} // namespace

template <typename TContour>
void CStoredMapObject<TContour>::RemoveDegenerateContours() {
    const size_t minimum = MinimumPointCount(ObjectType());
    if (minimum == 0)
        return;
    std::erase_if(m_contours, [minimum](const TContour& contour) { return contour.PointCount() < minimum; });
}

template <typename TContour>
void CStoredMapObject<TContour>::Simplify(int32_t resolution) {
    if (ObjectType() == MapObjectType::Array)
        return;
    // The threshold is a squared distance, so a resolution of 10 gives 100. Converting before
    // multiplying matters: 50000 squared is 2500000000, more than an int32_t can hold.
    const double threshold = double(resolution) * double(resolution);
    // Each contour is simplified first and counted afterwards, so one that collapses is dropped in
    // the same pass. The minimum follows the contour's own closed flag, not the object type.
    std::erase_if(m_contours, [threshold](TContour& contour) {
        contour.Simplify(threshold);
        return contour.PointCount() < (contour.IsClosed() ? 3u : 2u);
    });
}

// The template members are defined in this source, so other sources can link only against the
// contour types instantiated here. A third type needs its own line.
template class CStoredMapObject<ZandrivelCore::Contour>;
template class CStoredMapObject<OnCurveContour>;

CBasicMapObject::CBasicMapObject(std::shared_ptr<const String> layerName, MapObjectType objectType,
                                 std::shared_ptr<const Projection> projection, uint64_t identifier, int64_t indices)
    : CStoredMapObject(std::move(layerName), objectType, std::move(projection), identifier, indices) {}

// The radius decides the type in the initialiser and the shape in the body, and both must use the
// same test: a positive radius gives a polygon with a circle, zero or less a point with a single
// position.
CBasicMapObject::CBasicMapObject(const ZandrivelCore::Point& point, std::shared_ptr<const String> layerName,
                                 std::shared_ptr<const Projection> projection, int32_t radius, uint64_t identifier)
    : CStoredMapObject(std::move(layerName), radius > 0 ? MapObjectType::Polygon : MapObjectType::Point,
                       std::move(projection), identifier, 0) {
    ZandrivelCore::Contour& contour = AppendContour();
    if (radius > 0)
        contour.SetCircle(point.x, point.y, radius);
    else
        contour.AppendPoint(OutlinePoint(point));
}

// An identifier of 0 means keeping that of the source. The indices are set to 0 and not taken
// over.
CBasicMapObject::CBasicMapObject(const MapObject& source, int32_t radius, uint64_t identifier)
    : CStoredMapObject(source.LayerName(), source.ObjectType(), source.SharedComponent(),
                       identifier != 0 ? identifier : source.Identifier(), 0) {
    // Only a point object with at least one contour grows into a circle. In other cases the radius
    // is ignored and the contours are copied as they are.
    const bool circle = source.ObjectType() == MapObjectType::Point && radius >= 1 && source.ContourCount() > 0;
    if (circle)
        SetObjectType(MapObjectType::Polygon);
    SetStringAttributes(source.StringAttributes());
    SetFeatureInfo(source.GetFeatureInfo());
    if (circle) {
        const ContourView first = source.Contour(0);
        // A first contour without points yields a default OutlinePoint as centre, which avoids
        // reading a point that is not there.
        const OutlinePoint centre = first.PointCount() > 0 ? first.At(0) : OutlinePoint();
        AppendContour().SetCircle(centre.x, centre.y, radius);
        return;
    }
    for (size_t i = 0; i < source.ContourCount(); ++i) {
        const ContourView view = source.Contour(i);
        ZandrivelCore::Contour& contour = AppendContour();
        contour.SetClosed(view.IsClosed());
        contour.AppendContour(view);
    }
}

COnCurveMapObject::COnCurveMapObject(std::shared_ptr<const String> layerName, MapObjectType objectType,
                                     std::shared_ptr<const Projection> projection, uint64_t identifier, int64_t indices)
    : CStoredMapObject(std::move(layerName), objectType, std::move(projection), identifier, indices) {}

CBasicArrayMapObject::CBasicArrayMapObject(std::shared_ptr<const String> layerName,
                                           std::shared_ptr<const Projection> projection, uint64_t identifier,
                                           int64_t indices)
    : CBasicMapObject(std::move(layerName), MapObjectType::Array, std::move(projection), identifier, indices) {}

std::unique_ptr<CBasicArrayMapObject> NewArrayMapObject(std::shared_ptr<const String> layerName,
                                                        std::shared_ptr<const Projection> projection,
                                                        uint64_t identifier, int64_t indices) {
    return std::make_unique<CBasicArrayMapObject>(std::move(layerName), std::move(projection), identifier, indices);
}

std::unique_ptr<CBasicMapObject> NewBasicMapObject(std::shared_ptr<const String> layerName, MapObjectType objectType,
                                                   std::shared_ptr<const Projection> projection, uint64_t identifier,
                                                   int64_t indices) {
    return std::make_unique<CBasicMapObject>(std::move(layerName), objectType, std::move(projection), identifier,
                                             indices);
}

// The result is null exactly when error is Unimplemented, which happens for arrays; otherwise the
// caller owns a new object.
MapObjectPointer MapObject::CopyToBasicObject(uint32_t& error) const {
    if (ObjectType() == MapObjectType::Array) {
        error = Result::Unimplemented;
        return nullptr;
    }
    error = Result::Success;
    // A generic lambda, because the two kinds of copy below are different types.
    const auto fill = [this](auto& copy) {
        copy.SetFeatureInfo(GetFeatureInfo());
        copy.SetStringAttributes(StringAttributes());
    };
    if (HasCurves()) {
        auto copy = NewBasicMapObject(LayerName(), ObjectType(), SharedComponent(), Identifier(), Indices());
        fill(*copy);
        // The contours can be moved because the Outline is a temporary, which lives until the end
        // of this statement.
        copy->Contours() = std::move(Outline(*this).Contours());
        return copy;
    }
    auto copy =
        std::make_unique<COnCurveMapObject>(LayerName(), ObjectType(), SharedComponent(), Identifier(), Indices());
    fill(*copy);
    for (size_t i = 0; i < ContourCount(); ++i) {
        const ContourView view = Contour(i);
        OnCurveContour& contour = copy->AppendContour();
        contour.SetClosed(view.IsClosed());
        contour.AppendContour(view);
    }
    return copy;
}

} // namespace ZandrivelCore
