/*
 * Puts the data base interface on top of a shared record of objects. Each data base has its own
 * projection, names and cached copies of layers and extent, while its clones use the same record,
 * so an object added through one is found through the others. An insertion or deletion prepares
 * its input and then makes one call into the record, which locks for that call. A query collects
 * its copies in one locked call, and its context hands them out afterwards without the lock.
 */
#include "mapdata/db/MemoryMapDataBase.h"

#include "foundation/core/Result.h"
#include "mapdata/db/MapDataBaseSpec.h"
#include "mapdata/db/MapDataContext.h"
#include "mapdata/db/MemoryMapData.h"
#include "mapdata/db/ObjectCondition.h"
#include "mapdata/exchange/Kml.h"
#include "mapdata/exchange/Zrms.h"
#include "mapdata/objects/BasicMapObject.h"

#include <limits>

namespace ZandrivelCore {

namespace {

// Called before the record is reached, so a refused geometry neither adds a layer nor uses up an
// identifier.
void CheckInsertable(MapObjectType type, const MPath& geometry) {
    // Arrays cannot be built from a geometry; they come only whole.
    if (uint32_t(type) > uint32_t(MapObjectType::Polygon))
        throw Result(Result::Unimplemented);
    if (geometry.IsEmpty())
        throw Result(Result::InvalidArgument);
}

// Copies every contour exactly, repeated points included.
template <typename TObject>
void CopyContours(TObject& object, const MPath& geometry) {
    for (size_t i = 0; i < geometry.ContourCount(); ++i) {
        const ContourView view = geometry.Contour(i);
        auto& contour = object.AppendContour();
        contour.SetClosed(view.IsClosed());
        auto& points = contour.Points();
        points.reserve(view.PointCount());
        for (size_t j = 0; j < view.PointCount(); ++j)
            points.push_back(view.At(j));
    }
}

// The stored form of an inserted geometry: typed contours only when it has curves.
MapObjectPointer BuildObject(MapObjectType type, std::shared_ptr<const String> layer,
                             std::shared_ptr<const Projection> projection, uint64_t identifier, const MPath& geometry,
                             const MString& attributes, FeatureInfo featureInfo) {
    // Generic because the two object classes chosen between below differ in type; each is filled
    // the same way and returned as a MapObjectPointer.
    auto fill = [&](auto object) -> MapObjectPointer {
        CopyContours(*object, geometry);
        object->SetStringAttributes(attributes);
        object->SetFeatureInfo(featureInfo);
        return object;
    };
    if (geometry.HasCurves())
        return fill(std::make_unique<CBasicMapObject>(std::move(layer), type, std::move(projection), identifier, 0));
    return fill(std::make_unique<COnCurveMapObject>(std::move(layer), type, std::move(projection), identifier, 0));
}

} // namespace

// Runs the search of one request under the lock and hands out the copies.
class CMemoryMapDataBase::CContext final : public CMapDataContext {
public:
    CContext(CMemoryMapDataBase& dataBase, std::shared_ptr<CData> data)
        : CMapDataContext(dataBase), m_data(std::move(data)) {}

    bool Query() override {
        // Results of an earlier run are dropped first, so a context can be started again with
        // another request.
        m_position = 0;
        m_results.clear();
        if (Request().layerName.Empty())
            return false;
        // Built before the record is locked and needed only during the search, as each copy
        // already carries its condition index.
        const std::unique_ptr<MObjectCondition> condition = ConditionOfList(Request().condition);
        m_results = m_data->CollectObjects(Request(), condition.get());
        return !m_results.empty();
    }

