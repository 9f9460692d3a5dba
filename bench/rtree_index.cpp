// Our R-tree (8 branches, quadratic split) beside Boost.Geometry's
// rtree<quadratic<8, 4>> and SQLite's rtree_i32 virtual table: inserting a
// million boxes one by one, and finding the boxes that meet view-sized
// regions. The three must find the same boxes before anything is timed.

#include "mapdata/db/RTree.h"

#include <algorithm>
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include <benchmark/benchmark.h>

namespace {

using namespace ZandrivelCore;
namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

using BoostPoint = bg::model::point<int32_t, 2, bg::cs::cartesian>;
using BoostBox = bg::model::box<BoostPoint>;
using BoostValue = std::pair<BoostBox, uint32_t>;
using BoostTree = bgi::rtree<BoostValue, bgi::quadratic<8, 4>>;
using OurTree = TRTree<const uint32_t>;

// Box ids run from 0 to KBoxCount - 1 and double as positions in Boxes() and Identifiers(), so all
// three must keep this one length.
constexpr uint32_t KBoxCount = 1000000;
constexpr int KQueryCount = 1000;

// Map-like data over a square of 2^22 map units (131 km at 1/32 m): mostly
// small boxes, a third of them points, one in a hundred a large area.
std::vector<Rect> MakeBoxes(uint32_t count, uint32_t seed) {
    // The fixed seed makes every call with the same arguments give the same boxes, so the three
    // indexes hold the same data.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int32_t> position(-(1 << 21), 1 << 21);
    // Starting at 1 rather than 0 keeps each box at least one unit wide and high, so min stays
    // below max on both axes.
    std::uniform_int_distribution<int32_t> small(1, 4000);
    std::uniform_int_distribution<int32_t> large(1, 100000);
    std::vector<Rect> boxes;
    boxes.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t x = position(random);
        const int32_t y = position(random);
        // The order of the tests decides where both could apply: 201 is a multiple of 3 and also
        // leaves 1 after division by 100, and becomes a one-unit box, while 1 and 101 become large
        // ones.
        if (i % 3 == 0)
            boxes.emplace_back(x, y, x + 1, y + 1);
        else if (i % 100 == 1)
            boxes.emplace_back(x, y, x + large(random), y + large(random));
        else
            boxes.emplace_back(x, y, x + small(random), y + small(random));
    }
    return boxes;
}

const std::vector<Rect>& Boxes() {
    static const std::vector<Rect> boxes = MakeBoxes(KBoxCount, 1);
    return boxes;
}

// Regions of about a screen of map at a street scale: 1250 by 940 m.
const std::vector<Rect>& Queries() {
    // Only the lower corners of the generated boxes are kept, and seed 2 places them apart from
    // the data. At 32 units to the metre, 40000 units are 1250 m and 30000 are 937.5 m. The
    // largest corner, 2^21 + 40000, is far below the int32_t limit.
    static const std::vector<Rect> queries = [] {
        std::vector<Rect> regions = MakeBoxes(KQueryCount, 2);
        for (Rect& r : regions) {
            r.maxX = r.minX + 40000;
            r.maxY = r.minY + 30000;
        }
        return regions;
    }();
    return queries;
}

// The tree is handed addresses of these elements, and SearchOurs reads the ids through the
// pointers it gets back. The vector must therefore never be resized and must outlive the trees.
// The static in Built() finishes its construction later than this one, so it is destroyed earlier.
const std::vector<uint32_t>& Identifiers() {
    static const std::vector<uint32_t> identifiers = [] {
        std::vector<uint32_t> ids(KBoxCount);
        for (uint32_t i = 0; i < KBoxCount; ++i)
            ids[i] = i;
        return ids;
    }();
    return identifiers;
}

BoostBox ToBoost(const Rect& r) { return BoostBox(BoostPoint(r.minX, r.minY), BoostPoint(r.maxX, r.maxY)); }

// -- Building --

std::unique_ptr<OurTree> BuildOurs() {
    auto tree = std::make_unique<OurTree>();
    const std::vector<Rect>& boxes = Boxes();
    for (uint32_t i = 0; i < KBoxCount; ++i) {
        // As the in-memory data base does before every insertion.
        tree->ReserveSpareNodes();
        tree->Insert(boxes[i], &Identifiers()[i]);
    }
    return tree;
}

