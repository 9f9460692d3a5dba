/*
 * Serves map objects from one SQLite file and writes them back, keeping the layer list and extent
 * in memory beside it. Reads go through ObjectFromRow, which checks a row, decodes its geometry
 * and joins in its attributes through one shared statement. Writes go through InTransaction, which
 * commits the rows or undoes them together with the changes in memory. Commits by other
 * connections are noticed through SQLite's data version, and layers and extent are then read
 * again. SetConnection must come before reads and writes, and the unit flag must be set before the
 * extent is read.
 */
#include "datasources/sqlite/SqliteDataBase.h"

#include "datasources/sqlite/SqliteContext.h"
#include "datasources/sqlite/SqliteMapStore.h"
#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "geometry/shapes/Outline.h"
#include "mapdata/objects/BasicMapObject.h"
#include "mapdata/objects/FeatureInfo.h"

#include <algorithm>
#include <limits>

namespace ZandrivelCore {

namespace {

// SQLite row ids are signed 64-bit, so a larger unsigned identifier would turn negative when cast;
// identifiers are checked against this limit first.
constexpr int64_t KMaxStoredIdentifier = std::numeric_limits<int64_t>::max();

// A stored coordinate in map units; R-tree values are 32-bit, so times 32
// cannot overflow 64 bits.
int32_t StoredToMapUnits(int64_t value, bool wholeUnits) noexcept {
    return int32_t(std::clamp<int64_t>(wholeUnits ? value * 32 : value, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

Outline ReadGeometry(std::span<const uint8_t> blob) {
    MemoryInputStream stream(blob.data(), blob.size());
    try {
        return Outline::ReadBinary(stream);
    } catch (const Result&) {
        // A blob that does not decode is a damaged row, whatever the decoder
        // ran into.
        throw Result(Result::Corrupt);
    }
}

// The attribute block of the rows: the label first, then each other name=value
// in the order written.
String ReadAttributes(TSqliteStatement& query, int64_t identifier) {
    // The statement is shared by all objects, and SQLite refuses to bind to one that has been
    // stepped and not reset.
    query.Reset();
    query.Bind(1, identifier);
    String label;
    String block;
    try {
        while (query.Step()) {
            if (query.IsNull(0) || query.IsNull(1))
                continue;
            const std::string_view name = query.ColumnText(0);
            const std::string_view value = query.ColumnText(1);
            if (name == "$") {
                label = String(value.data(), value.size());
                continue;
            }
            // The zero goes before each pair, not after, so the label can be put in front whenever
            // its row turns up: label Main and name=A1 give Main, a zero, then name=A1.
            const char16_t separator = 0;
            block.Append(&separator, 1);
            block.Append(name);
            block.Append(u"=", 1);
            block.Append(value);
        }
    } catch (...) {
        // A statement left part-way keeps its read lock until it is reset.
        query.Reset();
        throw;
    }
    label.Append(block);
    return label;
}

// Plain points unless the geometry has curves, as the in-memory data base
// keeps them: drawing takes the same path for the same shapes.
MapObjectPointer BuildObject(std::shared_ptr<const String> layer, MapObjectType type,
                             std::shared_ptr<const Projection> projection, uint64_t identifier, Outline& geometry,
                             const String& attributes) {
    // The curve branch moves the contours out of geometry, so the caller must not use it
    // afterwards; the other branch copies the points.
    if (geometry.HasCurves()) {
        auto object = std::make_unique<CBasicMapObject>(std::move(layer), type, std::move(projection), identifier, 0);
        for (Contour& contour : geometry.Contours())
            object->AppendContour(std::move(contour));
        object->SetStringAttributes(attributes);
        return object;
    }
    auto object = std::make_unique<COnCurveMapObject>(std::move(layer), type, std::move(projection), identifier, 0);
    for (const Contour& contour : geometry.Contours()) {
        OnCurveContour& plain = object->AppendContour();
        plain.SetClosed(contour.IsClosed());
        plain.Points().reserve(contour.Points().size());
        for (const OutlinePoint& point : contour.Points())
            plain.Points().push_back(point);
    }
    object->SetStringAttributes(attributes);
    return object;
}

} // namespace

CSqliteDataBase::CSqliteDataBase() = default;

CSqliteDataBase::~CSqliteDataBase() = default;

std::unique_ptr<CMapDataContext> CSqliteDataBase::CreateContext() { return std::make_unique<CSqliteContext>(*this); }

// The clone reopens the file by Name(), which must therefore be its path. The unit flag is copied
// here by hand, ahead of ReadLayersAndExtent, which scales the extent by it.
std::unique_ptr<CMapDataBase> CSqliteDataBase::Clone(CloneMode) const {
    auto clone = std::make_unique<CSqliteDataBase>();
    clone->CopyFrom(*this);
    clone->m_wholeUnits = m_wholeUnits;
    clone->SetConnection(TSqliteConnection(Name(), SqliteOpenMode::ReadWrite));
    clone->ReadLayersAndExtent();
    return clone;
}

void CSqliteDataBase::SetConnection(TSqliteConnection connection) {
    // The cached statement belongs to the old connection, whose statements must be gone before it
    // closes.
    m_attributeQuery.reset();
    m_connection = std::move(connection);
    m_dataVersion = DataVersion();
}

// SQLite changes this number when another connection commits, not for this connection's own
// commits. Values from two connections cannot be compared, so SetConnection reads it afresh.
int64_t CSqliteDataBase::DataVersion() {
    TSqliteStatement query = m_connection.Prepare("PRAGMA data_version");
    return query.Step() ? query.ColumnInt64(0) : 0;
}

void CSqliteDataBase::RefreshLayers() { RefreshFromFile(); }

void CSqliteDataBase::RefreshExtent() { RefreshFromFile(); }

// RefreshLayers and RefreshExtent both land here; the first call after a foreign commit reads
// everything and the second finds the version unchanged.
void CSqliteDataBase::RefreshFromFile() {
    // Inside our own transaction only our own writes can have changed it.
    if (!m_connection.IsOpen() || m_connection.InTransaction())
        return;
    const int64_t version = DataVersion();
    if (version == m_dataVersion)
        return;
    // The version was fetched before this reading: a commit that lands in between leaves the older
    // number in m_dataVersion, so the next refresh reads again. A read that throws leaves it old
    // too.
    ReadLayersAndExtent();
    m_dataVersion = version;
    ++m_contentVersion;
}

void CSqliteDataBase::ReadLayersAndExtent() {
    std::vector<std::shared_ptr<const String>> layers;
    TSqliteStatement layerQuery =
        m_connection.Prepare("SELECT layer_id, layer_name FROM zandrivel_layer ORDER BY layer_id");
    while (layerQuery.Step()) {
        // Rows refer to layers by index, so the ids must be exactly 0, 1, 2, …
        if (!layerQuery.IsInteger(0) || layerQuery.ColumnInt64(0) != int64_t(layers.size()) || layerQuery.IsNull(1))
            throw Result(Result::Corrupt);
        const std::string_view name = layerQuery.ColumnText(1);
        layers.push_back(std::make_shared<const String>(name.data(), name.size()));
    }

    TSqliteStatement extentQuery =
        m_connection.Prepare("SELECT min(min_x), min(min_y), max(max_x), max(max_y) FROM zandrivel_bounds");
    if (!extentQuery.Step())
        throw Result(Result::Corrupt);
    Rect extent(0, 0, 0, 0);
    // An aggregate over an empty table still gives one row, with NULL in each column; that tells
    // an empty store from one whose extent is really 0.
    m_hasObjects = !extentQuery.IsNull(0);
    if (m_hasObjects) {
        extent = Rect(StoredToMapUnits(extentQuery.ColumnInt64(0), m_wholeUnits),
                      StoredToMapUnits(extentQuery.ColumnInt64(1), m_wholeUnits),
                      StoredToMapUnits(extentQuery.ColumnInt64(2), m_wholeUnits),
                      StoredToMapUnits(extentQuery.ColumnInt64(3), m_wholeUnits));
    }
    SetLayers(std::move(layers));
    SetExtent(extent);
}

size_t CSqliteDataBase::LayerIndexAdding(const MString& name, bool& added) {
    const int64_t index = LayerIndex(name);
    added = index < 0;
    if (!added)
        return size_t(index);
    // Only the list in memory grows; the caller has to insert the matching row. Appending keeps
    // the ids without gaps: with layers 0 and 1 present, the new one gets 2.
    AddLayer(name);
    return Layers().size() - 1;
}

void CSqliteDataBase::ExtendExtent(const Rect& storedBox) {
    // The first box replaces the all-zero extent. Combining 100 to 200 with it would give 0 to 200
    // and draw the origin in.
    if (!m_hasObjects) {
        SetExtent(storedBox);
        m_hasObjects = true;
        return;
    }
    Rect extent = StoredExtent();
    extent.Combine(storedBox);
    SetExtent(extent);
}

MapObjectPointer CSqliteDataBase::ObjectFromRow(const TSqliteStatement& row) {
    const int64_t identifier = row.ColumnInt64(0);
    const int64_t layerId = row.ColumnInt64(1);
    const int64_t objectType = row.ColumnInt64(2);
    const int64_t word = row.ColumnInt64(3);
    const auto& layers = Layers();
    // The range checks come before the casts and the index into layers. The word may be stored
    // signed or unsigned: -1 and 4294967295 both pass and give the same 32 bits.
    if (layerId < 0 || uint64_t(layerId) >= layers.size() || objectType < 0 ||
        objectType > int64_t(MapObjectType::Polygon) || word < std::numeric_limits<int32_t>::min() ||
        word > int64_t(std::numeric_limits<uint32_t>::max()))
        throw Result(Result::Corrupt);
    Outline geometry = ReadGeometry(row.ColumnBlob(4));

    MapObjectPointer object = BuildObject(layers[size_t(layerId)], MapObjectType(objectType), GetProjection(),
                                          uint64_t(identifier), geometry, ReadAttributes(AttributeQuery(), identifier));
    object->SetFeatureInfo(FeatureInfo::FromWord(uint32_t(word)));
    if (m_wholeUnits)
        object->ScaleCoordinatesBy32();
    return object;
}

TSqliteStatement& CSqliteDataBase::AttributeQuery() {
    if (!m_attributeQuery)
        m_attributeQuery =
            m_connection.Prepare("SELECT attrib_name, attrib_value FROM zandrivel_attrib WHERE id = ?1 ORDER BY rowid");
    return *m_attributeQuery;
}

MapObjectPointer CSqliteDataBase::LoadObjectById(uint64_t identifier) {
    if (identifier > uint64_t(KMaxStoredIdentifier))
        throw Result(Result::NotFound);
    TSqliteStatement query = m_connection.Prepare(
        "SELECT id, layer_id, object_type, int_attrib, geometry FROM zandrivel_object WHERE id = ?1");
    query.Bind(1, int64_t(identifier));
    if (!query.Step())
        throw Result(Result::NotFound);
    return ObjectFromRow(query);
}

template <typename TWrite>
void CSqliteDataBase::InTransaction(TWrite&& write) {
    const TWriteState before{Layers().size(), StoredExtent(), m_hasObjects};
    // IMMEDIATE takes the write lock now, so waiting for another writer happens before any work is
    // done. A failure here has nothing to undo and stays outside the try block. The write must not
    // call InTransaction itself, as SQLite does not nest BEGIN.
    m_connection.Execute("BEGIN IMMEDIATE");
    try {
        write();
        m_connection.Execute("COMMIT");
    } catch (...) {
        std::vector<std::shared_ptr<const String>> layers = Layers();
        // A write can only append layers, so cutting the list to its old length restores it: 3
        // layers before and 4 after the failed write go back to 3.
        layers.resize(std::min(layers.size(), before.layerCount));
        SetLayers(std::move(layers));
        SetExtent(before.extent);
        m_hasObjects = before.hasObjects;
        // SQLite rolls back by itself after some failures (a full disk, for one).
        if (m_connection.InTransaction())
            m_connection.Execute("ROLLBACK");
        throw;
    }
    // Own commits leave the data version as it is, so they are counted here.
    ++m_contentVersion;
}

void CSqliteDataBase::InsertOrReplace(MapObjectType type, const MString& layer, const MPath& geometry,
                                      const MString& attributes, FeatureInfo featureInfo, uint64_t& identifier,
                                      ExistingObject existing) {
    if (uint32_t(type) > uint32_t(MapObjectType::Polygon))
        throw Result(Result::Unimplemented);
    if (geometry.IsEmpty() || identifier > uint64_t(KMaxStoredIdentifier))
        throw Result(Result::InvalidArgument);
    // Works on a copy, so the caller's identifier changes only after the commit.
    uint64_t written = identifier;
    InTransaction(
        [&] { WriteSqliteMapObject(*this, type, layer, geometry, attributes, featureInfo, written, existing); });
    identifier = written;
}

// The extent is not shrunk here; it stays as it was until it is next read from the file.
void CSqliteDataBase::DeleteObjects(uint64_t first, uint64_t last, uint64_t& count, const MString& condition) {
    count = 0;
    if (!condition.Empty())
        throw Result(Result::Unimplemented);
    // Stored identifiers never exceed 63 bits.
    if (first > uint64_t(KMaxStoredIdentifier) || first > last)
        return;
    last = std::min(last, uint64_t(KMaxStoredIdentifier));
    int64_t deleted = 0;
    InTransaction([&] {
        const char* statements[] = {
            "DELETE FROM zandrivel_object WHERE id BETWEEN ?1 AND ?2",
            "DELETE FROM zandrivel_attrib WHERE id BETWEEN ?1 AND ?2",
            "DELETE FROM zandrivel_bounds WHERE id BETWEEN ?1 AND ?2",
        };
        for (const char* sql : statements) {
            TSqliteStatement statement = m_connection.Prepare(sql);
            statement.Bind(1, int64_t(first));
            statement.Bind(2, int64_t(last));
            statement.Step();
            if (sql == statements[0]) {
                // Changes counts the last statement only, so it is read before the next delete.
                // With no object removed, the attribute and box deletes are skipped.
                deleted = m_connection.Changes();
                if (deleted == 0)
                    break;
            }
        }
    });
    count = uint64_t(deleted);
}

void CSqliteDataBase::InsertObjects(const MapObjectList& objects, ExistingObject) {
    for (const MapObjectPointer& object : objects) {
        if (uint32_t(object->ObjectType()) > uint32_t(MapObjectType::Polygon))
            throw Result(Result::Unimplemented);
        if (object->IsEmpty())
            throw Result(Result::InvalidArgument);
    }
    InTransaction([&] {
        for (const MapObjectPointer& object : objects) {
            // Zero asks for a fresh identifier each time, so no existing object is met and the
            // Replace below has no effect.
            uint64_t identifier = 0;
            const Text layer = object->LayerName() ? Text(*object->LayerName()) : Text();
            WriteSqliteMapObject(*this, object->ObjectType(), layer, *object, object->StringAttributes(),
                                 object->GetFeatureInfo(), identifier, ExistingObject::Replace);
        }
    });
}

void CSqliteDataBase::ReadSerialized(InputStream&, MapFileType) { throw Result(Result::Unimplemented); }

} // namespace ZandrivelCore
