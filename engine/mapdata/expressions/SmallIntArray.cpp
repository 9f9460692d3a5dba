/*
 * Keeps up to four values inside the object and moves all of them to an owned heap vector when a
 * fifth arrives. The tag word tells which storage is in use, and Size, Data, Append and Clear
 * branch on it.
 */
#include "mapdata/expressions/SmallIntArray.h"

#include <memory>
#include <utility>

namespace ZandrivelCore {

SmallIntArray::SmallIntArray(const SmallIntArray& other) {
    for (uint32_t value : other)
        Append(value);
}

SmallIntArray::SmallIntArray(SmallIntArray&& other) noexcept {
    for (size_t i = 0; i < KInlineCount; ++i)
        m_inline[i] = other.m_inline[i];
    // The source gives up its heap vector here; with its tag left in place, both destructors would
    // delete the same vector.
    m_tag = std::exchange(other.m_tag, 0);
}

SmallIntArray& SmallIntArray::operator=(const SmallIntArray& other) {
    if (this != &other) {
        // The copy is made first, so a failed allocation leaves the current values as they were.
        SmallIntArray copy(other);
        *this = std::move(copy);
    }
    return *this;
}

SmallIntArray& SmallIntArray::operator=(SmallIntArray&& other) noexcept {
    if (this != &other) {
        Clear();
        for (size_t i = 0; i < KInlineCount; ++i)
            m_inline[i] = other.m_inline[i];
        m_tag = std::exchange(other.m_tag, 0);
    }
    return *this;
}

SmallIntArray::~SmallIntArray() { Clear(); }

std::vector<uint32_t>* SmallIntArray::Heap() const noexcept {
    return reinterpret_cast<std::vector<uint32_t>*>(static_cast<uintptr_t>(m_tag));
}

size_t SmallIntArray::Size() const noexcept {
    if (m_tag == 0)
        return 0;
    if (m_tag & 1)
        return size_t(m_tag >> 1);
    return Heap()->size();
}

const uint32_t* SmallIntArray::Data() const noexcept { return OnHeap() ? Heap()->data() : m_inline; }

void SmallIntArray::Append(uint32_t value) {
    if (OnHeap()) {
        Heap()->push_back(value);
        return;
    }
    const size_t count = Size();
    if (count < KInlineCount) {
        m_inline[count] = value;
        // The third value gives 3 * 2 + 1 = 7, and Size gets 3 back from 7 >> 1.
        m_tag = uint64_t(count + 1) * 2 + 1;
        return;
    }
    auto heap = std::make_unique<std::vector<uint32_t>>(m_inline, m_inline + KInlineCount);
    // If this throws, the unique_ptr frees the vector and the tag still describes the four inline
    // values.
    heap->push_back(value);
    m_tag = uint64_t(reinterpret_cast<uintptr_t>(heap.release()));
}

void SmallIntArray::Clear() noexcept {
    if (OnHeap())
        delete Heap();
    m_tag = 0;
}

} // namespace ZandrivelCore
