/*
 * Offers editing and fitting the view to objects as Framework calls that take display pixels and
 * report result codes. The edit calls fetch the EditableObject from the session, convert the
 * position to map units where there is one, and run inside ResultOf, so that a Result thrown along
 * the way becomes the return value. The view calls gather the objects' points into one geometry,
 * have the map show it and then run the view change steps.
 */
#include "api/edit/EditableObject.h"
#include "api/edit/internal/EditSession.h"
#include "api/edit/internal/MapDataEdit.h"
#include "api/framework/Framework.h"
#include "api/view/FrameworkView.h"
#include "foundation/core/Result.h"
#include "geometry/shapes/MapGeometry.h"
#include "graphics/context/PerspectiveGraphicsContext.h"
#include "mapdata/objects/MapObject.h"
#include "rendering/dataset/FrameworkMapDataSet.h"
#include "rendering/view/Map.h"

#include <algorithm>
#include <cmath>

namespace ZandrivelCore {

namespace {

// The smallest pick, in millimetres on the display: a finger or a shaky hand
// misses anything smaller.
constexpr double KSmallestPickMillimetres = 0.5;

} // namespace

// Creates the editor only when the data set has a map under the writable alias; without one,
// Required throws. The constructor's own throw, for a map that is not writable, goes through to
// the caller.
void TEditSession::Make(const std::shared_ptr<FrameworkMapDataSet>& dataSet) {
    if (dataSet->MapByHandle(FrameworkMapDataSet::KWritableMapAlias, HandleMiss::ReturnNull))
        m_editable = std::make_unique<EditableObject>(dataSet);
}

EditableObject& TEditSession::Required() const {
    // Without the built-in writable map there is nothing to edit in, as when no object is being edited.
    if (!m_editable)
        throw Result(Result::NotFound);
    return *m_editable;
}

const EditableObject* Framework::Editing() const noexcept { return m_edit->Editable(); }

Point Framework::DisplayToMapPoint(double x, double y) const {
    return CheckedMapPoint(
        m_map->ConvertPoint({x, y}, CoordType::DisplayPixels, CoordType::MapUnits, m_view->PerspectiveContext()));
}

uint32_t Framework::EditNewLine(double x, double y) {
    return ResultOf([&] { m_edit->Required().NewLine(DisplayToMapPoint(x, y)); });
}

uint32_t Framework::EditNewPolygon(double x, double y) {
    return ResultOf([&] { m_edit->Required().NewPolygon(DisplayToMapPoint(x, y)); });
}

uint32_t Framework::EditMoveCurrentPoint(double x, double y) {
    return ResultOf([&] { m_edit->Required().MoveCurrentPoint(DisplayToMapPoint(x, y)); });
}

uint32_t Framework::EditAddPoint() {
    return ResultOf([&] { m_edit->Required().AddPoint(); });
}

uint32_t Framework::EditDeletePoint() {
    return ResultOf([&] { m_edit->Required().DeletePoint(); });
}

uint32_t Framework::EditDeleteObject() {
    return ResultOf([&] { m_edit->Required().Delete(); });
}

uint32_t Framework::EditSelectObject(double x, double y, double radiusMillimetres) {
    return ResultOf([&] {
        EditableObject& editable = m_edit->Required();
        const Point2<double> centre =
            m_map->ConvertPoint({x, y}, CoordType::DisplayPixels, CoordType::MapUnits, m_view->PerspectiveContext());
        // 72 / Resolution() serves as pixels per inch and 25.4 is the millimetres in an inch. With
        // a resolution of 0.5 that is 144 pixels per inch, and a radius of 5 mm gives about 28.3
        // pixels. A zero or negative radius becomes the smallest pick.
        const double halfSidePixels =
            72 / m_map->Resolution() / 25.4 * std::max(KSmallestPickMillimetres, radiusMillimetres);
        // The scale at the display centre is applied wherever the pick is, and the box extends
        // this far to each side of the picked point.
        const double halfSide = halfSidePixels * MapUnitsPerPixel();
        editable.SelectObject(Rect(CheckedMapUnit(centre.x - halfSide), CheckedMapUnit(centre.y - halfSide),
                                   CheckedMapUnit(centre.x + halfSide), CheckedMapUnit(centre.y + halfSide)));
    });
}

double Framework::MapUnitsPerPixel() const {
    // Measured across the display centre, so that a rotated view gives the same answer.
    const double cx = m_map->DisplayWidth() / 2.0;
    const double cy = m_map->DisplayHeight() / 2.0;
    GraphicsContext* perspective = m_view->PerspectiveContext();
    const Point2<double> a = m_map->ConvertPoint({cx, cy}, CoordType::DisplayPixels, CoordType::MapUnits, perspective);
    const Point2<double> b =
        m_map->ConvertPoint({cx + 1, cy}, CoordType::DisplayPixels, CoordType::MapUnits, perspective);
    // The length of the step counts, not its direction: a pixel that moves 3 units in x and 4 in y
    // gives 5.
    return std::hypot(b.x - a.x, b.y - a.y);
}

uint32_t Framework::EditLengthAndArea(double& lengthMetres, double& areaSquareMetres) {
    // Cleared first, so that the caller reads zeros when the call fails.
    lengthMetres = 0;
    areaSquareMetres = 0;
    return ResultOf([&] { m_edit->Required().LengthAndArea(lengthMetres, areaSquareMetres); });
}

uint32_t Framework::EditSetWritableMap(int32_t handle) {
    return ResultOf([&] { m_edit->Required().SetMap(handle); });
}

uint32_t Framework::SetViewObjects(const MapObject* const* objects, size_t count, double marginPixels,
                                   double minimumScale) {
    return ResultOf([&] { SetViewObjectsSteps(objects, count, marginPixels, minimumScale); });
}

void Framework::SetViewObjectsSteps(const MapObject* const* objects, size_t count, double marginPixels,
                                    double minimumScale) {
    // No array leaves the view as it is and counts as success; a null entry within the array is
    // just skipped.
    if (!objects)
        return;
    MapGeometry geometry;
    geometry.coordType = CoordType::MapUnits;
    bool hasPoints = false;
    for (size_t index = 0; index < count; ++index) {
        const MapObject* object = objects[index];
        if (!object)
            continue;
        for (size_t contourIndex = 0; contourIndex < object->ContourCount(); ++contourIndex) {
            const ContourView contour = object->Contour(contourIndex);
            // The contours of all the objects go into one geometry, so the view is fitted to them
            // together. A contour without points still adds an empty list, which is why hasPoints
            // decides below and not the number of contours.
            MapGeometry::VertexList& vertices = geometry.contours.emplace_back();
            for (size_t pointIndex = 0; pointIndex < contour.PointCount(); ++pointIndex) {
                const OutlinePoint point = contour.Point(pointIndex);
                vertices.push_back({double(point.x), double(point.y), 0});
                hasPoints = true;
            }
        }
    }
    if (!hasPoints)
        return;
    m_map->SetView(geometry, marginPixels, minimumScale, ExtentClamp::None, m_view->PerspectiveContext());
    // Follows SetView, so that the steps work with the new view; the early returns above skip
    // both.
    ViewChangeSteps();
}

uint32_t Framework::SetViewObject(const MapObject& object, double marginPixels, double minimumScale) {
    // An array of one lets a single object take the same path as many.
    const MapObject* objects[] = {&object};
    return ResultOf([&] { SetViewObjectsSteps(objects, 1, marginPixels, minimumScale); });
}

} // namespace ZandrivelCore
