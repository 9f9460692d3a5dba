/*
 * Checks the SQLite map store from two sides: through the CMapDataBase interface, and by running
 * the sqlite3 program on the same file to see the raw tables or to alter them. Stores are made
 * under the test's directory by a shared fixture, closed when their unique_ptr goes, and opened
 * again to test what was really written. Objects are compared as text, so that one string covers
 * layer, type, feature word, attributes and points. Failures are compared as Result codes caught
 * from the throwing call. The tests go from single rows and damaged files to replacing, failed
 * writes, clones in threads, and a whole map saved and read back.
 */
#include "datasources/sqlite/SqliteAccessor.h"
#include "datasources/sqlite/SqliteDataBase.h"
#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "geometry/ops/ClipRegion.h"
#include "geometry/projection/Projection.h"
#include "geometry/shapes/Contour.h"
#include "mapdata/addresses/AddressFindParam.h"
#include "mapdata/db/MapDataBaseSpec.h"
#include "mapdata/db/MapDataContext.h"
#include "mapdata/db/MemoryMapDataBase.h"
#include "mapdata/exchange/SqliteSave.h"
#include "mapdata/find/FindInDataBases.h"
#include "mapdata/find/FindParam.h"
#include "mapdata/objects/BasicMapObject.h"
#include "mapdata/objects/MapObject.h"
#include "support/AddressTestMap.h"
#include "support/FileTestSupport.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

using Testing::Bytes;

// The output of the sqlite3 program on the store for the statements (and
// dot-commands), one per line.
std::string Sqlite3(const std::string& store, const std::string& sql) {
    // The script is written next to the store and stays there, so it counts as a file of the test
    // directory. The temporary stream closes at the end of its statement, which puts the text on
    // disk before the shell reads it.
    const std::string script = store + ".sql";
    std::ofstream(script) << sql << "\n";
    std::string output;
    // With -bail the program stops at the first failing statement, and 2>&1 puts its error text
    // into the output. A statement that prints nothing therefore gives "" only when it worked. The
    // single quotes let store names contain spaces, but a path must not contain a single quote
    // itself.
    FILE* pipe = popen(("sqlite3 -batch -bail '" + store + "' < '" + script + "' 2>&1").c_str(), "r");
    if (!pipe)
        return "(sqlite3 did not start)";
    char buffer[256];
    // A line longer than 255 characters comes in several pieces, which the appending joins again.
    while (fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    // A failing exit status leaves a mark in the output, so a comparison with the expected rows
    // fails even if the program printed nothing.
    if (pclose(pipe) != 0)
        output += "(sqlite3 failed)";
    return output;
}

OnCurveContour Line(std::initializer_list<Point> points, bool closed = false) {
    OnCurveContour contour;
    for (const Point& point : points)
        contour.Points().push_back(point);
    contour.SetClosed(closed);
    return contour;
}

// An object as text: layer, type, feature word, attributes (zero units as
// '|') and the points of each contour.
std::string Describe(const MapObject& object) {
    // A missing layer name becomes an empty string. A point (5, 7) in "pins" labelled Home with
    // note=desk gives "pins 0 2048 Home|note=desk [ 5,7]"; without attributes two spaces stand
    // before the bracket.
    std::string text = (object.LayerName() ? object.LayerName()->ToUtf8() : std::string()) + " " +
                       std::to_string(int(object.ObjectType())) + " " + std::to_string(object.GetFeatureInfo().Word()) +
                       " ";
    for (char c : object.StringAttributes().ToUtf8())
        text += c == '\0' ? '|' : c;
    for (size_t i = 0; i < object.ContourCount(); ++i) {
        const ContourView contour = object.Contour(i);
        text += contour.IsClosed() ? " [closed" : " [";
        for (size_t j = 0; j < contour.PointCount(); ++j)
            text += " " + std::to_string(contour.At(j).x) + "," + std::to_string(contour.At(j).y);
        text += "]";
    }
    return text;
}

// Every object of the layer, described and sorted.
std::vector<std::string> LayerObjects(CMapDataBase& dataBase, const char* layer) {
    // Sorting makes the result independent of the order in which a context returns objects, so a
    // store and a memory data base can be compared directly. A request that does not start gives
    // an empty list, the same as a layer without objects.
    std::vector<std::string> found;
    const std::unique_ptr<CMapDataContext> context = dataBase.CreateContext();
    TLayerRequest request;
    request.layerName = String(layer);
    if (context->Start(request))
        while (MapObjectPointer object = context->Next())
            found.push_back(Describe(*object));
    std::sort(found.begin(), found.end());
    return found;
}

// Turns a call that throws a Result into its code, and a call that returns into Success. Other
// exception types pass through to the test.
uint32_t CodeOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const Result& result) {
        return result.Code();
    }
    return Result::Success;
}

