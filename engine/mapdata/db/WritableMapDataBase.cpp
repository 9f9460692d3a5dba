/*
 * Builds simple geometries and stores them through the data base's own virtual InsertOrReplace,
 * keeping no state in between. Each insert helper shapes a contour or outline, picks the object
 * type and passes the caller's identifier on by reference, so a newly given number comes back to
 * the caller. Deletion by list works on top of DeleteObjects, which takes inclusive ranges rather
 * than single identifiers.
 */
#include "mapdata/db/WritableMapDataBase.h"

#include "geometry/shapes/Contour.h"
#include "geometry/shapes/Outline.h"
#include "geometry/stroke/StrokeParam.h"

#include <limits>

namespace ZandrivelCore {

void MWritableMapDataBase::InsertPoint(const MString& layer, const Point& point, const MString& attributes,
                                       FeatureInfo featureInfo, uint64_t& identifier, ExistingObject existing) {
    OnCurveContour contour;
    contour.Points().push_back(point);
    InsertOrReplace(MapObjectType::Point, layer, contour, attributes, featureInfo, identifier, existing);
}

void MWritableMapDataBase::InsertEllipse(const MString& layer, const Point2<double>& centre, double radiusX,
                                         double radiusY, double angleDegrees, const MString& attributes,
                                         FeatureInfo featureInfo, uint64_t& identifier, ExistingObject existing) {
    Contour contour;
    contour.SetEllipse(centre.x, centre.y, radiusX, radiusY, angleDegrees);
    InsertOrReplace(MapObjectType::Polygon, layer, contour, attributes, featureInfo, identifier, existing);
}

void MWritableMapDataBase::InsertEnvelope(const MString& layer, const MPath& path, int32_t distance,
                                          const MString& attributes, FeatureInfo featureInfo, uint64_t& identifier,
                                          ExistingObject existing, LineCap ends) {
    // Only a path of exactly one contour with one point becomes a circle, with the distance as
    // both radii. Two contours of one point each still go through Offset.
    if (path.ContourCount() == 1 && path.Contour(0).PointCount() == 1) {
        const OutlinePoint centre = path.Contour(0).Point(0);
        Contour circle;
        circle.SetEllipse(centre.x, centre.y, distance, distance, 0);
        InsertOrReplace(MapObjectType::Polygon, layer, circle, attributes, featureInfo, identifier, existing);
        return;
    }
    const Outline envelope = path.Offset(distance, int(ends), false);
    InsertOrReplace(MapObjectType::Polygon, layer, envelope, attributes, featureInfo, identifier, existing);
}

void DeleteObjectsByIdList(MWritableMapDataBase& dataBase, std::span<const uint64_t> identifiers, uint64_t& total,
                           const MString& condition) {
    // Grows after each finished run, so if DeleteObjects throws, it holds the number deleted by
    // the runs before.
    total = 0;
    size_t start = 0;
    // For 5, 6, 7, 9 the calls are (5, 7) and (9, 9). A repeated identifier breaks the run: 4, 4
    // gives (4, 4) twice. An empty list makes no call and leaves the total 0.
    while (start < identifiers.size()) {
        size_t end = start + 1;
        // A run ends at the largest identifier: the next one wrapping round to
        // 0 would make a reversed range that deletes nothing.
        while (end < identifiers.size() && identifiers[end - 1] != std::numeric_limits<uint64_t>::max() &&
               identifiers[end] == identifiers[end - 1] + 1)
            ++end;
        uint64_t count = 0;
        dataBase.DeleteObjects(identifiers[start], identifiers[end - 1], count, condition);
        total += count;
        start = end;
    }
}

} // namespace ZandrivelCore
