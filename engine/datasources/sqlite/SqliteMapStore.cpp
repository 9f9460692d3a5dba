/*
 * Opens, creates and fills map store files. OpenSqliteMap checks the file on a local connection
 * and hands it to the data base only once the globals are accepted; CreateSqliteMapSchema builds a
 * new file in one transaction and hands it over the same way. WriteSqliteMapObject spreads one
 * object over the object, attribute and bounds tables, adding a layer row when needed. It opens no
 * transaction itself, so callers must wrap it in one to have a failure undone whole.
 */
#include "datasources/sqlite/SqliteMapStore.h"

#include "datasources/sqlite/SqliteDataBase.h"
#include "foundation/core/Result.h"
#include "foundation/io/OutputStream.h"
#include "foundation/io/PosixFile.h"
#include "geometry/projection/Projection.h"
#include "geometry/shapes/Path.h"
#include "mapdata/db/MapDataBaseSpec.h"
#include "mapdata/db/MapMetaData.h"

#include <cstring>
#include <limits>
#include <optional>
#include <set>

namespace ZandrivelCore {

namespace {

constexpr char KHeader[] = "SQLite format 3";
constexpr size_t KHeaderBytes = 16;

// The attribute table keeps SQLite's hidden rowid, since its key has two columns, and
// AttributeQuery sorts by it to return attributes in the order written. Its key also allows one
// value per name and object. The R-tree wants its columns in pairs of low and high edge.
constexpr const char* KSchema =
    "CREATE TABLE zandrivel_global(global_attrib_name TEXT PRIMARY KEY NOT NULL, global_attrib_value TEXT);"
    "CREATE TABLE zandrivel_layer(layer_id INTEGER PRIMARY KEY NOT NULL, layer_name TEXT NOT NULL);"
    "CREATE TABLE zandrivel_object(id INTEGER PRIMARY KEY NOT NULL, layer_id INTEGER NOT NULL, "
    "object_type INTEGER NOT NULL, int_attrib INTEGER NOT NULL, geometry BLOB NOT NULL);"
    "CREATE VIRTUAL TABLE zandrivel_bounds USING rtree_i32(id, min_x, max_x, min_y, max_y);"
    "CREATE TABLE zandrivel_attrib(id INTEGER NOT NULL, attrib_name TEXT NOT NULL, attrib_value TEXT NOT NULL, "
    "PRIMARY KEY(id, attrib_name));";

// Runs before SQLite sees the file, because SQLite takes an empty file for a valid empty data
// base. A file shorter than 16 bytes counts as an unknown format too.
void CheckHeader(const std::string& fileName) {
    const FileDescriptor file = FileDescriptor::OpenForReading(fileName);
    char header[KHeaderBytes] = {};
    if (file.ReadAt(header, KHeaderBytes, 0) < KHeaderBytes || std::memcmp(header, KHeader, sizeof KHeader - 1) != 0)
        throw Result(Result::UnknownDataFormat);
}

// Result::Corrupt when the global is missing.
TSqliteStatement ReadGlobal(TSqliteConnection& connection, const char* name) {
    TSqliteStatement query =
        connection.Prepare("SELECT global_attrib_value FROM zandrivel_global WHERE global_attrib_name = ?1");
    query.BindText(1, name);
    if (!query.Step())
        throw Result(Result::Corrupt);
    // Returned still standing on its row; text read from it lives only as long as the statement
    // does, so callers hold on to it while they copy.
    return query;
}

// The value column has TEXT affinity, so the integer 1 is kept as the text 1, and SQLite turns it
// back when it is read as an integer.
int64_t ReadIntegerGlobal(TSqliteConnection& connection, const char* name) {
    return ReadGlobal(connection, name).ColumnInt64(0);
}

String ReadTextGlobal(TSqliteConnection& connection, const char* name) {
    const TSqliteStatement query = ReadGlobal(connection, name);
    const std::string_view text = query.ColumnText(0);
    return String(text.data(), text.size());
}

void RefuseForeignCode(TSqliteConnection& connection) {
    // Our stores never hold either; in a stranger's they could run SQL of
    // theirs inside our writes.
    TSqliteStatement query = connection.Prepare("SELECT count(*) FROM sqlite_master WHERE type IN ('trigger', 'view')");
    if (!query.Step() || query.ColumnInt64(0) != 0)
        throw Result(Result::Corrupt);
}

void ReadGlobals(CSqliteDataBase& dataBase, TSqliteConnection& connection) {
    const int64_t pointFormat = ReadIntegerGlobal(connection, "point_format");
    if (pointFormat != int64_t(PointFormat::MapUnits) && pointFormat != int64_t(PointFormat::WholeProjectedUnits))
        throw Result(Result::Unimplemented);
    if (ReadIntegerGlobal(connection, "x_axis_right") == 0 || ReadIntegerGlobal(connection, "y_axis_up") == 0)
        throw Result(Result::Unimplemented);
    dataBase.SetWholeUnitCoordinates(pointFormat == int64_t(PointFormat::WholeProjectedUnits));
    dataBase.SetDataSetName(ReadTextGlobal(connection, "data_set_name"));
    dataBase.SetCopyright(ReadTextGlobal(connection, "copyright"));
    const String projection = ReadTextGlobal(connection, "proj4_param");
    if (!projection.Empty())
        dataBase.SetProjection(MakeProjection(projection));
}

// Reset comes first because one statement writes all the globals in turn. An insert yields no
// rows, so a single Step completes it.
void InsertGlobal(TSqliteStatement& insert, const char* name, int64_t value) {
    insert.Reset();
    insert.BindText(1, name);
    insert.Bind(2, value);
    insert.Step();
}

void InsertGlobal(TSqliteStatement& insert, const char* name, const MString& value) {
    insert.Reset();
    insert.BindText(1, name);
    insert.BindText(2, value.ToUtf8());
    insert.Step();
}

bool ObjectExists(TSqliteConnection& connection, int64_t identifier) {
    TSqliteStatement query = connection.Prepare("SELECT 1 FROM zandrivel_object WHERE id = ?1");
    query.Bind(1, identifier);
    return query.Step();
}

// No foreign keys tie the tables together, so each is cleared by its own delete; leftover
// attributes could clash with the primary key when the object is written again.
void DeleteObject(TSqliteConnection& connection, int64_t identifier) {
    for (const char* sql : {"DELETE FROM zandrivel_object WHERE id = ?1", "DELETE FROM zandrivel_attrib WHERE id = ?1",
                            "DELETE FROM zandrivel_bounds WHERE id = ?1"}) {
        TSqliteStatement statement = connection.Prepare(sql);
        statement.Bind(1, identifier);
        statement.Step();
    }
}

// An empty box in either direction is stored one unit larger, which the
// R-tree needs; at the top of the range it grows downwards instead.
Rect StoredBox(Rect box) noexcept {
    // Both directions grow even when only one is empty: a level line from (0, 5) to (10, 5) is
    // stored as (0, 5) to (11, 6).
    if (box.minX < box.maxX && box.minY < box.maxY)
        return box;
    if (box.maxX < std::numeric_limits<int32_t>::max())
        ++box.maxX;
    else
        --box.minX;
    if (box.maxY < std::numeric_limits<int32_t>::max())
        ++box.maxY;
    else
        --box.minY;
    return box;
}

void WriteAttributes(TSqliteConnection& connection, int64_t identifier, const MString& attributes) {
    std::optional<TSqliteStatement> insert;
    std::set<std::string> written;
    size_t position = 0;
    Text key;
    Text value;
    while (attributes.NextAttribute(position, key, value)) {
        if (value.Empty())
            continue;
        // The part without a key is the label, stored under $, which ReadAttributes turns back
        // into the label.
        std::string name = key.Empty() ? std::string("$") : key.ToUtf8();
        // Look-ups find the first part of a key, so the first value is the one kept.
        if (!written.insert(name).second)
            continue;
        if (!insert)
            insert =
                connection.Prepare("INSERT INTO zandrivel_attrib(id, attrib_name, attrib_value) VALUES(?1, ?2, ?3)");
        insert->Reset();
        insert->Bind(1, identifier);
        insert->BindText(2, name);
        insert->BindText(3, value.ToUtf8());
        insert->Step();
    }
}

} // namespace

void OpenSqliteMap(CSqliteDataBase& dataBase, const std::string& fileName) {
    CheckHeader(fileName);
    dataBase.SetName(fileName);
    TSqliteConnection connection;
    try {
        connection = TSqliteConnection(fileName, SqliteOpenMode::ReadWrite);
    } catch (const Result&) {
        // Only a failed opening becomes General; errors from the checks below keep their own code.
        throw Result(Result::General);
    }
    // The checks run on the local connection, so a refused file is closed again by the throw.
    // ReadGlobals has to precede ReadLayersAndExtent, which scales the extent by the unit flag it
    // sets.
    RefuseForeignCode(connection);
    ReadGlobals(dataBase, connection);
    dataBase.SetConnection(std::move(connection));
    dataBase.ReadLayersAndExtent();
}

// Replaces whatever is at the path: with an old store still there, KSchema would fail on tables
// that already exist.
void CreateSqliteMapSchema(CSqliteDataBase& dataBase, const MapDataBaseSpec& spec) {
    const std::string fileName = spec.fileName.ToUtf8();
    dataBase.SetName(fileName);
    // A journal left beside an old file would be played back into the new one.
    RemoveQuietly(fileName);
    RemoveQuietly(fileName + "-journal");
    dataBase.SetProjection(spec.projection);
    dataBase.SetDataSetName(spec.dataSetName);
    dataBase.SetCopyright(spec.copyright);

    TSqliteConnection connection(fileName, SqliteOpenMode::ReadWriteCreate);
    // Schema and globals are committed together; if anything throws before the commit, closing the
    // connection rolls the open transaction back.
    connection.Execute("BEGIN");
    connection.Execute(KSchema);
    {
        TSqliteStatement insert =
            connection.Prepare("INSERT INTO zandrivel_global(global_attrib_name, global_attrib_value) VALUES(?1, ?2)");
        // ReadGlobal treats a missing global as corrupt, so all six are written even when empty;
        // an empty proj4_param makes ReadGlobals set no projection.
        InsertGlobal(insert, "point_format", int64_t(PointFormat::MapUnits));
        InsertGlobal(insert, "x_axis_right", 1);
        InsertGlobal(insert, "y_axis_up", 1);
        InsertGlobal(insert, "proj4_param", spec.projection ? spec.projection->TargetText() : String());
        InsertGlobal(insert, "data_set_name", spec.dataSetName);
        InsertGlobal(insert, "copyright", spec.copyright);
    }
    connection.Execute("COMMIT");
    dataBase.SetConnection(std::move(connection));
    dataBase.ReadLayersAndExtent();
}

void WriteSqliteMapObject(CSqliteDataBase& dataBase, MapObjectType type, const MString& layer, const MPath& geometry,
                          const MString& attributes, FeatureInfo featureInfo, uint64_t& identifier,
                          ExistingObject existing) {
    if (geometry.IsEmpty() || identifier > uint64_t(std::numeric_limits<int64_t>::max()))
        throw Result(Result::InvalidArgument);
    TSqliteConnection& connection = dataBase.Connection();
    if (identifier != 0 && ObjectExists(connection, int64_t(identifier))) {
        if (existing == ExistingObject::Keep)
            return;
        // The R-tree refuses a second row of an id, so the old rows go first.
        DeleteObject(connection, int64_t(identifier));
    }

    bool added = false;
    const size_t layerIndex = dataBase.LayerIndexAdding(layer, added);
    if (added) {
        TSqliteStatement insert =
            connection.Prepare("INSERT INTO zandrivel_layer(layer_id, layer_name) VALUES(?1, ?2)");
        // The id must be the list index, because ReadLayersAndExtent rejects a file whose ids are
        // not 0, 1, 2 and so on.
        insert.Bind(1, int64_t(layerIndex));
        insert.BindText(2, layer.ToUtf8());
        insert.Step();
    }

    MemoryOutputStream bytes;
    geometry.Serialize(bytes);
    TSqliteStatement insert = connection.Prepare(
        "INSERT INTO zandrivel_object(id, layer_id, object_type, int_attrib, geometry) VALUES(?1, ?2, ?3, ?4, ?5)");
    // Left unbound, ?1 is NULL, and SQLite then picks an unused id for an INTEGER PRIMARY KEY.
    if (identifier != 0)
        insert.Bind(1, int64_t(identifier));
    insert.Bind(2, int64_t(layerIndex));
    insert.Bind(3, int64_t(type));
    insert.Bind(4, int64_t(featureInfo.Word()));
    insert.BindBlob(5, bytes.Bytes());
    insert.Step();
    // Read at once: the attribute inserts below would replace it with their own row ids.
    const int64_t written = connection.LastInsertRowId();

    WriteAttributes(connection, written, attributes);

    const Rect box = StoredBox(geometry.BoundingBox());
    TSqliteStatement bounds =
        connection.Prepare("INSERT INTO zandrivel_bounds(id, min_x, max_x, min_y, max_y) VALUES(?1, ?2, ?3, ?4, ?5)");
    bounds.Bind(1, written);
    bounds.Bind(2, box.minX);
    bounds.Bind(3, box.maxX);
    bounds.Bind(4, box.minY);
    bounds.Bind(5, box.maxY);
    bounds.Step();
    // Done after the last row is in. If the commit still fails, InTransaction puts the old extent
    // back.
    dataBase.ExtendExtent(box);
    identifier = uint64_t(written);
}

} // namespace ZandrivelCore
