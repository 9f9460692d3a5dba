#pragma once

#include <cstdint>

namespace ZandrivelCore::Testing {

// Makes one allocation on this thread fail with std::bad_alloc while alive:
// the one after `allowed` more have succeeded. Writers that first build text in
// memory can fail only so, and their callers must not go on as if they had
// not. The test program's operator new is replaced for this; unarmed, it
// calls malloc and nothing more.
class TFailingAllocation {
public:
    explicit TFailingAllocation(int64_t allowed) noexcept;
    ~TFailingAllocation();
    TFailingAllocation(const TFailingAllocation&) = delete;
    TFailingAllocation& operator=(const TFailingAllocation&) = delete;

    // True once the allocation has failed.
    bool Failed() const noexcept;
};

} // namespace ZandrivelCore::Testing
