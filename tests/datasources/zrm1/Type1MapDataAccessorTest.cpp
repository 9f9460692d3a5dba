/*
 * Runs the map file accessor against real files on disk and checks the result code for each kind
 * of input. A readable map opens, while a newer major version, a file of another format and a
 * missing file each give their own code. The operations the accessor does not offer are checked at
 * the end.
 */
#include "datasources/zrm1/Type1MapDataAccessor.h"

#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/io/InputStream.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/db/MapDataBaseSpec.h"
#include "support/FileTestSupport.h"
#include "support/zrm1/Zrm1Writer.h"

#include <gtest/gtest.h>

using namespace ZandrivelCore;
using namespace ZandrivelCore::Testing;

using Type1MapDataAccessor = FileTest;

// TEST_F takes the fixture's name as the suite name, which is why FileTest is given an alias.
TEST_F(Type1MapDataAccessor, OpensFilesAndRefusesWhatItDoesNotRead) {
    const std::string map = Put("map.zrm1", WriteZrm1(SmallZrm1Spec()).bytes);
    // Differs from the good map only in its major version, so the refusal can come from nothing
    // else.
    Zrm1Spec newer = SmallZrm1Spec();
    newer.major = 9;
    const std::string newerMap = Put("newer.zrm1", WriteZrm1(newer).bytes);
    const std::string text = Put("notes.txt", Bytes(64, 'x'));
    CType1MapDataAccessor accessor;
    // Drops the opened data base and keeps only the result code.
    const auto open = [&](const std::string& name) {
        return ResultOf([&] { accessor.Open(InputStreamKind::MemoryMapped, nullptr, String(name.c_str()), nullptr); });
    };
    const struct {
        const char* name;
        std::string file;
        uint32_t code;
    } cases[] = {
        {"a map", map, Result::Success},
        {"major version 9", newerMap, Result::UnsupportedVersion},
        {"no map: passed on", text, Result::UnknownDataFormat},
        {"missing", PathOf("missing.zrm1"), Result::NotFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(open(c.file), c.code);
    }
    // Opens the same map through another kind of stream, this time keeping the data base to
    // inspect its name and format.
    auto dataBase = accessor.Open(InputStreamKind::BufferedPrivateCache, nullptr, String(map.c_str()), nullptr);
    EXPECT_EQ(dataBase->Name(), map);
    EXPECT_EQ(dataBase->FormatKind(), MapFileType::Zrm1);
    EXPECT_EQ(ResultOf([&] { accessor.OpenByName(String("https://maps.example/x.zrm1"), nullptr); }),
              Result::Unimplemented);
    EXPECT_EQ(ResultOf([&] { accessor.Create(MapDataBaseSpec()); }), Result::Unimplemented);
    EXPECT_EQ(accessor.DataType(), MapDataType::None);
}
