/*
 * Checks how an engine opens maps and fonts, and how a map data set loads maps through it. The
 * engine asks its accessors in the order they were added: one that passes on a name lets the next
 * try, while one that opens the map or refuses it with an error ends the search. The fixture's
 * logging fakes let the tests compare which accessors were asked as well as the result codes.
 * Later tests use engines with the program's own accessors and load, copy and draw with fonts.
 */
#include "rendering/dataset/FrameworkEngine.h"

#include "datasources/mvt/VectorTileAccessor.h"
#include "datasources/online/OnlineType1MapDataAccessor.h"
#include "datasources/zrm1/Type1MapDataAccessor.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/io/InputStream.h"
#include "graphics/context/32BitColorBitmapGraphicsContext.h"
#include "graphics/context/Engine.h"
#include "graphics/text/Font.h"
#include "graphics/text/TextRun.h"
#include "mapdata/db/MapDataAccessor.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/db/MapDataBaseSpec.h"
#include "mapdata/db/MemoryMapDataBase.h"
#include "rendering/dataset/FrameworkMapDataSet.h"
#include "rendering/draw/BuiltInFont.h"
#include "support/FakeMapDataAccessor.h"
#include "support/FileTestSupport.h"
#include "support/TextTestSupport.h"
#include "support/zrm1/Zrm1Writer.h"

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

namespace {

// Files made by the test-only ZRM1 writer and a few that are no maps, and an
// engine whose ZRM1 accessor sits between two fakes: one offered every name
// first and one offered what the ZRM1 accessor passes on.
class MapOpening : public FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        mainPath = Put("main.zrm1", WriteZrm1(SmallZrm1Spec()).bytes);
        secondPath = Put("second.zrm1", WriteZrm1(SmallZrm1Spec()).bytes);
        Zrm1Spec newer = SmallZrm1Spec();
        newer.major = 9;
        newerPath = Put("newer.zrm1", WriteZrm1(newer).bytes);
        // This file opens without error, but its projection differs from that of main.zrm1. The
        // engine therefore succeeds with it, while a set over main.zrm1 refuses it as
        // Incompatible.
        Zrm1Spec utm = SmallZrm1Spec();
        utm.projection = Zrm1ProjectionSpec::Utm(32, 1, 0);
        utmPath = Put("utm.zrm1", WriteZrm1(utm).bytes);
        textPath = Put("notes.txt", Bytes{'n', 'o', ' ', 'm', 'a', 'p', '\n'});
        engine = std::make_shared<FrameworkEngine>();
        engine->AddMapDataAccessor(std::make_unique<TFakeMapDataAccessor>("first", log));
        engine->AddMapDataAccessor(std::make_unique<CType1MapDataAccessor>());
        engine->AddMapDataAccessor(std::make_unique<TFakeMapDataAccessor>("last", log));
    }

    // Gives the code of opening a map and drops the data base itself. ResultOf turns a thrown
    // Result into its code, and a call that throws nothing counts as Success.
    uint32_t EngineOpen(const std::string& name, const std::string& key = {}) {
        return ResultOf(
            [&] { engine->OpenMapDataBase(InputStreamKind::BufferedSharedCache, String(name.c_str()), key); });
    }

    std::shared_ptr<TAccessorLog> log = std::make_shared<TAccessorLog>();
    std::shared_ptr<FrameworkEngine> engine;
    std::string mainPath, secondPath, newerPath, utmPath, textPath;
};

TEST_F(MapOpening, HandlesOfTheBuiltInAndAddedMaps) {
    FrameworkMapDataSet set(engine, InputStreamKind::BufferedSharedCache, String(mainPath.c_str()), "");
    EXPECT_EQ(set.MapCount(), 2u);
    EXPECT_EQ(set.MainMap()->Name(), mainPath);
    EXPECT_FALSE(set.MainMap()->Settings().expired());
    const auto main = set.MainMap();
    const auto writable = set.WritableMap();
    // Handles are given out upwards from 65536: the main map takes that one, the writable map
    // 65537. Handle 0 is a second way to reach the writable map.
    EXPECT_EQ(set.MapByHandle(65536, HandleMiss::Throw), main);
    EXPECT_EQ(set.MapByHandle(65537, HandleMiss::Throw), writable);
    EXPECT_EQ(set.MapByHandle(0, HandleMiss::Throw), writable);
    // 65538 is the next free number. The caller chooses whether a miss gives null or throws; after
    // the load below the same number finds the second map.
    EXPECT_EQ(set.MapByHandle(65538, HandleMiss::ReturnNull), nullptr);
    EXPECT_EQ(ResultOf([&] { set.MapByHandle(65538, HandleMiss::Throw); }), Result::InvalidArgument);
    EXPECT_EQ(set.LastMapHandle(), 65537);
    EXPECT_EQ(set.LoadMap(InputStreamKind::BufferedSharedCache, String(secondPath.c_str()), ""), Result::Success);
    EXPECT_EQ(set.MapCount(), 3u);
    EXPECT_EQ(set.LastMapHandle(), 65538);
    EXPECT_EQ(set.MapByHandle(65538, HandleMiss::Throw)->Name(), secondPath);
    // Both files have the layers of the small map; each name comes once, in order.
    const std::vector<String> layers = set.LayerNames();
    ASSERT_FALSE(layers.empty());
    // Strict less-than between neighbours proves order and uniqueness at once, since of two equal
    // names neither is less than the other.
    for (size_t index = 1; index < layers.size(); ++index)
        EXPECT_TRUE(layers[index - 1].LessThan(layers[index])) << layers[index].ToUtf8();
    // The argument is a position, not a handle: 0 is the main map, 1 the writable one, 2 the map
    // just loaded. Position 3 is past the end and gives null.
    const auto metaData = set.MapMetaDataAt(0);
    ASSERT_TRUE(metaData);
    EXPECT_EQ(metaData->dataSetName, "Zandrivel test map");
    EXPECT_FALSE(set.MapMetaDataAt(1)) << "the writable map has none";
    EXPECT_FALSE(set.MapMetaDataAt(3));
}

