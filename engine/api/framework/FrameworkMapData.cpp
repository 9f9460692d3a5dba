/*
 * Loads, reads, saves and edits the maps of a framework, mostly by handing the work to the shared
 * map data set. Methods that can fail run their steps inside ResultOf, which turns a thrown Result
 * into the returned code, so helpers may throw freely. Edits follow one path: coordinates are
 * converted to map units and checked first, then EditWritableMap passes the writable database of
 * the map named by the handle to a lambda that does the change. The methods ending in Steps hold
 * the throwing part, so that other framework code can join them into a larger operation under a
 * single ResultOf.
 */
#include "api/edit/internal/MapDataEdit.h"
#include "api/framework/Framework.h"
#include "api/view/FrameworkView.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/io/BufferedFileInputStream.h"
#include "foundation/io/InputStream.h"
#include "foundation/xml/Sax.h"
#include "geometry/shapes/Outline.h"
#include "geometry/shapes/Path.h"
#include "geometry/shapes/Point.h"
#include "geometry/stroke/StrokeParam.h"
#include "graphics/context/PerspectiveGraphicsContext.h"
#include "mapdata/db/MapDataAccessor.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/db/MapMetaData.h"
#include "mapdata/db/WritableMapDataBase.h"
#include "mapdata/objects/MapObject.h"
#include "rendering/dataset/FrameworkEngine.h"
#include "rendering/dataset/FrameworkMapDataSet.h"
#include "rendering/view/Map.h"

#include <cmath>
#include <functional>
#include <limits>

