// Style-sheet conditions tested against map objects as the draw pass tests
// them (a fresh dictionary and evaluator per object), beside SQLite
// evaluating the equivalent WHERE clause over a table of the same values.
// Names are the Göteborg street names of bench/data (OpenStreetMap data under
// the ODbL); the rest of each object comes from a fixed pseudo-random sequence.

#include "mapdata/expressions/ExpressionEvaluator.h"
#include "mapdata/expressions/MapDataCondition.h"
#include "mapdata/expressions/MapObjectDictionary.h"
#include "mapdata/expressions/RpnExpression.h"
#include "mapdata/objects/BasicMapObject.h"

#include <cstdint>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <sqlite3.h>

#include <benchmark/benchmark.h>

using namespace ZandrivelCore;

namespace {

// Rows and objects are both made in this number, so one benchmark iteration tests 20000 of them.
constexpr size_t KObjectCount = 20000;

// One condition in two languages. Both texts must select the same objects: LoadData counts the
// matches of each and throws when the counts differ or are zero.
struct TCondition {
    const char16_t* expression;
    const char* where;
};

// Typical conditions of style sheets: feature types by value, set and range
// (the integer tests), flags of the feature-info word, attributes.
const TCondition KConditions[] = {
    {u"@feature_type = 10", "feature_type = 10"},
    {u"@feature_type in {0, 2, 4, 6, 8}", "feature_type IN (0, 2, 4, 6, 8)"},
    {u"@sub_type in [3, 7]", "sub_type BETWEEN 3 AND 7"},
    {u"@feature_type in {4, 6, 8} and @one_way", "feature_type IN (4, 6, 8) AND one_way"},
    {u"@speed_limit >= 50 and @type = 1", "speed_limit >= 50 AND object_type = 1"},
    {u"name eqw 'Kungs*'", "name GLOB 'Kungs*'"},
    {u"height > 20", "height > 20"},
    {u"@feature_type = 10 and name", "feature_type = 10 AND name IS NOT NULL"},
};

// A fixed linear congruential sequence, so every run sees the same objects.
class TSequence {
public:
    // Gives a number from 0 to bound - 1; bound must not be 0. The product wraps modulo 2^64 by
    // design, and the shift drops the low 33 bits, because the low bits of such a sequence repeat
    // after short periods. Each call moves the state on, so an added or reordered call changes all
    // data made after it.
    uint32_t Next(uint32_t bound) {
        m_state = m_state * 6364136223846793005u + 1442695040888963407u;
        return uint32_t((m_state >> 33) % bound);
    }

private:
    uint64_t m_state = 12345;
};

// The single source for both sides: MakeObject turns it into a map object and FillTable into a
// table row. An empty name and a negative height mean that the value is absent.
struct TRow {
    int32_t objectType;
    uint32_t featureType;
    uint32_t subType;
    bool oneWay;
    uint32_t speedLimit;
    std::string name;
    int32_t height;
};

// Parallel lists: objects[i] is made from rows[i], while conditions[i] and programs[i] come from
// KConditions[i]. The benchmarks rely on that second match when they use their argument as index.
struct TData {
    std::vector<std::unique_ptr<CBasicMapObject>> objects;
    std::vector<TRow> rows;
    sqlite3* database = nullptr;
    std::vector<MapDataConditionList> conditions;
    std::vector<RpnExpression> programs;
};

std::vector<std::string> LoadNames() {
    std::vector<std::string> names;
    std::ifstream file(ZC_SOURCE_DIR "/bench/data/goteborg-street-names.txt");
    for (std::string line; std::getline(file, line);)
        if (!line.empty())
            names.push_back(line);
    // A file that does not open yields no lines, so this test catches it too.
    if (names.size() < 2000)
        throw std::runtime_error("street names not found");
    return names;
}

// Roads (route types 0 to 23, some one-way, with speed limits) and areas and
// points of lettered types with sub-types; names on most, heights on some.
TRow MakeRow(TSequence& random, const std::vector<std::string>& names) {
    // Zeroed first because each branch below sets only its own fields: a road keeps sub-type 0, an
    // area or point keeps no one-way flag and speed limit 0, and the table stores those values.
    TRow row{};
    if (random.Next(10) < 6) {
        row.objectType = 1;
        row.featureType = random.Next(24);
        row.oneWay = random.Next(5) == 0;
        // 0 to 120 in steps of ten.
        row.speedLimit = 10 * random.Next(13);
    } else {
        row.objectType = random.Next(2) == 0 ? 0 : 2;
        row.featureType = 1024 + random.Next(40);
        row.subType = random.Next(16);
    }
    if (random.Next(10) < 7)
        row.name = names[random.Next(uint32_t(names.size()))];
    // -1 stands for no height, since 0 is a height that can be drawn.
    row.height = random.Next(10) < 3 ? int32_t(random.Next(60)) : -1;
    return row;
}

// Packs the row into the feature-info word. An area of type 1030 and sub-type 5 gives 1030 << 6 |
// 5 << 21 = 65920 + 10485760 = 10551680.
uint32_t WordOf(const TRow& row) {
    // The two layouts must stay apart: a speed limit of up to 120 reaches from bit 15 to bit 21,
    // where the sub-type of the other objects begins.
    if (row.objectType != 1)
        return row.featureType << 6 | row.subType << 21;
    uint32_t word = FeatureInfo(uint16_t(row.featureType)).Word() | row.speedLimit << 15;
    return row.oneWay ? word | FeatureInfo::KOneWay : word;
}

std::unique_ptr<CBasicMapObject> MakeObject(const TRow& row, uint64_t identifier,
                                            const std::shared_ptr<const String>& layer) {
    auto object = NewBasicMapObject(layer, MapObjectType(row.objectType), nullptr, identifier, -1);
    object->SetFeatureInfo(FeatureInfo::FromWord(WordOf(row)));
    String attributes;
    // Left unset rather than set to an empty text, to match the NULL in the table, which "name IS
    // NOT NULL" rejects.
    if (!row.name.empty())
        attributes.SetAttribute(String("name"), String(row.name));
    if (row.height >= 0)
        attributes.SetAttribute(String("height"), String(std::to_string(row.height)));
    object->SetStringAttributes(attributes);
    return object;
}

// Takes the codes of steps as well as of plain calls: a step ends in SQLITE_ROW or SQLITE_DONE,
// not SQLITE_OK. The message is that of the connection's latest failure, so check a call before
// making the next.
void Check(int code, sqlite3* database) {
    if (code != SQLITE_OK && code != SQLITE_DONE && code != SQLITE_ROW)
        throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(database));
}

