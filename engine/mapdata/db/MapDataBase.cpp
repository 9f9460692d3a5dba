/*
 * Holds the shared part of the map data bases: it walks layers, hands their objects to callbacks,
 * and answers questions about extent, projection and layers. Object and road queries both go layer
 * by layer, reading each through a fresh context that is started once and then drained until it
 * returns null. A callback that returns false ends the whole query. Queries refresh the layer list
 * before they walk it, and query data lent for a call is let go at its end. Several operations
 * that need a particular kind of data base throw Result::Unimplemented here.
 */
#include "mapdata/db/MapDataBase.h"

#include "foundation/core/Result.h"
#include "foundation/core/Saturate.h"
#include "foundation/core/ScopeGuard.h"
#include "foundation/io/InputStream.h"
#include "geometry/ops/ClipRegion.h"
#include "geometry/projection/Geodesic.h"
#include "geometry/projection/Projection.h"
#include "geometry/shapes/Contour.h"
#include "mapdata/db/MapDataContext.h"
#include "mapdata/db/ObjectCondition.h"
#include "mapdata/db/StackAllocatorBase.h"
#include "mapdata/db/WritableMapDataBase.h"
#include "mapdata/exchange/GpxData.h"
#include "mapdata/exchange/GpxMapObjects.h"
#include "mapdata/exchange/ReadGpx.h"
#include "mapdata/objects/MapObject.h"

#include <algorithm>
#include <limits>

