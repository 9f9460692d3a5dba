// A map store holding the objects of the Göteborg sample map: box queries of
// one layer after another, turning every row into an object with its
// attributes (objects/s), beside one raw SQL statement joining the R-tree, the
// objects and their attributes over the same boxes, which hands out the
// columns undecoded. Then bulk insertion of every object in one transaction,
// beside raw inserts of the same rows (geometry already encoded). Both sides
// must find the same objects before anything is timed.

#include "datasources/sqlite/SqliteAccessor.h"
#include "datasources/zrm1/Type1MapDataBase.h"
#include "foundation/io/MemoryMappedFileInputStream.h"
#include "foundation/io/OutputStream.h"
#include "geometry/ops/ClipRegion.h"
#include "mapdata/db/MapDataBaseSpec.h"
#include "mapdata/db/MapDataContext.h"
#include "mapdata/db/WritableMapDataBase.h"
#include "mapdata/objects/MapObject.h"
#include "support/InMemoryMapCopy.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <sqlite3.h>

#include <benchmark/benchmark.h>

namespace {

using namespace ZandrivelCore;

// The four benchmarks share one data set: the sample map is copied into memory, saved as an SQLite
// store, reopened, and flattened into raw rows, and random query boxes are drawn inside its
// extent. The query pair runs the same boxes through the store's contexts and through one prepared
// statement on the same file. The insertion pair writes the objects, or the rows made from them,
// to files of their own.
constexpr int KQueryCount = 100;
// About 500 m a side, a street-scale view.
constexpr int32_t KBoxSide = 16000;

// The rtree_i32 module keeps coordinates as 32-bit integers, where plain rtree would round them to
// floats. Each minimum stands directly before its maximum, and the raw bounds insert relies on
// this order because it names no columns.
const char* const KSchema =
    "CREATE TABLE zandrivel_object(id INTEGER PRIMARY KEY NOT NULL, layer_id INTEGER NOT NULL, "
    "object_type INTEGER NOT NULL, int_attrib INTEGER NOT NULL, geometry BLOB NOT NULL);"
    "CREATE VIRTUAL TABLE zandrivel_bounds USING rtree_i32(id, min_x, max_x, min_y, max_y);"
    "CREATE TABLE zandrivel_attrib(id INTEGER NOT NULL, attrib_name TEXT NOT NULL, attrib_value TEXT NOT NULL, "
    "PRIMARY KEY(id, attrib_name));";

std::string Folder() {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "zc-sqlite-store-bench";
    std::filesystem::create_directories(folder);
    return folder.string();
}

// One object as raw rows.
struct TRow {
    int64_t layer;
    int64_t type;
    int64_t word;
    std::vector<uint8_t> geometry;
    Rect box;
    std::vector<std::pair<std::string, std::string>> attributes;
};

// The accessor is declared before the store, so that on destruction, which runs in reverse order,
// the store goes first. rows[i] is made from objects[i], so both insertion benchmarks handle the
// same number of items.
struct TData {
    std::unique_ptr<CMapDataBase> memory;
    MapObjectList objects;
    std::vector<TRow> rows;
    std::unique_ptr<CSqliteAccessor> accessor = std::make_unique<CSqliteAccessor>();
    std::string storePath = Folder() + "/store.sqlite";
    std::unique_ptr<CMapDataBase> store;
    std::vector<Rect> boxes;
    uint64_t objectsFound = 0;

    TData() {
        CType1MapDataBase map(MemoryMappedFileInputStream::New(String(ZC_SAMPLE_MAP)));
        memory = Testing::InMemoryCopy(map);
        memory->SaveToFile(String(storePath.c_str()), MapFileType::Sqlite, accessor.get());
        store = accessor->Open(InputStreamKind::MemoryMapped, nullptr, String(storePath.c_str()), nullptr);
        memory->LoadObjectsInAllLayers(
            ClipRegion(memory->Extent()),
            [&](MapObjectPointer object) {
                objects.push_back(std::move(object));
                return true;
            },
            nullptr);
        for (const MapObjectPointer& object : objects)
            rows.push_back(RowOf(*object));
        const Rect extent = store->Extent();
        std::mt19937 random(54);
        // The upper limits leave room for a whole box: with minX 0 and maxX 100000, corners fall
        // in 0..84000. The extent must be at least KBoxSide wide and high, because the
        // distribution requires its lower limit not to exceed the upper.
        std::uniform_int_distribution<int32_t> x(extent.minX, extent.maxX - KBoxSide);
        std::uniform_int_distribution<int32_t> y(extent.minY, extent.maxY - KBoxSide);
        for (int i = 0; i < KQueryCount; ++i) {
            const Point corner(x(random), y(random));
            boxes.emplace_back(corner.x, corner.y, corner.x + KBoxSide, corner.y + KBoxSide);
        }
    }

