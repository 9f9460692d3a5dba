/*
 * Checks the part of opening a map that the accessor base class does itself: it makes a stream for
 * the path, passes it to OpenFromStream and sees to the data base's name. The small accessor and
 * data base here do nothing but take over that stream, so its arrival can be checked. What the
 * base class does not offer must throw Unimplemented, and a missing file must throw NotFound.
 */
#include "mapdata/db/MapDataAccessor.h"

#include "foundation/core/Result.h"
#include "foundation/io/InputStream.h"
#include "foundation/io/SimpleFileInputStream.h"
#include "mapdata/db/MapDataBase.h"
#include "mapdata/db/MapDataBaseSpec.h"
#include "mapdata/db/MapDataContext.h"
#include "support/FileTestSupport.h"

#include <gtest/gtest.h>

using namespace ZandrivelCore;

namespace {

// A data base that only keeps its stream.
class TStreamDataBase final : public CMapDataBase {
public:
    // Ownership of the stream moves through to the base class, which keeps it for as long as the
    // data base lives.
    explicit TStreamDataBase(std::unique_ptr<InputStream> stream) : CMapDataBase(std::move(stream)) {}
    // These tests read no objects, so a request for a context is answered with an error.
    std::unique_ptr<CMapDataContext> CreateContext() override { throw Result(Result::Unimplemented); }
};

class TStreamAccessor final : public CMapDataAccessor {
public:
    // The one step that a kind of map has to supply; Open reaches it once the file's stream
    // exists.
    std::unique_ptr<CMapDataBase> OpenFromStream(std::unique_ptr<InputStream> stream) override {
        return std::make_unique<TStreamDataBase>(std::move(stream));
    }
};

using MapDataAccessorTest = Testing::FileTest;

TEST_F(MapDataAccessorTest, OpenHandsTheFileStreamOverAndNamesTheDataBase) {
    // Writes a file of 10 bytes, so the length read through the data base's stream shows that it
    // is this file.
    const std::string path = Put("map.bin", Testing::Counting(10));
    TStreamAccessor accessor;
    std::unique_ptr<CMapDataBase> dataBase = accessor.Open(InputStreamKind::Simple, nullptr, String(path), nullptr);
    EXPECT_EQ(dataBase->Name(), path);
    // Asserted because the next line goes through the pointer.
    ASSERT_NE(dataBase->Stream(), nullptr);
    EXPECT_EQ(dataBase->Stream()->Length(), 10);
}

TEST_F(MapDataAccessorTest, AMissingFileIsNotFound) {
    TStreamAccessor accessor;
    // The lambda lets ResultOf catch the thrown result and return its code. The path lies in the
    // test's own directory, where no such file was written.
    EXPECT_EQ(ResultOf([&] { accessor.Open(InputStreamKind::Simple, nullptr, String(PathOf("none.bin")), nullptr); }),
              Result::NotFound);
}

TEST_F(MapDataAccessorTest, ADataBaseMadeFromAStreamTakesItsName) {
    const std::string path = Put("named.bin", Testing::Counting(4));
    // No accessor takes part here, so the name can come from nowhere but the stream passed to the
    // constructor.
    TStreamDataBase dataBase(std::make_unique<SimpleFileInputStream>(path, 1024));
    EXPECT_EQ(dataBase.Name(), path);
}

TEST(MapDataAccessor, OnlineOpeningAndCreationAreUnimplementedInTheBase) {
    TStreamAccessor accessor;
    // TStreamAccessor overrides neither call, so both reach the base class, which throws without
    // trying to connect.
    EXPECT_EQ(ResultOf([&] { accessor.OpenByName(String("https://example.invalid/map"), nullptr); }),
              Result::Unimplemented);
    EXPECT_EQ(ResultOf([&] { accessor.Create(MapDataBaseSpec()); }), Result::Unimplemented);
}

} // namespace
