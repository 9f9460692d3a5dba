// Every object of the Göteborg sample map written as ZRMS records (the degree
// form of files) and read back, beside SQLite inserting the same records as
// blobs in one transaction and selecting them back. Each reports objects per
// second and bytes per object; the readers must give back every object
// before anything is timed.

#include "datasources/zrm1/Type1MapDataBase.h"
#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "foundation/io/OutputStream.h"
#include "mapdata/db/LayerRequest.h"
#include "mapdata/db/MapDataBaseSpec.h"
#include "mapdata/db/MemoryMapData.h"
#include "mapdata/db/MemoryMapDataBase.h"
#include "mapdata/exchange/MapObjectRecord.h"
#include "mapdata/exchange/Zrms.h"
#include "mapdata/find/FindParam.h"
#include "mapdata/objects/MapObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <sqlite3.h>

#include <benchmark/benchmark.h>

namespace {

using namespace ZandrivelCore;

// One set of test data shared by the benchmarks. records[i] is the record of objects[i], and
// stream is those records joined in the same order, so their lengths add up to the stream's size.
// A problem text that is not empty keeps the benchmarks from running.
struct TData {
    std::unique_ptr<CType1MapDataBase> map;
    std::vector<MapObjectPointer> objects;
    // Each object's record, and all of them one after the other.
    std::vector<std::vector<uint8_t>> records;
    std::vector<uint8_t> stream;
    std::string problem;
};

TData& Data() {
    // Built once, by whichever benchmark asks first. Ready makes that call ahead of the timing
    // loop, so loading and encoding the map are not timed. The data is never deleted and stays
    // valid until the process ends.
    static TData* data = [] {
        auto* d = new TData;
        d->map = std::make_unique<CType1MapDataBase>(
            InputStream::Open(InputStreamKind::MemoryMapped, nullptr, String(ZC_SAMPLE_MAP), nullptr));
        std::vector<TLayerRequest> requests(1);
        requests[0].layerName = String("*");
        d->map->LoadObjects(
            [&](MapObjectPointer object) {
                if (object->ObjectType() != MapObjectType::Array)
                    d->objects.push_back(std::move(object));
                return true;
            },
            requests, nullptr, nullptr);
        const Projection* projection = d->map->GetProjection().get();
        for (const MapObjectPointer& object : d->objects) {
            MemoryOutputStream record;
            WriteMapObject(*object, record, projection, RecordCoordinates::Degrees, RecordIndices::Without);
            // Copied before TakeBytes hands the record's buffer over. Records of 40 and 60 bytes
            // leave 100 bytes in the stream.
            d->stream.insert(d->stream.end(), record.Bytes().begin(), record.Bytes().end());
            d->records.push_back(record.TakeBytes());
        }
        // Report divides by the number of objects, so an empty map has to be stopped here.
        if (d->objects.empty())
            d->problem = "the sample map gave no objects";
        return d;
    }();
    return *data;
}

// Comes first in each benchmark. On false the error is already set on the state, and the caller
// must return without entering its loop.
bool Ready(benchmark::State& state) {
    if (!Data().problem.empty()) {
        state.SkipWithError(Data().problem.c_str());
        return false;
    }
    return true;
}

// Ten iterations over 5000 objects count as 50000 items; the factors are widened first, so that
// the product is made in 64 bits. The size per object comes from the joined records, for the
// SQLite runs too.
void Report(benchmark::State& state) {
    const TData& data = Data();
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(data.objects.size()));
    state.counters["bytes/object"] = double(data.stream.size()) / double(data.objects.size());
}

// Gives a data base the projection the records were written with.
MapDataBaseSpec SampleSpec() {
    MapDataBaseSpec spec;
    spec.projection = Data().map->GetProjection();
    return spec;
}

void BM_ZrmsWriteRecords(benchmark::State& state) {
    if (!Ready(state))
        return;
    const TData& data = Data();
    const Projection* projection = data.map->GetProjection().get();
    for (auto _ : state) {
        // A new stream for each iteration, so the growth of its buffer is part of the measured
        // time.
        MemoryOutputStream stream;
        for (const MapObjectPointer& object : data.objects)
            WriteMapObject(*object, stream, projection, RecordCoordinates::Degrees, RecordIndices::Without);
        if (stream.Bytes().size() != data.stream.size())
            state.SkipWithError("the records changed between runs");
        benchmark::DoNotOptimize(stream.Bytes().data());
    }
    Report(state);
}
BENCHMARK(BM_ZrmsWriteRecords)->Unit(benchmark::kMillisecond);

