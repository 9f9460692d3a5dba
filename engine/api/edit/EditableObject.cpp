/*
 * Keeps one line or polygon under edit as the points the user placed, and turns them into the
 * stored object on each write. Drawing and picking fill the same state: id, type, geometry,
 * attributes, and the current contour and point. Moving or deleting a point ends in Update, which
 * takes the shape from ToOutline and the attributes from GeometryAttribute and replaces the object
 * under its id. An id of zero means that nothing is being edited, and the calls that need an
 * object then throw NotFound.
 */
#include "api/edit/EditableObject.h"

#include "api/edit/internal/MapDataEdit.h"
#include "foundation/core/Result.h"
#include "foundation/core/ScopeGuard.h"
#include "foundation/io/InputStream.h"
#include "foundation/io/OutputStream.h"
#include "geometry/encoding/OutlineHandler.h"
#include "geometry/ops/ClipRegion.h"
#include "geometry/projection/Projection.h"
#include "geometry/shapes/MapGeometry.h"
#include "geometry/shapes/Path.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/db/WritableMapDataBase.h"
#include "rendering/dataset/FrameworkMapDataSet.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace ZandrivelCore {

namespace {

// The lower edges belong to the box and the upper ones do not: with x from 0 to 10, 0 is inside
// and 10 is outside. A box without width or height holds no point.
bool InBox(const Rect& box, const Point& point) {
    return point.x >= box.minX && point.x < box.maxX && point.y >= box.minY && point.y < box.maxY;
}

struct TPick {
    MPath::NearestPoint nearest;
    double distance = 0;
};

TPick Nearest(const MPath& path, const Point2<double>& centre) {
    TPick pick;
    // Closed contours count as their edges: the user edits the boundary, and
    // a pick inside a polygon still finds its nearest point there.
    pick.distance = path.DistanceFromPoint(centre, &pick.nearest, ClosedContourAs::Line);
    return pick;
}

Point RoundedPoint(const Point2<double>& point) { return Point(RoundHalfAway(point.x), RoundHalfAway(point.y)); }

// The point index a nearest position names; the closing edge of a closed
// contour ends at its first point.
size_t PointIndexAt(double position, size_t pointCount) {
    // In a closed contour of 4 points, 2.3 gives point 2, while 3.6 rounds to 4, which is past the
    // last index, and gives point 0.
    const int32_t rounded = RoundHalfAway(position);
    if (rounded < 0)
        return 0;
    return size_t(rounded) < pointCount ? size_t(rounded) : 0;
}

} // namespace

EditableObject::EditableObject(std::shared_ptr<FrameworkMapDataSet> dataSet) : m_dataSet(std::move(dataSet)) {
    m_dataBase = m_dataSet->MapByHandle(m_mapHandle, HandleMiss::Throw);
    if (!m_dataBase->Writable())
        throw Result(Result::ReadOnlyMap);
}

// Both checks come before the first assignment, so a throw leaves the edit untouched. The handle
// serves the writes and the data base supplies the projection, so the two must change together;
// the old object's id belongs to the old map, hence End.
void EditableObject::SetMap(int32_t handle) {
    std::shared_ptr<CMapDataBase> dataBase = m_dataSet->MapByHandle(handle, HandleMiss::Throw);
    if (!dataBase->Writable())
        throw Result(Result::ReadOnlyMap);
    m_mapHandle = handle;
    m_dataBase = std::move(dataBase);
    End();
}

void EditableObject::NewLine(const Point& mapUnits) { Start(MapObjectType::Line, mapUnits, 2); }

void EditableObject::NewPolygon(const Point& mapUnits) { Start(MapObjectType::Polygon, mapUnits, 3); }

// The points all start at the same place, and the last one is current: index 1 of a line, 2 of a
// polygon. The members are set only after the write, so if it throws, the earlier edit has ended
// and no object is current.
void EditableObject::Start(MapObjectType type, const Point& mapUnits, size_t pointCount) {
    End();
    Outline geometry;
    Contour& contour = geometry.AppendContour();
    contour.Points().assign(pointCount, OutlinePoint(mapUnits.x, mapUnits.y));
    contour.SetClosed(type == MapObjectType::Polygon);
    const FeatureInfo featureInfo = FeatureInfo::FromWord(KFeatureInfoWord);
    uint64_t id = 0;
    EditWritableMap(*m_dataSet, m_mapHandle, [&](MWritableMapDataBase& writable) {
        writable.InsertOrReplace(type, String(KLayer), geometry, String(), featureInfo, id, ExistingObject::Replace);
    });
    m_objectId = id;
    m_objectType = type;
    m_geometry = std::move(geometry);
    m_featureInfo = featureInfo;
    m_currentContour = 0;
    m_currentPoint = pointCount - 1;
}