    // Needs memory to be set, since the layer index is looked up there by the object's layer name.
    // Geometry and attributes start empty and are filled below.
    TRow RowOf(const MapObject& object) {
        TRow row{memory->LayerIndex(*object.LayerName()),
                 int64_t(object.ObjectType()),
                 int64_t(object.GetFeatureInfo().Word()),
                 {},
                 object.BoundingBox(),
                 {}};
        MemoryOutputStream bytes;
        object.Serialize(bytes);
        row.geometry = bytes.TakeBytes();
        // NextAttribute uses position as its cursor, which starts at zero and is left alone
        // between calls. Attributes with an empty value give no row, and an empty key is written
        // as "$": an empty key with value "E6" becomes ("$", "E6").
        size_t position = 0;
        Text key;
        Text value;
        while (object.StringAttributes().NextAttribute(position, key, value))
            if (!value.Empty())
                row.attributes.emplace_back(key.Empty() ? std::string("$") : key.ToUtf8(), value.ToUtf8());
        return row;
    }
};

// The local static is built on the first call. Each benchmark calls this before its timed loop,
// which keeps the loading out of the measurements.
TData& Data() {
    static TData data;
    return data;
}

// Each layer gets a context and a request of its own, and the counts are added up. A layer whose
// Start returns false adds nothing.
uint64_t StoreQuery(CMapDataBase& store, const Rect& box) {
    uint64_t count = 0;
    for (size_t layer = 0; layer < store.LayerCount(); ++layer) {
        const std::unique_ptr<CMapDataContext> context = store.CreateContext();
        TLayerRequest request;
        request.layerName = *store.Layers()[layer];
        request.region = ClipRegion(box);
        if (!context->Start(request))
            continue;
        while (MapObjectPointer object = context->Next()) {
            benchmark::DoNotOptimize(object->StringAttributes().Length());
            ++count;
        }
    }
    return count;
}

// The raw join; the number of distinct objects met.
struct TRawQuery {
    sqlite3* connection = nullptr;
    sqlite3_stmt* statement = nullptr;

    // The statement is compiled once here and reused by every Run. The LEFT JOIN keeps objects
    // without attributes, as one row with null attribute columns, while an object with three
    // attributes comes back as three rows.
    explicit TRawQuery(const std::string& path) {
        sqlite3_open_v2(path.c_str(), &connection, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_prepare_v2(connection,
                           "SELECT o.id, o.layer_id, o.object_type, o.int_attrib, o.geometry, a.attrib_name, "
                           "a.attrib_value FROM zandrivel_bounds AS b JOIN zandrivel_object AS o ON o.id = b.id "
                           "LEFT JOIN zandrivel_attrib AS a ON a.id = o.id WHERE b.min_x <= ?1 AND b.max_x >= ?2 "
                           "AND b.min_y <= ?3 AND b.max_y >= ?4",
                           -1, &statement, nullptr);
    }
    // The order matters: sqlite3_close refuses with SQLITE_BUSY while a statement on the
    // connection is not finalized.
    ~TRawQuery() {
        sqlite3_finalize(statement);
        sqlite3_close(connection);
    }
    // The query's maxima are bound against the stored minima and the other way round, and touching
    // boxes match: a query of x 1000..17000 finds an object of 17000..18000, as 17000 <= 17000 and
    // 18000 >= 1000, if their y ranges meet too.
    uint64_t Run(const Rect& box) {
        // A statement that has been stepped must be reset before new values can be bound to it.
        sqlite3_reset(statement);
        sqlite3_bind_int(statement, 1, box.maxX);
        sqlite3_bind_int(statement, 2, box.minX);
        sqlite3_bind_int(statement, 3, box.maxY);
        sqlite3_bind_int(statement, 4, box.minY);
        uint64_t count = 0;
        int64_t last = -1;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const int64_t id = sqlite3_column_int64(statement, 0);
            benchmark::DoNotOptimize(sqlite3_column_blob(statement, 4));
            benchmark::DoNotOptimize(sqlite3_column_text(statement, 6));
            // An object is counted when its id differs from that of the row before: ids 7, 7, 7, 9
            // give 1 + 0 + 0 + 1 = 2. This needs the rows of one object to follow each other.
            count += id != last;
            last = id;
        }
        return count;
    }
};

void BM_StoreBoxQueries(benchmark::State& state) {
    TData& data = Data();
    uint64_t found = 0;
    for (const Rect& box : data.boxes)
        found += StoreQuery(*data.store, box);
    TRawQuery raw(data.storePath);
    uint64_t rawFound = 0;
    for (const Rect& box : data.boxes)
        rawFound += raw.Run(box);
    // The totals over all boxes are compared, and zero is refused so that two empty results cannot
    // pass as agreement. SkipWithError does not leave the function, hence the return.
    if (found != rawFound || found == 0) {
        state.SkipWithError("the store and the raw statement find different objects");
        return;
    }
    for (auto _ : state)
        for (const Rect& box : data.boxes)
            benchmark::DoNotOptimize(StoreQuery(*data.store, box));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(found));
}
BENCHMARK(BM_StoreBoxQueries)->Unit(benchmark::kMillisecond);