void BM_ZrmsReadRecords(benchmark::State& state) {
    if (!Ready(state))
        return;
    const TData& data = Data();
    CMemoryMapDataBase dataBase(SampleSpec());
    for (auto _ : state) {
        MemoryInputStream stream(data.stream.data(), data.stream.size());
        size_t count = 0;
        // Each call moves the stream on by one record, and the end of the stream is the only stop.
        // The count shows whether the calls split the bytes into as many records as were written.
        while (!stream.AtEnd()) {
            const MapObjectPointer object =
                ReadMapObject(stream, dataBase, RecordCoordinates::Degrees, RecordIndices::Without);
            benchmark::DoNotOptimize(object.get());
            ++count;
        }
        if (count != data.objects.size())
            state.SkipWithError("reading gave another number of objects");
    }
    Report(state);
}
BENCHMARK(BM_ZrmsReadRecords)->Unit(benchmark::kMillisecond);

// The whole import: the file read into an empty in-memory data base, every
// object filed in its index by merging insertion.
void BM_ZrmsImportIntoMemory(benchmark::State& state) {
    if (!Ready(state))
        return;
    CMemoryMapDataBase source(SampleSpec());
    MemoryOutputStream file;
    {
        // The file's header names the sample map's layers; its objects are the records.
        MemoryOutputStream header;
        // Only layers are added to the source, no objects, so the stored records can follow
        // directly behind what WriteZrms writes.
        for (const auto& layer : Data().map->Layers())
            source.AddLayer(*layer);
        WriteZrms(source, header, FindParam());
        file.Write(header.Bytes().data(), header.Bytes().size());
        file.Write(Data().stream.data(), Data().stream.size());
    }
    for (auto _ : state) {
        // Made anew in each iteration so that the import meets an empty index. Both its
        // construction and its destruction fall within the timed body.
        CMemoryMapDataBase dataBase(SampleSpec());
        MemoryInputStream stream(file.Bytes().data(), file.Bytes().size());
        ReadZrms(dataBase, stream);
        benchmark::DoNotOptimize(dataBase.SharedData().ObjectCount());
    }
    Report(state);
}
BENCHMARK(BM_ZrmsImportIntoMemory)->Unit(benchmark::kMillisecond);

// Owns one in-memory connection. The table lives only as long as that connection, so each
// benchmark starts with its own.
struct TSqlite {
    sqlite3* db = nullptr;
    TSqlite() {
        sqlite3_open(":memory:", &db);
        sqlite3_exec(db, "CREATE TABLE records(id INTEGER PRIMARY KEY, bytes BLOB)", nullptr, nullptr, nullptr);
    }
    ~TSqlite() { sqlite3_close(db); }
    bool Insert(const std::vector<std::vector<uint8_t>>& records) {
        // Clears the rows of the previous iteration; the ids start at 0 again and would otherwise
        // collide with the primary key. It runs before BEGIN, but within the timed call.
        sqlite3_exec(db, "DELETE FROM records", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO records VALUES (?, ?)", -1, &insert, nullptr);
        bool done = insert != nullptr;
        for (size_t i = 0; done && i < records.size(); ++i) {
            sqlite3_bind_int64(insert, 1, sqlite3_int64(i));
            // SQLITE_STATIC makes SQLite keep the pointer and take no copy, so the records must
            // stay unchanged until the statement is bound again or finalized.
            sqlite3_bind_blob(insert, 2, records[i].data(), int(records[i].size()), SQLITE_STATIC);
            done = sqlite3_step(insert) == SQLITE_DONE;
            // A statement that has been stepped must be reset before new values can be bound to
            // it.
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        // COMMIT runs after a failed insert as well, so that the transaction does not stay open
        // for the next call; done still turns the result into false.
        return sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK && done;
    }
};

void BM_SqliteInsertBlobs(benchmark::State& state) {
    if (!Ready(state))
        return;
    TSqlite sqlite;
    for (auto _ : state)
        if (!sqlite.Insert(Data().records))
            state.SkipWithError("SQLite refused a record");
    Report(state);
}
BENCHMARK(BM_SqliteInsertBlobs)->Unit(benchmark::kMillisecond);

void BM_SqliteSelectBlobs(benchmark::State& state) {
    if (!Ready(state))
        return;
    TSqlite sqlite;
    if (!sqlite.Insert(Data().records)) {
        state.SkipWithError("SQLite refused a record");
        return;
    }
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(sqlite.db, "SELECT bytes FROM records ORDER BY id", -1, &select, nullptr);
    for (auto _ : state) {
        size_t count = 0, bytes = 0;
        while (sqlite3_step(select) == SQLITE_ROW) {
            // The blob's pointer holds only until the next step or reset, so it is used within the
            // row.
            benchmark::DoNotOptimize(sqlite3_column_blob(select, 0));
            bytes += size_t(sqlite3_column_bytes(select, 0));
            ++count;
        }
        // Rewinds the statement, so that the next iteration starts at the first row.
        sqlite3_reset(select);
        if (count != Data().records.size() || bytes != Data().stream.size())
            state.SkipWithError("SQLite gave back other records");
    }
    // Must come before the connection closes at the end of the function: sqlite3_close refuses
    // while a statement is still open.
    sqlite3_finalize(select);
    Report(state);
}
BENCHMARK(BM_SqliteSelectBlobs)->Unit(benchmark::kMillisecond);

} // namespace