// Makes and opens stores by file name in the test's own directory. The accessor is a member, so it
// outlives the stores held as local variables in a test body.
class SqliteStoreTest : public Testing::FileTest {
protected:
    std::unique_ptr<CMapDataBase> Create(const std::string& name,
                                         std::shared_ptr<const Projection> projection = nullptr) {
        MapDataBaseSpec spec;
        spec.projection = std::move(projection);
        spec.dataSetName = String("Test set");
        spec.copyright = String("© us");
        spec.fileName = String(PathOf(name).c_str());
        return accessor.Create(spec);
    }
    std::unique_ptr<CMapDataBase> Open(const std::string& path) {
        // The last argument points to a key; null opens the store without one.
        return accessor.Open(InputStreamKind(0), nullptr, String(path.c_str()), nullptr);
    }
    // A store of one point (5, 7) with a label, in layer "pins", closed again.
    std::string OnePointStore(const std::string& name) {
        // The store closes when this function returns, so callers can change the file with the
        // sqlite3 program or open it afresh. The identifier goes in as 0, which asks for a new
        // one, and the first object of a store gets 1.
        const std::unique_ptr<CMapDataBase> store = Create(name);
        uint64_t id = 0;
        store->Writable()->InsertPoint(String("pins"), Point(5, 7), String("Home"), FeatureInfo::FromWord(2048), id,
                                       ExistingObject::Keep);
        return PathOf(name);
    }

    CSqliteAccessor accessor;
};