namespace ZandrivelCore {

namespace {

// Layers whose flags have none of these bits hold nothing a tile draws.
constexpr uint32_t KTileLayerFlags = 0xE;
// The scale the routers read roads at.
constexpr int32_t KRoadScaleDenominator = 25000;
// Map files of version 7.0 and older set the no-pedestrians bit on roads that
// do allow pedestrians; only together with the bits for cycles and motor
// vehicles does it mean what it says.
constexpr uint32_t KLegacyAccessBits =
    FeatureInfo::KNoPedestrians | FeatureInfo::KNoCycles | FeatureInfo::KNoMotorVehicles;

bool HasLegacyAccessBits(const CMapDataBase& dataBase) noexcept {
    const DataFormatVersion version = dataBase.FormatVersion();
    return dataBase.FormatKind() == MapFileType::Zrm1 &&
           (version.major < 7 || (version.major == 7 && version.minor == 0));
}

} // namespace

CMapDataBase::CMapDataBase() : m_pointFormat(PointFormat(KMapUnitPointFormat)) {}

CMapDataBase::CMapDataBase(std::unique_ptr<InputStream> stream) : CMapDataBase() {
    m_stream = std::move(stream);
    if (m_stream)
        m_name = m_stream->FileName();
}

CMapDataBase::~CMapDataBase() = default;

// Runs the requests in order, each over all matching layers, so an object that meets two requests
// comes once for each. Requests whose rectangle misses the widened extent are passed over, and a
// data base whose widened extent is empty yields nothing.
void CMapDataBase::LoadObjects(MapObjectCallback callback, const std::vector<TLayerRequest>& requests,
                               const LayerNameSet* skipLayers, std::shared_ptr<StackAllocatorBase> queryData) {
    const Rect widened = WidenedExtent();
    if (widened.IsEmpty())
        return;
    const bool lent = queryData != nullptr;
    if (lent)
        SetQueryData(std::move(queryData));
    // Runs on every way out, a throw from the callback included, and leaves no query data set
    // rather than restoring an earlier one. The function is noexcept, so QueryDataChanged must not
    // throw here or the program ends.
    const TScopeGuard giveBack([this, lent]() noexcept {
        if (lent)
            SetQueryData(nullptr);
    });
    RefreshLayers();
    // A copy, so that layers added while the walk runs are not visited.
    const std::vector<std::shared_ptr<const String>> layers = m_layers;
    for (size_t k = 0; k < requests.size(); ++k) {
        const Rect& rect = requests[k].region.Bounds();
        // An empty rectangle asks for the whole plane and must not be skipped as one that touches
        // nothing.
        if (!rect.IsEmpty() && !rect.Intersects(widened))
            continue;
        if (!RunRequest(callback, requests[k], int32_t(k), layers, skipLayers))
            break;
    }
}

bool CMapDataBase::RunRequest(const MapObjectCallback& callback, const TLayerRequest& request, int32_t requestIndex,
                              const std::vector<std::shared_ptr<const String>>& layers,
                              const LayerNameSet* skipLayers) {
    for (size_t i = 0; i < layers.size(); ++i) {
        const String& name = *layers[i];
        if (!name.LayerMatch(request.layerName))
            continue;
        if (skipLayers && skipLayers->contains(name))
            continue;
        // LayerFlags takes a position, so the copied list must stay in step with the data base's
        // own: layers may be added at the end during the walk, but not removed or reordered.
        if (request.selector == RequestSelector::Tile && (LayerFlags(i) & KTileLayerFlags) == 0)
            continue;
        TLayerRequest layerRequest = request;
        layerRequest.layerName = name;
        if (layerRequest.region.Bounds().IsEmpty())
            layerRequest.region = ClipRegion(Rect::Unbounded());
        const std::unique_ptr<CMapDataContext> context = CreateContext();
        if (!context->Start(layerRequest))
            continue;
        while (MapObjectPointer object = context->Next()) {
            // The condition index is read before the packed value overwrites it; together they
            // tell the callback which request, and which record of its condition, brought the
            // object.
            object->SetIndices(MapObject::PackIndices(object->ConditionIndex(), requestIndex));
            if (!callback(std::move(object)))
                return false;
        }
    }
    return true;
}

// Like LoadObjects, but for roads alone: there are no requests, skipped layers or extent test, and
// every object must pass TakeAsRoad before the callback sees it.
void CMapDataBase::LoadRoads(MapObjectCallback callback, const Rect& mapRect,
                             std::shared_ptr<StackAllocatorBase> queryData, uint32_t routeTypes) {
    const bool lent = queryData != nullptr;
    if (lent)
        SetQueryData(std::move(queryData));
    const TScopeGuard giveBack([this, lent]() noexcept {
        if (lent)
            SetQueryData(nullptr);
    });
    RefreshLayers();
    const std::vector<std::shared_ptr<const String>> layers = m_layers;
    for (size_t i = 0; i < layers.size(); ++i)
        if (LayerMayHaveRoads(i) && !RunRoadLayer(callback, mapRect, *layers[i], routeTypes))
            break;
}

bool CMapDataBase::RunRoadLayer(const MapObjectCallback& callback, const Rect& mapRect, const String& layerName,
                                uint32_t routeTypes) {
    const std::unique_ptr<CMapDataContext> context = CreateContext();
    // A layer that does not start counts as done; false is kept for a callback that wants no more.
    if (!context->Start(RoadLayerRequest(layerName, mapRect, routeTypes)))
        return true;
    while (MapObjectPointer object = context->Next()) {
        if (!TakeAsRoad(*object, routeTypes))
            continue;
        if (!callback(std::move(object)))
            return false;
    }
    return true;
}

TLayerRequest CMapDataBase::RoadLayerRequest(const String& layerName, const Rect& mapRect, uint32_t routeTypes) {
    TLayerRequest request;
    request.layerName = layerName;
    request.region = ClipRegion(mapRect);
    request.scaleDenominator = KRoadScaleDenominator;
    // A router's tile holds many roads its vehicle cannot use; a source that
    // can skip them unread saves decoding their names and points.
    request.routeLineTypes = routeTypes;
    return request;
}

bool CMapDataBase::IsRoadRecord(MapObjectType type, const FeatureInfo& info, uint32_t routeTypes) noexcept {
    // With routeTypes 0x6, bits 1 and 2 are set, so lines of route types 1 and 2 pass and type 3
    // does not.
    return type == MapObjectType::Line && info.IsRoute() && ((routeTypes >> info.GetFeatureType()) & 1);
}

bool CMapDataBase::TakeAsRoad(MapObject& object, uint32_t routeTypes) const {
    const FeatureInfo info = object.GetFeatureInfo();
    if (!IsRoadRecord(object.ObjectType(), info, routeTypes))
        return false;
    // In such a file a road with only the pedestrian and cycle bits loses the pedestrian bit,
    // while one with all three bits keeps it.
    if (HasLegacyAccessBits(*this) && (info.Word() & KLegacyAccessBits) != KLegacyAccessBits)
        object.SetFeatureInfo(FeatureInfo::FromWord(info.Word() & ~FeatureInfo::KNoPedestrians));
    // A road must be one contour with at least a start and an end point; other lines are dropped
    // even when their type fits.
    return object.ContourCount() == 1 && object.Contour(0).PointCount() >= 2;
}

// New entries are added to those already in the list. They carry their roads fully loaded, so
// nothing is left for DecodeRoad, which this class does not support.
void CMapDataBase::ListRoads(std::vector<TRoadEntry>& entries, const Rect& mapRect, uint32_t routeTypes) {
    LoadRoads(
        [&entries](MapObjectPointer road) {
            TRoadEntry entry;
            entry.identifier = road->Identifier();
            entry.box = road->BoundingBox();
            entry.road = std::move(road);
            entries.push_back(std::move(entry));
            return true;
        },
        mapRect, nullptr, routeTypes);
}

MapObjectPointer CMapDataBase::DecodeRoad(const TRoadEntry&, const Rect&, uint32_t) {
    throw Result(Result::Unimplemented);
}

std::unique_ptr<CMapDataBase> CMapDataBase::Clone(CloneMode) const { throw Result(Result::Unimplemented); }

MapObjectPointer CMapDataBase::LoadObjectById(uint64_t) { throw Result(Result::Unimplemented); }

bool CMapDataBase::LoadFirstContourById(uint64_t identifier, Contour& contour) {
    const MapObjectPointer object = LoadObjectById(identifier);
    // Emptied after the load and before the tests: when the object is not there the caller gets an
    // empty open contour instead of old points, but when the load throws the contour is untouched.
    contour.Points().clear();
    contour.SetClosed(false);
    if (!object || object->ContourCount() == 0)
        return false;
    const ContourView first = object->Contour(0);
    contour.SetClosed(first.IsClosed());
    contour.Points().reserve(first.PointCount());
    // The points are copied, as the view reaches into an object that this function lets go at its
    // return.
    for (size_t i = 0; i < first.PointCount(); ++i)
        contour.Points().push_back(first.At(i));
    return true;
}

InputStream* CMapDataBase::TableStream(RouteTableKind) { return nullptr; }

std::unique_ptr<Route> CMapDataBase::OnlineRoute(const RouteRequest&) { throw Result(Result::Unimplemented); }

void CMapDataBase::ReverseGeocode(Address&, const Point2<double>&, const char*) { throw Result(Result::Unimplemented); }

// Takes over the descriptive state field by field, so a member added to the class has to be added
// here too if copies need it. The stream has a single owner and is not carried over, nor is lent
// query data.
void CMapDataBase::CopyFrom(const CMapDataBase& other) {
    m_mapHandle = other.m_mapHandle;
    m_secondIdentifier = other.m_secondIdentifier;
    m_mapDataSetId = other.m_mapDataSetId;
    m_name = other.m_name;
    m_enabled = other.m_enabled;
    m_changeCounter = other.m_changeCounter;
    m_tileGeneration = other.m_tileGeneration;
    m_tile = other.m_tile;
    m_settings = other.m_settings;
    m_projection = other.m_projection;
    m_routeProfiles = other.m_routeProfiles;
    m_pointFormat = other.m_pointFormat;
    m_extent = other.m_extent;
    m_extentInDegrees = other.m_extentInDegrees;
    m_layers = other.m_layers;
    m_headerNumbers[0] = other.m_headerNumbers[0];
    m_headerNumbers[1] = other.m_headerNumbers[1];
    m_formatVersion = other.m_formatVersion;
    m_formatKind = other.m_formatKind;
    m_dataSetName = other.m_dataSetName;
    m_copyright = other.m_copyright;
}

Rect CMapDataBase::Extent() {
    RefreshExtent();
    return m_extent;
}

// The stored degrees count only when they span an area on both axes; otherwise the extent in map
// units is converted, which throws Result::NoProjection when there is no projection.
RectFP CMapDataBase::ExtentInDegrees() {
    RefreshExtent();
    if (m_extentInDegrees.minX < m_extentInDegrees.maxX && m_extentInDegrees.minY < m_extentInDegrees.maxY)
        return m_extentInDegrees;
    return RequireProjection().MapRectToLatLong(RectFP(m_extent));
}

Rect CMapDataBase::WidenedExtent() {
    RefreshExtent();
    const Rect& e = m_extent;
    // The longer side is added all round, so 0 to 1000 by 0 to 400 becomes -1000 to 2000 by -1000
    // to 1400. The sums are 64-bit and clamped, so an extent near the edge of the range does not
    // wrap.
    const int64_t grow = std::max(e.Width(), e.Height());
    return Rect(ClampToInt32(e.minX - grow), ClampToInt32(e.minY - grow), ClampToInt32(e.maxX + grow),
                ClampToInt32(e.maxY + grow));
}

const Projection& CMapDataBase::RequireProjection() const {
    if (!m_projection)
        throw Result(Result::NoProjection);
    return *m_projection;
}

double CMapDataBase::DistanceInMetres(const Point2<double>& a, const Point2<double>& b) const {
    const Projection& projection = RequireProjection();
    const Point2<double> degreesA = projection.MapUnitsToDegrees(a);
    const Point2<double> degreesB = projection.MapUnitsToDegrees(b);
    return Wgs84Distance(degreesA.x, degreesA.y, degreesB.x, degreesB.y);
}

Point2<double> CMapDataBase::DegreesToMapUnits(const Point2<double>& degrees) const {
    return RequireProjection().DegreesToMapUnits(degrees);
}

Point2<double> CMapDataBase::MapUnitsToDegrees(const Point2<double>& mapUnits) const {
    return RequireProjection().MapUnitsToDegrees(mapUnits);
}

Point2<double> CMapDataBase::ProjectedToMapUnits(const Point2<double>& projected) const {
    // The factor 32 is applied for this point format alone: 10 projected units are 320 map units.
    if (uint32_t(m_pointFormat) != KMapUnitPointFormat)
        throw Result(Result::Unimplemented);
    return {projected.x * 32, projected.y * 32};
}

Point2<double> CMapDataBase::MapUnitsToProjected(const Point2<double>& mapUnits) const {
    if (uint32_t(m_pointFormat) != KMapUnitPointFormat)
        throw Result(Result::Unimplemented);
    return {mapUnits.x / 32, mapUnits.y / 32};
}

void CMapDataBase::AddLayer(const MString& name) { m_layers.push_back(std::make_shared<const String>(name)); }

int64_t CMapDataBase::LayerIndex(const MString& name) {
    RefreshLayers();
    for (size_t i = 0; i < m_layers.size(); ++i)
        if (m_layers[i]->Equals(name))
            return int64_t(i);
    return -1;
}

size_t CMapDataBase::LayerCount() {
    RefreshLayers();
    return m_layers.size();
}

void CMapDataBase::SetQueryData(std::shared_ptr<StackAllocatorBase> queryData) {
    m_queryData = std::move(queryData);
    // Follows the assignment so that the notified code finds the new data in place.
    QueryDataChanged();
}

bool CMapDataBase::HasSameProjection(const CMapDataBase& other) const {
    if (m_pointFormat != other.m_pointFormat)
        return false;
    // Two data bases without a projection count as alike, one with and one without do not.
    if (!m_projection || !other.m_projection)
        return !m_projection && !other.m_projection;
    // Texts are compared, so the same projection written in two ways counts as different.
    return m_projection->TargetText().Equals(other.m_projection->TargetText()) &&
           m_projection->SourceText().Equals(other.m_projection->SourceText());
}

void CMapDataBase::LoadObjectsInAllLayers(const ClipRegion& region, MapObjectCallback callback,
                                          const MString* conditionText) {
    RefreshLayers();
    std::vector<TLayerRequest> requests(m_layers.size());
    for (size_t i = 0; i < m_layers.size(); ++i) {
        TLayerRequest& request = requests[i];
        request.layerName = *m_layers[i];
        request.region = region;
        // Keeps the tile flag test in RunRequest from passing over a layer.
        request.selector = RequestSelector::FindByLayer;
        if (conditionText)
            request.condition = CompileConditionList(*conditionText);
    }
    LoadObjects(std::move(callback), requests, nullptr, nullptr);
}

void CMapDataBase::LoadGpx(InputStream& stream, XmlErrorLocation& parseError) {
    // Tested first, so that a read-only data base fails before the stream is touched.
    MWritableMapDataBase* writable = Writable();
    if (!writable)
        throw Result(Result::ReadOnlyMap);
    // The whole file is read before anything is inserted, so that a file that
    // fails to read leaves the data base as it was.
    GpxData data;
    ReadGpxStream(data, RequireProjection(), stream, parseError);
    writable->InsertObjects(GpxMapObjects(data, m_projection), ExistingObject::Keep);
}

} // namespace ZandrivelCore
