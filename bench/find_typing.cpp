// Finds as a user types them: every prefix of 50 street names drawn with a
// fixed seed from bench/data/goteborg-street-names.txt, each run as the find
// dialog runs it over the Göteborg sample map (64 objects, its condition,
// merging, the view as location, half a second at most), with the dialog's
// prefix flags (55) and with fuzzy matching (62). Each benchmark times every
// find by itself and reports the median and the 90th percentile per find and
// how many finds the time-out cut short. The yardstick runs the same prefixes
// as SQLite FTS5 prefix queries over the labels of the map's objects, accents
// folded by its unicode61 tokenizer. The map file answers text finds from its
// text index; the same finds over an in-memory copy of its objects, which has
// none, show what a find that tests every object costs. The asynchronous find
// of the framework is timed from the call to its callback, grouping included,
// one keystroke at a time.

#include "api/framework/Framework.h"
#include "api/framework/FrameworkParam.h"
#include "datasources/zrm1/Type1MapDataBase.h"
#include "foundation/core/String.h"
#include "foundation/io/MemoryMappedFileInputStream.h"
#include "geometry/ops/ClipRegion.h"
#include "geometry/shapes/MapGeometry.h"
#include "mapdata/db/MapDataBaseSpec.h"
#include "mapdata/db/MemoryMapDataBase.h"
#include "mapdata/db/WritableMapDataBase.h"
#include "mapdata/find/FindParam.h"
#include "mapdata/find/MapObjectGroup.h"
#include "mapdata/objects/MapObject.h"
#include "rendering/dataset/FrameworkEngine.h"
#include "rendering/dataset/FrameworkMapDataSet.h"
#include "rendering/view/Map.h"
#include "support/InMemoryMapCopy.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <sqlite3.h>

#include <benchmark/benchmark.h>

namespace {

using namespace ZandrivelCore;
using Clock = std::chrono::steady_clock;

constexpr size_t KNameCount = 50;
constexpr uint32_t KSeed = 35;
constexpr uint16_t KPrefixFlags = 55;
constexpr uint16_t KFuzzyFlags = 62;
constexpr uint64_t KDialogCount = 64;

// Every prefix, in typing order, of the seeded names; whole code points only.
const std::vector<String>& TypedPrefixes() {
    static const std::vector<String> prefixes = [] {
        std::ifstream file(ZC_SOURCE_DIR "/bench/data/goteborg-street-names.txt");
        std::vector<std::string> names;
        for (std::string line; std::getline(file, line);)
            if (!line.empty())
                names.push_back(line);
        if (names.size() < 2000)
            throw std::runtime_error("street names not found");
        std::mt19937 random(KSeed);
        std::shuffle(names.begin(), names.end(), random);
        names.resize(KNameCount);
        std::vector<String> typed;
        for (const std::string& name : names) {
            const String whole(name);
            for (size_t length = 1; length <= whole.Length(); ++length)
                if (length == whole.Length() || (whole[length] & 0xFC00) != 0xDC00)
                    typed.push_back(String(whole.First(length)));
        }
        return typed;
    }();
    return prefixes;
}

enum class Source {
    // The map file, whose finds go through its text index.
    MapFile,
    InMemory,
};

// A 1024 x 768 view of the city centre at 1:25,000, as a user would have it.
CMap& CentreView(Source source = Source::MapFile) {
    static std::unique_ptr<CMap> maps[2];
    std::unique_ptr<CMap>& map = maps[source == Source::MapFile ? 0 : 1];
    if (!map) {
        std::unique_ptr<CMapDataBase> dataBase =
            std::make_unique<CType1MapDataBase>(MemoryMappedFileInputStream::New(String(ZC_SAMPLE_MAP)));
        if (source == Source::InMemory)
            dataBase = Testing::InMemoryCopy(*dataBase);
        map = std::make_unique<CMap>(
            std::make_shared<FrameworkMapDataSet>(std::make_shared<FrameworkEngine>(), std::move(dataBase)), 1024, 768);
        map->SetViewCentre({11.9690, 57.7069}, CoordType::Degrees, {0, 0}, ExtentClamp::None, nullptr);
        map->SetScale(25000);
    }
    return *map;
}

FindParam DialogParam(const CMap& map, uint16_t flags) {
    FindParam param;
    param.maxObjectCount = KDialogCount;
    param.flags = StringMatchFlags(flags);
    param.condition = String(u"@feature_type notin { 'bou', 'aae', 'aaf', 'aag', 'aah', 'aai', 'aaj', 'plf', 'bsp' }");
    param.merge = true;
    param.location = MapGeometry(map.DisplayBoundsInMapUnits(nullptr), CoordType::MapUnits);
    return param;
}

double Percentile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(share * double(values.size())));
    return values[index];
}

