#pragma once

#include <cstddef>

namespace ZandrivelCore {

// A bump allocator of 1 MiB blocks, freed only as a whole. A query lends one to
// the data bases it asks, so that the objects made for one drawing pass cost
// one allocation a megabyte instead of one each. Objects placed in it must not
// need their memory back: their destructors release their members and leave
// the memory alone. One thread at a time.
class StackAllocatorBase {
public:
    // The usable bytes of an ordinary block.
    static constexpr size_t KBlockSize = 1048576;

    StackAllocatorBase() noexcept = default;
    // Frees every block.
    ~StackAllocatorBase();
    StackAllocatorBase(const StackAllocatorBase&) = delete;
    StackAllocatorBase& operator=(const StackAllocatorBase&) = delete;

    // An 8-byte-aligned piece of the size rounded up to a multiple of 8, valid
    // until the allocator is destroyed; a request of 1 MiB or more gets a block
    // of its own. Throws std::bad_alloc when memory runs out.
    void* Allocate(size_t bytes);

    // The number of blocks taken so far.
    size_t BlockCount() const noexcept { return m_blockCount; }

private:
    // Each block starts with a pointer to the block taken before it.
    static constexpr size_t KLinkSize = 8;
    static constexpr size_t KAlignment = 8;

    void TakeBlock(size_t usableBytes);

    unsigned char* m_head = nullptr;
    unsigned char* m_next = nullptr;
    unsigned char* m_end = nullptr;
    size_t m_blockCount = 0;
};

} // namespace ZandrivelCore