    MapObjectPointer Next() override {
        if (m_position >= m_results.size())
            return nullptr;
        // Ownership moves to the caller and leaves a null behind, so each object is handed out
        // once; a new Query is needed to get it again.
        return std::move(m_results[m_position++]);
    }

private:
    std::shared_ptr<CData> m_data;
    MapObjectList m_results;
    size_t m_position = 0;
};

CMemoryMapDataBase::CMemoryMapDataBase(const MapDataBaseSpec& spec) : m_data(std::make_shared<CData>()) {
    SetProjection(spec.projection);
    SetDataSetName(spec.dataSetName);
    SetCopyright(spec.copyright);
}

// Takes over the given record instead of making one, which is what lets a clone share objects with
// its source.
CMemoryMapDataBase::CMemoryMapDataBase(std::shared_ptr<CData> data, const CMemoryMapDataBase& source)
    : m_data(std::move(data)) {
    CopyFrom(source);
}

CMemoryMapDataBase::~CMemoryMapDataBase() = default;

std::unique_ptr<CMapDataContext> CMemoryMapDataBase::CreateContext() {
    return std::make_unique<CContext>(*this, m_data);
}

// The mode makes no difference here: the clone shares the objects rather than copying them, so
// later edits through either data base show in both.
std::unique_ptr<CMapDataBase> CMemoryMapDataBase::Clone(CloneMode) const {
    return std::unique_ptr<CMapDataBase>(new CMemoryMapDataBase(m_data, *this));
}

// The edit count is used because the change counter stays put when an object inside the extent is
// deleted without touching its edge.
uint64_t CMemoryMapDataBase::ContentVersion() const noexcept { return m_data->EditCount(); }

bool CMemoryMapDataBase::IsEmpty() const { return m_data->ObjectCount() == 0; }

MapObjectPointer CMemoryMapDataBase::LoadObjectById(uint64_t identifier) { return m_data->CopyOf(identifier); }

void CMemoryMapDataBase::RefreshLayers() {
    // Compares without the lock, so a refresh with nothing new costs one atomic read.
    if (m_data->LayerGeneration() == m_cachedLayerGeneration)
        return;
    uint32_t generation = 0;
    SetLayers(m_data->Layers(&generation));
    // The generation stored is the one read together with the list, not the one compared above. A
    // layer added between the two steps is then already in the list, and one added later makes the
    // next refresh copy again.
    m_cachedLayerGeneration = generation;
}

void CMemoryMapDataBase::RefreshExtent() {
    // The same scheme as for the layers: an unlocked comparison first, then the extent with its
    // own counter value.
    if (m_data->ChangeCounter() == m_cachedChangeCounter)
        return;
    uint32_t changeCounter = 0;
    SetExtent(m_data->Extent(&changeCounter));
    m_cachedChangeCounter = changeCounter;
}

void CMemoryMapDataBase::InsertOrReplace(MapObjectType type, const MString& layer, const MPath& geometry,
                                         const MString& attributes, FeatureInfo featureInfo, uint64_t& identifier,
                                         ExistingObject existing) {
    CheckInsertable(type, geometry);
    // An identifier of 0 comes back as the new one; another value comes back unchanged, also when
    // Keep left the existing object in place. The lambda runs inside this call with the record
    // locked, so it may capture by reference but must not call into the record.
    identifier = m_data->Insert(layer, identifier, existing, [&](std::shared_ptr<const String> layerName, uint64_t id) {
        return BuildObject(type, std::move(layerName), GetProjection(), id, geometry, attributes, featureInfo);
    });
}

uint64_t CMemoryMapDataBase::AddObject(MapObjectType type, const MString& layer, const MPath& geometry,
                                       const MString& attributes, FeatureInfo featureInfo) {
    CheckInsertable(type, geometry);
    // There is no identifier to pass in: the record always allocates one here, and near objects
    // with the same layer, feature info and label give way to the new one.
    return m_data->InsertMerging(layer, [&](std::shared_ptr<const String> layerName, uint64_t id) {
        return BuildObject(type, std::move(layerName), GetProjection(), id, geometry, attributes, featureInfo);
    });
}

void CMemoryMapDataBase::DeleteObjects(uint64_t first, uint64_t last, uint64_t& count, const MString& condition) {
    // Only the full range from 0 to the largest identifier without a condition takes this path,
    // which clears the record in one step instead of removing objects one by one.
    if (first == 0 && last == std::numeric_limits<uint64_t>::max() && condition.Empty()) {
        count = m_data->DeleteAll();
        return;
    }
    // Compiled before the record is locked, so a failure here leaves all objects in place.
    const std::unique_ptr<MObjectCondition> compiled = CompileCondition(condition);
    DeleteMatchingObjects(first, last, count, compiled.get());
}

void CMemoryMapDataBase::DeleteMatchingObjects(uint64_t first, uint64_t last, uint64_t& count,
                                               const MObjectCondition* condition) {
    count = m_data->DeleteRange(first, last, condition);
}

void CMemoryMapDataBase::InsertObjects(const MapObjectList& objects, ExistingObject existing) {
    // Each object is inserted with a lock of its own, so a failure partway, such as an array type
    // being refused, leaves the earlier ones in the data base.
    for (const MapObjectPointer& object : objects) {
        // Set to 0 for each object, so the copies get new identifiers and do not keep those they
        // have in the list.
        uint64_t identifier = 0;
        const Text layer = object->LayerName() ? Text(*object->LayerName()) : Text();
        InsertOrReplace(object->ObjectType(), layer, *object, object->StringAttributes(), object->GetFeatureInfo(),
                        identifier, existing);
    }
}

void CMemoryMapDataBase::ReadSerialized(InputStream& stream, MapFileType type) {
    if (type == MapFileType::Zrms)
        ReadZrms(*this, stream);
    else if (type == MapFileType::Kml)
        ReadKml(*this, stream);
    else
        throw Result(Result::Unimplemented);
}

// Takes a list and generation the caller already holds, such as those from TLockedWriter::Layers.
// The record is not asked again, so this also works inside WithLock, where RefreshLayers could try
// to take the held mutex a second time.
void CMemoryMapDataBase::AdoptLayers(std::vector<std::shared_ptr<const String>> layers, uint32_t generation) {
    SetLayers(std::move(layers));
    m_cachedLayerGeneration = generation;
}

} // namespace ZandrivelCore