void Report(benchmark::State& state, const std::vector<double>& milliseconds, size_t cut) {
    state.counters["finds"] = double(milliseconds.size());
    state.counters["median_ms"] = Percentile(milliseconds, 0.5);
    state.counters["p90_ms"] = Percentile(milliseconds, 0.9);
    state.counters["timed_out"] = double(cut);
}

// Check before timing: the whole name finds the street itself.
void CheckWholeNames(CMap& map, const FindParam& base) {
    const std::vector<String>& prefixes = TypedPrefixes();
    for (size_t i = 0; i < prefixes.size(); ++i) {
        const bool whole = i + 1 == prefixes.size() || prefixes[i + 1].Length() <= prefixes[i].Length();
        if (!whole)
            continue;
        FindParam param = base;
        param.text = prefixes[i];
        const MapObjectList found = map.Find(param, nullptr);
        const bool named = std::any_of(found.begin(), found.end(),
                                       [&](const auto& object) { return object->Label().Equals(prefixes[i]); });
        if (!named)
            throw std::runtime_error("no object named " + prefixes[i].ToUtf8());
    }
}

void FindWhileTyping(benchmark::State& state, uint16_t flags, Source source = Source::MapFile) {
    CMap& map = CentreView(source);
    const FindParam base = DialogParam(map, flags);
    if (flags == KPrefixFlags)
        CheckWholeNames(map, base);
    std::vector<double> milliseconds;
    size_t cut = 0;
    for (auto _ : state) {
        milliseconds.clear();
        cut = 0;
        for (const String& prefix : TypedPrefixes()) {
            FindParam param = base;
            param.text = prefix;
            const Clock::time_point start = Clock::now();
            MapObjectList found = map.Find(param, nullptr);
            const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            benchmark::DoNotOptimize(found.data());
            milliseconds.push_back(elapsed);
            cut += elapsed >= base.timeOut * 1000;
        }
    }
    Report(state, milliseconds, cut);
}

void FindWhileTypingPrefix(benchmark::State& state) { FindWhileTyping(state, KPrefixFlags); }
BENCHMARK(FindWhileTypingPrefix)->Iterations(1)->Unit(benchmark::kSecond);

void FindWhileTypingFuzzy(benchmark::State& state) { FindWhileTyping(state, KFuzzyFlags); }
BENCHMARK(FindWhileTypingFuzzy)->Iterations(1)->Unit(benchmark::kSecond);

void FindWhileTypingPrefixInMemory(benchmark::State& state) { FindWhileTyping(state, KPrefixFlags, Source::InMemory); }
BENCHMARK(FindWhileTypingPrefixInMemory)->Iterations(1)->Unit(benchmark::kSecond);

void FindWhileTypingFuzzyInMemory(benchmark::State& state) { FindWhileTyping(state, KFuzzyFlags, Source::InMemory); }
BENCHMARK(FindWhileTypingFuzzyInMemory)->Iterations(1)->Unit(benchmark::kSecond);

// -- The asynchronous find of the framework --

// The framework's view as CentreView shows it.
std::unique_ptr<Framework> CentreFramework() {
    FrameworkParam frameworkParam;
    frameworkParam.mapFileName = String(ZC_SAMPLE_MAP);
    frameworkParam.viewWidth = 1024;
    frameworkParam.viewHeight = 768;
    uint32_t code = 0;
    std::unique_ptr<Framework> framework = Framework::New(frameworkParam, code);
    if (code != 0 || framework->SetViewCentre({11.9690, 57.7069}, CoordType::Degrees) != 0 ||
        framework->SetScaleDenominator(25000) != 0)
        throw std::runtime_error("no framework over the sample map");
    return framework;
}

// Each keystroke's find waits for its answer before the next is typed, so
// that none is dropped and each time is one find's.
void FindAsyncWhileTyping(benchmark::State& state) {
    std::unique_ptr<Framework> framework = CentreFramework();
    FindParam base = DialogParam(CentreView(), KPrefixFlags);
    double view[4] = {};
    if (framework->GetViewExtentRect(CoordType::MapUnits, view) != 0)
        throw std::runtime_error("no view extent");
    base.location = MapGeometry(RectFP(view[0], view[1], view[2], view[3]), CoordType::MapUnits);
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    size_t groups = 0;
    std::vector<double> milliseconds;
    for (auto _ : state) {
        milliseconds.clear();
        for (const String& prefix : TypedPrefixes()) {
            FindParam param = base;
            param.text = prefix;
            done = false;
            const Clock::time_point start = Clock::now();
            const uint32_t code = framework->FindAsync(
                [&](std::vector<MapObjectGroup> found) {
                    const std::lock_guard<std::mutex> lock(mutex);
                    groups += found.size();
                    done = true;
                    answered.notify_one();
                },
                param, PendingFinds::Keep);
            if (code != 0)
                throw std::runtime_error("FindAsync failed");
            std::unique_lock<std::mutex> lock(mutex);
            answered.wait(lock, [&] { return done; });
            milliseconds.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
    }
    if (groups == 0)
        throw std::runtime_error("the asynchronous finds found nothing");
    Report(state, milliseconds, 0);
}
BENCHMARK(FindAsyncWhileTyping)->Iterations(1)->Unit(benchmark::kSecond);

// -- The yardstick --

void Check(int code, sqlite3* db) {
    if (code != SQLITE_OK && code != SQLITE_DONE && code != SQLITE_ROW)
        throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(db));
}

