#include "foundation/core/CallbackBarrier.h"

#include "foundation/core/Result.h"

#include <functional>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

// The barrier's promise to the C side: whatever the callable throws, Run itself
// never throws; rethrowing is left to the caller.
static_assert(noexcept(std::declval<TCallbackBarrier&>().Run(std::declval<void (*)()>())));
static_assert(!noexcept(std::declval<TCallbackBarrier&>().RethrowIfCaught()));

// A stand-in for a C library: it calls back once per item and stops at the
// first non-zero answer. noexcept, so an exception that got past the barrier
// would end the test program instead of passing unnoticed.
using TItemCallback = int (*)(void* userData, int item);

int ForEachItem(int count, TItemCallback callback, void* userData) noexcept {
    int called = 0;
    for (int item = 0; item < count; ++item) {
        ++called;
        if (callback(userData, item) != 0)
            break;
    }
    return called;
}

struct TItemWork {
    TCallbackBarrier barrier;
    std::function<void(int)> work;
    std::vector<int> done;
};

int ItemCallback(void* userData, int item) {
    auto& work = *static_cast<TItemWork*>(userData);
    const bool ran = work.barrier.Run([&] {
        work.work(item);
        work.done.push_back(item);
    });
    // The library's own way to stop: here a non-zero answer.
    return ran ? 0 : 1;
}

TEST(CallbackBarrier, FailureStopsTheLibraryAndComesBackAfterIt) {
    TItemWork work;
    work.work = [](int item) {
        if (item == 2)
            throw Result(Result::IoError);
    };
    EXPECT_EQ(ForEachItem(10, ItemCallback, &work), 3);
    EXPECT_EQ(work.done, (std::vector<int>{0, 1}));
    EXPECT_TRUE(work.barrier.Caught());
    EXPECT_EQ(ResultOf([&] { work.barrier.RethrowIfCaught(); }), Result::IoError);
}

TEST(CallbackBarrier, EveryKindOfExceptionComesBackAsItself) {
    struct Case {
        const char* name;
        std::function<void()> thrower;
        std::function<void(TCallbackBarrier&)> expectRethrown;
    };
    const Case cases[] = {
        {"a Result keeps its code", [] { throw Result(Result::Corrupt); },
         [](TCallbackBarrier& b) { EXPECT_EQ(ResultOf([&] { b.RethrowIfCaught(); }), Result::Corrupt); }},
        {"running out of memory", [] { throw std::bad_alloc(); },
         [](TCallbackBarrier& b) { EXPECT_THROW(b.RethrowIfCaught(), std::bad_alloc); }},
        {"a standard exception", [] { throw std::runtime_error("handler failed"); },
         [](TCallbackBarrier& b) { EXPECT_THROW(b.RethrowIfCaught(), std::runtime_error); }},
        {"a bare integer", [] { throw 42; }, [](TCallbackBarrier& b) { EXPECT_THROW(b.RethrowIfCaught(), int); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCallbackBarrier barrier;
        EXPECT_FALSE(barrier.Run(c.thrower));
        EXPECT_TRUE(barrier.Caught());
        c.expectRethrown(barrier);
    }
}

TEST(CallbackBarrier, KeepsTheFirstExceptionOnly) {
    TCallbackBarrier barrier;
    EXPECT_FALSE(barrier.Run([] { throw Result(Result::IoError); }));
    bool called = false;
    EXPECT_FALSE(barrier.Run([&] {
        called = true;
        throw Result(Result::Corrupt);
    }));
    EXPECT_FALSE(called) << "a pending failure runs no later callback";
    EXPECT_EQ(ResultOf([&] { barrier.RethrowIfCaught(); }), Result::IoError);
}

TEST(CallbackBarrier, NestedFailureIsTheCauseNotWhatFollowed) {
    // The XML reader runs its parse loop behind the barrier its callbacks use:
    // a handler's failure stops the parser, and whatever the loop throws next
    // must not replace it.
    TCallbackBarrier barrier;
    EXPECT_FALSE(barrier.Run([&] {
        EXPECT_FALSE(barrier.Run([] { throw Result(Result::Corrupt); }));
        throw Result(Result::General);
    }));
    EXPECT_EQ(ResultOf([&] { barrier.RethrowIfCaught(); }), Result::Corrupt);
}

TEST(CallbackBarrier, RethrowsOnceThenRunsAgain) {
    TCallbackBarrier barrier;
    EXPECT_NO_THROW(barrier.RethrowIfCaught());
    EXPECT_TRUE(barrier.Run([] {}));
    EXPECT_FALSE(barrier.Caught());
    EXPECT_FALSE(barrier.Run([] { throw Result(Result::IoError); }));
    EXPECT_THROW(barrier.RethrowIfCaught(), Result);
    EXPECT_FALSE(barrier.Caught());
    EXPECT_NO_THROW(barrier.RethrowIfCaught());
    int runs = 0;
    EXPECT_TRUE(barrier.Run([&] { ++runs; }));
    EXPECT_EQ(runs, 1);
}

} // namespace
} // namespace ZandrivelCore
