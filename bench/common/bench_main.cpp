#include <benchmark/benchmark.h>

#include "base/XpThread.h"

// Benchmarks run in the same arithmetic environment as the programs.
int main(int argc, char** argv)
{
    xpInitProcess();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