TEST_F(SqliteStoreTest, EdgeCasesOfTheStore) {
    {
        SCOPED_TRACE("16 foreign bytes");
        // Sixteen bytes are as long as the header of an SQLite file, so it is the content that
        // must be refused here, not the length.
        const std::string path = Put("foreign.bin", Testing::RandomBytes(16, 7));
        EXPECT_EQ(CodeOf([&] { Open(path); }), Result::UnknownDataFormat);
    }
    {
        SCOPED_TRACE("a new store");
        // The returned store is dropped at once and so closed; everything checked below comes from
        // the file.
        Create("new.sqlite", MakeProjection(String(Projection::WebMercatorText)));
        const std::unique_ptr<CMapDataBase> store = Open(PathOf("new.sqlite"));
        EXPECT_EQ(store->Extent(), Rect(0, 0, 0, 0));
        EXPECT_EQ(store->LayerCount(), 0u);
        EXPECT_EQ(store->DataSetName().ToUtf8(), "Test set");
        EXPECT_EQ(store->Copyright().ToUtf8(), "© us");
        ASSERT_TRUE(store->GetProjection());
        EXPECT_EQ(store->GetProjection()->TargetText().ToUtf8(), Projection::WebMercatorText);
        EXPECT_EQ(store->FormatKind(), MapFileType::Sqlite);
        const std::string tables = Sqlite3(PathOf("new.sqlite"), ".tables");
        for (const char* table :
             {"zandrivel_global", "zandrivel_layer", "zandrivel_object", "zandrivel_bounds", "zandrivel_attrib"})
            EXPECT_NE(tables.find(table), std::string::npos) << table;
        // The rtree_i32 module keeps its boxes as 32-bit integers. The plain rtree module would
        // keep them as 32-bit floats, which round large coordinates.
        EXPECT_NE(
            Sqlite3(PathOf("new.sqlite"), ".schema zandrivel_bounds").find("rtree_i32(id, min_x, max_x, min_y, max_y)"),
            std::string::npos);
        EXPECT_EQ(Sqlite3(PathOf("new.sqlite"), "SELECT * FROM zandrivel_global ORDER BY 1;"),
                  "copyright|© us\ndata_set_name|Test set\npoint_format|8\nproj4_param|" +
                      std::string(Projection::WebMercatorText) + "\nx_axis_right|1\ny_axis_up|1\n");
        // One sum covers three tables: creating a store adds no layer, object or attribute.
        EXPECT_EQ(Sqlite3(PathOf("new.sqlite"), "SELECT (SELECT count(*) FROM zandrivel_layer) + (SELECT count(*) "
                                                "FROM zandrivel_object) + (SELECT count(*) FROM zandrivel_attrib);"),
                  "0\n");
    }

    const std::unique_ptr<CMapDataBase> store = Create("cases.sqlite");
    MWritableMapDataBase& writable = *store->Writable();
    uint64_t first = 0;
    uint64_t second = 0;
    // The length is passed because the text has zero units inside: 4 for Home, 9 for note=desk, 6
    // for empty= and 2 separators make 21. The part before the first zero is the label.
    writable.InsertPoint(String("pins"), Point(5, 7), String(u"Home\0note=desk\0empty=", 21),
                         FeatureInfo::FromWord(2048), first, ExistingObject::Keep);
    writable.InsertOrReplace(MapObjectType::Line, String("roads"), Line({{0, 3}, {10, 3}}), String(), FeatureInfo(),
                             second, ExistingObject::Keep);
    {
        SCOPED_TRACE("identifiers 1 and 2, the \"$\" row and the boxes");
        EXPECT_EQ(first, 1u);
        EXPECT_EQ(second, 2u);
        // The label is stored under the name "$", and "empty=" leaves no row because it has no
        // value. The line has no attributes and so no rows at all.
        EXPECT_EQ(Sqlite3(PathOf("cases.sqlite"), "SELECT * FROM zandrivel_attrib ORDER BY id, attrib_name;"),
                  "1|$|Home\n1|note|desk\n");
        // The upper edge of a box is the largest coordinate plus one: the point (5, 7) gives 5 to
        // 6 and 7 to 8, and the line from (0, 3) to (10, 3) gives 0 to 11 and 3 to 4.
        EXPECT_EQ(Sqlite3(PathOf("cases.sqlite"), "SELECT * FROM zandrivel_bounds ORDER BY id;"),
                  "1|5|6|7|8\n2|0|11|3|4\n");
        // Layer ids count from 0 in the order in which layers first get an object, while object
        // identifiers start at 1.
        EXPECT_EQ(Sqlite3(PathOf("cases.sqlite"), "SELECT * FROM zandrivel_layer ORDER BY 1;"), "0|pins\n1|roads\n");
        EXPECT_EQ(Describe(*store->LoadObjectById(1)), "pins 0 2048 Home|note=desk [ 5,7]");
    }
    {
        SCOPED_TRACE("a query touching a box at its edge");
        const std::unique_ptr<CMapDataContext> context = store->CreateContext();
        TLayerRequest request;
        request.layerName = String("roads");
        // The box of the line ends at (11, 4), exactly where this region begins, and sharing that
        // corner is enough to be found.
        request.region = ClipRegion(Rect(11, 4, 20, 20));
        ASSERT_TRUE(context->Start(request));
        MapObjectPointer object = context->Next();
        ASSERT_TRUE(object);
        EXPECT_EQ(object->Identifier(), 2u);
        // One unit further on nothing is shared. The context may say so by not starting or by
        // returning no object; both pass.
        request.region = ClipRegion(Rect(12, 5, 20, 20));
        EXPECT_FALSE(context->Start(request) && context->Next());
    }
    {
        SCOPED_TRACE("a new layer's layer_id");
        uint64_t id = 0;
        writable.InsertPoint(String("third"), Point(1, 1), String(), FeatureInfo(), id, ExistingObject::Keep);
        // With ids 0 and 1 taken, the next layer gets 2, so the ids stay without a gap.
        EXPECT_EQ(Sqlite3(PathOf("cases.sqlite"), "SELECT layer_id FROM zandrivel_layer WHERE layer_name = 'third';"),
                  "2\n");
    }
    {
        SCOPED_TRACE("deleting 10 to 20 with 12 and 15 present");
        for (uint64_t id : {12u, 15u, 21u}) {
            // The identifier is both input and output: a number other than 0 asks for that
            // identifier, and it must come back unchanged when it is free.
            uint64_t written = id;
            writable.InsertPoint(String("pins"), Point(int32_t(id), 0), String("x"), FeatureInfo(), written,
                                 ExistingObject::Keep);
            EXPECT_EQ(written, id);
        }
        uint64_t count = 0;
        writable.DeleteObjects(10, 20, count, String());
        EXPECT_EQ(count, 2u);
        // Each table is asked separately, so attributes or boxes left behind by deleted objects
        // would show. Object 21 lies outside the range and has one label, which gives one row per
        // table.
        EXPECT_EQ(Sqlite3(PathOf("cases.sqlite"), "SELECT id FROM zandrivel_object WHERE id >= 10; SELECT id FROM "
                                                  "zandrivel_attrib WHERE id >= 10; SELECT id FROM zandrivel_bounds "
                                                  "WHERE id >= 10;"),
                  "21\n21\n21\n");
    }
    {
        SCOPED_TRACE("an absent identifier");
        EXPECT_EQ(CodeOf([&] { store->LoadObjectById(99); }), Result::NotFound);
    }
    EXPECT_EQ(Sqlite3(PathOf("cases.sqlite"), "PRAGMA integrity_check;"), "ok\n");

    {
        SCOPED_TRACE("a store of point format 2, read back times 32");
        const std::string path = OnePointStore("legacy.sqlite");
        // Only the format number changes; the stored coordinates stay 5 and 7, so the factor must
        // be applied on reading.
        Sqlite3(path, "UPDATE zandrivel_global SET global_attrib_value = 2 WHERE global_attrib_name = 'point_format';");
        const std::unique_ptr<CMapDataBase> legacy = Open(path);
        EXPECT_EQ(LayerObjects(*legacy, "pins"), std::vector<std::string>{"pins 0 2048 Home [ 160,224]"});
        // The box is scaled after its upper edge was made: 6 times 32 is 192 and 8 times 32 is
        // 256, not 161 and 225.
        EXPECT_EQ(legacy->Extent(), Rect(160, 224, 192, 256));
    }
}

