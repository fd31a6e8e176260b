#pragma once
// Work shared among threads inside the engine's core.
//
// The threads come from a pool kept for the life of the process: starting
// a thread waits until the new thread runs, which on a busy machine costs
// far more than a preview's tile work, so each thread is started once and
// then handed one share after another. A pool thread begins each share
// rounding toward zero in the user's locale, as a newly started XpThread
// does. A call never waits for a busy pool thread: a share for which no
// idle thread is there and none can be started runs on the calling thread,
// so calls from inside a share (or from several threads at once) cannot
// wait on each other in a circle. A child made by fork starts no threads:
// its calls run every share on the calling thread.

#include <algorithm>
#include <cfenv>
#include <cstdint>

namespace vize_moriva {

// Runs run(context, k) for k = 1 .. count - 1 on pool threads and k = 0 on
// the calling thread, and returns when every share has returned; a share
// that finds no pool thread runs on the calling thread after share 0.
void runSharesOnPool(int32_t count, void (*run)(void* context, int32_t index), void* context);

// How many threads the engine shares its work among: the processors this
// process may run on (its affinity, not the machine's count), at most the
// limit set with setEngineThreadLimit; at least 1.
int32_t engineThreadCount();

// Caps engineThreadCount for the rest of the process; 0 lifts the cap.
void setEngineThreadLimit(int32_t limit);

// Runs body(k) for k = 0 .. count - 1, body(0) on the calling thread and
// the others on pool threads; a share that finds no thread runs on the
// caller's thread afterwards.
template <typename Body>
void runOnThreads(int32_t count, Body& body)
{
    runSharesOnPool(
        count, [](void* context, int32_t index) { (*static_cast<Body*>(context))(index); }, &body);
}

// Cuts 0 .. count - 1 into `threads` bands of consecutive indices (fewer
// when there are fewer indices) and runs body(begin, end) for each band
// through runOnThreads, every band under the calling thread's rounding
// mode, so that a band computes what the caller would have computed.
template <typename Body>
void runInBands(int32_t count, int32_t threads, Body& body)
{
    if (count <= 0)
        return;
    const int mode = std::fegetround();
    const int32_t bands = std::clamp(threads, 1, count);
    auto band = [&](int32_t k) {
        const int saved = std::fegetround();
        std::fesetround(mode);
        body(static_cast<int32_t>(int64_t{count} * k / bands), static_cast<int32_t>(int64_t{count} * (k + 1) / bands));
        std::fesetround(saved);
    };
    runOnThreads(bands, band);
}

} // namespace vize_moriva
