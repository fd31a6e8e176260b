// The number of threads the engine shares its work among.

#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <cstdint>
#include <thread>

#include "engine/core/ParallelDeveloper.h"

namespace engine_threads_test {

using vize_moriva::ParallelDeveloper;

namespace {

int32_t allowedProcessors()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    EXPECT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    return std::min(CPU_COUNT(&allowed), std::max(1, int32_t(std::thread::hardware_concurrency())));
}

} // namespace

TEST(EngineThreads, TheCountFollowsTheProcessorsAllowedAndTheLimit)
{
    const int32_t allowed = allowedProcessors();
    EXPECT_EQ(ParallelDeveloper::processorCount(), allowed);
    EXPECT_EQ(ParallelDeveloper(0).threadCount(), allowed);

    ParallelDeveloper::setProcessorLimit(1);
    EXPECT_EQ(ParallelDeveloper::processorCount(), 1);
    EXPECT_EQ(ParallelDeveloper(0).threadCount(), 1);
    // An explicit count is the caller's own.
    EXPECT_EQ(ParallelDeveloper(3).threadCount(), 3);
    ParallelDeveloper::setProcessorLimit(allowed + 5);
    EXPECT_EQ(ParallelDeveloper::processorCount(), allowed);
    ParallelDeveloper::setProcessorLimit(-2);
    EXPECT_EQ(ParallelDeveloper::processorCount(), allowed);
    ParallelDeveloper::setProcessorLimit(0);
    EXPECT_EQ(ParallelDeveloper::processorCount(), allowed);

    // A thread held to one processor (as taskset or a container holds a
    // process) shares its work with no other thread.
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    int32_t first = 0;
    while (!CPU_ISSET(first, &before))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(ParallelDeveloper::processorCount(), 1);
    ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
    EXPECT_EQ(ParallelDeveloper::processorCount(), allowed);
}

} // namespace engine_threads_test
