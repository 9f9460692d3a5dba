#pragma once

#include <cstdint>

namespace ZandrivelCore::Testing {

// Counts the allocations this thread makes while alive, so that a test can
// show that a hot-path call allocates nothing. The routing test program's
// operator new is replaced for this; it calls malloc and counts, nothing more.
class TCountedAllocations {
public:
    TCountedAllocations() noexcept;
    ~TCountedAllocations();
    TCountedAllocations(const TCountedAllocations&) = delete;
    TCountedAllocations& operator=(const TCountedAllocations&) = delete;

    // The allocations since construction.
    int64_t Count() const noexcept;
};

} // namespace ZandrivelCore::Testing