std::unique_ptr<BoostTree> BuildBoost() {
    auto tree = std::make_unique<BoostTree>();
    const std::vector<Rect>& boxes = Boxes();
    for (uint32_t i = 0; i < KBoxCount; ++i)
        tree->insert(BoostValue(ToBoost(boxes[i]), i));
    return tree;
}

// Owns the connection and the prepared search. The statement has to be finalized first, because
// sqlite3_close refuses to close a connection that still has one. Both calls accept null, so a
// half-built index can be dropped at whatever step failed.
struct SqliteIndex {
    sqlite3* db = nullptr;
    sqlite3_stmt* query = nullptr;
    ~SqliteIndex() {
        sqlite3_finalize(query);
        sqlite3_close(db);
    }
};

bool Execute(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// Gives null as soon as a step fails. The prepared SELECT belongs to the finished index, so
// searches don't pay for parsing SQL.
std::unique_ptr<SqliteIndex> BuildSqlite() {
    auto index = std::make_unique<SqliteIndex>();
    // The short circuit keeps the order open, create, begin. One transaction around all the
    // insertions spares SQLite a commit for each row.
    if (sqlite3_open(":memory:", &index->db) != SQLITE_OK ||
        !Execute(index->db, "CREATE VIRTUAL TABLE boxes USING rtree_i32(id, minX, maxX, minY, maxY)") ||
        !Execute(index->db, "BEGIN"))
        return nullptr;
    sqlite3_stmt* insert = nullptr;
    if (sqlite3_prepare_v2(index->db, "INSERT INTO boxes VALUES (?, ?, ?, ?, ?)", -1, &insert, nullptr) != SQLITE_OK)
        return nullptr;
    const std::vector<Rect>& boxes = Boxes();
    bool ok = true;
    for (uint32_t i = 0; i < KBoxCount && ok; ++i) {
        // The table's columns go minX, maxX, minY, maxY, while a Rect is built from minX, minY,
        // maxX, maxY. The parameters are numbered from 1 and follow the table.
        sqlite3_bind_int64(insert, 1, i);
        sqlite3_bind_int(insert, 2, boxes[i].minX);
        sqlite3_bind_int(insert, 3, boxes[i].maxX);
        sqlite3_bind_int(insert, 4, boxes[i].minY);
        sqlite3_bind_int(insert, 5, boxes[i].maxY);
        // A statement must be reset before its parameters can be bound again. The first failure
        // ends the loop through ok.
        ok = sqlite3_step(insert) == SQLITE_DONE && sqlite3_reset(insert) == SQLITE_OK;
    }
    // Finalized before ok is looked at, so that the early return below doesn't leave a statement
    // behind that would keep the connection open.
    sqlite3_finalize(insert);
    // Touching boxes meet, as they do in the other two.
    if (!ok || !Execute(index->db, "COMMIT") ||
        sqlite3_prepare_v2(index->db,
                           "SELECT id FROM boxes WHERE minX <= ?2 AND maxX >= ?1 AND minY <= ?4 AND maxY >= ?3", -1,
                           &index->query, nullptr) != SQLITE_OK)
        return nullptr;
    return index;
}

// -- Searching --

void SearchOurs(const OurTree& tree, const Rect& region, std::vector<uint32_t>& found) {
    // The call needs a counter, but nothing here reads it: the benchmark counts hits by the size
    // of found, the same way for all three indexes.
    uint64_t hits = 0;
    tree.SearchOverlapping(
        region,
        [&](const uint32_t* id) {
            found.push_back(*id);
            return true;
        },
        hits);
}

// Like the other two searches, this one appends to found and leaves the clearing to the caller.
// The ids come in the order the tree is walked, not by number.
void SearchBoost(const BoostTree& tree, const Rect& region, std::vector<uint32_t>& found) {
    for (auto it = tree.qbegin(bgi::intersects(ToBoost(region))); it != tree.qend(); ++it)
        found.push_back(it->second);
}

void SearchSqlite(SqliteIndex& index, const Rect& region, std::vector<uint32_t>& found) {
    // The region's own limits are bound in the order ?1 to ?4, and the SQL compares each with the
    // opposite side of the box: a box from 10 to 20 meets a region from 20 to 30, since 10 <= 30
    // and 20 >= 20.
    sqlite3_bind_int(index.query, 1, region.minX);
    sqlite3_bind_int(index.query, 2, region.maxX);
    sqlite3_bind_int(index.query, 3, region.minY);
    sqlite3_bind_int(index.query, 4, region.maxY);
    while (sqlite3_step(index.query) == SQLITE_ROW)
        found.push_back(uint32_t(sqlite3_column_int64(index.query, 0)));
    // Ends the finished search, so that the next region can be bound to the same statement.
    sqlite3_reset(index.query);
}

// The three indexes, built once and checked against each other.
struct Indexes {
    // The member initializers run in this order before the constructor's body, so all three
    // indexes are complete when the comparison starts.
    std::unique_ptr<OurTree> ours = BuildOurs();
    std::unique_ptr<BoostTree> boost = BuildBoost();
    std::unique_ptr<SqliteIndex> sqlite = BuildSqlite();
    std::string problem;

    Indexes() {
        // BuildSqlite reports failure by null, which must be caught before the searches below
        // dereference it.
        if (!sqlite) {
            problem = "SQLite could not build its index";
            return;
        }
        std::vector<uint32_t> a, b, c;
        for (const Rect& region : Queries()) {
            a.clear();
            b.clear();
            c.clear();
            SearchOurs(*ours, region, a);
            SearchBoost(*boost, region, b);
            SearchSqlite(*sqlite, region, c);
            // Each index returns its hits in an order of its own, so only sorted lists can be
            // compared.
            std::sort(a.begin(), a.end());
            std::sort(b.begin(), b.end());
            std::sort(c.begin(), c.end());
            if (a != b || a != c) {
                problem = "the indexes disagree on a region";
                return;
            }
        }
    }
};

// The first call pays for three builds and the whole comparison; later calls return the same
// object. The benchmarks therefore call it before their timed loops.
Indexes& Built() {
    static Indexes indexes;
    return indexes;
}

// One iteration answers all the regions. The search is a template parameter, so the call can be
// inlined and adds no indirection to the times.
template <typename TSearch>
void RunQueries(benchmark::State& state, TSearch search) {
    if (!Built().problem.empty()) {
        state.SkipWithError(Built().problem.c_str());
        return;
    }
    std::vector<uint32_t> found;
    uint64_t hits = 0;
    for (auto _ : state) {
        for (const Rect& region : Queries()) {
            // Clearing keeps the capacity, so once the vector has grown to the largest result no
            // more allocations are timed.
            found.clear();
            search(region, found);
            hits += found.size();
        }
    }
    // With 2 iterations and 500000 hits in all, this gives 500000 / 2 / 1000 = 250 hits per
    // region.
    state.counters["hits per region"] = double(hits) / double(state.iterations()) / KQueryCount;
    state.SetItemsProcessed(int64_t(state.iterations()) * KQueryCount);
}

void QueryOurs(benchmark::State& state) {
    RunQueries(state, [](const Rect& r, std::vector<uint32_t>& found) { SearchOurs(*Built().ours, r, found); });
}
void QueryBoost(benchmark::State& state) {
    RunQueries(state, [](const Rect& r, std::vector<uint32_t>& found) { SearchBoost(*Built().boost, r, found); });
}
void QuerySqlite(benchmark::State& state) {
    RunQueries(state, [](const Rect& r, std::vector<uint32_t>& found) { SearchSqlite(*Built().sqlite, r, found); });
}

template <typename TBuild>
void RunInsertion(benchmark::State& state, TBuild build) {
    // Besides checking the indexes, this fills Boxes() and Identifiers() before the clock starts;
    // otherwise the first build timed would include making the data.
    if (!Built().problem.empty()) {
        state.SkipWithError(Built().problem.c_str());
        return;
    }
    for (auto _ : state) {
        auto index = build();
        benchmark::DoNotOptimize(index.get());
        state.PauseTiming();
        // Freeing a million entries is kept out of the time. Without the explicit reset the
        // destructor would run at the end of the scope, after timing has resumed.
        index.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * KBoxCount);
}

void InsertOurs(benchmark::State& state) { RunInsertion(state, BuildOurs); }
void InsertBoost(benchmark::State& state) { RunInsertion(state, BuildBoost); }
void InsertSqlite(benchmark::State& state) { RunInsertion(state, BuildSqlite); }

// Two iterations bound the run time, as one already inserts a million boxes. The query benchmarks
// leave the number to the library.
BENCHMARK(InsertOurs)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(InsertBoost)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(InsertSqlite)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(QueryOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(QueryBoost)->Unit(benchmark::kMillisecond);
BENCHMARK(QuerySqlite)->Unit(benchmark::kMillisecond);

} // namespace
