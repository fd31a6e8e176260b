#pragma once
// Large blocks of the engine (a level's planes, the file read whole, a
// developed image) are written page by page on every processor at once:
// with 4 KB pages the first touches of a 24 MP image are some 100 000
// faults that wait on each other in the kernel. preferLargePages asks for
// 2 MB pages over the whole 2 MB steps inside the block, where the system
// leaves that choice to the program; the contents stay as they are.

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

namespace vize_moriva {

inline void preferLargePages(void* block, size_t bytes)
{
    constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
    if (!block || bytes < 2 * kLargePage)
        return;
    const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(kLargePage - 1);
    if (end > start)
        ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

} // namespace vize_moriva