TEST_F(MapOpening, CodesAndWhichAccessorsAreAsked) {
    // The two codes differ where no file exists (MapNotFound becomes NotFound) and for the other
    // projection, which the set refuses and the engine does not. The asked list covers the
    // engine's own call, not the set's.
    const struct {
        const char* name;
        std::string mapName;
        uint32_t engineCode;
        uint32_t loadMapCode;
        std::vector<std::string> asked;
    } cases[] = {
        {"a map file", secondPath, Result::Success, Result::Success, {"first:Open"}},
        {"a missing file", PathOf("missing.zrm1"), Result::MapNotFound, Result::NotFound, {"first:Open"}},
        {"a file that is no map",
         textPath,
         Result::UnknownDataFormat,
         Result::UnknownDataFormat,
         {"first:Open", "last:Open"}},
        {"major version 9 ends the search",
         newerPath,
         Result::UnsupportedVersion,
         Result::UnsupportedVersion,
         {"first:Open"}},
        {"https: goes to OpenByName only",
         "https://maps.example/x.zrm1",
         Result::UnknownDataFormat,
         Result::UnknownDataFormat,
         {"first:OpenByName", "last:OpenByName"}},
        {"http: goes to OpenByName only",
         "http:x",
         Result::UnknownDataFormat,
         Result::UnknownDataFormat,
         {"first:OpenByName", "last:OpenByName"}},
        {"http without a colon is a file",
         "http//maps.example/x.zrm1",
         Result::MapNotFound,
         Result::NotFound,
         {"first:Open"}},
        {"HTTPS: in capitals is a file",
         "HTTPS://maps.example/x.zrm1",
         Result::MapNotFound,
         Result::NotFound,
         {"first:Open"}},
        {"another projection", utmPath, Result::Success, Result::Incompatible, {"first:Open"}},
        {"an empty name", "", Result::InvalidArgument, Result::InvalidArgument, {"first:Open"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // From the second row on the log still holds what the previous row's set and LoadMap
        // caused on the shared engine. Those entries would spoil the comparison below.
        log->Take();
        EXPECT_EQ(EngineOpen(c.mapName), c.engineCode);
        EXPECT_EQ(log->Take(), c.asked);
        // A new set for each row starts at 2 maps, so a good load gives 3 and a refused one must
        // leave both count and counter alone. It is made after the log was compared, as opening
        // the main map goes through the same accessors.
        FrameworkMapDataSet set(engine, InputStreamKind::BufferedSharedCache, String(mainPath.c_str()), "");
        const int32_t counter = set.ChangeCounter();
        EXPECT_EQ(set.LoadMap(InputStreamKind::BufferedSharedCache, String(c.mapName.c_str()), ""), c.loadMapCode);
        EXPECT_EQ(set.MapCount(), c.loadMapCode == Result::Success ? 3u : 2u);
        EXPECT_EQ(set.ChangeCounter(), counter + (c.loadMapCode == Result::Success ? 1 : 0));
    }
}

TEST_F(MapOpening, KeysReachTheAccessorsUnchanged) {
    std::vector<std::string> keys;
    auto keyed = std::make_shared<FrameworkEngine>();
    keyed->AddMapDataAccessor(
        std::make_unique<TFakeMapDataAccessor>("fake", log, [&](const MString&, const std::string* key) {
            keys.push_back(key ? *key : "<none>");
            MapDataBaseSpec spec;
            return std::make_unique<CMemoryMapDataBase>(spec);
        }));
    // One name goes through OpenByName and the other through Open, so both routes are covered. Two
    // names times two keys give four entries, and the comma shows that a key is not split on its
    // way.
    for (const char* name : {"https://maps.example/x.zrm1", "plain.zrm1"}) {
        for (const std::string key : {"", "s3cr,et"}) {
            keyed->OpenMapDataBase(InputStreamKind::BufferedSharedCache, String(name), key);
        }
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"<none>", "s3cr,et", "<none>", "s3cr,et"}));
}

