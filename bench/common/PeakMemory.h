#pragma once
// The process's resident memory as Linux reports it, for the benchmarks'
// memory counters and the development report.

#include <cstdint>

namespace xpbench {

// Starts a new peak: the peak resident size becomes the current one. False
// where the system does not offer it (the peak then counts from start).
bool ResetPeakMemory();
// The peak resident size since the last reset, in bytes; 0 when unknown.
int64_t PeakMemoryBytes();
// The current resident size, in bytes; 0 when unknown.
int64_t CurrentMemoryBytes();

} // namespace xpbench
