// Box queries over a ZRM1 map of a million objects, decoding every record the
// query meets, beside the same queries through SQLite's rtree_i32 virtual
// table joined to a table of the records' bytes, which hands out the bytes
// undecoded. Both must find the same records before anything is timed.

#include "datasources/zrm1/Type1MapDataBase.h"
#include "foundation/io/InputStream.h"
#include "geometry/ops/ClipRegion.h"
#include "mapdata/db/MapDataContext.h"
#include "mapdata/db/StackAllocatorBase.h"
#include "mapdata/objects/MapObject.h"
#include "support/zrm1/Zrm1Writer.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <sqlite3.h>

#include <benchmark/benchmark.h>

namespace {

using namespace ZandrivelCore;
using Testing::Zrm1Box;
using Testing::Zrm1ObjectSpec;
using Testing::Zrm1Point;

// Times box queries on a generated map database against the same queries on an SQLite R-tree. Data
// builds both stores from one set of objects, Queries makes the regions, and Checked compares the
// two results for each region once before RunQueries times anything. The object's index ties the
// sides together: it is the position in boxes and records, the row id in SQLite, and what
// objectOfRecord gives for a map object's identifier.
constexpr uint32_t KObjectCount = 1000000;
constexpr int KQueryCount = 200;
// Map-like data over a square of 2^22 map units (131 km at 1/32 m).
constexpr int32_t KHalfSide = 1 << 21;

// Mostly short delta-coded lines with a name, a third of them points.
Zrm1ObjectSpec MakeObject(std::mt19937& random, uint32_t index) {
    std::uniform_int_distribution<int32_t> position(-KHalfSide + 5000, KHalfSide - 5000);
    std::uniform_int_distribution<int32_t> step(-800, 800);
    // Braces fix the order of evaluation, so x is drawn before y and a seed gives the same points
    // again.
    const Zrm1Point start{position(random), position(random)};
    // Indexes 0, 3, 6 and so on become points and draw no steps. The others become lines of five
    // points.
    if (index % 3 == 0)
        return Zrm1ObjectSpec::Point(start.x, start.y);
    std::vector<Zrm1Point> points = {start};
    for (int i = 0; i < 4; ++i)
        points.push_back({points.back().x + step(random), points.back().y + step(random)});
    Zrm1ObjectSpec spec = Zrm1ObjectSpec::Shape(1, points);
    spec.delta = true;
    spec.featureInfo = 0x243;
    spec.attributes = "Way " + std::to_string(index);
    return spec;
}

// An empty problem means that both stores are ready. The query is a single prepared statement
// which each SQLite search binds anew, so two searches must not overlap.
struct TData {
    Testing::Zrm1File file;
    std::unique_ptr<CType1MapDataBase> db;
    // The record of each object, and its object by record.
    std::vector<Testing::Bytes> records;
    std::vector<Zrm1Box> boxes;
    // The map's reader knows an object by its identifier, not by its index. This leads back to the
    // index, so that both results can be compared.
    std::map<uint64_t, uint32_t> objectOfRecord;
    sqlite3* sqlite = nullptr;
    sqlite3_stmt* query = nullptr;
    std::string problem;
};

bool Execute(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

void BuildSqlite(TData& data) {
    // The first step that fails ends the chain. BEGIN puts the two million inserts below into one
    // transaction, as each would otherwise be committed by itself.
    if (sqlite3_open(":memory:", &data.sqlite) != SQLITE_OK ||
        !Execute(data.sqlite, "CREATE VIRTUAL TABLE boxes USING rtree_i32(id, minX, maxX, minY, maxY)") ||
        !Execute(data.sqlite, "CREATE TABLE records(id INTEGER PRIMARY KEY, bytes BLOB)") ||
        !Execute(data.sqlite, "BEGIN")) {
        data.problem = "SQLite refused the tables";
        return;
    }
    sqlite3_stmt* box = nullptr;
    sqlite3_stmt* record = nullptr;
    sqlite3_prepare_v2(data.sqlite, "INSERT INTO boxes VALUES (?, ?, ?, ?, ?)", -1, &box, nullptr);
    sqlite3_prepare_v2(data.sqlite, "INSERT INTO records VALUES (?, ?)", -1, &record, nullptr);
    for (uint32_t i = 0; i < KObjectCount; ++i) {
        const Zrm1Box& b = data.boxes[i];
        // The object's index is the row id in both tables, which is what the join relies on.
        sqlite3_bind_int64(box, 1, i);
        // A box is stored as minX, minY, maxX, maxY, while the R-tree takes each axis as a pair of
        // minimum and maximum. That is why element 2 is bound before element 1.
        sqlite3_bind_int(box, 2, b[0]);
        sqlite3_bind_int(box, 3, b[2]);
        sqlite3_bind_int(box, 4, b[1]);
        sqlite3_bind_int(box, 5, b[3]);
        sqlite3_step(box);
        // A statement must be reset before it can take new values.
        sqlite3_reset(box);
        sqlite3_bind_int64(record, 1, i);
        // SQLITE_STATIC means SQLite makes no copy when binding, so the record must stay unchanged
        // until the next binding. Nothing in this loop alters data.records.
        sqlite3_bind_blob(record, 2, data.records[i].data(), int(data.records[i].size()), SQLITE_STATIC);
        sqlite3_step(record);
        sqlite3_reset(record);
    }
    sqlite3_finalize(box);
    sqlite3_finalize(record);
    // Boxes that meet the region with area, as the map's reader tests them.
    if (!Execute(data.sqlite, "COMMIT") ||
        sqlite3_prepare_v2(data.sqlite,
                           "SELECT boxes.id, records.bytes FROM boxes JOIN records ON records.id = boxes.id "
                           "WHERE boxes.maxX > ?1 AND boxes.minX < ?2 AND boxes.maxY > ?3 AND boxes.minY < ?4",
                           -1, &data.query, nullptr) != SQLITE_OK)
        data.problem = "SQLite refused the query";
}

TData& Data() {
    static TData data = [] {
        TData built;
        // A fixed seed, so that runs with the same standard library work on the same objects.
        std::mt19937 random(1);
        std::vector<Testing::Zrm1TreeObject> objects;
        objects.reserve(KObjectCount);
        for (uint32_t i = 0; i < KObjectCount; ++i) {
            const Zrm1ObjectSpec spec = MakeObject(random, i);
            // The box kept here goes into the map's tree and also into SQLite, so both sides test
            // the same rectangle for an object.
            objects.push_back({Testing::Zrm1ReadBox(spec), Testing::EncodeZrm1Object(spec)});
            built.boxes.push_back(objects.back().box);
        }
        Testing::Zrm1Spec spec;
        spec.extent = {-KHalfSide, -KHalfSide, KHalfSide, KHalfSide};
        spec.layers = std::vector<Testing::Zrm1LayerSpec>{
            {"road", std::nullopt, {}, Testing::BuildZrm1Tree(objects, spec.extent, {true, 32, 1})}};
        // The records are moved out only now, because the tree above is built from objects that
        // still hold them. Moving spares a second copy of a million records.
        for (Testing::Zrm1TreeObject& object : objects)
            built.records.push_back(std::move(object.record));
        built.file = Testing::WriteZrm1(spec);
        // There is one layer, so index 0 is "road". The two lists run in parallel: an identifier
        // 4096 with the tag 17 leads from 4096 to object 17.
        for (size_t r = 0; r < built.file.layerRecords[0].size(); ++r)
            built.objectOfRecord[built.file.layerRecords[0][r]] = uint32_t(built.file.layerRecordTags[0][r]);
        built.db = std::make_unique<CType1MapDataBase>(
            std::make_unique<MemoryInputStream>(built.file.bytes.data(), built.file.bytes.size()));
        BuildSqlite(built);
        return built;
    }();
    return data;
}

// Regions of about a screen of map at a street scale: 1250 by 940 m.
const std::vector<Rect>& Queries() {
    static const std::vector<Rect> queries = [] {
        std::mt19937 random(2);
        // The upper bound lets x + 40000 reach the square's edge but not pass it. At 32 units a
        // metre, 40000 by 30000 units are 1250 by 937.5 m.
        std::uniform_int_distribution<int32_t> position(-KHalfSide, KHalfSide - 40000);
        std::vector<Rect> regions;
        for (int i = 0; i < KQueryCount; ++i) {
            const int32_t x = position(random), y = position(random);
            regions.emplace_back(x, y, x + 40000, y + 30000);
        }
        return regions;
    }();
    return queries;
}

// Decodes every object of the region; the stack form when an allocator is given.
size_t QueryMap(TData& data, const Rect& region, std::vector<uint32_t>* found,
                const std::shared_ptr<StackAllocatorBase>& arena) {
    std::vector<TLayerRequest> requests(1);
    // Must be the name that Data gave the layer.
    requests[0].layerName = String("road");
    requests[0].region = ClipRegion(region);
    size_t count = 0;
    data.db->LoadObjects(
        [&](MapObjectPointer object) {
            ++count;
            // Touches the decoded geometry, so that the work of making the object cannot be
            // dropped.
            benchmark::DoNotOptimize(object->Contour(0).PointCount());
            // Only the check passes a list. Timed runs pass null, so the lookup by identifier does
            // not count against the map. An identifier that is not in the table makes at() throw.
            if (found)
                found->push_back(data.objectOfRecord.at(object->Identifier()));
            return true;
        },
        requests, nullptr, arena);
    return count;
}

// Binds the region in the order of ?1 to ?4: each axis as minimum, then maximum. The comparisons
// are strict, so a box with maxX 100 is left out by a region starting at 100 and can be met by one
// starting at 99.
size_t QuerySqlite(TData& data, const Rect& region, std::vector<uint32_t>* found) {
    sqlite3_bind_int(data.query, 1, region.minX);
    sqlite3_bind_int(data.query, 2, region.maxX);
    sqlite3_bind_int(data.query, 3, region.minY);
    sqlite3_bind_int(data.query, 4, region.maxY);
    size_t count = 0;
    while (sqlite3_step(data.query) == SQLITE_ROW) {
        ++count;
        // The pointer to the bytes is good only until the next step or reset, so it is used here
        // and not kept.
        benchmark::DoNotOptimize(sqlite3_column_blob(data.query, 1));
        benchmark::DoNotOptimize(sqlite3_column_bytes(data.query, 1));
        if (found)
            found->push_back(uint32_t(sqlite3_column_int64(data.query, 0)));
    }
    // Without the reset the next search could not bind its region to this statement.
    sqlite3_reset(data.query);
    return count;
}

// Both must find the same records in every region before anything is timed.
const std::string& Checked() {
    // Runs once and keeps its outcome for all the benchmarks. An empty text means that both sides
    // agree.
    static const std::string problem = [] {
        TData& data = Data();
        if (!data.problem.empty())
            return data.problem;
        for (const Rect& region : Queries()) {
            std::vector<uint32_t> ours, theirs;
            QueryMap(data, region, &ours, nullptr);
            QuerySqlite(data, region, &theirs);
            // The two sides may hand out records in different orders. Sorting removes that
            // difference but keeps duplicates, so a record found twice by one side still shows.
            std::sort(ours.begin(), ours.end());
            std::sort(theirs.begin(), theirs.end());
            if (ours != theirs)
                return std::string("the map and SQLite found different records");
        }
        return std::string();
    }();
    return problem;
}

// search takes a region and returns how many records it met. One iteration runs all 200 regions,
// so the reported time is for the whole set.
template <typename TSearch>
void RunQueries(benchmark::State& state, TSearch search) {
    if (!Checked().empty()) {
        state.SkipWithError(Checked().c_str());
        return;
    }
    size_t records = 0;
    for (auto _ : state)
        for (const Rect& region : Queries())
            records += search(region);
    // The mean over regions: 60000 records in 3 iterations of 200 regions give 100. The items are
    // records, so the item rate is records a second.
    state.counters["records per region"] = double(records) / double(state.iterations()) / KQueryCount;
    state.SetItemsProcessed(int64_t(records));
}

// The null allocator selects the heap form of the objects.
void MapHeapObjects(benchmark::State& state) {
    RunQueries(state, [](const Rect& region) { return QueryMap(Data(), region, nullptr, nullptr); });
}

// Each region gets an allocator of its own, so making and releasing it is part of the measured
// time.
void MapStackObjects(benchmark::State& state) {
    RunQueries(state, [](const Rect& region) {
        return QueryMap(Data(), region, nullptr, std::make_shared<StackAllocatorBase>());
    });
}

// Goes through the same regions and the same counting as the two map benchmarks, so the three
// results can be set side by side.
void SqliteRecordBytes(benchmark::State& state) {
    RunQueries(state, [](const Rect& region) { return QuerySqlite(Data(), region, nullptr); });
}

BENCHMARK(MapHeapObjects)->Unit(benchmark::kMillisecond);
BENCHMARK(MapStackObjects)->Unit(benchmark::kMillisecond);
BENCHMARK(SqliteRecordBytes)->Unit(benchmark::kMillisecond);

} // namespace
