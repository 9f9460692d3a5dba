#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ZandrivelCore {

// An array of unsigned 32-bit values that keeps up to four of them inline:
// the members of most condition sets fit without a heap block. The tag word
// is 0 when empty, count * 2 + 1 (odd) while the values are inline, and else
// the address of a heap vector holding all of them.
class SmallIntArray {
public:
    static constexpr size_t KInlineCount = 4;

    SmallIntArray() noexcept = default;
    SmallIntArray(const SmallIntArray& other);
    SmallIntArray(SmallIntArray&& other) noexcept;
    SmallIntArray& operator=(const SmallIntArray& other);
    SmallIntArray& operator=(SmallIntArray&& other) noexcept;
    ~SmallIntArray();

    size_t Size() const noexcept;
    bool Empty() const noexcept { return m_tag == 0; }
    // True once the values live in a heap vector.
    bool OnHeap() const noexcept { return m_tag != 0 && (m_tag & 1) == 0; }
    const uint32_t* Data() const noexcept;
    uint32_t operator[](size_t index) const noexcept { return Data()[index]; }
    const uint32_t* begin() const noexcept { return Data(); }
    const uint32_t* end() const noexcept { return Data() + Size(); }

    // Appends a value; the fifth moves all of them to a heap vector.
    void Append(uint32_t value);
    // Removes every value and frees the heap vector.
    void Clear() noexcept;

private:
    std::vector<uint32_t>* Heap() const noexcept;

    uint32_t m_inline[KInlineCount] = {};
    uint64_t m_tag = 0;
};

} // namespace ZandrivelCore
