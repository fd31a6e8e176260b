#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "base/XpSharedPtr.h"
#include "base/XpString.h"
#include "browser/BbContents.h"
#include "browser/BbContentsFlat.h"

using namespace browser;

namespace {

// Camera names in one folder, as an import of the folder meets them.
std::vector<XpString> CameraNames(int64_t count)
{
    std::vector<XpString> names;
    names.reserve(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/home/user/Pictures/2026-12-13/IMG_%05lld.JPG", static_cast<long long>(i));
        names.push_back(XpString::FromUtf8(name));
    }
    return names;
}

} // namespace

// Importing a folder: every name is looked up, then its record is added.
// The time per name should stay flat from 2,000 to 20,000 names (the whole
// import growing about tenfold, at most twelvefold, never with the square of
// the count). Emptying the table afterwards is not part of an import (the
// program keeps its records), so it is left out of the time.
static void BM_ImportFolderNames(benchmark::State& state)
{
    const std::vector<XpString> names = CameraNames(state.range(0));
    for (auto _ : state) {
        auto table = std::make_unique<BbContentsFlat>();
        for (const XpString& name : names) {
            const BbContentsKey key(name);
            if (!table->contains(key)) {
                XpSharedPtr<BbContents> record(new BbContents(name, XpSharedPtr<BbContents>()));
                table->add(record, nullptr);
            }
        }
        benchmark::DoNotOptimize(table->count());
        state.PauseTiming();
        table.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ImportFolderNames)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