// All inserts run in one transaction, from the BEGIN after the table's creation to the COMMIT at
// the end. The table gets no index on the tested columns, so a count has to scan the rows, as the
// object loops do.
void FillTable(TData& data) {
    Check(sqlite3_open(":memory:", &data.database), data.database);
    sqlite3* db = data.database;
    Check(sqlite3_exec(db,
                       "CREATE TABLE objects (id INTEGER PRIMARY KEY, object_type INTEGER, feature_type INTEGER, "
                       "sub_type INTEGER, one_way INTEGER, speed_limit INTEGER, name TEXT, height INTEGER);"
                       "BEGIN;",
                       nullptr, nullptr, nullptr),
          db);
    sqlite3_stmt* insert = nullptr;
    Check(sqlite3_prepare_v2(db, "INSERT INTO objects VALUES (?, ?, ?, ?, ?, ?, ?, ?)", -1, &insert, nullptr), db);
    for (size_t i = 0; i < data.rows.size(); ++i) {
        const TRow& row = data.rows[i];
        sqlite3_bind_int64(insert, 1, int64_t(i));
        sqlite3_bind_int(insert, 2, row.objectType);
        sqlite3_bind_int64(insert, 3, row.featureType);
        sqlite3_bind_int64(insert, 4, row.subType);
        sqlite3_bind_int(insert, 5, row.oneWay ? 1 : 0);
        sqlite3_bind_int64(insert, 6, row.speedLimit);
        // NULL is bound explicitly because sqlite3_reset keeps old bindings; a nameless row would
        // otherwise take the name of the row before. SQLITE_STATIC makes no copy, which holds here
        // as the rows stay unchanged until the step is done.
        if (row.name.empty())
            sqlite3_bind_null(insert, 7);
        else
            sqlite3_bind_text(insert, 7, row.name.c_str(), int(row.name.size()), SQLITE_STATIC);
        if (row.height < 0)
            sqlite3_bind_null(insert, 8);
        else
            sqlite3_bind_int(insert, 8, row.height);
        Check(sqlite3_step(insert), db);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Check(sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr), db);
}

// A count(*) query yields exactly one row, so one step is enough. The value is read before the
// reset, which ends that row and readies the statement for its next run.
int64_t SqliteCount(sqlite3* database, sqlite3_stmt* statement) {
    Check(sqlite3_step(statement), database);
    const int64_t count = sqlite3_column_int64(statement, 0);
    sqlite3_reset(statement);
    return count;
}

// The caller finalizes the statement. The clause is joined in as SQL text, so it must be a
// complete condition such as those in KConditions.
sqlite3_stmt* PrepareCount(sqlite3* database, const char* where) {
    const std::string query = std::string("SELECT count(*) FROM objects WHERE ") + where;
    sqlite3_stmt* statement = nullptr;
    Check(sqlite3_prepare_v2(database, query.c_str(), -1, &statement, nullptr), database);
    return statement;
}

