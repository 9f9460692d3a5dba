#pragma once

#include "datasources/sqlite/SqliteConnection.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/db/WritableMapDataBase.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ZandrivelCore {

// A writable map data base kept in one SQLite file (a map store): objects
// with their layer, feature-info word, attributes and geometry, their boxes
// in an R-tree table, and a few global attributes. Each write runs in one
// transaction; a failed write is rolled back whole, leaves the layer list and
// extent as they were, and is thrown. Used by one thread at a time; clones
// open the file again and see what other connections commit.
class CSqliteDataBase final : public CMapDataBase, public MWritableMapDataBase {
public:
    // Not yet over any file: OpenSqliteMap or CreateSqliteMapSchema follows.
    CSqliteDataBase();
    ~CSqliteDataBase() override;

    // -- CMapDataBase --

    std::unique_ptr<CMapDataContext> CreateContext() override;
    // The same file opened again, with the common members copied.
    std::unique_ptr<CMapDataBase> Clone(CloneMode mode) const override;
    MWritableMapDataBase* Writable() override { return this; }
    // The stored object; Result::NotFound when there is none.
    MapObjectPointer LoadObjectById(uint64_t identifier) override;
    // Both re-read the layers and the extent when another connection has
    // committed since they were read.
    void RefreshLayers() override;
    void RefreshExtent() override;

    // -- MWritableMapDataBase --

    // Result::Unimplemented for an array and Result::InvalidArgument for a
    // geometry without points or an identifier beyond the store's 63 bits,
    // before anything is written. Replacing removes the old object first;
    // keeping leaves an existing object alone.
    void InsertOrReplace(MapObjectType type, const MString& layer, const MPath& geometry, const MString& attributes,
                         FeatureInfo featureInfo, uint64_t& identifier, ExistingObject existing) override;
    // Result::Unimplemented for a condition text.
    void DeleteObjects(uint64_t first, uint64_t last, uint64_t& count, const MString& condition) override;
    // All in one transaction, each with a new identifier; Result::Unimplemented
    // when the list holds an array, before anything is written.
    void InsertObjects(const MapObjectList& objects, ExistingObject existing) override;
    // Result::Unimplemented: a store reads no serialized objects.
    void ReadSerialized(InputStream& stream, MapFileType type) override;
    uint64_t ContentVersion() const noexcept override { return m_contentVersion; }

    // -- For the store's functions and contexts --

    // The connection of all reads and writes.
    TSqliteConnection& Connection() noexcept { return m_connection; }
    // Takes the connection and remembers the file's data version.
    void SetConnection(TSqliteConnection connection);
    // True when coordinates are stored in whole projected units.
    bool WholeUnitCoordinates() const noexcept { return m_wholeUnits; }
    void SetWholeUnitCoordinates(bool wholeUnits) noexcept { m_wholeUnits = wholeUnits; }
    // False while the store has never held an object (its extent is then all 0).
    bool HasObjects() const noexcept { return m_hasObjects; }
    // Reads the layer list and the extent from the file.
    void ReadLayersAndExtent();
    // The index of the layer, appended to the list when it is new.
    size_t LayerIndexAdding(const MString& name, bool& added);
    // Grows the extent to hold a stored box (in the file's units).
    void ExtendExtent(const Rect& storedBox);
    // Builds an object from a row of id, layer_id, object_type, int_attrib
    // and geometry; Result::Corrupt for a row that is not sound.
    MapObjectPointer ObjectFromRow(const TSqliteStatement& row);

private:
    // The state a failed write puts back.
    struct TWriteState {
        size_t layerCount = 0;
        Rect extent;
        bool hasObjects = false;
    };

    // Runs the write in one immediate transaction; on any failure rolls it
    // back, restores the state and throws again.
    template <typename TWrite>
    void InTransaction(TWrite&& write);
    void RefreshFromFile();
    int64_t DataVersion();
    // Prepared once: every object read looks up its attributes.
    TSqliteStatement& AttributeQuery();

    TSqliteConnection m_connection;
    // Finalized before the connection closes.
    std::optional<TSqliteStatement> m_attributeQuery;
    bool m_wholeUnits = false;
    bool m_hasObjects = false;
    int64_t m_dataVersion = 0;
    uint64_t m_contentVersion = 0;
};

} // namespace ZandrivelCore