// An in-memory FTS5 table of the labels of every object of the map.
sqlite3* NamesTable() {
    static sqlite3* db = [] {
        sqlite3* connection = nullptr;
        Check(sqlite3_open(":memory:", &connection), connection);
        Check(sqlite3_exec(connection,
                           "CREATE VIRTUAL TABLE names USING fts5(name, tokenize = 'unicode61 remove_diacritics 2')",
                           nullptr, nullptr, nullptr),
              connection);
        sqlite3_stmt* insert = nullptr;
        Check(sqlite3_prepare_v2(connection, "INSERT INTO names(name) VALUES (?)", -1, &insert, nullptr), connection);
        Check(sqlite3_exec(connection, "BEGIN", nullptr, nullptr, nullptr), connection);
        CMapDataBase& dataBase = *CentreView().MainDataBase();
        dataBase.LoadObjectsInAllLayers(
            ClipRegion(dataBase.Extent()),
            [&](std::unique_ptr<MapObject> object) {
                const std::string label = object->Label().ToUtf8();
                if (label.empty())
                    return true;
                sqlite3_bind_text(insert, 1, label.c_str(), int(label.size()), SQLITE_TRANSIENT);
                Check(sqlite3_step(insert), connection);
                sqlite3_reset(insert);
                return true;
            },
            nullptr);
        sqlite3_finalize(insert);
        Check(sqlite3_exec(connection, "COMMIT", nullptr, nullptr, nullptr), connection);
        return connection;
    }();
    return db;
}

// The FTS5 query of a typed prefix: every word as typed, the last one as a prefix.
std::string Fts5Query(const String& prefix) {
    std::string query;
    std::string word;
    const std::string text = prefix.ToUtf8() + " ";
    for (char c : text) {
        if (c != ' ') {
            if (c != '"')
                word += c;
            continue;
        }
        if (!word.empty())
            query += (query.empty() ? "\"" : " \"") + word + "\"";
        word.clear();
    }
    return query.empty() ? query : query + "*";
}

// The rows a query gives, to the limit of the statement.
size_t CountRows(sqlite3* db, sqlite3_stmt* select, const std::string& query) {
    size_t rows = 0;
    sqlite3_bind_text(select, 1, query.c_str(), int(query.size()), SQLITE_TRANSIENT);
    int code;
    while ((code = sqlite3_step(select)) == SQLITE_ROW)
        ++rows;
    Check(code, db);
    sqlite3_reset(select);
    return rows;
}

void Fts5WhileTyping(benchmark::State& state) {
    sqlite3* db = NamesTable();
    sqlite3_stmt* select = nullptr;
    Check(sqlite3_prepare_v2(db, "SELECT rowid FROM names WHERE names MATCH ? ORDER BY rank LIMIT 64", -1, &select,
                             nullptr),
          db);
    // Check before timing: every whole name finds a row.
    const std::vector<String>& prefixes = TypedPrefixes();
    for (size_t i = 0; i < prefixes.size(); ++i)
        if ((i + 1 == prefixes.size() || prefixes[i + 1].Length() <= prefixes[i].Length()) &&
            CountRows(db, select, Fts5Query(prefixes[i])) == 0)
            throw std::runtime_error("FTS5 finds no row named " + prefixes[i].ToUtf8());
    std::vector<double> milliseconds;
    for (auto _ : state) {
        milliseconds.clear();
        for (const String& prefix : TypedPrefixes()) {
            const std::string query = Fts5Query(prefix);
            const Clock::time_point start = Clock::now();
            const size_t rows = query.empty() ? 0 : CountRows(db, select, query);
            milliseconds.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            benchmark::DoNotOptimize(rows);
        }
    }
    sqlite3_finalize(select);
    Report(state, milliseconds, 0);
}
BENCHMARK(Fts5WhileTyping)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