// MatchObject returns 0 for a match, hence the comparison.
int64_t CountConditionMatches(const TData& data, const MapDataConditionList& list) {
    int64_t count = 0;
    for (const auto& object : data.objects)
        count += list.MatchObject(*object, nullptr, nullptr) == 0 ? 1 : 0;
    return count;
}

// The program is compiled beforehand and shared by all objects; building the dictionary and
// evaluator is part of the measured work.
int64_t CountProgramMatches(const TData& data, const RpnExpression& program) {
    int64_t count = 0;
    for (const auto& object : data.objects) {
        CMapObjectDictionary dictionary(*object, nullptr, nullptr, nullptr);
        CExpressionEvaluator evaluator(&dictionary);
        count += evaluator.EvaluateRpnBoolean(program) ? 1 : 0;
    }
    return count;
}

// The first call builds everything and later calls return the same data. An exception leaves the
// static unset, so the next call would start over.
const TData& LoadData() {
    static const TData data = [] {
        TData d;
        const std::vector<std::string> names = LoadNames();
        const auto layer = std::make_shared<const String>("objects");
        TSequence random;
        for (size_t i = 0; i < KObjectCount; ++i) {
            d.rows.push_back(MakeRow(random, names));
            d.objects.push_back(MakeObject(d.rows.back(), i + 1, layer));
        }
        FillTable(d);
        // Check that all three agree, and that each condition selects
        // something, before anything is timed.
        for (const TCondition& condition : KConditions) {
            const String text(condition.expression);
            d.conditions.emplace_back(text);
            // This reference holds only until the next emplace_back, which may move the programs;
            // it is not used beyond its own pass.
            RpnExpression& program = d.programs.emplace_back();
            // No dictionary is needed, as the text is only compiled here and not evaluated.
            CExpressionEvaluator(nullptr).Compile(text, program);
            sqlite3_stmt* statement = PrepareCount(d.database, condition.where);
            const int64_t expected = SqliteCount(d.database, statement);
            sqlite3_finalize(statement);
            // A count of zero is refused because matchers that never match would also agree on it.
            if (expected == 0 || CountConditionMatches(d, d.conditions.back()) != expected ||
                CountProgramMatches(d, program) != expected)
                throw std::runtime_error("results differ for " + text.ToUtf8() + ": SQLite " +
                                         std::to_string(expected) + ", condition " +
                                         std::to_string(CountConditionMatches(d, d.conditions.back())) + ", program " +
                                         std::to_string(CountProgramMatches(d, program)));
        }
        return d;
    }();
    return data;
}

// The optimised condition through its list, as databases and the draw pass test it.
void Condition(benchmark::State& state) {
    // Called before the loop, so loading and checking stay outside the measured time.
    const TData& data = LoadData();
    const size_t index = size_t(state.range(0));
    const MapDataConditionList& list = data.conditions[index];
    state.SetLabel(String(KConditions[index].expression).ToUtf8());
    for (auto _ : state)
        benchmark::DoNotOptimize(CountConditionMatches(data, list));
    // Items are objects tested, so the reported rate is objects per second, comparable across the
    // three benchmarks.
    state.SetItemsProcessed(state.iterations() * int64_t(data.objects.size()));
}

// The same text as a plain compiled program, run by a fresh evaluator over a
// fresh dictionary for every object.
void Program(benchmark::State& state) {
    const TData& data = LoadData();
    const size_t index = size_t(state.range(0));
    state.SetLabel(String(KConditions[index].expression).ToUtf8());
    for (auto _ : state)
        benchmark::DoNotOptimize(CountProgramMatches(data, data.programs[index]));
    state.SetItemsProcessed(state.iterations() * int64_t(data.objects.size()));
}

// SQLite counting the rows that meet the equivalent WHERE clause.
void Sqlite(benchmark::State& state) {
    const TData& data = LoadData();
    const size_t index = size_t(state.range(0));
    state.SetLabel(KConditions[index].where);
    // Prepared once outside the loop: the time covers running the query, not parsing it.
    sqlite3_stmt* statement = PrepareCount(data.database, KConditions[index].where);
    for (auto _ : state)
        benchmark::DoNotOptimize(SqliteCount(data.database, statement));
    sqlite3_finalize(statement);
    state.SetItemsProcessed(state.iterations() * int64_t(data.objects.size()));
}

// Adds one run per entry of KConditions, so a new condition is picked up without further changes.
void AllConditions(benchmark::internal::Benchmark* benchmark) {
    for (size_t i = 0; i < std::size(KConditions); ++i)
        benchmark->Arg(int64_t(i));
}

// The same argument means the same condition in all three: Condition/4, Program/4 and Sqlite/4 all
// test the speed limit one.
BENCHMARK(Condition)->Apply(AllConditions);
BENCHMARK(Program)->Apply(AllConditions);
BENCHMARK(Sqlite)->Apply(AllConditions);

} // namespace