// Resets the members only; an object already written stays in the map.
void EditableObject::End() noexcept {
    m_objectId = 0;
    m_objectType = MapObjectType::Line;
    m_geometry.Clear();
    m_attributes = String();
    m_featureInfo = FeatureInfo::FromWord(KFeatureInfoWord);
    m_currentContour = 0;
    m_currentPoint = 0;
}

void EditableObject::RequireObject() const {
    if (!HasObject())
        throw Result(Result::NotFound);
}

std::vector<OutlinePoint>& EditableObject::CurrentPoints() { return m_geometry.Contours()[m_currentContour].Points(); }

void EditableObject::MoveCurrentPoint(const Point& mapUnits) {
    RequireObject();
    // Written first from a copy, so that a failed write leaves the edit as it was.
    Outline before = m_geometry;
    CurrentPoints()[m_currentPoint] = OutlinePoint(mapUnits.x, mapUnits.y);
    // Runs when Update throws and puts the old points back; Dismiss turns it off once the write
    // has succeeded.
    TScopeGuard restore([&]() noexcept { m_geometry = std::move(before); });
    Update();
    restore.Dismiss();
}

void EditableObject::AddPoint() {
    RequireObject();
    std::vector<OutlinePoint>& points = CurrentPoints();
    // With points A B C and B current, this gives A B B C with the second B current. The next move
    // then takes the copy along and leaves the first B where it is.
    const OutlinePoint copy = points[m_currentPoint];
    points.insert(points.begin() + std::ptrdiff_t(m_currentPoint) + 1, copy);
    ++m_currentPoint;
}

void EditableObject::DeletePoint() {
    RequireObject();
    const size_t fewest = m_objectType == MapObjectType::Polygon ? 3 : 2;
    if (CurrentPoints().size() <= fewest)
        throw Result(Result::General);
    Outline before = m_geometry;
    // The index is restored along with the points; otherwise a failed write would leave the
    // neighbour current.
    const size_t currentBefore = m_currentPoint;
    std::vector<OutlinePoint>& points = CurrentPoints();
    points.erase(points.begin() + std::ptrdiff_t(m_currentPoint));
    if (m_currentPoint > 0)
        --m_currentPoint;
    TScopeGuard restore([&]() noexcept {
        m_geometry = std::move(before);
        m_currentPoint = currentBefore;
    });
    Update();
    restore.Dismiss();
}

void EditableObject::Delete() {
    RequireObject();
    EditWritableMap(*m_dataSet, m_mapHandle, [&](MWritableMapDataBase& writable) {
        uint64_t count = 0;
        // The same id as both ends of the range deletes just this object. If the call throws, End
        // is not reached and the edit goes on.
        writable.DeleteObjects(m_objectId, m_objectId, count, String());
    });
    End();
}

void EditableObject::LengthAndArea(double& lengthMetres, double& areaSquareMetres) const {
    RequireObject();
    const std::shared_ptr<const Projection>& projection = m_dataBase->GetProjection();
    if (!projection)
        throw Result(Result::NoProjection);
    double length = 0;
    double area = 0;
    // Measures the points as placed, not the densified shape. The caller's variables are written
    // only after this, so they keep their values on a throw.
    m_geometry.LengthAndAreaInMetres(*projection, &area, &length);
    lengthMetres = std::fabs(length);
    areaSquareMetres = area;
}

// Goes from map units to degrees, densifies there, and converts back, leaving m_geometry as it is.
Outline EditableObject::ToOutline() const {
    const bool closed = m_objectType == MapObjectType::Polygon;
    MapGeometry geometry(m_geometry, CoordType::MapUnits, closed);
    const std::shared_ptr<const Projection>& projection = m_dataBase->GetProjection();
    if (!projection)
        throw Result(Result::NoProjection);
    for (MapGeometry::VertexList& vertices : geometry.contours) {
        for (MapGeometry::Vertex& vertex : vertices) {
            const Point2<double> degrees = projection->MapUnitsToDegrees({vertex.x, vertex.y});
            vertex.x = degrees.x;
            vertex.y = degrees.y;
        }
    }
    // The vertices were converted in place, so the type has to follow before DensifyContours reads
    // them.
    geometry.coordType = CoordType::Degrees;
    const uint32_t code = DensifyContours(geometry, KDensifySpacingMetres);
    if (code != Result::Success)
        throw Result(code);
    Outline outline;
    for (const MapGeometry::VertexList& vertices : geometry.contours) {
        // Contours without vertices are dropped, so contour numbers in the result can differ from
        // those in m_geometry.
        if (vertices.empty())
            continue;
        Contour& contour = outline.AppendContour();
        contour.SetClosed(closed);
        for (const MapGeometry::Vertex& vertex : vertices) {
            const Point point = CheckedMapPoint(projection->DegreesToMapUnits({vertex.x, vertex.y}));
            contour.Points().emplace_back(point.x, point.y);
        }
    }
    return outline;
}

