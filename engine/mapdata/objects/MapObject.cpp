/*
 * Ends map objects through their own Dispose and changes their coordinates in place, contour by
 * contour, through the views that WritableContour gives.
 */
#include "mapdata/objects/MapObject.h"

#include "geometry/transform/ViewTransform.h"

namespace ZandrivelCore {

namespace {

// Times 32 in unsigned arithmetic: a coordinate too large for map units wraps
// instead of overflowing.
int32_t Times32(int32_t value) noexcept { return int32_t(uint32_t(value) * 32u); }

template <typename TPoint>
void ScalePoints(TPoint* points, size_t count) noexcept {
    for (size_t i = 0; i < count; ++i) {
        points[i].x = Times32(points[i].x);
        points[i].y = Times32(points[i].y);
    }
}

} // namespace

// Dispose is used instead of delete because objects made in memory they do not own must only run
// their destructor. Null is accepted.
void DeleteMapObject::operator()(MapObject* object) const noexcept {
    if (object)
        object->Dispose();
}

void MapObject::ScaleCoordinatesBy32() {
    for (size_t i = 0; i < ContourCount(); ++i) {
        WritableContourView contour = WritableContour(i);
        // Points come in one of two layouts, so the plain array is tried first; a contour that
        // offers neither is left unscaled.
        if (ZandrivelCore::Point* points = contour.PointData())
            ScalePoints(points, contour.PointCount());
        else if (OutlinePoint* typed = contour.OutlinePointData())
            ScalePoints(typed, contour.PointCount());
    }
}

void MapObject::TransformToDisplay(const ViewTransform& view) {
    for (size_t i = 0; i < ContourCount(); ++i) {
        WritableContourView contour = WritableContour(i);
        view.TransformContour(contour);
    }
}

} // namespace ZandrivelCore
