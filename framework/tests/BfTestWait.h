#pragma once
// Waiting in tests for what other threads do, without sleeping: the
// condition is tested again and again, giving the processor away between
// two tests, for at most thirty seconds.

#include <chrono>
#include <thread>

template <class Condition>
bool bfEventually(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}
