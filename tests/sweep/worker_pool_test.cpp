#include "sweep/worker_pool.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <latch>
#include <stdexcept>
#include <thread>

namespace korvane::sweep {
namespace {

    TEST(RunInOrder, ResultsComeInOrderWhateverOrderTheTasksEndIn)
    {
        // Task 0 ends only after every other task has ended, so on two threads or more the
        // later results are ready first and must be held back.
        for (const std::size_t threads : { 1u, 2u, 3u, 8u }) {
            constexpr std::size_t count = 6;
            std::latch othersDone(threads > 1 ? count - 1 : 0);
            std::atomic<std::size_t> ended { 0 };
            std::vector<std::size_t> delivered;
            std::vector<std::size_t> endedAtDelivery;
            std::size_t lastWaiting = 0;
            RunInOrder<std::size_t>(
                count, threads,
                [&](std::size_t i) {
                    if (i == 0)
                        othersDone.wait();
                    else if (threads > 1)
                        othersDone.count_down();
                    ++ended;
                    return i * 10;
                },
                [&](std::size_t i, std::size_t &result) {
                    EXPECT_EQ(result, i * 10);
                    delivered.push_back(i);
                    endedAtDelivery.push_back(ended.load());
                },
                [&](std::size_t finished) { lastWaiting = finished; });
            EXPECT_EQ(delivered, (std::vector<std::size_t> { 0, 1, 2, 3, 4, 5 })) << threads;
            if (threads > 1) {
                EXPECT_EQ(endedAtDelivery.front(), count) << "task 0 was the last to end";
            }
            EXPECT_EQ(lastWaiting, count) << threads;
        }
    }

    TEST(RunInOrder, EveryTaskRunsOnceAndNoneWithoutWork)
    {
        std::vector<std::atomic<int>> runs(50);
        std::size_t delivered = 0;
        RunInOrder<int>(
            runs.size(), 4, [&](std::size_t i) { return ++runs[i]; },
            [&](std::size_t, int &) { ++delivered; }, [](std::size_t) {});
        EXPECT_EQ(delivered, runs.size());
        for (const auto &r : runs)
            EXPECT_EQ(r.load(), 1);
        RunInOrder<int>(
            0, 4, [](std::size_t) -> int { throw std::logic_error("no task may run"); },
            [](std::size_t, int &) { ADD_FAILURE(); }, [](std::size_t) {});
    }

    TEST(RunInOrder, ATaskThatThrowsStopsThePoolAfterTheResultsBeforeIt)
    {
        std::vector<std::size_t> delivered;
        std::atomic<std::size_t> started { 0 };
        EXPECT_THROW(
            RunInOrder<std::size_t>(
                1000, 1,
                [&](std::size_t i) {
                    ++started;
                    if (i == 3)
                        throw std::runtime_error("task 3");
                    return i;
                },
                [&](std::size_t i, std::size_t &) { delivered.push_back(i); }, [](std::size_t) {}),
            std::runtime_error);
        EXPECT_EQ(delivered, (std::vector<std::size_t> { 0, 1, 2 }));
        EXPECT_EQ(started.load(), 4u) << "no task starts after the one that threw";
    }

    TEST(PoolSize, AtLeastOneAtMostOnePerTask)
    {
        EXPECT_EQ(PoolSize(4, 10), 4u);
        EXPECT_EQ(PoolSize(4, 2), 2u);
        EXPECT_EQ(PoolSize(4, 0), 1u);
        EXPECT_GE(PoolSize(0, 1000), 1u);
        EXPECT_EQ(PoolSize(0, 1000), std::max(1u, std::thread::hardware_concurrency()));
    }

} // namespace
} // namespace korvane::sweep