void BM_RawSqlBoxQueries(benchmark::State& state) {
    TData& data = Data();
    TRawQuery raw(data.storePath);
    uint64_t found = 0;
    for (const Rect& box : data.boxes)
        found += raw.Run(box);
    for (auto _ : state)
        for (const Rect& box : data.boxes)
            benchmark::DoNotOptimize(raw.Run(box));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(found));
}
BENCHMARK(BM_RawSqlBoxQueries)->Unit(benchmark::kMillisecond);

void BM_StoreBulkInsertion(benchmark::State& state) {
    TData& data = Data();
    MapDataBaseSpec spec;
    spec.projection = data.memory->GetProjection();
    spec.fileName = String((Folder() + "/insert.sqlite").c_str());
    // Creating the store, inserting and, at the end of the body, destroying the store all fall
    // inside the timed iteration.
    for (auto _ : state) {
        const std::unique_ptr<CMapDataBase> store = data.accessor->Create(spec);
        store->Writable()->InsertObjects(data.objects, ExistingObject::Keep);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(data.objects.size()));
}
BENCHMARK(BM_StoreBulkInsertion)->Unit(benchmark::kMillisecond);

void BM_RawSqliteInsertion(benchmark::State& state) {
    TData& data = Data();
    const std::string path = Folder() + "/raw.sqlite";
    for (auto _ : state) {
        // The schema is created anew in each iteration, and CREATE TABLE would fail on a file that
        // already has the tables. If there is no file, remove just returns false.
        std::filesystem::remove(path);
        sqlite3* connection = nullptr;
        sqlite3_open_v2(path.c_str(), &connection, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        sqlite3_exec(connection, KSchema, nullptr, nullptr, nullptr);
        // Without an explicit transaction SQLite would commit after every single insert.
        sqlite3_exec(connection, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* object = nullptr;
        sqlite3_stmt* bounds = nullptr;
        sqlite3_stmt* attribute = nullptr;
        sqlite3_prepare_v2(connection,
                           "INSERT INTO zandrivel_object(layer_id, object_type, int_attrib, geometry) "
                           "VALUES(?1, ?2, ?3, ?4)",
                           -1, &object, nullptr);
        sqlite3_prepare_v2(connection, "INSERT INTO zandrivel_bounds VALUES(?1, ?2, ?3, ?4, ?5)", -1, &bounds, nullptr);
        sqlite3_prepare_v2(connection, "INSERT INTO zandrivel_attrib VALUES(?1, ?2, ?3)", -1, &attribute, nullptr);
        for (const TRow& row : data.rows) {
            sqlite3_reset(object);
            sqlite3_bind_int64(object, 1, row.layer);
            sqlite3_bind_int64(object, 2, row.type);
            sqlite3_bind_int64(object, 3, row.word);
            // SQLITE_STATIC makes SQLite read the bytes in place without a copy, which works
            // because data.rows outlives the statement.
            sqlite3_bind_blob(object, 4, row.geometry.data(), int(row.geometry.size()), SQLITE_STATIC);
            sqlite3_step(object);
            // Read before the attribute inserts, because they change the connection's last rowid
            // too. Attributes and bounds are stored under this id, which is what the raw query
            // joins on.
            const int64_t id = sqlite3_last_insert_rowid(connection);
            for (const auto& [name, value] : row.attributes) {
                sqlite3_reset(attribute);
                sqlite3_bind_int64(attribute, 1, id);
                sqlite3_bind_text(attribute, 2, name.data(), int(name.size()), SQLITE_STATIC);
                sqlite3_bind_text(attribute, 3, value.data(), int(value.size()), SQLITE_STATIC);
                sqlite3_step(attribute);
            }
            sqlite3_reset(bounds);
            sqlite3_bind_int64(bounds, 1, id);
            sqlite3_bind_int(bounds, 2, row.box.minX);
            // A box without width is stored one unit wider, and one without height one unit
            // higher: 500..500 goes in as 500..501, while 500..800 is unchanged.
            sqlite3_bind_int(bounds, 3, row.box.maxX + (row.box.maxX > row.box.minX ? 0 : 1));
            sqlite3_bind_int(bounds, 4, row.box.minY);
            sqlite3_bind_int(bounds, 5, row.box.maxY + (row.box.maxY > row.box.minY ? 0 : 1));
            sqlite3_step(bounds);
        }
        sqlite3_finalize(object);
        sqlite3_finalize(bounds);
        sqlite3_finalize(attribute);
        sqlite3_exec(connection, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(connection);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(data.rows.size()));
}
BENCHMARK(BM_RawSqliteInsertion)->Unit(benchmark::kMillisecond);

} // namespace