TEST_F(MapOpening, NoAccessorMeansUnknownFormat) {
    // The default constructor adds no accessors, so even a good map file ends as
    // UnknownDataFormat, and no accessor is there to create a store.
    FrameworkEngine bare;
    EXPECT_EQ(
        ResultOf([&] { bare.OpenMapDataBase(InputStreamKind::BufferedSharedCache, String(mainPath.c_str()), ""); }),
        Result::UnknownDataFormat);
    EXPECT_EQ(ResultOf([&] { bare.CreateMapDataBase(MapDataType::Sqlite, MapDataBaseSpec()); }), Result::Unimplemented);
}

TEST_F(MapOpening, LoadingANameTwiceLeavesTheCounter) {
    FrameworkMapDataSet set(engine, InputStreamKind::BufferedSharedCache, String(mainPath.c_str()), "");
    ASSERT_EQ(set.LoadMap(InputStreamKind::BufferedSharedCache, String(secondPath.c_str()), ""), Result::Success);
    const int32_t counter = set.ChangeCounter();
    EXPECT_EQ(set.LoadMap(InputStreamKind::BufferedSharedCache, String(secondPath.c_str()), ""),
              Result::MapAlreadyLoaded);
    // The main map counts as loaded too, and another stream kind does not make its name a
    // different map.
    EXPECT_EQ(set.LoadMap(InputStreamKind::MemoryMapped, String(mainPath.c_str()), ""), Result::MapAlreadyLoaded);
    EXPECT_EQ(set.ChangeCounter(), counter);
    EXPECT_EQ(set.MapCount(), 3u);
}

TEST_F(MapOpening, TheProgramEngineOpensZrm1FilesAndMakesStores) {
    // Passing a String picks the constructor that adds the program's own accessors. The positions
    // checked below matter because names are offered in that order.
    FrameworkEngine program{String()};
    ASSERT_EQ(program.MapDataAccessors().size(), 4u);
    EXPECT_EQ(program.MapDataAccessors()[0]->DataType(), MapDataType::None);
    // Online ZRM1 maps come after the files, map stores after them.
    EXPECT_TRUE(dynamic_cast<const OnlineType1MapDataAccessor*>(program.MapDataAccessors()[1].get()));
    EXPECT_EQ(program.MapDataAccessors()[2]->DataType(), MapDataType::Sqlite);
    // Vector-tile services last: an online name without ".zrm1" is passed on
    // to it, which finds no service at the address.
    EXPECT_TRUE(dynamic_cast<const Mvt::Accessor*>(program.MapDataAccessors()[3].get()));
    // Had each accessor passed the name on, the code would be UnknownDataFormat. InternetIoError
    // shows that one took the name and tried to connect.
    EXPECT_EQ(ResultOf([&] {
                  program.OpenMapDataBase(InputStreamKind::MemoryMapped, String("https://127.0.0.1:1/x.mvt"), "");
              }),
              Result::InternetIoError);
    auto dataBase = program.OpenMapDataBase(InputStreamKind::MemoryMapped, String(mainPath.c_str()), "");
    EXPECT_EQ(dataBase->Name(), mainPath);
    EXPECT_EQ(dataBase->FormatKind(), MapFileType::Zrm1);
    EXPECT_EQ(ResultOf([&] { program.CreateMapDataBase(MapDataType::Sqlite, MapDataBaseSpec()); }),
              Result::InvalidArgument)
        << "a store needs a file name";
    MapDataBaseSpec spec;
    spec.fileName = String((std::string(ZC_BINARY_DIR) + "/program-engine.sqlite").c_str());
    EXPECT_EQ(program.CreateMapDataBase(MapDataType::Sqlite, spec)->FormatKind(), MapFileType::Sqlite);
}

// Draws a word with the engine's first font and counts the pixels drawn.
int PixelsOfText(const std::shared_ptr<CEngine>& engine) {
    Font font(engine, TextTest::SpecOf("", 24));
    C32BitColorBitmapGraphicsContext context(engine, 120, 40);
    context.SetColor(Color(0xFF000000));
    TextRunResult result;
    EXPECT_EQ(DrawTextRun(font, &context, String(u"Zürich"), Point2<double>{4, 30}, TextRunParam(), result),
              Result::Success);
    const Bitmap& bitmap = *context.GetBitmap();
    int drawn = 0;
    // The bounds match the context's 120 by 40 pixels. ORing a pixel's four bytes counts it once
    // however many are set; colour 0xFF000000 has a single nonzero byte, so none of the four may
    // be left out. Untouched pixels must be zero in all four.
    for (int y = 0; y < 40; y++) {
        for (int x = 0; x < 120; x++)
            drawn += (bitmap.Row(y)[x * 4] | bitmap.Row(y)[x * 4 + 1] | bitmap.Row(y)[x * 4 + 2] |
                      bitmap.Row(y)[x * 4 + 3]) != 0;
    }
    return drawn;
}

