#pragma once

#include <cstdint>

// A test program that links zc_test_allocation replaces its operator new with
// one that calls malloc, counts each allocation of the calling thread and, when
// armed, fails one. Unarmed and uncounted, it costs a thread-local increment.
namespace ZandrivelCore::Testing {

// Makes one allocation on this thread fail with std::bad_alloc while alive:
// the one after `allowed` more have succeeded. Writers that first build text in
// memory can fail only so, and their callers must not go on as if they had
// not.
class TFailingAllocation {
public:
    explicit TFailingAllocation(int64_t allowed) noexcept;
    ~TFailingAllocation();
    TFailingAllocation(const TFailingAllocation&) = delete;
    TFailingAllocation& operator=(const TFailingAllocation&) = delete;

    // True once the allocation has failed.
    bool Failed() const noexcept;
};

// Counts the allocations this thread makes while alive, so that a test can
// show that a hot-path call allocates nothing.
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
