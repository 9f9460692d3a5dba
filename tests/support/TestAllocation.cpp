/*
 * Replaces the global operator new and delete for the whole program, sending each form of new
 * through one function that counts the call, fails it if armed, and otherwise takes memory from
 * malloc or posix_memalign. The two classes hold no data: they set and read thread-local
 * variables, so they see only their own thread, and a second object of the same class on a thread
 * resets the first one's state.
 */
#include "support/TestAllocation.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

// Allocations left before the one that fails; -1 when unarmed.
thread_local int64_t t_allocationsLeft = -1;
thread_local bool t_failed = false;
thread_local int64_t t_allocations = 0;

// With 2 allowed, two calls bring the count to 1 and 0, and the third finds 0 and throws. A failed
// call is counted too.
void* Allocate(std::size_t size, std::size_t alignment) {
    ++t_allocations;
    if (t_allocationsLeft == 0) {
        // Disarming before the throw limits the failure to one allocation, so handling code can
        // allocate again.
        t_allocationsLeft = -1;
        t_failed = true;
        throw std::bad_alloc();
    }
    if (t_allocationsLeft > 0)
        --t_allocationsLeft;
    // malloc may return null for zero bytes, which would be taken for exhaustion below.
    if (size == 0)
        size = 1;
    void* memory = nullptr;
    // Plain new passes alignment 0 and so lands here.
    if (alignment <= alignof(std::max_align_t))
        memory = std::malloc(size);
    else if (posix_memalign(&memory, alignment, size) != 0)
        memory = nullptr;
    if (!memory)
        throw std::bad_alloc();
    return memory;
}

// An armed failure is also used up here, but reaches the caller as null.
void* AllocateNoThrow(std::size_t size, std::size_t alignment) noexcept {
    try {
        return Allocate(size, alignment);
    } catch (...) {
        return nullptr;
    }
}

} // namespace

namespace ZandrivelCore::Testing {

TFailingAllocation::TFailingAllocation(int64_t allowed) noexcept {
    t_allocationsLeft = allowed;
    t_failed = false;
}

// Disarms a countdown that never ran out, which would otherwise fail some later allocation.
TFailingAllocation::~TFailingAllocation() { t_allocationsLeft = -1; }

bool TFailingAllocation::Failed() const noexcept { return t_failed; }

TCountedAllocations::TCountedAllocations() noexcept { t_allocations = 0; }

TCountedAllocations::~TCountedAllocations() = default;

int64_t TCountedAllocations::Count() const noexcept { return t_allocations; }

} // namespace ZandrivelCore::Testing

void* operator new(std::size_t size) { return Allocate(size, 0); }
void* operator new[](std::size_t size) { return Allocate(size, 0); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return AllocateNoThrow(size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return AllocateNoThrow(size, 0); }
void* operator new(std::size_t size, std::align_val_t alignment) { return Allocate(size, std::size_t(alignment)); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return Allocate(size, std::size_t(alignment)); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return AllocateNoThrow(size, std::size_t(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return AllocateNoThrow(size, std::size_t(alignment));
}
// free accepts memory from both malloc and posix_memalign, so every form of delete can share it.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept { std::free(memory); }