String EditableObject::GeometryAttribute() const {
    MemoryOutputStream stream;
    OutlineHandler::WriteXml(stream, m_geometry);
    const std::vector<uint8_t>& bytes = stream.Bytes();
    // Works on a copy, so the XML does not get into m_attributes.
    String attributes = m_attributes;
    attributes.SetAttribute(String(KSimpleGeometryAttribute),
                            String(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return attributes;
}

void EditableObject::Update() {
    // Shape and attributes are complete before the map is opened for writing, so a missing
    // projection or a failed densifying leaves the stored object as it was.
    const Outline shape = ToOutline();
    const String attributes = GeometryAttribute();
    uint64_t id = m_objectId;
    EditWritableMap(*m_dataSet, m_mapHandle, [&](MWritableMapDataBase& writable) {
        writable.InsertOrReplace(m_objectType, String(KLayer), shape, attributes, m_featureInfo, id,
                                 ExistingObject::Replace);
    });
}

void EditableObject::SelectObject(const Rect& boxMapUnits) {
    std::vector<MapObjectPointer> found;
    m_dataSet->UseMap(m_mapHandle, [&](CMapDataBase& dataBase) {
        dataBase.FindInLayerWithFunction(String(KLayer), ClipRegion(boxMapUnits), found, nullptr);
    });
    // The sums are made in 64 bits: edges at 2,000,000,000 and 2,100,000,000 add up to
    // 4,100,000,000, too much for 32 bits, and give 2,050,000,000.
    const Point2<double> centre(double((int64_t(boxMapUnits.minX) + boxMapUnits.maxX) / 2),
                                double((int64_t(boxMapUnits.minY) + boxMapUnits.maxY) / 2));
    const MapObject* best = nullptr;
    TPick bestPick;
    for (const MapObjectPointer& object : found) {
        const MapObjectType type = object->ObjectType();
        if (type != MapObjectType::Line && type != MapObjectType::Polygon)
            continue;
        const TPick pick = Nearest(*object, centre);
        // On equal distances the object found first stays. One whose nearest point is outside the
        // box never becomes best, so it cannot shut out a later object.
        if (best && !(pick.distance < bestPick.distance))
            continue;
        if (pick.nearest.segment < 0 || !InBox(boxMapUnits, RoundedPoint(pick.nearest.point)))
            continue;
        best = object.get();
        bestPick = pick;
    }
    if (!best)
        throw Result(Result::NotFound);

    Outline geometry(*best);
    String attributes(best->StringAttributes());
    TPick pick = bestPick;
    const String simple(attributes.Attribute(String(KSimpleGeometryAttribute)));
    if (!simple.Empty()) {
        const std::string xml = simple.ToUtf8();
        MemoryInputStream stream(xml.data(), xml.size());
        Outline simpleGeometry;
        // XML that cannot be read or holds no geometry is passed over, and the stored shape is
        // edited instead. The pick changes together with the geometry, as its contour and position
        // count within that shape.
        if (ResultOf([&] { simpleGeometry = Outline::ReadXml(stream); }) == Result::Success &&
            !simpleGeometry.IsEmpty()) {
            const TPick simplePick = Nearest(simpleGeometry, centre);
            if (simplePick.nearest.segment >= 0) {
                geometry = std::move(simpleGeometry);
                pick = simplePick;
            }
        }
        attributes.SetAttribute(String(KSimpleGeometryAttribute), String());
    }

    std::vector<OutlinePoint>& points = geometry.Contours()[pick.nearest.contour].Points();
    size_t current = PointIndexAt(pick.nearest.position, points.size());
    const Point nearest = RoundedPoint(pick.nearest.point);
    // The closest point lies outside the box, so the user picked an edge. Position 2.4 inserts a
    // point at index 3; 3.5 on the closing edge of 4 points appends one at index 4. The map is not
    // written here.
    if (!InBox(boxMapUnits, points[current])) {
        const size_t before = size_t(std::floor(pick.nearest.position));
        current = before + 1;
        points.insert(points.begin() + std::ptrdiff_t(current), OutlinePoint(nearest.x, nearest.y));
    }
    // The members change only from here on, so a throw above keeps the previous edit. best points
    // into found, which must live until this is done.
    m_objectId = best->Identifier();
    m_objectType = best->ObjectType();
    m_geometry = std::move(geometry);
    m_attributes = std::move(attributes);
    m_featureInfo = best->GetFeatureInfo();
    m_currentContour = pick.nearest.contour;
    m_currentPoint = current;
}

} // namespace ZandrivelCore
