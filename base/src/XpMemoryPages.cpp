/*
 * Advises the kernel to back a block's whole, aligned 2 MiB ranges with huge pages; smaller blocks
 * are left alone.
 */
#include "base/XpMemoryPages.h"

#include <sys/mman.h>

#include <cstdint>

void xpPreferLargePages(void* block, size_t bytes)
{
    constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
    if (!block || bytes < 2 * kLargePage)
        return;
    // Rounding inward keeps neighbouring memory out of the advice.
    const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(kLargePage - 1);
    if (end > start)
        ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}
