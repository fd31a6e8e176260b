#pragma once
// The process's resident memory and CPU time as Linux reports them, for
// the benchmarks' counters and the development report.

#include <cstdint>

namespace xpbench {

// Starts a new peak: the peak resident size becomes the current one. False
// where the system does not offer it (the peak then counts from start).
bool ResetPeakMemory();
// The peak resident size since the last reset, in bytes; 0 when unknown.
int64_t PeakMemoryBytes();
// The current resident size, in bytes; 0 when unknown.
int64_t CurrentMemoryBytes();

// CPU time of every thread of the process so far, in seconds: the whole
// (user and system) and its system part.
struct CpuTimes {
    double total = 0;
    double system = 0;
};
CpuTimes ProcessCpuTimes();

} // namespace xpbench
