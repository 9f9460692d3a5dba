#pragma once

#include "mapdata/db/MapDataBase.h"
#include "mapdata/db/WritableMapDataBase.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ZandrivelCore {

class MObjectCondition;
struct MapDataBaseSpec;

// The writable data base that lives in memory: pushpins and other added
// objects, imported files, the samples of a legend. Its objects sit in one
// shared record (CData) under one mutex, and Clone shares that record, so
// every copy of a map-data set on every thread sees the same objects at once.
// Each copy keeps its own cached extent and layer list, refreshed when the
// shared counters move, so drawing can ask for them every frame unlocked.
class CMemoryMapDataBase final : public CMapDataBase, public MWritableMapDataBase {
public:
    // The record every clone shares; defined in MemoryMapData.h for the code
    // that works on it.
    class CData;

    // An empty data base with the projection, data-set name and copyright of the spec.
    explicit CMemoryMapDataBase(const MapDataBaseSpec& spec);
    ~CMemoryMapDataBase() override;

    // -- CMapDataBase --

    std::unique_ptr<CMapDataContext> CreateContext() override;
    // A data base sharing this one's record; it refreshes its extent and
    // layers from the record on first use.
    std::unique_ptr<CMapDataBase> Clone(CloneMode mode) const override;
    bool IsEmpty() const override;
    MWritableMapDataBase* Writable() override { return this; }
    // A copy of the object; Result::NotFound when no object has the identifier.
    MapObjectPointer LoadObjectById(uint64_t identifier) override;
    void RefreshLayers() override;
    void RefreshExtent() override;

    // -- MWritableMapDataBase --

    void InsertOrReplace(MapObjectType type, const MString& layer, const MPath& geometry, const MString& attributes,
                         FeatureInfo featureInfo, uint64_t& identifier, ExistingObject existing) override;
    // Deleting everything (0 to the largest identifier, no condition) also
    // frees the spatial index; the layers stay. A condition text is compiled
    // before anything is deleted.
    void DeleteObjects(uint64_t first, uint64_t last, uint64_t& count, const MString& condition) override;
    void InsertObjects(const MapObjectList& objects, ExistingObject existing) override;
    // Reads a ZRMS stream (ReadZrms) under the shared record's lock, or a KML
    // document (ReadKml), which locks for each object it adds;
    // Result::Unimplemented for every other type.
    void ReadSerialized(InputStream& stream, MapFileType type) override;
    uint64_t ContentVersion() const noexcept override;

    // -- Own operations --

    // Deletes the objects from first to last (inclusive) that the condition
    // selects, all of them without one, and gives their number. A failing
    // condition ends the walk; what was deleted before stays deleted.
    void DeleteMatchingObjects(uint64_t first, uint64_t last, uint64_t& count, const MObjectCondition* condition);
    // Inserts an object with a new identifier, replacing every object of its
    // layer with an equal feature-info word and label whose box lies within 64
    // map units of the new one's on every side; gives the identifier.
    // Refusals as InsertOrReplace.
    uint64_t AddObject(MapObjectType type, const MString& layer, const MPath& geometry, const MString& attributes,
                       FeatureInfo featureInfo);

    // Takes the record's layer list and generation, read under its lock, as
    // the cached ones, so that RefreshLayers needs no lock while they last.
    void AdoptLayers(std::vector<std::shared_ptr<const String>> layers, uint32_t generation);
    // The shared record, for readers that fill the data base through it.
    CData& SharedData() const noexcept { return *m_data; }

private:
    class CContext;

    CMemoryMapDataBase(std::shared_ptr<CData> data, const CMemoryMapDataBase& source);

    std::shared_ptr<CData> m_data;
    uint32_t m_cachedChangeCounter = 0;
    uint32_t m_cachedLayerGeneration = 0;
};

} // namespace ZandrivelCore
