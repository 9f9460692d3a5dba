/*
 * Pins down how memory is cut from blocks: pieces follow each other in steps of 8 bytes, and a new
 * block is opened once the rest of the current one is too small. Distances between addresses show
 * the rounding, and the block count shows when a block was added.
 */
#include "mapdata/db/StackAllocatorBase.h"

#include <cstdint>
#include <cstring>
#include <new>

#include <gtest/gtest.h>

using namespace ZandrivelCore;

namespace {

uintptr_t Address(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); }

TEST(StackAllocatorBase, PiecesAreRoundedToEightBytesAndFollowEachOther) {
    StackAllocatorBase allocator;
    const void* first = allocator.Allocate(1);
    const void* second = allocator.Allocate(9);
    const void* third = allocator.Allocate(8);
    EXPECT_EQ(Address(first) % 8, 0u);
    // The piece of 1 byte takes up 8, and the piece of 9 takes up 16.
    EXPECT_EQ(Address(second) - Address(first), 8u);
    EXPECT_EQ(Address(third) - Address(second), 16u);
    EXPECT_EQ(allocator.BlockCount(), 1u);
}

TEST(StackAllocatorBase, AFullBlockIsLeftForANewOne) {
    StackAllocatorBase allocator;
    // Leaves exactly 8 bytes, so the next piece still fits at the very end of the block.
    void* whole = allocator.Allocate(StackAllocatorBase::KBlockSize - 8);
    std::memset(whole, 0xAB, StackAllocatorBase::KBlockSize - 8);
    void* last = allocator.Allocate(8);
    EXPECT_EQ(allocator.BlockCount(), 1u);
    EXPECT_EQ(Address(last) - Address(whole), StackAllocatorBase::KBlockSize - 8);
    // No room left: the next piece starts a second block.
    void* next = allocator.Allocate(8);
    EXPECT_EQ(allocator.BlockCount(), 2u);
    EXPECT_EQ(Address(next) % 8, 0u);
    std::memset(last, 1, 8);
    std::memset(next, 2, 8);
}

TEST(StackAllocatorBase, LargeRequestsGetBlocksOfTheirOwn) {
    struct Case {
        const char* name;
        size_t bytes;
    };
    const Case cases[] = {
        {"exactly one block", StackAllocatorBase::KBlockSize},
        {"more than one block", StackAllocatorBase::KBlockSize * 3 + 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StackAllocatorBase allocator;
        // Opens a first block with plenty of room, so the count of 2 shows that the large request
        // did not share it.
        allocator.Allocate(16);
        void* large = allocator.Allocate(c.bytes);
        EXPECT_EQ(allocator.BlockCount(), 2u);
        // ASan checks that the whole piece belongs to its block.
        std::memset(large, 0x5A, c.bytes);
        // The large block is used up, so a small piece opens a third.
        allocator.Allocate(8);
        EXPECT_EQ(allocator.BlockCount(), 3u);
    }
}

TEST(StackAllocatorBase, ARequestNearTheAddressLimitIsOutOfMemory) {
    StackAllocatorBase allocator;
    // Rounding this size up to a multiple of 8 would wrap round to 0. The refused request must
    // leave no block behind.
    EXPECT_THROW(allocator.Allocate(SIZE_MAX - 3), std::bad_alloc);
    EXPECT_EQ(allocator.BlockCount(), 0u);
}

} // namespace