namespace ZandrivelCore {

namespace {

// The result is dereferenced by its users without a null test, so they rely on a failed opening
// being reported by an exception.
std::unique_ptr<InputStream> OpenForReading(const MString& fileName) {
    return BufferedFileInputStream::New(nullptr, fileName, nullptr);
}

} // namespace

// Failure can arrive in two ways, as a code returned by the data set or as an exception. A thrown
// one wins, because code then still holds its initial Success. A null key is passed on as an empty
// string.
uint32_t Framework::LoadMap(const MString& name, const char* key, InputStreamKind kind) {
    uint32_t code = Result::Success;
    const uint32_t thrown = ResultOf([&] { code = m_mapDataSet->LoadMap(kind, name, key ? key : ""); });
    return thrown != Result::Success ? thrown : code;
}

// A font that fails to load returns early, so the current style and map image stay as they are.
// After a successful load the style is dropped, as it was built with the earlier set of fonts.
uint32_t Framework::LoadFont(const MString& fileName) {
    const uint32_t code = m_engine->LoadFont(fileName);
    if (code != Result::Success)
        return code;
    m_map->DropStyle();
    // Cleared before the observers are told, so that one asking for the map during the call is not
    // given the old image.
    m_mapImageValid = false;
    NotifyObservers([](MFrameworkObserver& observer) { observer.OnStyleChange(); });
    return Result::Success;
}

uint32_t Framework::CreateWritableMap(MapDataType type, const MString& name) {
    return ResultOf([&] { m_mapDataSet->CreateWritableMap(type, name); });
}

// Without a main database the answer is an empty string, not a failure.
String Framework::MainDataSetName() const {
    const std::shared_ptr<CMapDataBase> main = m_map->MainDataBase();
    return main ? main->DataSetName() : String();
}

int32_t Framework::LastMapHandle() const { return m_mapDataSet->LastMapHandle(); }

size_t Framework::MapCount() const { return m_mapDataSet->MapCount(); }

bool Framework::MapIsEmpty(int32_t handle) const { return m_mapDataSet->MapIsEmpty(handle); }

// Takes a position in the list of maps, unlike MapIsEmpty, which takes a handle; the two are not
// interchangeable.
std::optional<MapMetaData> Framework::MapMetaData(size_t index) const { return m_mapDataSet->MapMetaDataAt(index); }

std::vector<String> Framework::LayerNames() const { return m_mapDataSet->LayerNames(); }

std::shared_ptr<const CMapDataBaseArray> Framework::MapDataBaseArray() const {
    return m_mapDataSet->MapDataBaseArray();
}

int32_t Framework::MapDataVersion() const noexcept { return m_mapDataSet->ChangeCounter(); }

// Only the data set of the other framework is handed over; its view, style and route play no part.
uint32_t Framework::SyncMapData(const Framework& other) {
    return ResultOf([&] { m_mapDataSet->TakeMapsFrom(*other.m_mapDataSet); });
}

uint32_t Framework::ReadGpx(int32_t handle, const MString& fileName) {
    return ResultOf([&] {
        // Opened before the data set is asked for the map, so an opening that throws leaves the
        // map untouched. The stream lives until the reading below has ended.
        const std::unique_ptr<InputStream> stream = OpenForReading(fileName);
        m_mapDataSet->ReadIntoMap(handle, [&](CMapDataBase& dataBase) {
            // Receives the place of an XML error for the loader's sake; it ends with the lambda
            // and is not passed to the caller.
            XmlErrorLocation parseError;
            dataBase.LoadGpx(*stream, parseError);
        });
    });
}

uint32_t Framework::ReadSerializedMap(int32_t handle, const MString& fileName, MapFileType type) {
    return ResultOf([&] {
        const std::unique_ptr<InputStream> stream = OpenForReading(fileName);
        m_mapDataSet->ReadIntoMap(handle, [&](CMapDataBase& dataBase) {
            // A null pointer here means that the database cannot be written, and the caller gets
            // ReadOnlyMap before anything is read from the stream.
            MWritableMapDataBase* writable = dataBase.Writable();
            if (!writable)
                throw Result(Result::ReadOnlyMap);
            writable->ReadSerialized(*stream, type);
        });
    });
}

uint32_t Framework::SaveMap(int32_t handle, const MString& fileName, MapFileType type) {
    return ResultOf([&] {
        // Other file types are refused before the map is looked up, so no file is begun for them.
        if (type != MapFileType::Zrms && type != MapFileType::Kml && type != MapFileType::Sqlite)
            throw Result(Result::Unimplemented);
        // Keeps the first accessor for Sqlite data and ignores later ones. It stays null if the
        // engine has none, and is passed on in that state, whatever the file type.
        CMapDataAccessor* sqliteAccessor = nullptr;
        for (const std::unique_ptr<CMapDataAccessor>& accessor : m_engine->MapDataAccessors())
            if (!sqliteAccessor && accessor->DataType() == MapDataType::Sqlite)
                sqliteAccessor = accessor.get();
        m_mapDataSet->UseMap(handle,
                             [&](CMapDataBase& dataBase) { dataBase.SaveToFile(fileName, type, sqliteAccessor); });
    });
}

uint32_t Framework::DeleteMapObjects(int32_t handle, uint64_t first, uint64_t last, uint64_t& count,
                                     const MString& condition) {
    return ResultOf([&] { DeleteObjectsSteps(handle, first, last, count, condition); });
}

// The throwing form of DeleteMapObjects. The navigation code calls it with first equal to last to
// remove a single object by its id.
void Framework::DeleteObjectsSteps(int32_t handle, uint64_t first, uint64_t last, uint64_t& count,
                                   const MString& condition) {
    // Set before the edit, so the caller reads 0 if the edit throws. The number deleted goes
    // through a local variable and reaches count only after the deletion has returned.
    count = 0;
    EditWritableMap(*m_mapDataSet, handle, [&](MWritableMapDataBase& writable) {
        uint64_t deleted = 0;
        writable.DeleteObjects(first, last, deleted, condition);
        count = deleted;
    });
}

uint32_t Framework::InsertPointMapObject(int32_t handle, const MString& layer, double x, double y, CoordType coordType,
                                         const MString& attributes, FeatureInfo featureInfo, uint64_t& id,
                                         ExistingObject existing) {
    return ResultOf(
        [&] { InsertPointObjectSteps(handle, layer, x, y, coordType, attributes, featureInfo, id, existing); });
}

void Framework::InsertPointObjectSteps(int32_t handle, const MString& layer, double x, double y, CoordType coordType,
                                       const MString& attributes, FeatureInfo featureInfo, uint64_t& id,
                                       ExistingObject existing) {
    // Conversion and check come before the edit, so a position they reject by throwing never
    // starts a change to the map.
    const Point point =
        CheckedMapPoint(m_map->ConvertPoint({x, y}, coordType, CoordType::MapUnits, m_view->PerspectiveContext()));
    EditWritableMap(*m_mapDataSet, handle, [&](MWritableMapDataBase& writable) {
        writable.InsertPoint(layer, point, attributes, featureInfo, id, existing);
    });
}

uint32_t Framework::InsertLineOrPolygon(int32_t handle, const MString& layer, const MapGeometry& geometry,
                                        const MString& attributes, FeatureInfo featureInfo, uint64_t& id,
                                        ExistingObject existing) {
    return ResultOf([&] {
        // The object type is worked out from the converted outline, the same one that is stored,
        // so type and geometry cannot disagree.
        const Outline outline = ToMapOutline(geometry);
        const MapObjectType type = ObjectTypeOfPath(outline);
        EditWritableMap(*m_mapDataSet, handle, [&](MWritableMapDataBase& writable) {
            writable.InsertOrReplace(type, layer, outline, attributes, featureInfo, id, existing);
        });
    });
}

// Stores a copy of an object, either as it is or, with a positive radius, as an envelope of that
// width around it. Null attributes or featureInfo mean that the object's own are used. The warning
// display passes both to mark its copies without touching the source object.
uint32_t Framework::InsertMapObject(int32_t handle, const MString& layer, const MapObject& object, double radius,
                                    CoordType radiusType, uint64_t& id, ExistingObject existing,
                                    const MString* attributes, const FeatureInfo* featureInfo) {
    return ResultOf([&] {
        // Held in a local variable because objectAttributes may refer to it until the edit has
        // run.
        const String ownAttributes(object.StringAttributes());
        const MString& objectAttributes = attributes ? *attributes : ownAttributes;
        const FeatureInfo objectFeatureInfo = featureInfo ? *featureInfo : object.GetFeatureInfo();
        // Written as a negation so that a NaN radius, like zero or a negative one, stores the
        // plain object.
        if (!(radius > 0)) {
            const MapObjectType type = ObjectTypeOfPath(object);
            EditWritableMap(*m_mapDataSet, handle, [&](MWritableMapDataBase& writable) {
                writable.InsertOrReplace(type, layer, object, objectAttributes, objectFeatureInfo, id, existing);
            });
            return;
        }
        // The radius is measured at the first point of the first contour, so an object without one
        // is refused.
        if (object.ContourCount() == 0 || object.Contour(0).PointCount() == 0)
            throw Result(Result::InvalidArgument);
        const OutlinePoint first = object.Contour(0).Point(0);
        const Point2<double> p(first.x, first.y);
        GraphicsContext* perspective = m_view->PerspectiveContext();
        // Finds the length of the radius in map units by experiment: the point goes to the
        // radius's own coordinates, moves by radius along x, and comes back. The distance between
        // both ends is the result. If p is (1000, 2000) and the moved point returns as (1060,
        // 2080), the radius is hypot(60, 80) = 100. The x difference alone would give 60, which is
        // wrong where the two axes are turned against each other.
        Point2<double> q = m_map->ConvertPoint(p, CoordType::MapUnits, radiusType, perspective);
        q.x += radius;
        q = m_map->ConvertPoint(q, radiusType, CoordType::MapUnits, perspective);
        // One scale, taken at the first point, serves the whole object, even where the scale of
        // the map varies along it.
        const int32_t radiusInMapUnits = CheckedMapUnit(std::hypot(q.x - p.x, q.y - p.y));
        EditWritableMap(*m_mapDataSet, handle, [&](MWritableMapDataBase& writable) {
            writable.InsertEnvelope(layer, object, radiusInMapUnits, objectAttributes, objectFeatureInfo, id, existing,
                                    LineCap::Round);
        });
    });
}

uint32_t Framework::InsertEllipse(int32_t handle, const MString& layer, double centreX, double centreY,
                                  CoordType centreType, double radiusX, double radiusY, CoordType radiusType,
                                  double rotationDegrees, const MString& attributes, FeatureInfo featureInfo,
                                  uint64_t& id, ExistingObject existing) {
    return ResultOf([&] {
        InsertEllipseSteps(handle, layer, centreX, centreY, centreType, radiusX, radiusY, radiusType, rotationDegrees,
                           attributes, featureInfo, id, existing);
    });
}

// Shared by InsertEllipse and InsertCircle. Measures each radius separately in map units before
// the edit begins.
void Framework::InsertEllipseSteps(int32_t handle, const MString& layer, double centreX, double centreY,
                                   CoordType centreType, double radiusX, double radiusY, CoordType radiusType,
                                   double rotationDegrees, const MString& attributes, FeatureInfo featureInfo,
                                   uint64_t& id, ExistingObject existing) {
    // Also refuses NaN, which fails the comparison; a plain test for <= 0 would let it through.
    if (!(radiusX > 0) || !(radiusY > 0))
        throw Result(Result::InvalidArgument);
    GraphicsContext* perspective = m_view->PerspectiveContext();
    const Point2<double> centre = m_map->ConvertPoint({centreX, centreY}, centreType, CoordType::MapUnits, perspective);
    // Called for its check alone: the centre is stored with its fractions, so the returned integer
    // point is not used.
    CheckedMapPoint(centre);
    // The centre is needed a second time in the coordinates of the radii, because a radius can
    // only be added to a point of the same kind.
    const Point2<double> centreInRadiusType =
        m_map->ConvertPoint({centreX, centreY}, centreType, radiusType, perspective);
    const Point2<double> right = m_map->ConvertPoint({centreInRadiusType.x + radiusX, centreInRadiusType.y}, radiusType,
                                                     CoordType::MapUnits, perspective);
    const Point2<double> above = m_map->ConvertPoint({centreInRadiusType.x, centreInRadiusType.y + radiusY}, radiusType,
                                                     CoordType::MapUnits, perspective);
    // The distance from the centre to the point one radius away along x. With the centre at (1000,
    // 2000) and right at (1300, 2400) it is hypot(300, 400) = 500 map units.
    const double radiusXInMapUnits = std::hypot(right.x - centre.x, right.y - centre.y);
    const double radiusYInMapUnits = std::hypot(above.x - centre.x, above.y - centre.y);
    // As with the centre, only the check matters here; the unrounded radii go into the map.
    CheckedMapUnit(radiusXInMapUnits);
    CheckedMapUnit(radiusYInMapUnits);
    EditWritableMap(*m_mapDataSet, handle, [&](MWritableMapDataBase& writable) {
        writable.InsertEllipse(layer, centre, radiusXInMapUnits, radiusYInMapUnits, rotationDegrees, attributes,
                               featureInfo, id, existing);
    });
}

uint32_t Framework::InsertCircle(int32_t handle, const MString& layer, double centreX, double centreY,
                                 CoordType centreType, double radius, CoordType radiusType, const MString& attributes,
                                 FeatureInfo featureInfo, uint64_t& id, ExistingObject existing) {
    // A circle is an ellipse with equal radii and no rotation. Both radii are still measured
    // separately, so they can differ in map units where the scale differs between x and y.
    return ResultOf([&] {
        InsertEllipseSteps(handle, layer, centreX, centreY, centreType, radius, radius, radiusType, 0, attributes,
                           featureInfo, id, existing);
    });
}

} // namespace ZandrivelCore