TEST(FrameworkEngine, TheBuiltInFontDrawsTextWhenNoFontIsNamed) {
    FrameworkEngine engine{String()};
    ASSERT_EQ(engine.Engine()->Typefaces().Resources().size(), 1u);
    const auto typeface = engine.Engine()->FindTypeface(FontSpec(), 0);
    ASSERT_TRUE(typeface);
    // rfind from position 0 can match just at the start, so this is a prefix test and a longer
    // name still passes.
    EXPECT_EQ(typeface->Spec().name.ToUtf8().rfind("DejaVu Sans", 0), 0u) << typeface->Spec().name.ToUtf8();
    for (uint32_t codePoint : {uint32_t('A'), uint32_t(0xFC), uint32_t(0x0141), uint32_t(0x20AC)})
        EXPECT_TRUE(typeface->HasGlyph(codePoint)) << codePoint;
    EXPECT_FALSE(typeface->HasGlyph(0x0416)) << "Cyrillic is outside the Latin subset";
    // Of 4800 pixels, more than 100 must be set: enough to prove that glyphs were drawn without
    // tying the test to their exact shape.
    EXPECT_GT(PixelsOfText(engine.Engine()), 100);
}

TEST(FrameworkEngine, FontCases) {
    // A named font that cannot be read still gives an engine, without typefaces.
    uint32_t code = 1;
    // New gives back an engine and writes a result code. An unreadable font leaves the code at
    // Success, so the empty typeface list is what shows the failure.
    auto unreadable = FrameworkEngine::New(String("/nonexistent/font.ttf"), code);
    EXPECT_EQ(code, Result::Success);
    ASSERT_TRUE(unreadable);
    EXPECT_TRUE(unreadable->Engine()->Typefaces().Resources().empty());
    EXPECT_EQ(unreadable->MapDataAccessors().size(), 4u);
    // A font no accessor reads.
    const std::string notes = std::string(ZC_BINARY_DIR) + "/CTestTestfile.cmake";
    EXPECT_EQ(unreadable->LoadFont(String(notes.c_str())), Result::UnknownDataFormat);
    const std::string junk(300, 'x');
    EXPECT_EQ(
        unreadable->LoadFontFromMemory(reinterpret_cast<const uint8_t*>(junk.data()), junk.size(), FontBytes::Copied),
        Result::UnknownDataFormat);
    EXPECT_TRUE(unreadable->Engine()->Typefaces().Resources().empty());
    // A named font that can be read, and one added from memory.
    auto named = FrameworkEngine::New(String(TextTest::KDejaVuSerif), code);
    ASSERT_EQ(code, Result::Success);
    ASSERT_EQ(named->Engine()->Typefaces().Resources().size(), 1u);
    const std::span<const uint8_t> builtIn = BuiltInFontData();
    EXPECT_EQ(named->LoadFontFromMemory(builtIn.data(), builtIn.size(), FontBytes::Copied), Result::Success);
    EXPECT_EQ(named->Engine()->Typefaces().Resources().size(), 2u);

    // The copy lists as many typefaces but has a graphics engine and settings object of its own.
    // Drawing with it proves that the copied fonts work and are not merely listed.
    auto withFonts = named->Copy(code, FontCopy::With);
    ASSERT_EQ(code, Result::Success);
    EXPECT_EQ(withFonts->Engine()->Typefaces().Resources().size(), 2u);
    EXPECT_NE(withFonts->Engine(), named->Engine());
    EXPECT_NE(withFonts->Settings(), named->Settings());
    EXPECT_EQ(withFonts->MapDataAccessors().size(), 4u);
    EXPECT_GT(PixelsOfText(withFonts->Engine()), 100);
    // Leaving the fonts out keeps the four accessors, but a typeface lookup then finds nothing: no
    // built-in font is put in their place.
    auto withoutFonts = named->Copy(code, FontCopy::Without);
    ASSERT_EQ(code, Result::Success);
    EXPECT_TRUE(withoutFonts->Engine()->Typefaces().Resources().empty());
    EXPECT_FALSE(withoutFonts->Engine()->FindTypeface(FontSpec(), 0));
    EXPECT_EQ(withoutFonts->MapDataAccessors().size(), 4u);
}

} // namespace
