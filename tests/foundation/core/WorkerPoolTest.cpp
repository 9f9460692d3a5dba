/*
 * Checks a pool that runs one task on its workers while the caller does its own part, and the
 * count of processors the calling thread may use. Run returns or throws only after the parts that
 * started have finished, so the tests read plain results right after it. Shared atomic counters
 * hold the caller's part back until the workers are in the task, since a worker that wakes too
 * late skips it.
 */
#include "foundation/core/WorkerPool.h"

#include "foundation/core/Result.h"

#include <atomic>
#include <sched.h>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace ZandrivelCore;

namespace {

// Waits until the count reaches the number: the workers have started.
void AwaitStarted(const std::atomic<int>& started, int count) {
    // Spins without a time limit, so the count must be one that the pool's workers can reach.
    while (started.load() < count)
        std::this_thread::yield();
}

} // namespace

TEST(CWorkerPool, EveryWorkerAwakeRunsEachTaskOnceBesideTheCaller) {
    CWorkerPool pool(3);
    ASSERT_EQ(pool.ThreadCount(), 3u);
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        // Each worker writes only at its own index, so these vectors need no lock.
        std::vector<int> runs(3, 0);
        std::vector<std::thread::id> threads(3);
        std::thread::id own;
        std::atomic<int> started{0};
        pool.Run(
            [&](size_t worker) {
                ++started;
                ++runs[worker];
                threads[worker] = std::this_thread::get_id();
            },
            [&] {
                own = std::this_thread::get_id();
                AwaitStarted(started, 3);
            });
        EXPECT_EQ(runs, std::vector<int>(3, 1));
        EXPECT_EQ(own, std::this_thread::get_id());
        const std::set<std::thread::id> distinct(threads.begin(), threads.end());
        // Three different thread ids show that no thread stood in for another worker.
        EXPECT_EQ(distinct.size(), 3u);
        EXPECT_FALSE(distinct.contains(own));
    }
}

TEST(CWorkerPool, TheFirstFailureIsThrownOnOnceAllHaveFinished) {
    CWorkerPool pool(2);
    struct Case {
        const char* name;
        bool ownFails;
        std::vector<bool> workerFails;
        // Worker 0 throws Interrupted and worker 1 General, so the code that arrives shows whose
        // failure won: the caller's goes first, then the workers' by index, whatever the order in
        // time.
        uint32_t expected;
    } cases[] = {
        {"a worker", false, {false, true}, Result::General},
        {"the caller before the workers", true, {true, true}, Result::Corrupt},
        {"the workers in their order", false, {true, true}, Result::Interrupted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int> finished{0};
        try {
            pool.Run(
                [&](size_t worker) {
                    // Counted before the throw, so a failing part is included in the 3 checked
                    // below.
                    ++finished;
                    if (c.workerFails[worker])
                        throw Result(worker == 0 ? Result::Interrupted : Result::General);
                },
                [&] {
                    // Without this wait a worker could wake after the caller's part and never
                    // throw, and the expected code would depend on timing.
                    AwaitStarted(finished, 2);
                    ++finished;
                    if (c.ownFails)
                        throw Result(Result::Corrupt);
                });
            ADD_FAILURE() << "nothing thrown";
        } catch (const Result& result) {
            EXPECT_EQ(result.Code(), c.expected);
        }
        EXPECT_EQ(finished.load(), 3);
    }
    // A pool that passed a failure on serves the next task; workers that
    // wake after the caller's part is done leave the task alone.
    int runs = 0;
    std::atomic<int> late{0};
    pool.Run([&](size_t) { ++late; }, [&] { ++runs; });
    EXPECT_EQ(runs, 1);
    EXPECT_LE(late.load(), 2);
}

// A process limited to some processors (a container, taskset) must not start
// a thread for every processor of the machine.
TEST(UsableThreadCount, CountsTheProcessorsTheThreadMayRunOn) {
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    size_t first = 0;
    // Ends because a running thread has at least one processor in its mask.
    while (!CPU_ISSET(first, &saved))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const size_t limited = UsableThreadCount();
    // The mask is restored before the results are checked, so a failed expectation can't leave
    // later tests on one processor.
    ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
    EXPECT_EQ(limited, 1u);
    EXPECT_EQ(UsableThreadCount(), size_t(CPU_COUNT(&saved)));
}