TEST_F(SqliteStoreTest, BrokenStoresAreRefused) {
    // Damage to the global rows, gaps in the layer ids and foreign views or triggers are found on
    // opening. Damage inside an object row, such as layer_id 7 where only layer 0 exists, lets the
    // store open and shows when that object is loaded. Where opening fails, onReading is not used.
    const struct {
        const char* name;
        const char* sql;
        uint32_t onOpening;
        // When opening succeeds: what reading the object gives.
        uint32_t onReading;
    } cases[] = {
        {"a missing global", "DELETE FROM zandrivel_global WHERE global_attrib_name = 'copyright';", Result::Corrupt,
         0},
        {"point format 5",
         "UPDATE zandrivel_global SET global_attrib_value = 5 WHERE global_attrib_name = 'point_format';",
         Result::Unimplemented, 0},
        {"x_axis_right 0",
         "UPDATE zandrivel_global SET global_attrib_value = 0 WHERE global_attrib_name = 'x_axis_right';",
         Result::Unimplemented, 0},
        {"a layer_id out of range", "UPDATE zandrivel_object SET layer_id = 7;", Result::Success, Result::Corrupt},
        {"a gap in the layer ids", "INSERT INTO zandrivel_layer VALUES(2, 'later');", Result::Corrupt, 0},
        {"object_type 3", "UPDATE zandrivel_object SET object_type = 3;", Result::Success, Result::Corrupt},
        {"a geometry blob cut short", "UPDATE zandrivel_object SET geometry = substr(geometry, 1, 2);", Result::Success,
         Result::Corrupt},
        {"a view", "CREATE VIEW pins AS SELECT * FROM zandrivel_object;", Result::Corrupt, 0},
        {"a trigger on zandrivel_object",
         "CREATE TRIGGER spy AFTER INSERT ON zandrivel_object BEGIN "
         "INSERT INTO zandrivel_global VALUES('spied', 1); END;",
         Result::Corrupt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = OnePointStore(std::string(c.name) + ".sqlite");
        // Empty output proves that the damage was done; otherwise the case would test a sound
        // store.
        ASSERT_EQ(Sqlite3(path, c.sql), "");
        std::unique_ptr<CMapDataBase> store;
        // The assignment happens only if Open returns, so the pointer stays null for a refused
        // store and the reading step is skipped.
        EXPECT_EQ(CodeOf([&] { store = Open(path); }), c.onOpening);
        if (store) {
            EXPECT_EQ(CodeOf([&] { store->LoadObjectById(1); }), c.onReading);
        }
    }
    {
        SCOPED_TRACE("a file of 15 bytes");
        // This is the SQLite header text without its closing zero, one byte short of the full 16.
        // A file too short for the header must give the same code as a foreign one.
        const Bytes header = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3'};
        EXPECT_EQ(CodeOf([&] { Open(Put("short.sqlite", header)); }), Result::UnknownDataFormat);
    }
    {
        SCOPED_TRACE("a map file, left to its own accessor");
        EXPECT_EQ(CodeOf([&] { Open(ZC_SAMPLE_MAP); }), Result::UnknownDataFormat);
    }
    {
        SCOPED_TRACE("a trigger added while the store is open never runs");
        const std::string path = OnePointStore("trigger-later.sqlite");
        // The store is opened before the trigger exists, so the check made on opening cannot catch
        // it. The insert below must succeed without firing it, and only a later opening refuses
        // the file.
        const std::unique_ptr<CMapDataBase> store = Open(path);
        ASSERT_EQ(Sqlite3(path, "CREATE TRIGGER spy AFTER INSERT ON zandrivel_object BEGIN "
                                "INSERT INTO zandrivel_global VALUES('spied', 1); END;"),
                  "");
        uint64_t id = 0;
        store->Writable()->InsertPoint(String("pins"), Point(1, 2), String(), FeatureInfo(), id, ExistingObject::Keep);
        EXPECT_EQ(Sqlite3(path, "SELECT count(*) FROM zandrivel_global WHERE global_attrib_name = 'spied';"), "0\n");
        EXPECT_EQ(CodeOf([&] { Open(path); }), Result::Corrupt);
    }
    {
        SCOPED_TRACE("a key");
        const std::string key = "secret";
        const std::string path = OnePointStore("key.sqlite");
        // The store itself opens without a key; it is the given key that leads to the refusal.
        EXPECT_EQ(CodeOf([&] { accessor.Open(InputStreamKind(0), nullptr, String(path.c_str()), &key); }),
                  Result::Unimplemented);
    }
}

TEST_F(SqliteStoreTest, ReplacingTakesThePlaceOfTheOldObject) {
    const std::unique_ptr<CMapDataBase> store = Create("replace.sqlite");
    MWritableMapDataBase& writable = *store->Writable();
    // Replace also works when the identifier is still free: the object is then simply inserted as
    // 5.
    uint64_t id = 5;
    writable.InsertPoint(String("pins"), Point(1, 1), String(u"Old\0a=1", 7), FeatureInfo(), id,
                         ExistingObject::Replace);
    id = 5;
    // Identifier 5 is taken, so Keep leaves the old object as it is and reports no error.
    writable.InsertPoint(String("pins"), Point(9, 9), String("Kept out"), FeatureInfo(), id, ExistingObject::Keep);
    // The object was inserted with a default FeatureInfo, and a point then reads back with the
    // word 2048.
    EXPECT_EQ(Describe(*store->LoadObjectById(5)), "pins 0 2048 Old|a=1 [ 1,1]");
    writable.InsertPoint(String("pins"), Point(2, 3), String("New"), FeatureInfo(), id, ExistingObject::Replace);
    EXPECT_EQ(id, 5u);
    EXPECT_EQ(Describe(*store->LoadObjectById(5)), "pins 0 2048 New [ 2,3]");
    // One row in each table shows that the old box and the old "a" attribute went with the
    // replaced object, and that the point kept out was not stored under another identifier.
    EXPECT_EQ(Sqlite3(PathOf("replace.sqlite"), "SELECT * FROM zandrivel_bounds; SELECT * FROM zandrivel_attrib;"),
              "5|2|3|3|4\n5|$|New\n");
}

TEST_F(SqliteStoreTest, FailedWritesSaySoAndChangeNothing) {
    const std::unique_ptr<CMapDataBase> store = Create("failing.sqlite");
    MWritableMapDataBase& writable = *store->Writable();
    uint64_t id = 0;
    writable.InsertPoint(String("pins"), Point(1, 1), String("A"), FeatureInfo(), id, ExistingObject::Keep);
    {
        SCOPED_TRACE("an empty geometry");
        // The identifier is set back to 0 before each insert because the last call left its own
        // number there, and with Keep a taken number would insert nothing.
        id = 0;
        EXPECT_EQ(CodeOf([&] {
                      writable.InsertOrReplace(MapObjectType::Line, String("empty"), OnCurveContour(), String(),
                                               FeatureInfo(), id, ExistingObject::Keep);
                  }),
                  Result::InvalidArgument);
    }
    {
        SCOPED_TRACE("a repeated attribute key keeps the first value");
        id = 0;
        // The 18 units are 1 for B, 7 for k=first, 8 for k=second and 2 separators.
        writable.InsertPoint(String("pins"), Point(2, 2), String(u"B\0k=first\0k=second", 18), FeatureInfo(), id,
                             ExistingObject::Keep);
        EXPECT_EQ(store->LoadObjectById(id)->StringAttribute(String("k")).ToUtf8(), "first");
    }
    // Without its attribute table every write with attributes fails inside SQLite.
    ASSERT_EQ(Sqlite3(PathOf("failing.sqlite"), "DROP TABLE zandrivel_attrib;"), "");
    {
        SCOPED_TRACE("one object into a new layer");
        id = 0;
        const uint32_t code = CodeOf([&] {
            writable.InsertPoint(String("lost"), Point(3, 3), String("C"), FeatureInfo(), id, ExistingObject::Keep);
        });
        // Codes above SqliteErrorBase stand for errors reported by SQLite, unlike the store's own
        // codes such as InvalidArgument.
        EXPECT_GT(code, uint32_t(Result::SqliteErrorBase));
        EXPECT_EQ(store->LayerCount(), 1u);
        // The extent still covers only (1, 1) and (2, 2). Had the failed point (3, 3) been
        // counted, the upper edge would be 4.
        EXPECT_EQ(store->Extent(), Rect(1, 1, 3, 3));
    }
    {
        SCOPED_TRACE("a batch");
        MapObjectList objects;
        // The object without a label needs no attribute row and could be written alone; the
        // labelled one fails. Both must be undone together, along with the new layer "batch".
        for (const char* label : {"", "D"}) {
            auto object =
                NewBasicMapObject(std::make_shared<const String>("batch"), MapObjectType::Point, nullptr, 0, 0);
            object->AppendContour().AppendPoint(OutlinePoint(4, 4));
            object->SetStringAttributes(String(label));
            objects.push_back(std::move(object));
        }
        EXPECT_GT(CodeOf([&] { writable.InsertObjects(objects, ExistingObject::Keep); }),
                  uint32_t(Result::SqliteErrorBase));
        EXPECT_EQ(store->LayerCount(), 1u);
    }
    // The two objects are A and B, and no row for "lost" or "batch" is left in the layer table.
    EXPECT_EQ(
        Sqlite3(PathOf("failing.sqlite"), "SELECT count(*) FROM zandrivel_object; SELECT * FROM zandrivel_layer;"),
        "2\n0|pins\n");
    {
        SCOPED_TRACE("the next layer takes the next id");
        id = 0;
        // Without attributes this insert never needs the dropped table. The failed layers must not
        // have used up ids: if "next" got an id other than 1, the gap would make the reopening
        // below fail as corrupt.
        writable.InsertPoint(String("next"), Point(5, 5), String(), FeatureInfo(), id, ExistingObject::Keep);
        // The table is put back with its columns and key before the store is opened again.
        ASSERT_EQ(Sqlite3(PathOf("failing.sqlite"), "CREATE TABLE zandrivel_attrib(id INTEGER NOT NULL, attrib_name "
                                                    "TEXT NOT NULL, attrib_value TEXT NOT NULL, PRIMARY KEY(id, "
                                                    "attrib_name));"),
                  "");
        const std::unique_ptr<CMapDataBase> reopened = Open(PathOf("failing.sqlite"));
        ASSERT_EQ(reopened->LayerCount(), 2u);
        EXPECT_EQ(reopened->Layers()[1]->ToUtf8(), "next");
        EXPECT_EQ(LayerObjects(*reopened, "next"), std::vector<std::string>{"next 0 2048  [ 5,5]"});
    }
}

TEST_F(SqliteStoreTest, ClonesSeeWhatOthersCommit) {
    const std::unique_ptr<CMapDataBase> store = Create("shared.sqlite");
    const std::unique_ptr<CMapDataBase> clone = store->Clone(CloneMode::Share);
    // The clone is asked before the write as well, so that a layer list or version it kept from
    // then would show up as stale afterwards.
    EXPECT_EQ(clone->LayerCount(), 0u);
    const uint64_t before = clone->Writable()->ContentVersion();
    uint64_t id = 0;
    store->Writable()->InsertPoint(String("new"), Point(100, 200), String("P"), FeatureInfo(), id,
                                   ExistingObject::Keep);
    EXPECT_EQ(clone->LayerCount(), 1u);
    EXPECT_EQ(clone->Extent(), Rect(100, 200, 101, 201));
    // Only a change of the version is required, not a certain step.
    EXPECT_NE(clone->Writable()->ContentVersion(), before);
    EXPECT_EQ(LayerObjects(*clone, "new"), std::vector<std::string>{"new 0 2048 P [ 100,200]"});
}

// Run under ThreadSanitizer too: each clone has its own connection.
TEST_F(SqliteStoreTest, OneCloneWritesWhileAnotherReads) {
    const std::unique_ptr<CMapDataBase> store = Create("threads.sqlite");
    std::unique_ptr<CMapDataBase> writer = store->Clone(CloneMode::Share);
    std::unique_ptr<CMapDataBase> reader = store->Clone(CloneMode::Share);
    constexpr int KObjects = 200;
    std::atomic<bool> done = false;
    // These two are plain variables: the reading thread writes them, and the test looks at them
    // only after join().
    uint32_t readerCode = Result::Success;
    size_t lastSeen = 0;
    std::thread reading([&] {
        // An exception leaving a thread's function ends the whole program, so a Result is turned
        // into a code inside the thread.
        readerCode = CodeOf([&] {
            while (!done.load()) {
                lastSeen = LayerObjects(*reader, "pins").size();
            }
            // The last round of the loop may have started before the final insert. This reading
            // comes after done was seen, thus after all inserts, and must find all 200 objects.
            lastSeen = LayerObjects(*reader, "pins").size();
        });
    });
    const uint32_t writerCode = CodeOf([&] {
        for (int i = 0; i < KObjects; ++i) {
            uint64_t id = 0;
            writer->Writable()->InsertPoint(String("pins"), Point(i, i), String("p"), FeatureInfo(), id,
                                            ExistingObject::Keep);
        }
    });
    // This is reached even when the writer throws a Result, since CodeOf catches it; otherwise the
    // reader would loop for ever.
    done = true;
    reading.join();
    EXPECT_EQ(writerCode, Result::Success);
    EXPECT_EQ(readerCode, Result::Success);
    EXPECT_EQ(lastSeen, size_t(KObjects));
}

// Every object of the data base, in its context order.
MapObjectList AllObjects(CMapDataBase& dataBase) {
    MapObjectList objects;
    // The region is the data base's own extent, so it leaves no object out.
    dataBase.LoadObjectsInAllLayers(
        ClipRegion(dataBase.Extent()),
        [&](MapObjectPointer object) {
            objects.push_back(std::move(object));
            return true;
        },
        nullptr);
    return objects;
}

// The layer and label of the first object found: objects of equal rank come
// in each data base's own order.
std::string FirstFound(CMapDataBase& dataBase, const char16_t* text) {
    FindParam param;
    param.text = String(text);
    param.flags = StringMatchFlags::Loose;
    param.timeOut = 0;
    const MapObjectList found = FindInDataBaseList({&dataBase}, param, ClipRegion(Rect()), ClipRegion(Rect()));
    // Nothing found gives an empty string, which cannot equal the expected layer and label.
    return found.empty() ? std::string() : found.front()->LayerName()->ToUtf8() + " " + found.front()->Label().ToUtf8();
}

std::string FirstAddress(CMapDataBase& dataBase) {
    AddressFindParam param;
    // The street lacks the first "a" of Kungsgatan, so the search has to tolerate a misspelling.
    param.street = String(u"Kungsgtan");
    param.building = String(u"16");
    param.locality = String(u"Göteborg");
    param.flags = StringMatchFlags(62);
    std::string first;
    dataBase.FindAddress(
        [&](MapObjectPointer object) {
            // The callback can be called for several objects; only the first is kept.
            if (first.empty())
                first = Describe(*object);
            return true;
        },
        param, nullptr);
    return first;
}

TEST_F(SqliteStoreTest, TheAddressMapRoundTrips) {
    const std::unique_ptr<CMemoryMapDataBase> memory = Testing::MakeAddressTestMap();
    {
        // The same map goes to disk in two ways: saved as a whole, and inserted as one batch into
        // a new store. The batch carries only objects, so the projection is given on creation. The
        // block closes the second store before both files are opened.
        memory->SaveToFile(String(PathOf("saved.sqlite").c_str()), MapFileType::Sqlite, &accessor);
        const std::unique_ptr<CMapDataBase> store = Create("inserted.sqlite", memory->GetProjection());
        store->Writable()->InsertObjects(AllObjects(*memory), ExistingObject::Keep);
    }
    const std::string expectedAddress = FirstAddress(*memory);
    // If the memory map found no address, comparing two empty strings below would prove nothing.
    ASSERT_FALSE(expectedAddress.empty());
    for (const char* name : {"saved.sqlite", "inserted.sqlite"}) {
        SCOPED_TRACE(name);
        const std::unique_ptr<CMapDataBase> store = Open(PathOf(name));
        // Layers are compared by name, so their order in the store is free; the equal count rules
        // out extra ones.
        ASSERT_EQ(store->LayerCount(), memory->LayerCount());
        for (size_t i = 0; i < memory->LayerCount(); ++i) {
            const std::string layer = memory->Layers()[i]->ToUtf8();
            SCOPED_TRACE(layer);
            EXPECT_EQ(LayerObjects(*store, layer.c_str()), LayerObjects(*memory, layer.c_str()));
        }
        EXPECT_EQ(FirstFound(*store, u"Kungsgatan"), "road/minor Kungsgatan");
        // The fixed text above pins the result, and this line ties it to what the memory data base
        // gives for the same search.
        EXPECT_EQ(FirstFound(*store, u"Kungsgatan"), FirstFound(*memory, u"Kungsgatan"));
        EXPECT_EQ(FirstAddress(*store), expectedAddress);
    }
}

TEST_F(SqliteStoreTest, AFailedSaveKeepsTheOldFile) {
    const std::string path = OnePointStore("kept.sqlite");
    // The rows include the geometry, so a partly overwritten object would change this text.
    const std::string before = Sqlite3(path, "SELECT * FROM zandrivel_object;");
    MapDataBaseSpec spec;
    CMemoryMapDataBase memory(spec);
    uint64_t id = 0;
    // This layer can be encoded, so the save has good data beside the layer that fails.
    memory.InsertPoint(String("a"), Point(1, 1), String("fine"), FeatureInfo(), id, ExistingObject::Keep);
    // Points further apart than 32 bits cannot be encoded, so this layer fails.
    id = 0;
    // Each end fits into 32 bits, but the step between them is 4000000000, above the signed limit
    // of 2147483647.
    memory.InsertOrReplace(MapObjectType::Line, String("b"), Line({{-2000000000, 0}, {2000000000, 0}}), String(),
                           FeatureInfo(), id, ExistingObject::Keep);
    EXPECT_EQ(CodeOf([&] { memory.SaveToFile(String(path.c_str()), MapFileType::Sqlite, &accessor); }),
              Result::Corrupt);
    EXPECT_EQ(Sqlite3(path, "SELECT * FROM zandrivel_object;"), before);
    // A file left over from the failed save would make the count three.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(m_directory))
        ++files;
    // The store and the sqlite3 program's script.
    EXPECT_EQ(files, 2u);
    // Saving as SQLite needs an accessor; without one the call is refused with a different code
    // than the failed encoding.
    EXPECT_EQ(CodeOf([&] { memory.SaveToFile(String(path.c_str()), MapFileType::Sqlite, nullptr); }),
              Result::Unimplemented);
}

} // namespace
} // namespace ZandrivelCore
