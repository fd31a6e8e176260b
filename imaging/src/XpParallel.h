#pragma once
// Row bands on several threads.
//
// xpParallelBands(count, workPerItem, body) calls body(first, last) for
// contiguous bands that together cover the items [0, count), each item
// exactly once. When the whole work (count x workPerItem, in rough units of
// one sample operation) is too small to pay for starting threads, or the
// machine has one core, it calls body(0, count) on the calling thread.
// Otherwise the bands are shared between the calling thread and a pool of
// XpThread workers started on first use (one fewer than the cores); every
// band computes with the caller's rounding mode, so that the result does
// not depend on how the items were split. Bands must not throw, and must
// write disjoint memory. Several threads may run bands at the same time.

#include <cstdint>
#include <utility>

class XpBandJob {
public:
    virtual void Run(int32_t first, int32_t last) = 0;

protected:
    ~XpBandJob() = default;
};

void xpRunBands(int32_t count, int64_t workPerItem, XpBandJob& job);

template <class F>
void xpParallelBands(int32_t count, int64_t workPerItem, F&& body)
{
    struct Job final : XpBandJob {
        explicit Job(F& f) : fn(f) {}
        void Run(int32_t first, int32_t last) override { fn(first, last); }
        F& fn;
    } job(body);
    xpRunBands(count, workPerItem, job);
}
