/*
 * Takes the process's memory figures from /proc/self/status by key and its CPU times from
 * getrusage; a caller resets the peak before the work it measures and reads it afterwards.
 */
#include "PeakMemory.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstring>

namespace xpbench {

namespace {

// A "Vm…:  <n> kB" line of /proc/self/status, in bytes.
int64_t StatusBytes(const char* key)
{
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char line[256];
    int64_t bytes = 0;
    const size_t n = std::strlen(key);
    // Requiring the colon right after the key stops a longer name with the same beginning from
    // matching.
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, key, n) == 0 && line[n] == ':') {
            long long kb = 0;
            if (std::sscanf(line + n + 1, "%lld", &kb) == 1)
                bytes = kb * 1024;
            break;
        }
    std::fclose(f);
    return bytes;
}

} // namespace

bool ResetPeakMemory()
{
    std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f)
        return false;
    const bool written = std::fputs("5", f) >= 0;
    // fclose flushes the buffered text, so a refused write may show only here; it stands first so
    // that the file is closed even after a failed fputs.
    return std::fclose(f) == 0 && written;
}

int64_t PeakMemoryBytes()
{
    return StatusBytes("VmHWM");
}

int64_t CurrentMemoryBytes()
{
    return StatusBytes("VmRSS");
}

CpuTimes ProcessCpuTimes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    CpuTimes times;
    times.system = seconds(usage.ru_stime);
    times.total = seconds(usage.ru_utime) + times.system;
    return times;
}

} // namespace xpbench
