/*
 * Times creating, copying, appending to and formatting strings, with each result's GetString()
 * handed to DoNotOptimize so that the compiler cannot drop the work.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "base/XpString.h"

// Copying shares the buffer: one atomic increment and decrement.
static void BM_StringCopy(benchmark::State& state)
{
    const XpString source(std::u16string(static_cast<std::size_t>(state.range(0)), u'x'));
    for (auto _ : state) {
        XpString copy = source;
        benchmark::DoNotOptimize(copy.GetString());
    }
}
BENCHMARK(BM_StringCopy)->Arg(16)->Arg(4096);

// A copy written once: detaches into its own buffer.
static void BM_StringCopyAndAppend(benchmark::State& state)
{
    const XpString source(std::u16string(static_cast<std::size_t>(state.range(0)), u'x'));
    for (auto _ : state) {
        // The copy has to be made anew in every pass: kept across passes, it would detach from
        // source once and the later appends would only lengthen its own buffer.
        XpString copy = source;
        copy += u'!';
        benchmark::DoNotOptimize(copy.GetString());
    }
}
BENCHMARK(BM_StringCopyAndAppend)->Arg(16)->Arg(4096);

static void BM_StringDefault(benchmark::State& state)
{
    for (auto _ : state) {
        XpString empty;
        benchmark::DoNotOptimize(empty.GetString());
    }
}
BENCHMARK(BM_StringDefault);

static void BM_StringFormatLine(benchmark::State& state)
{
    const XpString name = u"IMG_0042.VZK";
    // Declared outside the loop, so that passes after the first format into a string that already
    // holds the previous text.
    XpString line;
    for (auto _ : state) {
        line.Format(u"%s %d %.2f", name, 4711, 3.14159);
        benchmark::DoNotOptimize(line.GetString());
    }
}
BENCHMARK(BM_StringFormatLine);

static void BM_StringFormatLineNarrow(benchmark::State& state)
{
    XpStringA line;
    for (auto _ : state) {
        line.Format("%s %d %.2f", "IMG_0042.VZK", 4711, 3.14159);
        benchmark::DoNotOptimize(line.GetString());
    }
}
BENCHMARK(BM_StringFormatLineNarrow);
