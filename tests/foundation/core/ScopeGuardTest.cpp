/*
 * Checks a guard that runs a rollback when its scope is left, unless it was dismissed first. The
 * static assertions settle at compile time which rollbacks are accepted and that a guard can't be
 * copied; the tests then count and order rollbacks at run time.
 */
#include "foundation/core/ScopeGuard.h"

#include "foundation/core/Result.h"

#include <gtest/gtest.h>

namespace ZandrivelCore {
namespace {

// Naming the specialization doesn't require a complete class, so the refusal has to come from a
// constraint on the template itself; an assertion inside the class body would not be seen here.
template <typename Rollback>
concept Guardable = requires {
    typename TScopeGuard<Rollback>;
};

struct TQuietRollback {
    void operator()() const noexcept {}
};
struct TThrowingRollback {
    void operator()() const {}
};

// A rollback that could throw is refused when the guard is written, not found
// out when a second exception ends the program.
static_assert(Guardable<TQuietRollback>);
static_assert(!Guardable<TThrowingRollback>);
// A copy would run the same rollback a second time.
static_assert(!std::is_copy_constructible_v<TScopeGuard<TQuietRollback>>);
static_assert(!std::is_copy_assignable_v<TScopeGuard<TQuietRollback>>);

enum class WayOut {
    End,
    Return,
    Exception
};

// Counts its rollbacks; dismissed after the work when asked.
int RollbacksOf(WayOut wayOut, bool dismiss) {
    int rollbacks = 0;
    // The guard lives inside the lambda and the counter outside it, so the rollback has already
    // been counted when ResultOf returns. An early return or an exception leaves before the
    // dismissal is reached.
    const uint32_t code = ResultOf([&] {
        TScopeGuard guard([&rollbacks]() noexcept { ++rollbacks; });
        if (wayOut == WayOut::Return)
            return;
        if (wayOut == WayOut::Exception)
            throw Result(Result::IoError);
        if (dismiss)
            guard.Dismiss();
    });
    EXPECT_EQ(code, wayOut == WayOut::Exception ? Result::IoError : Result::Success) << "the failure passes on";
    return rollbacks;
}

TEST(ScopeGuard, RollsBackOnEveryWayOutUntilDismissed) {
    const struct {
        const char* name;
        WayOut wayOut;
        bool dismiss;
        int rollbacks;
    } cases[] = {
        {"the scope's end", WayOut::End, false, 1},
        {"an early return", WayOut::Return, false, 1},
        {"an exception", WayOut::Exception, false, 1},
        {"an exception before the dismissal", WayOut::Exception, true, 1},
        {"dismissed at the end", WayOut::End, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RollbacksOf(c.wayOut, c.dismiss), c.rollbacks);
    }
}

TEST(ScopeGuard, GuardsRollBackInTheReverseOrderOfTheirMaking) {
    std::string order;
    {
        TScopeGuard first([&order]() noexcept { order += 'a'; });
        TScopeGuard second([&order]() noexcept { order += 'b'; });
    }
    // Locals are destroyed last made first, so 'b' is appended before 'a'.
    EXPECT_EQ(order, "ba");
}

} // namespace
} // namespace ZandrivelCore
