#include "foundation/io/FileBufferCache.h"

#include "foundation/core/Result.h"
#include "foundation/io/BufferedFileInputStream.h"
#include "support/FileTestSupport.h"

#include <cstring>
#include <fcntl.h>
#include <random>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ZandrivelCore {
namespace {

using Testing::Bytes;
using Testing::RandomBytes;
using List = FileBufferIndex::List;

// What the cache does on a fetch: look up, and on a miss put the new block.
void Use(FileBufferIndex& index, int64_t block) {
    FileBufferKey key{1, block};
    if (!index.Get(key))
        index.Put(key, std::make_shared<FileBuffer>());
}

TEST(FileBufferIndex, BlocksUsedOnceGiveWayAndAreRemembered) {
    FileBufferIndex index(1024);
    for (int64_t block = 0; block < 1025; ++block)
        Use(index, block);
    EXPECT_EQ(index.Size(List::T1), 1024u);
    EXPECT_EQ(index.Size(List::T2), 0u);
    EXPECT_EQ(index.Where({1, 0}), List::B1);
    EXPECT_EQ(index.Target(), 0u);

    Use(index, 0); // wanted again after eviction: the recency target grows
    EXPECT_EQ(index.Target(), 1u);
    EXPECT_EQ(index.Where({1, 0}), List::T2);
    EXPECT_EQ(index.Where({1, 1}), List::B1) << "the front of T1 was evicted";
    EXPECT_EQ(index.Size(List::T1), 1023u);

    Use(index, 500); // a second use moves a block to the back of T2
    EXPECT_EQ(index.Where({1, 500}), List::T2);
    EXPECT_EQ(index.Size(List::T2), 2u);
}

TEST(FileBufferIndex, BlocksUsedAgainSurviveARunOfBlocksUsedOnce) {
    FileBufferIndex index(8);
    for (int round = 0; round < 2; ++round)
        for (int64_t block = 0; block < 4; ++block)
            Use(index, block);
    for (int64_t block = 100; block < 200; ++block)
        Use(index, block);
    for (int64_t block = 0; block < 4; ++block)
        EXPECT_EQ(index.Where({1, block}), List::T2) << block;
    EXPECT_LE(index.Size(List::T1) + index.Size(List::T2), 8u);
    EXPECT_LE(index.Size(List::B1), 8u);
    index.RemoveFile(1);
    for (List list : {List::T1, List::T2, List::B1, List::B2})
        EXPECT_EQ(index.Size(list), 0u);
}

// The replacement rule picks no list when T2 is empty and T1 stands exactly at
// the target p; a full cache must still give up a block there.
TEST(FileBufferIndex, NeverHoldsMoreBlocksThanItsCapacity) {
    const struct {
        const char* name;
        uint64_t capacity;
        std::vector<int64_t> blocks;
    } cases[] = {
        {"hit in B1 with T2 empty and T1 at the target", 1, {1, 2, 1}},
        {"new block with T2 empty and T1 at the target", 1, {1, 2, 1, 3, 4}},
        {"hit in B1 raising the target to a larger capacity", 2, {1, 2, 3, 1, 4, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FileBufferIndex index(c.capacity);
        for (int64_t block : c.blocks) {
            Use(index, block);
            EXPECT_LE(index.Size(List::T1) + index.Size(List::T2), c.capacity) << "after block " << block;
            EXPECT_TRUE(index.Where({1, block}) == List::T1 || index.Where({1, block}) == List::T2)
                << "the block just used is cached";
        }
    }
    // Any mixture of new blocks and blocks wanted again.
    std::mt19937 random(5);
    for (uint64_t capacity = 1; capacity <= 4; ++capacity) {
        SCOPED_TRACE(capacity);
        FileBufferIndex index(capacity);
        for (int step = 0; step < 2000; ++step) {
            Use(index, int64_t(random() % (3 * capacity)));
            ASSERT_LE(index.Size(List::T1) + index.Size(List::T2), capacity) << "step " << step;
        }
    }
}

class FileBufferCacheTest : public Testing::FileTest {};

TEST_F(FileBufferCacheTest, CachedBlocksAreServedWithoutReadingTheFile) {
    Bytes bytes = RandomBytes(100000, 1);
    std::string path = Put("data", bytes);
    auto cache = std::make_shared<FileBufferCache>();
    BufferedFileInputStream stream(cache, path, nullptr);
    EXPECT_EQ(stream.ReadByte(), bytes[0]);
    ASSERT_EQ(::truncate(path.c_str(), 0), 0); // from now on only the cache has the bytes
    stream.Seek(70000);
    stream.Seek(40000);
    const uint8_t* data;
    size_t length;
    stream.Read(data, length);
    ASSERT_EQ(length, 65536u - 40000u);
    EXPECT_EQ(Bytes(data, data + length), Bytes(bytes.begin() + 40000, bytes.begin() + 65536));
}

TEST_F(FileBufferCacheTest, FilesAreCachedApartAndForgottenWhenClosed) {
    std::string first = Put("first", RandomBytes(1000, 2));
    std::string second = Put("second", RandomBytes(1000, 3));
    auto cache = std::make_shared<FileBufferCache>();
    {
        BufferedFileInputStream a(cache, first, nullptr);
        BufferedFileInputStream b(cache, first, nullptr);
        a.ReadByte();
        b.ReadByte();
        EXPECT_EQ(cache->Inspect([](const FileBufferIndex& index) { return index.Size(List::T1); }), 2u);
    }
    EXPECT_EQ(cache->Inspect([](const FileBufferIndex& index) { return index.Size(List::T1); }), 0u);
    // The next file most likely gets the same descriptor number.
    BufferedFileInputStream c(cache, second, nullptr);
    EXPECT_EQ(Testing::ReadAll(c), RandomBytes(1000, 3));
}

// The replacement scenario through the real cache, its 1025 blocks fetched by
// two threads at once: the lock keeps the policy's accounting exact.
TEST_F(FileBufferCacheTest, ReplacementScenarioWithTwoThreadsReading) {
    constexpr int64_t Blocks = 1025;
    std::string path = PathOf("sparse");
    {
        int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(descriptor, 0);
        ASSERT_EQ(::ftruncate(descriptor, Blocks * 65536), 0);
        for (int64_t block = 0; block < Blocks; ++block) {
            uint8_t mark = uint8_t(block * 7 + 1);
            ASSERT_EQ(::pwrite(descriptor, &mark, 1, block * 65536), 1);
        }
        ::close(descriptor);
    }
    auto cache = std::make_shared<FileBufferCache>();
    // Every stream below is a copy of this one, so all share one file, and
    // none holds a block when it starts.
    BufferedFileInputStream original(cache, path, nullptr);
    ASSERT_EQ(original.Copy()->ReadByte(), 1) << "block 0 first: it heads T1";
    auto reader = [](std::unique_ptr<InputStream> stream, int64_t first, int& mismatches) {
        for (int64_t block = first; block < Blocks; block += 2) {
            stream->Seek(block * 65536);
            if (stream->ReadByte() != uint8_t(block * 7 + 1))
                ++mismatches;
        }
    };
    int mismatches[2] = {0, 0};
    std::thread odd(reader, original.Copy(), 1, std::ref(mismatches[0]));
    std::thread even(reader, original.Copy(), 2, std::ref(mismatches[1]));
    odd.join();
    even.join();
    EXPECT_EQ(mismatches[0] + mismatches[1], 0);
    auto sizes = [&] {
        return cache->Inspect([](const FileBufferIndex& index) {
            return std::vector<uint64_t>{index.Size(List::T1), index.Size(List::T2), index.Size(List::B1),
                                         index.Size(List::B2), index.Target()};
        });
    };
    EXPECT_EQ(sizes(), (std::vector<uint64_t>{1024, 0, 1, 0, 0})) << "T1, T2, B1, B2, p";
    // Block 0 was evicted into B1; wanted again, it raises p and enters T2.
    EXPECT_EQ(original.Copy()->ReadByte(), 1);
    EXPECT_EQ(sizes(), (std::vector<uint64_t>{1023, 1, 1, 0, 1})) << "T1, T2, B1, B2, p";
}

TEST_F(FileBufferCacheTest, TwoThreadsReadingThroughASmallCache) {
    constexpr size_t Blocks = 20;
    Bytes bytes = RandomBytes(Blocks * 65536 - 123, 4);
    std::string path = Put("data", bytes);
    auto cache = std::make_shared<FileBufferCache>(8);
    BufferedFileInputStream original(cache, path, nullptr);
    auto reader = [&](std::unique_ptr<InputStream> stream, unsigned seed, int& mismatches) {
        std::mt19937 random(seed);
        for (int step = 0; step < 400; ++step) {
            // Mostly a few favourite blocks, sometimes any block.
            size_t block = random() % 4 == 0 ? random() % Blocks : random() % 3;
            size_t offset = block * 65536 + random() % 60000;
            if (offset + 8 > bytes.size())
                continue;
            stream->Seek(int64_t(offset));
            uint8_t got[8];
            stream->ReadBytes(got, 8);
            if (std::memcmp(got, bytes.data() + offset, 8) != 0)
                ++mismatches;
        }
    };
    int mismatches[2] = {0, 0};
    std::thread one(reader, original.Copy(), 1u, std::ref(mismatches[0]));
    std::thread two(reader, original.Copy(), 2u, std::ref(mismatches[1]));
    one.join();
    two.join();
    EXPECT_EQ(mismatches[0] + mismatches[1], 0);
    cache->Inspect([](const FileBufferIndex& index) {
        EXPECT_LE(index.Size(List::T1) + index.Size(List::T2), 8u);
        return 0;
    });
}

} // namespace
} // namespace ZandrivelCore
