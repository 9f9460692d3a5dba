/*
 * Serves requests by advancing a pointer through the newest block, and links each block to the
 * previous one so the destructor can free them all.
 */
#include "mapdata/db/StackAllocatorBase.h"

#include <cstring>
#include <limits>
#include <new>

namespace ZandrivelCore {

static_assert(sizeof(unsigned char*) <= 8, "a block's link must fit its first 8 bytes");

StackAllocatorBase::~StackAllocatorBase() {
    while (m_head) {
        unsigned char* previous = nullptr;
        std::memcpy(&previous, m_head, sizeof previous);
        delete[] m_head;
        m_head = previous;
    }
}

void* StackAllocatorBase::Allocate(size_t bytes) {
    // Keeps the rounding below and the link size added in TakeBlock from wrapping around.
    if (bytes > std::numeric_limits<size_t>::max() - KLinkSize - KAlignment)
        throw std::bad_alloc();
    // For 13 bytes, 20 with the low three bits cleared gives 16.
    const size_t rounded = (bytes + KAlignment - 1) & ~(KAlignment - 1);
    // A piece that does not fit abandons the rest of the current block.
    if (size_t(m_end - m_next) < rounded)
        TakeBlock(rounded >= KBlockSize ? rounded : KBlockSize);
    void* piece = m_next;
    m_next += rounded;
    return piece;
}

void StackAllocatorBase::TakeBlock(size_t usableBytes) {
    // operator new aligns to at least 16, so every piece after the 8-byte link
    // is 8-byte aligned.
    unsigned char* block = new unsigned char[usableBytes + KLinkSize];
    // The first block stores null, which ends the destructor's walk.
    std::memcpy(block, &m_head, sizeof m_head);
    m_head = block;
    m_next = block + KLinkSize;
    m_end = m_next + usableBytes;
    ++m_blockCount;
}

} // namespace ZandrivelCore
